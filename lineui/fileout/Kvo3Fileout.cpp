#include "lineui/fileout/Kvo3Fileout.h"

constinit LibStatic<CDescKvo3Fileout> theKvo3FileoutDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3FileoutBlockDescs[2];

void ConstructKvo3FileoutStatics() {
  theKvo3FileoutBlockDescs[0].Construct("Kvo3Fileout block korvo3_fileout", Kvo3Fileout::kKorvo3FileoutBlock,
                                        "korvo3_fileout", 0, nullptr, P_AUTO_CONSTRUCT, 0);
  theKvo3FileoutBlockDescs[1].Construct("Kvo3Fileout block korvo3_fileout_line", Kvo3Fileout::kKorvo3FileoutLineBlock,
                                        "korvo3_fileout_line", 0, nullptr, P_AUTO_CONSTRUCT, 1);
}

Kvo3Fileout::Kvo3Fileout() {
  theKvo3FileoutDesc->MakeAutoParamBlocks(this);
}
Kvo3Fileout::~Kvo3Fileout() = default;
