#pragma once
// A shade context for map tests whose every answer is a public field: the test sets the texture coordinates,
// screen position, view direction and transforms it needs and reads the maps' answers against hand-computed
// values. Camera to world is camToWorld; object to camera is objToCam.

#include <array>

#include "host/sdk/Matrix3.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/Texmap.h"

namespace maptest {

class MapTestContext : public ShadeContext {
 public:
  static constexpr int kChannels = 100;

  BOOL InMtlEditor() override { return FALSE; }
  int ProjType() override { return 0; }
  LightDesc* Light(int) override { return nullptr; }
  TimeValue CurTime() override { return time; }
  int FaceNumber() override { return 0; }

  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 GNormal() override { return normal; }
  Point3 V() override { return view; }
  void SetView(Point3 v) override { view = v; }

  Point3 P() override { return p; }
  Point3 DP() override { return dp; }
  Point3 PObj() override { return pObj; }
  Point3 DPObj() override { return dpObj; }

  Point3 UVW(int channel = 1) override { return InRange(channel) ? uvw[static_cast<size_t>(channel)] : Point3(); }
  Point3 DUVW(int channel = 1) override { return InRange(channel) ? duvw[static_cast<size_t>(channel)] : Point3(); }
  void DPdUVW(Point3 dP[3], int channel = 1) override {
    for (int i = 0; i < 3; ++i)
      dP[i] = InRange(channel) ? dPdUVW[static_cast<size_t>(channel)][static_cast<size_t>(i)] : Point3();
  }

  void ScreenUV(Point2& uv, Point2& duv) override {
    uv = screenUV;
    duv = screenDUV;
  }
  IPoint2 ScreenCoord() override { return IPoint2(0, 0); }

  Point3 PointTo(const Point3& q, RefFrame to) override { return Matrix(to, true).PointTransform(q); }
  Point3 PointFrom(const Point3& q, RefFrame from) override { return Matrix(from, false).PointTransform(q); }
  Point3 VectorTo(const Point3& q, RefFrame to) override { return Matrix(to, true).VectorTransform(q); }
  Point3 VectorFrom(const Point3& q, RefFrame from) override { return Matrix(from, false).VectorTransform(q); }

  void GetBGColor(Color& bg, Color& transp, BOOL) override {
    bg = Color();
    transp = Color();
  }

  // The map seen as an environment in direction dir: this context with the view turned to dir.
  AColor EvalEnvironMap(Texmap* map, Point3 dir) override {
    if (!map) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    MapTestContext env(*this);
    env.view = Normalize(dir);
    return map->EvalColor(env);
  }

  TimeValue time = 0;
  Point3 normal{0.0f, 0.0f, 1.0f};
  Point3 view{0.0f, 0.0f, -1.0f};
  Point3 p{0.0f, 0.0f, -10.0f}, dp, pObj, dpObj;
  std::array<Point3, kChannels> uvw{}, duvw{};
  std::array<std::array<Point3, 3>, kChannels> dPdUVW{};
  Point2 screenUV, screenDUV;
  Matrix3 camToWorld, objToCam;

 private:
  static bool InRange(int channel) { return channel >= 0 && channel < kChannels; }
  // Camera space to frame `to` (toFrame) or frame `from` to camera space.
  Matrix3 Matrix(RefFrame frame, bool toFrame) const {
    Matrix3 camTo;  // camera to the frame
    if (frame == REF_WORLD) camTo = camToWorld;
    if (frame == REF_OBJECT) camTo = Inverse(objToCam);
    return toFrame ? camTo : Inverse(camTo);
  }
};

}  // namespace maptest
