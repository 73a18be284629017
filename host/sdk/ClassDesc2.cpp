/*
 * Each class descriptor keeps two lists: published interfaces, found by id or by name, and
 * parameter-block descriptors, found by index, id or name. The block descriptors drive what
 * happens to an object of the class. MakeAutoParamBlocks builds the blocks marked for automatic
 * construction and attaches them to the owner, Reset resets those it finds, and the dialog
 * builders make one parameter map per block marked for automatic UI. FindBlock is the lookup they
 * share. Command-panel maps live in cpMaps_ from BeginEditParams to EndEditParams, so they can be
 * moved to the next object of the same class instead of being rebuilt.
 */
#include "host/sdk/ClassDesc2.h"

#include <algorithm>
#include <cstring>

#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Object.h"
#include "host/sdk/ParamDlg.h"

ClassDesc::~ClassDesc() = default;

const char* ClassDesc::InternalName() { return nullptr; }
HINSTANCE ClassDesc::HInstance() { return nullptr; }

FPInterface* ClassDesc::GetInterfaceAt(int i) const {
  // Any index outside 0 to NumInterfaces()-1 gives null.
  return i >= 0 && i < NumInterfaces() ? interfaces_[static_cast<size_t>(i)] : nullptr;
}

FPInterface* ClassDesc::GetInterface(Interface_ID id) {
  for (FPInterface* fpi : interfaces_) {
    // The search is linear, and the first interface with the id wins.
    if (fpi->GetID() == id) return fpi;
  }
  return nullptr;
}

FPInterface* ClassDesc::GetInterface(const char* name) {
  if (!name) return nullptr;
  for (FPInterface* fpi : interfaces_) {
    FPInterfaceDesc* d = fpi->GetDesc();
    // An interface with no descriptor has no name and is skipped.
    if (d && std::strcmp(d->internalName, name) == 0) return fpi;
  }
  return nullptr;
}

void ClassDesc::AddInterface(FPInterface* fpi) {
  // Null and already listed interfaces are ignored, so each interface appears once.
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
  // Points the descriptor back at this class; a repeated add returns before reaching this line.
  pbd->SetClassDesc(this);
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  if (!owner) return;
  // Suspend and Resume bracket the whole loop, so every block is made and attached with theHold
  // suspended.
  theHold.Suspend();
  for (ParamBlockDesc2* d : pbDescs_) {
    if (!(d->flags & P_AUTO_CONSTRUCT)) continue;
    IParamBlock2* block = CreateParameterBlock2(d, owner);
    // The owner did not accept the block, so it is deleted here.
    if (owner->ReplaceReference(d->refNo, block) != REF_SUCCEED) delete block;
  }
  theHold.Resume();
}

void ClassDesc2::Reset(ReferenceMaker* owner, BOOL updateUI, BOOL callSetHandlers) {
  if (!owner) return;
  for (ParamBlockDesc2* d : pbDescs_) {
    // Only blocks that FindBlock locates are reset; a descriptor with no block on the owner is
    // skipped.
    if (IParamBlock2* block = FindBlock(owner, d)) block->ResetAll(updateUI, callSetHandlers);
  }
}

IParamBlock2* ClassDesc2::FindBlock(ReferenceMaker* owner, ParamBlockDesc2* d) {
  if (!owner || !d) return nullptr;
  // Block ids are only unique within a class: a block of another descriptor with the same id is not d's.
  if (IParamBlock2* block = owner->GetParamBlockByID(d->ID); block && block->GetDesc() == d) return block;
  // Owners that do not list their blocks still hold them at the descriptor's reference index.
  RefTargetHandle r = d->refNo >= 0 && d->refNo < owner->NumRefs() ? owner->GetReference(d->refNo) : nullptr;
  // The super class is checked before the cast, so only a parameter block built from this
  // descriptor is returned.
  if (r && r->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID && static_cast<IParamBlock2*>(r)->GetDesc() == d)
    return static_cast<IParamBlock2*>(r);
  return nullptr;
}

