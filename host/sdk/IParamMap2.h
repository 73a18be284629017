#pragma once
// Parameter maps: a rollout (a dialog) whose controls the host binds to the parameters of a block, by the control
// ids of the block's descriptor (ParamDef::controlIds), and a user dialog procedure that sees the dialog's
// messages and adds what the automatic binding does not do.
//
// Binding, per control kind (a table binds entry i to the i-th id, or the i-th pair for spinners):
// - spinner with its edit field: the value (percentages and angles as the user reads them: a fraction x 100,
//   radians in degrees), the range as limits, key brackets while the value has a key at the map's time. A drag of
//   the spinner is one undo step from press to release (a right click during it cancels and puts the value
//   back); a value typed in or stepped with a click is one step of its own.
// - check box, radio buttons, combo box and list box (the entry chosen is the value): one undo step per choice.
// - colour swatch: one undo step per colour chosen in its picker.
// - map, material and node buttons (custom buttons): a click opens the host's browser (maps or materials, with
//   "None") or starts a node pick mode; the choice is one undo step. Their captions show the object's name (or
//   "None") unless the parameter has P_NO_AUTO_LABELS.
// - edit field: the text, confirmed with Enter or by leaving the field.
// Every change of the block's values (from the controls, scripts, undo) updates the bound controls at once; the
// user procedure's Update runs once per burst of changes, when the host's user-interface loop next pumps, and when
// the time changes. Disabled controls take no input, so they change nothing.
//
// A map owns its user procedure: it calls DeleteThis on it when the map is destroyed (procedures that are shared
// statics make DeleteThis do nothing). Replacing the procedure (SetUserDlgProc) initialises the new one on the
// open dialog (WM_INITDIALOG, then Update) and leaves the old one to the caller.
//
// A block whose descriptor names a dialog template that its class's module lacks gets a panel laid out from the
// block itself: one row per bound parameter, its name at the left and its controls at the right.
//
// User-interface thread only.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk/CustCtrl.h"
#include "host/sdk/IParamBlock2.h"

class IMtlParams;
class IRendParams;
class IRollupHost;
class Interface7;
using IObjParam = Interface7;
class IParamMap2;
class ParamMapImpl;

class ParamMap2UserDlgProc {
 public:
  virtual ~ParamMap2UserDlgProc();
  // The dialog's messages, after the map's own handling of its controls. Nonzero: handled.
  virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void DeleteThis() = 0;
  // The rollout now shows another object of the class.
  virtual void SetThing(ReferenceTarget* m);
  // The map was brought up to date for time t (valid: how long what it shows holds).
  virtual void Update(TimeValue t);
  virtual void Update(TimeValue t, Interval& valid, IParamMap2* map);
  virtual void SetParamBlock(IParamBlock2* pb);
};

class IParamMap2 {
 public:
  ~IParamMap2();
  IParamMap2(const IParamMap2&) = delete;
  IParamMap2& operator=(const IParamMap2&) = delete;

  HWND GetHWnd() const;
  MapID GetMapID() const;
  IParamBlock2* GetParamBlock() const;
  // Shows another block of the same descriptor: the controls follow its values (null leaves the map unbound).
  void SetParamBlock(IParamBlock2* pb);
  ParamMap2UserDlgProc* GetUserDlgProc() const;
  void SetUserDlgProc(ParamMap2UserDlgProc* proc);
  // The object the rollout edits, handed to the user procedure's SetThing.
  void SetThing(ReferenceTarget* m);
  ReferenceTarget* GetThing() const;

  // The controls of every parameter (or one: tabIndex -1 for all its entries) read the block again; Invalidate()
  // also runs the user procedure's Update at the next pump.
  void Invalidate();
  void Invalidate(ParamID id, int tabIndex = -1);
  // Brings every control up to date for t now and runs the user procedure's Update.
  void UpdateUI(TimeValue t);
  TimeValue GetTime() const;

  // The controls of a parameter (all its entries for tabIndex -1).
  void Enable(ParamID id, BOOL onOff, int tabIndex = -1);
  void SetText(ParamID id, const char* text, int tabIndex = -1);
  void SetTooltip(ParamID id, BOOL onOff, const char* text, int tabIndex = -1);
  // The spinner's limits, in the units the spinner shows.
  void SetRange(ParamID id, float low, float high, int tabIndex = -1);
  // The main control of a parameter's entry (the spinner of a spinner and edit pair, the first radio button);
  // null when the parameter has no control in this map.
  HWND GetControl(ParamID id, int tabIndex = 0) const;
  // The parameter and entry a control belongs to; false for a control of no parameter.
  bool FindParamOfControl(HWND control, ParamID* id, int* tabIndex) const;

