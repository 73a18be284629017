#include "host/sdk/RenderElement.h"

IRenderElement::~IRenderElement() = default;
SClass_ID IRenderElement::SuperClassID() {
  return RENDER_ELEMENT_CLASS_ID;
}
void IRenderElement::PostIllum(ShadeContext&, IllumParams&, int) {}

MaxRenderElement::~MaxRenderElement() = default;
