/*
 * Builds the item lists of the stroke texture's rollout templates as constant arrays made at
 * compile time, with every position and size in dialog units. The "Coordinates Extension" list
 * stands alone. The "Stroke" list shifts its own items down by the preset row's height and is then
 * joined after the shared preset row by Concat. The reduction-curve list joins the shared curve
 * panel with its "Random" spinner. Each list has a height constant that must cover its lowest
 * item.
 */
#pragma once
// The stroke texture's rollout templates (dialogs 112 to 116), in dialog units of a 217-unit rollout. The spinners,
// check boxes, swatch and map button are bound by id to the stroke's blocks; the procedures drive the origin radio
// buttons and the blend-mode combo. Dialogs.cpp lists them in the plug-in's dialog table.

#include <array>
#include <cstddef>

#include "resources/RolloutLayouts.h"

namespace stroke_dialogs {

using namespace rollout_layout;

// Joins two C arrays of dialog items into one std::array during constant evaluation, a's items
// first, so a shared block can lead or follow a dialog's own items. The size A + B is deduced from
// both bounds: 4 preset-row items and 53 stroke items give 57.
template <std::size_t A, std::size_t B>
constexpr std::array<ResDialogItem, A + B> Concat(const ResDialogItem (&a)[A], const ResDialogItem (&b)[B]) {
  // The braces value-initialise every element, which a constexpr function needs before the loops
  // assign into it.
  std::array<ResDialogItem, A + B> out{};
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  // b's items start at offset A, right after a's; with the 5-item curve panel as a, the "Random"
  // label lands at index 5.
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// Group boxes and radio buttons of these templates. kRadio leaves out WS_GROUP and WS_TABSTOP,
// which only the first button of each set adds. Tab then stops once on the set and the arrow keys
// move among its buttons.
inline constexpr DWORD kGroup = kChild | BS_GROUPBOX;
inline constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;

// 112: "Coordinates Extension".
inline constexpr int kCoordExtHeight = 96;
// Three group boxes sit at y 2, 34 and 62, and the last ends at 92, inside kCoordExtHeight of 96.
// Ids 1016, 1020 and 1021 name other controls in other templates. The procedures and blocks find
// controls by id within one dialog.
inline constexpr ResDialogItem kCoordExtItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 30, "Random Offset"},
    {IDC_STATIC, "STATIC", kLabel, 12, 16, 14, 8, "U :"},
    {1013, kCustEditClass, kEdit, 28, 15, 40, 10, ""},
    {1014, kSpinnerClass, kChild, 69, 15, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 110, 16, 14, 8, "V :"},
    {1015, kCustEditClass, kEdit, 126, 15, 40, 10, ""},
    {1016, kSpinnerClass, kChild, 167, 15, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 34, 209, 26, "Coordinate Origin"},
    {IDC_STROKE_ORIGIN_SCREEN, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 12, 46, 80, 10, "Screen Center"},
    {IDC_STROKE_ORIGIN_OBJECT, "BUTTON", kRadio, 110, 46, 80, 10, "Object Center"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 62, 209, 30, "Z Reduction"},
    {IDC_STATIC, "STATIC", kLabel, 12, 76, 22, 8, "Start"},
    {1017, kCustEditClass, kEdit, 36, 75, 48, 10, ""},
    {1018, kSpinnerClass, kChild, 85, 75, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 110, 76, 22, 8, "End"},
    {1020, kCustEditClass, kEdit, 134, 75, 48, 10, ""},
    {1021, kSpinnerClass, kChild, 183, 75, 7, 10, ""},
};

