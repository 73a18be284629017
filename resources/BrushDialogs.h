/*
 * Declares the brush rollout and the three brush-detail rollout templates as constexpr item
 * arrays, each with its height in dialog units. A few local style constants and five row macros
 * build the items. The macros expand to comma-joined initializers and are undefined at the end, so
 * they do not leak past this header. Most rows put a 30-unit edit with a 7-unit spinner one unit
 * to its right. Each height leaves a small margin below the last control.
 */
#pragma once
// The brush's and the brush detail's rollout templates, in dialog units of a 217-unit rollout: the brush rollout
// (dialog 128 in the brush editor, 124 inside a line set: the same controls), and the detail's "Brush Editor",
// "Stroke" and "Distortion" rollouts (130, 137, 138). The detail's reduction and colour-range rollouts (139 to 141)
// are the shared panels of RolloutLayouts.h. Spinners, check boxes and the swatch are bound by id to the blocks;
// the procedures run the combos, radio buttons, map buttons, mirrored spinners and previews. Dialogs.cpp lists
// them in the plug-in's dialog table.

#include <array>
#include <cstddef>

#include "resources/RolloutLayouts.h"

namespace brush_dialogs {

using namespace rollout_layout;

// A titled frame that only draws and takes no input.
inline constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// Auto radio buttons check themselves and clear the others of their group on a click. Only the
// first button of each set adds WS_GROUP and WS_TABSTOP, which starts the group and gives it a
// single tab stop.
inline constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
// BS_AUTOCHECKBOX toggles its own check mark on each click, without the dialog procedure having to
// set it.
inline constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// A drop-down list whose text cannot be typed. An item's height with this style is the height of
// the opened list, not of the closed box, which is why the blend-mode combo is 120 units tall.
inline constexpr DWORD kList = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
// A black-framed static that reports clicks through SS_NOTIFY; both preview panes use it.
inline constexpr DWORD kPane = kChild | SS_BLACKFRAME | SS_NOTIFY;

// 124 and 128: the brush rollout.
inline constexpr int kBrushHeight = 162;
// Three groups are stacked with two units between them: Color from 2 to 60, Size from 62 to 104
// and Brush Details from 106 to 158. This leaves 4 units of the 162-unit height below. Each group
// spans x 4 to 213 of the 217-unit width. Edit and spinner pairs touch, for example edit 54 to 84
// and spinner from 85. The size map button ends at 206, inside the group's right edge.
inline constexpr ResDialogItem kBrushItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 58, "Color"},
    {IDC_STATIC, "STATIC", kLabel, 10, 15, 42, 8, "Blend Mode"},
    {IDC_BRUSH_BLEND, "COMBOBOX", kList, 54, 13, 72, 120, ""},
    {IDC_STATIC, "STATIC", kLabel, 132, 15, 28, 8, "Amount"},
    {1106, kCustEditClass, kEdit, 162, 14, 32, 10, ""},
    {1107, kSpinnerClass, kChild, 195, 14, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 30, 40, 8, "Color"},
    {1108, kColorSwatchClass, kChild | WS_TABSTOP, 54, 28, 30, 12, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 45, 42, 8, "Map Opacity"},
    {1105, kCustEditClass, kEdit, 54, 44, 30, 10, ""},
    {1110, kSpinnerClass, kChild, 85, 44, 7, 10, ""},
    {1111, "BUTTON", kCheck, 98, 44, 10, 10, ""},
    {IDC_BRUSH_COLOR_MAP, kCustButtonClass, kChild | WS_TABSTOP, 110, 43, 96, 12, "None"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 62, 209, 42, "Size"},
    {IDC_STATIC, "STATIC", kLabel, 10, 75, 40, 8, "Size"},
    {1113, kCustEditClass, kEdit, 54, 74, 30, 10, ""},
    {1114, kSpinnerClass, kChild, 85, 74, 7, 10, ""},
    {1121, "BUTTON", kCheck, 110, 74, 10, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 122, 75, 16, 8, "Map"},
    {1119, kCustEditClass, kEdit, 140, 74, 30, 10, ""},
    {1120, kSpinnerClass, kChild, 171, 74, 7, 10, ""},
    {IDC_BRUSH_SIZE_MAP, kCustButtonClass, kChild | WS_TABSTOP, 182, 73, 24, 12, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 89, 40, 8, "Stretch"},
    {IDC_BRUSH_STRETCH_EDIT, kCustEditClass, kEdit, 54, 88, 30, 10, ""},
    {IDC_BRUSH_STRETCH_SPIN, kSpinnerClass, kChild, 85, 88, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 110, 89, 28, 8, "Angle"},
    {IDC_BRUSH_ANGLE_EDIT, kCustEditClass, kEdit, 140, 88, 30, 10, ""},
    {IDC_BRUSH_ANGLE_SPIN, kSpinnerClass, kChild, 171, 88, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 106, 209, 52, "Brush Details"},
    {IDC_BRUSH_TIP_PREVIEW, "STATIC", kPane, 10, 118, 36, 36, ""},
    {IDC_BRUSH_DETAILS, kCustButtonClass, kChild | WS_TABSTOP, 52, 130, 154, 14, ""},
};

