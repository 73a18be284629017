/*
 * Each template is built as ResDialogItem rows plus a height, and the element templates are
 * assembled at compile time from shared pieces. Shifted moves a layout down, Concat joins layouts
 * end to end, and LineSwitchItems generates the line-switch block at a chosen position. The
 * element rollouts put kPresetRowItems first and place their own rows from kPresetRowHeight down,
 * so the preset row must lead each join and its height must match those offsets. Row order is also
 * creation and tab order. Every result is an inline constexpr built-in array or std::array, so
 * nothing is built at run time.
 */
#pragma once
// The rollout templates of the outputs, in dialog units of a 217-unit rollout: the file output (152, 153), the line
// render element (143), the material render element (118) and the reflection map (149, 150). Check boxes,
// spinners, swatches and the map button are bound by id to the blocks; the procedures drive the file name, the
// file-type and blend-mode combos, the selection radio buttons and the colour range. Dialogs.cpp lists them in the
// plug-in's dialog table.

#include <array>
#include <cstddef>

#include "resources/RolloutLayouts.h"
#include "resources/StrokeDialogs.h"

namespace output_dialogs {

using namespace rollout_layout;
using stroke_dialogs::Concat;

// A frame around a block of rows; frames take no tab stop.
inline constexpr DWORD kGroup = kChild | BS_GROUPBOX;
inline constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// Drop-down list combos have no edit field, so the user can only pick from the list. The template
// height (60 or 120 here) sets how far the list opens, and the list scrolls when its items
// overflow.
inline constexpr DWORD kList = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// A shared layout moved down by dy units, to sit under a class's own rows.
template <std::size_t N>
constexpr std::array<ResDialogItem, N> Shifted(const ResDialogItem (&items)[N], int dy) {
  // Value-initialised so that no element is undefined during constant evaluation; each element is
  // then overwritten.
  std::array<ResDialogItem, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    // Copy the whole row, then move only its top edge. With dy 14, a panel row at y 3 lands at y
    // 17, clear of a 10-unit row at y 3.
    out[i] = items[i];
    out[i].y += dy;
  }
  return out;
}

// Joins two std::arrays into one of A + B rows, with a's rows first.
template <std::size_t A, std::size_t B>
constexpr std::array<ResDialogItem, A + B> Concat(const std::array<ResDialogItem, A>& a,
                                                  const std::array<ResDialogItem, B>& b) {
  std::array<ResDialogItem, A + B> out{};
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// The same join with a built-in array in front. The using-declaration above adds stroke_dialogs'
// Concat to the same overload set, and whether each argument is a built-in array or a std::array
// decides which overload a call takes.
template <std::size_t A, std::size_t B>
constexpr std::array<ResDialogItem, A + B> Concat(const ResDialogItem (&a)[A], const std::array<ResDialogItem, B>& b) {
  std::array<ResDialogItem, A + B> out{};
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// 152: "Korvo 3 File Output".
inline constexpr int kFileOutHeight = 76;
// The Destination frame has its own id instead of IDC_STATIC, so it can be looked up. The file
// name label shows one sunken line that is clipped rather than wrapped. Height: 32 + 40 + 4 = 76.
inline constexpr ResDialogItem kFileOutItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 28, "Output Parameter"},
    {IDC_STATIC, "STATIC", kLabel, 12, 15, 40, 8, "File Type"},
    {IDC_FILEOUT_TYPE, "COMBOBOX", kList, 56, 13, 150, 60, ""},
    {IDC_FILEOUT_DESTINATION, "BUTTON", kGroup, 4, 32, 209, 40, "Destination"},
    {IDC_FILEOUT_NAME, "STATIC", kLabel | SS_LEFTNOWORDWRAP | SS_SUNKEN, 12, 44, 194, 10, ""},
    {IDC_FILEOUT_FILES, "BUTTON", kPush, 12, 57, 60, 12, "Files..."},
    {IDC_FILEOUT_CLEAR, "BUTTON", kPush, 146, 57, 60, 12, "Clear"},
};

