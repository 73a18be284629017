#pragma once
// Kvo3MtlLine: the Line Functions sub-material of the toon material. So far the class has its identity and its
// parameter blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Mtl.h"

class Kvo3MtlLine : public Kvo3ClassBase<Mtl, kKvo3MtlLineIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  Kvo3MtlLine();
  ~Kvo3MtlLine() override;
};

class CDescKvo3MtlLine final : public Kvo3ClassDescFor<Kvo3MtlLine, kKvo3MtlLineIdentity> {};

extern constinit LibStatic<CDescKvo3MtlLine> theKvo3MtlLineDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlLineBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3MtlLineStatics();
