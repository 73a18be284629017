#pragma once
// The host's panels of rollouts: the modify panel (modifiers), the material editor (materials and maps) and the
// render-effects panel (render effects and render elements). Each is a window of the host holding a rollup
// window; nothing reaches a screen, but the panels paint, and their pictures can be taken (CaptureWindow).
//
// The editors show an object's own rollouts (CreateParamDlg / CreateParamDialog). A class that has none of its
// own gets the rollouts its class descriptor builds from its blocks (ClassDesc2::CreateParamDlgs), and a class
// without any block that asks for a user interface gets one empty panel titled with the class's name.

#include <memory>
#include <string>

#include "host/sdk/ParamDlg.h"

class ClassDirectory;
class Interface;
class MtlBase;
class SpecialFX;

// A window with a rollup window filling it.
class RollupColumn {
 public:
  RollupColumn(const char* title, HWND owner, int width, int height);
  ~RollupColumn();
  RollupColumn(const RollupColumn&) = delete;
  RollupColumn& operator=(const RollupColumn&) = delete;
  HWND Window() const { return window_; }
  HWND Rollup() const { return rollup_; }
  int NumPanels() const;
  // One empty panel with a title (for an object without rollouts).
  void AddEmptyPanel(const char* title);
  void DeleteAllPanels();

 private:
  HWND window_ = nullptr;
  HWND rollup_ = nullptr;
};

// The modify panel: its rollouts come and go with BeginEditParams and EndEditParams of the object edited.
class ModifyPanel : public IRollupHost {
 public:
  ModifyPanel(Interface& core, HWND owner);
  ~ModifyPanel() override;
  HWND GetRollupWindow() override { return column_.Rollup(); }
  TimeValue GetTime() override;
  RollupColumn& Column() { return column_; }

 private:
  Interface& core_;
  RollupColumn column_;
};

class MtlEditor : public IMtlParams {
 public:
  MtlEditor(Interface& core, const ClassDirectory& directory, HWND owner);
  ~MtlEditor() override;
  // Shows the material's or map's rollouts in place of what was shown. False for null.
  bool Open(MtlBase* m);
  // Deletes the shown dialog and its rollouts.
  void Close();
  ParamDlg* Dialog() const { return dlg_; }
  MtlBase* Shown() const;
  // What WM_TEXMAP_BUTTON asks: the user browses for sub-map k of m, which must be the material shown.
  void BrowseSubTexmap(int k, MtlBase* m);
  int NumMtlChanged() const { return mtlChanged_; }
  RollupColumn& Column() { return column_; }

  HWND GetRollupWindow() override { return column_.Rollup(); }
  TimeValue GetTime() override;
  void MtlChanged() override { ++mtlChanged_; }

 private:
  Interface& core_;
  const ClassDirectory& directory_;
  RollupColumn column_;
  ParamDlg* dlg_ = nullptr;
  AnimHandle shown_ = 0;
  int mtlChanged_ = 0;
};

class EffectsPanel : public IRendParams {
 public:
  EffectsPanel(Interface& core, const ClassDirectory& directory, HWND owner);
  ~EffectsPanel() override;
  // Shows the effect's or render element's rollouts in place of what was shown. False for null.
  bool Open(SpecialFX* fx);
  void Close();
  EffectParamDlg* Dialog() const { return dlg_; }
  RollupColumn& Column() { return column_; }

  HWND GetRollupWindow() override { return column_.Rollup(); }
  TimeValue GetTime() override;

 private:
  Interface& core_;
  const ClassDirectory& directory_;
  RollupColumn column_;
  EffectParamDlg* dlg_ = nullptr;
};
