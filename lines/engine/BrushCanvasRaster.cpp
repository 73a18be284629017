// The tip rasterisers of the brush canvas: stamps of the tip tile along a span (Normal and Multiple tips), the
// Simple tip's ellipse swept along a span, and the per-point size, alpha and colour that depth damping, the
// along-stroke curves and the brush maps give.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "host/sdk/ICurve.h"
#include "host/sdk/Texmap.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/LatticeNoise.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/SCLine3D.h"

namespace {

constexpr float kCornerStep = 8.0f * 0.017453292f;  // corner fill of Rake strokes, radians
// Positions are held inside this many samples around the grid before they become integers.
constexpr float kFar = 1.0e8f;

// The tip's stretch as scales of its tip-frame axes: a positive stretch narrows u, a negative one v.
void StretchScales(float strokeStretch, float& sx, float& sy) {
  const float s = strokeStretch * 0.01f;
  sx = sy = 1.0f;
  if (s > 0.0f) {
    sx = 1.0f / (5.0f * s + 1.0f);
  } else if (s < 0.0f) {
    sy = 1.0f / (1.0f - 5.0f * s);
  }
}

// The tip's diameter in pixels. Below 2 pixels the rim scales with the size, so tiny lines thin out instead of
// keeping a fixed ramp; the diameter jumps at 2 unless the edge is 1, which is how brushes have always drawn.
float TipDiameter(float size, float edge) {
  return size >= 2.0f ? size + edge + 1.0f : (edge + 1.0f) * size;
}

int ToCell(float v) {
  if (!(v > -kFar)) return -1000000;
  if (v > kFar) return 100000000;
  return static_cast<int>(v);
}

float Clamp01(float x) {
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float CurveAt(const ICurve* curve, TimeValue t, float x) {
  return curve->GetValue(t, x, TRUE);
}

// The range of the span parameter t (0..1) over which a + t * delta lies within margin of the grid; false when
// it never does.
bool ClipToGrid(Point2 a, Point2 delta, float w, float h, float margin, double& t0, double& t1) {
  t0 = 0.0;
  t1 = 1.0;
  const double lo[2] = {-margin, -margin}, hi[2] = {w + margin, h + margin};
  const double p[2] = {a.x, a.y}, d[2] = {delta.x, delta.y};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0.0) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    double e0 = (lo[k] - p[k]) / d[k], e1 = (hi[k] - p[k]) / d[k];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
  }
  return t0 <= t1;
}

// The samples xa..xb of a stamp's row (centre cx, at ry from the stamp's middle, the sampler placed at sample x0)
// where the stamp surely gives its whole alpha: inside the ellipse part of half height `ellipse`, and where the tile
// reads full texels (the sampler's positions from x0 on, exact in fixed point, within tileFull of the tile's middle),
// less a sample at either end. False where there are none.
bool SurelyFullSpan(const TileSampler& sampler, double ellipse, double ry, double cx, int x0, int xa, int xb,
                    double tileFull, int& lo, int& hi) {
  const double e2 = ellipse * ellipse - ry * ry;
  const double px = sampler.U() / 256.0 - 31.5, py = sampler.V() / 256.0 - 31.5;
  const double qx = sampler.StepU() / 256.0, qy = sampler.StepV() / 256.0;
  const double A = qx * qx + qy * qy, B = 2.0 * (px * qx + py * qy);
  const double C = px * px + py * py - tileFull * tileFull;
  const double disc = B * B - 4.0 * A * C;
  if (!(e2 > 0.0 && A > 0.0 && disc > 0.0)) return false;
  const double half = std::sqrt(e2), root = std::sqrt(disc);
  const double from =
      std::max({static_cast<double>(xa), std::ceil(cx - half) + 1.0, x0 + std::ceil((-B - root) / (2.0 * A)) + 1.0});
  const double to =
      std::min({static_cast<double>(xb), std::floor(cx + half) - 1.0, x0 + std::floor((-B + root) / (2.0 * A)) - 1.0});
  if (!(from <= to)) return false;
  lo = static_cast<int>(from);
  hi = static_cast<int>(to);
  return true;
}

}  // namespace

// ---- per point ----

void BrushCanvas::SetLineScene(LineScene* scene) {
  scene_ = scene;
  mapContext_ = scene ? &scene->GetShadeContext() : nullptr;
}

float BrushCanvas::DepthAt(float z0, float z1, float t) const {
  if (scene_) return scene_->DepthAt(z0, z1, t);
  if (t <= 0.0f) return z0;
  if (t >= 1.0f) return z1;
  return z0 + (z1 - z0) * t;
}

Point3 BrushCanvas::CameraPoint(Point2 sample, float z) const {
  const Point2 px(sample.x * invN_, sample.y * invN_);
  if (scene_) return scene_->Unproject(px, z);
  return Point3(px.x, px.y, z);
}

bool BrushCanvas::UsesCameraPoint(const Kvo3BrushDrawParams& rec) {
  return (rec.depthSizeCurve && rec.depthSizeByObject) || (rec.depthAlphaCurve && rec.depthAlphaByObject);
}

bool BrushCanvas::UsesMaps(const Kvo3BrushDrawParams& rec) const {
  return mapContext_ && (rec.sizeMap || rec.colorMap);
}

