#pragma once
// Texmap: a texture map (see Mtl.h for the shared base).

#include "host/sdk/Mtl.h"

class Texmap : public MtlBase {
 public:
  Texmap() = default;
  ~Texmap() override;
  SClass_ID SuperClassID() override;
};
