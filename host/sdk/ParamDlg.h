#pragma once
// Parameter dialogs and the panels that hold them.
//
// The host shows an object's rollouts in one of its rollup hosts: the material editor (IMtlParams) for materials
// and maps, the render-effects panel (IRendParams) for render effects and render elements, the modify panel for
// modifiers (Interface7::GetModifyPanel). A material or map gives the editor a ParamDlg (CreateParamDlg), an effect
// or render element an EffectParamDlg (CreateParamDialog); modifiers open and close their rollouts themselves
// (BeginEditParams / EndEditParams). The automatic dialogs (IAutoMParamDlg, IAutoEParamDlg) hold the parameter maps
// that a class descriptor built from its blocks, plus dialogs added to them, and pass every call on to all.

#include <memory>
#include <vector>

#include "host/sdk/CustCtrl.h"
#include "host/sdk/IParamMap2.h"

class ClassDesc2;
class MtlBase;

// A column of rollouts that the host shows.
class IRollupHost {
 public:
  virtual ~IRollupHost();
  // The rollup window of the column.
  virtual HWND GetRollupWindow() = 0;
  // The time the rollouts show.
  virtual TimeValue GetTime() = 0;
  // A panel from the module's dialog template; its dialog window, or null.
  HWND AddRollupPage(HINSTANCE hInst, const char* dlgTemplate, DLGPROC dlgProc, const char* title, LPARAM param = 0,
                     DWORD flags = 0, int category = ROLLUP_CAT_STANDARD);
  void DeleteRollupPage(HWND hRollup);
  // Mouse messages of a panel's background scroll the column.
  void RollupMouseMessage(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
};

// The material editor, as the materials and maps it shows see it.
class IMtlParams : public IRollupHost {
 public:
  ~IMtlParams() override;
  // The material shown changed in a way its sample should show.
  virtual void MtlChanged() = 0;
};

// The render-effects panel (also the render elements'), as the effects and elements it shows see it.
class IRendParams : public IRollupHost {
 public:
  ~IRendParams() override;
};

class ParamDlg {
 public:
  virtual ~ParamDlg();
  virtual Class_ID ClassID() = 0;
  // The dialog now shows another object of the class.
  virtual void SetThing(ReferenceTarget* m) = 0;
  virtual ReferenceTarget* GetThing() = 0;
  virtual void SetTime(TimeValue t) = 0;
  // Every control reads its object again.
  virtual void ReloadDialog() = 0;
  // The editor closes the dialog: it deletes itself and its rollouts.
  virtual void DeleteThis() = 0;
  virtual void ActivateDlg(BOOL onOff);
  // The sub-map or sub-material slot whose button is hwnd; -1 when none.
  virtual int FindSubTexFromHWND(HWND hwnd);
  virtual int FindSubMtlFromHWND(HWND hwnd);
};

// Posted to the material editor's window by a map button that the editor's own binding does not run: wParam the
// sub-map index, lParam the material (MtlBase*) whose sub-map it is. The editor lets the user browse for a map (or
// None) and sets that sub-map of the material it shows, as one undo step; a material it no longer shows is left
// alone.
constexpr UINT WM_TEXMAP_BUTTON = 0x4402;

// Drag and drop of maps between the map buttons of a dialog: the dialog's FindSubTexFromHWND says which sub-map of
// the object it shows (GetThing, a material or map) a button stands for. A map dropped on a button becomes that
// sub-map, shared with the slot it came from, as one undo step.
class TexDADMgr : public DADMgr {
 public:
  explicit TexDADMgr(ParamDlg* d = nullptr) : dlg_(d) {}
  void Init(ParamDlg* d) { dlg_ = d; }
  SClass_ID GetDragType(HWND hwnd, POINT p) override;
  BOOL OkToDrop(ReferenceTarget* dropThis, HWND hfrom, HWND hto, POINT p, SClass_ID type) override;
  ReferenceTarget* GetInstance(HWND hwnd, POINT p, SClass_ID type) override;
  void Drop(ReferenceTarget* dropThis, HWND hwnd, POINT p, SClass_ID type) override;

 private:
  // The object shown and the sub-map of hwnd; null when either is missing.
  MtlBase* Slot(HWND hwnd, int& k) const;