void BrushCanvas::Factors(const Kvo3BrushDrawParams& rec, float dist, const Point3& cam, float u, float& fs,
                          float& fa) const {
  fs = fa = 1.0f;
  if (rec.depthSizeCurve) {
    const float d = rec.depthSizeByObject ? Length(cam - rec.depthSizeObjectPos) : dist;
    fs = CurveAt(rec.depthSizeCurve, rec.drawTime, Clamp01((d - rec.depthSizeMin) * rec.depthSizeInvRange));
  }
  if (rec.depthAlphaCurve) {
    const float d = rec.depthAlphaByObject ? Length(cam - rec.depthAlphaObjectPos) : dist;
    fa = CurveAt(rec.depthAlphaCurve, rec.drawTime, Clamp01((d - rec.depthAlphaMin) * rec.depthAlphaInvRange));
  }
  const float along = Clamp01(u);
  if (rec.sizeDampCurve) fs *= CurveAt(rec.sizeDampCurve, rec.drawTime, along);
  if (rec.alphaDampCurve) fa *= CurveAt(rec.alphaDampCurve, rec.drawTime, along);
}

void BrushCanvas::SetMapSample(Point2 sample, const SpanPoint& p0, const SpanPoint& p1, float t, float z,
                               const Kvo3BrushDrawParams& rec) const {
  // The screen UV of the sample: what maps read for every channel the segment does not provide.
  const Point2 px(sample.x * invN_, sample.y * invN_);
  const Point3 uvw(px.x * mapContext_->PixelSizeX(), 1.0f - px.y * mapContext_->PixelSizeY(), 0.0f);
  mapContext_->SetScreenSample(uvw, uvw);
  mapContext_->SetCameraPoint(CameraPoint(sample, z));
  float along;
  if (p0.s >= 0.0f && p1.s >= 0.0f) {
    const float s = Clamp01(p0.s + (p1.s - p0.s) * t);
    along = scene_ ? scene_->DepthFraction(rec.spanStartDepth, rec.spanEndDepth, s) : s;
  } else {
    along = scene_ ? scene_->DepthFraction(p0.z, p1.z, t) : Clamp01(t);
  }
  mapContext_->SetSegmentParameter(along);
}

float BrushCanvas::SizeMapFactor(const Kvo3BrushDrawParams& rec) const {
  if (!rec.sizeMap || !mapContext_) return 1.0f;
  return Clamp01((rec.sizeMap->EvalMono(*mapContext_) - 1.0f) * rec.sizeMapAmount + 1.0f);
}

bool BrushCanvas::StampsBlack(const Kvo3BrushDrawParams& rec) const {
  return !(rec.colorMap && mapContext_) && Black(StampColor(rec));
}

Color BrushCanvas::StampColor(const Kvo3BrushDrawParams& rec) const {
  Color c = rec.color;
  if (rec.colorMap && mapContext_) {
    c += (Color(rec.colorMap->EvalColor(*mapContext_)) - c) * rec.colorMapOpacity;
    c.ClampMinMax();
  }
  if (rec.colorReplace) c += (rec.replaceColor - c) * rec.replaceAmount;
  ShiftColor(c, rec.colorShift, rec.colorModType);
  return c;
}

// ---- stamps ----

void BrushCanvas::RasterizeStampSpan(const SpanPoint& p0, const SpanPoint& p1, int key,
                                     const Kvo3BrushDrawParams& rec) {
  if (sampleWidth_ == 0) return;
  const float n = static_cast<float>(n_);
  const Point2 a(p0.x * n, p0.y * n), b(p1.x * n, p1.y * n);
  const Point2 delta = b - a;
  const float len = Length(delta);
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  const float r0 = TipDiameter(rec.strokeSize, edge_) * 0.5f * n;
  float sx, sy;
  StretchScales(rec.strokeStretch, sx, sy);
  const TipFrame frame{rec.strokeAngleCos, rec.strokeAngleSin};
  const Point2 d = delta / len;
  const bool joint = hasLastStamp_ && a == lastStamp_;

  // Rake strokes turn the tip with the stroke, and fill the outside of their corners with turned stamps.
  Point2 rotation(1.0f, 0.0f);
  if (rec.strokeType == kStrokeRake) {
    rotation = Point2(DotProd(d, startDir_), d.x * startDir_.y - d.y * startDir_.x);
    if (hasLastStamp_ && DotProd(d, prevDir_) < 0.99f && Length(a - lastStamp_) <= 1.0f)
      FillCorner(a, d, r0, p0, key, rec, frame, sx, sy);
  }
  prevDir_ = d;

  // A stamp about every half pixel; only those whose tip can reach the grid are drawn.
  const double steps = 1.0 + std::floor(2.0 * static_cast<double>(len) / n);
  double t0, t1;
  if (ClipToGrid(a, delta, static_cast<float>(sampleWidth_), static_cast<float>(sampleHeight_), r0 + 1.0f, t0, t1)) {
    const bool needCamera = UsesCameraPoint(rec);
    const bool maps = UsesMaps(rec);
    std::int64_t i0 = static_cast<std::int64_t>(std::ceil(t0 * steps));
    const std::int64_t i1 = static_cast<std::int64_t>(std::floor(t1 * steps));
    if (i0 == 0 && joint) i0 = 1;
    for (std::int64_t i = i0; i <= i1; ++i) {
      const float t = static_cast<float>(static_cast<double>(i) / steps);
      const Point2 c = a + delta * t;
      const float z = DepthAt(p0.z, p1.z, t);
      const Point3 cam = needCamera ? CameraPoint(c, z) : Point3();
      float fs, fa;
      Factors(rec, -z, cam, p0.u + (p1.u - p0.u) * t, fs, fa);
      if (!(fs > 0.0f) || !(fa > 0.0f)) continue;
      if (maps) SetMapSample(c, p0, p1, t, z, rec);
      Stamp(c, r0 * fs, fa, -z, key, rec, frame, sx, sy, rotation);
    }
  }
  lastStamp_ = b;
  hasLastStamp_ = true;
}

