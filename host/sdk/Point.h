#pragma once
// Small vectors of the host: float points in 2, 3 and 4 dimensions and an integer point in 2.
// Components are public, as host code reads and writes them directly.
//
// operator[] takes 0..n-1. An index outside that range is clamped to the nearest component (negative gives the
// first, too large gives the last), so a bad index never reaches outside the point.

class Point2 {
 public:
  float x = 0.0f;
  float y = 0.0f;

  constexpr Point2() = default;
  constexpr Point2(float xx, float yy) : x(xx), y(yy) {}

  float& operator[](int i) { return i <= 0 ? x : y; }
  float operator[](int i) const { return i <= 0 ? x : y; }

  Point2 operator-() const { return {-x, -y}; }
  Point2 operator+(const Point2& p) const { return {x + p.x, y + p.y}; }
  Point2 operator-(const Point2& p) const { return {x - p.x, y - p.y}; }
  Point2 operator*(float f) const { return {x * f, y * f}; }
  Point2 operator/(float f) const { return {x / f, y / f}; }
  Point2& operator+=(const Point2& p) { return *this = *this + p; }
  Point2& operator-=(const Point2& p) { return *this = *this - p; }
  Point2& operator*=(float f) { return *this = *this * f; }
  bool operator==(const Point2& p) const { return x == p.x && y == p.y; }
  bool operator!=(const Point2& p) const { return !(*this == p); }

  // True when every component differs from p's by at most eps.
  bool Equals(const Point2& p, float eps) const;
};

class Point3 {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Point3() = default;
  constexpr Point3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

  float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : z); }

  Point3 operator-() const { return {-x, -y, -z}; }
  Point3 operator+(const Point3& p) const { return {x + p.x, y + p.y, z + p.z}; }
  Point3 operator-(const Point3& p) const { return {x - p.x, y - p.y, z - p.z}; }
  Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
  Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
  Point3& operator+=(const Point3& p) { return *this = *this + p; }
  Point3& operator-=(const Point3& p) { return *this = *this - p; }
  Point3& operator*=(float f) { return *this = *this * f; }
  bool operator==(const Point3& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const Point3& p) const { return !(*this == p); }

  // True when every component differs from p's by at most eps.
  bool Equals(const Point3& p, float eps) const;
};

class Point4 {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Point4() = default;
  constexpr Point4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

  float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  Point4 operator-() const { return {-x, -y, -z, -w}; }
  Point4 operator+(const Point4& p) const { return {x + p.x, y + p.y, z + p.z, w + p.w}; }
  Point4 operator-(const Point4& p) const { return {x - p.x, y - p.y, z - p.z, w - p.w}; }
  Point4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
  Point4 operator/(float f) const { return {x / f, y / f, z / f, w / f}; }
  Point4& operator+=(const Point4& p) { return *this = *this + p; }
  Point4& operator-=(const Point4& p) { return *this = *this - p; }
  Point4& operator*=(float f) { return *this = *this * f; }
  bool operator==(const Point4& p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
  bool operator!=(const Point4& p) const { return !(*this == p); }
};

class IPoint2 {
 public:
  int x = 0;
  int y = 0;

  constexpr IPoint2() = default;
  constexpr IPoint2(int xx, int yy) : x(xx), y(yy) {}

  int& operator[](int i) { return i <= 0 ? x : y; }
  int operator[](int i) const { return i <= 0 ? x : y; }

  IPoint2 operator-() const { return {-x, -y}; }
  IPoint2 operator+(const IPoint2& p) const { return {x + p.x, y + p.y}; }
  IPoint2 operator-(const IPoint2& p) const { return {x - p.x, y - p.y}; }
  IPoint2 operator*(int f) const { return {x * f, y * f}; }
  IPoint2 operator/(int f) const { return {x / f, y / f}; }  // truncates toward zero; f must not be 0
  IPoint2& operator+=(const IPoint2& p) { return *this = *this + p; }
  IPoint2& operator-=(const IPoint2& p) { return *this = *this - p; }
  IPoint2& operator*=(int f) { return *this = *this * f; }
  bool operator==(const IPoint2& p) const { return x == p.x && y == p.y; }
  bool operator!=(const IPoint2& p) const { return !(*this == p); }
};

inline Point2 operator*(float f, const Point2& p) {
  return p * f;
}
inline Point3 operator*(float f, const Point3& p) {
  return p * f;
}
inline Point4 operator*(float f, const Point4& p) {
  return p * f;
}
inline IPoint2 operator*(int f, const IPoint2& p) {
  return p * f;
}

inline float DotProd(const Point2& a, const Point2& b) {
  return a.x * b.x + a.y * b.y;
}
inline float DotProd(const Point3& a, const Point3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float DotProd(const Point4& a, const Point4& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Right-handed: CrossProd(X, Y) == Z.
Point3 CrossProd(const Point3& a, const Point3& b);

inline float LengthSquared(const Point2& p) {
  return DotProd(p, p);
}
inline float LengthSquared(const Point3& p) {
  return DotProd(p, p);
}
inline float LengthSquared(const Point4& p) {
  return DotProd(p, p);
}
float Length(const Point2& p);
float Length(const Point3& p);
float Length(const Point4& p);

// Unit vector in p's direction. The zero vector stays zero (never NaN), and tiny or huge inputs whose squared
// length would underflow or overflow a float still normalise. FNormalize and Normalize give the same result.
Point2 Normalize(const Point2& p);
Point3 Normalize(const Point3& p);
Point4 Normalize(const Point4& p);
inline Point3 FNormalize(const Point3& p) {
  return Normalize(p);
}