// A preset row inside a titled group, at the top of the detail's "Brush Editor" and "Stroke" rollouts.
inline constexpr int kPresetGroupHeight = 28;
// The group box ends at y 26, so kPresetGroupHeight of 28 puts the next group at 28, as rollouts
// 130 and 137 do. The combo uses CBS_DROPDOWN, so a name can be typed, and CBS_SORT, so the list
// stays sorted. Add spans 142 to 173 and Delete 176 to 207, both inside the group's right edge at
// 213.
#define KORVO3_PRESET_GROUP(title)                                                                                 \
  {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 24, title},                                                           \
      {IDC_PRESET_COMBO, "COMBOBOX", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL, \
       10, 11, 128, 80, ""},                                                                                       \
      {IDC_PRESET_ADD, "BUTTON", kPush, 142, 11, 31, 12, "Add"},                                                    \
      {IDC_PRESET_DELETE, "BUTTON", kPush, 176, 11, 31, 12, "Delete"}

// Make Default, Copy and Paste along the bottom of a detail rollout whose last group ends at y.
#define KORVO3_DETAIL_BUTTONS(y)                                          \
  {IDC_MAKE_DEFAULT, "BUTTON", kPush, 6, (y), 69, 12, "Make Default"},   \
      {IDC_COPY, "BUTTON", kPush, 111, (y), 48, 12, "Copy"},             \
      {IDC_PASTE, "BUTTON", kPush, 163, (y), 48, 12, "Paste"}

// A row of one or two labelled spinners: the left pair's edit at 68, the right pair's at 152.
#define KORVO3_LEFT(y, label, edit, spin)                                     \
  {IDC_STATIC, "STATIC", kLabel, 10, (y) + 1, 56, 8, label},                 \
      {edit, kCustEditClass, kEdit, 68, (y), 30, 10, ""},                    \
      {spin, kSpinnerClass, kChild, 99, (y), 7, 10, ""}
// In a row, the left pair occupies label 10 to 66, edit 68 to 98 and spinner 99 to 106, and the
// right pair starts at 109, so the two never overlap. Every label sits one unit lower than its
// 10-unit edit, which centres the 8-unit text. A wide row's edit, from 104 to 134, covers the
// right label's place, so a wide row stands alone on its line.
#define KORVO3_RIGHT(y, label, edit, spin)                                    \
  {IDC_STATIC, "STATIC", kLabel, 109, (y) + 1, 42, 8, label},                \
      {edit, kCustEditClass, kEdit, 152, (y), 30, 10, ""},                   \
      {spin, kSpinnerClass, kChild, 183, (y), 7, 10, ""}
// One spinner with a long label: the edit at 104.
#define KORVO3_WIDE(y, label, edit, spin)                                     \
  {IDC_STATIC, "STATIC", kLabel, 10, (y) + 1, 90, 8, label},                 \
      {edit, kCustEditClass, kEdit, 104, (y), 30, 10, ""},                   \
      {spin, kSpinnerClass, kChild, 135, (y), 7, 10, ""}

