#pragma once
// Kvo3PerspectiveCamMod: the modifier a user puts on a camera to set up a perspective deformation. It holds the
// overall parameters (lens distortion, falloff, normal recalculation, a shift at the camera) and the ordered list of
// switch points (Kvo3PerspectiveSWPoint), one per depth band, as references 1..n. It does not change the camera:
// each deformed object carries a Kvo3PerspectiveObjMod bound to this modifier and the camera node, whose evaluation
// calls DeformObject here.
//
// On the camera the modifier keeps a cache of its values current, draws the switch point frames and band edges
// while the camera is selected, and deletes the object modifiers bound to it when the camera node is deleted or the
// modifier is removed from it.
//
// The list holds at least one switch point in normal use. A scene file may say it holds none: the list is then
// empty (no point is selected, selection -1) and the objects keep their shape.

#include <vector>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Object.h"
#include "modifiers/PerspectiveTable.h"

class IParamMap2;
class Kvo3PerspectiveObjMod;
class Kvo3PerspectiveSWPoint;
class ReferenceHolder;

// The modifier's reference slots beyond its block: the switch point list (slots may be empty) and the switch point
// rollup while it exists.
class Kvo3PerspectiveCamModRefsDef {
 public:
  std::vector<ReferenceTarget*> switchPoints;  // as the host set them: read through GetSwitchPoint
  IParamMap2* swPointRollup = nullptr;
};

class Kvo3PerspectiveCamMod : public Kvo3ClassBase<OSModifier, kKvo3PerspectiveCamModIdentity, 1>,
                              public Kvo3PerspectiveCamModRefsDef {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };
  enum : ParamID {
    kLensDistortion = 0,  // percent
    kFalloff = 1,         // percent
    kRecalcNormal = 2,
    kOffsetH = 3,  // world units
    kOffsetV = 4,
  };
  static constexpr USHORT kSwitchPointCountChunk = 0x4000;
  static constexpr USHORT kModifierBaseChunk = 0x4001;
  static constexpr int kMaxLoadedSwitchPoints = 0xFFFF;

  // loading: the host creates the object to fill it from a scene file (the modifier starts in its default state
  // either way).
  explicit Kvo3PerspectiveCamMod(BOOL loading);
  ~Kvo3PerspectiveCamMod() override;

  ChannelMask ChannelsUsed() override { return 0; }
  ChannelMask ChannelsChanged() override { return DISP_ATTRIB_CHANNEL; }
  Class_ID InputType() override { return defObjectClassID; }
  // On the camera: brings the cache up to date and limits the display channel to its validity; the camera itself
  // does not change.
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  // The block's validity and every switch point block's.
  Interval LocalValidity(TimeValue t) override;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

  // While the camera node is selected: each switch point's frame and the paths of its corners through the band.
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) override;
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) override;

  // Reads the parameters and the switch points' records at t when t lies outside the cache's validity; returns the
  // cache's validity intersected with valid.
  Interval UpdateCache(TimeValue t, Interval valid);
  // Moves the vertices of the object of os (a polygon object, a triangle object, or what converts to one) by the
  // table built for cameraNode at t, and limits its geometry channel's validity.
  void DeformObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node, INode* cameraNode);
  // The table of the cached values for cameraNode at t (the cache brought up to date first).
  void BuildTable(TimeValue t, INode* cameraNode, PerspectiveTable& table);

  // One switch point with its defaults, named "Point1", selected; the block at its defaults.
  void ResetToDefault();
  // The object modifiers bound to this modifier (and to cameraNode when it is given), in dependent order.
  void CollectObjMods(std::vector<Kvo3PerspectiveObjMod*>& list, INode* cameraNode);
  // Deletes the bound object modifiers from the stacks of the nodes that carry them (no undo step of its own).
  void DeleteObjMods(INode* cameraNode);

  int NumSwitchPoints() const { return static_cast<int>(switchPoints.size()); }
  Kvo3PerspectiveSWPoint* GetSwitchPoint(int i) const;  // null for an empty slot or an index outside the list
  int GetSelection() const { return selected_; }
  // Selects the switch point at index (clamped to the list); while the modifier is edited, shows it in the rollup.
  void SelectSwitchPoint(int index);
  // Replaces the switch point list and the selection in one undoable step (recorded while the hold is open).
  void SetSwitchPoints(const std::vector<Kvo3PerspectiveSWPoint*>& points, int selection);

  // The modify panel's edit interface while a camera modifier is edited (one for the class), else null.
  static IObjParam* EditInterface();

  int NumRefs() override { return 1 + NumSwitchPoints(); }
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override { return NumRefs(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class SWPointRestore;
  // Makes the list hold list's points in order and selects selection, all without recording (undo records call it).
  void ApplySwitchPoints(ReferenceHolder& list, int selection);
  // Empties the list, releasing every switch point, and leaves count empty slots.
  void ResetSwitchPoints(int count);
  int ClampSelection(int index) const;

  int selected_ = 0;
  Interval cacheValid_ = NEVER;
  float falloff_ = 0.0f;  // fractions
  float lens_ = 0.0f;
  int recalcNormal_ = 0;
  float originShift_[2] = {0.0f, 0.0f};
  std::vector<SwitchPointRecord> records_;  // one per slot
};

class CDescKvo3PerspectiveCamMod final
    : public Kvo3ClassDescFor<Kvo3PerspectiveCamMod, kKvo3PerspectiveCamModIdentity, true> {};

extern constinit LibStatic<CDescKvo3PerspectiveCamMod> theKvo3PerspectiveCamModDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveCamModBlockDescs[1];

// Builds its parameter-block descriptor (one step of the library's start-up).
void ConstructKvo3PerspectiveCamModStatics();

// The four camera-space corners of a row's frame at its depth: half size across, that over the render aspect up,
// twisted and shifted as the row says.
void GetSwitchFrameCorners(const SwitchRow& row, Point3 corners[4]);
