#pragma once
// Texmap: a texture map (see Mtl.h for the shared base and the rendering contract).

#include "host/sdk/Color.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Point.h"

class RenderMapsContext;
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

  // The map at the sample sc: its colour, premultiplied by its alpha. The base map is opaque black.
  virtual AColor EvalColor(ShadeContext& sc);
  // The map as one value (for amounts, levels, opacities): the intensity of EvalColor unless a map knows better.
  virtual float EvalMono(ShadeContext& sc);
  // How the map bends the shading normal when used as a bump map: the change to add to the normal, in camera
  // space. None by default.
  virtual Point3 EvalNormalPerturb(ShadeContext& sc);
  // True for a map that works out its own view-dependent look (a reflection map that traces its own rays); such
  // a map is evaluated with EvalColor directly instead of through ShadeContext::EvalEnvironMap.
  virtual BOOL HandleOwnViewPerturb();

  // The coordinates generator the map looks itself up through; null for a map without one.
  virtual UVGen* GetTheUVGen();

  // Builds the images the map renders from views of the scene, for the node rmc names, at time t (see
  // RenderMapsContext.h). The renderer calls it for maps whose Requirements hold MTLREQ_AUTOREFLECT or
  // MTLREQ_AUTOMIRROR; such a map builds what its own sub-maps need, and the renderer looks no further below it.
  // Nonzero on success; the base map has nothing to build.
  virtual int BuildMaps(TimeValue t, RenderMapsContext& rmc);
};