namespace {

std::string BlockTitle(ClassDesc2& cd, const ParamBlockDesc2& d) {
  char text[256] = "";
  // A nonzero title is a string-resource id in the class's module. If that loads nothing, the
  // class name is used, or an empty string when there is none.
  if (d.title && LoadStringA(cd.HInstance(), static_cast<UINT>(d.title), text, sizeof text) > 0) return text;
  const char* name = cd.ClassName();
  return name ? name : "";
}

// One map per block of obj that asks for an automatic user interface, made by make, added to dlg.
template <class Dlg, class Make>
Dlg* AddAutoMaps(ClassDesc2& cd, const std::vector<ParamBlockDesc2*>& descs, ReferenceTarget* obj, Dlg* dlg,
                 Make make) {
  for (ParamBlockDesc2* d : descs) {
    IParamBlock2* pb = (d->flags & P_AUTO_UI) ? ClassDesc2::FindBlock(obj, d) : nullptr;
    // Blocks without P_AUTO_UI, or not found on obj, get no map, and a null map from make is
    // skipped as well, so dlg can end up with no maps at all.
    if (!pb) continue;
    if (IParamMap2* map = make(pb, *d, BlockTitle(cd, *d))) dlg->Parts().AddMap(map);
  }
  return dlg;
}

}  // namespace

IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND, IMtlParams* imp, ReferenceTarget* obj) {
  if (!imp || !obj) return nullptr;
  // The dialog is created with new and returned to the caller even when it holds no maps.
  return AddAutoMaps(*this, pbDescs_, obj, new IAutoMParamDlg(this, obj),
                     [&](IParamBlock2* pb, ParamBlockDesc2& d, const std::string& title) {
                       // Makes material-editor maps; CreateParamDialogs differs only in making
                       // render maps instead.
                       return CreateMParamMap2(pb, imp, HInstance(), d.dlgTemplate, title.c_str(), d.rollupFlags,
                                               d.dlgProc);
                     });
}

IAutoEParamDlg* ClassDesc2::CreateParamDialogs(IRendParams* ip, ReferenceTarget* obj) {
  if (!ip || !obj) return nullptr;
  return AddAutoMaps(*this, pbDescs_, obj, new IAutoEParamDlg(this, obj),
                     [&](IParamBlock2* pb, ParamBlockDesc2& d, const std::string& title) {
                       return CreateRParamMap2(pb, ip, HInstance(), d.dlgTemplate, title.c_str(), d.rollupFlags,
                                               d.dlgProc);
                     });
}

void ClassDesc2::BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG, Animatable*) {
  if (!ip || !obj) return;
  if (!cpMaps_.empty()) {
    // Still open from the previous object of the class: they show this one now.
    for (auto& [id, map] : cpMaps_) {
      // Maps are matched by their stored block id. GetParamBlockDescByID may return null, and
      // FindBlock then returns null, so that map is left as it is.
      if (IParamBlock2* pb = FindBlock(obj, GetParamBlockDescByID(id))) {
        map->SetParamBlock(pb);
        map->SetThing(static_cast<ReferenceTarget*>(obj));
      }
    }
    return;
  }
  for (ParamBlockDesc2* d : pbDescs_) {
    IParamBlock2* pb = (d->flags & P_AUTO_UI) ? FindBlock(obj, d) : nullptr;
    if (!pb) continue;
    if (IParamMap2* map = CreateCPParamMap2(pb, ip, HInstance(), d->dlgTemplate, BlockTitle(*this, *d).c_str(),
                                            d->rollupFlags, d->dlgProc)) {
      // Stored with the block id so a later BeginEditParams can find the descriptor again.
      cpMaps_.emplace_back(d->ID, map);
    }
  }
}

void ClassDesc2::EndEditParams(IObjParam*, ReferenceMaker*, ULONG flags, Animatable* next) {
  // The maps are kept only when the next object has the same class and super class ids and the
  // caller did not ask for the UI to be removed.
  const bool nextOfClass = next && next->ClassID() == ClassID() && next->SuperClassID() == SuperClassID();
  if (nextOfClass && !(flags & END_EDIT_REMOVEUI)) return;
  std::vector<std::pair<BlockID, IParamMap2*>> maps;
  // cpMaps_ is emptied before any map is destroyed, so it holds no maps while DestroyParamMap2
  // runs.
  maps.swap(cpMaps_);
  for (auto& [id, map] : maps) DestroyParamMap2(map);
}

void ClassDesc2::RestoreRolloutState() { RestoreRolloutStates(ClassID()); }

IParamMap2* ClassDesc2::GetCPParamMap(BlockID id) const {
  // Null when no command-panel map for that id is open.
  for (const auto& [bid, map] : cpMaps_) {
    if (bid == id) return map;
  }
  return nullptr;
}