void BrushCanvas::FillCorner(Point2 p0, Point2 d, float r0, const SpanPoint& at, int key,
                             const Kvo3BrushDrawParams& rec, const TipFrame& frame, float sx, float sy) {
  const float turn = std::acos(std::clamp(DotProd(d, prevDir_), -1.0f, 1.0f));
  const float sign = d.x * prevDir_.y - d.y * prevDir_.x >= 0.0f ? 1.0f : -1.0f;
  const Point3 cam = UsesCameraPoint(rec) ? CameraPoint(p0, at.z) : Point3();
  float fs, fa;
  Factors(rec, -at.z, cam, at.u, fs, fa);
  if (!(fs > 0.0f) || !(fa > 0.0f)) return;
  if (UsesMaps(rec)) SetMapSample(p0, at, at, 0.0f, at.z, rec);
  for (float angle = kCornerStep; angle < turn; angle += kCornerStep) {
    const float c = std::cos(sign * angle), s = std::sin(sign * angle);
    const Point2 dir(d.x * c - d.y * s, d.x * s + d.y * c);
    const Point2 rotation(DotProd(dir, startDir_), dir.x * startDir_.y - dir.y * startDir_.x);
    Stamp(p0, r0 * fs, fa, -at.z, key, rec, frame, sx, sy, rotation);
  }
}

