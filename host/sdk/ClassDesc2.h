#pragma once
// Class descriptors: how the host knows a plug-in class — its identity, names, category and whether users may
// create it — and how it creates instances. ClassDesc2 adds the class's parameter-block descriptors (bound at
// registration), which it uses to build an owner's blocks and to reset them, and the function-publishing
// interfaces of the class.

#include <vector>

#include "host/sdk/Animatable.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/win/WinTypes.h"

class ReferenceMaker;
class ReferenceTarget;
class FPInterface;
class IMtlParams;
class IRendParams;
class IAutoMParamDlg;
class IAutoEParamDlg;
class IParamMap2;
class Interface7;
using IObjParam = Interface7;

class ClassDesc {
 public:
  ClassDesc() = default;
  ClassDesc(const ClassDesc&) = delete;
  ClassDesc& operator=(const ClassDesc&) = delete;
  virtual ~ClassDesc();

  virtual int IsPublic() = 0;
  // A new instance; loading is true when the host creates it to fill it from a scene file. Null on failure.
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual const char* ClassName() = 0;
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const char* Category() = 0;
  virtual const char* InternalName();
  virtual HINSTANCE HInstance();

  // Function-publishing interfaces of the class, in binding order. Lookups give null for unknown ids and names.
  int NumInterfaces() const { return static_cast<int>(interfaces_.size()); }
  FPInterface* GetInterfaceAt(int i) const;
  virtual FPInterface* GetInterface(Interface_ID id);
  virtual FPInterface* GetInterface(const char* name);
  void AddInterface(FPInterface* fpi);

 private:
  std::vector<FPInterface*> interfaces_;
};

class ClassDesc2 : public ClassDesc {
 public:
  ~ClassDesc2() override;

  int NumParamBlockDescs() const { return static_cast<int>(pbDescs_.size()); }
  ParamBlockDesc2* GetParamBlockDesc(int i) const;  // null outside the list
  ParamBlockDesc2* GetParamBlockDescByID(BlockID id) const;
  ParamBlockDesc2* GetParamBlockDescByName(const char* name) const;
  void AddParamBlockDesc(ParamBlockDesc2* pbd);

  // Builds a block for every auto-construct descriptor and makes it the owner's reference at the descriptor's
  // reference index (with undo suspended: the blocks are part of the new object, not an edit).
  void MakeAutoParamBlocks(ReferenceMaker* owner);
  // Resets each of the owner's blocks to the descriptors' defaults.
  void Reset(ReferenceMaker* owner, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);

  // Rollouts: one parameter map per block whose descriptor asks for an automatic user interface (P_AUTO_UI), in
  // descriptor order, each from the descriptor's dialog template and title string (of the class's module) with
  // its rollup flags and user procedure. CreateParamDlgs puts them in the material editor and gives the dialog
  // that holds them (the material's or map's parameter dialog); CreateParamDialogs does the same in the
  // render-effects panel. Null without a rollup host or object.
  virtual IAutoMParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj);
  virtual IAutoEParamDlg* CreateParamDialogs(IRendParams* ip, ReferenceTarget* obj);
  // The modify panel: BeginEditParams opens the automatic rollouts of obj's blocks there (or, when they are open
  // for another object of the class, shows obj in them); EndEditParams closes them, unless the next object edited
  // is of this class too and END_EDIT_REMOVEUI is not set.
  virtual void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
  virtual void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);
  // Gives the class's open rollouts the open or closed state their user last gave them.
  virtual void RestoreRolloutState();
  // The modify-panel map of a block descriptor of the class, or null.
  IParamMap2* GetCPParamMap(BlockID id) const;

  // The owner's block of a descriptor: listed by the owner, or held at the descriptor's reference index.
  static IParamBlock2* FindBlock(ReferenceMaker* owner, ParamBlockDesc2* d);

 private:
  std::vector<ParamBlockDesc2*> pbDescs_;
  std::vector<std::pair<BlockID, IParamMap2*>> cpMaps_;  // the modify panel's maps of the edited object
};
