/*
 * Implements the Noise texture map: a class descriptor and parameter block built once, a sampler
 * that maps (u, v) to a colour, and a weighted sum of noise3 octaves. ReadParams copies the
 * block's values at a time into plain fields and corrects them; the evaluation methods only read
 * those fields through a NoiseSampler built on the stack per call. Phase is the third noise
 * coordinate, so changing it moves the pattern through depth rather than sliding it.
 */
#include "host/sdk/NoiseMap.h"

#include "host/sdk/Noise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMinSize = 1.0e-4f;

// The ranges here keep size at least kMinSize and levels within 1..kMaxLevels; ReadParams enforces
// the same limits on what it reads.
struct Statics {
  HostTexmapClassDesc desc{"Noise", "NoiseMap", NOISE_MAP_CLASS_ID, []() -> HostTexmap* { return new NoiseMap; }};
  ParamBlockDesc2 block{0, "parameters", 0, &desc, P_AUTO_CONSTRUCT, HostTexmap::kPBlockRef};
  Statics() {
    block.AddParam(NoiseMap::kColor1, "color1", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(0.0f, 0.0f, 0.0f));
    block.AddParam(NoiseMap::kColor2, "color2", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
    block.AddParam(NoiseMap::kSize, "size", TYPE_FLOAT, P_ANIMATABLE, 0).Default(0.25f).Range(kMinSize, 1.0e6f);
    block.AddParam(NoiseMap::kPhase, "phase", TYPE_FLOAT, P_ANIMATABLE, 0).Default(0.0f).Range(-1.0e6f, 1.0e6f);
    block.AddParam(NoiseMap::kLevels, "levels", TYPE_INT, 0, 0).Default(3).Range(1, NoiseMap::kMaxLevels);
  }
};

// A function-local static, so the descriptor and block are built once on first use, and that first
// construction is serialised across threads.
Statics& TheStatics() {
  static Statics s;
  return s;
}

}  // namespace

ClassDesc2* GetNoiseMapDesc() {
  return &TheStatics().desc;
}

// Tile numbers are added to u and v, so neighbouring tiles continue the noise instead of repeating
// it: tile (1, 0) at u 0.3 samples u 1.3.
class NoiseSampler : public MapSampler {
 public:
  explicit NoiseSampler(const NoiseMap& map) : map_(map) {}
  void SetTileNumbers(int iu, int iv) override {
    iu_ = iu;
    iv_ = iv;
  }
  AColor Sample(ShadeContext&, float u, float v) override { return Mix(Value(u, v, 0.0f)); }
  // The larger footprint side is passed on so Value can drop octaves finer than it; Sample passes
  // 0 and keeps every octave.
  AColor SampleFilter(ShadeContext&, float u, float v, float du, float dv) override {
    return Mix(Value(u, v, std::max(du, dv)));
  }

 private:
  float Value(float u, float v, float footprint) const {
    return map_.Value(u + static_cast<float>(iu_), v + static_cast<float>(iv_), footprint);
  }
  // t 0 gives color1 and 1 gives color2; alpha is always 1.
  AColor Mix(float t) const { return AColor(map_.color1_ * (1.0f - t) + map_.color2_ * t, 1.0f); }

  const NoiseMap& map_;
  int iu_ = 0;
  int iv_ = 0;
};

NoiseMap::NoiseMap() : HostTexmap(GetNoiseMapDesc(), true) {
  CacheDefaults();
}

NoiseMap::~NoiseMap() = default;

// Octave k has frequency 2^k and weight 1/2^k, and weight counts skipped octaves too, pulling the
// value toward 0.5 rather than rescaling the rest. With size 0.25, three levels and footprint
// 0.05, sizes 0.25 and 0.125 stay, 0.0625 falls below 0.1 and is skipped, and weight is 1.75. Each
// octave lies in [-1, 1], so sum/weight does too.
float NoiseMap::Value(float u, float v, float footprint) const {
  float sum = 0.0f, weight = 0.0f, f = 1.0f;
  for (int level = 0; level < levels_; ++level, f *= 2.0f) {
    weight += 1.0f / f;
    // An octave finer than the footprint averages to 0 over it: leave it out rather than alias.
    if (footprint > 0.0f && size_ / f < 2.0f * footprint) continue;
    sum += noise3(Point3(u * f / size_, v * f / size_, phase_)) / f;
  }
  return std::clamp(0.5f + 0.5f * sum / weight, 0.0f, 1.0f);
}

// Each GetValue narrows valid to the span over which its parameter holds at t. A negative size
// becomes its magnitude (-2 gives 2) and anything below kMinSize rises to it, keeping the division
// in Value finite.
void NoiseMap::ReadParams(TimeValue t, Interval& valid) {
  if (IParamBlock2* pb = GetParamBlock()) {
    pb->GetValue(kColor1, t, color1_, valid);
    pb->GetValue(kColor2, t, color2_, valid);
    pb->GetValue(kSize, t, size_, valid);
    pb->GetValue(kPhase, t, phase_, valid);
    pb->GetValue(kLevels, t, levels_, valid);
  }
  // Block writes do not clamp; a script may still store anything.
  size_ = std::isfinite(size_) ? std::max(std::fabs(size_), kMinSize) : 1.0f;
  if (!std::isfinite(phase_)) phase_ = 0.0f;
  levels_ = std::clamp(levels_, 1, kMaxLevels);
}

AColor NoiseMap::EvalColor(ShadeContext& sc) {
  // Each call builds its own sampler over this map's fields and hands it to ColorThrough; EvalMono
  // and EvalNormalPerturb do the same with MonoThrough and BumpThrough.
  NoiseSampler sampler(*this);
  return ColorThrough(sc, sampler);
}

float NoiseMap::EvalMono(ShadeContext& sc) {
  NoiseSampler sampler(*this);
  return MonoThrough(sc, sampler);
}

Point3 NoiseMap::EvalNormalPerturb(ShadeContext& sc) {
  NoiseSampler sampler(*this);
  return BumpThrough(sc, sampler);
}