void BrushCanvas::Stamp(Point2 centre, float radius, float alpha, float depth, int key, const Kvo3BrushDrawParams& rec,
                        const TipFrame& frame, float sx, float sy, Point2 rotation) {
  radius *= SizeMapFactor(rec);
  if (!(radius > 0.0f) || !(alpha != 0.0f)) return;
  const Color color = StampColor(rec);
  const int x0 = std::max(ToCell(centre.x - radius), 0), x1 = std::min(ToCell(centre.x + radius), sampleWidth_ - 1);
  const int y0 = std::max(ToCell(centre.y - radius), 0), y1 = std::min(ToCell(centre.y + radius), sampleHeight_ - 1);
  if (x0 > x1 || y0 > y1) return;

  BrushTileCache* tiles = rec.tileCache;
  if (!tiles) return;
  if (rec.strokeType == kStrokeRandom && rec.noise && rec.noise->HasTables())
    tiles->Select(
        rec.detail, rec.tip,
        static_cast<int>(rec.noise->PixelRandom(x0 / n_, y0 / n_) * static_cast<float>(BrushTileCache::kTileCount)));
  // A tip type that picks no tile per stroke (the undefined type 3) draws the detail's unjittered tip, never a
  // tile another brush left current.
  if (!tiles->HasCurrentTile() || tiles->SlotDetail(tiles->CurrentSlot()) != rec.detail)
    tiles->Select(rec.detail, rec.tip, 0);

  StampJob job;
  job.centre = centre;
  job.radius = radius;
  job.alpha = alpha;
  job.depth = depth;
  job.key = key;
  job.frame = frame;
  job.sx = sx;
  job.sy = sy;
  job.rotation = rotation;
  job.color = color;
  job.x0 = x0;
  job.x1 = x1;
  job.y0 = y0;
  job.y1 = y1;
  // A stamp of a black stroke passes over what the stroke holds from a radius of kPassStamp on, and any stamp is
  // clipped to its reach from kClipStamp on: below, a stamp's square is laid whole, which costs less than the
  // bookkeeping would save.
  if (strokeBlack_ && !Black(color)) strokeBlack_ = false;
  const bool passable = passing_ && radius >= kPassStamp && alpha > 0.0f && std::isfinite(alpha) &&
                        std::isfinite(depth) && !(rec.alpha > 1.0e30f);
  job.skips = passable && strokeBlack_;
  bool mayCount = false;
  if (passable && strokeCounts_) {
    // A wide stamp counts its passes when its colour and alpha are those of the stroke's wide stamp before it: the
    // rows' counts then go on with the same values. A stamp with new values lays everything it covers (the counts
    // it meets are taken in first) and becomes the one the next stamp is compared with, so a stroke whose colour
    // changes from segment to segment, or whose alpha stays put over a stretch, counts again from its second stamp
    // on; one whose alpha changes at every stamp lays every stamp, as there is nothing the same to count.
    const bool same = lastWideSet_ && alpha == lastWideAlpha_ &&
                      std::bit_cast<std::uint32_t>(color.r) == std::bit_cast<std::uint32_t>(lastWideColor_.r) &&
                      std::bit_cast<std::uint32_t>(color.g) == std::bit_cast<std::uint32_t>(lastWideColor_.g) &&
                      std::bit_cast<std::uint32_t>(color.b) == std::bit_cast<std::uint32_t>(lastWideColor_.b);
    lastWideSet_ = true;
    lastWideColor_ = color;
    lastWideAlpha_ = alpha;
    const float value[3] = {alpha * color.r, alpha * color.g, alpha * color.b};
    if (same && std::isfinite(value[0]) && std::isfinite(value[1]) && std::isfinite(value[2])) {
      if (passCounts_.empty()) {
        try {
          passCounts_.assign(static_cast<std::size_t>(sampleWidth_) * static_cast<std::size_t>(sampleHeight_), 0);
        } catch (const std::bad_alloc&) {
          strokeCounts_ = false;  // without room for the counts, everything is laid
        }
      }
      if (strokeCounts_) {
        mayCount = true;
        std::copy(value, value + 3, job.passValue);
        const float channel[3] = {color.r, color.g, color.b};
        for (int ch = 0; ch < 3; ++ch) {
          const std::uint32_t bits = std::bit_cast<std::uint32_t>(channel[ch]);
          const bool power = (bits & 0x007fffffu) == 0 && (bits >> 23) > 0 && (bits >> 23) < 255;  // positive too
          if (power && value[ch] >= FLT_MIN &&
              static_cast<double>(value[ch]) == static_cast<double>(alpha) * static_cast<double>(channel[ch]))
            job.passScale[ch] = channel[ch];
        }
      }
    }
  }
  // The tip ellipse lies within radius / sx and radius / sy of the centre in the tip frame, so within the radius
  // with no stretch above 1; the frame and the rotation scale lengths by the square roots of lf and lr (both 1 but
  // for rounding). A thousandth and two samples more keep every sample with coverage inside. Unstretched, the
  // ellipse covers fully up to its edge ramp (1 / k) inside the radius: a thousandth and a sample less.
  const bool passes = job.skips || mayCount;
  if ((passes || radius >= kClipStamp) && !(std::fabs(sx) > 1.0f) && !(std::fabs(sy) > 1.0f)) {
    const double lf = static_cast<double>(frame.c) * frame.c + static_cast<double>(frame.s) * frame.s;
    const double lr = static_cast<double>(rotation.x) * rotation.x + static_cast<double>(rotation.y) * rotation.y;
    if (lf * lr > 0.25 && lf * lr < 4.0) {
      const double scale = 1.0 / std::sqrt(lf * lr);
      job.reach = radius * scale * 1.001 + 2.0;
      if (sx == 1.0f && sy == 1.0f) {
        const double inside = std::max(((radius - 1.0 / static_cast<double>(k_)) * 0.999 - 1.0) * scale, 0.0);
        if (passing_) job.ellipseInside = inside;  // the reference works the ellipse out at every sample
        if (passes) job.ellipseFull = inside;
      }
    }
  }
  // A wide stamp that neither passes nor counts defers its rows (LayStamp), the part where it surely gives its whole
  // alpha as one run: that part needs the tile's full radius too.
  const bool mayDefer = passing_ && !job.skips && std::isfinite(job.reach) && alpha > 0.0f && std::isfinite(alpha);
  const bool wantFull = (passes && job.ellipseFull > 0.0) || (mayDefer && job.ellipseInside > 0.0);
  float tileFull = 0.0f;
  if (Deferred()) {
    job.tile = TileCopy(*tiles, wantFull ? &tileFull : nullptr);
  } else {
    job.tile = tiles->CurrentTile();
    if (wantFull) tileFull = tiles->CurrentFullRadius();
  }
  if (passes && job.ellipseFull > 0.0) job.tileFull = tileFull;
  if (mayCount) {
    // A stamp counts its passes where it surely gives its whole alpha (see LayStamp: the tile's full texels less
    // 1.4143, at 63 texels over the stamp's width), if that part is wide enough to pay for the count. Where it is
    // a small part of the stamp (a soft tip), the rest, laid at every stamp, costs the most: such a stamp defers
    // its rows instead, which makes that rest cheaper.
    const double full = std::min(job.ellipseFull, (static_cast<double>(job.tileFull) - 1.4143) * 2.0 * radius / 63.0);
    if (full >= kCountStamp && !(mayDefer && full < kCountShare * radius)) {
      job.skips = job.counted = true;
    } else {
      job.ellipseFull = 0.0;
      job.tileFull = 0.0f;
      if (radius < kClipStamp) job.reach = HUGE_VAL;
    }
  }
  if (mayDefer && !job.skips && std::isfinite(job.reach)) {
    job.defers = true;
    job.tileFull = job.ellipseInside > 0.0 ? tileFull : 0.0f;
  }
  if (Deferred()) {
    stampJobs_.push_back(job);
    Queue(kWorkStamp | static_cast<std::uint32_t>(stampJobs_.size() - 1), y0, y1);
    return;
  }
  LayStamp(job, 0, sampleHeight_ - 1);
}

const std::uint8_t* BrushCanvas::TileCopy(BrushTileCache& tiles, float* fullRadius) {
  const int slot = tiles.CurrentSlot();
  const Kvo3BrushDetail* detail = tiles.SlotDetail(slot);
  const int index = tiles.SlotIndex(slot);
  auto found = [&](TileCopyEntry& e) {
    if (fullRadius) {
      if (e.fullRadius < 0.0f) e.fullRadius = tiles.CurrentFullRadius();
      *fullRadius = e.fullRadius;
    }
    return e.bytes.get();
  };
  if (!tileCopies_.empty() && tileCopies_.back().detail == detail && tileCopies_.back().index == index)
    return found(tileCopies_.back());
  for (TileCopyEntry& e : tileCopies_) {
    if (e.detail == detail && e.index == index) {
      std::swap(e, tileCopies_.back());  // the last one used is looked at first
      return found(tileCopies_.back());
    }
  }
  TileCopyEntry e;
  e.detail = detail;
  e.index = index;
  e.bytes = std::make_unique<std::uint8_t[]>(BrushTileCache::kTileBytes);
  std::copy(tiles.CurrentTile(), tiles.CurrentTile() + BrushTileCache::kTileBytes, e.bytes.get());
  tileCopies_.push_back(std::move(e));
  return found(tileCopies_.back());
}

