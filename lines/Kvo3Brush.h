#pragma once
// Kvo3Brush: the brush texture of a line set. So far the class has its identity and its parameter blocks; its behaviour
// is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Texmap.h"

class Kvo3Brush : public Kvo3ClassBase<Texmap, kKvo3BrushIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };

  Kvo3Brush();
  ~Kvo3Brush() override;
};

class CDescKvo3Brush final : public Kvo3ClassDescFor<Kvo3Brush, kKvo3BrushIdentity> {};

extern constinit LibStatic<CDescKvo3Brush> theKvo3BrushDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3BrushBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3BrushStatics();
