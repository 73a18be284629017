/*
 * Implements the per-sample shading record's user outputs and clearing, and the two helpers that
 * fold a transmission or reflection colour into a record's outputs. User outputs live in a vector
 * sized once at construction. Every lookup checks its index, so reads out of range give black or
 * null and writes out of range are dropped.
 */
#include "host/sdk/IllumParams.h"

#include <algorithm>
#include <cstring>

#include "host/sdk/Shader.h"

IllumParams::IllumParams(int nUserOut, const char* const* userNames)
    : userOut_(static_cast<size_t>(std::max(nUserOut, 0))), userNames_(userNames) {}

void IllumParams::ClearOutputs() {
  ambIllumOut = diffIllumOut = specIllumOut = selfIllumOut = reflIllumOut = transIllumOut = Color();
  diffIllumIntens = 0.0f;
  finalAttenuation = 1.0f;
  finalC = finalT = Color();
  for (Color& c : userOut_) c = Color();
}

const char* IllumParams::GetUserIllumName(int i) const {
  return userNames_ && i >= 0 && i < NumUserIllumOut() ? userNames_[i] : nullptr;
}

int IllumParams::FindUserIllumName(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < NumUserIllumOut(); ++i) {
    const char* n = GetUserIllumName(i);
    if (n && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

Color IllumParams::GetUserIllumOutput(int i) const {
  return i >= 0 && i < NumUserIllumOut() ? userOut_[static_cast<size_t>(i)] : Color();
}

void IllumParams::SetUserIllumOutput(int i, const Color& c) {
  if (i >= 0 && i < NumUserIllumOut()) userOut_[static_cast<size_t>(i)] = c;
}

void ShadeTransmission(ShadeContext&, IllumParams& ip, Color mapColor, float amount) {
  // Example: amount 0.5 and finalOpac 0.6 give share 0.5 * 0.4 = 0.2, so transIllumOut gains 0.2 *
  // mapColor and finalAttenuation is multiplied by 0.8.
  const float share = std::clamp(amount, 0.0f, 1.0f) * (1.0f - std::clamp(ip.finalOpac, 0.0f, 1.0f));
  if (share <= 0.0f) return;
  ip.transIllumOut += mapColor * share;
  ip.finalAttenuation *= 1.0f - share;
}

void ShadeReflection(ShadeContext& sc, IllumParams& ip, Color mapColor) {
  Color reflected = mapColor * ip.reflectAmt;
  // Returning on black also keeps the shader's AffectReflection from being called with nothing to
  // colour.
  if (reflected == Color()) return;
  if (ip.pShader) ip.pShader->AffectReflection(sc, ip, reflected);
  ip.reflIllumOut += reflected;
}
