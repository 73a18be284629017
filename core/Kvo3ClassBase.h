#pragma once
// What every class of the plug-in has from the start: its identity and its parameter blocks, made through its
// descriptor and held as references 0 to N-1 in block order. A class whose own behaviour has not been written yet
// is exactly this; a class that grows its own references takes over NumRefs, GetReference and SetReference.

#include <array>

#include "core/Kvo3ClassDesc.h"
#include "core/Settings.h"
#include "host/sdk/IParamBlock2.h"

template <class Base, const Kvo3ClassIdentity& id, int N>
class Kvo3ClassBase : public Base {
 public:
  Class_ID ClassID() override { return id.classId; }
  SClass_ID SuperClassID() override { return id.superClassId; }
  void GetClassName(CStr& s) override {
    const char* name = id.literalName ? id.literalName : LoadResString(id.nameId);
    s = name ? name : "";
  }

  int NumRefs() override { return N; }
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < N ? refs_[i] : nullptr; }
  int NumSubs() override { return N; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  int NumParamBlocks() override { return N; }
  IParamBlock2* GetParamBlock(int i) override { return dynamic_cast<IParamBlock2*>(GetReference(i)); }
  IParamBlock2* GetParamBlockByID(BlockID blockId) override {
    for (int i = 0; i < N; ++i)
      if (IParamBlock2* b = GetParamBlock(i); b && b->ID() == blockId) return b;
    return nullptr;
  }

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i >= 0 && i < N) refs_[i] = target;
  }

 private:
  // Targets as the host set them: a scene file may put anything into a slot, so blocks are checked on reading.
  std::array<ReferenceTarget*, N> refs_{};
};