 private:
  friend class ParamMapImpl;
  explicit IParamMap2(std::unique_ptr<ParamMapImpl> impl);
  std::unique_ptr<ParamMapImpl> impl_;
};

// Rollouts of the material editor, the modify panel (command panel) and the render-effects panel: a panel of the
// host's rollup from the module's dialog template (or the block's own layout), title, flags (APPENDROLL_CLOSED),
// user procedure and category. hOldRollup: a panel to put this one in place of. Null when the block is missing or
// the dialog cannot be built.
IParamMap2* CreateMParamMap2(IParamBlock2* pb, IMtlParams* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                             DWORD flags, ParamMap2UserDlgProc* dlgProc = nullptr, HWND hOldRollup = nullptr,
                             int category = ROLLUP_CAT_STANDARD, MapID mapId = 0);
IParamMap2* CreateCPParamMap2(IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                              DWORD flags, ParamMap2UserDlgProc* dlgProc = nullptr, HWND hOldRollup = nullptr,
                              int category = ROLLUP_CAT_STANDARD, MapID mapId = 0);
IParamMap2* CreateRParamMap2(IParamBlock2* pb, IRendParams* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                             DWORD flags, ParamMap2UserDlgProc* dlgProc = nullptr, HWND hOldRollup = nullptr,
                             int category = ROLLUP_CAT_STANDARD, MapID mapId = 0);
// The same in any rollup host.
IParamMap2* CreateParamMap2InRollup(IParamBlock2* pb, IRollupHost* host, HINSTANCE hInst, int dlgTemplate,
                                    const char* title, DWORD flags, ParamMap2UserDlgProc* dlgProc, HWND hOldRollup,
                                    int category, MapID mapId = 0);
// A map inside another window: a child dialog placed at the top left of parent (a frame of a parent rollout, an
// empty panel of a rollup). The title is kept for the caller; the dialog has none.
IParamMap2* CreateChildParamMap2(IParamBlock2* pb, HWND parent, HINSTANCE hInst, int dlgTemplate, const char* title,
                                 ParamMap2UserDlgProc* dlgProc = nullptr, MapID mapId = 0);
// A child map inside another map's dialog.
IParamMap2* CreateChildMParamMap2(IParamBlock2* pb, IMtlParams* ip, HINSTANCE hInst, IParamMap2* parent,
                                  int dlgTemplate, const char* title, ParamMap2UserDlgProc* dlgProc = nullptr);
IParamMap2* CreateChildCPParamMap2(IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst, IParamMap2* parent,
                                   int dlgTemplate, const char* title, ParamMap2UserDlgProc* dlgProc = nullptr);
IParamMap2* CreateChildRParamMap2(IParamBlock2* pb, IRendParams* ip, HINSTANCE hInst, IParamMap2* parent,
                                  int dlgTemplate, const char* title, ParamMap2UserDlgProc* dlgProc = nullptr,
                                  MapID mapId = 0);
// A modal dialog bound to the block: runs until the dialog ends and gives its result (-1 when it cannot be built).
INT_PTR CreateModalParamMap2(IParamBlock2* pb, TimeValue t, HINSTANCE hInst, int dlgTemplate, HWND hParent,
                             ParamMap2UserDlgProc* dlgProc = nullptr);
// Destroys the map, its dialog (or panel) and its user procedure; the block forgets the map.
void DestroyParamMap2(IParamMap2* map);
inline void DestroyMParamMap2(IParamMap2* map) { DestroyParamMap2(map); }
inline void DestroyCPParamMap2(IParamMap2* map) { DestroyParamMap2(map); }
inline void DestroyRParamMap2(IParamMap2* map) { DestroyParamMap2(map); }
inline void DestroyChildMParamMap2(IParamMap2* map) { DestroyParamMap2(map); }
inline void DestroyChildCPParamMap2(IParamMap2* map) { DestroyParamMap2(map); }
inline void DestroyChildRParamMap2(IParamMap2* map) { DestroyParamMap2(map); }

// A dialog template laid out from a block, with the storage its items point into.
struct AutoLayoutTemplate {
  ResDialog dialog{};
  std::vector<ResDialogItem> items;
  std::deque<std::string> texts;
};
// The dialog template a block's map is built from: the module's own, or the one laid out from the block (which
// the caller then owns in *storage). Null only without a descriptor.
const ResDialog* ParamMapTemplate(ParamBlockDesc2* pbd, HINSTANCE hInst, int dlgTemplate,
                                  std::unique_ptr<AutoLayoutTemplate>* storage);
