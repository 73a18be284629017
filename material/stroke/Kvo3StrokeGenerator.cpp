// The stroke pattern itself: from the coordinates the generator hands the samplers to stroke space, the cells
// around the point, and the coverage and colour of each cell's stroke. Runs on render threads; reads only the
// cached settings, the seed tables and the curves.

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/sdk/ICurve.h"
#include "host/sdk/Noise.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/StdUVGen.h"
#include "material/stroke/Kvo3Stroke.h"
#include "material/stroke/StrokeRandom.h"

namespace {

// Stroke sizes are in units of 1/480 of the image height for screen coordinates.
constexpr float kPatternUnits = 480.0f;

// trunc(v) as an int; values beyond what a cell number can be (huge coordinates, a tiny scale) are held to a
// bound far inside int, so both ends of a range then meet and no cell is visited.
int CellNumber(float v) {
  constexpr float kBound = 1.0e9f;
  if (!(v > -kBound)) return -1000000000;
  if (!(v < kBound)) return 1000000000;
  return static_cast<int>(std::trunc(v));
}

// The cells a sample at (x, y) visits: columns jStart..jEnd-1, rows iStart..iEnd-1. Every bound is a chain of
// roundings that never decrease and a truncation, so it never decreases as x or y grows: the cells of all points of
// a box lie within the bounds taken at its two corners.
struct CellWindow {
  int jStart, jEnd, iStart, iEnd;
};

// Inlined: a call costs ordinary strokes a few percent of a sample.
[[gnu::always_inline]] inline CellWindow WindowAt(const StrokeSettings& s, float x, float y) {
  const float W = s.cellW, H = s.cellH;
  return CellWindow{CellNumber((x - W - s.marginX) * (1.0f / W)), CellNumber((x + W + s.marginX) * (1.0f / W)),
                    CellNumber((y - H - s.marginY) * (1.0f / H)), CellNumber((s.marginY + H + y) * (1.0f / H))};
}

std::uint32_t CellSeed(std::uint32_t ta, int i, std::uint32_t stepSeed) {
  // Unsigned: (TA + 1) x TB reaches 65536 x 65535.
  return ((ta + 1u) * StrokeTableB(StrokeTableIndex(i)) + stepSeed + ta) & 0xFFFFu;
}

// The place, direction and width of the stroke of cell (j, i) before any damping, and the last generator value drawn
// (the half-length comes from it, when the width leaves the point inside).
struct StrokeShape {
  float cx, cy;  // centre
  float ct, st;  // direction
  float r;       // width randomness
  float h;       // half-width
  std::uint32_t s5;
};

float Centred(std::uint32_t r) {
  return StrokeRandomFraction(r) - 0.5f;
}

// The half-length of the stroke's core.
float HalfLength(const StrokeSettings& s, const StrokeShape& k) {
  return (Centred(k.s5) * s.lengthRnd * 0.02f + 1.0f) * s.length * 0.5f;
}

StrokeShape ShapeOf(const StrokeSettings& s, int j, int i, std::uint32_t seed) {
  const std::uint32_t s1 = StrokeRandomStep(seed);
  const std::uint32_t s2 = StrokeRandomStep(s1);
  const std::uint32_t s3 = StrokeRandomStep(s2);
  const std::uint32_t s4 = StrokeRandomStep(s3);
  StrokeShape k;
  k.cx = (Centred(s1) * s.hRnd * 0.01f + static_cast<float>(j) + 0.5f) * s.cellW;
  k.cy = (Centred(s2) * s.vRnd * 0.01f + static_cast<float>(i) + 0.5f) * s.cellH;
  const float theta = Centred(s3) * s.angleRnd * 0.99f * kStrokeDegToRad;
  k.ct = std::cos(theta);
  k.st = std::sin(theta);
  k.r = Centred(s4) * s.widthRnd * 0.02f;
  k.h = (k.r + s.widthFactor) * s.width;
  k.s5 = StrokeRandomStep(s4);
  return k;
}

// Whether the stroke k may cover some point of the square of centre (mx, my) and half-side half. StrokeCoverage
// covers a point p only when its float along and across (from q = p - (cx, cy)) are within l + h and h. Each is
// two products of q (itself rounded once) with the direction, added: at most three roundings per term, so each is
// off its exact value by under 5u |q| (u = 2^-24), and |q| <= l + h + h plus that error. The test below asks of
// the exact values, with eps = 4e-6 (l + h + ...) of room (about 67u times l + h): the float tests imply the exact
// ones within eps, so whatever this rejects StrokeCoverage rejects too. The other terms of eps cover the double
// arithmetic here (rounding relative to the coordinates' size) and a different rounding of the centre or direction
// should the compiler fuse operations differently in StrokeCoverage. Exact for any convex pair: the boxes
// (stroke and square) are apart if and only if they are apart along one of the four edge directions.
bool MayCover(const StrokeShape& k, float l, double mx, double my, double half) {
  const double D = static_cast<double>(l) + k.h;
  const double eps =
      4e-6 * (std::fabs(D) + k.h + std::fabs(static_cast<double>(k.cx)) + std::fabs(static_cast<double>(k.cy)) + half) +
      1e-30;
  const double A = D + eps, B = static_cast<double>(k.h) + eps;
  const double c = std::fabs(static_cast<double>(k.ct)), sn = std::fabs(static_cast<double>(k.st));
  const double dx = mx - k.cx, dy = my - k.cy;
  if (std::fabs(dx) > half + A * c + B * sn) return false;
  if (std::fabs(dy) > half + A * sn + B * c) return false;
  if (std::fabs(dx * k.ct + dy * k.st) > A + half * (c + sn)) return false;
  if (std::fabs(dy * k.ct - dx * k.st) > B + half * (c + sn)) return false;
  return true;
}

}  // namespace

