#include "lineui/refmap/Kvo3RefMap.h"

constinit LibStatic<CDescKvo3RefMap> theKvo3RefMapDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3RefMapBlockDescs[2];

void ConstructKvo3RefMapStatics() {
  theKvo3RefMapBlockDescs[0].Construct("Kvo3RefMap block basic", Kvo3RefMap::kBasicBlock, "basic", 0, nullptr,
                                       P_AUTO_CONSTRUCT, 0);
  theKvo3RefMapBlockDescs[1].Construct("Kvo3RefMap block color_mod", Kvo3RefMap::kColorModBlock, "color_mod", 0,
                                       nullptr, P_AUTO_CONSTRUCT, 1);
}

Kvo3RefMap::Kvo3RefMap() {
  theKvo3RefMapDesc->MakeAutoParamBlocks(this);
}
Kvo3RefMap::~Kvo3RefMap() = default;

void LoadRefMapIniDefaults() {
  // TODO(F9): read the stored defaults through the ini serialisers.
}
