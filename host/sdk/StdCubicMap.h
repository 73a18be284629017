#pragma once
// StdCubicMap: the host's Reflect/Refract map. Before the frame is shaded it renders, per node that uses it, six
// square views of the scene from the object's pivot (the node itself left out), one along each world axis, each
// with a 90-degree field of view; a sample then shows the pixel that the reflected view direction meets in the cube
// of those views. It reflects only: in a refraction slot it shows the reflection too.
//
// "size" is the side of each view in pixels (8..2048, 100 by default). Samples of nodes the map has built nothing
// for (material-editor previews among them) show nothing (transparent black).

#include "host/sdk/HostTexmap.h"
#include "host/sdk/MapViewImages.h"
#include "host/sdk/RenderGlobalContext.h"

constexpr Class_ID STD_CUBIC_MAP_CLASS_ID(0x52465243, 0x00000001);

class StdCubicMap : public HostTexmap {
 public:
  enum : ParamID { kSize = 0 };
  static constexpr int kFaces = 6;

  StdCubicMap();
  ~StdCubicMap() override;

  ULONG Requirements(int subMtlNum) override;  // MTLREQ_AUTOREFLECT
  BOOL HandleOwnViewPerturb() override;        // TRUE: evaluated directly, along the sample's reflected direction
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override;

  // The view of face k (0..5: +X, -X, +Y, -Y, +Z, -Z) from the point centre: its camera looks along the face's
  // axis (up +Z for the four side faces, +Y for the other two).
  static ViewParams FaceView(int k, const Point3& centre);
  // The face a world direction looks at, and its pixel position in that face's image of side size.
  static int FaceOf(const Point3& dir);
  static Point2 FacePixel(int k, const Point3& dir, int size);
  // The images built for node render ID nodeId (kFaces of them), or null.
  const std::vector<ViewImage>* Images(int nodeId) const { return images_.Find(nodeId); }
  // The colour seen along world direction dir in the cube built for node render ID nodeId.
  AColor ColorAlong(int nodeId, const Point3& dir) const;

 protected:
  void ReadParams(TimeValue t, Interval& valid) override;

 private:
  int size_ = 100;
  MapViewImages images_;
};

ClassDesc2* GetStdCubicMapDesc();

// A new Reflect/Refract map with every value at its default (what plug-ins put into a reflection slot by default).
Texmap* NewDefaultStdCubic();
