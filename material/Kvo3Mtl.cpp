#include "material/Kvo3Mtl.h"

constinit LibStatic<CDescKvo3Mtl> theKvo3MtlDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlBlockDescs[3];
constinit LibStatic<FPInterfaceDesc> theKvo3MtlInterfaceDesc;

void ConstructKvo3MtlStatics() {
  theKvo3MtlInterfaceDesc.Construct("Kvo3Mtl interface", kKvo3MtlInterfaceID, "Kvo3Mtl", 0, nullptr, FP_MIXIN);
  theKvo3MtlBlockDescs[0].Construct("Kvo3Mtl block basic", Kvo3Mtl::kBasicBlock, "basic", 0, nullptr, P_AUTO_CONSTRUCT,
                                    0);
  theKvo3MtlBlockDescs[1].Construct("Kvo3Mtl block grad", Kvo3Mtl::kGradBlock, "grad", 0, nullptr, P_AUTO_CONSTRUCT, 1);
  theKvo3MtlBlockDescs[2].Construct("Kvo3Mtl block version", Kvo3Mtl::kVersionBlock, "version", 0, nullptr,
                                    P_AUTO_CONSTRUCT, 2);
}

Kvo3Mtl::Kvo3Mtl(BOOL) {
  theKvo3MtlDesc->MakeAutoParamBlocks(this);
}
Kvo3Mtl::~Kvo3Mtl() = default;
