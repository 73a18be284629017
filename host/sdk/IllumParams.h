#pragma once
// IllumParams: the record a shader works on for one sample. The material fills the inputs (its shader, itself,
// the shader's channel values after maps, the opacity), the shader adds each light's share to the outputs, and
// whoever combines them (the shader, the material, render elements) reads the outputs.
//
// The record is built on the shading thread's stack for one sample; it allocates only for user outputs.

#include <vector>

#include "host/sdk/Color.h"
#include "host/win/WinTypes.h"

class Mtl;
class Shader;
class ShadeContext;

// Channels a shader may take values (colours, or a level in the red component) from.
constexpr int ILLUM_MAX_CHANNELS = 24;

class IllumParams {
 public:
  // A record for a shader with nUserOut outputs of its own beyond the standard ones, named by userNames (which
  // must outlive the record; may be null). The outputs start cleared.
  explicit IllumParams(int nUserOut = 0, const char* const* userNames = nullptr);

  // Inputs.
  Shader* pShader = nullptr;
  Mtl* pMtl = nullptr;
  Color channels[ILLUM_MAX_CHANNELS];
  ULONG stdParams = 0;            // the standard parameters the shader supports (its SupportStdParams bits)
  int* stdIDToChannel = nullptr;  // the shader's channel of each standard map id, -1 for none
  float finalOpac = 1.0f;         // the surface's opacity, 0 clear .. 1 opaque
  ULONG hasComponents = 0;
  float refractAmt = 0.0f;  // share of refraction, 0..1
  float reflectAmt = 0.0f;  // share of reflection, 0..1

  // Outputs: the light the surface gives off, split by kind.
  Color ambIllumOut;
  Color diffIllumOut;
  Color specIllumOut;
  Color selfIllumOut;
  Color reflIllumOut;            // reflected light (ShadeReflection)
  Color transIllumOut;           // light passed through the surface (ShadeTransmission)
  float diffIllumIntens = 0.0f;  // the intensity of the diffuse light before the diffuse colour is applied
  // How much of the surface's own illumination is left after transmission took its share (1: all of it).
  float finalAttenuation = 1.0f;
  Color finalC;  // the combined colour, premultiplied by opacity
  Color finalT;  // the combined transparency

  // Every output back to its start: colours black, intensity 0, attenuation 1, user outputs black.
  void ClearOutputs();

  int NumUserIllumOut() const { return static_cast<int>(userOut_.size()); }
  // Name of user output i (null outside the list or without names); the index of a name, or -1.
  const char* GetUserIllumName(int i) const;
  int FindUserIllumName(const char* name) const;
  // User output i; black outside the list, where setting does nothing.
  Color GetUserIllumOutput(int i) const;
  void SetUserIllumOutput(int i, const Color& c);

 private:
  std::vector<Color> userOut_;
  const char* const* userNames_ = nullptr;
};

// The surface's transmission with the refraction (or filter) colour mapColor at share amount (clamped to 0..1):
// where the surface is not opaque, amount of what lies behind comes through tinted by mapColor, and the surface's
// own illumination keeps the rest:
//   transIllumOut += mapColor * amount * (1 - finalOpac);  finalAttenuation *= 1 - amount * (1 - finalOpac).
// An opaque surface (finalOpac 1) is left as it was, whatever the colour.
void ShadeTransmission(ShadeContext& sc, IllumParams& ip, Color mapColor, float amount);

// The surface's reflection of mapColor (what the reflection map or ray found) at the record's reflectAmt; the
// record's shader may colour it (Shader::AffectReflection) before it is added to reflIllumOut. A black colour
// leaves the record as it was.
void ShadeReflection(ShadeContext& sc, IllumParams& ip, Color mapColor);
