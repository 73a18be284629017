#include "modifiers/Kvo3PerspectiveCamMod.h"

constinit LibStatic<CDescKvo3PerspectiveCamMod> theKvo3PerspectiveCamModDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveCamModBlockDescs[1];

void ConstructKvo3PerspectiveCamModStatics() {
  theKvo3PerspectiveCamModBlockDescs[0].Construct("Kvo3PerspectiveCamMod block basic",
                                                  Kvo3PerspectiveCamMod::kBasicBlock, "basic", 0, nullptr,
                                                  P_AUTO_CONSTRUCT, 0);
}

Kvo3PerspectiveCamMod::Kvo3PerspectiveCamMod(BOOL) {
  theKvo3PerspectiveCamModDesc->MakeAutoParamBlocks(this);
}
Kvo3PerspectiveCamMod::~Kvo3PerspectiveCamMod() = default;
