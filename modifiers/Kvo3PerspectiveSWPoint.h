#pragma once
// Kvo3PerspectiveSWPoint: a switch point of the perspective deformation. So far the class has its identity and its
// parameter blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Reference.h"

class Kvo3PerspectiveSWPoint : public Kvo3ClassBase<ReferenceTarget, kKvo3PerspectiveSWPointIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  Kvo3PerspectiveSWPoint();
  ~Kvo3PerspectiveSWPoint() override;
};

class CDescKvo3PerspectiveSWPoint final
    : public Kvo3ClassDescFor<Kvo3PerspectiveSWPoint, kKvo3PerspectiveSWPointIdentity> {};

extern constinit LibStatic<CDescKvo3PerspectiveSWPoint> theKvo3PerspectiveSWPointDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveSWPointBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3PerspectiveSWPointStatics();