bool StrokeMayCoverSquare(const StrokeSettings& s, int j, int i, std::uint32_t seed, double mx, double my,
                          double half) {
  const StrokeShape k = ShapeOf(s, j, i, seed);
  return k.h > 0.0f && MayCover(k, HalfLength(s, k), mx, my, half);
}

float PlanStrokeTileSize(const StrokeSettings& s) {
  if (s.width == Kvo3Stroke::kSolidWidth) return 0.0f;
  const double W = s.cellW, H = s.cellH;
  if (!(W > 0.0 && H > 0.0) || !std::isfinite(W * H) || !std::isfinite(s.marginX + s.marginY)) return 0.0f;
  // Cells a sample visits, and a tile of side t.
  auto cells = [&](double t) {
    return ((2.0 * W + 2.0 * s.marginX + t) / W + 1.0) * ((2.0 * H + 2.0 * s.marginY + t) / H + 1.0);
  };
  const double visited = cells(0.0);
  if (visited < 256.0) return 0.0f;
  // The cells a tile keeps: a stroke touches the square when its centre lies within the square grown by the stroke
  // (a box of 2(l + h) by 2h at any angle), an area under a b + t^2 + sqrt(2) t (a + b); one centre per cell.
  const double lMax = 0.5 * s.length * (1.0 + s.lengthRnd * 0.01);
  const double hMax = s.width * (s.widthFactor + s.widthRnd * 0.01);
  const double a = 2.0 * (lMax + hMax), b = 2.0 * hMax;
  // A sample's cost: the tile's cells, and the work of finding them shared by the samples of a tile, taking one
  // sample per unit of area (a 640 x 480 render at scale 1 has one per pixel).
  float best = 0.0f;
  double bestCost = visited * 0.5;  // a tile must at least halve the work
  for (int k = -4; k <= 8; ++k) {
    const double t = std::ldexp(1.0, k);
    const double kept = (a * b + t * t + 1.41421357 * t * (a + b)) / (W * H) + 1.0;
    if (kept > StrokeTileCache::kSlotCells / 2) break;
    const double cost = kept + cells(t) / std::max(t * t, 1.0);
    if (cost < bestCost) {
      bestCost = cost;
      best = static_cast<float>(t);
    }
  }
  return best;
}

ICurve* Kvo3Stroke::DampCurve(int which) const {
  ICurveCtl* ctl = curves_[which];
  return ctl ? ctl->GetControlCurve(0) : nullptr;
}

