// The plug-in's dialog templates, in dialog units. Each control is listed with its id, class, style, place and
// caption; a control without WS_VISIBLE starts hidden.

#include "resources/Dialogs.h"

#include <array>
#include <iterator>

#include "host/sdk/CustCtrl.h"
#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "resources/MtlDialogs.h"
#include "resources/RolloutLayouts.h"
#include "resources/resource.h"
#include "resources/LineDialogs.h"
#include "resources/OutputDialogs.h"
#include "resources/StrokeDialogs.h"
#include "resources/ModifierDialogs.h"
#include "resources/BrushDialogs.h"

namespace {

// A template's items made of a shared layout followed by the class's own.
template <std::size_t A, std::size_t B>
constexpr std::array<ResDialogItem, A + B> Join(const ResDialogItem (&a)[A], const ResDialogItem (&b)[B]) {
  // Value-initialises every slot first, because a constexpr function may not leave a local
  // uninitialised under the standards before C++20, so ResDialogItem must be
  // default-constructible. The two loops below then overwrite all A + B slots, so no default item
  // is left in the result. The array is returned by value, so the caller keeps it in a
  // namespace-scope constexpr object. The dialog table stores a pointer from its data(), and that
  // pointer is only good while the object lives.
  std::array<ResDialogItem, A + B> out{};
  // The shared layout's items take indices 0 to A - 1, so they are created before the class's own
  // controls. Dialog controls are created in template order, and that order also sets the default
  // Tab order and which overlapping sibling lies on top.
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  // The class's own items are shifted past the shared ones by A. With A = 3 and B = 5, b[0] lands
  // in out[3] and b[4] in out[7], the last of the eight slots.
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// Every control built from this style is a visible child of its dialog. Without WS_VISIBLE, as
// with the line-set frames in LineDialogs.h, a control starts hidden. The style has no WS_TABSTOP,
// so each item adds it where the keyboard should stop. In the line progress window only Cancel
// adds it; the text and the bar are skipped by Tab.
constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;

// The line progress window: what is being drawn, how far it is, and a way to stop the render.
const ResDialogItem kLineProgressItems[] = {
    {IDC_LINE_PROGRESS_TEXT, "STATIC", kControl | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 7, 7, 186, 8, ""},
    {IDC_LINE_PROGRESS_BAR, PROGRESS_CLASSA, kControl, 7, 19, 186, 10, ""},
    {IDCANCEL, "BUTTON", kControl | BS_PUSHBUTTON | WS_TABSTOP, 75, 35, 50, 14, "CANCEL"},
};

// The instance-or-copy question; its caller gives it its title.
const ResDialogItem kInstanceCopyItems[] = {
    {IDC_STATIC, "BUTTON", kControl | BS_GROUPBOX, 7, 5, 129, 50, "Method"},
    {IDC_INSTANCE, "BUTTON", kControl | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 18, 19, 100, 10, "Instance"},
    {IDC_COPY_METHOD, "BUTTON", kControl | BS_AUTORADIOBUTTON, 18, 35, 100, 10, "Copy"},
    {IDOK, "BUTTON", kControl | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 17, 64, 50, 14, "OK"},
    {IDCANCEL, "BUTTON", kControl | WS_TABSTOP | BS_PUSHBUTTON, 76, 64, 50, 14, "CANCEL"},
};

// The scene-material picker: the list grows with the window, the right column and the buttons follow its edges.
const ResDialogItem kSelectMaterialItems[] = {
    {IDC_SELMTL_LIST, "LISTBOX",
     kControl | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT, 7, 7, 168,
     186, ""},
    {IDC_SELMTL_SUBTREE, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 198, 100, 10, "Display Subtree"},
    {IDC_SELMTL_SORT_GROUP, "BUTTON", kControl | BS_GROUPBOX, 183, 4, 104, 40, "Sort"},
    {IDC_SELMTL_ALPHABETICAL, "BUTTON", kControl | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 190, 16, 90, 10,
     "Alphabetical"},
    {IDC_SELMTL_BY_TYPE, "BUTTON", kControl | BS_AUTORADIOBUTTON, 190, 29, 90, 10, "By Type"},
    {IDC_SELMTL_SELECTION_GROUP, "BUTTON", kControl | BS_GROUPBOX, 183, 48, 104, 62, "Selection"},
    {IDC_SELMTL_ALL, "BUTTON", kControl | WS_TABSTOP | BS_PUSHBUTTON, 190, 60, 60, 13, "All(&A)"},
    {IDC_SELMTL_NONE, "BUTTON", kControl | WS_TABSTOP | BS_PUSHBUTTON, 190, 76, 60, 13, "None(&N)"},
    {IDC_SELMTL_INVERT, "BUTTON", kControl | WS_TABSTOP | BS_PUSHBUTTON, 190, 92, 60, 13, "Invert(&I)"},
    {IDC_SELMTL_FILTER0, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 183, 116, 104, 10, ""},
    {IDC_SELMTL_FILTER0 + 1, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 183, 128, 104, 10, ""},
    {IDC_SELMTL_FILTER0 + 2, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 183, 140, 104, 10, ""},
    {IDC_SELMTL_FILTER0 + 3, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 183, 152, 104, 10, ""},
    {IDC_SELMTL_FILTER0 + 4, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 183, 164, 104, 10, ""},
    {IDOK, "BUTTON", kControl | WS_TABSTOP | BS_DEFPUSHBUTTON, 210, 177, 77, 14, "OK"},
    {IDCANCEL, "BUTTON", kControl | WS_TABSTOP | BS_PUSHBUTTON, 210, 195, 77, 14, "CANCEL"},
};

// These short styles serve kMtlExItems and kPolygonEditorItems only. The gradation, zone and brush
// templates name rollout_layout's constants explicitly, so changing these leaves those templates
// alone. A group box draws just a frame and caption and takes no input. The controls listed after
// it are its siblings, not its children.
constexpr DWORD kGroup = kControl | BS_GROUPBOX;
// SS_NOPREFIX shows an '&' in the text as is, instead of turning the next letter into an
// underlined mnemonic.
constexpr DWORD kLabel = kControl | SS_LEFT | SS_NOPREFIX;
// BS_AUTOCHECKBOX flips its own check mark on each click, so the dialog code only has to read the
// state after a click, not set it.
constexpr DWORD kCheck = kControl | WS_TABSTOP | BS_AUTOCHECKBOX;
// ES_AUTOHSCROLL lets the text scroll sideways when typing goes past the box's width. In these
// templates each such edit is followed by its spinner one unit to the right. For example, edit
// 1025 runs from 86 to 86 + 30 = 116, and spinner 1026 starts at 117.
constexpr DWORD kEdit = kControl | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
// A push button with a tab stop. With the class "BUTTON" it is a plain button (presets, polygon
// editor). With kCustButtonClass it is one of the map buttons captioned "None".
constexpr DWORD kPush = kControl | WS_TABSTOP | BS_PUSHBUTTON;
// CBS_DROPDOWNLIST makes a combo box whose text part can't be typed into, so a value can only be
// picked from the list. The height given with it, 120 for both blend-mode combos, is the height of
// the dropped list, not of the closed box.
constexpr DWORD kList = kControl | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// "Advanced Settings": every parameter control is bound by the block's map; the rollout's procedure runs the two
// blend-mode combos, the presets and the highlight-shape editor in frame 1128.
const ResDialogItem kMtlExItems[] = {
    {IDC_STATIC, "BUTTON", kGroup, 4, 2, 209, 42, "Gradation Offset Map"},
    {1024, "BUTTON", kCheck, 10, 13, 40, 10, "Enable"},
    {IDC_STATIC, "STATIC", kLabel, 56, 14, 28, 8, "Amount"},
    {1025, kCustEditClass, kEdit, 86, 13, 30, 10, ""},
    {1026, kSpinnerClass, kControl, 117, 13, 7, 10, ""},
    {1027, kCustButtonClass, kPush, 130, 12, 78, 12, "None"},
    {IDC_STATIC, "STATIC", kLabel, 10, 28, 50, 8, "Output Offset"},
    {1057, kCustEditClass, kEdit, 62, 27, 30, 10, ""},
    {1058, kSpinnerClass, kControl, 93, 27, 7, 10, ""},

    {IDC_STATIC, "BUTTON", kGroup, 4, 46, 209, 170, "Highlight Design"},
    {1042, "BUTTON", kCheck, 10, 57, 40, 10, "Enable"},
    {IDC_STATIC, "STATIC", kLabel, 54, 58, 28, 8, "Amount"},
    {1047, kCustEditClass, kEdit, 84, 57, 30, 10, ""},
    {1048, kSpinnerClass, kControl, 115, 57, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 128, 58, 26, 8, "Rotate"},
    {1049, kCustEditClass, kEdit, 156, 57, 30, 10, ""},
    {1050, kSpinnerClass, kControl, 187, 57, 7, 10, ""},
    {IDC_HIDESIGN_FRAME, "STATIC", kControl | SS_BLACKFRAME | SS_NOTIFY, 13, 71, 190, 124, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 201, 28, 8, "Presets"},
    {IDC_PRESET_COMBO, "COMBOBOX", kControl | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL, 40,
     199, 104, 80, ""},
    {IDC_PRESET_ADD, "BUTTON", kPush, 148, 199, 28, 12, "Add"},
    {IDC_PRESET_DELETE, "BUTTON", kPush, 179, 199, 28, 12, "Delete"},

    {IDC_STATIC, "BUTTON", kGroup, 4, 218, 209, 44, "Shadow Blend"},
    {1029, "BUTTON", kCheck, 10, 229, 10, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 24, 230, 40, 8, "Blend Mode"},
    {1030, "COMBOBOX", kList, 66, 228, 66, 120, ""},
    {IDC_STATIC, "STATIC", kLabel, 136, 230, 26, 8, "Amount"},
    {1031, kCustEditClass, kEdit, 164, 229, 34, 10, ""},
    {1032, kSpinnerClass, kControl, 199, 229, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 246, 20, 8, "Color"},
    {1033, kColorSwatchClass, kControl | WS_TABSTOP, 32, 244, 24, 12, ""},
    {IDC_STATIC, "STATIC", kLabel, 60, 246, 42, 8, "Map Opacity"},
    {1034, kCustEditClass, kEdit, 104, 245, 34, 10, ""},
    {1035, kSpinnerClass, kControl, 139, 245, 7, 10, ""},
    {1036, "BUTTON", kCheck, 150, 245, 10, 10, ""},
    {1037, kCustButtonClass, kPush, 162, 244, 46, 12, "None"},

    {IDC_STATIC, "BUTTON", kGroup, 4, 264, 209, 72, "Light Color"},
    {1038, "BUTTON", kCheck, 10, 275, 10, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 24, 276, 40, 8, "Blend Mode"},
    {1044, "COMBOBOX", kList, 66, 274, 66, 120, ""},
    {IDC_STATIC, "STATIC", kLabel, 136, 276, 26, 8, "Amount"},
    {1039, kCustEditClass, kEdit, 164, 275, 34, 10, ""},
    {1040, kSpinnerClass, kControl, 199, 275, 7, 10, ""},
    {1045, "BUTTON", kCheck, 10, 290, 90, 10, "Replace Light Color"},
    {1046, kColorSwatchClass, kControl | WS_TABSTOP, 102, 289, 24, 12, ""},
    {1054, kCustEditClass, kEdit, 132, 290, 30, 10, ""},
    {1055, kSpinnerClass, kControl, 163, 290, 7, 10, ""},
    {IDC_STATIC, "STATIC", kLabel, 10, 306, 70, 8, "Zone ID to Apply"},
    {1041, "BUTTON", kCheck, 10, 319, 20, 10, "1"},
    {1051, "BUTTON", kCheck, 34, 319, 20, 10, "2"},
    {1052, "BUTTON", kCheck, 58, 319, 20, 10, "3"},
    {1053, "BUTTON", kCheck, 82, 319, 20, 10, "4"},
    {1060, "BUTTON", kCheck, 106, 319, 20, 10, "5"},
    {1061, "BUTTON", kCheck, 130, 319, 20, 10, "6"},
    {1062, "BUTTON", kCheck, 154, 319, 20, 10, "7"},
    {1063, "BUTTON", kCheck, 178, 319, 20, 10, "8"},

    {IDC_STATIC, "BUTTON", kGroup, 4, 338, 209, 30, "Zone Anti-aliasing"},
    {1056, "BUTTON", kCheck, 10, 350, 30, 10, "On"},
    {IDC_STATIC, "STATIC", kLabel, 50, 351, 36, 8, "Intensity"},
    {1043, kCustEditClass, kEdit, 88, 350, 30, 10, ""},
    {1059, kSpinnerClass, kControl, 119, 350, 7, 10, ""},
};

// The highlight-shape editor's control column. The dialog is stretched over its host window when it opens and
// this column moved to the right edge; the plot takes the rest.
const ResDialogItem kPolygonEditorItems[] = {
    {IDC_POLY_NEW_TYPE_GROUP, "BUTTON", kGroup, 2, 0, 70, 46, "New Point Type"},
    {IDC_POLY_TYPE_CORNER, "BUTTON", kControl | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 6, 10, 64, 10, "Corner"},
    {IDC_POLY_TYPE_SMOOTH, "BUTTON", kControl | BS_AUTORADIOBUTTON, 6, 21, 64, 10, "Bezier Smooth"},
    {IDC_POLY_TYPE_BEZIER_CORNER, "BUTTON", kControl | BS_AUTORADIOBUTTON, 6, 32, 64, 10, "Bezier Corner"},
    {IDC_POLY_DELETE_SELECTED, "BUTTON", kPush, 2, 50, 70, 13, "Delete Selected"},
    {IDC_POLY_RESET, "BUTTON", kPush, 2, 66, 70, 13, "Reset"},
    {IDC_POLY_RESET_NUM_LABEL, "STATIC", kControl | SS_LEFT, 2, 84, 70, 16, "Set Number of Points"},
    {IDC_POLY_RESET_NUM_EDIT, kCustEditClass, kEdit, 2, 102, 30, 10, ""},
    {IDC_POLY_RESET_NUM_SPIN, kSpinnerClass, kControl, 33, 102, 7, 10, ""},
};

// The toon material's "Gradations" rollout: the preset row, the gradation bar (the frame that the gradation control
// takes over), Make Default, and Copy and Paste of the zone positions.
constexpr ResDialogItem kGradationOwnItems[] = {
    {IDC_GRAD_CTRL, "STATIC", kControl | SS_ETCHEDFRAME, 0, 26, 215, 60, ""},
    {IDC_MAKE_DEFAULT, "BUTTON", rollout_layout::kPush, 6, 90, 60, 12, "Make Default"},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 94, 92, 54, 8, "Zone Positions"},
    {IDC_COPY, "BUTTON", rollout_layout::kPush, 150, 90, 30, 12, "Copy"},
    {IDC_PASTE, "BUTTON", rollout_layout::kPush, 182, 90, 29, 12, "Paste"},
};
// Assembled at compile time. The preset row's items come first and the five own items after them,
// so the preset controls are created and tabbed through before the gradation frame and its
// buttons. The result holds as many items as the preset row has, plus 5. Because it is a
// std::array, the dialog table passes data() and size() for it, not std::size of a C array.
constexpr auto kGradationItems = Join(kPresetRowItems, kGradationOwnItems);

// The question Paste asks when the copied zone count differs from the material's; its caller sets the title.
const ResDialogItem kZoneCountItems[] = {
    {IDC_ZONECOUNT_TEXT, "STATIC", kControl | SS_LEFT | SS_NOPREFIX, 10, 8, 143, 20, ""},
    {IDC_ZONECOUNT_OPTION1, "BUTTON", kControl | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 20, 36, 130, 10, ""},
    {IDC_ZONECOUNT_OPTION2, "BUTTON", kControl | BS_AUTORADIOBUTTON, 20, 52, 130, 10, ""},
    {IDOK, "BUTTON", kControl | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 56, 78, 50, 14, "OK"},
};

// The toon material's "Zone" rollout: the zone tabs, the block's position, ID and colour controls, the blend combo
// and colour map, and the five-row stroke list with its scroll bar and stroke-set buttons.
constexpr ResDialogItem kZoneItems[] = {
    {1030, WC_TABCONTROLA, kControl | WS_TABSTOP, 2, 2, 212, 14, ""},
    {IDC_STATIC, "BUTTON", kControl | BS_GROUPBOX, 4, 20, 128, 28, "Positions"},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 8, 33, 16, 8, "Min"},
    {1011, kCustEditClass, rollout_layout::kEdit, 24, 32, 30, 10, ""},
    {1014, kSpinnerClass, rollout_layout::kChild, 55, 32, 7, 10, ""},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 68, 33, 18, 8, "Max"},
    {1012, kCustEditClass, rollout_layout::kEdit, 88, 32, 30, 10, ""},
    {1015, kSpinnerClass, rollout_layout::kChild, 119, 32, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kControl | BS_GROUPBOX, 136, 20, 76, 28, "Zone ID"},
    {1039, kCustEditClass, rollout_layout::kEdit, 150, 32, 30, 10, ""},
    {1040, kSpinnerClass, rollout_layout::kChild, 181, 32, 7, 10, ""},
    {IDC_STATIC, "BUTTON", kControl | BS_GROUPBOX, 4, 52, 208, 70, "Zone Color"},
    {1002, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 64, 10, 10, ""},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 24, 65, 44, 8, "Blend Mode"},
    {1010, "COMBOBOX", kControl | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 70, 63, 80, 120, ""},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 24, 81, 30, 8, "Amount"},
    {1008, kCustEditClass, rollout_layout::kEdit, 70, 80, 30, 10, ""},
    {1013, kSpinnerClass, rollout_layout::kChild, 101, 80, 7, 10, ""},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 120, 81, 24, 8, "Color"},
    {IDC_ZONE_COLOR, kColorSwatchClass, kControl | WS_TABSTOP, 150, 79, 40, 12, ""},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 24, 99, 44, 8, "Map Opacity"},
    {1004, kCustEditClass, rollout_layout::kEdit, 70, 98, 30, 10, ""},
    {1005, kSpinnerClass, rollout_layout::kChild, 101, 98, 7, 10, ""},
    {1006, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 114, 98, 30, 10, "Map"},
    {1007, kCustButtonClass, kControl | WS_TABSTOP, 146, 96, 62, 14, "None"},
    {IDC_STATIC, "BUTTON", kControl | BS_GROUPBOX, 4, 126, 208, 146, "Stroke"},
    {1009, "EDIT", rollout_layout::kEdit | ES_READONLY, 10, 139, 30, 11, ""},
    {1033, "BUTTON", rollout_layout::kPush, 46, 138, 54, 12, "Set Number"},
    {1034, "BUTTON", rollout_layout::kPush, 104, 138, 48, 12, "Add"},
    {1035, "BUTTON", rollout_layout::kPush, 156, 138, 50, 12, "Delete"},
    {1029, "STATIC", rollout_layout::kLabel | SS_RIGHT, 8, 159, 20, 8, "5 :"},
    {1018, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 32, 158, 10, 10, ""},
    {1017, kCustButtonClass, kControl | WS_TABSTOP, 46, 156, 150, 14, "None"},
    {1031, "STATIC", rollout_layout::kLabel | SS_RIGHT, 8, 177, 20, 8, "4 :"},
    {1020, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 32, 176, 10, 10, ""},
    {1019, kCustButtonClass, kControl | WS_TABSTOP, 46, 174, 150, 14, "None"},
    {1036, "STATIC", rollout_layout::kLabel | SS_RIGHT, 8, 195, 20, 8, "3 :"},
    {1022, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 32, 194, 10, 10, ""},
    {1021, kCustButtonClass, kControl | WS_TABSTOP, 46, 192, 150, 14, "None"},
    {1037, "STATIC", rollout_layout::kLabel | SS_RIGHT, 8, 213, 20, 8, "2 :"},
    {1024, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 32, 212, 10, 10, ""},
    {1023, kCustButtonClass, kControl | WS_TABSTOP, 46, 210, 150, 14, "None"},
    {1038, "STATIC", rollout_layout::kLabel | SS_RIGHT, 8, 231, 20, 8, "1 :"},
    {1026, "BUTTON", kControl | WS_TABSTOP | BS_AUTOCHECKBOX, 32, 230, 10, 10, ""},
    {1025, kCustButtonClass, kControl | WS_TABSTOP, 46, 228, 150, 14, "None"},
    {1016, WC_SCROLLBARA, kControl | SBS_VERT | WS_DISABLED, 198, 156, 10, 86, ""},
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 10, 252, 40, 8, "Stroke Sets"},
    {1032, "BUTTON", rollout_layout::kPush, 104, 250, 48, 12, "Copy"},
    {1077, "BUTTON", rollout_layout::kPush, 156, 250, 50, 12, "Paste"},
};

