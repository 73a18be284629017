#include "modifiers/Kvo3PerspectiveObjMod.h"

constinit LibStatic<CDescKvo3PerspectiveObjMod> theKvo3PerspectiveObjModDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveObjModBlockDescs[1];

void ConstructKvo3PerspectiveObjModStatics() {
  theKvo3PerspectiveObjModBlockDescs[0].Construct("Kvo3PerspectiveObjMod block basic",
                                                  Kvo3PerspectiveObjMod::kBasicBlock, "basic", 0, nullptr,
                                                  P_AUTO_CONSTRUCT, 0);
}

Kvo3PerspectiveObjMod::Kvo3PerspectiveObjMod(BOOL) {
  theKvo3PerspectiveObjModDesc->MakeAutoParamBlocks(this);
}
Kvo3PerspectiveObjMod::~Kvo3PerspectiveObjMod() = default;
