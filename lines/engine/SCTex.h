#pragma once
// SCTex: a plain screen-space shade context whose answers are the fields its user sets. The brush detail evaluates
// its tip map through one (the map sees the tip square as the screen); SCLine is the same context under a type name
// of its own. Both live on the stack for one evaluation.
//
// It presents itself as a material-editor sample in a parallel view with no lights, no node and no face: every map
// channel answers the screen UVW, the point and the object point answer `point`, the object box is the cube of side
// `boxSize` at the origin, and every conversion between spaces leaves its argument as it is. It shades no shadows,
// filters maps, and has no render context.

#include "host/sdk/ShadeContext.h"

class SCTex : public ShadeContext {
 public:
  SCTex();
  ~SCTex() override;

  float boxSize = 1.0f;
  Point3 uvw;   // screen UVW
  Point3 duvw;  // its change across one sample
  Point3 normal{0.0f, 0.0f, 1.0f};
  Point3 view{0.0f, 0.0f, -1.0f};
  Point3 point;
  Point3 dpoint;
  IPoint2 screenCoord;
  TimeValue time = 0;

  BOOL InMtlEditor() override { return TRUE; }
  int Antialias() override { return 0; }
  int ProjType() override { return 1; }
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return time; }
  int FaceNumber() override { return 0; }

  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 GNormal() override { return normal; }

  Point3 V() override { return view; }
  void SetView(Point3 v) override { view = v; }
  Point3 ReflectVector() override { return Point3(0.0f, 0.0f, 1.0f); }
  Point3 RefractVector(float) override { return Point3(0.0f, 0.0f, 1.0f); }
  void SetIOR(float) override {}
  float GetIOR() override { return 1.0f; }

  Point3 P() override { return point; }
  Point3 DP() override { return dpoint; }
  Point3 PObj() override { return point; }
  Point3 DPObj() override { return dpoint; }
  Box3 ObjectBox() override { return Box3(Point3(0.0f, 0.0f, 0.0f), Point3(boxSize, boxSize, boxSize)); }

  Point3 UVW(int) override { return uvw; }
  Point3 DUVW(int) override { return duvw; }
  void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(0.0f, 0.0f, 0.0f); }
  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = Point2(uvw.x, uvw.y);
    duv = Point2(duvw.x, duvw.y);
  }
  IPoint2 ScreenCoord() override { return screenCoord; }

  Point3 PointTo(const Point3& p, RefFrame) override { return p; }
  Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
  Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
  Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }

  // Leaves both outputs as they are.
  void GetBGColor(Color&, Color&, BOOL = TRUE) override {}
  // Opaque black for any map and direction.
  AColor EvalEnvironMap(Texmap*, Point3) override { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
};

class SCLine : public SCTex {
 public:
  ~SCLine() override;
};
