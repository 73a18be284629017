/*
 * Gives BrushEditorLink its do-nothing behaviour: every operation's base body is empty, and Get
 * and Install forward to one InstalledLink slot. Callers reach the editors' installed override, or
 * the shared do-nothing link while none is installed.
 */
#include "lines/BrushEditorLink.h"

#include "lines/InstalledLink.h"

namespace {
// constinit makes the slot a null pointer before any dynamic initialisation runs, so Get works
// even from other statics' constructors.
constinit InstalledLink<BrushEditorLink> gLink;
}  // namespace

BrushEditorLink::~BrushEditorLink() = default;

void BrushEditorLink::CloseUnusedLineBrushEditors(Kvo3Line*) {}
void BrushEditorLink::CloseUnusedLinesetBrushEditors(Kvo3Lineset*) {}
void BrushEditorLink::CloseBrushEditorsOf(ReferenceTarget*) {}
void BrushEditorLink::CloseBrushEditorsIfUnused(Kvo3Brush*) {}
void BrushEditorLink::CloseBrushEditorsOwnedBy(Kvo3Brush*) {}
void BrushEditorLink::RetitleBrushEditors(ReferenceTarget*) {}
void BrushEditorLink::ForgetShownBrushObject(ReferenceTarget*) {}
void BrushEditorLink::CreateBrushRollups(Kvo3Brush*, BrushRollupEntry*, int) {}
void BrushEditorLink::CreateBrushDetailRollups(Kvo3BrushDetail*, BrushRollupEntry*, int) {}
void BrushEditorLink::AddBrushDetailExtraRollups(Kvo3BrushDetail*, HWND, BrushModelessDlgUser*) {}

BrushEditorLink& BrushEditorLink::Get() {
  return gLink.Get();
}

void BrushEditorLink::Install(BrushEditorLink* link) {
  gLink.Install(link);
}
