#pragma once
// Kvo3LineRendElem: the line render element. So far the class has its identity and its parameter blocks; its behaviour
// is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/RenderElement.h"

class Kvo3LineRendElem : public Kvo3ClassBase<MaxRenderElement, kKvo3LineRendElemIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kParamsBlock = 0 };

  Kvo3LineRendElem();
  ~Kvo3LineRendElem() override;
};

class CDescKvo3LineRendElem final : public Kvo3ClassDescFor<Kvo3LineRendElem, kKvo3LineRendElemIdentity> {};

extern constinit LibStatic<CDescKvo3LineRendElem> theKvo3LineRendElemDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3LineRendElemBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3LineRendElemStatics();
