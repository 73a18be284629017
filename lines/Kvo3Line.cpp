#include "lines/Kvo3Line.h"

constinit LibStatic<CDescKvo3Line> theKvo3LineDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3LineBlockDescs[1];
constinit LibStatic<FPInterfaceDesc> theKvo3LineInterfaceDesc;

void ConstructKvo3LineStatics() {
  theKvo3LineInterfaceDesc.Construct("Kvo3Line interface", kKvo3LineInterfaceID, "Kvo3Line", 0, nullptr, FP_MIXIN);
  theKvo3LineBlockDescs[0].Construct("Kvo3Line block main", Kvo3Line::kMainBlock, "main", 0, nullptr, P_AUTO_CONSTRUCT,
                                     0);
}

Kvo3Line::Kvo3Line() {
  theKvo3LineDesc->MakeAutoParamBlocks(this);
}
Kvo3Line::~Kvo3Line() = default;
