#include "host/sdk/ClassDesc2.h"

#include <algorithm>
#include <cstring>

#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"

ClassDesc::~ClassDesc() = default;

const char* ClassDesc::InternalName() { return nullptr; }
HINSTANCE ClassDesc::HInstance() { return nullptr; }

FPInterface* ClassDesc::GetInterfaceAt(int i) const {
  return i >= 0 && i < NumInterfaces() ? interfaces_[static_cast<size_t>(i)] : nullptr;
}

FPInterface* ClassDesc::GetInterface(Interface_ID id) {
  for (FPInterface* fpi : interfaces_) {
    if (fpi->GetID() == id) return fpi;
  }
  return nullptr;
}

FPInterface* ClassDesc::GetInterface(const char* name) {
  if (!name) return nullptr;
  for (FPInterface* fpi : interfaces_) {
    FPInterfaceDesc* d = fpi->GetDesc();
    if (d && std::strcmp(d->internalName, name) == 0) return fpi;
  }
  return nullptr;
}

void ClassDesc::AddInterface(FPInterface* fpi) {
  if (fpi && std::find(interfaces_.begin(), interfaces_.end(), fpi) == interfaces_.end()) interfaces_.push_back(fpi);
}

ClassDesc2::~ClassDesc2() = default;

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) const {
  return i >= 0 && i < NumParamBlockDescs() ? pbDescs_[static_cast<size_t>(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) const {
  for (ParamBlockDesc2* d : pbDescs_) {
    if (d->ID == id) return d;
  }
  return nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByName(const char* name) const {
  if (!name) return nullptr;
  for (ParamBlockDesc2* d : pbDescs_) {
    if (std::strcmp(d->intName, name) == 0) return d;
  }
  return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
  if (!pbd || std::find(pbDescs_.begin(), pbDescs_.end(), pbd) != pbDescs_.end()) return;
  pbDescs_.push_back(pbd);
  pbd->SetClassDesc(this);
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  if (!owner) return;
  theHold.Suspend();
  for (ParamBlockDesc2* d : pbDescs_) {
    if (!(d->flags & P_AUTO_CONSTRUCT)) continue;
    IParamBlock2* block = CreateParameterBlock2(d, owner);
    if (owner->ReplaceReference(d->refNo, block) != REF_SUCCEED) delete block;
  }
  theHold.Resume();
}

void ClassDesc2::Reset(ReferenceMaker* owner, BOOL updateUI, BOOL callSetHandlers) {
  if (!owner) return;
  for (ParamBlockDesc2* d : pbDescs_) {
    IParamBlock2* block = owner->GetParamBlockByID(d->ID);
    if (!block) {
      // Owners that do not list their blocks still hold them at the descriptor's reference index.
      RefTargetHandle r = owner->GetReference(d->refNo);
      if (r && r->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID && static_cast<IParamBlock2*>(r)->GetDesc() == d)
        block = static_cast<IParamBlock2*>(r);
    }
    if (block) block->ResetAll(updateUI, callSetHandlers);
  }
}

IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND, IMtlParams*, ReferenceTarget*) { return nullptr; }
void ClassDesc2::RestoreRolloutState() {}
