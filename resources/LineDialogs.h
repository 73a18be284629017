/*
 * Holds the constexpr control lists and height constants of the line effect's panels, each one a
 * ResDialogItem array that the dialog table pairs with a template id. Many places are computed
 * rather than typed in. The line-set rollout takes its brush frame's height from
 * brush_dialogs::kBrushHeight, stacks the edge frame right under it, and sizes itself from both.
 * The edge and reduction lists step their rows by kEdgeRow and kDampGroup. The edge and reduction
 * child templates take their heights from the same constants as the places kept for them, so they
 * stay in step when one changes.
 */
#pragma once
// The line effect's rollout (dialog 121), its relink question (154) and the line-set rollouts: "Line" (122) with
// the frames its two child maps cover, the edge settings of one side (131), "Reduction" (125) and the reduction
// settings of one side (134). Dialog units of a 217-unit rollout. Dialogs.cpp lists them in the dialog table.

#include <cstddef>

#include "host/win/CommCtrl.h"
#include "resources/BrushDialogs.h"
#include "resources/RolloutLayouts.h"

namespace line_dialogs {

using namespace rollout_layout;

// These styles build on rollout_layout::kChild through the using-directive above. Being in
// line_dialogs, they don't clash with Dialogs.cpp's own kGroup and kCheck.
inline constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// No tab stop here. The first button of each set adds WS_GROUP | WS_TABSTOP, so Tab stops once on
// the set and the arrow keys move inside it. BS_AUTORADIOBUTTON clears the set's other buttons
// when one is clicked.
inline constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
inline constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// LBS_NOTIFY makes the list send selection and double-click notifications to the rollout.
// LBS_NOINTEGRALHEIGHT keeps the exact height given instead of shrinking it to whole rows. The
// line-set list adds LBS_EXTENDEDSEL so several sets can be selected with Shift and Ctrl.
inline constexpr DWORD kList = kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
// Used with kCustButtonClass: a child with a tab stop and no BS_ style bits.
inline constexpr DWORD kButton = kChild | WS_TABSTOP;

// 121: "Basic Parameters" of the line effect.
inline constexpr int kLineHeight = 346;
// Five group boxes stack down the rollout: Line Sets from 2 to 76, Objects 78 to 140, Materials
// 142 to 204, Line Size 206 to 230 and Line Animation 232 to 272. Loose rows then follow every 13
// units. The last spinner ends at 330 + 10 = 340, inside kLineHeight's 346. Each numbered edit has
// its spinner one unit to the right: edit 1024 ends at 138 + 36 = 174, and spinner 1027 starts at
// 175.
inline constexpr ResDialogItem kLineItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 74, "Line Sets"},
    {IDC_LINESET_LIST, "LISTBOX", kList | LBS_EXTENDEDSEL, 10, 13, 150, 58, ""},
    {IDC_LINESET_ADD, "BUTTON", kPush, 166, 13, 40, 12, "Add"},
    {IDC_LINESET_DELETE, "BUTTON", kPush, 166, 28, 40, 12, "Delete"},
    {IDC_LINESET_UP, kCustButtonClass, kButton, 166, 44, 19, 14, ""},
    {IDC_LINESET_DOWN, kCustButtonClass, kButton, 187, 44, 19, 14, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 78, 209, 62, "Objects"},
    {IDC_OBJECT_LIST, "LISTBOX", kList, 10, 89, 150, 46, ""},
    {IDC_OBJECT_ADD, "BUTTON", kPush, 166, 89, 40, 12, "Add"},
    {IDC_OBJECT_DELETE, "BUTTON", kPush, 166, 104, 40, 12, "Delete"},
    // Before its frame, so that it is drawn over the frame's top line beside the caption.
    {IDC_MTL_RELINK, "BUTTON", kPush, 46, 141, 12, 11, "!"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 142, 209, 62, "Materials"},
    {IDC_MTL_LIST, "LISTBOX", kList, 10, 153, 150, 46, ""},
    {IDC_MTL_ADD, "BUTTON", kPush, 166, 153, 40, 12, "Add"},
    {IDC_MTL_DELETE, "BUTTON", kPush, 166, 168, 40, 12, "Delete"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 206, 209, 24, "Line Size"},
    {IDC_SIZE_ABSOLUTE, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 12, 217, 70, 10, "Absolute"},
    {IDC_SIZE_RELATIVE, "BUTTON", kRadio, 96, 217, 100, 10, "Relative (640*480)"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 232, 209, 40, "Line Animation"},
    {1023, "BUTTON", kCheck, 12, 243, 60, 10, "Animate"},
    {IDC_STATIC, "STATIC", kLabel, 96, 244, 40, 8, "Intervals"},
    {1024, kCustEditClass, kEdit, 138, 243, 36, 10, ""},
    {1027, kSpinnerClass, kChild, 175, 243, 7, 10, ""},
    {1025, "BUTTON", kCheck, 12, 257, 120, 10, "Apply in Motion Only"},
    {1139, "BUTTON", kCheck, 8, 276, 160, 10, "Output to Render Elements Only"},
    {IDC_STATIC, "STATIC", kLabel, 8, 292, 80, 8, "Over Sampling"},
    {1144, kCustEditClass, kEdit, 100, 291, 40, 10, ""},
    {1145, kSpinnerClass, kChild, 141, 291, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 8, 305, 80, 8, "Antialiasing"},
    {1146, kCustEditClass, kEdit, 100, 304, 40, 10, ""},
    {1147, kSpinnerClass, kChild, 141, 304, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 8, 318, 80, 8, "Offscreen Distance"},
    {1049, kCustEditClass, kEdit, 100, 317, 40, 10, ""},
    {1050, kSpinnerClass, kChild, 141, 317, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 8, 331, 80, 8, "Random Seed"},
    {1047, kCustEditClass, kEdit, 100, 330, 40, 10, ""},
    {1048, kSpinnerClass, kChild, 141, 330, 7, 10, ""},
};

