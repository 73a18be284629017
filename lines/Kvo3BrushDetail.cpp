#include "lines/Kvo3BrushDetail.h"

#include "core/ini/IniHandler.h"
#include "core/ini/IniSerializers.h"

constinit LibStatic<CDescKvo3BrushDetail> theKvo3BrushDetailDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3BrushDetailBlockDescs[6];

void ConstructKvo3BrushDetailStatics() {
  theKvo3BrushDetailBlockDescs[0].Construct("Kvo3BrushDetail block basic", Kvo3BrushDetail::kBasicBlock, "basic", 0,
                                            nullptr, P_AUTO_CONSTRUCT, 0);
  theKvo3BrushDetailBlockDescs[1].Construct("Kvo3BrushDetail block stroke", Kvo3BrushDetail::kStrokeBlock, "stroke", 0,
                                            nullptr, P_AUTO_CONSTRUCT, 1);
  theKvo3BrushDetailBlockDescs[2].Construct("Kvo3BrushDetail block noise", Kvo3BrushDetail::kNoiseBlock, "noise", 0,
                                            nullptr, P_AUTO_CONSTRUCT, 2);
  theKvo3BrushDetailBlockDescs[3].Construct("Kvo3BrushDetail block dampSize", Kvo3BrushDetail::kDampSizeBlock,
                                            "dampSize", 0, nullptr, P_AUTO_CONSTRUCT, 3);
  theKvo3BrushDetailBlockDescs[4].Construct("Kvo3BrushDetail block dampAlpha", Kvo3BrushDetail::kDampAlphaBlock,
                                            "dampAlpha", 0, nullptr, P_AUTO_CONSTRUCT, 4);
  theKvo3BrushDetailBlockDescs[5].Construct("Kvo3BrushDetail block colorMod", Kvo3BrushDetail::kColorModBlock,
                                            "colorMod", 0, nullptr, P_AUTO_CONSTRUCT, 5);
}

Kvo3BrushDetail::Kvo3BrushDetail() {
  theKvo3BrushDetailDesc->MakeAutoParamBlocks(this);
}
Kvo3BrushDetail::~Kvo3BrushDetail() = default;

void LoadBrushDetailIniDefaults() {
  const char* sections[] = {"BrushDetailBasic",    "BrushDetailStroke",    "BrushDetailNoise",
                            "BrushDetailDampSize", "BrushDetailDampAlpha", "BrushDetailColorRange"};
  BrushDetailIniHandler store;
  for (int i = 0; i < 6; ++i) LoadParamDefaultsFromIni(&store, sections[i], theKvo3BrushDetailBlockDescs[i].get());
}
