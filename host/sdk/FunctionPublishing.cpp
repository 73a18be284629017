/*
 * Carries out calls to published functions. A call by name finds the function's definition in the
 * interface description and checks the argument count and types against it. It then calls by id,
 * which reaches the virtual _dispatch_fn that an object overrides. The description collects
 * function definitions and registers itself once with its class descriptor. GetObjectInterface
 * goes from an interface name, through the descriptor's published description, to the interface
 * the object itself answers for that id.
 */
#include "host/sdk/FunctionPublishing.h"

#include <cstring>

#include "host/sdk/Animatable.h"
#include "host/sdk/ClassDesc2.h"

BaseInterface::~BaseInterface() = default;
FPInterface::~FPInterface() = default;
FPMixinInterface::~FPMixinInterface() = default;
FPInterfaceDesc::~FPInterfaceDesc() = default;

Interface_ID FPInterface::GetID() {
  FPInterfaceDesc* d = GetDesc();
  // With no description, the id is a default-constructed Interface_ID.
  return d ? d->ID : Interface_ID();
}

FPStatus FPInterface::Invoke(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) {
  return _dispatch_fn(fid, t, result, p);
}

FPStatus FPInterface::_dispatch_fn(FunctionID, TimeValue, FPValue&, FPParams*) { return FPS_NO_SUCH_FUNCTION; }

namespace {

// An argument fits a parameter of the same type; booleans and integers stand for each other, as scripts pass them.
bool ArgumentFits(int paramType, int argType) {
  if (paramType == argType) return true;
  // For example, a TYPE_INT argument fits a TYPE_BOOL parameter, but a TYPE_FLOAT argument does
  // not fit a TYPE_INT one.
  bool intLike = (paramType == TYPE_INT || paramType == TYPE_BOOL) && (argType == TYPE_INT || argType == TYPE_BOOL);
  return intLike;
}

}  // namespace

FPStatus FPInterface::Invoke(const char* functionName, TimeValue t, FPValue& result, FPParams* p) {
  FPInterfaceDesc* d = GetDesc();
  const FPFunctionDef* f = d ? d->FindFunction(functionName) : nullptr;
  if (!f) return FPS_NO_SUCH_FUNCTION;
  // A null parameter list counts as zero arguments, so a function with no parameters may be called
  // with p null.
  int given = p ? p->params.Count() : 0;
  if (given != static_cast<int>(f->params.size())) return FPS_FAIL;
  for (int i = 0; i < given; ++i) {
    if (!ArgumentFits(f->params[static_cast<size_t>(i)].type, p->params[i].type)) return FPS_FAIL;
  }
  // The call by id goes through the virtual Invoke, so an override of it also sees calls made by
  // name.
  return Invoke(f->id, t, result, p);
}

FPInterfaceDesc::FPInterfaceDesc(Interface_ID id, const char* internalName, int descriptionStringId, ClassDesc* cd,
                                 DWORD flags)
    : ID(id), internalName(internalName), descriptionId(descriptionStringId), flags(flags) {
  if (cd) SetClassDesc(cd);
}

FPInterfaceDesc& FPInterfaceDesc::AddFunction(FunctionID id, const char* name, int resultType,
                                              std::vector<FPParamDef> params) {
  // A second definition with an id already listed is dropped, so the first one stays.
  if (!FindFunction(id)) functions.push_back({id, name, resultType, std::move(params)});
  return *this;
}

void FPInterfaceDesc::SetClassDesc(ClassDesc* classDesc) {
  // Binding again to the same descriptor does not add the interface to it twice.
  if (!classDesc || cd == classDesc) return;
  cd = classDesc;
  classDesc->AddInterface(this);
}

const FPFunctionDef* FPInterfaceDesc::FindFunction(FunctionID fid) const {
  for (const FPFunctionDef& f : functions) {
    if (f.id == fid) return &f;
  }
  return nullptr;
}

const FPFunctionDef* FPInterfaceDesc::FindFunction(const char* name) const {
  if (!name) return nullptr;
  for (const FPFunctionDef& f : functions) {
    if (std::strcmp(f.internalName, name) == 0) return &f;
  }
  return nullptr;
}

FPInterface* GetObjectInterface(Animatable* obj, ClassDesc* cd, const char* name) {
  if (!obj || !cd) return nullptr;
  FPInterface* published = cd->GetInterface(name);
  if (!published) return nullptr;
  // Only the id of the descriptor's published interface is used; the object's own answer for that
  // id is what is returned.
  return static_cast<FPInterface*>(obj->GetInterface(published->GetID()));
}
