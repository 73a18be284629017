#pragma once
// FlatMirrorMap: the host's flat mirror, for the reflection slot of a material on a flat object (a floor, a wall,
// a pane). Before the frame is shaded it renders, per node that uses it, the scene as reflected in the object's
// plane, seen from the frame's camera at the frame's size (everything on the far side of the plane clipped away,
// the object itself left out); a sample of the object then shows the pixel of that image under its own screen
// point. The image's camera is the frame's reflected in the plane, so its camera space is a mirror image: the
// view is rendered as a mirrored one (SubRendParams::doingMirror).
//
// The plane is the object's, found from its faces in world space: their area-weighted normal through their
// area-weighted centre, turned towards the camera. An object whose faces span no plane, or a camera that looks
// along the plane, gets no image, and its samples show nothing (transparent black), as do samples of nodes the
// map has built nothing for (material-editor previews among them).

#include "host/sdk/HostTexmap.h"
#include "host/sdk/MapViewImages.h"
#include "host/sdk/RenderGlobalContext.h"

class Mesh;

constexpr Class_ID FLAT_MIRROR_MAP_CLASS_ID(0x260, 0);

class FlatMirrorMap : public HostTexmap {
 public:
  FlatMirrorMap();
  ~FlatMirrorMap() override;

  ULONG Requirements(int subMtlNum) override;  // MTLREQ_AUTOMIRROR
  BOOL HandleOwnViewPerturb() override;        // TRUE: evaluated directly, at the sample's screen point
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override;

  // The image built for node render ID nodeId, or null.
  const ViewImage* Image(int nodeId) const;

 protected:
  void ReadParams(TimeValue t, Interval& valid) override;

 private:
  MapViewImages images_;
};

ClassDesc2* GetFlatMirrorMapDesc();

// The mirror plane (unit normal n, offset d: points p with n.p + d = 0) of instance-space faces placed in the world
// by objToWorld, turned so that the eye of vp lies on its positive side. False when the faces span no plane or the
// camera looks along it.
bool FindMirrorPlane(const Mesh& mesh, const Matrix3& objToWorld, const ViewParams& vp, Point3& n, float& d);
// The camera of vp reflected in the plane (n, d): worldToCam and camToWorld carry the reflection; the rest is vp's.
ViewParams ReflectView(const ViewParams& vp, const Point3& n, float d);
// The plane (n, d) of world space as a clip plane of the camera space whose camera-to-world transform is camToWorld
// (points on the plane's positive side are kept).
Point4 PlaneInCamera(const Matrix3& camToWorld, const Point3& n, float d);
