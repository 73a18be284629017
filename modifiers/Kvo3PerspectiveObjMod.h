#pragma once
// Kvo3PerspectiveObjMod: the world-space modifier of the perspective deformation. So far the class has its identity and
// its parameter blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"

class Kvo3PerspectiveObjMod : public Kvo3ClassBase<WSModifier, kKvo3PerspectiveObjModIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  // loading: the host creates the object to fill it from a scene file.
  explicit Kvo3PerspectiveObjMod(BOOL loading);
  ~Kvo3PerspectiveObjMod() override;
};

class CDescKvo3PerspectiveObjMod final
    : public Kvo3ClassDescFor<Kvo3PerspectiveObjMod, kKvo3PerspectiveObjModIdentity, true> {};

extern constinit LibStatic<CDescKvo3PerspectiveObjMod> theKvo3PerspectiveObjModDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveObjModBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3PerspectiveObjModStatics();
