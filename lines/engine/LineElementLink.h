#pragma once
// LineElementLink: how the line pipeline's frame-end pass reads a line render element, which is built apart from
// the pipeline. The element's code installs its link at start-up. Until then the do-nothing link answers: no
// render element is a line element, so the pass feeds none.
//
// User-interface and render-road thread only; the link is installed before any render.

#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"

class IRenderElement;
struct LineRenderOptions;

class LineElementLink {
 public:
  virtual ~LineElementLink();

  // Whether element is a line render element that is enabled (the pass takes only those).
  virtual bool IsEnabledLineElement(IRenderElement* element);
  // Writes the element's filters at t into options, which the caller has initialised; leaves the rest.
  virtual void GetOutputMask(IRenderElement* element, TimeValue t, LineRenderOptions& options);
  // The colour put under the lines of the element's picture, alpha 0 (transparent black by default).
  virtual AColor GetBackgroundColor(IRenderElement* element, TimeValue t);

  // The installed link, else the do-nothing one.
  static LineElementLink& Get();
  // Installs link (null goes back to the do-nothing one). The link is not copied: it must outlive its installation.
  static void Install(LineElementLink* link);
};
