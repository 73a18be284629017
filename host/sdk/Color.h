#pragma once
// Colours of the host: Color (r, g, b) and AColor (r, g, b, a), floats where 0..1 is the displayable range.
// Arithmetic does not clamp; ClampMinMax does when a caller needs the displayable range.
//
// AColor converts implicitly from Color (alpha 1, nothing lost); the way back drops alpha and must be written
// out as Color(ac). One implicit direction only also keeps mixed Color/AColor expressions unambiguous.
//
// operator[] takes 0..2 (0..3 for AColor); an index outside is clamped to the nearest channel.

class AColor;

class Color {
 public:
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  constexpr Color() = default;
  constexpr Color(float rr, float gg, float bb) : r(rr), g(gg), b(bb) {}
  explicit Color(const AColor& c);

  float& operator[](int i) { return i <= 0 ? r : (i == 1 ? g : b); }
  float operator[](int i) const { return i <= 0 ? r : (i == 1 ? g : b); }

  Color operator+(const Color& c) const { return {r + c.r, g + c.g, b + c.b}; }
  Color operator-(const Color& c) const { return {r - c.r, g - c.g, b - c.b}; }
  Color operator*(const Color& c) const { return {r * c.r, g * c.g, b * c.b}; }  // component-wise (filtering)
  Color operator*(float f) const { return {r * f, g * f, b * f}; }
  Color& operator+=(const Color& c) { return *this = *this + c; }
  Color& operator-=(const Color& c) { return *this = *this - c; }
  Color& operator*=(const Color& c) { return *this = *this * c; }
  Color& operator*=(float f) { return *this = *this * f; }
  bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b; }
  bool operator!=(const Color& c) const { return !(*this == c); }

  // Clamps every channel to 0..1 (a NaN channel becomes 0).
  void ClampMinMax();
  // Intensity as the plain average (r + g + b) / 3, not a weighted luminance.
  float Intens() const { return (r + g + b) / 3.0f; }
};

class AColor {
 public:
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  constexpr AColor() = default;
  constexpr AColor(float rr, float gg, float bb, float aa = 1.0f) : r(rr), g(gg), b(bb), a(aa) {}
  constexpr AColor(const Color& c, float aa = 1.0f) : r(c.r), g(c.g), b(c.b), a(aa) {}  // NOLINT: implicit

  float& operator[](int i) { return i <= 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
  float operator[](int i) const { return i <= 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

  AColor operator+(const AColor& c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
  AColor operator-(const AColor& c) const { return {r - c.r, g - c.g, b - c.b, a - c.a}; }
  AColor operator*(const AColor& c) const { return {r * c.r, g * c.g, b * c.b, a * c.a}; }
  AColor operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
  AColor& operator+=(const AColor& c) { return *this = *this + c; }
  AColor& operator-=(const AColor& c) { return *this = *this - c; }
  AColor& operator*=(const AColor& c) { return *this = *this * c; }
  AColor& operator*=(float f) { return *this = *this * f; }
  bool operator==(const AColor& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
  bool operator!=(const AColor& c) const { return !(*this == c); }

  // Clamps every channel, alpha included, to 0..1 (a NaN channel becomes 0).
  void ClampMinMax();
  // Average of r, g and b; alpha does not count.
  float Intens() const { return (r + g + b) / 3.0f; }
};

inline Color::Color(const AColor& c) : r(c.r), g(c.g), b(c.b) {}

inline Color operator*(float f, const Color& c) {
  return c * f;
}
inline AColor operator*(float f, const AColor& c) {
  return c * f;
}

// HSV colours are carried in a Color as (r, g, b) = (h, s, v), each in 0..1; h is a fraction of a full turn
// (0 red, 1/3 green, 2/3 blue).
//
// RGBtoHSV clamps each input channel to 0..1 first (NaN counts as 0), so it always returns h in [0, 1), s and v in
// 0..1. A grey (r == g == b) has no hue: h = 0 and s = 0; black is (0, 0, 0).
//
// HSVtoRGB wraps h to [0, 1) since hue is circular (1 and 1.25 are the same hues as 0 and 0.25; NaN counts as 0),
// and clamps s and v to 0..1. It inverts RGBtoHSV on 0..1 colours.
Color RGBtoHSV(const Color& rgb);
Color HSVtoRGB(const Color& hsv);
