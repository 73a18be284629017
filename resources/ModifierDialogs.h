/*
 * Each template is a constexpr array of ResDialogItem rows (id, window class, style, position and
 * size, caption), with a height constant for the four rollouts and none for the merge question.
 * Nothing runs here: the rows are data fixed at compile time, and their order is also the creation
 * and tab order of the controls. Frames and fixed labels share IDC_STATIC, so they cannot be found
 * one by one by id; controls the procedures reach use IDC_ names, and the rest use bare numbers.
 * Each height is the bottom of the last frame plus a 4-unit margin, e.g. 108 + 44 + 4 = 156 for
 * the normal copy.
 */
#pragma once
// The rollout templates of the scene modifiers (normal copy 117, perspective camera 146, switch point 147,
// perspective object 148) and the line-merge question (151), in dialog units. Spinners, check boxes and the node
// button are bound by id to the classes' blocks; the procedures run the lists, the lens field and presets, the pick
// button, the status text and the merge choices. Dialogs.cpp lists them in the plug-in's dialog table.

#include <iterator>

#include "resources/RolloutLayouts.h"

namespace modifier_dialogs {

using namespace rollout_layout;

// A frame drawn around a block of rows. It has no WS_TABSTOP, so Tab passes over it. Frames sit 2
// units apart, e.g. the first normal copy frame spans y 2 to 44 and the next starts at 46.
inline constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// Clicking an auto radio button clears the other auto radios in its group. A group starts at a row
// that adds WS_GROUP (plus WS_TABSTOP, so only its first radio is a tab stop) and runs to the next
// WS_GROUP control. Leaving both flags off a set's first radio merges that set into the group
// before it.
inline constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
// Check boxes that flip their own state when clicked and are tab stops.
inline constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// The list box reports selection changes to the dialog (LBS_NOTIFY). It keeps the exact template
// height instead of rounding to whole rows (LBS_NOINTEGRALHEIGHT), and it scrolls vertically when
// its items overflow.
inline constexpr DWORD kListBox = kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// 117: the normal copy modifier's "Basic Parameters".
inline constexpr int kNormcpyHeight = 156;
// Each spinner sits one unit right of its edit field, e.g. 162 + 34 = 196, so the spinner starts
// at 197. Edit and spinner are separate rows with their own ids (1028/1029, 1030/1031 and so on).
// Labels sit one unit lower than their edits so the 8-unit text is centred on the 10-unit field.
inline constexpr ResDialogItem kNormcpyItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 42, "Reference Object"},
    {1001, kCustButtonClass, kChild | WS_TABSTOP, 12, 13, 193, 14, "None"},
    {IDC_NORMCPY_STATUS, "STATIC", kLabel, 12, 31, 193, 8, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 46, 209, 60, "Output Parameters"},
    {1002, "BUTTON", kCheck, 12, 58, 90, 10, "Geometry Normal"},
    {IDC_STATIC, "STATIC", kLabel, 110, 59, 50, 8, "Blend Amount"},
    {1028, kCustEditClass, kEdit, 162, 58, 34, 10, ""},
    {1029, kSpinnerClass, kChild, 197, 58, 7, 10, ""},
    {1003, "BUTTON", kCheck, 12, 74, 90, 10, "Map Channel"},
    {IDC_STATIC, "STATIC", kLabel, 110, 75, 50, 8, "Blend Amount"},
    {1030, kCustEditClass, kEdit, 162, 74, 34, 10, ""},
    {1031, kSpinnerClass, kChild, 197, 74, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 110, 91, 50, 8, "Channel"},
    {1032, kCustEditClass, kEdit, 162, 90, 34, 10, ""},
    {1033, kSpinnerClass, kChild, 197, 90, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 108, 209, 44, "Display"},
    {1004, "BUTTON", kCheck, 12, 120, 90, 10, "Geometory Normal"},  // the caption as users know it
    {1005, "BUTTON", kCheck, 110, 120, 90, 10, "Map Channel"},
    {IDC_STATIC, "STATIC", kLabel, 12, 137, 60, 8, "Display Length"},
    {1034, kCustEditClass, kEdit, 76, 136, 44, 10, ""},
    {1035, kSpinnerClass, kChild, 121, 136, 7, 10, ""},
};