// The line switches of the file output (153) and the line render element (143), from y on: the sides, then e units
// lower (room for a group between them) the edge kinds and the line-set IDs. Extended lines (1141) have no check box.
inline constexpr int kLineSwitchesHeight = 106;
// Rows are offsets from y, and e is added to every row from Output Edge down. With y 2 and e 0
// (the file output), Output Category spans 2 to 28, Output Edge 30 to 80 and Output Line Set ID 82
// to 106, which gives kLineSwitchesHeight. The eight ID check boxes take consecutive ids, so check
// n is IDC_LINEOUT_LINESET_ID1 + n − 1, placed on 24-unit columns from x 12 to 180. The return
// type fixes the count at 19 rows, so adding a row means changing both.
constexpr std::array<ResDialogItem, 19> LineSwitchItems(int y, int e = 0) {
  return {{
      {IDC_STATIC, "BUTTON", kGroup, 4, y, 209, 26, "Output Category"},
      {IDC_LINEOUT_VISIBLE, "BUTTON", kCheck, 12, y + 12, 90, 10, "Visibile Lines"},
      {IDC_LINEOUT_HIDDEN, "BUTTON", kCheck, 104, y + 12, 90, 10, "Hidden Lines"},
      {IDC_STATIC, "BUTTON", kGroup, 4, y + e + 28, 209, 50, "Output Edge"},
      {IDC_LINEOUT_OUTLINE, "BUTTON", kCheck, 12, y + e + 40, 90, 10, "Outline"},
      {IDC_LINEOUT_OBJECT, "BUTTON", kCheck, 104, y + e + 40, 106, 10, "Object"},
      {IDC_LINEOUT_ISECT, "BUTTON", kCheck, 12, y + e + 52, 90, 10, "Intersection"},
      {IDC_LINEOUT_SMOOTH, "BUTTON", kCheck, 104, y + e + 52, 106, 10, "Smoothing Group Boundary"},
      {IDC_LINEOUT_MATID, "BUTTON", kCheck, 12, y + e + 64, 90, 10, "Material ID Boundary"},
      {IDC_LINEOUT_NORMAL, "BUTTON", kCheck, 104, y + e + 64, 106, 10, "Normal Angle / Wireframe"},
      {IDC_STATIC, "BUTTON", kGroup, 4, y + e + 80, 209, 24, "Output Line Set ID"},
      {IDC_LINEOUT_LINESET_ID1, "BUTTON", kCheck, 12, y + e + 91, 22, 10, "1"},
      {IDC_LINEOUT_LINESET_ID1 + 1, "BUTTON", kCheck, 36, y + e + 91, 22, 10, "2"},
      {IDC_LINEOUT_LINESET_ID1 + 2, "BUTTON", kCheck, 60, y + e + 91, 22, 10, "3"},
      {IDC_LINEOUT_LINESET_ID1 + 3, "BUTTON", kCheck, 84, y + e + 91, 22, 10, "4"},
      {IDC_LINEOUT_LINESET_ID1 + 4, "BUTTON", kCheck, 108, y + e + 91, 22, 10, "5"},
      {IDC_LINEOUT_LINESET_ID1 + 5, "BUTTON", kCheck, 132, y + e + 91, 22, 10, "6"},
      {IDC_LINEOUT_LINESET_ID1 + 6, "BUTTON", kCheck, 156, y + e + 91, 22, 10, "7"},
      {IDC_LINEOUT_LINESET_ID1 + 7, "BUTTON", kCheck, 180, y + e + 91, 22, 10, "8"},
  }};
}

// 153: "Korvo 3 Line Output Settings".
inline constexpr auto kFileOutLineItems = LineSwitchItems(2);
// The block's bottom at 106 plus a 4-unit margin gives 110.
inline constexpr int kFileOutLineHeight = kLineSwitchesHeight + 4;

// 143: the line render element, under the preset row: the sides, the background colour, the edges and IDs.
inline constexpr int kLineElemY = kPresetRowHeight;
// Output Category starts 2 units below the preset row and is 26 tall. Adding 2 + 28 therefore puts
// the background frame 2 units under it, inside the 28-unit gap that e = 28 opens.
inline constexpr int kBackgroundY = kLineElemY + 2 + 28;
// This frame ends at kBackgroundY + 26, which is 2 units above the Output Edge frame at kLineElemY
// + 58.
inline constexpr ResDialogItem kLineElemBackgroundItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, kBackgroundY, 209, 26, "Background Color"},
    {IDC_ELEM_BG_ENABLE, "BUTTON", kCheck, 12, kBackgroundY + 12, 50, 10, "Enable"},
    {IDC_ELEM_BG_COLOR, kColorSwatchClass, kChild | WS_TABSTOP, 70, kBackgroundY + 10, 30, 12, ""},
};
// The preset row comes first, then the background rows, then the switches. Because tab order
// follows this order, Tab visits the background controls before the Output Category check boxes,
// even though that frame sits above them.
inline constexpr auto kLineElemItems =
    Concat(Concat(kPresetRowItems, kLineElemBackgroundItems), LineSwitchItems(kLineElemY + 2, 28));
