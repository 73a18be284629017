#pragma once
// LineRefContext: the map-building context a Kvo3RefMap hands its sub-map for one BuildMaps call. Every operation
// passes to the host's context; Render also draws the lines of the view just rendered into its bitmap:
//   1. the host renders the view (its result is returned unchanged at the end);
//   2. without a render global context, in a material-editor render or without settings, nothing more happens;
//   3. the context is saved whole and the map's settings copied;
//   4. the context is pointed at the view: device size and aspect from the sub-render parameters, projection type
//      from the view, x scale = width / (zoom x 400) for a parallel view and -(1 / tan(fov / 2)) x width / 2 for a
//      perspective one, y scale = -(x scale x aspect), centre = (width / 2 - xorg, height / 2 - yorg). Its camera is
//      the one the host carries for the view (RenderMapsContext.h);
//   5. the copy of the settings gets mapRender 1, the node's render ID as the excluded instance, the view's clip
//      planes and its mirror flag;
//   6. with a bitmap, RenderLinesIntoBitmap draws every active line effect's lines of the view into it;
//   7. the context is restored from the saved copy.
// A view that cannot be projected (zoom or fov not above 0, fov not below 180 degrees, an unknown projection
// type, no size) gets no lines: its scales would be infinite or meaningless.

#include "host/sdk/RenderMapsContext.h"

struct LineRenderOptions;

class LineRefContext : public RenderMapsContext {
 public:
  // host: the context the host gave the map; settings: the map's cached line settings (may be null: no lines).
  LineRefContext(RenderMapsContext& host, const LineRenderOptions* settings) : host_(host), settings_(settings) {}
  ~LineRefContext() override;

  INode* GetNode() override { return host_.GetNode(); }
  int NodeRenderID() override { return host_.NodeRenderID(); }
  RenderGlobalContext* GetGlobContext() override { return host_.GetGlobContext(); }
  void GetCurrentViewParams(ViewParams& vp) override { host_.GetCurrentViewParams(vp); }
  void GetSubRendParams(SubRendParams& srp) override { host_.GetSubRendParams(srp); }
  int Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp, Point4* clipPlanes = nullptr,
             int nClipPlanes = 0) override;

  // Step 4 on rgc alone: false, rgc unchanged, for a view that cannot be projected.
  static bool PointAtView(RenderGlobalContext& rgc, const ViewParams& vp, const SubRendParams& srp);

 private:
  RenderMapsContext& host_;
  const LineRenderOptions* settings_;
};
