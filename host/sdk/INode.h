#pragma once
// INode: a node of the scene graph. The stand-in host extends it with transforms and objects; here it is a named
// reference target in a tree with a material, a G-buffer object id and group flags. A node owns its children:
// deleting a node deletes its subtree.
//
// The material is the node's reference kMtlRef (a material keeps its users alive like any reference target). The
// G-buffer id and the group flags are saved with the node; its name and children are saved by the scene file.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/sdk/Matrix3.h"
#include "host/sdk/Object.h"
#include "host/sdk/Point.h"
#include "host/sdk/Reference.h"
#include "host/sdk/Track.h"

class IDerivedObject;
class Mtl;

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
  // Makes child the child at index `at` of this node (the last one for at < 0 or past the end), taking it from its
  // former parent. Refused (false) for null, for this node itself and for one of its ancestors.
  bool AttachChild(INode* child, int at = -1);
  // Takes child out of this node's children (it then belongs to the caller); false when it is not a child.
  bool DetachChild(INode* child);
  bool IsRootNode() { return parent_ == nullptr; }

  // Deletes the node from the scene as the user's Delete does: its dependents hear REFMSG_TARGET_DELETED and lose
  // their references to it, its children move up to its parent (in its place), and it leaves the tree. While the
  // hold is open every step is recorded and the node is kept, so that undo puts it back with every reference and
  // table entry it had; it is freed when the step is dropped. Without a hold it is freed at once. Nothing for the
  // root or a node outside a tree.
  void Delete();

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
  // An open group shows its members to the user as single nodes (not saved: groups load closed).
  BOOL IsOpenGroupHead() const { return groupHead_ && groupOpen_ ? TRUE : FALSE; }
  void SetGroupOpen(BOOL on) { groupOpen_ = on != FALSE; }

  // The node's own transform, relative to its parent: scale, then rotation (Euler angles in radians about x, then
  // y, then z), then position; each a constant or linear keys. Most nodes are only placed: their rotation, scale
  // and target tracks are made when one of them is first asked for to be set (until then they read as no rotation,
  // a scale of 1 and a target at the origin).
  LinearTrack<Point3>& PositionTrack() { return position_; }
  LinearTrack<Point3>& RotationTrack() { return OwnTracks().rotation; }
  LinearTrack<Point3>& ScaleTrack() { return OwnTracks().scale; }
  // A node with a target looks at it at every time: a point in world space, a constant or linear keys. Its -z axis
  // points at the target, its x axis stays level and its y axis leans up (+z of the world; looking straight up or
  // down, +y of the world takes its place). Its rotation track is not used, nor do its parents' rotations turn it;
  // its position (carried by its parents) and scale apply as ever.
  bool HasTarget() const { return hasTarget_; }
  void SetHasTarget(bool on) { hasTarget_ = on; }
  LinearTrack<Point3>& TargetTrack() { return OwnTracks().target; }
  // Whether the node's rotation, scale and target tracks have been made (the test hook of the above).
  bool HasOwnTracks() const { return tracks_ != nullptr; }
  // False when the node has a target and stands on it at t, so that it has no direction to look in (its
  // transform then keeps the world's axes).
  bool CanAim(TimeValue t);
  // The node's transform at t, relative to its parent; and to the world (the parents' transforms applied after
  // it). valid is narrowed to the span over which the transform stays as given.
  Matrix3 GetLocalTM(TimeValue t, Interval* valid = nullptr);
  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
  // Where the object sits: the node transform (the stand-in has no object offset).
  Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr) { return GetNodeTM(t, valid); }

  // The node's object, its reference kObjectRef; null for a pure group. Once modifiers are added it is the
  // object-space modifier stack (an IDerivedObject), whose bottom is the base object (geometry, camera, light or
  // helper). The world-space stack is the reference kWSMRef.
  Object* GetObjectRef();
  bool SetObjectRef(Object* obj);
  Object* FindBaseObject();
  IDerivedObject* GetWSMDerivedObject();
  // The world-space stack when there is one, else the object reference.
  Object* GetObjOrWSMRef();

  // What the node's pipeline makes of its object at t: the base object evaluated, then the object-space modifiers
  // from the bottom of the stack up, then (in world space) the world-space modifiers. Before each modifier the
  // object is converted to the modifier's input type (a modifier whose input it cannot become is passed by), and
  // an object that belongs to someone else is copied before a modifier may change it; disabled modifiers are
  // passed by. The result is cached for as long as it stays valid (the channel validities of the result, the
  // modifiers' local validities, the transform's for world space): a change message from the object, a modifier
  // or anything they depend on, or a move of the node, drops it. The state is the node's: it holds until the next
  // evaluation. A node whose evaluation asks for its own world state (a modifier that depends on its own node) gets
  // an empty state there.
  const ObjectState& EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);
  // The object transform before and after the world-space modifiers: after them the object is in world space and
  // the transform is the identity.
  Matrix3 GetObjTMBeforeWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
  Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr);
  // The node moved (its tracks were edited): its dependents and those of the nodes below it hear REFMSG_CHANGE with
  // PART_TM, and their cached world states go.
  void InvalidateTM();
  // Changes whenever the pipeline may give another result at the same time: a change message from the object or
  // the world-space stack (and so from anything they depend on), or another object or stack put in. What the
  // pipeline gave holds while the version stays and the time lies in the validity the result reported (world-space
  // results also need the same transform). Versions come from one counter for all nodes: no two nodes ever show
  // the same one.
  std::uint64_t PipelineVersion() const { return pipelineVersion_; }

  // The colour the viewports draw the node's wire lines in: 0x00BBGGRR. Saved with the node.
  DWORD GetWireColor() const { return wireColor_; }
  void SetWireColor(DWORD rgb) { wireColor_ = rgb & 0x00FFFFFF; }
  static constexpr DWORD kDefaultWireColor = 0x00B4A08C;

  // Whether the node is selected in the host.
  int Selected() const { return selected_ ? 1 : 0; }
  void SetSelected(bool on) { selected_ = on; }
  // Whether the user hid the node (the host's lists leave hidden nodes out unless asked). Not saved.
  int IsHidden() const { return hidden_ ? 1 : 0; }
  void Hide(BOOL on) { hidden_ = on != FALSE; }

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
  static constexpr int kWSMRef = 2;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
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
  ReferenceTarget* wsmRef_ = nullptr;

  // A stage of the pipeline's result: its state and how long it holds. Whether the object is the cache's own (made
  // by the pipeline) rather than the base object's is kept beside it (osOwned_, WorldStage::owned).
  struct Stage {
    ObjectState os;
    Interval valid;
  };
  // The world-space stage also keeps what it moved the object by.
  struct WorldStage : Stage {
    Matrix3 tm;            // the transform the object was moved by
    bool owned = false;
    bool inWorld = false;  // the object's vertices are in world space
  };
  void ClearStage(Stage& stage);
  void ClearWorldStage() {
    if (wsStage_) ClearStage(*wsStage_);
  }
  void EvalObjectSpace(TimeValue t);
  void EvalWorldSpace(TimeValue t);
  Stage osStage_;
  // Made by the first evaluation of world-space modifiers: most nodes have none.
  std::unique_ptr<WorldStage> wsStage_;
  static std::uint64_t NewPipelineVersion();
  std::uint64_t pipelineVersion_ = NewPipelineVersion();
  LinearTrack<Point3> position_;
  // The tracks most nodes leave as they are, made by their first use.
  struct MoreTracks {
    LinearTrack<Point3> rotation;
    LinearTrack<Point3> scale{Point3(1.0f, 1.0f, 1.0f)};
    LinearTrack<Point3> target;
  };
  std::unique_ptr<MoreTracks> tracks_;
  // The node's tracks as they read: its own, or the defaults when it has none.
  const MoreTracks& Tracks() const;
  MoreTracks& OwnTracks();
  INode* parent_ = nullptr;
  std::vector<INode*> children_;
  // The flags last, side by side: a scene may hold very many nodes.
  ULONG gbufID_ = 0;
  DWORD wireColor_ = kDefaultWireColor;
  bool osOwned_ = false;  // the object-space stage's object is the cache's own
  bool evaluating_ = false;
  bool selected_ = false;
  bool hidden_ = false;
  bool hasTarget_ = false;
  bool renderable_ = true;
  bool wantsAtmos_ = true;
  bool primaryVis_ = true;
  bool secondaryVis_ = true;
  bool groupHead_ = false;
  bool groupMember_ = false;
  bool groupOpen_ = false;
};

constexpr Class_ID NODE_CLASS_ID(0x00000001, 0x00000000);
