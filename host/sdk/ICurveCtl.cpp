/*
 * Owns a control's curves and turns their edits into undo records and change notifications. A
 * curve edit reaches CurveChanged, which snapshots every curve's points and table size and puts a
 * CurveCtlRestore holding before and after snapshots; undo, redo, clone and load all rebuild the
 * curves through Apply, which assigns without recording and notifies once. Save writes one control
 * chunk, then one chunk per curve; Load reads them into locals and commits only after the whole
 * stream checks out.
 */
#include "host/sdk/ICurveCtl.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Undo record of a change of a control's curves: the points (and table sizes) of every curve before and after.
class CurveCtlRestore : public RestoreObj {
 public:
  using State = std::vector<ICurveCtl::CurveState>;
  CurveCtlRestore(ICurveCtl* ctl, State before, State after)
      : ctl_(ctl->GetHandle()), before_(std::move(before)), after_(std::move(after)) {}
  void Restore(int) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  CStr Description() override { return CStr("Curve change"); }

 private:
  void Apply(const State& s) {
    // Handles are never reused: a handle that still resolves is this control.
    if (auto* ctl = static_cast<ICurveCtl*>(Animatable::GetAnimByHandle(ctl_))) ctl->Apply(s);
  }

  // Resolved on each Restore and Redo, so a record that outlives its control does nothing.
  AnimHandle ctl_;
  State before_;
  State after_;
};

namespace {

constexpr USHORT kControlChunk = 0x0100;
constexpr USHORT kCurveChunk = 0x0110;
constexpr std::uint32_t kFormatVersion = 1;
// Six floats and one 32-bit flags value per point, as Save writes them.
constexpr ULONG kPointBytes = 7 * 4;

bool FiniteRange(float min, float max) {
  return std::isfinite(min) && std::isfinite(max) && min < max;
}

}  // namespace

ResourceMakerCallback::~ResourceMakerCallback() = default;
void ResourceMakerCallback::ResetCallback(int, ICurveCtl*) {}
void ResourceMakerCallback::NewCurveCreatedCallback(int, ICurveCtl*) {}

ICurveCtl::ICurveCtl() : displayMode_(kMaxCurves) {
  displayMode_.SetAll();
  SetNumCurves(1);
}

ICurveCtl::~ICurveCtl() {
  CloseWindow();
  // An owner may ask the control about itself when it loses it (its resource maker): it must still be whole.
  ReleaseDependents();
}

SClass_ID ICurveCtl::SuperClassID() {
  return REF_MAKER_CLASS_ID;
}
Class_ID ICurveCtl::ClassID() {
  return CURVE_CONTROL_CLASS_ID;
}
void ICurveCtl::GetClassName(CStr& s) {
  s = "CurveControl";
}

void ICurveCtl::SetNumCurves(int n, BOOL undo) {
  n = std::clamp(n, 0, kMaxCurves);
  if (n == GetNumCurves()) return;
  // Taken before the resize, which destroys the curves past n.
  std::vector<CurveState> before = Snapshot();
  const int old = GetNumCurves();
  curves_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& c = curves_[static_cast<size_t>(i)];
    if (c) continue;
    c = std::make_unique<ICurve>();
    // Range first, so the default points land on this control's xMin_ and xMax_.
    c->SetXRange(xMin_, xMax_, false);
    c->SetDefaultPoints(yMin_, yMax_);  // before Attach: a new curve's points are not an edit of their own
    c->Attach(this, i);
  }
  if (maker_) {
    // Only new indices: growing from 1 to 3 calls the maker for curves 1 and 2.
    for (int i = old; i < n; ++i) maker_->NewCurveCreatedCallback(i, this);
  }
  // Not while a restore or redo runs, which would record the undo's own change.
  if (undo && theHold.Holding() && !theHold.RestoreOrRedoing())
    theHold.Put(new CurveCtlRestore(this, std::move(before), Snapshot()));
  NotifyChanged();
}

void ICurveCtl::ResetCurve(int i) {
  ICurve* c = GetControlCurve(i);
  if (!c) return;
  // With a maker the reset is wholly its choice; no default points are set.
  if (maker_)
    maker_->ResetCallback(i, this);
  else
    c->SetDefaultPoints(yMin_, yMax_);
}

