#include "material/Kvo3MtlShader.h"

constinit LibStatic<Kvo3MtlShaderClassDesc> theKvo3MtlShaderDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlShaderBlockDescs[1];

void ConstructKvo3MtlShaderStatics() {
  theKvo3MtlShaderDesc.Construct("Kvo3MtlShaderClassDesc");
  theKvo3MtlShaderBlockDescs[0].Construct("Kvo3MtlShader block shaderParameters", Kvo3MtlShader::kShaderParametersBlock,
                                          "shaderParameters", 0, theKvo3MtlShaderDesc.get(), P_AUTO_CONSTRUCT, 0);
}

Kvo3MtlShader::Kvo3MtlShader() {
  theKvo3MtlShaderDesc->MakeAutoParamBlocks(this);
}
Kvo3MtlShader::~Kvo3MtlShader() = default;
