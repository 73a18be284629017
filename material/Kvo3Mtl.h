#pragma once
// Kvo3Mtl: the toon material. So far the class has its identity and its parameter blocks; its behaviour is built
// on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Mtl.h"

class Kvo3Mtl : public Kvo3ClassBase<Mtl, kKvo3MtlIdentity, 3> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0, kGradBlock = 1, kVersionBlock = 2 };

  // loading: the host creates the object to fill it from a scene file.
  explicit Kvo3Mtl(BOOL loading);
  ~Kvo3Mtl() override;
};

class CDescKvo3Mtl final : public Kvo3ClassDescFor<Kvo3Mtl, kKvo3MtlIdentity, true> {};

extern constinit LibStatic<CDescKvo3Mtl> theKvo3MtlDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlBlockDescs[3];
extern constinit LibStatic<FPInterfaceDesc> theKvo3MtlInterfaceDesc;

inline constexpr Interface_ID kKvo3MtlInterfaceID(0x6E686977, 0x6CA31003);

// Builds the function-publishing descriptor "Kvo3Mtl" and its parameter-block descriptors (one step of the library's
// start-up).
void ConstructKvo3MtlStatics();
