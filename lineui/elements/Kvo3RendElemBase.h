#pragma once
// What the two render elements of the plug-in share: one parameter block as reference 0 that starts with the host's
// element layout (enabled, filterOn, elementName, bitmap), a name taken from the class, copies through the host's
// clone of the block, the scene-file data of the effect base (the element's name, copied from its block when
// saved), and presets: named sections of the class's preset store that hold every parameter past the layout.
//
// A preset store is shared by every element of its class and read from its file when the library loads; saving a
// preset changes only the store, and the preset panel writes the store to its file.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/ini/MemIniHandler.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/RenderElement.h"

// Presets leave the host's element layout alone: a preset never renames, disables or re-targets an element.
bool IsElementPresetParam(ParamID id);
// Writes the block's parameters past the layout into section `preset` of store (no key prefix). False, writing
// nothing, without a store or block, or for a name the store's file could not hold as a section name.
bool SaveElementPreset(MemIniHandler* store, const char* preset, IParamBlock2* block);
// Reads section `preset` into the block's parameters past the layout as one undo step labelled "Param Change". 1
// when every key was there; 0 otherwise (a missing section changes nothing, a missing or damaged key leaves its
// parameter as it was).
int LoadElementPreset(MemIniHandler* store, const char* preset, IParamBlock2* block);
// When the rollout open on block shows element, its procedure lets go of it (RendElemDlgProcs.h).
void ReleaseElementRollout(IParamBlock2* block, ReferenceTarget* element);
// Builds a preset store on its file in the settings folder and reads the file (one step of the library's start-up).
MemIniHandler& ConstructElementPresetStore(LibStatic<MemIniHandler>& store, const char* traceName,
                                           const char* fileName);

template <class Self, const Kvo3ClassIdentity& id>
class Kvo3RendElemBase : public Kvo3ClassBase<BaseRenderElement, id, 1> {
 public:
  // The preset store of the class; null once the library's statics are gone.
  virtual MemIniHandler* PresetStore() = 0;

  bool SavePreset(const char* preset) { return SaveElementPreset(PresetStore(), preset, this->GetParamBlock(0)); }
  int LoadPreset(const char* preset) { return LoadElementPreset(PresetStore(), preset, this->GetParamBlock(0)); }

  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new Self;
    if (ReferenceTarget* block = this->GetReference(0)) {
      HoldSuspendedScope suspended;
      copy->ReplaceReference(0, remap.CloneRef(block));
    }
    this->BaseClone(this, copy, remap);
    return copy;
  }

  IOResult Save(ISave* isave) override {
    this->name = this->ElementName();
    return BaseRenderElement::Save(isave);
  }
  IOResult Load(ILoad* iload) override { return BaseRenderElement::Load(iload); }

 protected:
  // The rollout open on the block lets go of an element that goes away or loses its block: the rollout may outlive
  // it by a message or two.
  ~Kvo3RendElemBase() override { ReleaseElementRollout(dynamic_cast<IParamBlock2*>(this->GetReference(0)), this); }
  void SetReference(int i, RefTargetHandle target) override {
    ReferenceTarget* old = this->GetReference(0);
    if (i == 0 && old && old != target) ReleaseElementRollout(dynamic_cast<IParamBlock2*>(old), this);
    Kvo3ClassBase<BaseRenderElement, id, 1>::SetReference(i, target);
  }

  // Called by the class's constructor once its block exists: a new element is named after its class.
  void NameAfterClass() {
    HoldSuspendedScope suspended;
    CStr className;
    this->GetClassName(className);
    this->SetElementName(className.data());
  }
};
