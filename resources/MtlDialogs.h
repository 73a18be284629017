/*
 * Each dialog is a constexpr array of ResDialogItem rows (id, window class, style, position and
 * size, caption); the rollouts also get a height constant, while Set Number and Delete Strokes
 * have none here. Row order is also creation and tab order. Frames and fixed labels share
 * IDC_STATIC, so they cannot be told apart by id; controls the dialog code reaches get IDC_ names,
 * and parameter-bound controls get bare numbers. Ids only need to be unique within one template,
 * so numbers such as 1043, 1049 and 1054 stand for different controls in Basic Parameters and Line
 * Functions. Changing a bare number means changing the descriptor that names it.
 */
#pragma once
// The toon material's own dialog templates besides its gradation and zone rollouts: "Basic Parameters", the version
// panel, the stroke dialogs of the zone rollout (Set Number, Delete Strokes) and the Line Functions rollout. Every
// bound control has the id its parameter's descriptor names.

#include <iterator>

#include "resources/RolloutLayouts.h"

namespace mtl_dialogs {

using namespace rollout_layout;

// A frame around a block of rows; frames take no tab stop.
inline constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// Check boxes that flip their own state when clicked and are tab stops.
inline constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// A tab-stop child window with no BS_ bits, since those bits belong to the standard BUTTON class;
// it is used for the custom-class buttons.
inline constexpr DWORD kButton = kChild | WS_TABSTOP;

// "Basic Parameters": left and right columns of labelled spinners; the small map buttons of the specular level
// and the glossiness sit beside their spinners.
inline constexpr int kBasicHeight = 328;
// Spinners sit one unit right of their edits, e.g. 162 + 32 = 194, so the spinner starts at 195.
// Edit and spinner ids are not consecutive (Glossiness uses edit 1021 and spinner 1002), so
// neither can be derived from the other. The Blend Mode combo is 120 tall because a drop-down
// list's template height sets how far its list opens. The glossiness map button ends at 203 + 8 =
// 211, inside the frame's edge at 4 + 209 = 213. Height: the bottom buttons end at 310 + 14 = 324,
// plus 4 gives 328.
inline constexpr ResDialogItem kBasicItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 30, "Basic Material"},
    {1000, kCustButtonClass, kButton, 10, 14, 120, 12, "None"},
    {IDC_STATIC, "STATIC", kLabel, 136, 16, 24, 8, "Shade"},
    {1043, kCustEditClass, kEdit, 162, 15, 32, 10, ""},
    {1045, kSpinnerClass, kChild, 195, 15, 7, 10, ""},

    {IDC_STATIC, "BUTTON", kGroup, 4, 34, 209, 114, "Highlight"},
    {IDC_STATIC, "STATIC", kLabel, 10, 47, 42, 8, "Blend Mode"},
    {1018, "COMBOBOX", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 54, 45, 72, 120, ""},
    {IDC_STATIC, "STATIC", kLabel, 132, 47, 28, 8, "Amount"},
    {1135, kCustEditClass, kEdit, 162, 46, 32, 10, ""},
    {1136, kSpinnerClass, kChild, 195, 46, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 63, 20, 8, "Color"},
    {1017, kColorSwatchClass, kChild | WS_TABSTOP, 32, 61, 24, 12, ""},
    {IDC_STATIC, "STATIC", kLabel, 62, 63, 42, 8, "Map Opacity"},
    {1032, kCustEditClass, kEdit, 104, 62, 32, 10, ""},
    {1033, kSpinnerClass, kChild, 137, 62, 7, 10, ""},
    {1034, "BUTTON", kCheck, 148, 62, 10, 10, ""},
    {1035, kCustButtonClass, kButton, 160, 61, 48, 12, "None"},
    {IDC_STATIC, "STATIC", kLabel, 10, 79, 64, 8, "Specular Level"},
    {1019, kCustEditClass, kEdit, 74, 78, 30, 10, ""},
    {1020, kSpinnerClass, kChild, 105, 78, 7, 10, ""},
    {1038, kCustButtonClass, kButton, 113, 78, 9, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, 79, 40, 8, "Glossiness"},
    {1021, kCustEditClass, kEdit, 166, 78, 28, 10, ""},
    {1002, kSpinnerClass, kChild, 195, 78, 7, 10, ""},
    {1039, kCustButtonClass, kButton, 203, 78, 8, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 93, 64, 8, "Sharpness"},
    {1044, kCustEditClass, kEdit, 74, 92, 30, 10, ""},
    {1008, kSpinnerClass, kChild, 105, 92, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, 93, 40, 8, "Squash"},
    {1054, kCustEditClass, kEdit, 166, 92, 28, 10, ""},
    {1011, kSpinnerClass, kChild, 195, 92, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 107, 64, 8, "Anisotropic"},
    {1028, kCustEditClass, kEdit, 74, 106, 30, 10, ""},
    {1029, kSpinnerClass, kChild, 105, 106, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, 107, 40, 8, "Orientation"},
    {1030, kCustEditClass, kEdit, 166, 106, 28, 10, ""},
    {1004, kSpinnerClass, kChild, 195, 106, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 121, 64, 8, "Diffraction Effect"},
    {1046, kCustEditClass, kEdit, 74, 120, 30, 10, ""},
    {1047, kSpinnerClass, kChild, 105, 120, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 126, 121, 40, 8, "Range"},
    {1048, kCustEditClass, kEdit, 166, 120, 28, 10, ""},
    {1009, kSpinnerClass, kChild, 195, 120, 7, 10, ""},
    {1049, "BUTTON", kCheck, 10, 134, 110, 10, "Apply Map Channel to Normal"},
    {IDC_STATIC, "STATIC", kLabel, 134, 135, 30, 8, "Channel"},
    {1050, kCustEditClass, kEdit, 166, 134, 28, 10, ""},
    {1010, kSpinnerClass, kChild, 195, 134, 7, 10, ""},

    {IDC_STATIC, "BUTTON", kGroup, 4, 150, 209, 40, "Bump"},
    {1037, "BUTTON", kCheck, 10, 162, 24, 10, "On"},
    {IDC_STATIC, "STATIC", kLabel, 38, 163, 28, 8, "Amount"},
    {1031, kCustEditClass, kEdit, 68, 162, 28, 10, ""},
    {1006, kSpinnerClass, kChild, 97, 162, 7, 10, ""},
    {1036, kCustButtonClass, kButton, 108, 161, 100, 12, "None"},
    {1051, "BUTTON", kCheck, 10, 176, 120, 10, "Disable for Highlight"},

    {IDC_STATIC, "BUTTON", kGroup, 4, 192, 209, 28, "Reflection"},
    {1042, "BUTTON", kCheck, 10, 204, 24, 10, "On"},
    {IDC_STATIC, "STATIC", kLabel, 38, 205, 28, 8, "Amount"},
    {1041, kCustEditClass, kEdit, 68, 204, 28, 10, ""},
    {1007, kSpinnerClass, kChild, 97, 204, 7, 10, ""},
    {1040, kCustButtonClass, kButton, 108, 203, 100, 12, "None"},

    {IDC_STATIC, "BUTTON", kGroup, 4, 222, 209, 40, "Stroke Animation"},
    {1023, "BUTTON", kCheck, 10, 234, 44, 10, "Animate"},
    {IDC_STATIC, "STATIC", kLabel, 62, 235, 32, 8, "Intervals"},
    {1024, kCustEditClass, kEdit, 96, 234, 28, 10, ""},
    {1003, kSpinnerClass, kChild, 125, 234, 7, 10, ""},
    {1025, "BUTTON", kCheck, 10, 248, 120, 10, "Apply in Motion Only"},

    {IDC_STATIC, "BUTTON", kGroup, 4, 264, 209, 42, "Others"},
    {1022, "BUTTON", kCheck, 10, 276, 92, 10, "Render Strokes Only"},
    {1026, "BUTTON", kCheck, 106, 276, 102, 10, "Remove Hidden Surface"},
    {IDC_STATIC, "STATIC", kLabel, 10, 291, 62, 8, "Stroke Scale(%)"},
    {1027, kCustEditClass, kEdit, 74, 290, 32, 10, ""},
    {1005, kSpinnerClass, kChild, 107, 290, 7, 10, ""},

    {1053, kCustButtonClass, kButton, 4, 310, 102, 14, ""},
    {1052, kCustButtonClass, kButton, 111, 310, 102, 14, ""},
};

