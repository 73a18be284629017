#pragma once
// ZqPolygonCtrl: the highlight-shape polygon. So far the class has its identity and its parameter blocks; its behaviour
// is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Reference.h"

class ZqPolygonCtrl : public Kvo3ClassBase<ReferenceTarget, kZqPolygonCtrlIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kMainBlock = 0 };

  ZqPolygonCtrl();
  ~ZqPolygonCtrl() override;
};

class ZqPolygonCtrlClassDesc final : public Kvo3ClassDescFor<ZqPolygonCtrl, kZqPolygonCtrlIdentity> {};

extern constinit LibStatic<ZqPolygonCtrlClassDesc> theZqPolygonCtrlDesc;
extern constinit LibStatic<ParamBlockDesc2> theZqPolygonCtrlBlockDescs[1];

// Builds its class descriptor and its parameter-block descriptors (one step of the library's start-up).
void ConstructZqPolygonCtrlStatics();
