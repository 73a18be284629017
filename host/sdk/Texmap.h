#pragma once
// Texmap: a texture map (see Mtl.h for the shared base).

#include "host/sdk/Mtl.h"

class Texmap : public MtlBase {
 public:
  Texmap() = default;
  ~Texmap() override;
  SClass_ID SuperClassID() override;

  // Loads the files the map reads (images) for time t, before a render uses it. Nonzero on success; a map that
  // reads no file has nothing to load and succeeds. Only this map's own files: sub-maps are asked separately.
  virtual int LoadMapFiles(TimeValue t);
};
