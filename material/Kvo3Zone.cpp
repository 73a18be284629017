#include "material/Kvo3Zone.h"

constinit LibStatic<CDescKvo3Zone> theKvo3ZoneDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3ZoneBlockDescs[1];
constinit LibStatic<FPInterfaceDesc> theKvo3ZoneInterfaceDesc;

void ConstructKvo3ZoneStatics() {
  theKvo3ZoneInterfaceDesc.Construct("Kvo3Zone interface", kKvo3ZoneInterfaceID, "Kvo3Zone", 0, nullptr, FP_MIXIN);
  theKvo3ZoneBlockDescs[0].Construct("Kvo3Zone block basic", Kvo3Zone::kBasicBlock, "basic", 0, nullptr,
                                     P_AUTO_CONSTRUCT, 0);
}

Kvo3Zone::Kvo3Zone() {
  theKvo3ZoneDesc->MakeAutoParamBlocks(this);
}
Kvo3Zone::~Kvo3Zone() = default;
