#pragma once
// Kvo3NormcpyMod: the normal copy modifier. So far the class has its identity and its parameter blocks; its behaviour
// is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"

class Kvo3NormcpyMod : public Kvo3ClassBase<OSModifier, kKvo3NormcpyModIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  // loading: the host creates the object to fill it from a scene file.
  explicit Kvo3NormcpyMod(BOOL loading);
  ~Kvo3NormcpyMod() override;
};

class CDescKvo3NormcpyMod final : public Kvo3ClassDescFor<Kvo3NormcpyMod, kKvo3NormcpyModIdentity, true> {};

extern constinit LibStatic<CDescKvo3NormcpyMod> theKvo3NormcpyModDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3NormcpyModBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3NormcpyModStatics();
