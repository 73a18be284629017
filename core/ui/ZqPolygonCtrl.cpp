/*
 * Implements the highlight-shape polygon: it registers the main block with five node tables and a
 * reset count, reads and writes nodes through that block at time 0, and turns the outline into a
 * 360-entry radius table. A change from the block sets validity_ to NEVER and refreshes an open
 * editor. Update rebuilds the table on the next call whose time the validity does not cover, and
 * RadiusAtAngle only interpolates the finished table. The editor is a child parameter map whose
 * procedure is a ZqPolygonCtrlDlgProc bound to this object.
 */
#include "core/ui/ZqPolygonCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/LibInstance.h"
#include "core/ui/ZqPolygonCtrlDlgProc.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

constinit LibStatic<ZqPolygonCtrlClassDesc> theZqPolygonCtrlDesc;
constinit LibStatic<ParamBlockDesc2> theZqPolygonCtrlBlockDescs[1];

void ConstructZqPolygonCtrlStatics() {
  theZqPolygonCtrlDesc.Construct("ZqPolygonCtrlClassDesc");
  // The block is bound to the class descriptor and built automatically (P_AUTO_CONSTRUCT); the
  // trailing 0 is its reference index, the one GetReference and SetReference serve.
  ParamBlockDesc2& main =
      theZqPolygonCtrlBlockDescs[0].Construct("ZqPolygonCtrl block main", ZqPolygonCtrl::kMainBlock, "main", 0,
                                              theZqPolygonCtrlDesc.get(), P_AUTO_CONSTRUCT, 0);
  // The names of the angle and radius tables are swapped in the string table; scripts have always shown them so.
  main.AddParam(ZqPolygonCtrl::kPolyNodeAngle, "polyNodeAngle", TYPE_FLOAT_TAB, 0, IDS_POLY_NODE_ANGLE);
  main.AddParam(ZqPolygonCtrl::kPolyNodeRadius, "polyNodeRadius", TYPE_FLOAT_TAB, 0, IDS_POLY_NODE_RADIUS);
  main.AddParam(ZqPolygonCtrl::kPolyNodeType, "polyNodeTYPE", TYPE_INT_TAB, 0, IDS_POLY_NODE_TYPE);
  main.AddParam(ZqPolygonCtrl::kPolyHandle0, "polyHandle0", TYPE_POINT3_TAB, 0, IDS_POLY_HANDLE0);
  main.AddParam(ZqPolygonCtrl::kPolyHandle1, "polyHandle1", TYPE_POINT3_TAB, 0, IDS_POLY_HANDLE1);
  main.AddParam(ZqPolygonCtrl::kPolyNodeResetNum, "polyNodeResetNum", TYPE_INT, 0, IDS_POLY_NODE_RESET_NUM)
      .Default(6)
      .Range(3, 32)
      .Spinner(SpinnerKind::Int, IDC_POLY_RESET_NUM_EDIT, IDC_POLY_RESET_NUM_SPIN, 1.0f);
}

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

// Positive when u lies clockwise of p, by less than half a turn.
float Cross(const Point2& p, const Point2& u) {
  return p.x * u.y - p.y * u.x;
}

// Cubic Bezier in Bernstein form: t 0 gives c[0], t 1 gives c[3], and t 0.5 weighs the points 1,
// 3, 3 and 1 eighths, the midpoint RebuildRadiusTable computes directly.
Point2 Bezier(const Point2 (&c)[4], float t) {
  const float s = 1.0f - t;
  return c[0] * (s * s * s) + c[1] * (3.0f * s * s * t) + c[2] * (3.0f * s * t * t) + c[3] * (t * t * t);
}

}  // namespace

ZqPolygonCtrl::ZqPolygonCtrl() {
  // MakeAutoParamBlocks sets block_ through reference 0 before InitRegularPolygon, which does
  // nothing without a block; the all-ones table and NEVER validity make the first Update rebuild
  // the table.
  theZqPolygonCtrlDesc->MakeAutoParamBlocks(this);
  InitRegularPolygon(6);
  radiusTable_ = std::make_unique<float[]>(kTableSize);
  std::fill_n(radiusTable_.get(), kTableSize, 1.0f);
  validity_ = NEVER;
}

ZqPolygonCtrl::~ZqPolygonCtrl() {
  CloseEditor();
}

void ZqPolygonCtrl::CloseEditor() {
  // editorMap is cleared before the map is destroyed, so the dialog procedure's WM_DESTROY, which
  // checks editorMap, does not destroy it a second time.
  if (IParamMap2* map = editorMap) {
    editorMap = nullptr;
    DestroyParamMap2(map);
  }
}

void ZqPolygonCtrl::OpenEditor(HWND host) {
  CloseEditor();
  if (!host || !block_) return;
  auto* proc = new ZqPolygonCtrlDlgProc(this);
  editorMap = CreateChildParamMap2(block_, host, GetLibInstance(), IDD_POLYGON_EDITOR, "", proc);
  if (!editorMap) return;
  RECT r{};
  GetClientRect(host, &r);
  HWND dialog = editorMap->GetHWnd();
  // The editor covers the host's client area plus one pixel each way and is moved without
  // repainting, since it is shown next; Revalidate then recomputes the screen points and repaints.
  MoveWindow(dialog, r.left, r.top, std::abs(r.right - r.left) + 1, std::abs(r.bottom - r.top) + 1, FALSE);
  ShowWindow(dialog, SW_SHOW);
  proc->Revalidate();
}

