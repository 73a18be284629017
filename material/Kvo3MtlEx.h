#pragma once
// Kvo3MtlEx: the Advanced Settings sub-material of the toon material. So far the class has its identity and its
// parameter blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Mtl.h"

class Kvo3MtlEx : public Kvo3ClassBase<Mtl, kKvo3MtlExIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  Kvo3MtlEx();
  ~Kvo3MtlEx() override;
};

class CDescKvo3MtlEx final : public Kvo3ClassDescFor<Kvo3MtlEx, kKvo3MtlExIdentity> {};

extern constinit LibStatic<CDescKvo3MtlEx> theKvo3MtlExDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlExBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3MtlExStatics();
