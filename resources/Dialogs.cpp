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

}  // namespace

const ResDialog kDialogTable[] = {
    {IDD_LINE_PROGRESS, DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 56, "Korvo 3",
     kLineProgressItems, std::size(kLineProgressItems)},
};
const std::size_t kDialogTableSize = std::size(kDialogTable);
