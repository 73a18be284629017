#include "lines/Kvo3Lineset.h"

constinit LibStatic<CDescKvo3Lineset> theKvo3LinesetDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3LinesetBlockDescs[6];

void ConstructKvo3LinesetStatics() {
  theKvo3LinesetBlockDescs[0].Construct("Kvo3Lineset block basic", Kvo3Lineset::kBasicBlock, "basic", 0, nullptr,
                                        P_AUTO_CONSTRUCT, 0);
  theKvo3LinesetBlockDescs[1].Construct("Kvo3Lineset block dampRoll", Kvo3Lineset::kDampRollBlock, "dampRoll", 0,
                                        nullptr, P_AUTO_CONSTRUCT, 1);
  theKvo3LinesetBlockDescs[2].Construct("Kvo3Lineset block edgeVisible", Kvo3Lineset::kEdgeVisibleBlock, "edgeVisible",
                                        0, nullptr, P_AUTO_CONSTRUCT, 2);
  theKvo3LinesetBlockDescs[3].Construct("Kvo3Lineset block edgeInvisible", Kvo3Lineset::kEdgeInvisibleBlock,
                                        "edgeInvisible", 0, nullptr, P_AUTO_CONSTRUCT, 3);
  theKvo3LinesetBlockDescs[4].Construct("Kvo3Lineset block dampVisible", Kvo3Lineset::kDampVisibleBlock, "dampVisible",
                                        0, nullptr, P_AUTO_CONSTRUCT, 4);
  theKvo3LinesetBlockDescs[5].Construct("Kvo3Lineset block dampInvisible", Kvo3Lineset::kDampInvisibleBlock,
                                        "dampInvisible", 0, nullptr, P_AUTO_CONSTRUCT, 5);
}

Kvo3Lineset::Kvo3Lineset() {
  theKvo3LinesetDesc->MakeAutoParamBlocks(this);
}
Kvo3Lineset::~Kvo3Lineset() = default;