// The tile covers the square of side 2 radius around the centre, turned with the stroke: offsets are turned back by
// the rotation, then read as tile fractions (columns right, rows down).
//
// A row is laid only within the stamp's reach, and where the stamp may pass over the row's full run, on either side
// of it. A sample of the run holds the key at a coverage c (and depth e) with c above the run's coverage, or equal
// to it with e no larger than the run's depth; the stamp gives it at most its alpha, no more than the run's
// coverage: below c the sample keeps its coverage and depth, and on a tie its depth is no nearer than e. What it
// would still add, alpha x 0 to the colour sums and its value to the weight, is lost in the finish, where a stroke
// sample's colour sums are scaled by coverage / weight, which stays finite (the weight is at least the coverage).
// The samples where the stamp gives its whole alpha then hold coverage above it, or equal at a depth up to the
// stamp's: the run that takes in what the stamp passed over grows to them, and takes the stamp's alpha and depth.
//
// A stamp that ties the run's coverage at a nearer depth would make the depth of the samples it gives its whole
// alpha nearer. It passes over the part of the run where it surely does (the tile sampled there reads four full
// texels, and the ellipse is past its ramp, both with a sample to spare), and leaves a note: once the stroke is
// finished, every sample of the note that still holds the run's coverage takes the note's depth if it is nearer.
// Coverage only grows, so a sample at that coverage when finished held it since the note, and every depth it took
// since came from a tie, where the smallest wins in any order.
void BrushCanvas::LayStamp(const StampJob& job, int yLo, int yHi) {
  const float inv = 0.5f / job.radius;
  const float c = job.rotation.x, s = job.rotation.y;
  const Point2 centre = job.centre;
  TileSampler sampler(job.tile);
  const int y0 = std::max(job.y0, yLo), y1 = std::min(job.y1, yHi);
  const bool clip = std::isfinite(job.reach);
  if (!clip && !job.skips) {
    // A small stamp (or a stretched one that passes over nothing): its whole square.
    for (int y = y0; y <= y1; ++y) {
      const float dy = static_cast<float>(y) + 0.5f - centre.y;
      const float dx0 = static_cast<float>(job.x0) + 0.5f - centre.x;
      sampler.SetStart(0.5f + (c * dx0 - s * dy) * inv, 0.5f + (s * dx0 + c * dy) * inv);
      sampler.SetStep(c * inv, s * inv);
      for (int x = job.x0; x <= job.x1; ++x) {
        const float tile = sampler.Sample();
        if (tile * job.alpha == 0.0f) continue;
        const float dx = static_cast<float>(x) + 0.5f - centre.x;
        const Point2 tip = job.frame.ToTip(c * dx - s * dy, s * dx + c * dy);
        const float value = tile * job.alpha * EllipseCoverage(tip.x, tip.y, job.radius, k_, job.sx, job.sy);
        if (value > 0.0f) AddSampleAt(x, y, job.color, value, job.depth, job.key);
      }
    }
    return;
  }
  const double reach2 = clip ? job.reach * job.reach : 0.0;
  const double cx = static_cast<double>(centre.x) - 0.5;
  // Tile positions closer than this to the tile's centre (texels) read four full texels.
  const double tileFull = static_cast<double>(job.tileFull) - 1.4143;
  for (int y = y0; y <= y1; ++y) {
    const double ry = static_cast<double>(y) + 0.5 - centre.y;
    int xa = job.x0, xb = job.x1;
    if (clip) {
      if (ry * ry >= reach2) continue;
      const double half = std::sqrt(reach2 - ry * ry);
      xa = static_cast<int>(std::max(static_cast<double>(job.x0), std::floor(cx - half)));
      xb = static_cast<int>(std::min(static_cast<double>(job.x1), std::ceil(cx + half)));
      if (xa > xb) continue;
    }
    const float dy = static_cast<float>(y) + 0.5f - centre.y;
    const float dx0 = static_cast<float>(job.x0) + 0.5f - centre.x;
    sampler.SetStart(0.5f + (c * dx0 - s * dy) * inv, 0.5f + (s * dx0 + c * dy) * inv);
    sampler.SetStep(c * inv, s * inv);

    // The part of the row's run the stamp passes over: passLo..passHi (empty when passLo > passHi).
    FullRun& run = fullRuns_[static_cast<std::size_t>(y)];
    int passLo = xb + 1, passHi = xb;
    bool note = false;
    if (job.skips && run.lo <= run.hi && run.key == job.key) {
      const bool beats = job.alpha < run.coverage || (job.alpha == run.coverage && job.depth >= run.depth);
      if (beats && !job.counted) {
        passLo = std::max(run.lo, xa);
        passHi = std::min(run.hi, xb);
      } else if (tileFull > 0.0 &&
                 (beats || (job.alpha == run.coverage &&
                            (run.notes < 0 || (run.noteKey == job.key && run.noteCoverage == job.alpha))))) {
        // Where the stamp surely gives its whole alpha: inside the ellipse's full part and where the tile reads
        // full texels.
        int lo = 0, hi = -1;
        if (SurelyFullSpan(sampler, job.ellipseFull, ry, cx, job.x0, xa, xb, tileFull, lo, hi)) {
          passLo = std::max(run.lo, lo);
          passHi = std::min(run.hi, hi);
          note = !beats;
        }
      }
      if (passLo > passHi) {
        passLo = xb + 1;
        passHi = xb;
        note = false;
      } else if (job.counted) {
        CountPasses(y, run, job, passLo, passHi);
      }
    }
    // For a deferring stamp, fullLo..fullHi: where it surely gives its whole alpha, worked out as for a note.
    int fullLo = xb + 1, fullHi = xb;
    if (job.defers && tileFull > 0.0)
      SurelyFullSpan(sampler, job.ellipseInside, ry, cx, job.x0, xa, xb, tileFull, fullLo, fullHi);
    if (xa > job.x0) sampler.Skip(xa - job.x0);
    // Samples insideLo..insideHi lie where the ellipse surely covers fully (EllipseCoverage is 1 there, as the
    // passes above rely on): their value is the tile's times the alpha, without working the ellipse out.
    int insideLo = xb + 1, insideHi = xb;
    if (const double i2 = job.ellipseInside * job.ellipseInside - ry * ry; i2 > 0.0) {
      const double half = std::sqrt(i2);
      insideLo = static_cast<int>(std::max(static_cast<double>(xa), std::ceil(cx - half) + 1.0));
      insideHi = static_cast<int>(std::min(static_cast<double>(xb), std::floor(cx + half) - 1.0));
    }
    // The row's touched columns and the band's rows are kept up to date once per row, for the samples laid.
    int laidLo = INT_MAX, laidHi = INT_MIN;
    // What the stamp gives sample x where the tile reads `tile` (0: nothing).
    auto valueOf = [&](int x, float tile) {
      if (tile * job.alpha == 0.0f) return 0.0f;
      if (x >= insideLo && x <= insideHi) return tile * job.alpha;
      const float dx = static_cast<float>(x) + 0.5f - centre.x;
      const Point2 tip = job.frame.ToTip(c * dx - s * dy, s * dx + c * dy);
      return tile * job.alpha * EllipseCoverage(tip.x, tip.y, job.radius, k_, job.sx, job.sy);
    };
    // The same with the sampler at x.
    auto valueAt = [&](int x) { return valueOf(x, sampler.Sample()); };
    // Lays sample x (the sampler at it); true when the stamp gives it its whole alpha.
    auto lay = [&](int x) {
      const float value = valueAt(x);
      if (value > 0.0f) {
        laidLo = std::min(laidLo, x);
        laidHi = x;
        AddToSample(x, y, job.color, value, job.depth, job.key);
      }
      return value == job.alpha;
    };
    struct Touched {
      BrushCanvas& canvas;
      int y;
      const int& lo;
      const int& hi;
      ~Touched() {
        if (lo <= hi) canvas.Touch(lo, hi, y);
      }
    } touched{*this, y, laidLo, laidHi};
    if (job.defers) {
      RowOps& r = rowOps_[static_cast<std::size_t>(y)];
      if (!r.ops.empty() && (r.key != job.key || r.ops.size() + 3 > kRowOps ||
                             r.vals.size() + static_cast<std::size_t>(xb - xa + 1) > kRowValues))
        FlushRowOps(y);
      // Counts the row holds come before this stamp.
      if (run.passLo <= run.passHi) TakeRowPasses(y, run);
      if (r.ops.capacity() == 0) {
        // Room for a good part of a batch at once: growing from nothing copies the lists over and over.
        r.ops.reserve(kRowOps / 4);
        r.vals.reserve(kRowValues / 4);
      }
      if (r.ops.empty()) {
        r.key = job.key;
        r.lo = xa;
        r.hi = xb;
      } else {
        r.lo = std::min(r.lo, xa);
        r.hi = std::max(r.hi, xb);
      }
      const RowOp base{0, -1, -1, 0.0f, job.depth, {job.color.r, job.color.g, job.color.b}};
      // Samples from..to one by one, as values; where the ellipse surely covers fully, the tile's times the alpha.
      auto values = [&](int from, int to) {
        if (from > to) return;
        RowOp op = base;
        op.lo = from;
        op.hi = to;
        op.vals = static_cast<std::int32_t>(r.vals.size());
        r.vals.resize(r.vals.size() + static_cast<std::size_t>(to - from + 1));
        float* out = r.vals.data() + op.vals - from;
        const int midLo = std::max(from, insideLo), midHi = std::min(to, insideHi);
        // The tile's samples first, then what the stamp makes of them.
        sampler.SampleRow(out + from, to - from + 1);
        int x = from;
        for (; x <= to && x < midLo; ++x) out[x] = valueOf(x, out[x]);
        for (; x <= midHi; ++x) out[x] *= job.alpha;
        for (; x <= to; ++x) out[x] = valueOf(x, out[x]);
        for (x = from; x <= to && !(out[x] > 0.0f); ++x) {
        }
        if (x > to) {
          // Values that add nothing: no op (the row would hold it untouched, past the stroke's finish).
          r.vals.resize(static_cast<std::size_t>(op.vals));
          return;
        }
        laidLo = std::min(laidLo, x);
        for (x = to; !(out[x] > 0.0f); --x) {
        }
        laidHi = x;
        r.ops.push_back(op);
      };
      if (fullLo > fullHi) {
        values(xa, xb);
      } else {
        values(xa, fullLo - 1);
        RowOp full = base;
        full.lo = fullLo;
        full.hi = fullHi;
        full.value = job.alpha;
        r.ops.push_back(full);
        sampler.Skip(fullHi - fullLo + 1);
        laidLo = std::min(laidLo, fullLo);
        laidHi = fullHi;
        values(fullHi + 1, xb);
      }
      KeepOpBudget(y);
      continue;
    }
    if (!job.skips) {
      for (int x = xa; x <= xb; ++x) lay(x);
      continue;
    }
    if (passLo > passHi) {
      // The longest streak of samples given the whole alpha becomes the run, or joins it.
      int streak = xa, bestLo = 0, bestHi = -1;
      for (int x = xa; x <= xb; ++x) {
        if (!lay(x)) {
          streak = x + 1;
        } else if (x - streak > bestHi - bestLo) {
          bestLo = streak;
          bestHi = x;
        }
      }
      if (bestLo > bestHi) continue;
      bands_[static_cast<std::size_t>(y) >> bandShift_].runs = true;
      if (run.lo <= run.hi && run.key == job.key && job.alpha <= run.coverage && bestHi + 1 >= run.lo &&
          bestLo <= run.hi + 1) {
        if (job.alpha < run.coverage) {
          run.coverage = job.alpha;
          run.depth = job.depth;
        } else {
          run.depth = std::max(run.depth, job.depth);
        }
        run.lo = std::min(run.lo, bestLo);
        run.hi = std::max(run.hi, bestHi);
      } else {
        run.lo = bestLo;
        run.hi = bestHi;
        run.key = job.key;
        run.coverage = job.alpha;
        run.depth = job.depth;
      }
      continue;
    }
    // Passing over the run: the streaks that reach it from either side join it.
    int lo = xa;
    for (int x = xa; x < passLo; ++x)
      if (!lay(x)) lo = x + 1;
    sampler.Skip(passHi - passLo + 1);
    int hi = passHi;
    for (int x = passHi + 1; x <= xb; ++x)
      if (lay(x) && hi == x - 1) hi = x;
    run.lo = std::min(run.lo, lo);
    run.hi = std::max(run.hi, hi);
    if (note) {
      // The run keeps its depth: samples it held beyond the note may lie deeper than the stamp.
      Band& band = bands_[static_cast<std::size_t>(y) >> bandShift_];
      if (run.noteCount >= kNotesPerRow) ApplyDepthNotes(band, y, run);
      const DepthNote n{passLo, passHi, job.depth, run.notes};
      if (band.freeNotes >= 0) {
        run.notes = band.freeNotes;
        band.freeNotes = band.notes[static_cast<std::size_t>(band.freeNotes)].next;
        band.notes[static_cast<std::size_t>(run.notes)] = n;
      } else {
        band.notes.push_back(n);
        run.notes = static_cast<std::int32_t>(band.notes.size() - 1);
      }
      ++run.noteCount;
      run.noteKey = job.key;
      run.noteCoverage = job.alpha;
    } else {
      run.coverage = job.alpha;
      run.depth = job.depth;
    }
  }
}

