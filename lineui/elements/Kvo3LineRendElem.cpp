/*
 * Defines the line render element's parameter block and a link through which the frame-end line
 * pass queries elements. ConstructKvo3LineRendElemStatics builds the block description, the preset
 * store and the link once at start-up. The link installs itself as the current LineElementLink
 * when constructed, and removes itself only while it is still the current one. Each link call
 * accepts only this class, by superclass and class ID, and forwards to the element. The element
 * reads its block at the time asked for to produce its output switches and background colour.
 */
#include "lineui/elements/Kvo3LineRendElem.h"

#include "host/sdk/Bitmap.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/ParamDlg.h"
#include "lines/engine/LineElementLink.h"
#include "lines/engine/LineRenderOptions.h"
#include "lineui/LineOutputSwitches.h"
#include "lineui/elements/RendElemDlgProcs.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3LineRendElem> theKvo3LineRendElemDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3LineRendElemBlockDescs[1];
constinit LibStatic<MemIniHandler> lineElemPresetIni;

namespace {

using E = Kvo3LineRendElem;
// The shared switch helpers are given only the first switch ID, so the line-set entries must start
// kLineOutLinesetID IDs after it: with 6 and 15 here, that offset is 9.
static_assert(int{E::kLinesetId} == int{E::kVisibleLineEnable} + kLineOutLinesetID, "the switches are consecutive");

// How the frame-end pass reads line elements.
class LineRendElemLink : public LineElementLink {
 public:
  LineRendElemLink() { LineElementLink::Install(this); }
  ~LineRendElemLink() override {
    // Uninstalls only while still installed, so a link installed later is never removed by this
    // one.
    if (&LineElementLink::Get() == this) LineElementLink::Install(nullptr);
  }
  LineRendElemLink(const LineRendElemLink&) = delete;
  LineRendElemLink& operator=(const LineRendElemLink&) = delete;

  bool IsEnabledLineElement(IRenderElement* element) override {
    Kvo3LineRendElem* e = Of(element);
    return e && e->IsEnabled();
  }
  void GetOutputMask(IRenderElement* element, TimeValue t, LineRenderOptions& options) override {
    if (Kvo3LineRendElem* e = Of(element)) e->GetOutputMask(t, options);
  }
  AColor GetBackgroundColor(IRenderElement* element, TimeValue t) override {
    Kvo3LineRendElem* e = Of(element);
    // Elements of other classes get the base link's default answer.
    return e ? e->GetBackgroundColor(t) : LineElementLink::GetBackgroundColor(element, t);
  }

 private:
  // Own elements are known by their identity, as the host would tell them apart.
  static Kvo3LineRendElem* Of(IRenderElement* element) {
    // The superclass and class ID are checked before the cast, so only this class's elements ever
    // reach the dynamic_cast.
    if (!element || element->SuperClassID() != RENDER_ELEMENT_CLASS_ID ||
        !(element->ClassID() == kKvo3LineRendElemClassID))
      return nullptr;
    return dynamic_cast<Kvo3LineRendElem*>(element);
  }
};
constinit LibStatic<LineRendElemLink> theLineRendElemLink;

}  // namespace

void ConstructKvo3LineRendElemStatics() {
  // P_AUTO_CONSTRUCT lets MakeAutoParamBlocks build the block for each element, and P_AUTO_UI
  // gives it the rollout set next.
  ParamBlockDesc2& b = theKvo3LineRendElemBlockDescs[0].Construct(
      "Kvo3LineRendElem block Korvo3 Line render element parameters", E::kParamsBlock,
      "Korvo3 Line render element parameters", 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
  b.SetRollout(IDD_KVO3LINEELEM, IDS_LINEELEM_PARAMS_TITLE);
  // The host's render-element layout first.
  b.AddParam(E::kEnabled, "enabled", TYPE_BOOL, 0, IDS_ELEMENT_ENABLED).Default(true);
  b.AddParam(E::kFilterOn, "filterOn", TYPE_BOOL, 0, IDS_ELEMENT_FILTER_ON).Default(true);
  b.AddParam(E::kElementName, "elementName", TYPE_STRING, 0, IDS_ELEMENT_NAME).Default("");
  b.AddParam(E::kBitmap, "bitmap", TYPE_BITMAP, 0, IDS_ELEMENT_BITMAP);
  b.AddParam(E::kLineBackgroundColorEnable, "lineBackgroundColorEnable", TYPE_BOOL, 0, IDS_LINEELEM_BG_ENABLE)
      .Default(false)
      .CheckBox(1140);
  b.AddParam(E::kLineBackgroundColor, "lineBackgroundColor", TYPE_RGBA, 0, IDS_LINEELEM_BG_COLOR)
      .Default(Color(1.0f, 1.0f, 1.0f))
      .ColorSwatch(1176);
  // Adds the side, edge-kind and line-set switches from kVisibleLineEnable onward, in the
  // consecutive order the static_assert checks.
  AddLineOutputSwitches(b, E::kVisibleLineEnable);

  ConstructElementPresetStore(lineElemPresetIni, "line element preset store", kFileLineElemPresets);
  // Constructing the link installs it for the frame-end pass.
  theLineRendElemLink.Construct("line element link");
}

Kvo3LineRendElem::Kvo3LineRendElem() {
  theKvo3LineRendElemDesc->MakeAutoParamBlocks(this);
  // Comes after the block is made, because NameAfterClass needs the block to exist.
  NameAfterClass();
}

Kvo3LineRendElem::~Kvo3LineRendElem() = default;

EffectParamDlg* Kvo3LineRendElem::CreateParamDialog(IRendParams* ip) {
  IAutoEParamDlg* dlg = theKvo3LineRendElemDesc->CreateParamDialogs(ip, this);
  IParamBlock2* b = GetParamBlock(0);
  // The preset-aware procedure is attached only when the block has a map, that is, when its
  // rollout is shown.
  if (IParamMap2* map = b ? b->GetMap() : nullptr) map->SetUserDlgProc(new Kvo3LineRendElemDlgProc(this, PresetStore()));
  return dlg;
}

MemIniHandler* Kvo3LineRendElem::PresetStore() {
  return lineElemPresetIni.get();
}

void Kvo3LineRendElem::GetOutputMask(TimeValue t, LineRenderOptions& options) {
  IParamBlock2* b = GetParamBlock(0);
  if (!b) return;
  ReadLineOutputSwitches(b, kVisibleLineEnable, t, options);
  // skipExtended is the inverse of the switch: 1 when it is off, 0 when it is on.
  options.skipExtended = b->GetInt(kExLineEnable, t) ? 0 : 1;
}

AColor Kvo3LineRendElem::GetBackgroundColor(TimeValue t) {
  IParamBlock2* b = GetParamBlock(0);
  // The alpha is always 0, so the background adds colour but no coverage.
  if (!b || !b->GetInt(kLineBackgroundColorEnable, t)) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  const Color c = b->GetColor(kLineBackgroundColor, t);
  return AColor(c.r, c.g, c.b, 0.0f);
}

void Kvo3LineRendElem::SetRenderBitmap(Bitmap* bitmap) {
  // The switch is not animatable: its value at any time is the frame's.
  IParamBlock2* b = GetParamBlock(0);
  // Read at time 0: the bitmap is marked premultiplied only while the background colour is off.
  if (bitmap) bitmap->SetPremultiplied(!(b && b->GetInt(kLineBackgroundColorEnable, 0)));
  Kvo3RendElemBase::SetRenderBitmap(bitmap);
}
