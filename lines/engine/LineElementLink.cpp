/*
 * Holds the do-nothing line element link and the installed one: Get answers what Install last set,
 * else these defaults, which report no line element, write no filters and give transparent black.
 */
#include "lines/engine/LineElementLink.h"

#include "lines/InstalledLink.h"

namespace {
constinit InstalledLink<LineElementLink> gLink;
}  // namespace

LineElementLink::~LineElementLink() = default;

bool LineElementLink::IsEnabledLineElement(IRenderElement*) {
  return false;
}
void LineElementLink::GetOutputMask(IRenderElement*, TimeValue, LineRenderOptions&) {}
AColor LineElementLink::GetBackgroundColor(IRenderElement*, TimeValue) {
  return AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

LineElementLink& LineElementLink::Get() {
  return gLink.Get();
}

void LineElementLink::Install(LineElementLink* link) {
  gLink.Install(link);
}