void ZqPolygonCtrl::RevalidateEditor() {
  if (editorMap)
    if (auto* proc = dynamic_cast<ZqPolygonCtrlDlgProc*>(editorMap->GetUserDlgProc())) proc->Revalidate();
}

RefTargetHandle ZqPolygonCtrl::GetReference(int i) {
  return i == 0 ? block_ : nullptr;
}

void ZqPolygonCtrl::SetReference(int i, RefTargetHandle target) {
  if (i == 0) block_ = dynamic_cast<IParamBlock2*>(target);
}

Animatable* ZqPolygonCtrl::SubAnim(int i) {
  return i == 0 ? block_ : nullptr;
}
CStr ZqPolygonCtrl::SubAnimName(int i) {
  return i == 0 ? CStr("ZqPolygonCtrl") : CStr();
}

RefTargetHandle ZqPolygonCtrl::Clone(RemapDir& remap) {
  auto* clone = new ZqPolygonCtrl;
  clone->ReplaceReference(0, remap.CloneRef(block_));
  BaseClone(this, clone, remap);
  return clone;
}

RefResult ZqPolygonCtrl::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE:
      validity_ = NEVER;
      RevalidateEditor();
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A node table changed its length: the owner (and the material above it) must hear it as a change.
      validity_ = NEVER;
      RevalidateEditor();
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

int ZqPolygonCtrl::NumNodes() {
  // The angle table's length counts the nodes; the editor's Revalidate checks that the other four
  // tables match it.
  return block_ ? block_->Count(kPolyNodeAngle) : 0;
}

Point2 ZqPolygonCtrl::GetInHandle(int i) {
  if (!block_ || block_->GetInt(kPolyNodeType, 0, i) == kCorner) return {0.0f, 0.0f};
  const Point3 h = block_->GetPoint3(kPolyHandle0, 0, i);
  return {h.x, h.y};
}

Point2 ZqPolygonCtrl::GetOutHandle(int i) {
  if (!block_) return {0.0f, 0.0f};
  switch (block_->GetInt(kPolyNodeType, 0, i)) {
    case kCorner:
      return {0.0f, 0.0f};
    case kBezierSmooth:
      return -GetInHandle(i);  // a smooth node's out-handle mirrors its in-handle, whatever is stored
    default: {
      const Point3 h = block_->GetPoint3(kPolyHandle1, 0, i);
      return {h.x, h.y};
    }
  }
}

Point2 ZqPolygonCtrl::GetPolar(int i) {
  if (!block_) return {0.0f, 0.0f};
  return {block_->GetFloat(kPolyNodeAngle, 0, i), block_->GetFloat(kPolyNodeRadius, 0, i)};
}

PolygonNode ZqPolygonCtrl::GetNode(int i) {
  const Point2 polar = GetPolar(i);
  const Point2 in = GetInHandle(i);
  const Point2 out = GetOutHandle(i);
  return {polar.x, polar.y, block_ ? block_->GetInt(kPolyNodeType, 0, i) : 0, in.x, in.y, out.x, out.y};
}

// Out-of-range indices are ignored. A corner's stored handles are left untouched, a smooth node
// stores only its in-handle (the out-handle is mirrored on reading), and a Bezier corner stores
// both.
void ZqPolygonCtrl::SetNode(int i, const PolygonNode& node) {
  if (!block_ || i < 0 || i >= NumNodes()) return;
  block_->SetValue(kPolyNodeType, 0, node.type, i);
  block_->SetValue(kPolyNodeAngle, 0, node.angle, i);
  block_->SetValue(kPolyNodeRadius, 0, node.radius, i);
  if (node.type > kCorner) block_->SetValue(kPolyHandle0, 0, Point3(node.inX, node.inY, 0.0f), i);
  if (node.type >= kBezierCorner) block_->SetValue(kPolyHandle1, 0, Point3(node.outX, node.outY, 0.0f), i);
}

void ZqPolygonCtrl::InitRegularPolygon(int n) {
  // All five tables take length n (0 empties them, a negative n changes nothing); handles are not
  // written, and corner nodes never read them. Angles are wrapped into [-π, π): for n 4 they are
  // 0, π/2, -π and -π/2.
  if (!block_ || n < 0) return;
  for (ParamID id : {kPolyNodeAngle, kPolyNodeRadius, kPolyNodeType, kPolyHandle0, kPolyHandle1})
    block_->SetCount(id, n);
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
    block_->SetValue(kPolyNodeAngle, 0, x >= kPi ? x - kTwoPi : x, i);
    block_->SetValue(kPolyNodeRadius, 0, 1.0f, i);
    block_->SetValue(kPolyNodeType, 0, static_cast<int>(kCorner), i);
  }
}