// 130: "Brush Editor".
inline constexpr int kBasicHeight = 240;
// Rows step by 14 units from 94 to 178. The Reduction group (192 to 218) nests inside the Brush
// Editor group (28 to 222), and its row sits at 203. The buttons at 226 end at 238, within the
// 240-unit height.
inline constexpr ResDialogItem kBasicItems[] = {
    KORVO3_PRESET_GROUP("Brush Presets"),
    {IDC_STATIC, "BUTTON", kGroup, 4, 28, 209, 194, "Brush Editor"},
    {IDC_BRUSH_TIP_PREVIEW, "STATIC", kPane, 10, 40, 48, 48, ""},
    {IDC_STATIC, "STATIC", kLabel, 64, 42, 40, 8, "Brush Type"},
    {IDC_BRUSHDETAIL_TYPE, "COMBOBOX", kList, 106, 40, 100, 60, ""},
    {IDC_STATIC, "STATIC", kLabel, 64, 57, 42, 8, "Map Opacity"},
    {1091, kCustEditClass, kEdit, 108, 56, 30, 10, ""},
    {1092, kSpinnerClass, kChild, 139, 56, 7, 10, ""},
    {1093, "BUTTON", kCheck, 150, 56, 10, 10, ""},
    {IDC_BRUSHDETAIL_MAP, kCustButtonClass, kChild | WS_TABSTOP, 162, 55, 44, 12, "None"},
    KORVO3_LEFT(94, "Stretch", 1115, 1116),
    KORVO3_RIGHT(94, "Random(%)", 1097, 1098),
    KORVO3_LEFT(108, "Angle", 1117, 1118),
    KORVO3_RIGHT(108, "Random", 1101, 1102),
    KORVO3_LEFT(122, "Groove", 1103, 1104),
    KORVO3_RIGHT(122, "Number", 1105, 1106),
    KORVO3_LEFT(136, "Size", 1113, 1114),
    KORVO3_RIGHT(136, "Random(%)", 1109, 1110),
    KORVO3_LEFT(150, "Antialiasing", 1111, 1112),
    KORVO3_LEFT(164, "Horizontal Space", 1126, 1127),
    KORVO3_RIGHT(164, "Random(%)", 1130, 1131),
    KORVO3_LEFT(178, "Vertical Space", 1128, 1129),
    KORVO3_RIGHT(178, "Random(%)", 1119, 1120),
    {IDC_STATIC, "BUTTON", kGroup, 8, 192, 201, 26, "Reduction"},
    KORVO3_LEFT(203, "Start", 1121, 1122),
    KORVO3_RIGHT(203, "End", 1123, 1124),
    KORVO3_DETAIL_BUTTONS(226),
};

