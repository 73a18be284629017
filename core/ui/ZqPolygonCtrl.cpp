#include "core/ui/ZqPolygonCtrl.h"

constinit LibStatic<ZqPolygonCtrlClassDesc> theZqPolygonCtrlDesc;
constinit LibStatic<ParamBlockDesc2> theZqPolygonCtrlBlockDescs[1];

void ConstructZqPolygonCtrlStatics() {
  theZqPolygonCtrlDesc.Construct("ZqPolygonCtrlClassDesc");
  theZqPolygonCtrlBlockDescs[0].Construct("ZqPolygonCtrl block main", ZqPolygonCtrl::kMainBlock, "main", 0,
                                          theZqPolygonCtrlDesc.get(), P_AUTO_CONSTRUCT, 0);
}

ZqPolygonCtrl::ZqPolygonCtrl() {
  theZqPolygonCtrlDesc->MakeAutoParamBlocks(this);
}
ZqPolygonCtrl::~ZqPolygonCtrl() = default;
