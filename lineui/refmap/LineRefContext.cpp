/*
 * Implements the steps described in the header. Render copies the map's settings once per view, so
 * the fields set for one view never reach the map's cache.
 */
#include "lineui/refmap/LineRefContext.h"

#include <cmath>
#include <numbers>

#include "lines/engine/LinePasses.h"
#include "lines/engine/LineRenderOptions.h"

LineRefContext::~LineRefContext() = default;

bool LineRefContext::PointAtView(RenderGlobalContext& rgc, const ViewParams& vp, const SubRendParams& srp) {
  // Every check happens before rgc is written, so returning false leaves it unchanged; a
  // non-positive or non-finite aspect is also rejected.
  if (srp.devWidth < 1 || srp.devHeight < 1 || !(srp.devAspect > 0.0f) || !std::isfinite(srp.devAspect)) return false;
  const float width = static_cast<float>(srp.devWidth);
  float xscale = 0.0f;
  if (vp.projType == kProjParallel) {
    if (!(vp.zoom > 0.0f) || !std::isfinite(vp.zoom)) return false;
    xscale = width / (vp.zoom * 400.0f);
  } else if (vp.projType == kProjPerspective) {
    if (!(vp.fov > 0.0f && vp.fov < std::numbers::pi_v<float>)) return false;
    // For example, an fov of pi/2 with width 512 gives tan(pi/4) = 1, so xscale = -256.
    xscale = -static_cast<float>(1.0 / std::tan(static_cast<double>(vp.fov) * 0.5)) * width * 0.5f;
  } else {
    return false;
  }
  // Catches a huge zoom or a near-zero fov that would overflow or collapse the scale.
  if (!std::isfinite(xscale) || xscale == 0.0f) return false;
  rgc.devWidth = srp.devWidth;
  rgc.devHeight = srp.devHeight;
  rgc.devAspect = srp.devAspect;
  rgc.projType = vp.projType;
  rgc.xscale = xscale;
  rgc.yscale = -(xscale * srp.devAspect);
  rgc.xc = width * 0.5f - static_cast<float>(srp.xorg);
  rgc.yc = static_cast<float>(srp.devHeight) * 0.5f - static_cast<float>(srp.yorg);
  return true;
}

int LineRefContext::Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp, Point4* clipPlanes, int nClipPlanes) {
  const int result = host_.Render(bm, vp, srp, clipPlanes, nClipPlanes);
  RenderGlobalContext* rgc = host_.GetGlobContext();
  if (!rgc || rgc->inMtlEditor || !settings_) return result;
  // The copy restores the host's context after drawing. An early return below needs no restore,
  // because PointAtView has changed nothing when it fails.
  const RenderGlobalContext saved = *rgc;
  LineRenderOptions options = *settings_;
  if (!PointAtView(*rgc, vp, srp)) return result;
  options.mapRender = 1;
  options.excludedInstance = host_.NodeRenderID();
  // A null array or a non-positive count gives no clip planes.
  options.clipPlaneCount = clipPlanes && nClipPlanes > 0 ? nClipPlanes : 0;
  options.clipPlanes = options.clipPlaneCount > 0 ? clipPlanes : nullptr;
  options.mirror = srp.doingMirror ? 1 : 0;
  if (bm) RenderLinesIntoBitmap(bm, rgc, &options);
  *rgc = saved;
  return result;
}
