#pragma once
// Texmap: a texture map (see Mtl.h for the shared base).

#include "host/sdk/Color.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Point.h"

class ShadeContext;
class UVGen;

class Texmap : public MtlBase {
 public:
  Texmap() = default;
  ~Texmap() override;
  SClass_ID SuperClassID() override;

  // Loads the files the map reads (images) for time t, before a render uses it. Nonzero on success; a map that
  // reads no file has nothing to load and succeeds. Only this map's own files: sub-maps are asked separately.
  virtual int LoadMapFiles(TimeValue t);

  // The map's value at the shading point: colour (premultiplied), mono value, and the perturbation a bump map adds
  // to the shading normal (camera space). The base map is opaque black, 0 and no perturbation.
  virtual AColor EvalColor(ShadeContext& sc);
  virtual float EvalMono(ShadeContext& sc);
  virtual Point3 EvalNormalPerturb(ShadeContext& sc);
  // True when the map bends the view direction itself (the material then leaves it alone).
  virtual BOOL HandleOwnViewPerturb() { return FALSE; }

  // The coordinates generator the map looks itself up through; null for a map without one.
  virtual UVGen* GetTheUVGen();
};