void ICurveCtl::ZoomExtents() {
  float lo = 0.0f, hi = 0.0f;
  bool any = false;
  for (const auto& c : curves_) {
    for (const CurvePoint& p : c->Points()) {
      for (float y : {p.p.y, p.p.y + p.in.y, p.p.y + p.out.y}) {
        // The first value seeds both bounds; each point adds its y and both handle ends.
        lo = any ? std::min(lo, y) : y;
        hi = any ? std::max(hi, y) : y;
        any = true;
      }
    }
  }
  // A curve flat at 0.5 with zero handles gives lo == hi, so the view falls back to the Y range.
  if (!any || !(lo < hi)) {
    lo = yMin_;
    hi = yMax_;
  }
  viewYMin_ = lo;
  viewYMax_ = hi;
}

void ICurveCtl::Update(TimeValue, Interval&) {}

ICurve* ICurveCtl::GetControlCurve(int i) {
  return i >= 0 && i < GetNumCurves() ? curves_[static_cast<size_t>(i)].get() : nullptr;
}

void ICurveCtl::SetXRange(float min, float max, BOOL rescaleKeys) {
  if (!FiniteRange(min, max)) return;
  // Each curve rescales from its own old range; no undo step is recorded for a range change.
  for (auto& c : curves_) c->SetXRange(min, max, rescaleKeys != FALSE);
  xMin_ = min;
  xMax_ = max;
  NotifyChanged();
}

void ICurveCtl::SetYRange(float min, float max) {
  if (!FiniteRange(min, max)) return;
  yMin_ = min;
  yMax_ = max;
}

void ICurveCtl::SetDisplayMode(const BitArray& mode) {
  displayMode_.ClearAll();
  for (int i = 0; i < kMaxCurves && i < mode.GetSize(); ++i) displayMode_.Set(i, mode[i]);
}

std::vector<ICurveCtl::CurveState> ICurveCtl::Snapshot() const {
  std::vector<CurveState> s;
  s.reserve(curves_.size());
  for (const auto& c : curves_) s.push_back({c->Points(), c->GetLookupTableSize()});
  return s;
}

void ICurveCtl::Apply(const std::vector<CurveState>& state) {
  // Shrinking destroys surplus curves; curves created here get no maker callback.
  curves_.resize(state.size());
  for (size_t i = 0; i < state.size(); ++i) {
    auto& c = curves_[i];
    if (!c) {
      c = std::make_unique<ICurve>();
      c->Attach(this, static_cast<int>(i));
    }
    // Range before Assign, so the rebuilt table covers this control's range.
    c->SetXRange(xMin_, xMax_, false);
    c->Assign(state[i].points, state[i].lutSize);
  }
  NotifyChanged();
}

void ICurveCtl::CurveChanged(int index, const std::vector<CurvePoint>& before, BOOL notify) {
  if (theHold.Holding() && !theHold.RestoreOrRedoing() && index >= 0 && index < GetNumCurves()) {
    std::vector<CurveState> after = Snapshot();
    // Only curve index differs from the current state, since a point edit changes only its own
    // curve; the others and every table size are taken as they are now.
    std::vector<CurveState> old = after;
    old[static_cast<size_t>(index)].points = before;
    theHold.Put(new CurveCtlRestore(this, std::move(old), std::move(after)));
  }
  if (notify) NotifyChanged();
}