// This adds the preset row, 2 units of spacing, the 28-unit gap, the 106-unit switch block (which
// already holds its own 2-unit top offset) and 2 more. The last frame ends at kLineElemY + 134, so
// this leaves a 4-unit margin.
inline constexpr int kLineElemHeight = kLineElemY + 2 + 28 + kLineSwitchesHeight + 2;

// 118: the material render element, under the preset row.
inline constexpr int kMY = kPresetRowHeight;
// The Material ID and Object ID radios form one group, started by WS_GROUP on the first, so
// picking one clears the other. Zone check ids are not contiguous (1186–1189 then 1203–1206 for
// colour, 1192–1195 then 1209–1212 for alpha), so unlike the line-set IDs they cannot be reached
// as base plus index. Their columns step 21 units from x 44 to 191.
inline constexpr ResDialogItem kMtlElemOwnItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, kMY + 2, 209, 40, "Selection of Output"},
    {IDC_MTLELEM_BY_MATERIAL, "BUTTON", kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 12, kMY + 14, 70, 10,
     "Material ID"},
    {1180, kCustEditClass, kEdit, 90, kMY + 14, 30, 10, ""},
    {1181, kSpinnerClass, kChild, 121, kMY + 14, 7, 10, ""},
    {IDC_MTLELEM_BY_OBJECT, "BUTTON", kChild | BS_AUTORADIOBUTTON, 12, kMY + 27, 70, 10, "Object ID"},
    {1182, kCustEditClass, kEdit, 90, kMY + 27, 30, 10, ""},
    {1183, kSpinnerClass, kChild, 121, kMY + 27, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, kMY + 44, 209, 26, "Background Color"},
    {IDC_ELEM_BG_ENABLE, "BUTTON", kCheck, 12, kMY + 56, 50, 10, "Enable"},
    {IDC_ELEM_BG_COLOR, kColorSwatchClass, kChild | WS_TABSTOP, 70, kMY + 54, 30, 12, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, kMY + 72, 209, 62, "Zone Color Outputs"},
    {1184, "BUTTON", kCheck, 12, kMY + 84, 50, 10, "Highlight"},
    {1185, "BUTTON", kCheck, 64, kMY + 84, 40, 10, "Stroke"},
    {1201, "BUTTON", kCheck, 106, kMY + 84, 50, 10, "Reflection"},
    {1207, "BUTTON", kCheck, 158, kMY + 84, 50, 10, "Zone Map"},
    {IDC_STATIC, "STATIC", kLabel, 12, kMY + 98, 30, 8, "Zone ID"},
    {1186, "BUTTON", kCheck, 44, kMY + 97, 20, 10, "1"},
    {1187, "BUTTON", kCheck, 65, kMY + 97, 20, 10, "2"},
    {1188, "BUTTON", kCheck, 86, kMY + 97, 20, 10, "3"},
    {1189, "BUTTON", kCheck, 107, kMY + 97, 20, 10, "4"},
    {1203, "BUTTON", kCheck, 128, kMY + 97, 20, 10, "5"},
    {1204, "BUTTON", kCheck, 149, kMY + 97, 20, 10, "6"},
    {1205, "BUTTON", kCheck, 170, kMY + 97, 20, 10, "7"},
    {1206, "BUTTON", kCheck, 191, kMY + 97, 20, 10, "8"},
    {1202, "BUTTON", kCheck, 12, kMY + 112, 190, 10, "Make Unchecked Zone Transparent"},
    {IDC_STATIC, "BUTTON", kGroup, 4, kMY + 136, 209, 42, "Zone Alpha Outputs"},
    {1190, "BUTTON", kCheck, 12, kMY + 148, 50, 10, "Highlight"},
    {1213, "BUTTON", kCheck, 64, kMY + 148, 40, 10, "Stroke"},
    {1208, "BUTTON", kCheck, 106, kMY + 148, 50, 10, "Zone Map"},
    {IDC_STATIC, "STATIC", kLabel, 12, kMY + 162, 30, 8, "Zone ID"},
    {1192, "BUTTON", kCheck, 44, kMY + 161, 20, 10, "1"},
    {1193, "BUTTON", kCheck, 65, kMY + 161, 20, 10, "2"},
    {1194, "BUTTON", kCheck, 86, kMY + 161, 20, 10, "3"},
    {1195, "BUTTON", kCheck, 107, kMY + 161, 20, 10, "4"},
    {1209, "BUTTON", kCheck, 128, kMY + 161, 20, 10, "5"},
    {1210, "BUTTON", kCheck, 149, kMY + 161, 20, 10, "6"},
    {1211, "BUTTON", kCheck, 170, kMY + 161, 20, 10, "7"},
    {1212, "BUTTON", kCheck, 191, kMY + 161, 20, 10, "8"},
    {IDC_STATIC, "BUTTON", kGroup, 4, kMY + 180, 209, 40, "Exclude Alpha Outputs"},
    {1191, "BUTTON", kCheck, 12, kMY + 192, 70, 10, "Material ID"},
    {1196, kCustEditClass, kEdit, 90, kMY + 192, 30, 10, ""},
    {1197, kSpinnerClass, kChild, 121, kMY + 192, 7, 10, ""},
    {1198, "BUTTON", kCheck, 12, kMY + 205, 70, 10, "Object ID"},
    {1199, kCustEditClass, kEdit, 90, kMY + 205, 30, 10, ""},
    {1200, kSpinnerClass, kChild, 121, kMY + 205, 7, 10, ""},
};
// The preset row goes first, then these rows, which already start at kMY.
inline constexpr auto kMtlElemItems = Concat(kPresetRowItems, kMtlElemOwnItems);
// Exclude Alpha Outputs ends at kMY + 180 + 40 = kMY + 220, and 4 more gives the margin.
inline constexpr int kMtlElemHeight = kMY + 224;

