/*
 * Registers the "ColorElement" render element class, whose parameter block holds an element name
 * and an enabled flag, and keeps plain copies of both in the object so that shading threads read
 * fields rather than the block. Every way the block can change (the two setters, SetReference and
 * a change message from the block) ends in ReadBlock, which refreshes those copies. PostIllum
 * writes the shaded colour with its opacity as alpha into the element's output slot.
 */
#include "host/app/SceneElement.h"

#include <algorithm>

#include "host/sdk/IllumParams.h"
#include "host/sdk/ShadeContext.h"

namespace {

class ColorElementDesc : public HostObjectDesc {
 public:
  ColorElementDesc()
      : HostObjectDesc("ColorElement", RENDER_ELEMENT_CLASS_ID, Class_ID(0x4B484545, 1),
                       [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* {
                         // Each object the directory creates from this class is a SceneElement;
                         // the loading flag is passed on unchanged.
                         return new SceneElement(d, loading);
                       }) {
    Block().AddParam(SceneElement::kElementName, "elementName", TYPE_STRING, 0, 0).Default("Color");
    Block().AddParam(SceneElement::kEnabled, "enabled", TYPE_BOOL, 0, 0).Default(true);
  }
};

}  // namespace

SceneElement::SceneElement(HostObjectDesc* desc, BOOL loading) : BlockObject<IRenderElement>(desc, loading) {
  ReadBlock();
}

SceneElement::~SceneElement() = default;

void SceneElement::ReadBlock() {
  IParamBlock2* pb = Block();
  // Before a block is set the defaults stay in place: name "Color" and enabled.
  if (!pb) return;
  const char* name = pb->GetStr(kElementName);
  name_ = name ? name : "";
  int on = 1;
  Interval valid = FOREVER;
  pb->GetValue(kEnabled, 0, on, valid);
  enabled_ = on != 0;
}

void SceneElement::SetElementName(const char* name) {
  // Written at time 0, then read back so that name_ matches the block; a null name is stored as
  // "".
  if (IParamBlock2* pb = Block()) pb->SetValue(kElementName, 0, name ? name : "");
  ReadBlock();
}

void SceneElement::SetEnabled(BOOL on) {
  if (IParamBlock2* pb = Block()) pb->SetValue(kEnabled, 0, on ? 1 : 0);
  ReadBlock();
}

void SceneElement::PostIllum(ShadeContext& sc, IllumParams& ip, int slot) {
  // A slot outside the shade context's element outputs is ignored.
  if (slot < 0 || slot >= sc.out.nElements) return;
  // Alpha is one minus the intensity of the final transparency, clamped to 0..1; for example an
  // intensity of 0.25 gives 0.75, and one above 1 gives 0.
  sc.out.elementVals[slot] = AColor(ip.finalC, std::clamp(1.0f - ip.finalT.Intens(), 0.0f, 1.0f));
}

RefResult SceneElement::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                         BOOL) {
  // Only change messages from this object's own block refresh the copies.
  if (hTarget == Block() && message == REFMSG_CHANGE) ReadBlock();
  return REF_SUCCEED;
}

void SceneElement::SetReference(int i, RefTargetHandle target) {
  BlockObject<IRenderElement>::SetReference(i, target);
  ReadBlock();
}

void RegisterElementClasses(ClassDirectory& directory) {
  // Static, so the directory can keep a pointer to the descriptor for the whole run.
  static ColorElementDesc desc;
  directory.Register(&desc);
}
