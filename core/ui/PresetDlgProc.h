#pragma once
// PresetDlgProc: the base of every rollout procedure that offers named presets or the buttons Copy, Paste and
// Make Default. It runs the preset combo box (IDC_PRESET_COMBO) with its Add and Delete buttons against one
// in-memory preset store, and turns Copy, Paste and Make Default into virtual calls; a subclass says what a preset,
// a copy or a default holds. Each preset is one section of the store, named as the user typed it.
//
// A subclass's DlgProc calls this one first and returns 1 at once when it answers nonzero; the base answers 0 for
// WM_INITDIALOG and for the combo's notifications, so the subclass still sees those.
//
// The store is not owned: preset stores are library statics that outlive every rollout, and rollouts of one class
// share theirs (each sees the others' additions when its list next drops down). Add writes the whole store to its
// file; Delete first reloads the file, so a deletion works on what the file holds now.
//
// A name the store could not write as a section of its own (see IniHandler::Storable) is refused where the user
// typed it, with a message, and a store that cannot be written to its file is reported: no preset is silently lost.
// The combo's field takes at most kPresetNameMax characters; names longer than that from a hand-edited file are
// used whole.
//
// User-interface thread only.

#include <string>

#include "core/ini/MemIniHandler.h"
#include "host/sdk/IParamMap2.h"

// The longest preset name the user can type.
constexpr int kPresetNameMax = 259;

class PresetDlgProc : public ParamMap2UserDlgProc {
 public:
  PresetDlgProc() = default;
  ~PresetDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override = 0;
  void SetThing(ReferenceTarget* m) override;
  void Update(TimeValue t, Interval& valid, IParamMap2* map) override;
  void Update(TimeValue t) override;
  void SetParamBlock(IParamBlock2* pb) override;

  // The buttons IDC_COPY, IDC_PASTE and IDC_MAKE_DEFAULT; nothing here.
  virtual void Copy();
  virtual void Paste(TimeValue t, IParamMap2* map);
  virtual void MakeDefault();
  // Fills the combo with the store's section names (none without a window or a store); the combo sorts them. The
  // combo's field is emptied too.
  virtual void FillPresetList(HWND hWnd);
  // Reads the preset's section into the rollout's parameters, or writes them into it (creating it or overwriting
  // its keys); nothing here.
  virtual void LoadPreset(const char* name);
  virtual void SavePreset(const char* name);

 protected:
  // The store of the rollout's class, or null for a rollout without presets; set by the subclass's constructor.
  MemIniHandler* presetStore = nullptr;

 private:
  void AddPreset(HWND hWnd);
  void DeletePreset(HWND hWnd);
  // Writes the store to its file, telling the user when that fails.
  void SaveStore();
};

// The whole text of the combo's field.
std::string GetComboText(HWND combo);
