#include "host/sdk/RenderElement.h"

IRenderElement::~IRenderElement() = default;
SClass_ID IRenderElement::SuperClassID() {
  return RENDER_ELEMENT_CLASS_ID;
}
MaxRenderElement::~MaxRenderElement() = default;
