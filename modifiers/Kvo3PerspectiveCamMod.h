#pragma once
// Kvo3PerspectiveCamMod: the camera modifier of the perspective deformation. So far the class has its identity and its
// parameter blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"

class Kvo3PerspectiveCamMod : public Kvo3ClassBase<OSModifier, kKvo3PerspectiveCamModIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  // loading: the host creates the object to fill it from a scene file.
  explicit Kvo3PerspectiveCamMod(BOOL loading);
  ~Kvo3PerspectiveCamMod() override;
};

class CDescKvo3PerspectiveCamMod final
    : public Kvo3ClassDescFor<Kvo3PerspectiveCamMod, kKvo3PerspectiveCamModIdentity, true> {};

extern constinit LibStatic<CDescKvo3PerspectiveCamMod> theKvo3PerspectiveCamModDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveCamModBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3PerspectiveCamModStatics();
