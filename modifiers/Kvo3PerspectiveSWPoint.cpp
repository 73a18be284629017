#include "modifiers/Kvo3PerspectiveSWPoint.h"

constinit LibStatic<CDescKvo3PerspectiveSWPoint> theKvo3PerspectiveSWPointDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveSWPointBlockDescs[1];

void ConstructKvo3PerspectiveSWPointStatics() {
  theKvo3PerspectiveSWPointBlockDescs[0].Construct("Kvo3PerspectiveSWPoint block basic",
                                                   Kvo3PerspectiveSWPoint::kBasicBlock, "basic", 0, nullptr,
                                                   P_AUTO_CONSTRUCT, 0);
}

Kvo3PerspectiveSWPoint::Kvo3PerspectiveSWPoint() {
  theKvo3PerspectiveSWPointDesc->MakeAutoParamBlocks(this);
}
Kvo3PerspectiveSWPoint::~Kvo3PerspectiveSWPoint() = default;
