#pragma once
// The renderer's shade context: one per shaded sample, built on the shading thread's stack from a ray hit and
// handed to the hit's material.
//
// Geometry is interpolated over the hit face with its barycentric coordinates; the per-pixel changes (DP, DUVW,
// Curve) come from ray differentials: the rays through the next pixel to the right and the next one down are
// intersected with the face's plane, which gives the barycentric coordinates one pixel away. The context answers:
//  - P, PObj: the point in the view's camera space and in object space; DP, DPObj: per component, the larger
//    change of the point over one pixel step right or down;
//  - Normal: the interpolated vertex normal (smoothing groups or specified normals), unit, turned towards the
//    viewer on a back face (backFace then set), replaceable with SetNormal; OrigNormal: before any replacement;
//    GNormal: the face's own normal, turned the same way;
//  - V: the unit direction from the eye to the point (the view axis in a parallel view);
//  - UVW(c): channel c's coordinates interpolated over the face, zero where the mesh has no such channel; DUVW(c):
//    per component, the larger change over one pixel step; DPdUVW(c): dP/du, dP/dv (camera space, from the face's
//    corners and coordinates; an arbitrary tangent pair where the coordinates do not span the face) and, for w,
//    the unit face normal;
//  - ScreenUV: ((x) / width, 1 - y / height) of the sample's screen point, one pixel in those units as duv;
//    ScreenCoord: the pixel;
//  - Curve: the change of the unit interpolated normal over one pixel step, the larger of the two steps (about 0 on
//    a flat face, about 1 / (radius x pixels per unit) on a sphere);
//  - PointTo/From, VectorTo/From: camera space of the view to and from world and the instance's object space;
//  - GetBGColor: the environment map seen along V, else the background colour, with nothing showing through;
//    with fogBG the frame's atmosphere (unless the node does not want atmospherics) lies over it as over a
//    segment from the eye that ends in the background;
//  - the map cache: up to kCacheSize values per sample, gone with the context;
//  - the frame's lights, ambient light, time, instance (NodeID, Node), face and render elements; `shadow` is the
//    frame's shadows setting (the renderer turns it off, and sets mode SCMODE_SHADOW, for occluders of shadow rays).

#include <memory>
#include <vector>

#include "host/app/RayScene.h"
#include "host/app/RenderFrame.h"
#include "host/sdk/ShadeContext.h"

// What the samples of one view share, prepared once before the view is shaded.
struct SampleView {
  // Sets everything up for view of frame; the view's clip planes and exclusions are turned into a ray filter in
  // the frame's camera space. The object must stay where it is while it is used (the filter points into it).
  SampleView(const RenderFrame& frame, const RenderView& view);
  SampleView(const SampleView&) = delete;
  SampleView& operator=(const SampleView&) = delete;

  // The ray through a screen point, in the frame's camera space (direction not normalised: t keeps the view's
  // distances), with the view's clip range as tnear and tfar; dirView is the unit direction in the view's space.
  // A parallel view whose far clip is exactly 1e30 has no clipping at all and sees the whole view axis, behind the
  // camera too (as the line renderer's sight rays do): its rays start at axisStart, behind everything of the frame.
  void CameraRay(const Point2& pScreen, Point3& org, Point3& dir, float& tnear, float& tfar, Point3& dirView) const;

  const RenderFrame& frame;
  const RenderView& view;
  bool sameCamera;    // the view looks through the frame's camera: both camera spaces are one
  bool wholeAxis = false;  // a parallel view without clipping
  float axisStart = 0.0f;  // where its rays start on the view's z axis: 0, or beyond the frame's nearest point
  Matrix3 frameToView;
  Matrix3 viewToFrame;
  std::vector<unsigned char> excluded;
  std::vector<Point4> clipPlanes;  // in the frame's camera space
  RayFilter filter;
  // Through another camera, the frame's lights placed in the view's camera space, where shading happens.
  std::vector<std::unique_ptr<RenderLight>> viewLights;
};

class SampleContext : public ShadeContext {
 public:
  static constexpr int kCacheSize = 16;

  explicit SampleContext(const SampleView& sv);
  ~SampleContext() override;

  // Prepares the context for hit, seen along dirView (unit, the view's camera space) through screen point
  // pScreen of pixel `pixel`, and clears the output for the frame's render elements.
  void Setup(const RayHit& hit, const Point3& dirView, const Point2& pScreen, const IPoint2& pixel);
  // The same for a hit of a ray that no pixel casts (a shadow ray) running along dir (the frame's camera space):
  // the screen point is where the hit projects to, and nothing changes from one pixel to the next (DP, DUVW and
  // Curve are 0).
  void SetupSecondary(const RayHit& hit, const Point3& dir);