Point2 ZqPolygonCtrl::Position(int i) {
  const Point2 polar = GetPolar(i);
  return {polar.y * std::sin(polar.x), -polar.y * std::cos(polar.x)};
}

void ZqPolygonCtrl::RebuildRadiusTable() {
  if (!radiusTable_ || !block_) return;
  float* table = radiusTable_.get();
  const int n = NumNodes();
  // Fewer than three nodes give the unit circle.
  if (n < 3) {
    std::fill_n(table, kTableSize, 1.0f);
    return;
  }
  // The segment found for one direction is where the search for the next one starts.
  int a = 0, b = 1;
  Point2 pa = Position(0), pb = Position(1);
  for (int j = 0; j < kTableSize; ++j) {
    // Entry j is the direction j degrees past -180, so entry 0 points straight down and entry 180
    // straight up (angle 0).
    const float phi = static_cast<float>(j) * kDegToRad - kPi;
    const Point2 u(std::sin(phi), -std::cos(phi));
    bool found = false;
    for (int steps = 0;; ++steps) {
      // The segment from node a to node b brackets u when u lies clockwise of (or along) a and
      // anticlockwise of b; the walk advances in index order and gives up after n steps, leaving
      // radius 1 for that degree.
      if (Cross(pa, u) >= 0.0f && Cross(pb, u) < 0.0f) {
        found = true;
        break;
      }
      if (steps == n) break;
      pa = pb;
      a = b;
      b = (b + 1) % n;
      pb = Position(b);
    }
    if (!found) {
      table[j] = 1.0f;
      continue;
    }
    // Control points from the node positions and their effective handles; between two corners the
    // handles are zero and the curve is the straight segment.
    const Point2 c[4] = {pa, pa + GetOutHandle(a), pb + GetInHandle(b), pb};
    const Point2 mid = (c[0] + c[1] * 3.0f + c[2] * 3.0f + c[3]) / 8.0f;
    float lo = 0.0f, hi = 0.5f, t = 0.25f;
    // The curve's midpoint picks the half that holds the crossing: a midpoint still anticlockwise
    // of u puts the crossing in the second half.
    if (Cross(mid, u) > 0.0f) lo = 0.5f, hi = 1.0f, t = 0.75f;
    Point2 q;
    // Seven bisection steps on the chosen half narrow t to within 1/256; q is the last evaluated
    // point, and its distance from the centre becomes the entry.
    for (int k = 0; k < 7; ++k) {
      q = Bezier(c, t);
      if (Cross(q, u) > 0.0f)
        lo = t;
      else
        hi = t;
      t = (lo + hi) / 2.0f;
    }
    table[j] = std::sqrt(q.x * q.x + q.y * q.y);
  }
}

float ZqPolygonCtrl::RadiusAtAngle(float a) const {
  if (!radiusTable_) return 1.0f;
  // A direction that is not a number has no outline distance: the unit circle stands in.
  if (std::isnan(a)) return 1.0f;
  // Degrees from -180: a 0 gives d 180, the upward entry. A d of -540 wraps to -540 + 360 + 360 ·
  // 1 = 180.
  float d = (a + kPi) * kRadToDeg;
  if (d < 0.0f)
    d = d + 360.0f + 360.0f * std::trunc(-d * 0.0027777778f);
  else if (d >= 360.0f)
    d = d - 360.0f * std::trunc(d / 360.0f);
  // Far from zero (or infinite) the single-precision wrap above loses the turn; wrap exactly instead.
  if (!(d >= 0.0f && d <= 360.0f)) {
    double r = std::isfinite(d) ? std::fmod(static_cast<double>(d), 360.0) : 0.0;
    if (r < 0.0) r += 360.0;
    d = static_cast<float>(r);
    if (!(d < 360.0f)) d = 0.0f;
  }
  int k = static_cast<int>(d);
  const float f = d - static_cast<float>(k);
  // The negative branch can land exactly on 360 (a d of -360 becomes 360); k 360 wraps to 0 with f
  // 0.
  if (k >= kTableSize) k -= kTableSize;
  const float* table = radiusTable_.get();
  // The interpolation wraps past the last degree: d 359.5 averages table[359] and table[0].
  return (1.0f - f) * table[k] + f * table[(k + 1) % kTableSize];
}

void ZqPolygonCtrl::Update(TimeValue t, Interval& valid) {
  if (!validity_.InInterval(t)) {
    // validity_ is only ever NEVER or FOREVER in this code, so the table is rebuilt once after
    // each invalidation.
    validity_ = FOREVER;
    RebuildRadiusTable();
  }
  valid &= validity_;
}

void ZqPolygonCtrl::InitShape() {
  InitRegularPolygon(6);
  // An existing table is kept as it is; NEVER makes the next Update rebuild it for the new
  // hexagon.
  if (!radiusTable_) radiusTable_ = std::make_unique<float[]>(kTableSize);
  validity_ = NEVER;
}

void ZqPolygonCtrl::ResetShape() {
  // The block's defaults come first, then the hexagon is written into the reset tables.
  theZqPolygonCtrlDesc->Reset(this, TRUE, TRUE);
  InitShape();
}
