#pragma once
// Shaders: the illumination models of the host's standard material, and a material's own internal shaders.
// What a shader computes grows with the shading side of the SDK.

#include "host/sdk/Reference.h"

class BaseShader : public ReferenceTarget {
 public:
  ~BaseShader() override;
  SClass_ID SuperClassID() override;
};

class Shader : public BaseShader {
 public:
  ~Shader() override;
};
