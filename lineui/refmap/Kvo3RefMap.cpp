#include "lineui/refmap/Kvo3RefMap.h"

#include "core/ini/IniHandler.h"
#include "core/ini/IniSerializers.h"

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
  RefMapIniHandler store;
  LoadParamDefaultsFromIni(&store, "RefMapColorRange", theKvo3RefMapBlockDescs[1].get());
}
