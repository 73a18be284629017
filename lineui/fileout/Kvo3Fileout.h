#pragma once
// Kvo3Fileout: the file output effect (EPS and Illustrator files). So far the class has its identity and its parameter
// blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Effect.h"

class Kvo3Fileout : public Kvo3ClassBase<Effect, kKvo3FileoutIdentity, 2> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kKorvo3FileoutBlock = 0, kKorvo3FileoutLineBlock = 1 };

  Kvo3Fileout();
  ~Kvo3Fileout() override;
};

class CDescKvo3Fileout final : public Kvo3ClassDescFor<Kvo3Fileout, kKvo3FileoutIdentity> {};

extern constinit LibStatic<CDescKvo3Fileout> theKvo3FileoutDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3FileoutBlockDescs[2];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3FileoutStatics();
