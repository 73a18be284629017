#pragma once
// SCLine3D: the shade context through which stroke drawing evaluates brush maps along lines.
//
// Screen space (two-dimensional mode, after PrimeCamera or SetScreenSpace): the point is the sample's screen point
// (u, v, w), every map channel is the screen UVW, the object box is the unit cube, and the camera's transforms take
// points and vectors to and from the world.
//
// Object space (three-dimensional mode, once a segment of an object is set with SetObject): the point is the
// sample's camera point, the object point that point in the object's space, the object box the object's, and the
// object frame is the object's. With SetChannels the segment also carries the map coordinates of its two ends: a
// provided channel answers start + (end - start) x s for the sample's segment parameter s, interpolated once per
// sample on its first query; channel 100 (the vertex normal) answers the normal query, normalised. Channels the
// segment does not provide answer the screen UVW.
//
// Parts and who sets them: the camera part (pixel size, projection, the screen derivatives and the camera's
// transforms) at every scene set-up; the segment part per segment (UVWInstance::SetupShadeContext); the sample part
// (screen UVW and point, camera point, segment parameter) per sample by the drawing. The segment part points into
// the UVWInstance, which must outlive its use.
//
// The context is shared by the whole process, so only one drawing may use it at a time (the line pipeline never
// runs two).

#include "host/sdk/BitArray.h"
#include "host/sdk/Box3.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"
#include "host/sdk/ShadeContext.h"

#include <cstdint>

class SCLine3D : public ShadeContext {
 public:
  static constexpr int kChannels = 101;
  static constexpr int kNormalChannel = 100;

  SCLine3D();
  ~SCLine3D() override;

  // The camera part, for a view of width x height pixels (sizes below 1 count as 1): pixel size 1 / width and
  // 1 / height, the projection (1 parallel, anything else perspective), the derivatives of the screen UVW and of
  // the point (1 / width, 1 / height, 0), screen w 0, the two camera transforms; the shading output is emptied
  // and the context is in screen space.
  void PrimeCamera(int width, int height, int projType, const Matrix3& camToWorld, const Matrix3& worldToCam);

  // ---- the segment part ----
  // No object and no channels: screen space.
  void SetScreenSpace();
  // The object of the segment: its box and both transforms (three-dimensional mode). Null camToObj: screen space.
  void SetObject(const Box3* box, const Matrix3* camToObj, const Matrix3* objToCam);
  // The map coordinates at the segment's two ends, by slot, with the channels they hold and each channel's slot
  // (channelToSlot has 101 entries). A null channel set: the segment has none.
  void SetChannels(const Point3* start, const Point3* end, const BitArray* channels, const std::int32_t* channelToSlot);
  bool IsObjectSpace() const { return camToObj_ != nullptr; }

  // ---- the sample part ----
  // The screen UVW (u = x / width, v = 1 - y / height, w) and the screen point.
  void SetScreenSample(const Point3& uvw, const Point3& point);
  // Their changes across one sample.
  void SetScreenDerivatives(const Point3& duvw, const Point3& dpoint) {
    dUvw_ = duvw;
    dPoint_ = dpoint;
  }
  // The sample in camera space.
  void SetCameraPoint(const Point3& p) { camPoint_ = p; }
  // The sample's place along the segment, 0 at its start and 1 at its end (in camera space, so perspective-
  // correct). Every channel is interpolated anew and the IOR is back to 1.
  void SetSegmentParameter(float s);

  float PixelSizeX() const { return pixelSize_.x; }
  float PixelSizeY() const { return pixelSize_.y; }

  BOOL InMtlEditor() override { return FALSE; }
  int Antialias() override { return 0; }
  int ProjType() override { return projType_; }
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return 0; }
  int FaceNumber() override { return 0; }

  // With channel 100: the sample's interpolated vertex normal, normalised; else the stored normal.
  Point3 Normal() override;
  // Stored; with channel 100 it also becomes that channel's value for the rest of the sample.
  void SetNormal(Point3 n) override;
  Point3 GNormal() override { return Normal(); }

  // (0, 0, -1) in a parallel view; else the point, normalised.
  Point3 V() override;
  // Kept, but the view query does not read it.
  void SetView(Point3 v) override { view_ = v; }
  Point3 ReflectVector() override;
  // Refraction of the view through the normal with the ratio 1 / ior on a front face (1 for an ior of 0) and ior
  // on a back face; total internal reflection gives the reflect vector.
  Point3 RefractVector(float ior) override;
  void SetIOR(float ior) override { ior_ = ior; }
  float GetIOR() override { return ior_; }

  Point3 P() override { return camToObj_ ? camPoint_ : point_; }
  Point3 DP() override { return camToObj_ ? Point3() : dPoint_; }
  Point3 PObj() override { return camToObj_ ? camToObj_->PointTransform(camPoint_) : point_; }
  Point3 DPObj() override { return camToObj_ ? Point3() : dPoint_; }
  Box3 ObjectBox() override;

  Point3 UVW(int channel) override;
  Point3 DUVW(int channel) override { return Provides(channel) ? Point3() : dUvw_; }
  void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(); }
  void ScreenUV(Point2& uv, Point2& duv) override;
  IPoint2 ScreenCoord() override { return screenCoord_; }

  // World: by the camera's transforms (vectors by their rotation part). Object: by the object's transforms in
  // object space, else unchanged. Camera: unchanged.
  Point3 PointTo(const Point3& p, RefFrame ito) override;
  Point3 PointFrom(const Point3& p, RefFrame ifrom) override;
  Point3 VectorTo(const Point3& p, RefFrame ito) override;
  Point3 VectorFrom(const Point3& p, RefFrame ifrom) override;

  // Leaves both outputs as they are.
  void GetBGColor(Color&, Color&, BOOL) override {}
  // Opaque black for any map and direction.
  AColor EvalEnvironMap(Texmap*, Point3) override { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }

 private:
  bool Provides(int channel) const {
    return channelSet_ && channel >= 0 && channel < kChannels && (*channelSet_)[channel];
  }
  // The sample's value of a provided channel.
  const Point3& Channel(int channel);

  float ior_ = 1.0f;
  Point3 uvw_;
  Point3 dUvw_;
  Point3 normal_{0.0f, 0.0f, 1.0f};
  Point3 view_{0.0f, 0.0f, -1.0f};
  Point3 point_;
  Point3 dPoint_;
  IPoint2 screenCoord_;
  Point2 pixelSize_{1.0f, 1.0f};
  int projType_ = 0;
  Matrix3 camToWorld_;
  Matrix3 worldToCam_;

  BitArray dirty_{kChannels};
  float segmentParameter_ = 0.0f;
  Point3 cache_[kChannels];
  Point3 camPoint_;
  const Point3* uvwStart_ = nullptr;
  const Point3* uvwEnd_ = nullptr;
  const BitArray* channelSet_ = nullptr;
  const std::int32_t* channelToSlot_ = nullptr;
  const Box3* objBox_ = nullptr;
  const Matrix3* camToObj_ = nullptr;
  const Matrix3* objToCam_ = nullptr;
};
