#include "material/Kvo3MtlEx.h"

constinit LibStatic<CDescKvo3MtlEx> theKvo3MtlExDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlExBlockDescs[1];

void ConstructKvo3MtlExStatics() {
  theKvo3MtlExBlockDescs[0].Construct("Kvo3MtlEx block basic", Kvo3MtlEx::kBasicBlock, "basic", 0, nullptr,
                                      P_AUTO_CONSTRUCT, 0);
}

Kvo3MtlEx::Kvo3MtlEx() {
  theKvo3MtlExDesc->MakeAutoParamBlocks(this);
}
Kvo3MtlEx::~Kvo3MtlEx() = default;