// 113: "Stroke", under the preset row.
inline constexpr int kY = kPresetRowHeight;
// Every y is kY plus an offset, so the block sits under the 18-unit preset row. The Color group
// starts at 20, and Basic Parameters spans kY + 62 to kY + 180, that is 80 to 198. Changing the
// preset row's height needs only kPresetRowHeight changed.
inline constexpr ResDialogItem kBasicOwnItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, kY + 2, 209, 58, "Color"},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 15, 44, 8, "Blend Mode"},
    {IDC_STROKE_BLEND, "COMBOBOX", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 58, kY + 13, 72, 120, ""},
    {IDC_STATIC, "STATIC", kLabel, 138, kY + 15, 30, 8, "Amount"},
    {1022, kCustEditClass, kEdit, 168, kY + 14, 30, 10, ""},
    {1023, kSpinnerClass, kChild, 199, kY + 14, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 30, 30, 8, "Color"},
    {1016, kColorSwatchClass, kChild | WS_TABSTOP, 58, kY + 28, 30, 12, ""},
    {IDC_STATIC, "STATIC", kLabel, 120, kY + 30, 46, 8, "Map Opacity"},
    {1017, kCustEditClass, kEdit, 168, kY + 29, 30, 10, ""},
    {1018, kSpinnerClass, kChild, 199, kY + 29, 7, 10, ""},
    {1019, "BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 12, kY + 45, 10, 10, ""},
    {1020, kCustButtonClass, kChild | WS_TABSTOP, 26, kY + 44, 180, 12, "Map"},
    {IDC_STATIC, "BUTTON", kGroup, 4, kY + 62, 209, 118, "Basic Parameters"},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 75, 66, 8, "Size"},
    {1024, kCustEditClass, kEdit, 80, kY + 74, 36, 10, ""},
    {1025, kSpinnerClass, kChild, 117, kY + 74, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, kY + 75, 40, 8, "Random(%)"},
    {1026, kCustEditClass, kEdit, 168, kY + 74, 30, 10, ""},
    {1029, kSpinnerClass, kChild, 199, kY + 74, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 88, 66, 8, "Line Antialiasing"},
    {1038, kCustEditClass, kEdit, 80, kY + 87, 36, 10, ""},
    {1039, kSpinnerClass, kChild, 117, kY + 87, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 101, 66, 8, "Length"},
    {1030, kCustEditClass, kEdit, 80, kY + 100, 36, 10, ""},
    {1031, kSpinnerClass, kChild, 117, kY + 100, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, kY + 101, 40, 8, "Random(%)"},
    {1032, kCustEditClass, kEdit, 168, kY + 100, 30, 10, ""},
    {1033, kSpinnerClass, kChild, 199, kY + 100, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 114, 66, 8, "Horizontal Space"},
    {1041, kCustEditClass, kEdit, 80, kY + 113, 36, 10, ""},
    {1042, kSpinnerClass, kChild, 117, kY + 113, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, kY + 114, 40, 8, "Random(%)"},
    {1045, kCustEditClass, kEdit, 168, kY + 113, 30, 10, ""},
    {1046, kSpinnerClass, kChild, 199, kY + 113, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 127, 66, 8, "Vertical Space"},
    {1043, kCustEditClass, kEdit, 80, kY + 126, 36, 10, ""},
    {1044, kSpinnerClass, kChild, 117, kY + 126, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, kY + 127, 40, 8, "Random(%)"},
    {1047, kCustEditClass, kEdit, 168, kY + 126, 30, 10, ""},
    {1048, kSpinnerClass, kChild, 199, kY + 126, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 140, 66, 8, "Angle"},
    {1034, kCustEditClass, kEdit, 80, kY + 139, 36, 10, ""},
    {1035, kSpinnerClass, kChild, 117, kY + 139, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, kY + 140, 40, 8, "Random"},
    {1036, kCustEditClass, kEdit, 168, kY + 139, 30, 10, ""},
    {1037, kSpinnerClass, kChild, 199, kY + 139, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 153, 66, 8, "Curvature"},
    {1040, kCustEditClass, kEdit, 80, kY + 152, 36, 10, ""},
    {1049, kSpinnerClass, kChild, 117, kY + 152, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, kY + 166, 66, 8, "Shape Dependence"},
    {1050, kCustEditClass, kEdit, 80, kY + 165, 36, 10, ""},
    {1051, kSpinnerClass, kChild, 117, kY + 165, 7, 10, ""},
};
// Four units below the bottom of the Basic Parameters box at kY + 180, giving 202. A row added
// below that box needs this height raised with it.
inline constexpr int kBasicHeight = kY + 184;

// The preset row comes first, so its controls also come first in tab order: 4 + 53 = 57 items.
inline constexpr auto kBasicItems = Concat(kPresetRowItems, kBasicOwnItems);
// The 5 panel items come first, then the 3 Random items, 8 in all. The Random items lie between y
// 4 and 14, inside the panel's 122-unit height, so kDampCurvePanelHeight still covers the dialog.
inline constexpr auto kDampItems = Concat(kDampCurvePanelItems, kDampCurveRandomItems);

}  // namespace stroke_dialogs
