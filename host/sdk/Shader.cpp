#include "host/sdk/Shader.h"

BaseShader::~BaseShader() = default;
SClass_ID BaseShader::SuperClassID() {
  return SHADER_CLASS_ID;
}
Shader::~Shader() = default;
