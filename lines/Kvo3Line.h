#pragma once
// Kvo3Line: the line render effect. So far the class has its identity and its parameter blocks; its behaviour is built
// on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Effect.h"

class Kvo3Line : public Kvo3ClassBase<Effect, kKvo3LineIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kMainBlock = 0 };

  Kvo3Line();
  ~Kvo3Line() override;
};

class CDescKvo3Line final : public Kvo3ClassDescFor<Kvo3Line, kKvo3LineIdentity> {};

extern constinit LibStatic<CDescKvo3Line> theKvo3LineDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3LineBlockDescs[1];
extern constinit LibStatic<FPInterfaceDesc> theKvo3LineInterfaceDesc;

inline constexpr Interface_ID kKvo3LineInterfaceID(0x0AC64497, 0x35366896);

// Builds the function-publishing descriptor "Kvo3Line" and its parameter-block descriptors (one step of the library's
// start-up).
void ConstructKvo3LineStatics();
