#pragma once
// Kvo3Lineset: one line set of the line effect. So far the class has its identity and its parameter blocks; its
// behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Reference.h"

class Kvo3Lineset : public Kvo3ClassBase<ReferenceTarget, kKvo3LinesetIdentity, 6> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID {
    kBasicBlock = 0,
    kDampRollBlock = 1,
    kEdgeVisibleBlock = 2,
    kEdgeInvisibleBlock = 3,
    kDampVisibleBlock = 4,
    kDampInvisibleBlock = 5
  };

  Kvo3Lineset();
  ~Kvo3Lineset() override;
};

class CDescKvo3Lineset final : public Kvo3ClassDescFor<Kvo3Lineset, kKvo3LinesetIdentity> {};

extern constinit LibStatic<CDescKvo3Lineset> theKvo3LinesetDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3LinesetBlockDescs[6];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3LinesetStatics();
