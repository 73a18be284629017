#include "material/Kvo3MtlLine.h"

constinit LibStatic<CDescKvo3MtlLine> theKvo3MtlLineDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlLineBlockDescs[1];

void ConstructKvo3MtlLineStatics() {
  theKvo3MtlLineBlockDescs[0].Construct("Kvo3MtlLine block basic", Kvo3MtlLine::kBasicBlock, "basic", 0, nullptr,
                                        P_AUTO_CONSTRUCT, 0);
}

Kvo3MtlLine::Kvo3MtlLine() {
  theKvo3MtlLineDesc->MakeAutoParamBlocks(this);
}
Kvo3MtlLine::~Kvo3MtlLine() = default;
