#pragma once
// The layouts that several rollouts share, in dialog units of a rollout 217 units wide: the preset row of the
// preset rollouts, the "Color Range" panel, and the reduction-curve panel with and without its "Random" spinner.
// A class's dialog template lists these items (alone or after its own); the procedures that run them are
// PresetDlgProc, ColorModDlgProc and CurveCapDlgProc.

#include <iterator>

#include "host/sdk/CustCtrl.h"
#include "host/win/ComboBox.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/Module.h"
#include "resources/resource.h"

inline constexpr int kRolloutWidth = 217;
inline constexpr DWORD kRolloutStyle = DS_CONTROL | WS_CHILD;

namespace rollout_layout {
inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
inline constexpr DWORD kLabel = kChild | SS_LEFT | SS_NOPREFIX;
inline constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr DWORD kEdit = kChild | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
}  // namespace rollout_layout

// "Presets" with the combo of preset names and its Add and Delete buttons, at the top of a rollout.
inline constexpr int kPresetRowHeight = 18;
inline constexpr ResDialogItem kPresetRowItems[] = {
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 6, 5, 30, 8, "Presets"},
    {IDC_PRESET_COMBO, "COMBOBOX", rollout_layout::kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT |
                                       CBS_AUTOHSCROLL, 38, 3, 108, 80, ""},
    {IDC_PRESET_ADD, "BUTTON", rollout_layout::kPush, 150, 3, 29, 12, "Add"},
    {IDC_PRESET_DELETE, "BUTTON", rollout_layout::kPush, 182, 3, 29, 12, "Delete"},
};

// The "Color Range" panel: the preview swatch, the mode radio buttons, three labelled range spinners and Make
// Default.
inline constexpr int kColorRangePanelHeight = 72;
inline constexpr ResDialogItem kColorRangePanelItems[] = {
    {IDC_STATIC, "BUTTON", rollout_layout::kChild | BS_GROUPBOX, 4, 2, 209, 66, "Color Range"},
    {IDC_COLOR_RANGE_PREVIEW, "STATIC", rollout_layout::kChild | SS_NOTIFY, 10, 14, 42, 42, ""},
    {IDC_COLOR_RANGE_RGB, "BUTTON", rollout_layout::kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 62, 14, 34,
     10, "RGB"},
    {IDC_COLOR_RANGE_HSV, "BUTTON", rollout_layout::kChild | BS_AUTORADIOBUTTON, 104, 14, 34, 10, "HSV"},
    {IDC_COLOR_RANGE_LABEL0, "STATIC", rollout_layout::kLabel | SS_CENTER, 62, 29, 42, 8, "R"},
    {IDC_COLOR_RANGE_LABEL1, "STATIC", rollout_layout::kLabel | SS_CENTER, 110, 29, 42, 8, "G"},
    {IDC_COLOR_RANGE_LABEL2, "STATIC", rollout_layout::kLabel | SS_CENTER, 158, 29, 42, 8, "B"},
    {IDC_COLOR_RANGE_EDIT0, kCustEditClass, rollout_layout::kEdit, 62, 38, 34, 10, ""},
    {IDC_COLOR_RANGE_SPIN0, kSpinnerClass, rollout_layout::kChild, 97, 38, 7, 10, ""},
    {IDC_COLOR_RANGE_EDIT1, kCustEditClass, rollout_layout::kEdit, 110, 38, 34, 10, ""},
    {IDC_COLOR_RANGE_SPIN1, kSpinnerClass, rollout_layout::kChild, 145, 38, 7, 10, ""},
    {IDC_COLOR_RANGE_EDIT2, kCustEditClass, rollout_layout::kEdit, 158, 38, 34, 10, ""},
    {IDC_COLOR_RANGE_SPIN2, kSpinnerClass, rollout_layout::kChild, 193, 38, 7, 10, ""},
    {IDC_MAKE_DEFAULT, "BUTTON", rollout_layout::kPush, 138, 52, 69, 12, "Make Default"},
};

// The reduction-curve panel: Enable, the curve's placeholder, and Make Default, Copy and Paste. The stroke
// texture's panels also have a "Random" spinner (edit 1020, spinner 1021) beside Enable.
inline constexpr int kDampCurvePanelHeight = 122;
inline constexpr ResDialogItem kDampCurvePanelItems[] = {
    {IDC_DAMP_ENABLE, "BUTTON", rollout_layout::kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 4, 50, 10, "Enable"},
    {IDC_DAMP_CURVE_FRAME, "STATIC", rollout_layout::kChild | SS_ETCHEDFRAME | SS_NOTIFY, 6, 18, 205, 84, ""},
    {IDC_MAKE_DEFAULT, "BUTTON", rollout_layout::kPush, 6, 106, 69, 12, "Make Default"},
    {IDC_COPY, "BUTTON", rollout_layout::kPush, 111, 106, 48, 12, "Copy"},
    {IDC_PASTE, "BUTTON", rollout_layout::kPush, 163, 106, 48, 12, "Paste"},
};
inline constexpr ResDialogItem kDampCurveRandomItems[] = {
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 120, 5, 40, 8, "Random"},
    {1020, kCustEditClass, rollout_layout::kEdit, 160, 4, 34, 10, ""},
    {1021, kSpinnerClass, rollout_layout::kChild, 195, 4, 7, 10, ""},
};
