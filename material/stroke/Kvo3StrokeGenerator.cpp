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

}  // namespace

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

AColor Kvo3Stroke::SampleCells(TimeValue t, ShadeContext& sc, Point2 p, int frameStep) {
  const StrokeSettings& s = cache_;
  Color c0 = s.baseColor;
  if (s.mapEnable && map_) {
    const AColor m = map_->EvalColor(sc);
    const float f = s.mapOpacity * 0.01f;
    c0 = c0 * (1.0f - m.a * f) + Color(m.r, m.g, m.b) * f;
  }
  if (s.width == kSolidWidth) return AColor(c0, 1.0f);

  const float W = s.cellW, H = s.cellH;
  const int jStart = CellNumber((p.x - W - s.marginX) * (1.0f / W));
  const int jEnd = CellNumber((p.x + W + s.marginX) * (1.0f / W));
  const int iStart = CellNumber((p.y - H - s.marginY) * (1.0f / H));
  const int iEnd = CellNumber((s.marginY + H + p.y) * (1.0f / H));
  if (jStart >= jEnd) return AColor(0.0f, 0.0f, 0.0f, 0.0f);

  const std::uint32_t stepSeed = StrokeTableA(static_cast<std::uint32_t>(frameStep) & 0xFFFFu);
  float sumR = 0.0f, sumG = 0.0f, sumB = 0.0f, sumA = 0.0f, cover = 0.0f;
  for (int j = jStart; j < jEnd; ++j) {
    const std::uint32_t ta = StrokeTableA(StrokeTableIndex(j));
    for (int i = iStart; i < iEnd; ++i) {
      // Unsigned: (TA + 1) x TB reaches 65536 x 65535.
      const std::uint32_t seed = ((ta + 1u) * StrokeTableB(StrokeTableIndex(i)) + stepSeed + ta) & 0xFFFFu;
      const float a = StrokeCoverage(t, p, j, i, seed);
      if (!(a > 0.0f)) continue;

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
  }
  if (sumA > 0.0f && sumA != 1.0f) return AColor(sumR / sumA, sumG / sumA, sumB / sumA, cover);
  return AColor(sumR, sumG, sumB, cover);
}

float Kvo3Stroke::StrokeCoverage(TimeValue t, Point2 p, int j, int i, std::uint32_t seed) const {
  const StrokeSettings& s = cache_;
  const std::uint32_t s1 = StrokeRandomStep(seed);
  const std::uint32_t s2 = StrokeRandomStep(s1);
  const std::uint32_t s3 = StrokeRandomStep(s2);
  const std::uint32_t s4 = StrokeRandomStep(s3);
  const std::uint32_t s5 = StrokeRandomStep(s4);
  const std::uint32_t s6 = StrokeRandomStep(s5);
  const std::uint32_t s7 = StrokeRandomStep(s6);
  auto centred = [](std::uint32_t r) { return StrokeRandomFraction(r) - 0.5f; };

  const float cx = (centred(s1) * s.hRnd * 0.01f + static_cast<float>(j) + 0.5f) * s.cellW;
  const float cy = (centred(s2) * s.vRnd * 0.01f + static_cast<float>(i) + 0.5f) * s.cellH;
  const float theta = centred(s3) * s.angleRnd * 0.99f * kStrokeDegToRad;
  const float ct = std::cos(theta), st = std::sin(theta);
  const float qx = p.x - cx, qy = p.y - cy;
  const float along = qx * ct + qy * st;
  const float across = std::fabs(qy * ct - qx * st);

  const float r = centred(s4) * s.widthRnd * 0.02f;
  float h = (r + s.widthFactor) * s.width;
  if (across > h || !(h > 0.0f)) return 0.0f;  // a stroke of no width covers nothing

  const float l = (centred(s5) * s.lengthRnd * 0.02f + 1.0f) * s.length * 0.5f;
  const float D = l + h;
  const float absAlong = std::fabs(along);
  if (absAlong > D) return 0.0f;

  float E = 0.0f;
  if (absAlong > l) {
    E = (absAlong - l) * (absAlong - l) + across * across;
    if (E > h * h) return 0.0f;
  }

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