// The version panel: one line of text.
inline constexpr int kVersionHeight = 16;
// The text is centred across the full rollout width, from x 4 to 213. Height 4 + 8 + 4 = 16 leaves
// 4 units above and below the line.
inline constexpr ResDialogItem kVersionItems[] = {
    {IDC_VERSION_TEXT, "STATIC", kLabel | SS_CENTER, 4, 4, 209, 8, ""},
};

// Set Number: a label, an integer spinner and OK; Escape or the close box cancels.
inline constexpr ResDialogItem kSetNumberItems[] = {
    {IDC_SET_NUMBER_LABEL, "STATIC", kLabel, 7, 10, 70, 8, ""},
    {IDC_SET_NUMBER_EDIT, kCustEditClass, kEdit, 80, 9, 34, 10, ""},
    {IDC_SET_NUMBER_SPIN, kSpinnerClass, kChild, 115, 9, 7, 10, ""},
    {IDOK, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 128, 7, 48, 14, "OK"},
};

// Delete Strokes: every stroke of the zone, to select the ones to delete.
inline constexpr ResDialogItem kDeleteStrokesItems[] = {
    {IDC_DELETE_STROKES_LIST, "LISTBOX",
     kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT, 7, 7, 116,
     130, ""},
    {IDC_DELETE_STROKES_ALL, "BUTTON", kPush, 128, 7, 48, 14, "Select All(&A)"},
    {IDC_DELETE_STROKES_NONE, "BUTTON", kPush, 128, 24, 48, 14, "None(&N)"},
    {IDC_DELETE_STROKES_INVERT, "BUTTON", kPush, 128, 41, 48, 14, "Invert(&I)"},
    {IDOK, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 128, 123, 48, 14, "OK"},
};

