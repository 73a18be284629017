#pragma once
// EnvGradientMap: a sky for environments and reflections. The colour depends only on the direction the shading
// context looks in, sc.V() turned into world space (z up): "topColor" straight up, "horizonColor" on the horizon,
// "bottomColor" straight down, blended linearly in the elevation angle between them.
//
// As the renderer's environment it is evaluated with the background ray's direction as the view; as a material's
// reflection map, through ShadeContext::EvalEnvironMap with the reflected direction. It needs no coordinates.

#include "host/sdk/HostTexmap.h"

constexpr Class_ID ENV_GRADIENT_MAP_CLASS_ID(0x454E5647, 0x00000001);

class EnvGradientMap : public HostTexmap {
 public:
  enum : ParamID { kTopColor = 0, kHorizonColor = 1, kBottomColor = 2 };

  EnvGradientMap();
  ~EnvGradientMap() override;

  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;

  // The colour seen in world direction dir (need not be unit length; a zero direction sees the horizon).
  Color ColorInDirection(const Point3& dir) const;

 protected:
  void ReadParams(TimeValue t, Interval& valid) override;

 private:
  Color top_, horizon_, bottom_;
};

ClassDesc2* GetEnvGradientMapDesc();