Point2 Kvo3Stroke::PatternPoint(ShadeContext& sc, float u, float v, int frameStep, float scale) const {
  const StrokeSettings& s = cache_;
  const RenderGlobalContext* gc = sc.globContext;
  const bool inEditor = sc.InMtlEditor() != FALSE;
  const RenderInstance* inst = gc ? gc->GetRenderInstance(sc.NodeID()) : nullptr;
  const bool parallel = gc && gc->projType == kProjParallel;
  const Point3 pivot = inst ? inst->objToCam.GetTrans() : Point3(0.0f, 0.0f, 0.0f);

  // Centre: the middle of the frame, or the object's pivot as the camera sees it. Screen v runs bottom-up while
  // device y runs down, so the pivot's v is 1 - sy / height.
  float x = u - 0.5f;
  float y = v - 0.5f;
  if (s.origin == 1 && !inEditor && inst && gc->devWidth > 0 && gc->devHeight > 0) {
    float sx, sy;
    if (parallel) {
      sx = pivot.x * gc->xscale + gc->xc;
      sy = pivot.y * gc->yscale + gc->yc;
    } else {
      const float pz = pivot.z == 0.0f ? 1e-6f : pivot.z;
      sx = (1.0f / pz) * gc->xscale * pivot.x + gc->xc;
      sy = (1.0f / pz) * gc->yscale * pivot.y + gc->yc;
    }
    x = u - sx / static_cast<float>(gc->devWidth);
    y = v - (1.0f - sy / static_cast<float>(gc->devHeight));
  }

  // Aspect: screen coordinates run 0..1 across both sides of the frame; make the units square.
  const auto* std = dynamic_cast<const StdUVGen*>(uvGen_);
  if (gc && gc->devHeight > 0 && std && std->GetSlotType() == kMapSlotEnvironment)
    x *= static_cast<float>(gc->devWidth) * gc->devAspect / static_cast<float>(gc->devHeight);

  y = -y;

  // Surface offset: shifts the pattern with the point's place on the object, so it clings to a turning surface.
  if (sc.NodeID() != -1 && inst && gc && s.surface != 0.0f) {
    const Point3 o = sc.VectorFrom(sc.PObj(), REF_OBJECT);
    float radius = std::sqrt(std::max(inst->radsq, 0.0f));
    if (!parallel) radius *= sc.P().z;
    const float denom = static_cast<float>(gc->devHeight) * radius;
    // An object without extent (or no image height) has no offset to give.
    if (denom != 0.0f && std::isfinite(denom)) {
      const float e = o.z * s.surface * 0.01f / denom;
      x -= o.x * gc->xscale * e;
      y -= o.y * gc->yscale * e;
    }
  }

  // Pattern shift: every frame step puts the whole pattern in a new random place.
  const std::uint32_t r1 = StrokeRandomStep(StrokeTableA(static_cast<std::uint32_t>(frameStep) & 0xFFFFu));
  const std::uint32_t r2 = StrokeRandomStep(r1);
  x += (StrokeRandomFraction(r1) - 0.5f) * s.randomU * -2.0f;
  y += (StrokeRandomFraction(r2) - 0.5f) * s.randomV * -2.0f;

  float xr = s.cosA * x - s.sinA * y;
  float yr = s.sinA * x + s.cosA * y;

  // Depth scale: strokes shrink with the pivot's depth between the start and end depths.
  if (s.origin == 1 && !inEditor && inst) {
    const float d = -pivot.z;
    const float st = s.zScaleStart, en = s.zScaleEnd;
    constexpr float eps = 1e-5f;
    float factor = 1.0f;
    if (d > st && st < en)
      factor = (std::min(d, en) + eps) / (st + eps);
    else if (d < st && en < st)
      factor = (st + eps) / (std::max(d, en) + eps);
    xr *= factor;
    yr *= factor;
  }

  const float px = kPatternUnits * xr;
  return Point2(px * scale, (kPatternUnits * yr + px * px * s.bend * 1e-4f) * scale);
}

AColor Kvo3Stroke::EvalStroke(ShadeContext& sc, float u, float v, int frameStep, float scale) {
  return SampleCells(sc.CurTime(), sc, PatternPoint(sc, u, v, frameStep, scale), frameStep);
}

// The running mix of the strokes that cover a sample, in the order they are visited: their colours weighted by
// their coverage, and the coverage of all of them.
struct StrokeMix {
  const StrokeSettings& s;
  Color c0;
  float sumR = 0.0f, sumG = 0.0f, sumB = 0.0f, sumA = 0.0f, cover = 0.0f;