// 146: the perspective camera modifier's "Basic Parameters".
inline constexpr int kCamModHeight = 270;
// The object list adds LBS_SORT, so names show in alphabetical order whatever order they are added
// in. The switch-point list has no sort, so only insertion order sets its row order. Edit and
// spinner ids are not consecutive here (1118 with 1082, 1119 with 1084), so one cannot be worked
// out from the other by adding one. Height: 224 + 42 + 4 = 270.
inline constexpr ResDialogItem kCamModItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 84, "Target Objects"},
    {IDC_PERSP_OBJECT_LIST, "LISTBOX", kListBox | LBS_SORT, 10, 13, 140, 68, ""},
    {IDC_PERSP_OBJECT_ADD, "BUTTON", kPush, 156, 13, 50, 14, "Add"},
    {IDC_PERSP_OBJECT_DELETE, "BUTTON", kPush, 156, 31, 50, 14, "Delete"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 88, 209, 76, "Switch Points"},
    {IDC_PERSP_POINT_LIST, "LISTBOX", kListBox, 10, 99, 140, 60, ""},
    {IDC_PERSP_POINT_ADD, "BUTTON", kPush, 156, 99, 50, 14, "Add"},
    {IDC_PERSP_POINT_DELETE, "BUTTON", kPush, 156, 117, 50, 14, "Delete"},
    {IDC_PERSP_POINT_UP, kCustButtonClass, kChild | WS_TABSTOP, 156, 139, 23, 14, ""},
    {IDC_PERSP_POINT_DOWN, kCustButtonClass, kChild | WS_TABSTOP, 183, 139, 23, 14, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 166, 209, 56, "Overall Parameters"},
    {IDC_STATIC, "STATIC", kLabel, 12, 179, 70, 8, "Lens Distortion"},
    {1074, kCustEditClass, kEdit, 100, 178, 44, 10, ""},
    {1075, kSpinnerClass, kChild, 145, 178, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, 193, 70, 8, "Falloff"},
    {1072, kCustEditClass, kEdit, 100, 192, 44, 10, ""},
    {1073, kSpinnerClass, kChild, 145, 192, 7, 10, ""},
    {1103, "BUTTON", kCheck, 12, 207, 120, 10, "Recalculate Normals"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 224, 209, 42, "Overall Parameters"},
    {IDC_STATIC, "STATIC", kLabel, 12, 237, 70, 8, "Horizontal"},
    {1118, kCustEditClass, kEdit, 100, 236, 44, 10, ""},
    {1082, kSpinnerClass, kChild, 145, 236, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 12, 251, 70, 8, "Vertical"},
    {1119, kCustEditClass, kEdit, 100, 250, 44, 10, ""},
    {1084, kSpinnerClass, kChild, 145, 250, 7, 10, ""},
};

// 147: the switch point rollup.
inline constexpr int kSWPointHeight = 216;
// Each radio set starts with a WS_GROUP row, so the Range and Field of View choices are
// independent. The preset lens buttons lie on a 39-unit grid (36 wide plus 3 of gap): five at x 12
// to 168 on y 120 and four on y 137. Control ids only have to be unique within one dialog, so
// 1073, 1074, 1082 and 1084 name different controls here than in the camera rollout. Height: 184 +
// 28 + 4 = 216.
inline constexpr ResDialogItem kSWPointItems[] = {
    {IDC_STATIC, "STATIC", kLabel, 8, 6, 24, 8, "Name"},
    {1044, kCustEditClass, kEdit, 36, 5, 120, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 20, 209, 42, "Range"},
    {IDC_SWPOINT_RANGE_SPECIFIC, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 12, 31, 80, 10, "Specific"},
    {1078, kCustEditClass, kEdit, 110, 31, 50, 10, ""},
    {1079, kSpinnerClass, kChild, 161, 31, 7, 10, ""},
    {IDC_SWPOINT_RANGE_OBJECT, "BUTTON", kRadio, 12, 46, 80, 10, "Reference Object"},
    {IDC_SWPOINT_PICK, kCustButtonClass, kChild | WS_TABSTOP, 110, 45, 95, 13, "None"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 64, 209, 92, "Field of View"},
    {IDC_SWPOINT_FOV_SPECIFIC, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 12, 75, 60, 10, "Specific"},
    {IDC_SWPOINT_FOV_INITIAL, "BUTTON", kRadio, 110, 75, 60, 10, "Initial"},
    {IDC_STATIC, "STATIC", kLabel, 12, 91, 20, 8, "Lens"},
    {IDC_SWPOINT_LENS_EDIT, kCustEditClass, kEdit, 36, 90, 44, 10, ""},
    {IDC_SWPOINT_LENS_SPIN, kSpinnerClass, kChild, 81, 90, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 90, 91, 14, 8, "mm"},
    {IDC_STATIC, "STATIC", kLabel, 110, 91, 18, 8, "FOV"},
    {1073, kCustEditClass, kEdit, 130, 90, 44, 10, ""},
    {1074, kSpinnerClass, kChild, 175, 90, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 184, 91, 20, 8, "deg."},
    {1098, "BUTTON", kCheck, 12, 105, 100, 10, "Orthographic Projection"},
    {1101, "BUTTON", kCheck, 120, 105, 80, 10, "Invert FOV"},
    {1081, "BUTTON", kPush, 12, 120, 36, 13, "15mm"},
    {1082, "BUTTON", kPush, 51, 120, 36, 13, "20mm"},
    {1083, "BUTTON", kPush, 90, 120, 36, 13, "24mm"},
    {1084, "BUTTON", kPush, 129, 120, 36, 13, "28mm"},
    {1085, "BUTTON", kPush, 168, 120, 36, 13, "35mm"},
    {1086, "BUTTON", kPush, 12, 137, 36, 13, "50mm"},
    {1087, "BUTTON", kPush, 51, 137, 36, 13, "85mm"},
    {1088, "BUTTON", kPush, 90, 137, 36, 13, "135mm"},
    {1089, "BUTTON", kPush, 129, 137, 36, 13, "200mm"},
    {IDC_STATIC, "BUTTON", kGroup, 4, 158, 209, 24, "Twist"},
    {IDC_STATIC, "STATIC", kLabel, 12, 169, 30, 8, "Angle"},
    {1080, kCustEditClass, kEdit, 60, 168, 44, 10, ""},
    {1093, kSpinnerClass, kChild, 105, 168, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kGroup, 4, 184, 209, 28, "Offset"},
    {IDC_STATIC, "STATIC", kLabel, 12, 196, 40, 8, "Horizontal"},
    {1094, kCustEditClass, kEdit, 54, 195, 36, 10, ""},
    {1095, kSpinnerClass, kChild, 91, 195, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 110, 196, 36, 8, "Vertical"},
    {1096, kCustEditClass, kEdit, 150, 195, 36, 10, ""},
    {1097, kSpinnerClass, kChild, 187, 195, 7, 10, ""},
};