void ICurveCtl::NotifyChanged() {
  Redraw();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

RefTargetHandle ICurveCtl::Clone(RemapDir& remap) {
  auto* copy = new ICurveCtl;
  copy->active_ = active_;
  copy->xMin_ = xMin_;
  copy->xMax_ = xMax_;
  copy->yMin_ = yMin_;
  copy->yMax_ = yMax_;
  copy->ccFlags_ = ccFlags_;
  copy->displayMode_ = displayMode_;
  // Replaces the copy's default curve with copies of every curve; maker, window, title and view
  // are not copied.
  copy->Apply(Snapshot());
  BaseClone(this, copy, remap);
  return copy;
}

IOResult ICurveCtl::Save(ISave* isave) {
  // Bit i for curve i; 32 curves fill the 32-bit mask exactly.
  std::uint32_t shown = 0;
  for (int i = 0; i < kMaxCurves; ++i) {
    if (displayMode_[i]) shown |= 1u << i;
  }
  isave->BeginChunk(kControlChunk);
  // ok short-circuits, so writing stops at the first failure, yet every begun chunk is still
  // ended.
  bool ok =
      WriteValue(isave, kFormatVersion) == IO_OK && WriteValue(isave, static_cast<std::uint32_t>(ccFlags_)) == IO_OK &&
      WriteValue(isave, static_cast<std::int32_t>(active_)) == IO_OK && WriteValue(isave, xMin_) == IO_OK &&
      WriteValue(isave, xMax_) == IO_OK && WriteValue(isave, yMin_) == IO_OK && WriteValue(isave, yMax_) == IO_OK &&
      WriteValue(isave, shown) == IO_OK && WriteValue(isave, static_cast<std::uint32_t>(curves_.size())) == IO_OK;
  isave->EndChunk();
  for (const auto& c : curves_) {
    isave->BeginChunk(kCurveChunk);
    ok = ok && WriteValue(isave, static_cast<std::int32_t>(c->GetLookupTableSize())) == IO_OK &&
         WriteValue(isave, static_cast<std::uint32_t>(c->GetNumPts())) == IO_OK;
    for (const CurvePoint& p : c->Points()) {
      for (float v : {p.p.x, p.p.y, p.in.x, p.in.y, p.out.x, p.out.y}) ok = ok && WriteValue(isave, v) == IO_OK;
      ok = ok && WriteValue(isave, static_cast<std::int32_t>(p.flags)) == IO_OK;
    }
    isave->EndChunk();
  }
  return ok ? IO_OK : IO_ERROR;
}

IOResult ICurveCtl::Load(ILoad* iload) {
  bool sawControl = false;
  std::uint32_t version = 0, flags = 0, shown = 0, numCurves = 0;
  std::int32_t active = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  std::vector<CurveState> curves;
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    switch (iload->CurChunkID()) {
      case kControlChunk:
        // A second control chunk or another format version fails the load.
        if (sawControl || ReadValue(iload, &version) != IO_OK || version != kFormatVersion ||
            ReadValue(iload, &flags) != IO_OK || ReadValue(iload, &active) != IO_OK ||
            ReadValue(iload, &xMin) != IO_OK || ReadValue(iload, &xMax) != IO_OK || ReadValue(iload, &yMin) != IO_OK ||
            ReadValue(iload, &yMax) != IO_OK || ReadValue(iload, &shown) != IO_OK ||
            ReadValue(iload, &numCurves) != IO_OK)
          return IO_ERROR;
        if (!FiniteRange(xMin, xMax) || !FiniteRange(yMin, yMax) || numCurves > static_cast<std::uint32_t>(kMaxCurves))
          return IO_ERROR;
        sawControl = true;
        break;
      case kCurveChunk: {
        std::int32_t lutSize = 0;
        std::uint32_t count = 0;
        // A curve chunk before the control chunk, or beyond its count, fails.
        if (!sawControl || curves.size() >= numCurves || ReadValue(iload, &lutSize) != IO_OK ||
            ReadValue(iload, &count) != IO_OK)
          return IO_ERROR;
        // A table needs 0 or at least two entries, so size 1 is refused. The count is bounded
        // before the product is taken (1000 points need 28000 bytes), and a count the chunk cannot
        // hold is refused before the points are allocated.
        if (lutSize < 0 || lutSize == 1 || lutSize > ICurve::kMaxLookupTableSize ||
            count < static_cast<std::uint32_t>(ICurve::kMinPoints) ||
            count > static_cast<std::uint32_t>(ICurve::kMaxPoints) || count * kPointBytes > iload->CurChunkLength())
          return IO_ERROR;
        CurveState& state = curves.emplace_back();
        state.lutSize = lutSize;
        state.points.resize(count);
        for (CurvePoint& p : state.points) {
          for (float* v : {&p.p.x, &p.p.y, &p.in.x, &p.in.y, &p.out.x, &p.out.y}) {
            if (ReadValue(iload, v) != IO_OK || !std::isfinite(*v)) return IO_ERROR;
          }
          std::int32_t f = 0;
          if (ReadValue(iload, &f) != IO_OK) return IO_ERROR;
          p.flags = f;
        }
        break;
      }
      default:
        break;
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  // The chunk loop must stop at the stream's end, and the curves read must match the saved count.
  if (r != IO_END || !sawControl || curves.size() != numCurves) return IO_ERROR;

  // Nothing is stored before this point, so a failed load leaves the control as it was.
  ccFlags_ = flags;
  active_ = active ? TRUE : FALSE;
  xMin_ = xMin;
  xMax_ = xMax;
  yMin_ = yMin;
  yMax_ = yMax;
  for (int i = 0; i < kMaxCurves; ++i) displayMode_.Set(i, ((shown >> i) & 1u) != 0);
  Apply(curves);
  return IO_OK;
}
