// The brush tip's shape: the disc of the Simple tip, the rim grooves, radial falloff (or a hollow ring) and tip map
// of the Normal tip, and the jittered dot grid of the Multiple tip. Everything is read from the tip values the caller
// gives (a copy of the tip cache for one time); nothing here writes, so tiles of one detail may be filled on several
// threads at once.

#include <cmath>
#include <cstdint>

#include "host/sdk/Noise.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/engine/SCTex.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;

float Fraction(std::uint32_t s) {
  return static_cast<float>(s) / 65536.0f;
}

// trunc of a grid coordinate, held to a range no tip reaches (a NaN from a degenerate cache counts as 0).
int TruncCell(float x) {
  if (!(x > -1.0e9f)) return x != x ? 0 : -1000000000;
  if (x > 1.0e9f) return 1000000000;
  return static_cast<int>(x);
}

// The key of a dot-grid cell index: itself when not negative, else |i + 65536|; taken mod 65536.
std::uint32_t CellKey(int i) {
  const std::int64_t k = i >= 0 ? i : std::llabs(static_cast<std::int64_t>(i) + 65536);
  return static_cast<std::uint32_t>(k & 0xFFFF);
}

}  // namespace

float TipShapeCurve(float x) {
  return (0.375f - (x - 0.5f) * (x - 1.5f) * (x + 0.5f)) * (4.0f / 3.0f);
}

float Kvo3BrushDetail::EvalTipShape(const BrushTipCache& c, float u, float v, int index) const {
  // Stamps other than the first turn and stretch by steps of the tip random walk from their table entry.
  const std::uint32_t s0 = 65535u - TipNoiseTableB(index);
  std::uint32_t s1 = 0;
  float angle = c.angle;
  if (index != 0) {
    s1 = TipLcg(s0);
    angle = (Fraction(s1) - 0.5f) * c.angleRnd + c.angle;
  }
  const float a = angle * kDegToRad;
  const float cs = std::cos(a), sn = std::sin(a);
  const float x = u - 0.5f, y = v - 0.5f;
  float m = 2.0f * (cs * x + sn * y);
  float l = 2.0f * (cs * y - sn * x);

  float stretch = c.stretch;
  if (index > 0) stretch = c.stretch * (1.0f - Fraction(TipLcg(s1)) * c.stretchRnd / 100.0f);
  if (stretch > 0.0f) {
    m *= 1.0f + 0.05f * stretch;
  } else if (stretch < 0.0f) {
    l *= 1.0f - 0.05f * stretch;
  }
  float r2 = m * m + l * l;

  // Grooves notch the rim: `grooveNum` teeth around it, each bent by the host noise.
  if (c.type != kTipSimple && c.groove > 0.0f) {
    const float phi = std::atan2(m, l) + kPi;
    float g = (0.5f * noise1(4.0f * phi) + phi) / (2.0f * kPi) * static_cast<float>(c.grooveNum);
    g -= std::trunc(g);
    const float w = std::fabs(2.0f * g - 1.0f);
    const float depth = (noise1(10.0f * phi) + 1.25f) * w * w * w * c.groove;
    r2 *= 1.0f + 0.0125f * depth;
    m *= 1.0f - 0.0025f * depth;
    l *= 1.0f - 0.0025f * depth;
  }
  if (!(r2 < 1.0f)) return 0.0f;
  if (c.type == kTipSimple) return 1.0f;

  // Radial falloff between the squared radii dampStart and dampEnd; with the end inside the start the tip is a
  // ring, empty up to the end radius. The inverse range is used only where the two differ.
  const float S = c.dampStartSq, E = c.dampEndSq;
  float cover = 1.0f;
  if (E >= S) {
    if (r2 > E) {
      cover = 0.0f;
    } else if (r2 > S) {
      cover = TipShapeCurve(1.0f - (r2 - S) * c.dampInvRange);
    }
  } else {
    if (r2 < E) {
      cover = 0.0f;
    } else if (r2 < S) {
      cover = TipShapeCurve(1.0f - (S - r2) * c.dampInvRange);
    }
  }

  if (c.mapEnable && maps_[0]) {
    const float o = c.mapOpacity / 100.0f;
    SCTex sc;
    sc.uvw = sc.point = Point3((m + 1.0f) * 0.5f, (l + 1.0f) * 0.5f, 0.0f);
    cover *= maps_[0]->EvalMono(sc) * o + (1.0f - o);
  }
  if (c.type == kTipMultiple && cover > 0.0f) cover *= MultipleCoverage(c, m, l, index);
  return cover;
}

float Kvo3BrushDetail::MultipleCoverage(const BrushTipCache& c, float m, float l, int index) const {
  float x = m, y = l;
  if (index > 0) {
    const std::uint32_t a = TipLcg(TipNoiseTableB(index));
    const std::uint32_t b = TipLcg(a);
    x += (Fraction(a) - 0.5f) * 256.0f;
    y += (Fraction(b) - 0.5f) * 256.0f;
  }
  // The unit tip radius is 50 units of the dot grid.
  const float X = 50.0f * x, Y = 50.0f * y;
  const float invW = 1.0f / c.cellWidth, invH = 1.0f / c.cellHeight;
  const int i0 = TruncCell((X - c.cellWidth - c.dotReach) * invW + 0.5f);
  const int i1 = TruncCell((X + c.cellWidth + c.dotReach) * invW + 0.5f);
  const int j0 = TruncCell((Y - c.cellHeight - c.dotReach) * invH + 0.5f);
  const int j1 = TruncCell((Y + c.cellHeight + c.dotReach) * invH + 0.5f);
  float sum = 0.0f;
  for (int i = i0; i < i1 && sum < 1.0f; ++i) {
    for (int j = j0; j < j1; ++j) {
      if (sum >= 1.0f) break;
      sum += DotCoverage(c, X, Y, i, j, index);
    }
  }
  return sum >= 1.0f ? 1.0f : sum;
}

float Kvo3BrushDetail::DotCoverage(const BrushTipCache& c, float X, float Y, int i, int j, int index) const {
  const std::uint32_t ki = CellKey(i), kj = CellKey(j);
  const std::uint32_t h = TipNoiseTableA(static_cast<int>(ki)) * TipNoiseTableB(static_cast<int>(kj)) +
                          TipNoiseTableA(index) + TipNoiseTableB(static_cast<int>(ki)) +
                          TipNoiseTableA(static_cast<int>(kj));
  const std::uint32_t s1 = TipLcg(h), s2 = TipLcg(s1), s3 = TipLcg(s2);
  const float dx = ((Fraction(s1) - 0.5f) * c.hSpaceRnd / 100.0f + static_cast<float>(i)) * c.cellWidth - X;
  const float dy = ((Fraction(s2) - 0.5f) * c.vSpaceRnd / 100.0f + static_cast<float>(j)) * c.cellHeight - Y;
  const float d2 = dx * dx + dy * dy;
  const float rr = (Fraction(s3) - 0.5f) * c.sizeRnd * 0.02f;
  const float R = (rr + c.dotSpread) * c.size;
  if (d2 > R * R) return 0.0f;
  const float q = d2 / (R * R);
  float t = (rr + 1.0f) * c.edgeSoftness * c.edgeSoftness;
  if (c.edgeSoftness < 0.0f) t = -t;
  if (q > t) return 1.0f - TipShapeCurve(std::sqrt((q - t) / (1.0f - t)));
  return 1.0f;
}
