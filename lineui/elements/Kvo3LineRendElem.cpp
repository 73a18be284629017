#include "lineui/elements/Kvo3LineRendElem.h"

constinit LibStatic<CDescKvo3LineRendElem> theKvo3LineRendElemDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3LineRendElemBlockDescs[1];

void ConstructKvo3LineRendElemStatics() {
  theKvo3LineRendElemBlockDescs[0].Construct("Kvo3LineRendElem block Korvo3 Line render element parameters",
                                             Kvo3LineRendElem::kParamsBlock, "Korvo3 Line render element parameters", 0,
                                             nullptr, P_AUTO_CONSTRUCT, 0);
}

Kvo3LineRendElem::Kvo3LineRendElem() {
  theKvo3LineRendElemDesc->MakeAutoParamBlocks(this);
}
Kvo3LineRendElem::~Kvo3LineRendElem() = default;
