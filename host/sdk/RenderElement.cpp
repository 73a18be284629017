/*
 * Gives the render-element classes their out-of-line members. BaseRenderElement's accessors use
 * parameter block 0 when it exists and fall back to MaxRenderElement's own state when it does not.
 * Each setter returns right after writing the block, so with a block present the base's state is
 * never touched.
 */
#include "host/sdk/RenderElement.h"

#include "host/sdk/IParamBlock2.h"

IRenderElement::~IRenderElement() = default;
SClass_ID IRenderElement::SuperClassID() {
  return RENDER_ELEMENT_CLASS_ID;
}
void IRenderElement::PostIllum(ShadeContext&, IllumParams&, int) {}

MaxRenderElement::~MaxRenderElement() = default;

BaseRenderElement::~BaseRenderElement() = default;

void BaseRenderElement::SetElementName(const char* name) {
  if (IParamBlock2* b = GetParamBlock(0)) {
    // A null name is stored as the empty string. The value is written at time 0.
    b->SetValue(kNameParam, 0, name ? name : "");
    return;
  }
  MaxRenderElement::SetElementName(name);
}

const char* BaseRenderElement::ElementName() {
  IParamBlock2* b = GetParamBlock(0);
  if (!b) return MaxRenderElement::ElementName();
  const char* name = b->GetStr(kNameParam);
  // A block that holds no string reads back as "", never null.
  return name ? name : "";
}

void BaseRenderElement::SetEnabled(BOOL on) {
  if (IParamBlock2* b = GetParamBlock(0)) {
    b->SetValue(kEnableParam, 0, on ? 1 : 0);
    return;
  }
  MaxRenderElement::SetEnabled(on);
}

BOOL BaseRenderElement::IsEnabled() {
  // Routed through Active so that, with a block, this reads the enable parameter at time 0.
  return Active(0);
}

BOOL BaseRenderElement::Active(TimeValue t) {
  IParamBlock2* b = GetParamBlock(0);
  if (!b) return MaxRenderElement::Active(t);
  return b->GetInt(kEnableParam, t) ? TRUE : FALSE;
}

void BaseRenderElement::SetFilterEnabled(BOOL on) {
  if (IParamBlock2* b = GetParamBlock(0)) {
    b->SetValue(kFilterParam, 0, on ? 1 : 0);
    return;
  }
  MaxRenderElement::SetFilterEnabled(on);
}

BOOL BaseRenderElement::IsFilterEnabled() {
  IParamBlock2* b = GetParamBlock(0);
  if (!b) return MaxRenderElement::IsFilterEnabled();
  // The filter switch is read at time 0, as SetFilterEnabled writes it there.
  return b->GetInt(kFilterParam, 0) ? TRUE : FALSE;
}
