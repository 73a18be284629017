/*
 * Registers the descriptors of both modifier stacks and of Twist, and puts a modifier on a node.
 * One StackDesc class serves both stacks: its constructor flag picks the names, the IDs and the
 * kind of IDerivedObject it makes. Twist rotates a triangle mesh about z by an amount that grows
 * with height in its mod context's box. AddNodeModifier measures that box before the modifier is
 * added, then finds or makes the right stack.
 */
#include "host/app/HostModifiers.h"

#include <cmath>

#include "host/app/BlockObject.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/INode.h"
#include "host/sdk/TriObject.h"

namespace {

class StackDesc : public ClassDesc2 {
 public:
  explicit StackDesc(bool worldSpace) : worldSpace_(worldSpace) {}
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new IDerivedObject(worldSpace_)); }
  const char* ClassName() override { return worldSpace_ ? "WSMModifierStack" : "ModifierStack"; }
  SClass_ID SuperClassID() override { return worldSpace_ ? WSM_DERIVOB_CLASS_ID : GEN_DERIVOB_CLASS_ID; }
  Class_ID ClassID() override { return worldSpace_ ? WSMDerivObjClassID : derivObjClassID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return ClassName(); }

 private:
  bool worldSpace_;
};

class Twist : public BlockObject<OSModifier> {
 public:
  enum : ParamID { kAngle };
  Twist(HostObjectDesc* desc, BOOL loading) : BlockObject<OSModifier>(desc, loading) {}

  ChannelMask ChannelsUsed() override { return GEOM_CHANNEL | TOPO_CHANNEL | SELECT_CHANNEL; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Class_ID InputType() override { return triObjectClassID; }

  // GetValue narrows valid to the span over which the angle stays constant; without a block the
  // result is FOREVER.
  Interval LocalValidity(TimeValue t) override {
    Interval valid = FOREVER;
    float angle = 0.0f;
    if (IParamBlock2* pb = Block()) pb->GetValue(kAngle, t, angle, valid);
    return valid;
  }

  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*) override {
    auto* tri = dynamic_cast<TriObject*>(os->obj);
    IParamBlock2* pb = Block();
    if (!tri || !pb || mc.box.IsEmpty()) return;
    Interval valid = FOREVER;
    float angle = 0.0f;
    pb->GetValue(kAngle, t, angle, valid);
    const float bottom = mc.box.pmin.z;
    const float height = mc.box.pmax.z - bottom;
    // A zero angle changes nothing. Writing the test as !(height > 0) also turns away a NaN
    // height, besides a flat box.
    if (angle == 0.0f || !(height > 0.0f)) return;
    Mesh& mesh = tri->GetMesh();
    const float* weights = mesh.vertexFloat(VDATA_SELECT);
    for (int i = 0; i < mesh.getNumVerts(); ++i) {
      const Point3 p = mesh.getVert(i);
      // For a box with z from 0 to 10, a vertex at z = 5 turns by half the angle. A vertex above
      // the top turns by more than the angle, and one below the bottom turns the other way.
      float a = angle * (p.z - bottom) / height;
      // Weights come from the VDATA_SELECT vertex channel, one per vertex. They are null when the
      // mesh has no soft selection.
      if (weights) a *= weights[i];
      const float c = std::cos(a), s = std::sin(a);
      mesh.setVert(i, Point3(p.x * c - p.y * s, p.x * s + p.y * c, p.z));
    }
  }
};

ReferenceTarget* MakeTwist(HostObjectDesc* desc, BOOL loading) { return new Twist(desc, loading); }

}  // namespace

void RegisterModifierClasses(ClassDirectory& directory) {
  static StackDesc objectStack(false), worldStack(true);
  static HostObjectDesc twist("Twist", OSM_CLASS_ID, Class_ID(0x4B484D00, 0x1), &MakeTwist);
  // The lambda runs only on the first call, so later calls do not add the angle parameter to the
  // block again.
  static const bool built = [] {
    twist.Block().AddParam(Twist::kAngle, "angle", TYPE_ANGLE, P_ANIMATABLE, 0).Default(0.0f);
    return true;
  }();
  (void)built;
  directory.Register(&objectStack);
  directory.Register(&worldStack);
  directory.Register(&twist);
}

bool AddNodeModifier(INode& node, Modifier& mod, int modIndex, TimeValue t) {
  const bool worldSpace = mod.SuperClassID() == WSM_CLASS_ID;
  // Only object-space and world-space modifiers are accepted.
  if (!worldSpace && mod.SuperClassID() != OSM_CLASS_ID) return false;
  Object* obj = node.GetObjectRef();
  if (!obj) return false;
  Box3 box;
  // The box stays default-constructed when the node does not evaluate to geometry or its mesh
  // cannot be built.
  if (auto* geom = dynamic_cast<GeomObject*>(node.EvalWorldState(t).obj)) {
    Mesh mesh;
    Interval valid = FOREVER;
    if (geom->EvalMesh(t, mesh, valid, nullptr)) {
      box = mesh.getBoundingBox();
      if (worldSpace) box = TransformBox(box, node.GetObjTMAfterWSM(t));
    }
  }
  // The object-space stack is the node's object reference itself when that is already a derived
  // object.
  IDerivedObject* stack = worldSpace ? node.GetWSMDerivedObject() : dynamic_cast<IDerivedObject*>(obj);
  if (!stack) {
    stack = worldSpace ? CreateWSDerivedObject() : CreateDerivedObject(obj);
    // When the reference cannot be set, the new stack is deleted so that it is not left without an
    // owner.
    if (node.ReplaceReference(worldSpace ? INode::kWSMRef : INode::kObjectRef, stack) != REF_SUCCEED) {
      stack->DeleteThis();
      return false;
    }
  }
  return stack->AddModifier(&mod, new ModContext(Matrix3(), box), modIndex);
}
