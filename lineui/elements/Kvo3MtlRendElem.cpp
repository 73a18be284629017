#include "lineui/elements/Kvo3MtlRendElem.h"

constinit LibStatic<CDescKvo3MtlRendElem> theKvo3MtlRendElemDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlRendElemBlockDescs[1];

void ConstructKvo3MtlRendElemStatics() {
  theKvo3MtlRendElemBlockDescs[0].Construct("Kvo3MtlRendElem block Korvo3 Material render element parameters",
                                            Kvo3MtlRendElem::kParamsBlock, "Korvo3 Material render element parameters",
                                            0, nullptr, P_AUTO_CONSTRUCT, 0);
}

Kvo3MtlRendElem::Kvo3MtlRendElem() {
  theKvo3MtlRendElemDesc->MakeAutoParamBlocks(this);
}
Kvo3MtlRendElem::~Kvo3MtlRendElem() = default;
