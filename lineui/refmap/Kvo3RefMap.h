#pragma once
// Kvo3RefMap: the reflection/refraction texture that carries lines. So far the class has its identity and its parameter
// blocks; its behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Texmap.h"

class Kvo3RefMap : public Kvo3ClassBase<Texmap, kKvo3RefMapIdentity, 2> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0, kColorModBlock = 1 };

  Kvo3RefMap();
  ~Kvo3RefMap() override;
};

class CDescKvo3RefMap final : public Kvo3ClassDescFor<Kvo3RefMap, kKvo3RefMapIdentity> {};

extern constinit LibStatic<CDescKvo3RefMap> theKvo3RefMapDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3RefMapBlockDescs[2];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3RefMapStatics();

// Replaces the descriptors' defaults by those users stored in "korvo3_refmap.ini" (run once by registration). A missing
// file or key leaves the compiled-in default.
void LoadRefMapIniDefaults();
