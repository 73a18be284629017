#pragma once
// Kvo3Zone: one gradation zone of a toon material. So far the class has its identity and its parameter blocks; its
// behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Reference.h"

class Kvo3Zone : public Kvo3ClassBase<ReferenceTarget, kKvo3ZoneIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  Kvo3Zone();
  ~Kvo3Zone() override;
};

class CDescKvo3Zone final : public Kvo3ClassDescFor<Kvo3Zone, kKvo3ZoneIdentity> {};

extern constinit LibStatic<CDescKvo3Zone> theKvo3ZoneDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3ZoneBlockDescs[1];
extern constinit LibStatic<FPInterfaceDesc> theKvo3ZoneInterfaceDesc;

inline constexpr Interface_ID kKvo3ZoneInterfaceID(0x75A156A0, 0x19017A72);

// Builds the function-publishing descriptor "Kvo3Zone" and its parameter-block descriptors (one step of the library's
// start-up).
void ConstructKvo3ZoneStatics();
