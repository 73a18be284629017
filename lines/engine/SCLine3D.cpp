#include "lines/engine/SCLine3D.h"

#include <algorithm>
#include <cmath>

SCLine3D::SCLine3D() {
  shadow = FALSE;
  nLights = 0;
  mtlNum = 0;
  backFace = FALSE;
}

SCLine3D::~SCLine3D() = default;

void SCLine3D::PrimeCamera(int width, int height, int projType, const Matrix3& camToWorld, const Matrix3& worldToCam) {
  pixelSize_ = Point2(1.0f / static_cast<float>(std::max(width, 1)), 1.0f / static_cast<float>(std::max(height, 1)));
  projType_ = projType;
  dUvw_ = Point3(pixelSize_.x, pixelSize_.y, 0.0f);
  dPoint_ = dUvw_;
  uvw_.z = 0.0f;
  camToWorld_ = camToWorld;
  worldToCam_ = worldToCam;
  out.Reset();
}

void SCLine3D::SetScreenSample(const Point3& uvw, const Point3& point) {
  uvw_ = uvw;
  point_ = point;
}

Point3 SCLine3D::V() {
  if (projType_ == 1) return Point3(0.0f, 0.0f, -1.0f);
  return Normalize(P());
}

Point3 SCLine3D::ReflectVector() {
  const Point3 v = V();
  const Point3 n = Normal();
  return Normalize(v - n * (2.0f * DotProd(n, v)));
}

Point3 SCLine3D::RefractVector(float ior) {
  const Point3 v = V();
  const Point3 n = Normal();
  const float cosi = -DotProd(n, v);
  const float eta = backFace ? ior : (ior == 0.0f ? 1.0f : 1.0f / ior);
  const float k = 1.0f - eta * eta * (1.0f - cosi * cosi);
  if (k < 0.0f) return ReflectVector();
  return v * eta + n * (eta * cosi - std::sqrt(k));
}

void SCLine3D::ScreenUV(Point2& uv, Point2& duv) {
  uv = Point2(uvw_.x, uvw_.y);
  duv = Point2(dUvw_.x, dUvw_.y);
}

Point3 SCLine3D::PointTo(const Point3& p, RefFrame ito) {
  return ito == REF_WORLD ? camToWorld_.PointTransform(p) : p;
}

Point3 SCLine3D::PointFrom(const Point3& p, RefFrame ifrom) {
  return ifrom == REF_WORLD ? worldToCam_.PointTransform(p) : p;
}

Point3 SCLine3D::VectorTo(const Point3& p, RefFrame ito) {
  return ito == REF_WORLD ? camToWorld_.VectorTransform(p) : p;
}

Point3 SCLine3D::VectorFrom(const Point3& p, RefFrame ifrom) {
  return ifrom == REF_WORLD ? worldToCam_.VectorTransform(p) : p;
}
