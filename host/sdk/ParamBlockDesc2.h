#pragma once
// ParamBlockDesc2: the description of one parameter block of a class — its id, names, reference index and flags,
// and per parameter its id, scripting name, type, flags, range, user-interface binding and three defaults
// (the default, the scripting default and the current default; stored defaults replace all three).
//
// Descriptors are built in code with a small builder:
//
//   ParamBlockDesc2 desc(kBlockId, "params", IDS_PARAMS, &classDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, kRefIndex);
//   desc.SetRollout(IDD_PARAMS, IDS_PARAMS);
//   desc.AddParam(kShade, "shade", TYPE_FLOAT, P_ANIMATABLE, IDS_SHADE)
//       .Default(0.0f).Range(0.0f, 100.0f).Spinner(SpinnerKind::Float, 1043, 1045, 0.1f);

#include <deque>
#include <vector>

#include "host/sdk/Animatable.h"
#include "host/sdk/CStr.h"
#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"
#include "host/sdk/ParamType.h"

class ClassDesc2;
class ParamMap2UserDlgProc;
class ReferenceMaker;
class ReferenceTarget;

// One value of any parameter type (refs are not defaults; strings hold text, file names and bitmap names; r is the
// target an accessor hands over).
struct PB2Value {
  float f = 0.0f;
  int i = 0;
  Point3 p;
  CStr s;
  ReferenceTarget* r = nullptr;

  static PB2Value Float(float v) {
    PB2Value r;
    r.f = v;
    return r;
  }
  static PB2Value Int(int v) {
    PB2Value r;
    r.i = v;
    return r;
  }
  static PB2Value Pt(const Point3& v) {
    PB2Value r;
    r.p = v;
    return r;
  }
  static PB2Value Str(const char* v) {
    PB2Value r;
    r.s = v;
    return r;
  }
};

// A parameter's accessor. One accessor may serve several parameters and classes: owner, id and tabIndex say which.
// - On a plain, non-reference parameter, Set is told of every value a caller sets (SetValue, SetKey) before the
//   block stores it, and may change the value that is then stored. Values the scene file or undo put back are not
//   set through it, nor are resets to the defaults.
// - On a P_NO_REF reference parameter, the target lives wherever the accessor keeps it (owner: the block's owner):
//   Get reads it and narrows valid; Set is told the value the block was given (the block then tells the owner of
//   the change as for any other parameter, and the accessor records nothing for undo itself).
// Both do nothing unless overridden.
class PBAccessor {
 public:
  virtual ~PBAccessor();
  virtual void Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t, Interval& valid);
  virtual void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t);
};

class ParamDef {
 public:
  ParamID id = -1;
  CStr intName;  // scripting name; may be renamed at run time
  int type = TYPE_FLOAT;
  DWORD flags = 0;
  int localNameId = 0;  // string id of the user-visible name
  int refNo = -1;       // owner's reference number of a P_OWNERS_REF parameter
  PB2Value def;         // default
  PB2Value msDefault;   // scripting default
  PB2Value curDefault;  // current default
  bool hasRange = false;
  PB2Value rangeLow;
  PB2Value rangeHigh;
  int tabSize = 0;  // initial length of a table
  ParamControl control = ParamControl::None;
  SpinnerKind spinnerKind = SpinnerKind::Float;
  std::vector<int> controlIds;
  float spinnerScale = 0.1f;
  std::vector<int> itemStringIds;  // entries of a combo box or list box
  PBAccessor* accessor = nullptr;  // not owned

  // Builder steps. Default sets all three defaults.
  ParamDef& Default(float v);
  ParamDef& Default(int v);
  ParamDef& Default(bool v) { return Default(v ? 1 : 0); }
  ParamDef& Default(const Color& v);
  ParamDef& Default(const Point3& v);
  ParamDef& Default(const char* v);
  ParamDef& Range(float low, float high);
  ParamDef& Range(int low, int high);
  ParamDef& OwnersRef(int refNumber);
  ParamDef& TableSize(int n);
  ParamDef& Flags(DWORD f);
  ParamDef& Accessor(PBAccessor* a);
  ParamDef& Spinner(SpinnerKind kind, int editId, int spinnerId, float scale);
  ParamDef& CheckBox(int buttonId);
  ParamDef& RadioButtons(std::vector<int> buttonIds);
  ParamDef& ColorSwatch(int swatchId);
  ParamDef& Button(ParamControl kind, int buttonId);  // map, material or node button
  ParamDef& EditBox(int editId);                      // a text (or number) typed into an edit field
  // A combo box or list box whose entries are the strings itemStringIds of the class's module (an empty list leaves
  // the filling to the rollout's procedure).
  ParamDef& ComboBox(int comboId, std::vector<int> itemStringIds = {});
  ParamDef& ListBox(int listId, std::vector<int> itemStringIds = {});

  void SetDefaults(const PB2Value& v) { def = msDefault = curDefault = v; }
};

class ParamBlockDesc2 {
 public:
  ParamBlockDesc2(BlockID id, const char* internalName, int localNameId, ClassDesc2* cd, DWORD flags, int refNo);
  ParamBlockDesc2(const ParamBlockDesc2&) = delete;
  ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;
  virtual ~ParamBlockDesc2();

  // Adds a parameter in definition order and returns it for the builder steps. An id that is already defined is
  // refused: the returned definition then belongs to no block and changes nothing.
  ParamDef& AddParam(ParamID id, const char* scriptName, int type, DWORD flags, int localNameId);
  void SetRollout(int dialogTemplateId, int titleStringId, DWORD rollupFlags = 0);
  void SetUserDlgProc(ParamMap2UserDlgProc* proc) { dlgProc = proc; }
  void SetVersion(int v) { version = v; }

  // Binds the descriptor to its class descriptor (registration does this once per descriptor).
  void SetClassDesc(ClassDesc2* cd);

  int Count() const { return static_cast<int>(params_.size()); }
  ParamID IndextoID(int i) const;  // -1 outside the list
  int IDtoIndex(ParamID id) const;  // -1 for an unknown id
  ParamDef* GetParamDefByIndex(int i);
  ParamDef* GetParamDef(ParamID id);
  const ParamDef* GetParamDef(ParamID id) const;
  ParamDef* FindParamByName(const char* scriptName);
  // Renames a parameter's scripting name (line sets number theirs); false for an unknown id.
  bool SetParamName(ParamID id, const char* scriptName);

  BlockID ID;
  CStr intName;
  int localNameId;
  ClassDesc2* cd;
  DWORD flags;
  int refNo;
  int version = 0;
  int dlgTemplate = 0;
  int title = 0;
  DWORD rollupFlags = 0;
  ParamMap2UserDlgProc* dlgProc = nullptr;

 private:
  std::deque<ParamDef> params_;  // a deque: definitions handed out stay where they are as more are added
  ParamDef refused_;
};
