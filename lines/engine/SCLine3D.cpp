/*
 * Implements the line shade context. PrimeCamera stores the camera part and drops back to screen
 * space. SetObject and SetChannels attach a segment's object and channel arrays by pointer.
 * SetSegmentParameter marks every channel dirty, so that Channel interpolates a provided channel
 * once on its first query in a sample and caches it. The view, reflect and refract vectors follow
 * from V and Normal, and the frame conversions pick the camera or object matrices.
 */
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
  // Clamping to 1 avoids dividing by zero; for example, width 1920 gives 1/1920.
  pixelSize_ = Point2(1.0f / static_cast<float>(std::max(width, 1)), 1.0f / static_cast<float>(std::max(height, 1)));
  projType_ = projType;
  dUvw_ = Point3(pixelSize_.x, pixelSize_.y, 0.0f);
  dPoint_ = dUvw_;
  uvw_.z = 0.0f;
  camToWorld_ = camToWorld;
  worldToCam_ = worldToCam;
  out.Reset();
  SetScreenSpace();
}

void SCLine3D::SetScreenSpace() {
  SetObject(nullptr, nullptr, nullptr);
  SetChannels(nullptr, nullptr, nullptr, nullptr);
}

void SCLine3D::SetObject(const Box3* box, const Matrix3* camToObj, const Matrix3* objToCam) {
  objBox_ = box;
  camToObj_ = camToObj;
  objToCam_ = objToCam;
}

void SCLine3D::SetChannels(const Point3* start, const Point3* end, const BitArray* channels,
                           const std::int32_t* channelToSlot) {
  // All four pointers are needed; if any one is null, the segment provides no channel.
  const bool any = channels && start && end && channelToSlot;
  uvwStart_ = any ? start : nullptr;
  uvwEnd_ = any ? end : nullptr;
  channelSet_ = any ? channels : nullptr;
  channelToSlot_ = any ? channelToSlot : nullptr;
  // Every cached channel value is now stale, so the next query recomputes it.
  dirty_.SetAll();
}

void SCLine3D::SetSegmentParameter(float s) {
  segmentParameter_ = s;
  dirty_.SetAll();
  ior_ = 1.0f;
}

const Point3& SCLine3D::Channel(int channel) {
  Point3& value = cache_[channel];
  if (dirty_[channel]) {
    // For example, s = 0.25 between (0,0,0) and (4,0,0) gives (1,0,0).
    const std::int32_t slot = channelToSlot_[channel];
    value = uvwStart_[slot] + (uvwEnd_[slot] - uvwStart_[slot]) * segmentParameter_;
    dirty_.Clear(channel);
  }
  return value;
}

Point3 SCLine3D::Normal() {
  if (!Provides(kNormalChannel)) return normal_;
  return Normalize(Channel(kNormalChannel));
}

void SCLine3D::SetNormal(Point3 n) {
  normal_ = n;
  if (!Provides(kNormalChannel)) return;
  // Writing the cache and clearing the dirty bit makes the set normal win over interpolation until
  // the next SetSegmentParameter.
  cache_[kNormalChannel] = n;
  dirty_.Clear(kNormalChannel);
}

Point3 SCLine3D::UVW(int channel) {
  return Provides(channel) ? Channel(channel) : uvw_;
}

Box3 SCLine3D::ObjectBox() {
  // Only in object space; otherwise the unit cube is returned.
  if (camToObj_ && objBox_) return *objBox_;
  return Box3(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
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
  // Mirror of v about the normal: v - 2(n.v)n.
  return Normalize(v - n * (2.0f * DotProd(n, v)));
}

Point3 SCLine3D::RefractVector(float ior) {
  const Point3 v = V();
  const Point3 n = Normal();
  const float cosi = -DotProd(n, v);
  // Front faces go from outside into the material (1/ior); back faces go the other way (ior).
  const float eta = backFace ? ior : (ior == 0.0f ? 1.0f : 1.0f / ior);
  const float k = 1.0f - eta * eta * (1.0f - cosi * cosi);
  // k < 0 means total internal reflection.
  if (k < 0.0f) return ReflectVector();
  return v * eta + n * (eta * cosi - std::sqrt(k));
}

void SCLine3D::ScreenUV(Point2& uv, Point2& duv) {
  uv = Point2(uvw_.x, uvw_.y);
  duv = Point2(dUvw_.x, dUvw_.y);
}

Point3 SCLine3D::PointTo(const Point3& p, RefFrame ito) {
  if (ito == REF_WORLD) return camToWorld_.PointTransform(p);
  if (ito == REF_OBJECT && camToObj_) return camToObj_->PointTransform(p);
  return p;
}

Point3 SCLine3D::PointFrom(const Point3& p, RefFrame ifrom) {
  if (ifrom == REF_WORLD) return worldToCam_.PointTransform(p);
  // Both object transforms must be set, otherwise the point is returned unchanged.
  if (ifrom == REF_OBJECT && camToObj_ && objToCam_) return objToCam_->PointTransform(p);
  return p;
}

Point3 SCLine3D::VectorTo(const Point3& p, RefFrame ito) {
  if (ito == REF_WORLD) return camToWorld_.VectorTransform(p);
  if (ito == REF_OBJECT && camToObj_) return camToObj_->VectorTransform(p);
  return p;
}

Point3 SCLine3D::VectorFrom(const Point3& p, RefFrame ifrom) {
  if (ifrom == REF_WORLD) return worldToCam_.VectorTransform(p);
  if (ifrom == REF_OBJECT && camToObj_ && objToCam_) return objToCam_->VectorTransform(p);
  return p;
}
