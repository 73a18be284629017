#pragma once
// Kvo3MtlRendElem: the material render element. So far the class has its identity and its parameter blocks; its
// behaviour is built on top of this.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/RenderElement.h"

class Kvo3MtlRendElem : public Kvo3ClassBase<MaxRenderElement, kKvo3MtlRendElemIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kParamsBlock = 0 };

  Kvo3MtlRendElem();
  ~Kvo3MtlRendElem() override;
};

class CDescKvo3MtlRendElem final : public Kvo3ClassDescFor<Kvo3MtlRendElem, kKvo3MtlRendElemIdentity> {};

extern constinit LibStatic<CDescKvo3MtlRendElem> theKvo3MtlRendElemDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlRendElemBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3MtlRendElemStatics();
