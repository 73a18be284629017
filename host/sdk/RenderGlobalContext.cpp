/*
 * Builds a context's projection from a device size and a camera, and maps points between camera
 * and screen space with the stored scales and centre. SetView checks vp and builds the whole view
 * on a copy through SetParallel or SetPerspective and then SetCamera. It assigns the copy back
 * only when every step succeeded, so a refused view leaves the context as it was.
 */
#include "host/sdk/RenderGlobalContext.h"

#include <cmath>
#include <numbers>

namespace {

bool ValidDevice(int width, int height, float aspect) {
  return width >= 1 && height >= 1 && aspect > 0.0f && std::isfinite(aspect);
}

}  // namespace

bool RenderGlobalContext::SetPerspective(int width, int height, float fov, float aspect) {
  // The comparisons are written negated so that a NaN fov fails them too.
  if (!ValidDevice(width, height, aspect) || !(fov > 0.0f && fov < std::numbers::pi_v<float>)) return false;
  projType = kProjPerspective;
  devWidth = width;
  devHeight = height;
  devAspect = aspect;
  // Example: width 640 with fov pi/2 gives tan(pi/4) = 1, so xscale = -320 and xc = 320. The
  // camera point (1, 0, -1) then lands at sx = -320 * 1 / -1 + 320 = 640, the right edge.
  xscale = -0.5f * static_cast<float>(width) / std::tan(0.5f * fov);
  yscale = -xscale * aspect;
  xc = 0.5f * static_cast<float>(width);
  yc = 0.5f * static_cast<float>(height);
  return true;
}

bool RenderGlobalContext::SetParallel(int width, int height, float zoom, float aspect) {
  if (!ValidDevice(width, height, aspect) || !(zoom > 0.0f && std::isfinite(zoom))) return false;
  projType = kProjParallel;
  devWidth = width;
  devHeight = height;
  devAspect = aspect;
  // Example: width 400 with zoom 1 gives one camera unit per pixel. The negative yscale turns
  // camera +Y up into screen y down.
  xscale = static_cast<float>(width) / (400.0f * zoom);
  yscale = -xscale * aspect;
  xc = 0.5f * static_cast<float>(width);
  yc = 0.5f * static_cast<float>(height);
  return true;
}

void RenderGlobalContext::SetCamera(const Matrix3& camToWorldTm) {
  camToWorld = camToWorldTm;
  // Both matrices are stored so that every later mapping uses an inverse that matches the camera
  // transform.
  worldToCam = Inverse(camToWorldTm);
}

bool RenderGlobalContext::SetView(int width, int height, const ViewParams& vp, float aspect) {
  // Clip and range values are refused only when NaN. Infinite values pass, and the view distance
  // must be finite and not negative.
  auto number = [](float v) { return !std::isnan(v); };
  if (!number(vp.nearClip) || !number(vp.farClip) || !number(vp.nearRange) || !number(vp.farRange) ||
      !(vp.distance >= 0.0f && std::isfinite(vp.distance)))
    return false;
  if (vp.projType != kProjPerspective && vp.projType != kProjParallel) return false;
  // Working on a copy keeps *this untouched if any setter refuses.
  RenderGlobalContext view = *this;
  const bool ok = vp.projType == kProjParallel ? view.SetParallel(width, height, vp.zoom, aspect)
                                               : view.SetPerspective(width, height, vp.fov, aspect);
  if (!ok) return false;
  view.SetCamera(vp.camToWorld);
  view.nearRange = vp.nearRange;
  view.farRange = vp.farRange;
  view.viewParams_ = vp;
  // The stored worldToCam is replaced by the inverse just computed, whatever vp carried.
  view.viewParams_->worldToCam = view.worldToCam;
  *this = view;
  return true;
}

// Nothing is checked here, and the projection fields are left as they are.
void RenderGlobalContext::SetViewCamera(const ViewParams& vp) {
  SetCamera(vp.camToWorld);
  viewParams_ = vp;
  viewParams_->worldToCam = worldToCam;
}

Point2 RenderGlobalContext::MapCamToScreen(const Point3& pCam) const {
  if (projType == kProjParallel) return Point2(xscale * pCam.x + xc, yscale * pCam.y + yc);
  // A point in the camera plane would divide by zero.
  const float w = pCam.z == 0.0f ? 1e6f : 1.0f / pCam.z;
  return Point2(xscale * pCam.x * w + xc, yscale * pCam.y * w + yc);
}

Point3 RenderGlobalContext::MapScreenToCam(const Point2& pScreen, float z) const {
  const float x = xscale != 0.0f ? (pScreen.x - xc) / xscale : 0.0f;
  const float y = yscale != 0.0f ? (pScreen.y - yc) / yscale : 0.0f;
  if (projType == kProjParallel) return Point3(x, y, z);
  // Keeps the point off the eye, where x and y would collapse to 0.
  if (z == 0.0f) z = -1e-6f;
  // This undoes the division by pz. In the 640-pixel example, screen x 640 at z = -1 gives (640 -
  // 320) / -320 = -1, times -1 = 1.
  return Point3(x * z, y * z, z);
}

void RenderGlobalContext::ScreenRay(const Point2& pScreen, Point3& origin, Point3& dir) const {
  if (projType == kProjParallel) {
    origin = MapScreenToCam(pScreen, 0.0f);
    dir = Point3(0.0f, 0.0f, -1.0f);
    return;
  }
  origin = Point3();
  // A direction through depth -1 points into the scene.
  dir = Normalize(MapScreenToCam(pScreen, -1.0f));
}