  void Add(std::uint32_t seed, float a) {
    Color col = c0;
    if (s.colorJitter) {
      const std::uint32_t q1 = StrokeRandomStep(seed + 900u);
      const std::uint32_t q2 = StrokeRandomStep(q1);
      const std::uint32_t q3 = StrokeRandomStep(q2);
      const float dR = (static_cast<float>(q3) / 32768.0f - 1.0f) * s.colorModR;
      const float dG = (static_cast<float>(q2) / 32768.0f - 1.0f) * s.colorModG;
      const float dB = (static_cast<float>(q1) / 32768.0f - 1.0f) * s.colorModB;
      if (s.colorModType == 1) {
        Color hsv = RGBtoHSV(c0);
        hsv.r += dR * 0.5f;
        hsv.g += dG;
        hsv.b += dB;
        while (hsv.r > 1.0f) hsv.r -= 1.0f;
        while (hsv.r < 0.0f) hsv.r += 1.0f;
        hsv.ClampMinMax();
        col = HSVtoRGB(hsv);
      } else {
        col = Color(c0.r + dR, c0.g + dG, c0.b + dB);
        col.ClampMinMax();
      }
    }
    sumR += col.r * a;
    sumG += col.g * a;
    sumB += col.b * a;
    sumA += a;
    cover = 1.0f - (1.0f - a) * (1.0f - cover);
  }

  AColor Result() const {
    if (sumA > 0.0f && sumA != 1.0f) return AColor(sumR / sumA, sumG / sumA, sumB / sumA, cover);
    return AColor(sumR, sumG, sumB, cover);
  }
};

AColor Kvo3Stroke::SampleCells(TimeValue t, ShadeContext& sc, Point2 p, int frameStep) {
  const StrokeSettings& s = cache_;
  Color c0 = s.baseColor;
  if (s.mapEnable && map_) {
    const AColor m = map_->EvalColor(sc);
    const float f = s.mapOpacity * 0.01f;
    c0 = c0 * (1.0f - m.a * f) + Color(m.r, m.g, m.b) * f;
  }
  if (s.width == kSolidWidth) return AColor(c0, 1.0f);

  const CellWindow w = WindowAt(s, p.x, p.y);
  if (w.jStart >= w.jEnd) return AColor(0.0f, 0.0f, 0.0f, 0.0f);

  StrokeMix mix{s, c0};
  if (tiles_ && SampleTile(t, p, frameStep, w.jStart, w.jEnd, w.iStart, w.iEnd, mix)) return mix.Result();
  const std::uint32_t stepSeed = StrokeTableA(static_cast<std::uint32_t>(frameStep) & 0xFFFFu);
  for (int j = w.jStart; j < w.jEnd; ++j) {
    const std::uint32_t ta = StrokeTableA(StrokeTableIndex(j));
    for (int i = w.iStart; i < w.iEnd; ++i) {
      const std::uint32_t seed = CellSeed(ta, i, stepSeed);
      const float a = StrokeCoverage(t, p, j, i, seed);
      if (a > 0.0f) mix.Add(seed, a);
    }
  }
  return mix.Result();
}

bool Kvo3Stroke::SampleTile(TimeValue t, Point2 p, int frameStep, int jStart, int jEnd, int iStart, int iEnd,
                            StrokeMix& mix) {
  // The tile's cells, in the same order, less those outside this sample's own cells. The cells left out cover no
  // point of the tile, so they would have added nothing.
  const float fx = std::floor(p.x * (1.0f / tileSize_)), fy = std::floor(p.y * (1.0f / tileSize_));
  constexpr auto kMax = static_cast<float>(StrokeTileCache::kMaxTile);
  if (!(std::fabs(fx) <= kMax && std::fabs(fy) <= kMax)) return false;
  const auto tx = static_cast<std::int32_t>(fx), ty = static_cast<std::int32_t>(fy);
  StrokeCellRef cells[StrokeTileCache::kSlotCells];
  const std::uint64_t key = StrokeTileCache::Key(tx, ty, frameStep);
  int n = tiles_->Find(key, cells);
  if (n == StrokeTileCache::kMiss) {
    tiles_->Store(key, cells, StrokeTileCache::kSeen);
    return false;
  }
  if (n == StrokeTileCache::kSeen) {
    n = TileCells(tx, ty, frameStep, cells);
    tiles_->Store(key, cells, n);
  }
  if (n < 0) return false;
  const std::uint32_t stepSeed = StrokeTableA(static_cast<std::uint32_t>(frameStep) & 0xFFFFu);
  for (int k = 0; k < n; ++k) {
    const StrokeCellRef c = cells[k];
    if (c.j < jStart || c.j >= jEnd || c.i < iStart || c.i >= iEnd) continue;
    const std::uint32_t seed = CellSeed(StrokeTableA(StrokeTableIndex(c.j)), c.i, stepSeed);
    const float a = StrokeCoverage(t, p, c.j, c.i, seed);
    if (a > 0.0f) mix.Add(seed, a);
  }
  return true;
}

