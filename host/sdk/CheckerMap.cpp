/*
 * Registers the checker map's class and parameter block through one static built on first use, and
 * evaluates the map through a short-lived CheckerSampler that ColorThrough, MonoThrough and
 * BumpThrough receive. The sampler turns (u, v) and an optional footprint into the share of color2
 * with Coverage, then blends the two slots, each a sub-map's colour or the stored colour.
 * ReadParams copies both colours from the parameter block into the fields the sampler reads.
 */
#include "host/sdk/CheckerMap.h"

#include <algorithm>
#include <cmath>

namespace {

struct Statics {
  HostTexmapClassDesc desc{"Checker", "CheckerMap", CHECKER_MAP_CLASS_ID,
                           []() -> HostTexmap* { return new CheckerMap; }};
  // The block's reference index is HostTexmap::kPBlockRef, and its parameters are added in the
  // constructor below.
  ParamBlockDesc2 block{0, "parameters", 0, &desc, P_AUTO_CONSTRUCT, HostTexmap::kPBlockRef};
  Statics() {
    block.AddParam(CheckerMap::kColor1, "color1", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(0.0f, 0.0f, 0.0f));
    block.AddParam(CheckerMap::kColor2, "color2", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
    block.AddParam(CheckerMap::kMap1, "map1", TYPE_TEXMAP, 0, 0);
    block.AddParam(CheckerMap::kMap2, "map2", TYPE_TEXMAP, 0, 0);
  }
};

Statics& TheStatics() {
  // A function-local static is built on its first call, so the descriptor exists before any
  // CheckerMap constructor asks for it.
  static Statics s;
  return s;
}

// The integral from 0 to x of the square wave that is 0 on [0, 1), 1 on [1, 2), and so on.
double SquareIntegral(double x) {
  // For x = 3.5: periods is 1, and the partial period adds 3.5 - 2 - 1 = 0.5, giving 1.5, the
  // wave's area over [0, 3.5].
  const double periods = std::floor(x * 0.5);
  return periods + std::max(0.0, x - 2.0 * periods - 1.0);
}

// The mean of that wave over [x - w/2, x + w/2].
float SquareMean(float x, float w) {
  // Widths near zero fall back to a point sample: 1 on odd unit intervals, including negative ones
  // such as floor(-1) = -1.
  if (!(w > 1.0e-6f)) return std::fmod(std::floor(x), 2.0f) != 0.0f ? 1.0f : 0.0f;
  const double half = 0.5 * w;
  // For x = 1 and w = 1 the window [0.5, 1.5] is half on 0 and half on 1, giving a mean of 0.5.
  return static_cast<float>((SquareIntegral(x + half) - SquareIntegral(x - half)) / w);
}

}  // namespace

ClassDesc2* GetCheckerMapDesc() {
  return &TheStatics().desc;
}

class CheckerSampler : public MapSampler {
 public:
  explicit CheckerSampler(CheckerMap& map) : map_(map) {}
  // A zero footprint makes Coverage a point sample.
  AColor Sample(ShadeContext& sc, float u, float v) override { return Mix(sc, CheckerMap::Coverage(u, v, 0, 0)); }
  AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) override {
    return Mix(sc, CheckerMap::Coverage(u, v, du, dv));
  }

 private:
  AColor Slot(ShadeContext& sc, int i, const Color& color) {
    Texmap* sub = map_.GetSubTexmap(i);
    // A slot without a sub-map is its stored colour, fully opaque.
    return sub ? sub->EvalColor(sc) : AColor(color, 1.0f);
  }
  AColor Mix(ShadeContext& sc, float t) {
    AColor c(0.0f, 0.0f, 0.0f, 0.0f);
    // A slot whose weight is zero is skipped, so its sub-map is not evaluated at all.
    if (t < 1.0f) c += Slot(sc, 0, map_.color1_) * (1.0f - t);
    if (t > 0.0f) c += Slot(sc, 1, map_.color2_) * t;
    return c;
  }
  CheckerMap& map_;
};

CheckerMap::CheckerMap() : HostTexmap(GetCheckerMapDesc(), true) {
  CacheDefaults();
}

CheckerMap::~CheckerMap() = default;

float CheckerMap::Coverage(float u, float v, float du, float dv) {
  // Two squares per tile along each axis; the board is the exclusive or of the two square waves, and for a box
  // filter the means of independent axes combine the same way.
  const float a = SquareMean(2.0f * u, 2.0f * du);
  const float b = SquareMean(2.0f * v, 2.0f * dv);
  // a + b - 2ab is exclusive or on 0 and 1 (1 and 0 give 1, 1 and 1 give 0) and blends partial
  // coverage: 0.5 and 0.5 give 0.5. The clamp catches rounding outside 0..1.
  return std::clamp(a + b - 2.0f * a * b, 0.0f, 1.0f);
}

void CheckerMap::ReadParams(TimeValue t, Interval& valid) {
  if (IParamBlock2* pb = GetParamBlock()) {
    // Each read may narrow valid to the span over which the colour holds.
    pb->GetValue(kColor1, t, color1_, valid);
    pb->GetValue(kColor2, t, color2_, valid);
  }
}

AColor CheckerMap::EvalColor(ShadeContext& sc) {
  CheckerSampler sampler(*this);
  return ColorThrough(sc, sampler);
}

float CheckerMap::EvalMono(ShadeContext& sc) {
  CheckerSampler sampler(*this);
  return MonoThrough(sc, sampler);
}

Point3 CheckerMap::EvalNormalPerturb(ShadeContext& sc) {
  CheckerSampler sampler(*this);
  return BumpThrough(sc, sampler);
}

int CheckerMap::NumSubTexmaps() {
  return 2;
}

Texmap* CheckerMap::GetSubTexmap(int i) {
  IParamBlock2* pb = GetParamBlock();
  // Slot 0 reads kMap1 and slot 1 reads kMap2; any other index, or a missing block, gives null.
  return pb && (i == 0 || i == 1) ? pb->GetTexmap(static_cast<ParamID>(kMap1 + i)) : nullptr;
}

void CheckerMap::SetSubTexmap(int i, Texmap* m) {
  IParamBlock2* pb = GetParamBlock();
  if (pb && (i == 0 || i == 1)) pb->SetValue(static_cast<ParamID>(kMap1 + i), 0, m);
}