  ParamDlg* dlg_;
};

class EffectParamDlg : public ParamDlg {
 public:
  ~EffectParamDlg() override;
};

// The maps and added dialogs of an automatic dialog (shared by the material and effect forms).
class AutoParamDlgParts {
 public:
  AutoParamDlgParts(ClassDesc2* cd, ReferenceTarget* thing) : cd_(cd), thing_(thing) {}
  ~AutoParamDlgParts();
  AutoParamDlgParts(const AutoParamDlgParts&) = delete;
  AutoParamDlgParts& operator=(const AutoParamDlgParts&) = delete;

  Class_ID ClassID() const;
  void SetThing(ReferenceTarget* m);
  ReferenceTarget* GetThing() const { return thing_; }
  void SetTime(TimeValue t);
  void ReloadDialog();
  void AddDlg(ParamDlg* dlg);
  void AddMap(IParamMap2* map) { maps_.push_back(map); }
  int NumDlgs() const { return static_cast<int>(dlgs_.size()); }
  ParamDlg* GetDlg(int i) const;
  int NumMaps() const { return static_cast<int>(maps_.size()); }
  IParamMap2* GetMap(int i) const;
  int FindSubTexFromHWND(HWND hwnd);
  int FindSubMtlFromHWND(HWND hwnd);
  // Destroys the maps and the added dialogs.
  void Release();

 private:
  ClassDesc2* cd_;
  ReferenceTarget* thing_;
  std::vector<IParamMap2*> maps_;
  std::vector<ParamDlg*> dlgs_;
};

// An automatic dialog on the given base: every call goes to its parts.
template <class Base>
class AutoParamDlgOn : public Base {
 public:
  AutoParamDlgOn(ClassDesc2* cd, ReferenceTarget* thing) : parts_(cd, thing) {}
  Class_ID ClassID() override { return parts_.ClassID(); }
  void SetThing(ReferenceTarget* m) override { parts_.SetThing(m); }
  ReferenceTarget* GetThing() override { return parts_.GetThing(); }
  void SetTime(TimeValue t) override { parts_.SetTime(t); }
  void ReloadDialog() override { parts_.ReloadDialog(); }
  void DeleteThis() override { delete this; }
  int FindSubTexFromHWND(HWND hwnd) override { return parts_.FindSubTexFromHWND(hwnd); }
  int FindSubMtlFromHWND(HWND hwnd) override { return parts_.FindSubMtlFromHWND(hwnd); }
  // Adds a dialog that follows this one (SetThing, SetTime, reload, deletion).
  void AddDlg(ParamDlg* dlg) { parts_.AddDlg(dlg); }
  int NumDlgs() const { return parts_.NumDlgs(); }
  ParamDlg* GetDlg(int i) const { return parts_.GetDlg(i); }
  int NumMaps() const { return parts_.NumMaps(); }
  IParamMap2* GetMap(int i) const { return parts_.GetMap(i); }
  AutoParamDlgParts& Parts() { return parts_; }

 private:
  AutoParamDlgParts parts_;
};

// The material editor's automatic dialog, and the render-effects panel's.
class IAutoMParamDlg : public AutoParamDlgOn<ParamDlg> {
 public:
  using AutoParamDlgOn::AutoParamDlgOn;
  ~IAutoMParamDlg() override;
};

class IAutoEParamDlg : public AutoParamDlgOn<EffectParamDlg> {
 public:
  using AutoParamDlgOn::AutoParamDlgOn;
  ~IAutoEParamDlg() override;
};

// An automatic material-editor dialog of one block (a rollout a class adds besides its descriptor's automatic
// ones). Null when the map cannot be made.
IAutoMParamDlg* CreateAutoMParamDlg(MapID mapId, HWND hMtlEdit, IMtlParams* imp, ReferenceTarget* obj,
                                    IParamBlock2* pb, ClassDesc2* cd, HINSTANCE hInst, int dlgTemplate,
                                    const char* title, DWORD rollFlags, ParamMap2UserDlgProc* dlgProc = nullptr,
                                    HWND hOldRollup = nullptr, int category = ROLLUP_CAT_STANDARD);
