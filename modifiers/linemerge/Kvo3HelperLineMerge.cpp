/*
 * Holds slots of references to Kvo3Line render effects and draws a helper in the viewports.
 * Construction registers the helper with the line merge code, and destruction unregisters it
 * before dropping every reference. SetLines fills the slots from an effect list, keeping only
 * Kvo3Line entries in their original positions. GetLines returns the non-null ones. Save and Load
 * write and read only the slot count around the base class chunk. Display draws an axis cross, and
 * HitTest reuses Display in pick mode.
 */
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"

#include <new>

#include "core/util/CountedChunks.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Effect.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/INode.h"
#include "lines/Kvo3Line.h"
#include "modifiers/linemerge/LineMerge.h"

constinit LibStatic<CDescKvo3HelperLineMerge> theKvo3HelperLineMergeDesc;

// Checking the super class and class ID first limits the dynamic_cast to that class. A null
// target, or any other effect, gives null.
Kvo3Line* AsKvo3Line(ReferenceTarget* target) {
  if (!target || target->SuperClassID() != RENDER_EFFECT_CLASS_ID || target->ClassID() != kKvo3LineClassID)
    return nullptr;
  return dynamic_cast<Kvo3Line*>(target);
}

Kvo3HelperLineMerge::Kvo3HelperLineMerge() {
  EnterLineMergeHelper(this);
}

Kvo3HelperLineMerge::~Kvo3HelperLineMerge() {
  LeaveLineMergeHelper(this);
  ClearLines();
}

RefTargetHandle Kvo3HelperLineMerge::GetReference(int i) {
  // Indices outside the slots give null.
  return i >= 0 && i < lines_.Count() ? lines_[i] : nullptr;
}

void Kvo3HelperLineMerge::SetReference(int i, RefTargetHandle target) {
  // Indices outside the slots are ignored.
  if (i >= 0 && i < lines_.Count()) lines_[i] = target;
}

RefResult Kvo3HelperLineMerge::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  // REF_STOP keeps changes in the referenced lines from propagating past this helper.
  return REF_STOP;
}

RefTargetHandle Kvo3HelperLineMerge::Clone(RemapDir& remap) {
  auto* copy = new (std::nothrow) Kvo3HelperLineMerge;
  // On allocation failure, null is returned and BaseClone is skipped.
  if (copy) BaseClone(this, copy, remap);
  return copy;
}

IOResult Kvo3HelperLineMerge::Save(ISave* isave) {
  // Only the slot count is written here, followed by the base class chunk.
  return SaveCountThenBase(isave, kLineCountChunk, lines_.Count(), kBaseChunk,
                           [this](ISave* s) { return HelperObject::Save(s); });
}

IOResult Kvo3HelperLineMerge::Load(ILoad* iload) {
  return LoadCountAndBase(
      iload, kLineCountChunk, kMaxLoadedLines, kBaseChunk, [this](ILoad* l) { return HelperObject::Load(l); },
      [this](int count) {
        // Existing references are dropped before the slots are resized to the loaded count, which
        // kMaxLoadedLines bounds. The new slots start null.
        ClearLines();
        lines_.SetCount(count);
      });
}

void Kvo3HelperLineMerge::ClearLines() {
  // Bookkeeping for the scene file, not the user's edit: nothing of it is recorded.
  HoldSuspendedScope suspended;
  // Each reference is released through ReplaceReference before the slot array shrinks.
  for (int i = 0; i < lines_.Count(); ++i) ReplaceReference(i, nullptr);
  lines_.SetCount(0);
}

void Kvo3HelperLineMerge::SetLines(const Tab<Effect*>& effects) {
  ClearLines();
  HoldSuspendedScope suspended;
  // The slots match the effects one to one, so an effect that is not a Kvo3Line leaves a null slot
  // at its index.
  lines_.SetCount(effects.Count());
  for (int i = 0; i < effects.Count(); ++i) {
    if (Kvo3Line* line = AsKvo3Line(effects[i])) ReplaceReference(i, line);
  }
}

Tab<Kvo3Line*> Kvo3HelperLineMerge::GetLines() {
  Tab<Kvo3Line*> lines;
  for (int i = 0; i < lines_.Count(); ++i) {
    // Null slots and anything AsKvo3Line rejects are skipped.
    if (Kvo3Line* line = AsKvo3Line(lines_[i])) lines.Append(1, &line);
  }
  return lines;
}

int Kvo3HelperLineMerge::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
  if (!inode || !vpt) return 0;
  GraphicsWindow* gw = vpt->getGW();
  if (inode->Selected()) {
    gw->setColor(LINE_COLOR, 1.0f, 1.0f, 1.0f);
  } else {
    // The wire colour holds red in the low byte, then green, then blue.
    const DWORD rgb = inode->GetWireColor();
    gw->setColor(LINE_COLOR, static_cast<float>(rgb & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((rgb >> 16) & 0xFF) / 255.0f);
  }
  gw->setTransform(inode->GetObjectTM(t));
  const float s = displaySize_;
  // Three segments of length 2s, one along each local axis through the pivot.
  const Point3 axes[3][2] = {{Point3(-s, 0, 0), Point3(s, 0, 0)},
                             {Point3(0, -s, 0), Point3(0, s, 0)},
                             {Point3(0, 0, -s), Point3(0, 0, s)}};
  for (const auto& axis : axes) gw->polyline(2, axis, nullptr, 0, nullptr);
  return 0;
}

int Kvo3HelperLineMerge::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p,
                                 ViewExp* vpt) {
  if (!vpt || !p) return 0;
  GraphicsWindow* gw = vpt->getGW();
  HitRegion region;
  MakeHitRegion(region, type, crossing, kPickTolerance, p);
  const DWORD limits = gw->getRndLimits();
  // Picking is switched on and wireframe off for the Display pass. The old limits are restored
  // before the hit code is read.
  gw->setRndLimits((limits | GW_PICK) & ~GW_WIREFRAME);
  gw->setHitRegion(&region);
  gw->clearHitCode();
  Display(t, inode, vpt, flags);
  gw->setRndLimits(limits);
  return gw->checkHitCode();
}

void Kvo3HelperLineMerge::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) {
  const float s = displaySize_;
  // A cube around the axis cross, so every drawn segment lies inside it.
  box = Box3(Point3(-s, -s, -s), Point3(s, s, s));
}

CreateMouseCallBack* Kvo3HelperLineMerge::GetCreateMouseCallBack() {
  return LineMergeHelperCreateCallBackInstance();
}

LineMergeHelperCreateCallBack::~LineMergeHelperCreateCallBack() = default;

int LineMergeHelperCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
  if (vpt) {
    IPoint2 snapped;
    constexpr DWORD kSnapFlags = 1;
    // The creation matrix's translation follows the snapped mouse position.
    mat.SetTrans(vpt->SnapPoint(m, snapped, nullptr, kSnapFlags));
  }
  // Creation ends on the second click (point index 1 or more).
  return msg == MOUSE_POINT && point >= 1 ? CREATE_STOP : CREATE_CONTINUE;
}
