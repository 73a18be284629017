#pragma once
// Function publishing: a class describes interfaces of functions that scripts may call (FPInterfaceDesc: id,
// internal name, and per function its id, name, result and argument types). A mixin interface is a base class of
// the object itself; the object's GetInterface gives it for the interface id, and a call reaches the object's
// dispatcher with the function id and tagged argument values. A dispatcher answers FPS_NO_SUCH_FUNCTION for an id
// it does not have.

#include <vector>

#include "host/sdk/CStr.h"
#include "host/sdk/ClassId.h"
#include "host/sdk/Interval.h"
#include "host/sdk/ParamType.h"
#include "host/sdk/Tab.h"
#include "host/win/WinTypes.h"

class ClassDesc;
class ReferenceTarget;
class Animatable;
class FPInterfaceDesc;

using FunctionID = short;
using FPStatus = int;
constexpr FPStatus FPS_FAIL = 0;
constexpr FPStatus FPS_OK = 1;
constexpr FPStatus FPS_NO_SUCH_FUNCTION = -1;

// Function-publishing value types beyond the parameter types (TYPE_INT, TYPE_FLOAT, TYPE_BOOL, TYPE_REFTARG...).
constexpr int TYPE_VOID = 0x30;
constexpr int TYPE_INTPTR = 0x31;
constexpr int TYPE_HWND = 0x32;
constexpr int TYPE_BY_REF = 0x1000;  // passed by reference: the callee may change the caller's value
constexpr int TYPE_REFTARG_TAB_BR = TYPE_REFTARG_TAB | TYPE_BY_REF;
constexpr int TYPE_INT_TAB_BR = TYPE_INT_TAB | TYPE_BY_REF;

// Interface flags.
constexpr DWORD FP_MIXIN = 0x0001;

// A tagged value. Tables passed by reference are the caller's; the value does not own them.
struct FPValue {
  int type = TYPE_VOID;
  union {
    int i;
    float f;
    INT_PTR intptr;
    HWND hwnd;
    ReferenceTarget* r;
    Tab<ReferenceTarget*>* r_tab;
    Tab<int>* i_tab;
  };
  FPValue() : intptr(0) {}

  void LoadVoid() { type = TYPE_VOID, intptr = 0; }
  void LoadInt(int v) { type = TYPE_INT, intptr = 0, i = v; }
  void LoadBool(bool v) { type = TYPE_BOOL, intptr = 0, i = v ? 1 : 0; }
  void LoadFloat(float v) { type = TYPE_FLOAT, intptr = 0, f = v; }
  void LoadIntPtr(INT_PTR v) { type = TYPE_INTPTR, intptr = v; }
  void LoadHWND(HWND v) { type = TYPE_HWND, intptr = 0, hwnd = v; }
  void LoadRefTarg(ReferenceTarget* v) { type = TYPE_REFTARG, intptr = 0, r = v; }
  void LoadRefTargTabBR(Tab<ReferenceTarget*>* v) { type = TYPE_REFTARG_TAB_BR, intptr = 0, r_tab = v; }
  void LoadIntTabBR(Tab<int>* v) { type = TYPE_INT_TAB_BR, intptr = 0, i_tab = v; }
};

struct FPParams {
  Tab<FPValue> params;
};

struct FPParamDef {
  CStr internalName;
  int type;
};

struct FPFunctionDef {
  FunctionID id;
  CStr internalName;
  int resultType;
  std::vector<FPParamDef> params;
};

class BaseInterface {
 public:
  virtual ~BaseInterface();
  virtual Interface_ID GetID() = 0;
};

class FPInterface : public BaseInterface {
 public:
  ~FPInterface() override;
  virtual FPInterfaceDesc* GetDesc() = 0;
  Interface_ID GetID() override;

  // Calls function fid. By name, the arguments are first checked against the function's definition: an unknown
  // name gives FPS_NO_SUCH_FUNCTION, a wrong number or type of arguments FPS_FAIL.
  virtual FPStatus Invoke(FunctionID fid, TimeValue t, FPValue& result, FPParams* p);
  FPStatus Invoke(const char* functionName, TimeValue t, FPValue& result, FPParams* p);

 protected:
  virtual FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p);
};

// A mixin: the interface is a base of the object, which implements _dispatch_fn.
class FPMixinInterface : public FPInterface {
 public:
  ~FPMixinInterface() override;
};

// The static description of an interface. Bound to its class descriptor, it is what the descriptor lists; the
// functions themselves are reached through each object's mixin.
class FPInterfaceDesc : public FPInterface {
 public:
  FPInterfaceDesc(Interface_ID id, const char* internalName, int descriptionStringId, ClassDesc* cd, DWORD flags);
  ~FPInterfaceDesc() override;

  FPInterfaceDesc& AddFunction(FunctionID id, const char* name, int resultType, std::vector<FPParamDef> params = {});
  void SetClassDesc(ClassDesc* classDesc);

  FPInterfaceDesc* GetDesc() override { return this; }
  Interface_ID GetID() override { return ID; }
  const FPFunctionDef* FindFunction(FunctionID fid) const;
  const FPFunctionDef* FindFunction(const char* name) const;
  int NumFunctions() const { return static_cast<int>(functions.size()); }

  Interface_ID ID;
  CStr internalName;
  int descriptionId;
  ClassDesc* cd = nullptr;
  DWORD flags;
  std::vector<FPFunctionDef> functions;
};

// The interface named `name` of an object whose class is described by cd (null when the class does not publish
// it or the object does not answer its id).
FPInterface* GetObjectInterface(Animatable* obj, ClassDesc* cd, const char* name);
