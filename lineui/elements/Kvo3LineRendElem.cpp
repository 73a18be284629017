#include "lineui/elements/Kvo3LineRendElem.h"

#include "host/sdk/Bitmap.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "lines/engine/LineElementLink.h"
#include "lines/engine/LineRenderOptions.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3LineRendElem> theKvo3LineRendElemDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3LineRendElemBlockDescs[1];
constinit LibStatic<MemIniHandler> lineElemPresetIni;

namespace {

using E = Kvo3LineRendElem;

// The edge kinds of the line renderer's numbering, with the switch of each.
constexpr struct {
  int kind;
  ParamID param;
} kKindSwitches[] = {{1, E::kOutlineEnable}, {2, E::kObjectEnable}, {3, E::kIsectEnable},
                     {4, E::kSmoothEnable},  {5, E::kMatidEnable},  {6, E::kNormalEnable}};

// How the frame-end pass reads line elements.
class LineRendElemLink : public LineElementLink {
 public:
  LineRendElemLink() { LineElementLink::Install(this); }
  ~LineRendElemLink() override {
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
    return e ? e->GetBackgroundColor(t) : LineElementLink::GetBackgroundColor(element, t);
  }

 private:
  // Own elements are known by their identity, as the host would tell them apart.
  static Kvo3LineRendElem* Of(IRenderElement* element) {
    if (!element || element->SuperClassID() != RENDER_ELEMENT_CLASS_ID ||
        !(element->ClassID() == kKvo3LineRendElemClassID))
      return nullptr;
    return dynamic_cast<Kvo3LineRendElem*>(element);
  }
};
constinit LibStatic<LineRendElemLink> theLineRendElemLink;

ParamDef& Switch(ParamBlockDesc2& b, ParamID id, const char* name, int nameId, int checkBox) {
  return b.AddParam(id, name, TYPE_BOOL, 0, nameId).Default(true).CheckBox(checkBox);
}

}  // namespace

void ConstructKvo3LineRendElemStatics() {
  ParamBlockDesc2& b = theKvo3LineRendElemBlockDescs[0].Construct(
      "Kvo3LineRendElem block Korvo3 Line render element parameters", E::kParamsBlock,
      "Korvo3 Line render element parameters", 0, nullptr, P_AUTO_CONSTRUCT, 0);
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
  Switch(b, E::kVisibleLineEnable, "visibleLineEnable", IDS_LINEELEM_VISIBLE_ENABLE, 1138);
  Switch(b, E::kHiddenLineEnable, "hiddenLineEnable", IDS_LINEELEM_HIDDEN_ENABLE, 1139);
  // Its control is not in the element's dialog: the switch lives on in scenes, presets and scripts.
  Switch(b, E::kExLineEnable, "exLineEnable", IDS_LINEELEM_EX_ENABLE, 1141);
  Switch(b, E::kOutlineEnable, "outlineEnable", IDS_LINEELEM_OUTLINE_ENABLE, 1142);
  Switch(b, E::kObjectEnable, "objectEnable", IDS_LINEELEM_OBJECT_ENABLE, 1143);
  Switch(b, E::kIsectEnable, "isectEnable", IDS_LINEELEM_ISECT_ENABLE, 1144);
  Switch(b, E::kSmoothEnable, "smoothEnable", IDS_LINEELEM_SMOOTH_ENABLE, 1145);
  Switch(b, E::kMatidEnable, "matidEnable", IDS_LINEELEM_MATID_ENABLE, 1146);
  Switch(b, E::kNormalEnable, "normalEnable", IDS_LINEELEM_NORMAL_ENABLE, 1147);
  ParamDef& ids = b.AddParam(E::kLinesetId, "linesetID", TYPE_BOOL_TAB, 0, IDS_LINEELEM_LINESET_ID)
                      .TableSize(E::kLinesetIdCount)
                      .Default(true)
                      .CheckBox(1051);
  ids.controlIds = {1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058};

  ConstructElementPresetStore(lineElemPresetIni, "line element preset store", kFileLineElemPresets);
  theLineRendElemLink.Construct("line element link");
}

Kvo3LineRendElem::Kvo3LineRendElem() {
  theKvo3LineRendElemDesc->MakeAutoParamBlocks(this);
  NameAfterClass();
}

Kvo3LineRendElem::~Kvo3LineRendElem() = default;

MemIniHandler* Kvo3LineRendElem::PresetStore() {
  return lineElemPresetIni.get();
}

void Kvo3LineRendElem::GetOutputMask(TimeValue t, LineRenderOptions& options) {
  IParamBlock2* b = GetParamBlock(0);
  if (!b) return;
  auto off = [&](ParamID id, int tab = 0) { return b->GetInt(id, t, tab) ? 0 : 1; };
  options.skipVisible = off(kVisibleLineEnable);
  options.skipHidden = off(kHiddenLineEnable);
  options.skipExtended = off(kExLineEnable);
  for (const auto& s : kKindSwitches) options.SetSkipDrawKind(s.kind, off(s.param) != 0);
  // A table that a script cut short leaves the IDs past its end on, as they are by default.
  const int ids = b->Count(kLinesetId);
  for (int i = 0; i < kLinesetIdCount; ++i) options.skipLinesetID[i] = i < ids ? off(kLinesetId, i) : 0;
}

AColor Kvo3LineRendElem::GetBackgroundColor(TimeValue t) {
  IParamBlock2* b = GetParamBlock(0);
  if (!b || !b->GetInt(kLineBackgroundColorEnable, t)) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  const Color c = b->GetColor(kLineBackgroundColor, t);
  return AColor(c.r, c.g, c.b, 0.0f);
}

void Kvo3LineRendElem::SetRenderBitmap(Bitmap* bitmap) {
  // The switch is not animatable: its value at any time is the frame's.
  IParamBlock2* b = GetParamBlock(0);
  if (bitmap) bitmap->SetPremultiplied(!(b && b->GetInt(kLineBackgroundColorEnable, 0)));
  Kvo3RendElemBase::SetRenderBitmap(bitmap);
}
