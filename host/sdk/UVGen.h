#pragma once
// UVGen: a texture map's coordinates generator, the object that turns a shading point into the map's UVW
// coordinates. Maps hold it as a reference; the standard generator (StdUVGen) is the one the host makes for a new
// map, and the only kind whose settings plug-ins read and write directly.
//
// The evaluation calls run on render threads, several at a time: they read the generator and never change it.
// Every one of them hands the caller's shade context to the sampler unchanged.

#include "host/sdk/Color.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Point.h"

class MapSampler;
class ShadeContext;

class UVGen : public MtlBase {
 public:
  UVGen() = default;
  ~UVGen() override;
  SClass_ID SuperClassID() override;
  // True for a StdUVGen, which callers may then cast to.
  virtual BOOL IsStdUVGen();

  // The map coordinates of the shading point before tiling, and the footprint of one pixel in them (after blur).
  virtual void GetUV(ShadeContext& sc, Point2& uv, Point2& duv) = 0;
  // The sampler's colour, or mono value, at the shading point's tiled coordinates; filtered when filter is set
  // and the context filters maps.
  virtual AColor EvalUVMap(ShadeContext& sc, MapSampler* sampler, BOOL filter = TRUE) = 0;
  virtual float EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, BOOL filter = TRUE) = 0;
  // The change of the sampler's mono value per unit of map u (x) and map v (y) at the shading point.
  virtual Point2 EvalDeriv(ShadeContext& sc, MapSampler* sampler, BOOL filter = TRUE) = 0;
  // Unit vectors (camera space) along which the shading point moves as map u and map v grow: the basis a bump
  // map tilts the normal along.
  virtual void GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) = 0;
};
