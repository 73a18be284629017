#include "modifiers/Kvo3NormcpyMod.h"

constinit LibStatic<CDescKvo3NormcpyMod> theKvo3NormcpyModDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3NormcpyModBlockDescs[1];

void ConstructKvo3NormcpyModStatics() {
  theKvo3NormcpyModBlockDescs[0].Construct("Kvo3NormcpyMod block basic", Kvo3NormcpyMod::kBasicBlock, "basic", 0,
                                           nullptr, P_AUTO_CONSTRUCT, 0);
}

Kvo3NormcpyMod::Kvo3NormcpyMod(BOOL) {
  theKvo3NormcpyModDesc->MakeAutoParamBlocks(this);
}
Kvo3NormcpyMod::~Kvo3NormcpyMod() = default;
