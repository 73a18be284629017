#pragma once
// RenderMapsContext: what the renderer hands a map that builds images of its own from views of the scene (a flat
// mirror, a cube of views around an object) before a frame is shaded. The renderer calls Texmap::BuildMaps once per
// node that is seen by the frame's camera and whose material uses the map, on the user-interface thread, after the
// frame's update pass and before the frame is shaded; the context names that node and renders further views of the
// same frame.
//
// Render shades a view of the frame into a bitmap with the frame's lights, materials and samples. From the moment
// it has rendered a view until the map's BuildMaps returns, the frame's render global context and every render
// instance carry that view's camera: the context's worldToCam, camToWorld and view parameters, and each instance's
// objToCam and everything derived from it (camera-space vertices and normals, parity: a mirrored view sets
// kNegParity); an instance is hidden (kHidden) when the view does not see it, that is when its node does not show
// in reflections (a node the frame's camera does not see still shows in them). Its device, projection, scales and centre stay the frame's. When BuildMaps returns, the renderer puts
// the frame's camera back, so every map and the frame itself start from the frame's context as it was.
//
// A map plug-in may wrap the context it is given (to do something after each view), passing every call through.

#include "host/sdk/Point.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/win/WinTypes.h"

class Bitmap;
class INode;

// The image a view renders into, and how it relates to the frame.
struct SubRendParams {
  int devWidth = 0;  // pixels
  int devHeight = 0;
  float devAspect = 1.0f;  // pixel aspect, as the render global context's
  // The view's centre lies at (devWidth / 2 - xorg, devHeight / 2 - yorg): a map of part of a larger image gives
  // the part's top-left corner.
  int xorg = 0;
  int yorg = 0;
  // The view's camera is reflected in a mirror plane: its images and the lines drawn into them are mirror images.
  BOOL doingMirror = FALSE;
};

class RenderMapsContext {
 public:
  virtual ~RenderMapsContext();

  // The node whose map is built, and its render instance's index in the frame (its render ID).
  virtual INode* GetNode() = 0;
  virtual int NodeRenderID() = 0;
  // The frame's render global context; null when there is none.
  virtual RenderGlobalContext* GetGlobContext() = 0;
  // The camera of the frame's view, and the image it renders into (the frame's size, origin 0, no mirror).
  virtual void GetCurrentViewParams(ViewParams& vp) = 0;
  virtual void GetSubRendParams(SubRendParams& srp) = 0;

  // Renders the view vp (its camera, projection type, fov or zoom, clipping distances) into bm, which is made
  // srp's size, leaving out the node whose map is built; only points p of the view's camera space with
  // a p.x + b p.y + c p.z + d >= 0 for each of the nClipPlanes planes (a, b, c, d) are seen. 1 on success; 0 when
  // the view cannot be rendered (no bitmap, a size or projection that makes no view) or the render was aborted.
  virtual int Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp, Point4* clipPlanes = nullptr,
                     int nClipPlanes = 0) = 0;
};