// 154: which line effects the relink covers.
inline constexpr ResDialogItem kRelinkItems[] = {
    {IDC_STATIC, "STATIC", kLabel, 8, 8, 204, 34,
     "Replace materials with broken links with materials in the scene that have the same name.\n\nProceed with "
     "replace?"},
    {IDC_RELINK_SELECTED, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 12, 46, 190, 10, "Process selected line only."},
    {IDC_RELINK_ALL, "BUTTON", kRadio, 12, 58, 190, 10, "Process all lines in the effect."},
    {1, "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 56, 76, 50, 14, "OK"},
    {2, "BUTTON", kPush, 114, 76, 50, 14, "CANCEL"},
};

// 122: "Line". The side tab holds two hidden frames: the places of the brush child map (124) and the edge child
// map (131).
inline constexpr int kBrushFrameY = 62;
// The brush frame is as tall as the brush rollout it holds.
inline constexpr int kBrushFrameHeight = brush_dialogs::kBrushHeight;
// The edge frame begins exactly where the brush frame ends, so a taller brush rollout pushes the
// edge frame down by the same amount.
inline constexpr int kEdgeFrameY = kBrushFrameY + kBrushFrameHeight;
// The dialog table also gives this height to the edge child template (131), so the child fills the
// frame top to bottom. Its width, 207, is written out both here in the frame and in the table.
inline constexpr int kEdgeFrameHeight = 206;
// The rollout ends 6 units below the edge frame: 62 + kBrushFrameHeight + 206 + 6. With a brush
// height of 100, for example, that is 374.
inline constexpr int kLinesetBasicHeight = kEdgeFrameY + kEdgeFrameHeight + 6;
// The side tab runs from y 48 for 14 units to 62, which is kBrushFrameY, so the brush frame starts
// right under the tabs. Both frames lack WS_VISIBLE and any SS_ frame style, so they are created
// hidden and draw nothing themselves.
inline constexpr ResDialogItem kLinesetBasicItems[] = {
    {IDC_STATIC, "STATIC", kLabel, 8, 6, 26, 8, "Name"},
    {1044, kCustEditClass, kEdit, 36, 5, 120, 10, ""},
    {1002, "BUTTON", kCheck, 166, 5, 40, 10, "On"},
    {IDC_STATIC, "STATIC", kLabel, 8, 21, 50, 8, "Line Set ID"},
    {1059, kCustEditClass, kEdit, 60, 20, 30, 10, ""},
    {1060, kSpinnerClass, kChild, 91, 20, 7, 10, ""},
    {1151, "BUTTON", kPush, 120, 19, 40, 12, "Open"},
    {1045, "BUTTON", kPush, 166, 19, 40, 12, "Save"},
    {1003, "BUTTON", kCheck, 8, 35, 150, 10, "Weld Edges Between Objects"},
    {IDC_LINESET_SIDE_TAB, WC_TABCONTROLA, kChild | WS_TABSTOP, 2, 48, 213, 14, ""},
    {IDC_LINESET_BRUSH_FRAME, "STATIC", WS_CHILD, 5, kBrushFrameY, 207, kBrushFrameHeight, ""},
    {IDC_LINESET_EDGE_FRAME, "STATIC", WS_CHILD, 5, kEdgeFrameY, 207, kEdgeFrameHeight, ""},
};

// 131: the edge settings of the shown side, one row per edge kind: detection, own brush on or off, the brush.
inline constexpr int kEdgeRow = 16;
// Edge kind n (0 to 5) sits at kEdgeTop + n * kEdgeRow, that is at 24, 40, 56, 72, 88 and 104. The
// radio row uses n = 6 plus 2 (122), and the Min/Max row uses n = 7 plus 4 (140). Each brush
// button is one unit higher and 12 tall, so it overhangs its 10-tall check box by a unit above and
// below.
inline constexpr int kEdgeTop = 24;
// The group box's height, kEdgeTop + 7 * kEdgeRow + 20 = 156, runs it from y 2 to 158. That
// encloses the Min/Max row, which ends at 150. A change to the row count or spacing needs the same
// change in this expression.
inline constexpr ResDialogItem kLinesetEdgeItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 2, 2, 203, kEdgeTop + 7 * kEdgeRow + 20, "Edge"},
    {IDC_STATIC, "STATIC", kLabel, 10, 13, 80, 8, "Detection "},
    {IDC_STATIC, "STATIC", kLabel, 114, 13, 88, 8, "Specific Brush Settings"},
    {1053, "BUTTON", kCheck, 8, kEdgeTop, 104, 10, "Outline"},
    {1124, "BUTTON", kCheck, 114, kEdgeTop, 10, 10, ""},
    {1079, kCustButtonClass, kButton, 126, kEdgeTop - 1, 76, 12, "None"},
    {1048, "BUTTON", kCheck, 8, kEdgeTop + kEdgeRow, 104, 10, "Object"},
    {1119, "BUTTON", kCheck, 114, kEdgeTop + kEdgeRow, 10, 10, ""},
    {1074, kCustButtonClass, kButton, 126, kEdgeTop + kEdgeRow - 1, 76, 12, "None"},
    {1052, "BUTTON", kCheck, 8, kEdgeTop + 2 * kEdgeRow, 104, 10, "Intersection"},
    {1123, "BUTTON", kCheck, 114, kEdgeTop + 2 * kEdgeRow, 10, 10, ""},
    {1078, kCustButtonClass, kButton, 126, kEdgeTop + 2 * kEdgeRow - 1, 76, 12, "None"},
    {1049, "BUTTON", kCheck, 8, kEdgeTop + 3 * kEdgeRow, 104, 10, "Smoothing Group Boundary"},
    {1122, "BUTTON", kCheck, 114, kEdgeTop + 3 * kEdgeRow, 10, 10, ""},
    {1077, kCustButtonClass, kButton, 126, kEdgeTop + 3 * kEdgeRow - 1, 76, 12, "None"},
    {1051, "BUTTON", kCheck, 8, kEdgeTop + 4 * kEdgeRow, 104, 10, "Material ID Boundary"},
    {1121, "BUTTON", kCheck, 114, kEdgeTop + 4 * kEdgeRow, 10, 10, ""},
    {1076, kCustButtonClass, kButton, 126, kEdgeTop + 4 * kEdgeRow - 1, 76, 12, "None"},
    {1050, "BUTTON", kCheck, 8, kEdgeTop + 5 * kEdgeRow, 104, 10, "Normal Angle / Wireframe"},
    {1120, "BUTTON", kCheck, 114, kEdgeTop + 5 * kEdgeRow, 10, 10, ""},
    {1075, kCustButtonClass, kButton, 126, kEdgeTop + 5 * kEdgeRow - 1, 76, 12, "None"},
    {IDC_EDGE_NORMAL_ANGLE, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 22, kEdgeTop + 6 * kEdgeRow + 2, 70, 10,
     "Normal Angle"},
    {IDC_EDGE_WIREFRAME, "BUTTON", kRadio, 102, kEdgeTop + 6 * kEdgeRow + 2, 70, 10, "Wireframe"},
    {IDC_STATIC, "STATIC", kLabel, 22, kEdgeTop + 7 * kEdgeRow + 5, 18, 8, "Min"},
    {1056, kCustEditClass, kEdit, 42, kEdgeTop + 7 * kEdgeRow + 4, 36, 10, ""},
    {1057, kSpinnerClass, kChild, 79, kEdgeTop + 7 * kEdgeRow + 4, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 102, kEdgeTop + 7 * kEdgeRow + 5, 18, 8, "Max"},
    {1054, kCustEditClass, kEdit, 122, kEdgeTop + 7 * kEdgeRow + 4, 36, 10, ""},
    {1055, kSpinnerClass, kChild, 159, kEdgeTop + 7 * kEdgeRow + 4, 7, 10, ""},
};