int Kvo3Stroke::TileCells(std::int32_t tx, std::int32_t ty, int frameStep, StrokeCellRef* out) const {
  const StrokeSettings& s = cache_;
  const float side = tileSize_;
  // Tile numbers of at most 2^23 times a power of two: the corners are exact.
  const float x0 = static_cast<float>(tx) * side, y0 = static_cast<float>(ty) * side;
  const CellWindow lo = WindowAt(s, x0, y0), hi = WindowAt(s, x0 + side, y0 + side);
  const double half = 0.5 * side;
  const double mx = static_cast<double>(x0) + half, my = static_cast<double>(y0) + half;
  const std::uint32_t stepSeed = StrokeTableA(static_cast<std::uint32_t>(frameStep) & 0xFFFFu);
  int n = 0;
  for (int j = lo.jStart; j < hi.jEnd; ++j) {
    const std::uint32_t ta = StrokeTableA(StrokeTableIndex(j));
    for (int i = lo.iStart; i < hi.iEnd; ++i) {
      if (!StrokeMayCoverSquare(s, j, i, CellSeed(ta, i, stepSeed), mx, my, half)) continue;
      if (n == StrokeTileCache::kSlotCells) return StrokeTileCache::kTooMany;
      out[n++] = StrokeCellRef{j, i};
    }
  }
  return n;
}

float Kvo3Stroke::StrokeCoverage(TimeValue t, Point2 p, int j, int i, std::uint32_t seed) const {
  const StrokeSettings& s = cache_;
  const StrokeShape k = ShapeOf(s, j, i, seed);
  const float qx = p.x - k.cx, qy = p.y - k.cy;
  const float along = qx * k.ct + qy * k.st;
  const float across = std::fabs(qy * k.ct - qx * k.st);

  const float r = k.r;
  float h = k.h;
  if (across > h || !(h > 0.0f)) return 0.0f;  // a stroke of no width covers nothing

  const float l = HalfLength(s, k);
  const float D = l + h;
  const float absAlong = std::fabs(along);
  if (absAlong > D) return 0.0f;

  float E = 0.0f;
  if (absAlong > l) {
    E = (absAlong - l) * (absAlong - l) + across * across;
    if (E > h * h) return 0.0f;
  }

  const std::uint32_t s6 = StrokeRandomStep(k.s5);
  const std::uint32_t s7 = StrokeRandomStep(s6);
  float F = s.softStart;
  if (s.dampSizeEnable) {
    if (const ICurve* curve = DampCurve(0)) {
      const float I = along / D;
      const float K = std::clamp(
          (noise1(static_cast<float>(s6) + I) * (1.0f - I * I) * s.dampSizeRandom + I + 1.0f) * 0.5f, 0.0f, 1.0f);
      const float damp = std::max(curve->GetValue(t, K, TRUE), 0.0f);
      h *= damp;
      F *= damp;
    }
  }

  float d = E > 0.0f ? std::sqrt(E) : across;
  d = d / h;
  if (!(d <= 1.0f)) return 0.0f;  // also a stroke damped to nothing (h = 0)

  if (r < 0.0f) d = 1.0f - (1.0f - d) * (r + 1.0f);

  float a = 1.0f;
  if (d > F) {
    const float J = (d - F) / (1.0f - F);
    a = 1.0f - (0.375f - (J - 0.5f) * (J - 1.5f) * (J + 0.5f)) * 1.3333334f;
  }

  if (s.dampAlphaEnable) {
    if (const ICurve* curve = DampCurve(1)) {
      const float I = along / (l + h);
      const float K = std::clamp(
          (noise1(static_cast<float>(s7) + I) * (1.0f - I * I) * s.dampAlphaRandom + I + 1.0f) * 0.5f, 0.0f, 1.0f);
      a *= std::max(curve->GetValue(t, K, TRUE), 0.0f);
    }
  }
  return a;
}
