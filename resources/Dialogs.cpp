// The plug-in's dialog templates, in dialog units. Each control is listed with its id, class, style, place and
// caption; a control without WS_VISIBLE starts hidden.

#include "resources/Dialogs.h"

#include <iterator>

#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "resources/resource.h"

namespace {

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

}  // namespace

const ResDialog kDialogTable[] = {
    {IDD_LINE_PROGRESS, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 56, "Korvo 3",
     kLineProgressItems, std::size(kLineProgressItems)},
    {IDD_INSTANCE_COPY, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 143, 86, "Instance(Copy)",
     kInstanceCopyItems, std::size(kInstanceCopyItems)},
    {IDD_SELECT_MATERIAL, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 294, 214, "Select some material",
     kSelectMaterialItems, std::size(kSelectMaterialItems)},
};
const std::size_t kDialogTableSize = std::size(kDialogTable);
