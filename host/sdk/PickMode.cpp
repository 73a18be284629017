/*
 * Default bodies for the optional virtual members of the pick-mode, node-filter and select-by-name
 * callbacks, so a subclass need only define the pure ones (Filter, HitTest, Pick). The destructors
 * are defined here out of line.
 */
#include "host/sdk/PickMode.h"

PickNodeCallback::~PickNodeCallback() = default;

PickModeCallback::~PickModeCallback() = default;
// Returning TRUE makes a right click end the pick mode.
BOOL PickModeCallback::RightClick(IObjParam*, ViewExp*) { return TRUE; }
void PickModeCallback::EnterMode(IObjParam*) {}
void PickModeCallback::ExitMode(IObjParam*) {}
// No cursor of its own for the mode.
HCURSOR PickModeCallback::GetDefCursor(IObjParam*) { return nullptr; }
HCURSOR PickModeCallback::GetHitCursor(IObjParam*) { return nullptr; }
PickNodeCallback* PickModeCallback::GetFilter() { return nullptr; }
BOOL PickModeCallback::AllowMultiSelect() { return FALSE; }

HitByNameDlgCallback::~HitByNameDlgCallback() = default;
const char* HitByNameDlgCallback::dialogTitle() { return "Select Objects"; }
const char* HitByNameDlgCallback::buttonText() { return "Select"; }
BOOL HitByNameDlgCallback::singleSelect() { return FALSE; }
BOOL HitByNameDlgCallback::useFilter() { return TRUE; }
// Every node passes, so useFilter's TRUE lets all nodes through.
int HitByNameDlgCallback::filter(INode*) { return TRUE; }
BOOL HitByNameDlgCallback::useProc() { return TRUE; }
void HitByNameDlgCallback::proc(INodeTab&) {}
BOOL HitByNameDlgCallback::doCustomHilite() { return FALSE; }
BOOL HitByNameDlgCallback::doHilite(INode*) { return FALSE; }
BOOL HitByNameDlgCallback::showHiddenAndFrozen() { return FALSE; }