// 148: the perspective object modifier's "Basic Parameters".
inline constexpr int kObjModHeight = 44;
// The camera text label is empty in the template and spans 190 of the frame's 209 units. Height: 2
// + 38 + 4 = 44.
inline constexpr ResDialogItem kObjModItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 38, "Related Camera"},
    {IDC_PERSPOBJ_CAMERA_TEXT, "STATIC", kLabel, 12, 14, 190, 8, ""},
    {IDC_PERSPOBJ_SELECT_CAMERA, "BUTTON", kPush, 12, 24, 80, 13, "Select Camera"},
};

// 151: how to merge one line effect that came in with a scene merge.
inline constexpr ResDialogItem kLineMergeItems[] = {
    {IDC_STATIC, "STATIC", kLabel, 8, 6, 180, 8, "Choose a way to merge."},
    {IDC_STATIC, "STATIC", kLabel, 8, 20, 26, 8, "Name :"},
    {IDC_LINE_MERGE_NAME, "STATIC", kLabel, 36, 20, 180, 8, ""},
    {IDC_STATIC, "BUTTON", kGroup, 6, 32, 224, 96, "How to Merge"},
    {IDC_LINE_MERGE_NEW, "BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 14, 44, 200, 10, "Add new Korvo 3 Line."},
    {IDC_LINE_MERGE_INTO, "BUTTON", kRadio, 14, 58, 210, 10, "Add new Line Set to existing Korvo 3 Line(s)."},
    {IDC_LINE_MERGE_TARGET, "COMBOBOX", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 26, 71, 120, 80, ""},
    {IDC_LINE_MERGE_SAME_NAME, "BUTTON", kCheck | BS_MULTILINE, 26, 87, 196, 18,
     "Add to the list of objects/materials\nif the Line Set name already exists."},
    {IDC_LINE_MERGE_NOT, "BUTTON", kRadio, 14, 111, 200, 10, "Do not merge."},
    {IDC_LINE_MERGE_MATERIALS, "BUTTON", kCheck | BS_MULTILINE, 8, 134, 222, 18,
     "When the Material Name Overlaps,\n Reference Scene Material."},
    {IDC_LINE_MERGE_OBJECTS, "BUTTON", kCheck | BS_MULTILINE, 8, 156, 222, 18,
     "When the Object Name Overlaps,\nReference Scene Object and Delete Merged Object."},
    {IDC_LINE_MERGE_REST, "BUTTON", kCheck, 8, 180, 222, 10, "Merge other Korvo Line(s) in a same way."},
    {IDOK, "BUTTON", kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 93, 196, 50, 14, "OK"},
};

}  // namespace modifier_dialogs
