#pragma once
// Kvo3MtlShader: the toon material's internal highlight shader. So far the class has its identity and its parameter
// blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Shader.h"

class Kvo3MtlShader : public Kvo3ClassBase<Shader, kKvo3MtlShaderIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kShaderParametersBlock = 0 };

  Kvo3MtlShader();
  ~Kvo3MtlShader() override;
};

class Kvo3MtlShaderClassDesc final : public Kvo3ClassDescFor<Kvo3MtlShader, kKvo3MtlShaderIdentity> {};

extern constinit LibStatic<Kvo3MtlShaderClassDesc> theKvo3MtlShaderDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlShaderBlockDescs[1];

// Builds its class descriptor and its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3MtlShaderStatics();