// The row's counted passes all add the same values to the same key: passes of other values are taken into the
// sums first, and so are the row's counts before one could overflow.
void BrushCanvas::CountPasses(int y, FullRun& run, const StampJob& job, int lo, int hi) {
  if (run.passLo <= run.passHi &&
      (run.passKey != job.key ||
       std::bit_cast<std::uint32_t>(run.passAlpha) != std::bit_cast<std::uint32_t>(job.alpha) ||
       std::bit_cast<std::uint32_t>(run.passValue[0]) != std::bit_cast<std::uint32_t>(job.passValue[0]) ||
       std::bit_cast<std::uint32_t>(run.passValue[1]) != std::bit_cast<std::uint32_t>(job.passValue[1]) ||
       std::bit_cast<std::uint32_t>(run.passValue[2]) != std::bit_cast<std::uint32_t>(job.passValue[2]) ||
       run.passes >= UINT16_MAX))
    TakeRowPasses(y, run);
  if (run.passLo > run.passHi) {
    run.passLo = lo;
    run.passHi = hi;
    run.passKey = job.key;
    run.passAlpha = job.alpha;
    std::copy(job.passValue, job.passValue + 3, run.passValue);
    std::copy(job.passScale, job.passScale + 3, run.passScale);
  } else {
    run.passLo = std::min(run.passLo, lo);
    run.passHi = std::max(run.passHi, hi);
  }
  ++run.passes;
  std::uint16_t* counts = &passCounts_[static_cast<std::size_t>(y) * static_cast<std::size_t>(sampleWidth_)];
  for (int x = lo; x <= hi; ++x) ++counts[x];
}