// Line Functions: per edge type a replace switch, colour and amount; the edge-detection switches and the two pairs
// of target lists (display only) with their Add and Delete buttons.
inline constexpr int kLineHeight = 352;
// The edge-type rows step 14 units (y 14 to 84), with check box, swatch, edit and spinner in fixed
// columns at x 10, 124, 162 and 195. The four target lists use LBS_NOSEL and have no WS_TABSTOP,
// so they show names but cannot be selected and are not tab stops. Each Add/Delete pair sits 3
// units below its list (170 + 54 = 224, buttons at 227). The second pair of lists repeats the
// first 100 units lower. Height: 104 + 244 + 4 = 352.
inline constexpr ResDialogItem kLineItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 100, "Replace Line Color"},
    {1115, "BUTTON", kCheck, 10, 14, 110, 10, "Outline"},
    {1107, kColorSwatchClass, kChild | WS_TABSTOP, 124, 13, 30, 12, ""},
    {1113, kCustEditClass, kEdit, 162, 14, 32, 10, ""},
    {1114, kSpinnerClass, kChild, 195, 14, 7, 10, ""},
    {1049, "BUTTON", kCheck, 10, 28, 110, 10, "Object"},
    {1108, kColorSwatchClass, kChild | WS_TABSTOP, 124, 27, 30, 12, ""},
    {1118, kCustEditClass, kEdit, 162, 28, 32, 10, ""},
    {1119, kSpinnerClass, kChild, 195, 28, 7, 10, ""},
    {1116, "BUTTON", kCheck, 10, 42, 110, 10, "Intersection"},
    {1109, kColorSwatchClass, kChild | WS_TABSTOP, 124, 41, 30, 12, ""},
    {1120, kCustEditClass, kEdit, 162, 42, 32, 10, ""},
    {1121, kSpinnerClass, kChild, 195, 42, 7, 10, ""},
    {1050, "BUTTON", kCheck, 10, 56, 110, 10, "Smoothing Group Boundary"},
    {1110, kColorSwatchClass, kChild | WS_TABSTOP, 124, 55, 30, 12, ""},
    {1122, kCustEditClass, kEdit, 162, 56, 32, 10, ""},
    {1123, kSpinnerClass, kChild, 195, 56, 7, 10, ""},
    {1117, "BUTTON", kCheck, 10, 70, 110, 10, "Material ID Boundary"},
    {1111, kColorSwatchClass, kChild | WS_TABSTOP, 124, 69, 30, 12, ""},
    {1124, kCustEditClass, kEdit, 162, 70, 32, 10, ""},
    {1125, kSpinnerClass, kChild, 195, 70, 7, 10, ""},
    {1054, "BUTTON", kCheck, 10, 84, 110, 10, "Normal Angle / Wireframe"},
    {1112, kColorSwatchClass, kChild | WS_TABSTOP, 124, 83, 30, 12, ""},
    {1126, kCustEditClass, kEdit, 162, 84, 32, 10, ""},
    {1127, kSpinnerClass, kChild, 195, 84, 7, 10, ""},

    {IDC_STATIC, "BUTTON", kGroup, 4, 104, 209, 244, "Edge Detection"},
    {1061, "BUTTON", kCheck, 10, 116, 196, 10, "Disable Intersection"},
    {1062, "BUTTON", kCheck, 10, 130, 196, 10, "Draw Hidden Lines as Visibile Lines"},
    {1063, "BUTTON", kCheck, 10, 146, 196, 10, "Draw Hidden Lines of Targets as Visibile Lines"},
    {IDC_STATIC, "STATIC", kLabel, 14, 160, 40, 8, "Objects"},
    {1071, "LISTBOX", kChild | WS_VSCROLL | WS_BORDER | LBS_NOSEL | LBS_NOINTEGRALHEIGHT, 14, 170, 94, 54, ""},
    {1067, "BUTTON", kPush, 14, 227, 45, 12, "Add"},
    {1068, "BUTTON", kPush, 63, 227, 45, 12, "Delete"},
    {IDC_STATIC, "STATIC", kLabel, 114, 160, 40, 8, "Materials"},
    {1066, "LISTBOX", kChild | WS_VSCROLL | WS_BORDER | LBS_NOSEL | LBS_NOINTEGRALHEIGHT, 114, 170, 94, 54, ""},
    {1069, "BUTTON", kPush, 114, 227, 45, 12, "Add"},
    {1070, "BUTTON", kPush, 163, 227, 45, 12, "Delete"},
    {1064, "BUTTON", kCheck, 10, 246, 196, 10, "Mask Hidden Lines of Targets"},
    {IDC_STATIC, "STATIC", kLabel, 14, 260, 40, 8, "Objects"},
    {1043, "LISTBOX", kChild | WS_VSCROLL | WS_BORDER | LBS_NOSEL | LBS_NOINTEGRALHEIGHT, 14, 270, 94, 54, ""},
    {1047, "BUTTON", kPush, 14, 327, 45, 12, "Add"},
    {1048, "BUTTON", kPush, 63, 327, 45, 12, "Delete"},
    {IDC_STATIC, "STATIC", kLabel, 114, 260, 40, 8, "Materials"},
    {1141, "LISTBOX", kChild | WS_VSCROLL | WS_BORDER | LBS_NOSEL | LBS_NOINTEGRALHEIGHT, 114, 270, 94, 54, ""},
    {1055, "BUTTON", kPush, 114, 327, 45, 12, "Add"},
    {1056, "BUTTON", kPush, 163, 327, 45, 12, "Delete"},
};

}  // namespace mtl_dialogs
