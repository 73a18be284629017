/*
 * Registers each class the host provides with a ClassDirectory, so that the directory can create
 * them from a super-class and class ID just as it creates a plug-in's. Five descriptors are
 * defined here as file-level objects: node, curve control, UV generator, multi-material and list
 * holder. RegisterHostClasses passes their addresses to the directory, then the descriptors
 * returned by the SDK's getters, then calls the registration functions for primitives, mesh
 * objects, cameras, lights, fog, render elements and modifiers. Of the five defined here, only the
 * multi-material reports itself public, which is what lets a browser offer it.
 */
#include "host/app/HostClasses.h"

#include "host/sdk/CheckerMap.h"
#include "host/sdk/ConstantMap.h"
#include "host/sdk/EnvGradientMap.h"
#include "host/sdk/FlatMirrorMap.h"
#include "host/sdk/StdCubicMap.h"
#include "host/app/HostModifiers.h"
#include "host/app/ObjMeshObject.h"
#include "host/app/PrimitiveObject.h"
#include "host/app/SceneCamera.h"
#include "host/app/SceneElement.h"
#include "host/app/SceneFog.h"
#include "host/app/SceneLight.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/ImageMap.h"
#include "host/sdk/INode.h"
#include "host/sdk/ListHolder.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/NoiseMap.h"
#include "host/sdk/StdUVGen.h"

namespace {

// IsPublic returning 0 keeps nodes out of any list of public classes; the material browser skips
// every descriptor whose IsPublic is 0.
class NodeClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  // Converts the INode pointer straight to void*, without the ReferenceTarget cast some other
  // descriptors here use, so a caller must cast the result back to INode*.
  void* Create(BOOL) override { return new INode; }
  const char* ClassName() override { return "Node"; }
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  Class_ID ClassID() override { return NODE_CLASS_ID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "Node"; }
};

class CurveCtlClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  // The cast to ReferenceTarget* happens before the conversion to void*. This fixes which base
  // address the pointer carries, so a caller that casts the void* back to ReferenceTarget* gets a
  // correct pointer whatever the class's bases are.
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new ICurveCtl); }
  const char* ClassName() override { return "CurveControl"; }
  SClass_ID SuperClassID() override { return REF_MAKER_CLASS_ID; }
  Class_ID ClassID() override { return CURVE_CONTROL_CLASS_ID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "CurveControl"; }
};

class StdUVGenClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new StdUVGen); }
  const char* ClassName() override { return "StdUVGen"; }
  SClass_ID SuperClassID() override { return UVGEN_CLASS_ID; }
  Class_ID ClassID() override { return STDUV_GEN_CLASS_ID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "StdUVGen"; }
};

// These objects have static storage duration, so the addresses handed to the directory stay valid
// for the whole run of the process.
NodeClassDesc gNodeDesc;
CurveCtlClassDesc gCurveCtlDesc;
StdUVGenClassDesc gStdUVGenDesc;

// The standard multi-material.
class MultiMtlClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  // Its IsPublic returns 1, so the material browser offers this class whenever materials are
  // allowed.
  void* Create(BOOL) override { return new MultiMtl; }
  const char* ClassName() override { return "Multi Material"; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return MULTI_MTL_CLASS_ID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "MultiMtl"; }
};

MultiMtlClassDesc gMultiMtlDesc;

// The list holder that plug-ins keep lists of scene objects in.
class ListHolderClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new ListHolder); }
  const char* ClassName() override { return "ListHolder"; }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return LIST_HOLDER_CLASS_ID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "ListHolder"; }
};

ListHolderClassDesc gListHolderDesc;

}  // namespace

// Call this once, with the process's directory, before scene files are read; scene files can only
// recreate a class that was registered first.
void RegisterHostClasses(ClassDirectory& directory) {
  directory.Register(&gNodeDesc);
  directory.Register(&gMultiMtlDesc);
  directory.Register(&gCurveCtlDesc);
  directory.Register(&gStdUVGenDesc);
  directory.Register(GetStdMatDesc());  // the standard material and its block descriptor live in the SDK
  directory.Register(&gListHolderDesc);
  // The host's texture maps; their descriptors live with the maps in the SDK library, which builds their blocks.
  directory.Register(GetConstantMapDesc());
  directory.Register(GetCheckerMapDesc());
  directory.Register(GetImageMapDesc());
  directory.Register(GetNoiseMapDesc());
  directory.Register(GetEnvGradientMapDesc());
  directory.Register(GetFlatMirrorMapDesc());
  directory.Register(GetStdCubicMapDesc());
  // From here on, each group of classes is registered by its own module's function instead of by a
  // descriptor defined in this file.
  RegisterPrimitiveClasses(directory);
  RegisterObjMeshClass(directory);
  RegisterCameraClasses(directory);
  RegisterLightClasses(directory);
  RegisterFogClass(directory);
  RegisterElementClasses(directory);
  RegisterModifierClasses(directory);
}