// ---- the flat tip ----

void BrushCanvas::RasterizeFlatSpan(const SpanPoint& p0, const SpanPoint& p1, int key, const Kvo3BrushDrawParams& rec) {
  if (sampleWidth_ == 0) return;
  const float n = static_cast<float>(n_);
  const Point2 a(p0.x * n, p0.y * n), b(p1.x * n, p1.y * n);
  const Point2 delta = b - a;
  const float len = Length(delta);
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  const float r0 = TipDiameter(rec.strokeSize, edge_) * 0.5f * n;
  if (!(r0 > 0.0f)) return;
  float sx, sy;
  StretchScales(rec.strokeStretch, sx, sy);
  const TipFrame frame{rec.strokeAngleCos, rec.strokeAngleSin};
  const bool joint = hasLastStamp_ && a == lastStamp_;
  lastStamp_ = b;
  hasLastStamp_ = true;

  // T: the point of the ellipse whose tangent runs along the span (the frame is its own inverse).
  const Point2 dt = frame.ToTip(delta.x / len, delta.y / len);
  const float ea = r0 * sx, eb = r0 * sy;
  const Point2 nrm(-dt.y, dt.x);
  const float den = std::sqrt(ea * ea * nrm.x * nrm.x + eb * eb * nrm.y * nrm.y);
  const Point2 tt(ea * ea * nrm.x / den, eb * eb * nrm.y / den);
  const Point2 T = frame.ToTip(tt.x, tt.y);
  const float tLen = Length(T);
  const float det = delta.x * T.y - delta.y * T.x;
  if (!(std::fabs(det) > 0.0f)) return;

  // f: the widest the along-stroke size curve makes the tip on this span.
  float f = 1.0f;
  if (rec.sizeDampCurve) {
    const int points = std::max(2, 2 * static_cast<int>(std::min(len / n, 1.0e6f)));
    f = 0.0f;
    for (int i = 0; i < points; ++i) {
      const float u = p0.u + (p1.u - p0.u) * static_cast<float>(i) / static_cast<float>(points - 1);
      f = std::max(f, CurveAt(rec.sizeDampCurve, rec.drawTime, Clamp01(u)));
    }
    if (!(f > 0.0f)) return;
  }

  const float grow = f * r0 + 1.0f;
  const int x0 = std::max(ToCell(std::min(a.x, b.x) - grow), 0);
  const int x1 = std::min(ToCell(std::max(a.x, b.x) + grow), sampleWidth_ - 1);
  const int y0 = std::max(ToCell(std::min(a.y, b.y) - grow), 0);
  const int y1 = std::min(ToCell(std::max(a.y, b.y) + grow), sampleHeight_ - 1);
  if (x0 > x1 || y0 > y1) return;
  strokeBlack_ = false;  // flat spans keep no full runs; a stamp laid after one lays all it covers
  strokeCounts_ = false;

  FlatJob job;
  job.p0 = p0;
  job.p1 = p1;
  job.a = a;
  job.b = b;
  job.delta = delta;
  job.T = T;
  job.frame = frame;
  job.r0 = r0;
  job.sx = sx;
  job.sy = sy;
  job.tLen = tLen;
  job.invDet = 1.0f / det;
  job.f = f;
  // Along a row b changes linearly with x: only the columns where |b| <= f (and a sample either side, for
  // rounding) can be covered, which keeps a diagonal span from walking its whole bounding box.
  job.dbdx = -delta.y * job.invDet;
  job.x0 = x0;
  job.x1 = x1;
  job.y0 = y0;
  job.y1 = y1;
  job.key = key;
  job.joint = joint;
  job.needCamera = UsesCameraPoint(rec);
  job.maps = UsesMaps(rec);
  if (!job.maps) job.color = StampColor(rec);
  if (Deferred() && !job.maps) {
    if (needRec_ || recs_.empty()) {
      recs_.push_back(rec);
      needRec_ = false;
    }
    job.rec = static_cast<std::uint32_t>(recs_.size() - 1);
    flatJobs_.push_back(job);
    Queue(kWorkFlat | static_cast<std::uint32_t>(flatJobs_.size() - 1), y0, y1);
    return;
  }
  // Maps are read through the line scene's one shade context, set for this span: laid now, after what came before.
  Flush();
  LayFlat(job, rec, 0, sampleHeight_ - 1);
}

