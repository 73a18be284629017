#pragma once
// SCLine3D: the shade context through which stroke drawing evaluates brush maps along lines. It answers in screen
// space: the point is the sample's screen point (u, v, w), every map channel is the screen UVW, and the camera's
// transforms take points and vectors to and from the world.
//
// One instance lives in the line scene. Its camera part (pixel size, projection, the screen derivatives and the
// camera's transforms) is set at every scene set-up by PrimeCamera; its sample part (screen UVW and point) by the
// drawing, per sample. A segment's object-space data (the object's box and transforms, interpolated map channels)
// is not carried yet: every sample is answered as one of a segment without such data.
//
// The context is shared by the whole process, so only one drawing may use it at a time (the line pipeline never
// runs two).

#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"
#include "host/sdk/ShadeContext.h"

class SCLine3D : public ShadeContext {
 public:
  SCLine3D();
  ~SCLine3D() override;

  // The camera part, for a view of width x height pixels (sizes below 1 count as 1): pixel size 1 / width and
  // 1 / height, the projection (1 parallel, anything else perspective), the derivatives of the screen UVW and of
  // the point (1 / width, 1 / height, 0), screen w 0, the two camera transforms; the shading output is emptied.
  void PrimeCamera(int width, int height, int projType, const Matrix3& camToWorld, const Matrix3& worldToCam);

  // The sample part: the screen UVW (u = x / width, v = 1 - y / height, w) and the screen point.
  void SetScreenSample(const Point3& uvw, const Point3& point);

  float PixelSizeX() const { return pixelSize_.x; }
  float PixelSizeY() const { return pixelSize_.y; }

  BOOL InMtlEditor() override { return FALSE; }
  int Antialias() override { return 0; }
  int ProjType() override { return projType_; }
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return 0; }
  int FaceNumber() override { return 0; }

  Point3 Normal() override { return normal_; }
  void SetNormal(Point3 n) override { normal_ = n; }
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

  Point3 P() override { return point_; }
  Point3 DP() override { return dPoint_; }
  Point3 PObj() override { return point_; }
  Point3 DPObj() override { return dPoint_; }

  Point3 UVW(int) override { return uvw_; }
  Point3 DUVW(int) override { return dUvw_; }
  void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(); }
  void ScreenUV(Point2& uv, Point2& duv) override;
  IPoint2 ScreenCoord() override { return screenCoord_; }

  // World: by the camera's transforms (vectors by their rotation part). Object and camera: unchanged.
  Point3 PointTo(const Point3& p, RefFrame ito) override;
  Point3 PointFrom(const Point3& p, RefFrame ifrom) override;
  Point3 VectorTo(const Point3& p, RefFrame ito) override;
  Point3 VectorFrom(const Point3& p, RefFrame ifrom) override;

  // Leaves both outputs as they are.
  void GetBGColor(Color&, Color&, BOOL) override {}
  // Opaque black for any map and direction.
  AColor EvalEnvironMap(Texmap*, Point3) override { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }

 private:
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
};