// The brush editor window: the name of what it shows above the rollup that shows it. The window lays the rollup out
// itself (5 pixels from the sides and the bottom, 35 from the top), so the rollup's place here is only a start.
const ResDialogItem kBrushEditorItems[] = {
    {IDC_STATIC, "STATIC", rollout_layout::kLabel, 5, 6, 22, 8, "Name"},
    {IDC_BRUSH_EDITOR_NAME, kCustEditClass, rollout_layout::kEdit, 30, 5, 150, 10, ""},
    {IDC_BRUSH_EDITOR_ROLLUP, kRollupWindowClass, kControl, 3, 22, 226, 374, ""},
};

// The brush detail's first rollup in an editor: back to the brush's own rollout.
const ResDialogItem kBrushDetailSeeBasicItems[] = {
    {IDC_SEE_BASIC_PARAMS, "BUTTON", rollout_layout::kPush, 58, 4, 100, 14, "See Basic Parameters"},
};

}  // namespace

// Each entry gives the template id, the window style, x and y (always 0 here), width and height in
// dialog units, the caption, and the item array with its count. The count has to match its array:
// C arrays use std::size, std::array values use data() and size(). WS_THICKFRAME popups can be
// resized. DS_MODALFRAME popups are the fixed-size questions, and DS_CONTROL | WS_CHILD templates
// sit inside another dialog. The rest use kRolloutStyle. An entry with nullptr and 0 has no
// controls of its own. An empty caption leaves the title to the caller.
const ResDialog kDialogTable[] = {
    {IDD_BRUSH_EDITOR, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 232, 400, "", kBrushEditorItems,
     std::size(kBrushEditorItems)},
    {IDD_BRUSH_EDITOR_PANEL, kRolloutStyle, 0, 0, 212, 12, "", nullptr, 0},
    {IDD_BRUSHDETAIL_SEE_BASIC, kRolloutStyle, 0, 0, kRolloutWidth, 22, "", kBrushDetailSeeBasicItems,
     std::size(kBrushDetailSeeBasicItems)},
    {IDD_KVO3MTLEX, DS_CONTROL | WS_CHILD, 0, 0, 217, 372, "", kMtlExItems, std::size(kMtlExItems)},
    {IDD_POLYGON_EDITOR, DS_CONTROL | WS_CHILD, 0, 0, 74, 124, "", kPolygonEditorItems,
     std::size(kPolygonEditorItems)},
    {IDD_LINE_PROGRESS, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 56, "Korvo 3",
     kLineProgressItems, std::size(kLineProgressItems)},
    {IDD_INSTANCE_COPY, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 143, 86, "Instance(Copy)",
     kInstanceCopyItems, std::size(kInstanceCopyItems)},
    {IDD_SELECT_MATERIAL, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 294, 214, "Select some material",
     kSelectMaterialItems, std::size(kSelectMaterialItems)},
    {IDD_KVO3MTL_GRAD, kRolloutStyle, 0, 0, 216, 106, "", kGradationItems.data(), kGradationItems.size()},
    {IDD_KVO3ZONE, kRolloutStyle, 0, 0, 216, 276, "", kZoneItems, std::size(kZoneItems)},
    {IDD_KVO3MTL_BASIC, kRolloutStyle, 0, 0, kRolloutWidth, mtl_dialogs::kBasicHeight, "", mtl_dialogs::kBasicItems,
     std::size(mtl_dialogs::kBasicItems)},
    {IDD_VERSION, kRolloutStyle, 0, 0, kRolloutWidth, mtl_dialogs::kVersionHeight, "", mtl_dialogs::kVersionItems,
     std::size(mtl_dialogs::kVersionItems)},
    {IDD_SET_NUMBER, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 183, 29, "", mtl_dialogs::kSetNumberItems,
     std::size(mtl_dialogs::kSetNumberItems)},
    {IDD_DELETE_STROKES, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 183, 144, "Delete Strokes",
     mtl_dialogs::kDeleteStrokesItems, std::size(mtl_dialogs::kDeleteStrokesItems)},
    {IDD_KVO3MTLLINE, kRolloutStyle, 0, 0, kRolloutWidth, mtl_dialogs::kLineHeight, "", mtl_dialogs::kLineItems,
     std::size(mtl_dialogs::kLineItems)},
    {IDD_ZONE_COUNT, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 163, 103, "", kZoneCountItems,
     std::size(kZoneCountItems)},
    {IDD_KVO3STROKE_COORD_EXT, kRolloutStyle, 0, 0, kRolloutWidth, stroke_dialogs::kCoordExtHeight, "",
     stroke_dialogs::kCoordExtItems, std::size(stroke_dialogs::kCoordExtItems)},
    {IDD_KVO3STROKE_BASIC, kRolloutStyle, 0, 0, kRolloutWidth, stroke_dialogs::kBasicHeight, "",
     stroke_dialogs::kBasicItems.data(), stroke_dialogs::kBasicItems.size()},
    {IDD_KVO3STROKE_DAMP_SIZE, kRolloutStyle, 0, 0, kRolloutWidth, kDampCurvePanelHeight, "",
     stroke_dialogs::kDampItems.data(), stroke_dialogs::kDampItems.size()},
    {IDD_KVO3STROKE_DAMP_ALPHA, kRolloutStyle, 0, 0, kRolloutWidth, kDampCurvePanelHeight, "",
     stroke_dialogs::kDampItems.data(), stroke_dialogs::kDampItems.size()},
    {IDD_KVO3STROKE_COLOR_MOD, kRolloutStyle, 0, 0, kRolloutWidth, kColorRangePanelHeight, "", kColorRangePanelItems,
     std::size(kColorRangePanelItems)},
    {IDD_KVO3LINE, kRolloutStyle, 0, 0, kRolloutWidth, line_dialogs::kLineHeight, "", line_dialogs::kLineItems,
     std::size(line_dialogs::kLineItems)},
    {IDD_RELINK_MATERIALS, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 220, 98,
     "Korvo 3 Line / Update Materials", line_dialogs::kRelinkItems, std::size(line_dialogs::kRelinkItems)},
    {IDD_LINESET_BASIC, kRolloutStyle, 0, 0, kRolloutWidth, line_dialogs::kLinesetBasicHeight, "",
     line_dialogs::kLinesetBasicItems, std::size(line_dialogs::kLinesetBasicItems)},
    {IDD_LINESET_EDGE, DS_CONTROL | WS_CHILD, 0, 0, 207, line_dialogs::kEdgeFrameHeight, "",
     line_dialogs::kLinesetEdgeItems, std::size(line_dialogs::kLinesetEdgeItems)},
    {IDD_LINESET_DAMPROLL, kRolloutStyle, 0, 0, kRolloutWidth, line_dialogs::kLinesetDampHeight, "", nullptr, 0},
    {IDD_LINESET_DAMP, DS_CONTROL | WS_CHILD, 0, 0, kRolloutWidth, line_dialogs::kLinesetDampHeight, "",
     line_dialogs::kLinesetDampItems, std::size(line_dialogs::kLinesetDampItems)},
    {IDD_KVO3NORMCPYMOD, kRolloutStyle, 0, 0, kRolloutWidth, modifier_dialogs::kNormcpyHeight, "",
     modifier_dialogs::kNormcpyItems, std::size(modifier_dialogs::kNormcpyItems)},
    {IDD_KVO3PERSPECTIVECAMMOD, kRolloutStyle, 0, 0, kRolloutWidth, modifier_dialogs::kCamModHeight, "",
     modifier_dialogs::kCamModItems, std::size(modifier_dialogs::kCamModItems)},
    {IDD_KVO3PERSPECTIVESWPOINT, kRolloutStyle, 0, 0, kRolloutWidth, modifier_dialogs::kSWPointHeight, "",
     modifier_dialogs::kSWPointItems, std::size(modifier_dialogs::kSWPointItems)},
    {IDD_KVO3PERSPECTIVEOBJMOD, kRolloutStyle, 0, 0, kRolloutWidth, modifier_dialogs::kObjModHeight, "",
     modifier_dialogs::kObjModItems, std::size(modifier_dialogs::kObjModItems)},
    {IDD_LINE_MERGE, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 237, 216, "",
     modifier_dialogs::kLineMergeItems, std::size(modifier_dialogs::kLineMergeItems)},
    {IDD_KVO3BRUSH, kRolloutStyle, 0, 0, kRolloutWidth, brush_dialogs::kBrushHeight, "", brush_dialogs::kBrushItems,
     std::size(brush_dialogs::kBrushItems)},
    {IDD_KVO3BRUSH_LINESET, kRolloutStyle, 0, 0, kRolloutWidth, brush_dialogs::kBrushHeight, "",
     brush_dialogs::kBrushItems, std::size(brush_dialogs::kBrushItems)},
    {IDD_KVO3BRUSHDETAIL_BASIC, kRolloutStyle, 0, 0, kRolloutWidth, brush_dialogs::kBasicHeight, "",
     brush_dialogs::kBasicItems, std::size(brush_dialogs::kBasicItems)},
    {IDD_KVO3BRUSHDETAIL_STROKE, kRolloutStyle, 0, 0, kRolloutWidth, brush_dialogs::kStrokeHeight, "",
     brush_dialogs::kStrokeItems, std::size(brush_dialogs::kStrokeItems)},
    {IDD_KVO3BRUSHDETAIL_NOISE, kRolloutStyle, 0, 0, kRolloutWidth, brush_dialogs::kNoiseHeight, "",
     brush_dialogs::kNoiseItems, std::size(brush_dialogs::kNoiseItems)},
    {IDD_KVO3BRUSHDETAIL_DAMP_SIZE, kRolloutStyle, 0, 0, kRolloutWidth, kDampCurvePanelHeight, "",
     kDampCurvePanelItems, std::size(kDampCurvePanelItems)},
    {IDD_KVO3BRUSHDETAIL_DAMP_ALPHA, kRolloutStyle, 0, 0, kRolloutWidth, kDampCurvePanelHeight, "",
     kDampCurvePanelItems, std::size(kDampCurvePanelItems)},
    {IDD_KVO3BRUSHDETAIL_COLOR_MOD, kRolloutStyle, 0, 0, kRolloutWidth, kColorRangePanelHeight, "",
     kColorRangePanelItems, std::size(kColorRangePanelItems)},
    // The outputs: file output, render elements, reflection map.
    {IDD_KVO3FILEOUT, kRolloutStyle, 0, 0, kRolloutWidth, output_dialogs::kFileOutHeight, "",
     output_dialogs::kFileOutItems, std::size(output_dialogs::kFileOutItems)},
    {IDD_KVO3FILEOUT_LINE, kRolloutStyle, 0, 0, kRolloutWidth, output_dialogs::kFileOutLineHeight, "",
     output_dialogs::kFileOutLineItems.data(), output_dialogs::kFileOutLineItems.size()},
    {IDD_KVO3LINEELEM, kRolloutStyle, 0, 0, kRolloutWidth, output_dialogs::kLineElemHeight, "",
     output_dialogs::kLineElemItems.data(), output_dialogs::kLineElemItems.size()},
    {IDD_KVO3MTLELEM, kRolloutStyle, 0, 0, kRolloutWidth, output_dialogs::kMtlElemHeight, "",
     output_dialogs::kMtlElemItems.data(), output_dialogs::kMtlElemItems.size()},
    {IDD_KVO3REFMAP_BASIC, kRolloutStyle, 0, 0, kRolloutWidth, output_dialogs::kRefMapBasicHeight, "",
     output_dialogs::kRefMapBasicItems, std::size(output_dialogs::kRefMapBasicItems)},
    {IDD_KVO3REFMAP_COLOR_MOD, kRolloutStyle, 0, 0, kRolloutWidth, output_dialogs::kRefMapColorModHeight, "",
     output_dialogs::kRefMapColorModItems.data(), output_dialogs::kRefMapColorModItems.size()},
};
// The header declares the table without a bound, so other files can't apply std::size to it and
// read its length from here. Taking the length from the array itself keeps it right when entries
// are added or removed. Several entries reuse one item array: the stroke and brush-detail size and
// alpha damp rollouts, and the two brush rollouts. Each pair therefore carries the same control
// ids, and only the template id tells the two apart.
const std::size_t kDialogTableSize = std::size(kDialogTable);