void BrushCanvas::LayFlat(const FlatJob& job, const Kvo3BrushDrawParams& rec, int yLo, int yHi) {
  const Point2 a = job.a, b = job.b, delta = job.delta, T = job.T;
  const SpanPoint& p0 = job.p0;
  const SpanPoint& p1 = job.p1;
  const float f = job.f, invDet = job.invDet, dbdx = job.dbdx, tLen = job.tLen;
  const int x0 = job.x0, x1 = job.x1;
  const int y0 = std::max(job.y0, yLo), y1 = std::min(job.y1, yHi);
  for (int y = y0; y <= y1; ++y) {
    int xa = x0, xb = x1;
    if (dbdx != 0.0f) {
      const float qy = static_cast<float>(y) + 0.5f - a.y;
      const float b0 = (delta.x * qy - delta.y * (static_cast<float>(x0) + 0.5f - a.x)) * invDet;
      float e0 = (-f - b0) / dbdx, e1 = (f - b0) / dbdx;
      if (e0 > e1) std::swap(e0, e1);
      xa = std::max(x0, x0 + ToCell(std::floor(e0)) - 1);
      xb = std::min(x1, x0 + ToCell(std::ceil(e1)) + 1);
    }
    for (int x = xa; x <= xb; ++x) {
      const Point2 q(static_cast<float>(x) + 0.5f - a.x, static_cast<float>(y) + 0.5f - a.y);
      const float al = (q.x * T.y - q.y * T.x) * invDet;
      const float be = (delta.x * q.y - delta.y * q.x) * invDet;
      if (std::fabs(be) > f || (al <= 0.0f && job.joint)) continue;
      const float tc = Clamp01(al);
      const float z = DepthAt(p0.z, p1.z, tc);
      const Point2 sample(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const Point3 cam = job.needCamera ? CameraPoint(sample, z) : Point3();
      float fs, fa;
      Factors(rec, -z, cam, p0.u + (p1.u - p0.u) * tc, fs, fa);
      if (job.maps) {
        SetMapSample(sample, p0, p1, tc, z, rec);
        fs *= SizeMapFactor(rec);
      }
      if (!(fs > 0.0f) || !(fa > 0.0f)) continue;
      float cover;
      if (al >= 0.0f && al <= 1.0f) {
        cover = EllipseCoverage(be * tLen, 0.0f, fs * tLen, k_, 1.0f, 1.0f);
      } else {
        const Point2 end = al < 0.0f ? a : b;
        const Point2 tip = job.frame.ToTip(sample.x - end.x, sample.y - end.y);
        cover = EllipseCoverage(tip.x, tip.y, fs * job.r0, k_, job.sx, job.sy);
      }
      if (cover > 0.0f) AddSampleAt(x, y, job.maps ? StampColor(rec) : job.color, fa * cover, -z, job.key);
    }
  }
}
