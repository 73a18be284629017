#pragma once
// NoiseMap: smooth two-dimensional noise over the map's coordinates, blending "color1" (where the noise is low)
// into "color2" (where it is high). "size" is the feature size in map units, "phase" moves through the noise
// (animate it for boiling), "levels" adds octaves of half the size and half the weight each (fractal noise).
//
// The mono value with the default black and white is the noise itself, in [0, 1]. Across wrapped tiles the noise
// runs on (it is not repeated per tile); filtered lookups drop octaves finer than the pixel footprint, which
// average out to the middle value instead of aliasing.

#include "host/sdk/HostTexmap.h"

constexpr Class_ID NOISE_MAP_CLASS_ID(0x4E4F4953, 0x00000001);

class NoiseMap : public HostTexmap {
 public:
  enum : ParamID { kColor1 = 0, kColor2 = 1, kSize = 2, kPhase = 3, kLevels = 4 };
  static constexpr int kMaxLevels = 10;

  NoiseMap();
  ~NoiseMap() override;

  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;

  // The blend factor in [0, 1] at unwrapped map coordinates (u, v); footprint 0 keeps every octave.
  float Value(float u, float v, float footprint) const;

 protected:
  void ReadParams(TimeValue t, Interval& valid) override;

 private:
  friend class NoiseSampler;
  Color color1_, color2_;
  float size_ = 0.25f;
  float phase_ = 0.0f;
  int levels_ = 3;
};

ClassDesc2* GetNoiseMapDesc();