// 149: the reflection map's "Basic Settings".
inline constexpr ResDialogItem kRefMapBasicItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 28, "Relection/Refraction Map"},
    {1006, kCustButtonClass, kChild | WS_TABSTOP, 12, 13, 194, 12, "Map"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 32, 209, 26, "Line Size"},
    {IDC_STATIC, "STATIC", kLabel, 12, 45, 40, 8, "Scale(%)"},
    {1062, kCustEditClass, kEdit, 56, 44, 36, 10, ""},
    {1063, kSpinnerClass, kChild, 93, 44, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 60, 209, 44, "Line Color"},
    {1055, "BUTTON", kCheck, 12, 73, 10, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 22, 74, 42, 8, "Blend Mode"},
    {IDC_REFMAP_BLEND, "COMBOBOX", kList, 66, 72, 62, 120, ""},
    {IDC_STATIC, "STATIC", kLabel, 132, 74, 28, 8, "Amount"},
    {1152, kCustEditClass, kEdit, 162, 73, 36, 10, ""},
    {1153, kSpinnerClass, kChild, 199, 73, 7, 10, ""},
    {1161, "BUTTON", kCheck, 12, 88, 60, 10, "Replace Color"},
    {1160, kColorSwatchClass, kChild | WS_TABSTOP, 76, 86, 30, 12, ""},
    {IDC_STATIC, "STATIC", kLabel, 132, 89, 28, 8, "Amount"},
    {1158, kCustEditClass, kEdit, 162, 88, 36, 10, ""},
    {1159, kSpinnerClass, kChild, 199, 88, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 106, 209, 50, "Output Edges"},
    {1053, "BUTTON", kCheck, 12, 118, 90, 10, "Outline"},
    {1048, "BUTTON", kCheck, 104, 118, 106, 10, "Object"},
    {1052, "BUTTON", kCheck, 12, 130, 90, 10, "Intersection"},
    {1049, "BUTTON", kCheck, 104, 130, 106, 10, "Smoothing Group Boundary"},
    {1051, "BUTTON", kCheck, 12, 142, 90, 10, "Material ID Boundary"},
    {1050, "BUTTON", kCheck, 104, 142, 106, 10, "Normal Angle / Wireframe"},
};
// Output Edges ends at 106 + 50 = 156, plus a 4-unit margin.
inline constexpr int kRefMapBasicHeight = 160;

// 150: the reflection map's "Color Range": Replace above the shared panel.
inline constexpr ResDialogItem kRefMapColorModOwnItems[] = {
    {1002, "BUTTON", kCheck, 8, 3, 60, 10, "Replace"},
};
// Shifting the shared panel 14 units makes room for the Replace check box (y 3 to 13) above it.
// Concat puts Replace first, so it is also first in tab order.
inline constexpr auto kRefMapColorModItems = Concat(kRefMapColorModOwnItems, Shifted(kColorRangePanelItems, 14));
// The height follows the shift: the panel's own height plus the same 14 units.
inline constexpr int kRefMapColorModHeight = kColorRangePanelHeight + 14;

}  // namespace output_dialogs
