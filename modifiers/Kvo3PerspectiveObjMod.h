#pragma once
// Kvo3PerspectiveObjMod: the world-space modifier put on each object that the perspective deformation moves. It
// names the camera node (`cameraNode`) and references the camera modifier on that camera (reference 1), whose
// DeformObject moves the object's vertices. Changes of the camera modifier, its switch points and the camera reach
// the object along those references.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"

class Kvo3PerspectiveCamMod;

class Kvo3PerspectiveObjMod : public Kvo3ClassBase<WSModifier, kKvo3PerspectiveObjModIdentity, 1> {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };
  enum : ParamID { kCameraNode = 0 };
  static constexpr int kCamModRef = 1;

  // loading: the host creates the object to fill it from a scene file.
  explicit Kvo3PerspectiveObjMod(BOOL loading);
  ~Kvo3PerspectiveObjMod() override;

  ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
  ChannelMask ChannelsChanged() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
  Class_ID InputType() override { return defObjectClassID; }
  // The camera modifier deforms the object of os for the camera node; nothing without either.
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  Interval LocalValidity(TimeValue t) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

  // The camera modifier whose deformation it applies (reference 1), and the camera node (time 0).
  Kvo3PerspectiveCamMod* GetCamMod();
  INode* GetCameraNode();
  // Binds the modifier: reference 1 := camMod, `cameraNode` := cameraNode; the objects it deforms follow.
  void Bind(Kvo3PerspectiveCamMod* camMod, INode* cameraNode);

  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override { return 2; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // The copy shares the camera modifier: both follow the same switch points.
  RefTargetHandle Clone(RemapDir& remap) override;

  // The modify panel's edit interface while an object modifier is edited (one for the class), else null.
  static IObjParam* EditInterface();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  ReferenceTarget* camMod_ = nullptr;  // as the host set it: read through GetCamMod
};

class CDescKvo3PerspectiveObjMod final
    : public Kvo3ClassDescFor<Kvo3PerspectiveObjMod, kKvo3PerspectiveObjModIdentity, true> {};

extern constinit LibStatic<CDescKvo3PerspectiveObjMod> theKvo3PerspectiveObjModDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveObjModBlockDescs[1];

// Builds its parameter-block descriptor (one step of the library's start-up).
void ConstructKvo3PerspectiveObjModStatics();