// 137: "Stroke".
inline constexpr int kStrokeHeight = 294;
// Each WS_GROUP starts a separate radio set, so type (Normal, Rake, Random), style (Full, Dashed)
// and loop direction (Right, Left) switch independently. The Loop Direction group (244 to 272)
// nests in Strokes (28 to 276). The buttons at 280 end at 292 of 294. Ids only have to be unique
// within one template, so numbers reused from other rollouts mean other controls here.
inline constexpr ResDialogItem kStrokeItems[] = {
    KORVO3_PRESET_GROUP("Stroke Presets"),
    {IDC_STATIC, "BUTTON", kGroup, 4, 28, 209, 248, "Strokes"},
    {IDC_BRUSHDETAIL_STROKE_PREVIEW, "STATIC", kPane, 10, 40, 80, 30, ""},
    {IDC_BRUSHDETAIL_TYPE_NORMAL, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 96, 41, 36, 10, "Normal"},
    {IDC_BRUSHDETAIL_TYPE_RAKE, "BUTTON", kRadio, 134, 41, 32, 10, "Rake"},
    {IDC_BRUSHDETAIL_TYPE_RANDOM, "BUTTON", kRadio, 168, 41, 40, 10, "Random"},
    {IDC_BRUSHDETAIL_STYLE_FULL, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 96, 57, 36, 10, "Full"},
    {IDC_BRUSHDETAIL_STYLE_DASHED, "BUTTON", kRadio, 134, 57, 40, 10, "Dashed"},
    KORVO3_LEFT(76, "Length", 1030, 1031),
    KORVO3_RIGHT(76, "Random(%)", 1032, 1033),
    KORVO3_LEFT(90, "Space", 1088, 1089),
    KORVO3_RIGHT(90, "Random(%)", 1090, 1091),
    {IDC_STATIC, "STATIC", kLabel, 10, 105, 56, 8, "Size"},
    KORVO3_RIGHT(104, "Random(%)", 1034, 1035),
    KORVO3_LEFT(118, "Extend", 1046, 1047),
    KORVO3_RIGHT(118, "Random(%)", 1048, 1049),
    KORVO3_LEFT(132, "Line Copy", 1050, 1051),
    KORVO3_RIGHT(132, "Random", 1052, 1053),
    KORVO3_LEFT(146, "Normal Offset", 1054, 1055),
    KORVO3_RIGHT(146, "Random", 1056, 1057),
    KORVO3_LEFT(160, "X Offset", 1058, 1059),
    KORVO3_RIGHT(160, "Random", 1060, 1061),
    KORVO3_LEFT(174, "Y Offset", 1062, 1063),
    KORVO3_RIGHT(174, "Random", 1064, 1065),
    KORVO3_WIDE(188, "Line Split Angle", 1100, 1101),
    KORVO3_WIDE(202, "Min Line Length", 1103, 1102),
    KORVO3_WIDE(216, "Line Link Length", 1105, 1104),
    KORVO3_WIDE(230, "Line Direction (Angle)", 1107, 1106),
    {IDC_STATIC, "BUTTON", kGroup, 8, 244, 201, 28, "Loop Direction"},
    {IDC_BRUSHDETAIL_LOOP_RIGHT, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 16, 256, 50, 10, "Right"},
    {IDC_BRUSHDETAIL_LOOP_LEFT, "BUTTON", kRadio, 80, 256, 50, 10, "Left"},
    KORVO3_DETAIL_BUTTONS(280),
};

// 138: "Distortion".
inline constexpr int kNoiseHeight = 106;
// There is no preset row. The settings group runs from 2 to 86, and the buttons at 90 end at 102,
// which leaves 4 units of the 106-unit height.
inline constexpr ResDialogItem kNoiseItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 84, "Distortion Settings"},
    {1102, "BUTTON", kCheck, 10, 14, 50, 10, "Enable"},
    {IDC_STATIC, "STATIC", kLabel, 10, 29, 56, 8, "Map Amount"},
    {1084, kCustEditClass, kEdit, 68, 28, 30, 10, ""},
    {1085, kSpinnerClass, kChild, 99, 28, 7, 10, ""},
    {1086, "BUTTON", kCheck, 112, 28, 10, 10, ""},
    {IDC_BRUSHDETAIL_NOISE_MAP, kCustButtonClass, kChild | WS_TABSTOP, 124, 27, 82, 12, "None"},
    KORVO3_LEFT(42, "Amount", 1032, 1033),
    KORVO3_RIGHT(42, "Random(%)", 1034, 1035),
    KORVO3_LEFT(56, "Cycles", 1092, 1093),
    KORVO3_RIGHT(56, "Random(%)", 1094, 1095),
    KORVO3_LEFT(70, "Phase", 1096, 1097),
    KORVO3_RIGHT(70, "Random", 1098, 1099),
    KORVO3_DETAIL_BUTTONS(90),
};

#undef KORVO3_PRESET_GROUP
#undef KORVO3_DETAIL_BUTTONS
#undef KORVO3_LEFT
#undef KORVO3_RIGHT
#undef KORVO3_WIDE

}  // namespace brush_dialogs
