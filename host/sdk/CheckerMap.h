#pragma once
// CheckerMap: a two-by-two checkerboard per tile of its coordinates — "color1" (or "map1") on the squares at the
// bottom left and top right of the tile, "color2" (or "map2") on the other two. A sub-map in a slot replaces that
// slot's colour. Filtered lookups average the board over the pixel footprint exactly (a box filter), so edges
// antialias instead of flickering; the bump is the slope of that mono value.

#include "host/sdk/HostTexmap.h"

constexpr Class_ID CHECKER_MAP_CLASS_ID(0x43484B52, 0x00000001);

class CheckerMap : public HostTexmap {
 public:
  enum : ParamID { kColor1 = 0, kColor2 = 1, kMap1 = 2, kMap2 = 3 };

  CheckerMap();
  ~CheckerMap() override;

  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;

  int NumSubTexmaps() override;
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;


  // The share of "color2" at tile coordinates (u, v), averaged over a du x dv box around them (0: a point sample).
  static float Coverage(float u, float v, float du, float dv);

 protected:
  void ReadParams(TimeValue t, Interval& valid) override;

 private:
  friend class CheckerSampler;
  Color color1_, color2_;
};

ClassDesc2* GetCheckerMapDesc();
