#pragma once
// INode: a node of the scene graph. The stand-in host extends it with transforms and objects; here it is a named
// reference target in a tree with a material, a G-buffer object id and group flags. A node owns its children:
// deleting a node deletes its subtree.
//
// The material is the node's reference kMtlRef (a material keeps its users alive like any reference target). The
// G-buffer id and the group flags are saved with the node; its name and children are saved by the scene file.

#include <vector>

#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"
#include "host/sdk/Reference.h"
#include "host/sdk/Track.h"

class Mtl;
class Object;

class INode : public ReferenceTarget {
 public:
  INode() = default;
  ~INode() override;

  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;

  virtual const char* GetName();
  virtual void SetName(const char* name);

  INode* GetParentNode() { return parent_; }
  int NumberOfChildren() const { return static_cast<int>(children_.size()); }
  INode* GetChildNode(int i);  // null outside 0..NumberOfChildren()-1
  // Makes child the last child of this node, taking it from its former parent. Refused (false) for null, for
  // this node itself and for one of its ancestors.
  bool AttachChild(INode* child);
  // Takes child out of this node's children (it then belongs to the caller); false when it is not a child.
  bool DetachChild(INode* child);
  bool IsRootNode() { return parent_ == nullptr; }

  // The node's material, null when it has none. SetMtl(null) removes it; a material that would make a reference
  // loop (one that already depends on this node) is refused and the old material stays.
  Mtl* GetMtl();
  bool SetMtl(Mtl* m);

  // The object id renderers write into the G-buffer for this node's samples.
  ULONG GetGBufID() const { return gbufID_; }
  void SetGBufID(ULONG id) { gbufID_ = id; }

  // A group is a head node (a helper without geometry of its own) whose children are its members; a member may
  // itself be the head of a nested group.
  BOOL IsGroupHead() const { return groupHead_ ? TRUE : FALSE; }
  BOOL IsGroupMember() const { return groupMember_ ? TRUE : FALSE; }
  void SetGroupHead(BOOL on) { groupHead_ = on != FALSE; }
  void SetGroupMember(BOOL on) { groupMember_ = on != FALSE; }

  // The node's own transform, relative to its parent: scale, then rotation (Euler angles in radians about x, then
  // y, then z), then position; each a constant or linear keys.
  LinearTrack<Point3>& PositionTrack() { return position_; }
  LinearTrack<Point3>& RotationTrack() { return rotation_; }
  LinearTrack<Point3>& ScaleTrack() { return scale_; }
  // A node with a target looks at it at every time: a point in world space, a constant or linear keys. Its -z axis
  // points at the target, its x axis stays level and its y axis leans up (+z of the world; looking straight up or
  // down, +y of the world takes its place). Its rotation track is not used, nor do its parents' rotations turn it;
  // its position (carried by its parents) and scale apply as ever.
  bool HasTarget() const { return hasTarget_; }
  void SetHasTarget(bool on) { hasTarget_ = on; }
  LinearTrack<Point3>& TargetTrack() { return target_; }
  // False when the node has a target and stands on it at t, so that it has no direction to look in (its
  // transform then keeps the world's axes).
  bool CanAim(TimeValue t);
  // The node's transform at t, relative to its parent; and to the world (the parents' transforms applied after
  // it). valid is narrowed to the span over which the transform stays as given.
  Matrix3 GetLocalTM(TimeValue t, Interval* valid = nullptr);
  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
  // Where the object sits: the node transform (the stand-in has no object offset).
  Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr) { return GetNodeTM(t, valid); }

  // The node's object (geometry, camera, light or helper), its reference kObjectRef; null for a pure group.
  Object* GetObjectRef();
  bool SetObjectRef(Object* obj);

  // Whether the node's object is rendered, and whether it takes the scene's atmosphere.
  BOOL Renderable() const { return renderable_; }
  void SetRenderable(BOOL on) { renderable_ = on != FALSE; }
  BOOL WantsAtmospherics() const { return wantsAtmos_; }
  void SetWantsAtmospherics(BOOL on) { wantsAtmos_ = on != FALSE; }
  // Whether a rendered object is seen by the camera (primary visibility; an object the camera does not see still
  // casts its shadows), and whether reflections and refractions see it (secondary visibility).
  BOOL GetPrimaryVisibility() const { return primaryVis_; }
  void SetPrimaryVisibility(BOOL on) { primaryVis_ = on != FALSE; }
  BOOL GetSecondaryVisibility() const { return secondaryVis_; }
  void SetSecondaryVisibility(BOOL on) { secondaryVis_ = on != FALSE; }

  static constexpr int kMtlRef = 0;
  static constexpr int kObjectRef = 1;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;
  // A node in the scene belongs to its parent: a reference to it that goes away does not delete it.
  bool OwnedOutsideReferences() override { return parent_ != nullptr; }

 private:
  // Scale, rotation and position composed, ignoring the target.
  Matrix3 ComposeLocal(TimeValue t, Interval& valid);
  // The world transform of a node with a target whose parent's world transform is parentTM.
  Matrix3 AimedTM(TimeValue t, const Matrix3& parentTM, Interval& valid);

 private:
  CStr name_;
  ReferenceTarget* mtlRef_ = nullptr;  // as referenced; GetMtl answers it only when it is a material
  ReferenceTarget* objectRef_ = nullptr;
  LinearTrack<Point3> position_;
  LinearTrack<Point3> rotation_;
  LinearTrack<Point3> scale_{Point3(1.0f, 1.0f, 1.0f)};
  LinearTrack<Point3> target_;
  bool hasTarget_ = false;
  bool renderable_ = true;
  bool wantsAtmos_ = true;
  bool primaryVis_ = true;
  bool secondaryVis_ = true;
  ULONG gbufID_ = 0;
  bool groupHead_ = false;
  bool groupMember_ = false;
  INode* parent_ = nullptr;
  std::vector<INode*> children_;
};

constexpr Class_ID NODE_CLASS_ID(0x00000001, 0x00000000);