// 134: size and alpha reduction of the shown side; 125, "Reduction", is the empty panel that holds it.
inline constexpr int kDampGroup = 76;
// Two groups of kDampGroup units plus a 6-unit margin: 2 * 76 + 6 = 158. The dialog table gives
// this height both to the empty Reduction rollout (125) and to the child template (134) shown in
// it.
inline constexpr int kLinesetDampHeight = 2 * kDampGroup + 6;
// Expands to the 13 items of one reduction group, with every row offset by y. The box starts at y
// + 2 and is kDampGroup - 2 units tall, so the group at y = 0 spans 2 to 76 and the one at y = 76
// spans 78 to 152. There is no comma after the last item, so two invocations join into one
// initializer list through the comma placed between them.
#define KVO3_DAMP_GROUP(y, title, enable, minEdit, minSpin, maxEdit, maxSpin, refer, node, curve, copy, paste)   \
  {IDC_STATIC, "BUTTON", kGroup, 4, (y) + 2, 209, kDampGroup - 2, title},                                           \
      {enable, "BUTTON", kCheck, 10, (y) + 14, 60, 10, "Enable"},                                                    \
      {IDC_STATIC, "STATIC", kLabel, 10, (y) + 29, 22, 8, "Start"},                                                  \
      {minEdit, kCustEditClass, kEdit, 34, (y) + 28, 48, 10, ""},                                                    \
      {minSpin, kSpinnerClass, kChild, 83, (y) + 28, 7, 10, ""},                                                     \
      {IDC_STATIC, "STATIC", kLabel, 110, (y) + 29, 22, 8, "End"},                                                   \
      {maxEdit, kCustEditClass, kEdit, 134, (y) + 28, 48, 10, ""},                                                   \
      {maxSpin, kSpinnerClass, kChild, 183, (y) + 28, 7, 10, ""},                                                    \
      {refer, "BUTTON", kCheck, 10, (y) + 43, 62, 10, "Refer Object"},                                               \
      {node, kCustButtonClass, kButton, 74, (y) + 42, 132, 12, "None"},                                              \
      {curve, "BUTTON", kPush, 10, (y) + 58, 60, 12, "Curve"},                                                       \
      {copy, "BUTTON", kPush, 110, (y) + 58, 46, 12, "Copy"}, {                                                      \
    paste, "BUTTON", kPush, 160, (y) + 58, 46, 12, "Paste"                                                           \
  }
// The size group sits at 0 and the alpha group one kDampGroup lower. Some numeric ids repeat ids
// of other templates, such as 1151, which is also Open in the line-set rollout. Control ids are
// looked up within one dialog window, so a repeat across templates doesn't collide.
inline constexpr ResDialogItem kLinesetDampItems[] = {
    KVO3_DAMP_GROUP(0, "Size Reduction", 1064, 1071, 1072, 1073, 1074, 1149, 1150, IDC_DAMP_SIZE_CURVE,
                    IDC_DAMP_SIZE_COPY, IDC_DAMP_SIZE_PASTE),
    KVO3_DAMP_GROUP(kDampGroup, "Alpha Reduction", 1079, 1080, 1081, 1082, 1083, 1151, 1152, IDC_DAMP_ALPHA_CURVE,
                    IDC_DAMP_ALPHA_COPY, IDC_DAMP_ALPHA_PASTE),
};
#undef KVO3_DAMP_GROUP

}  // namespace line_dialogs
