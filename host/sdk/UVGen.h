#pragma once
// UVGen: a texture map's coordinates generator, the object that turns a shading point into the map's UVW
// coordinates. Maps hold it as a reference; the standard generator (StdUVGen) is the one the host makes for a new
// map, and the only kind whose settings plug-ins read and write directly.

#include "host/sdk/Mtl.h"

class UVGen : public MtlBase {
 public:
  UVGen() = default;
  ~UVGen() override;
  SClass_ID SuperClassID() override;
  // True for a StdUVGen, which callers may then cast to.
  virtual BOOL IsStdUVGen();
};
