#pragma once
// The plumbing the host's own scene objects share: one parameter block (id 0, reference 0) that holds every value
// users set by scripting name, and a class descriptor that builds it. The objects themselves only read the block.

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Reference.h"

// A class descriptor of a host object with one auto-constructed block, "parameters".
class HostObjectDesc : public ClassDesc2 {
 public:
  using Factory = ReferenceTarget* (*)(HostObjectDesc* desc, BOOL loading);
  HostObjectDesc(const char* internalName, SClass_ID superID, Class_ID classID, Factory factory)
      : internalName_(internalName),
        superID_(superID),
        classID_(classID),
        factory_(factory),
        block_(0, "parameters", 0, this, P_AUTO_CONSTRUCT, 0) {}

  int IsPublic() override { return 1; }
  void* Create(BOOL loading) override { return factory_(this, loading); }
  const char* ClassName() override { return internalName_; }
  SClass_ID SuperClassID() override { return superID_; }
  Class_ID ClassID() override { return classID_; }
  const char* Category() override { return "Standard"; }
  const char* InternalName() override { return internalName_; }
  ParamBlockDesc2& Block() { return block_; }

 private:
  const char* internalName_;
  SClass_ID superID_;
  Class_ID classID_;
  Factory factory_;
  ParamBlockDesc2 block_;
};

template <class Base>
class BlockObject : public Base {
 public:
  // loading: the scene file fills the object, block included, so none is made.
  BlockObject(HostObjectDesc* desc, BOOL loading) : desc_(desc) {
    if (!loading) desc_->MakeAutoParamBlocks(this);
  }

  Class_ID ClassID() override { return desc_->ClassID(); }
  void GetClassName(CStr& s) override { s = desc_->ClassName(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock_ : nullptr; }
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock_ : nullptr; }
  CStr SubAnimName(int i) override { return i == 0 ? CStr("Parameters") : CStr(); }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock_ : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock_ && pblock_->ID() == id ? pblock_ : nullptr; }
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = static_cast<ReferenceTarget*>(desc_->Create(TRUE));
    if (!copy) return nullptr;
    copy->ReplaceReference(0, remap.CloneRef(pblock_));
    this->BaseClone(this, copy, remap);
    return copy;
  }

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) pblock_ = dynamic_cast<IParamBlock2*>(target);
  }
  IParamBlock2* Block() { return pblock_; }
  HostObjectDesc* Desc() const { return desc_; }

 private:
  HostObjectDesc* desc_;
  IParamBlock2* pblock_ = nullptr;
};
