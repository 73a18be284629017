#pragma once
// RenderGlobalContext: what a render shares with plug-ins for one frame (or one map build inside it): the device,
// the projection, the camera, the environment and the frame's render instances and render elements.
//
// It is a copyable value: the frame owns the instance and element lists, and every copy of the context points at
// the same lists, so a copy must not be used after the frame that made it. A map build copies the frame's context
// and changes the view (size, projection, camera) of its copy. The renderer passes the context of the frame in
// progress with the frame-start and frame-end notifications.
//
// Spaces. Camera space looks down -Z (a visible point has negative z), +X right, +Y up. Screen (device) space is in
// pixels, x right and y down from the top-left corner of the image; the centre of pixel (i, j) is (i + 0.5, j + 0.5).
// The projection from camera to screen space:
//   perspective (projType 0): sx = xscale * px / pz + xc,  sy = yscale * py / pz + yc,  with xscale < 0 < yscale
//     (pz is negative in front of the camera, so a point right of and above the axis lands right of and above the
//     centre);
//   parallel (projType 1):    sx = xscale * px + xc,       sy = yscale * py + yc,       with yscale < 0 < xscale.

#include <cstddef>
#include <optional>
#include <span>

#include "host/sdk/Interval.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"
#include "host/sdk/RenderInstance.h"

class Atmospheric;
class IRenderElement;
class Texmap;

inline constexpr int kProjPerspective = 0;
inline constexpr int kProjParallel = 1;

// The camera a view was made from: its transforms, its projection with the value that sizes it, its clipping
// distances, its environment ranges and its view distance. Plug-ins that work on the view's geometry themselves
// (hidden lines, depth limits) read it; the projection values of the context are derived from it.
struct ViewParams {
  Matrix3 worldToCam;  // the view transform
  Matrix3 camToWorld;
  int projType = kProjPerspective;
  float nearClip = 0.0f;  // nothing nearer than this distance in front of the camera is seen
  float farClip = 1.0e30f;  // nor anything farther
  // The distance from the camera to the point it looks at, along its view axis (a camera's target distance). A
  // parallel view has no eye: this is where hidden-line tests place it.
  float distance = 160.0f;
  float zoom = 1.0f;  // parallel: the view's width spans 400 * zoom camera units
  float fov = 0.785398163f;  // perspective: the horizontal field of view, radians
  float nearRange = 0.0f;  // the environment (fog) ranges, as distances in front of the camera
  float farRange = 1000.0f;
};

class RenderGlobalContext {
 public:
  RenderGlobalContext() = default;

  int projType = kProjPerspective;
  int devWidth = 0;  // pixels
  int devHeight = 0;
  float devAspect = 1.0f;  // pixel aspect, a pixel's width over its height: |yscale| = |xscale| * devAspect
  float xscale = 0.0f;
  float yscale = 0.0f;
  float xc = 0.0f;  // the screen point of the view axis
  float yc = 0.0f;
  Matrix3 camToWorld;
  Matrix3 worldToCam;
  float nearRange = 0.0f;  // the camera's environment (fog) ranges, as distances in front of it
  float farRange = 1000.0f;
  TimeValue time = 0;
  Texmap* envMap = nullptr;      // the environment map, or null for the background colour
  Atmospheric* atmos = nullptr;  // the atmosphere, or null
  bool inMtlEditor = false;      // a material-editor preview, which frame passes of plug-ins may skip
  bool force2Side = false;       // every face is rendered from both sides, whatever its material says

  // ---- setting up the view ----
  // A perspective view of width x height pixels with horizontal field of view fov (radians, 0 < fov < pi) and
  // pixel aspect aspect: xscale = -(width / 2) / tan(fov / 2), yscale = -xscale * aspect, centre in the middle.
  // Both setters refuse (false, context unchanged) a size below 1 pixel, a non-positive aspect, and a fov outside
  // (0, pi) or a zoom that is not positive.
  bool SetPerspective(int width, int height, float fov, float aspect = 1.0f);
  // A parallel view whose width spans 400 * zoom camera units: xscale = width / (400 * zoom),
  // yscale = -xscale * aspect, centre in the middle.
  bool SetParallel(int width, int height, float zoom, float aspect = 1.0f);
  // Sets worldToCam and camToWorld from the camera's transform (camera space to world space).
  void SetCamera(const Matrix3& camToWorldTm);
  // The whole view from a camera's values: the projection of vp's type (its fov or zoom), the camera from
  // vp.camToWorld, the clipping and environment ranges; vp is kept as the context's view parameters, with its
  // worldToCam made the inverse of its camToWorld. Refused (false, context unchanged) where SetPerspective or
  // SetParallel refuse, and for clipping distances that are not finite numbers or a negative view distance.
  bool SetView(int width, int height, const ViewParams& vp, float aspect = 1.0f);
  // Only the camera of vp: worldToCam and camToWorld from vp.camToWorld, and vp kept as the view parameters (its
  // worldToCam made the inverse of its camToWorld); the device, projection, scales and centre stay. The renderer
  // uses it to let plug-ins see the camera of a map's view (RenderMapsContext.h).
  void SetViewCamera(const ViewParams& vp);
  // The view parameters the context was set up from (SetView), or null for a context set up value by value.
  const ViewParams* GetViewParams() const { return viewParams_ ? &*viewParams_ : nullptr; }
  void ClearViewParams() { viewParams_.reset(); }

  // ---- projection ----
  // The screen point of a camera-space point. In perspective a point with pz = 0 (in the camera's plane) is
  // projected as if 1 / pz were 1e6, so the answer stays finite.
  Point2 MapCamToScreen(const Point3& pCam) const;
  // The camera-space point at depth z (a negative z is in front) that projects to pScreen: the inverse of
  // MapCamToScreen. In perspective z = 0 is taken as -1e-6. A context without a projection (a zero scale) gives 0
  // for that coordinate.
  Point3 MapScreenToCam(const Point2& pScreen, float z) const;
  // The camera ray through a screen point: its origin and unit direction in camera space. Perspective rays start
  // at the eye; parallel rays start in the plane z = 0 and run along -Z.
  void ScreenRay(const Point2& pScreen, Point3& origin, Point3& dir) const;

  // ---- the frame's instances ----
  // Points the context at the frame's instances (the list is not copied).
  void SetRenderInstances(std::span<RenderInstance* const> instances) { instances_ = instances; }
  int NumRenderInstances() const { return static_cast<int>(instances_.size()); }
  // Instance i of the frame, or null outside 0..NumRenderInstances()-1 (an entry of the list may be null, too).
  RenderInstance* GetRenderInstance(int i) const {
    return i >= 0 && i < NumRenderInstances() ? instances_[static_cast<std::size_t>(i)] : nullptr;
  }

  // ---- the frame's render elements, in the host's element-list order ----
  void SetRenderElements(std::span<IRenderElement* const> elements) { elements_ = elements; }
  int NumRenderElements() const { return static_cast<int>(elements_.size()); }
  IRenderElement* GetRenderElement(int i) const {
    return i >= 0 && i < NumRenderElements() ? elements_[static_cast<std::size_t>(i)] : nullptr;
  }

 private:
  std::optional<ViewParams> viewParams_;
  std::span<RenderInstance* const> instances_;
  std::span<IRenderElement* const> elements_;
};
