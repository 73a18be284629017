#include "host/sdk/Color.h"

#include <algorithm>
#include <cmath>

namespace {

// Written so that NaN fails the first test and lands on 0.
float Clamp01(float v) {
  return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

}  // namespace

void Color::ClampMinMax() {
  r = Clamp01(r);
  g = Clamp01(g);
  b = Clamp01(b);
}

void AColor::ClampMinMax() {
  r = Clamp01(r);
  g = Clamp01(g);
  b = Clamp01(b);
  a = Clamp01(a);
}

Color RGBtoHSV(const Color& rgb) {
  const float r = Clamp01(rgb.r), g = Clamp01(rgb.g), b = Clamp01(rgb.b);
  const float max = std::max({r, g, b});
  const float delta = max - std::min({r, g, b});
  if (delta == 0.0f) return {0.0f, 0.0f, max};

  // Hue in sixths of a turn: each primary owns a 1/3 sector centred on it, offset by how far the other two differ.
  float h;
  if (max == r) {
    h = (g - b) / delta;  // -1..1 around red
  } else if (max == g) {
    h = 2.0f + (b - r) / delta;
  } else {
    h = 4.0f + (r - g) / delta;
  }
  h /= 6.0f;
  if (h < 0.0f) h += 1.0f;
  if (h >= 1.0f) h = 0.0f;  // a hue just below red can round up to a full turn
  return {h, delta / max, max};
}

Color HSVtoRGB(const Color& hsv) {
  float h = hsv.r;
  h = std::isfinite(h) ? h - std::floor(h) : 0.0f;
  const float s = Clamp01(hsv.g), v = Clamp01(hsv.b);

  const float h6 = h * 6.0f;
  // h < 1 can still give h6 == 6 after rounding; sector 5 at f == 1 is the same red as sector 0 at f == 0.
  const int sector = std::min(static_cast<int>(h6), 5);
  const float f = h6 - static_cast<float>(sector);
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}