  // Where shadow rays leave the surface (the view's camera space): P lifted off its flat face toward the smooth
  // surface that the vertex normals describe, by the shortest move that puts it on the lit side of the tangent
  // plane at each corner (weighted by the barycentric coordinates). From P itself, a point of a coarse mesh whose
  // smooth normal faces a light while its face does not would be shadowed by the neighbouring faces: jagged dark
  // triangles along the shadow's edge. On a flat face, or one curving away, this is P.
  Point3 ShadowOrigin() const;

  BOOL InMtlEditor() override;
  int ProjType() override;
  LightDesc* Light(int n) override;
  TimeValue CurTime() override;
  int NodeID() override;
  INode* Node() override;
  int FaceNumber() override { return face_; }
  Point3 BarycentricCoords() override { return bary_; }

  Point3 Normal() override { return n_; }
  void SetNormal(Point3 n) override { n_ = n; }
  Point3 OrigNormal() override { return origN_; }
  Point3 GNormal() override { return gN_; }
  float Curve() override;

  Point3 V() override { return v_; }
  void SetView(Point3 v) override { v_ = v; }
  Point3 OrigView() override { return origV_; }

  Point3 P() override { return p_; }
  Point3 DP() override;
  Point3 PObj() override;
  Point3 DPObj() override;

  Point3 UVW(int channel = 1) override;
  Point3 DUVW(int channel = 1) override;
  void DPdUVW(Point3 dP[3], int channel = 1) override;

  void ScreenUV(Point2& uv, Point2& duv) override;
  IPoint2 ScreenCoord() override { return pixel_; }

  Point3 PointTo(const Point3& p, RefFrame ito) override;
  Point3 PointFrom(const Point3& p, RefFrame ifrom) override;
  Point3 VectorTo(const Point3& p, RefFrame ito) override;
  Point3 VectorFrom(const Point3& p, RefFrame ifrom) override;

  void GetBGColor(Color& bgCol, Color& transp, BOOL fogBG = TRUE) override;

  BOOL GetCache(Texmap* map, AColor& c) override;
  BOOL GetCache(Texmap* map, float& f) override;
  BOOL GetCache(Texmap* map, Point3& p) override;
  void PutCache(Texmap* map, const AColor& c) override;
  void PutCache(Texmap* map, float f) override;
  void PutCache(Texmap* map, const Point3& p) override;
  void TossCache(Texmap* map) override;

  int NumRenderElements() override;
  IRenderElement* GetRenderElement(int i) override;

 private:
  struct CacheEntry {
    Texmap* map = nullptr;
    int kind = 0;  // 0 colour, 1 float, 2 point
    AColor c;
    float f = 0.0f;
    Point3 p;
  };
  // The part of Setup that does not depend on the screen.
  void SetupHit(const RayHit& hit, const Point3& dirView);
  CacheEntry* Find(Texmap* map, int kind);
  CacheEntry* Slot(Texmap* map, int kind);
  Point3 ToView(const Point3& vFrame) const;  // a vector of the frame's camera space in the view's
  Point3 Interpolate(const Point3 corner[3], const Point3& b) const {
    return corner[0] * b.x + corner[1] * b.y + corner[2] * b.z;
  }
  Matrix3 ObjToView() const;
  Matrix3 ViewToObj() const;
  // Channel c's corner coordinates; false where the mesh has no such channel.
  bool MapCorners(int channel, Point3 uvw[3]) const;

  const SampleView& sv_;
  const RenderInstance* inst_ = nullptr;
  int face_ = -1;
  Point3 bary_;
  Point3 baryDx_;  // change of the barycentric coordinates over one pixel step right, and down
  Point3 baryDy_;
  Point3 cornerFrame_[3];  // the face's corners, the frame's camera space
  Point3 cornerP_[3];      // and the view's
  Point3 cornerN_[3];  // their vertex normals, the frame's camera space
  Point3 gFrame_;       // the face's normal, the frame's camera space
  Point3 interpN_;     // the interpolated normal before any turning, the frame's camera space
  Point3 p_;
  Point3 n_;
  Point3 origN_;
  Point3 gN_;
  Point3 v_;
  Point3 origV_;
  Point2 screen_;
  IPoint2 pixel_;
  CacheEntry cache_[kCacheSize];
  int cacheUsed_ = 0;
};
