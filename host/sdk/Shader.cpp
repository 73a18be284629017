/*
 * Gives every BaseShader and Shader virtual its neutral body. Each query answers nothing: zero
 * channels, empty names, UNSUPPORTED_CHANNEL, -1, black colours and zero levels. Setters, locks
 * and the lighting steps do nothing. CombineComponents is the only default that computes a value,
 * so a shader that fills IllumParams outputs still gets a final colour without overriding it.
 */
#include "host/sdk/Shader.h"

#include "host/sdk/IllumParams.h"

BaseShader::~BaseShader() = default;
SClass_ID BaseShader::SuperClassID() {
  return SHADER_CLASS_ID;
}

void BaseShader::Update(TimeValue, Interval&) {}
void BaseShader::Reset() {}
// No requirement bits, so the renderer is asked for nothing extra on this shader's behalf.
ULONG BaseShader::GetRequirements(int) {
  return 0;
}
ULONG BaseShader::SupportStdParams() {
  return 0;
}
void BaseShader::GetIllumParams(ShadeContext&, IllumParams&) {}
void BaseShader::Illum(ShadeContext&, IllumParams&) {}

// Per channel, finalAttenuation scales only the ambient, diffuse and self-illumination terms. With
// ambient 0.1, diffuse 0.5, self 0, attenuation 0.5 and specular 0.2, finalC is 0.6*0.5+0.2 = 0.5.
// Even at attenuation 0, the highlight, reflection and transmission still show.
void BaseShader::CombineComponents(ShadeContext&, IllumParams& ip) {
  ip.finalC = (ip.ambIllumOut + ip.diffIllumOut + ip.selfIllumOut) * ip.finalAttenuation + ip.specIllumOut +
              ip.reflIllumOut + ip.transIllumOut;
}

void BaseShader::AffectReflection(ShadeContext&, IllumParams&, Color&) {}
int BaseShader::NTexChannels() {
  return 0;
}
CStr BaseShader::GetTexChannelName(int) {
  return CStr();
}
CStr BaseShader::GetTexChannelInternalName(int) {
  return CStr();
}
int BaseShader::ChannelType(int) {
  return UNSUPPORTED_CHANNEL;
}
// Matches NTexChannels returning 0: no standard map id has a channel to land in.
int BaseShader::StdIDToChannel(int) {
  return -1;
}
float BaseShader::EvalHiliteCurve(float) {
  return 0.0f;
}
float BaseShader::EvalHiliteCurve2(float, float, int) {
  return 0.0f;
}

Shader::~Shader() = default;

// Lock setters discard their argument, so a lock set and then read back by default reads FALSE.
void Shader::SetLockDS(BOOL) {}
BOOL Shader::GetLockDS() {
  return FALSE;
}
void Shader::SetLockAD(BOOL) {}
BOOL Shader::GetLockAD() {
  return FALSE;
}
void Shader::SetLockADTex(BOOL) {}
BOOL Shader::GetLockADTex() {
  return FALSE;
}
void Shader::SetSelfIllumClrOn(BOOL) {}
BOOL Shader::IsSelfIllumClrOn() {
  return FALSE;
}

// Value and time are discarded; the getters below return black or 0 whatever was set.
void Shader::SetAmbientClr(Color, TimeValue) {}
void Shader::SetDiffuseClr(Color, TimeValue) {}
void Shader::SetSpecularClr(Color, TimeValue) {}
void Shader::SetSelfIllumClr(Color, TimeValue) {}
void Shader::SetSelfIllum(float, TimeValue) {}
void Shader::SetGlossiness(float, TimeValue) {}
void Shader::SetSpecularLevel(float, TimeValue) {}
void Shader::SetSoftenLevel(float, TimeValue) {}

Color Shader::GetAmbientClr(int, BOOL) {
  return Color();
}
Color Shader::GetDiffuseClr(int, BOOL) {
  return Color();
}
Color Shader::GetSpecularClr(int, BOOL) {
  return Color();
}
Color Shader::GetSelfIllumClr(int, BOOL) {
  return Color();
}
float Shader::GetSelfIllum(int, BOOL) {
  return 0.0f;
}
float Shader::GetGlossiness(int, BOOL) {
  return 0.0f;
}
float Shader::GetSpecularLevel(int, BOOL) {
  return 0.0f;
}
float Shader::GetSoftenLevel(int, BOOL) {
  return 0.0f;
}

Color Shader::GetAmbientClr(TimeValue) {
  return Color();
}
Color Shader::GetDiffuseClr(TimeValue) {
  return Color();
}
Color Shader::GetSpecularClr(TimeValue) {
  return Color();
}
Color Shader::GetSelfIllumClr(TimeValue) {
  return Color();
}
float Shader::GetSelfIllum(TimeValue) {
  return 0.0f;
}
float Shader::GetGlossiness(TimeValue) {
  return 0.0f;
}
float Shader::GetSpecularLevel(TimeValue) {
  return 0.0f;
}
float Shader::GetSoftenLevel(TimeValue) {
  return 0.0f;
}
