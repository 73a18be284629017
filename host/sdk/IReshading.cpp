/*
 * Keeps a fragment's shading channels as a list of points: a colour stores r, g, b as x, y, z, and
 * a float stores x with y and z zero. Each getter reads back through GetUnitVecChannel, which
 * gives zero for an index outside the channels. IReshading's shade hooks do nothing by default.
 */
#include "host/sdk/IReshading.h"

#include <algorithm>

IReshadeFragment::~IReshadeFragment() = default;

void IReshadeFragment::SetNChannels(int n) {
  // n is clamped into 0..NChannels() before resizing, so n = -3 drops every channel.
  channels_.resize(static_cast<size_t>(std::clamp(n, 0, NChannels())));
}

void IReshadeFragment::AddColorChannel(const Color& c) {
  channels_.push_back(Point3(c.r, c.g, c.b));
}
void IReshadeFragment::AddUnitVecChannel(const Point3& v) {
  channels_.push_back(v);
}
void IReshadeFragment::AddFloatChannel(float f) {
  channels_.push_back(Point3(f, 0.0f, 0.0f));
}

Color IReshadeFragment::GetColorChannel(int i) {
  const Point3 p = GetUnitVecChannel(i);
  return Color(p.x, p.y, p.z);
}

Point3 IReshadeFragment::GetUnitVecChannel(int i) {
  return i >= 0 && i < NChannels() ? channels_[static_cast<size_t>(i)] : Point3(0.0f, 0.0f, 0.0f);
}

float IReshadeFragment::GetFloatChannel(int i) {
  return GetUnitVecChannel(i).x;
}

IReshading::~IReshading() = default;
void IReshading::PreShade(ShadeContext&, IReshadeFragment*) {}
void IReshading::PostShade(ShadeContext&, IReshadeFragment*, int&, IllumParams*) {}
