#include "material/stroke/Kvo3Stroke.h"

#include "core/ini/IniHandler.h"
#include "core/ini/IniSerializers.h"

constinit LibStatic<CDescKvo3Stroke> theKvo3StrokeDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3StrokeBlockDescs[5];

void ConstructKvo3StrokeStatics() {
  theKvo3StrokeBlockDescs[0].Construct("Kvo3Stroke block coord_ext", Kvo3Stroke::kCoordExtBlock, "coord_ext", 0,
                                       nullptr, P_AUTO_CONSTRUCT, 0);
  theKvo3StrokeBlockDescs[1].Construct("Kvo3Stroke block basic", Kvo3Stroke::kBasicBlock, "basic", 0, nullptr,
                                       P_AUTO_CONSTRUCT, 1);
  theKvo3StrokeBlockDescs[2].Construct("Kvo3Stroke block damp_size", Kvo3Stroke::kDampSizeBlock, "damp_size", 0,
                                       nullptr, P_AUTO_CONSTRUCT, 2);
  theKvo3StrokeBlockDescs[3].Construct("Kvo3Stroke block damp_alpha", Kvo3Stroke::kDampAlphaBlock, "damp_alpha", 0,
                                       nullptr, P_AUTO_CONSTRUCT, 3);
  theKvo3StrokeBlockDescs[4].Construct("Kvo3Stroke block color_mod", Kvo3Stroke::kColorModBlock, "color_mod", 0,
                                       nullptr, P_AUTO_CONSTRUCT, 4);
}

Kvo3Stroke::Kvo3Stroke() {
  theKvo3StrokeDesc->MakeAutoParamBlocks(this);
}
Kvo3Stroke::~Kvo3Stroke() = default;

void LoadStrokeIniDefaults() {
  // The coordinates-extension and basic blocks keep no stored defaults; the damp curves read theirs when made.
  StrokeIniHandler store;
  LoadParamDefaultsFromIni(&store, "StrokeColorRange", theKvo3StrokeBlockDescs[4].get());
  LoadParamDefaultsFromIni(&store, "StrokeDampSize", theKvo3StrokeBlockDescs[2].get());
  LoadParamDefaultsFromIni(&store, "StrokeDampAlpha", theKvo3StrokeBlockDescs[3].get());
}
