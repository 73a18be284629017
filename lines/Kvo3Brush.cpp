#include "lines/Kvo3Brush.h"

constinit LibStatic<CDescKvo3Brush> theKvo3BrushDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3BrushBlockDescs[1];

void ConstructKvo3BrushStatics() {
  theKvo3BrushBlockDescs[0].Construct("Kvo3Brush block basic", Kvo3Brush::kBasicBlock, "basic", 0, nullptr,
                                      P_AUTO_CONSTRUCT, 0);
}

Kvo3Brush::Kvo3Brush() {
  theKvo3BrushDesc->MakeAutoParamBlocks(this);
}
Kvo3Brush::~Kvo3Brush() = default;
