#pragma once
// Kvo3Lineset: one group of lines of a line effect — which objects and materials belong to it, which edge kinds it
// draws on the visible and on the hidden side, the normal-angle limits of normal edges, depth damping of size and
// alpha per side, and the brushes that draw each edge kind of each side. It holds no render state: the engine reads
// it through the accessors below.
//
// References (every slot may be empty; a slot holds only what fits it):
//   0-5    the blocks "basic", "dampRoll" (no parameters), "edgeVisible", "edgeInvisible", "dampVisible",
//          "dampInvisible" (block id = reference index)
//   6-9    damping curve controls: size visible, alpha visible, size hidden, alpha hidden
//   10-31  brushes, side x 11 + slot + 10: slot 0 the side's common brush, slots 1-6 the brushes of the edge kinds 1
//          outline, 2 object, 3 intersection, 4 smoothing, 5 material ID, 6 normal; slots 7-10 are made, named and
//          saved like the others but no edge kind uses them
// Side 0 is the visible side, 1 the hidden one. Brushes may be shared between slots and line sets.
//
// The edge and damp blocks of both sides share their parameters' base names; their scripting names end in "Visible"
// or "Invisible" (`edgeOutlineVisible`, `zScaleMinInvisible`). Every edge kind of a new hidden side is off.
//
// A line set saves nothing of its own: its references carry everything. It has no copy of its own (the host's
// default: it cannot be cloned). Setting its `load` or `save` parameter reads or writes a line-settings file
// (LineSetAccessor, LineSettingsFile.h).

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Tab.h"

class INode;
class IParamMap2;
class IRendParams;
class Mtl;
class Kvo3Brush;
struct Kvo3BrushDrawParams;

class Kvo3Lineset : public ReferenceTarget, public ResourceMakerCallback {
 public:
  enum : BlockID {
    kBasicBlock = 0,
    kDampRollBlock = 1,
    kEdgeVisibleBlock = 2,
    kEdgeInvisibleBlock = 3,
    kDampVisibleBlock = 4,
    kDampInvisibleBlock = 5,
  };
  enum {
    kNumBlocks = 6,
    kCurveRef = 6,  // size visible; then alpha visible, size hidden, alpha hidden
    kNumCurves = 4,
    kBrushRef = 10,
    kSlotsPerSide = 11,
    kNumRefs = 32,
  };
  // Block "basic".
  enum : ParamID {
    kName = 0,
    kObjects = 1,
    kEnable = 2,
    kMtls = 3,
    kCombineBetweemObjects = 4,
    kLoad = 6,
    kSave = 7,
    kID = 8,
  };
  // Blocks "edgeVisible" and "edgeInvisible": the switches of the edge kinds 1 to 6 are ids kind - 1, their
  // respective-brush switches ids kind + 8.
  enum : ParamID {
    kEdgeOutline = 0,
    kEdgeObject = 1,
    kEdgeIsect = 2,
    kEdgeSmooth = 3,
    kEdgeMatID = 4,
    kEdgeNormal = 5,
    kEdgeNormalMax = 6,
    kEdgeNormalMin = 7,
    kEdgeNormalWire = 8,
    kRespectiveOutlineEnable = 9,
    kRespectiveNormalEnable = 14,
  };
  // Blocks "dampVisible" and "dampInvisible".
  enum : ParamID {
    kZScaleEnable = 0,
    kZScaleMin = 1,
    kZScaleMax = 2,
    kZScaleObjectEnable = 3,
    kZScaleObjectNode = 4,
    kZAlphaEnable = 5,
    kZAlphaMin = 6,
    kZAlphaMax = 7,
    kZAlphaObjectEnable = 8,
    kZAlphaObjectNode = 9,
  };

  Kvo3Lineset();
  ~Kvo3Lineset() override;

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3LinesetIdentity.classId; }
  SClass_ID SuperClassID() override { return kKvo3LinesetIdentity.superClassId; }
  void GetClassName(CStr& s) override;

  int NumSubs() override { return kNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return kNumBlocks; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  int NumRefs() override { return kNumRefs; }
  RefTargetHandle GetReference(int i) override;

  // Changes of the blocks keep open rollouts current; a structure change goes on to the dependents as a change of
  // everything; an object deleted from the scene leaves the object list (REFMSG_TAB_ELEMENT_EMPTIED).
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // A reference to the line set went (also by undo or redo): editors of its brushes that no line effect uses close.
  void RefDeleted() override;
  void RefDeletedUndoRedo() override;

  // ---- ResourceMakerCallback (the four damping curves) ----
  // The editor's reset of a damping curve gives it its default shape again.
  void ResetCallback(int curvenum, ICurveCtl* control) override;

  // ---- engine ----
  // The reference index of a brush slot, -1 for a side outside 0..1 or a slot outside 0..10.
  static int BrushSlotIndex(int side, int slot);
  // The brush that draws edge kind 1..6 of side 0..1 at t: none when the kind is switched off; the kind's own slot
  // when its respective switch is on (none when that slot is empty), else the common brush (slot 0).
  Kvo3Brush* GetEdgeBrush(int side, int kind, TimeValue t);
  // The cosines of `edgeNormalMin` and `edgeNormalMax` (degrees) of the side at t: exactly 1 at 0 and -1 at 180. A
  // side other than 0 reads the hidden side.
  float GetNormalMinCos(TimeValue t, int side);
  float GetNormalMaxCos(TimeValue t, int side);
  BOOL GetNormalWire(TimeValue t, int side);
  // "enable" at t: a disabled line set is extracted with no draw brushes and never drawn.
  BOOL IsEnabled(TimeValue t);
  // "ID" at t (1..8 as the parameter's range holds it); the line render options filter line sets by it.
  int GetLinesetID(TimeValue t);
  // Writes the depth-damping fields of the record for the side at t; nothing for a side outside 0..1 or without its
  // damp block and both its curve controls.
  void FillDepthDamping(TimeValue t, int side, Kvo3BrushDrawParams& params);
  Kvo3Brush* GetBrush(int side, int slot);
  // Replaces the slot's brush (with undo while the hold is open); nothing outside the slots.
  void SetBrush(int side, int slot, Kvo3Brush* brush);

  // ---- object and material lists (the caller holds the undo step; the macro recorder is off meanwhile) ----
  // Appends every entry, duplicates included.
  void AppendObjects(const Tab<INode*>& nodes);
  void AppendMaterials(const Tab<Mtl*>& mtls);
  // Deletes every entry that is one of the given objects (all of its copies).
  void RemoveObjects(const Tab<INode*>& nodes);
  void RemoveMaterials(const Tab<Mtl*>& mtls);
  // nodes becomes a copy of `objects`, empty entries included.
  void CollectObjects(Tab<INode*>& nodes);
  // Appends every entry of `mtls`.
  void CollectMaterials(Tab<Mtl*>& mtls);
  INode* GetObject(int i);  // none outside the table
  Mtl* GetMaterial(int i);

  // `name` becomes "Set<n>" at time 0.
  void SetDefaultName(int n);

  // ---- rollouts ----
  // Shows this line set in the effect dialog's two line-set rollups (maps: "Line", "Reduction"), re-binding those
  // that exist, on the side all line-set rollouts show. Nothing without the dialog's panel or the map slots.
  void OpenRollups(IRendParams* ip, IParamMap2** maps);
  // Nothing unless this line set's "Line" rollup is open; else every line-set rollout shows side 1 when side >= 1,
  // else side 0, from now on.
  void SelectSide(int side);

  ICurveCtl* GetCurveCtl(int i) const { return i >= 0 && i < kNumCurves ? curves_[i] : nullptr; }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // The side's edge or damp block; a side other than 0 is the hidden side.
  IParamBlock2* EdgeBlock(int side) const { return blocks_[side == 0 ? kEdgeVisibleBlock : kEdgeInvisibleBlock]; }
  void MakeCurve(int i);
  void InitCurvePoints(int i);
  // Deletes the empty entries of `objects`.
  void CompactObjects();
  // Parameter id of the "basic" block changed.
  void BasicChanged(ParamID id);

  IParamBlock2* blocks_[kNumBlocks] = {};
  ICurveCtl* curves_[kNumCurves] = {};
  Kvo3Brush* brushes_[2 * kSlotsPerSide] = {};
};

class CDescKvo3Lineset final : public Kvo3ClassDescFor<Kvo3Lineset, kKvo3LinesetIdentity> {};

// The edge block of one side: 15 parameters whose scripting names end in the side's suffix; the hidden side's edge
// switches (ids 0 to 8) are off by default.
class LinesetEdgeBaseParamBlockDesc2 : public ParamBlockDesc2 {
 public:
  LinesetEdgeBaseParamBlockDesc2(BlockID id, const char* name);
  ~LinesetEdgeBaseParamBlockDesc2() override;
};
class LinesetEdgeVisibleParamBlockDesc2 : public LinesetEdgeBaseParamBlockDesc2 {
 public:
  LinesetEdgeVisibleParamBlockDesc2();
  ~LinesetEdgeVisibleParamBlockDesc2() override;
};
class LinesetEdgeInvisibleParamBlockDesc2 : public LinesetEdgeBaseParamBlockDesc2 {
 public:
  LinesetEdgeInvisibleParamBlockDesc2();
  ~LinesetEdgeInvisibleParamBlockDesc2() override;
};
// The damp block of one side: 10 parameters whose scripting names end in the suffix.
class LinesetDampBaseParamBlockDesc2 : public ParamBlockDesc2 {
 public:
  LinesetDampBaseParamBlockDesc2(BlockID id, const char* name, const char* suffix);
  ~LinesetDampBaseParamBlockDesc2() override;
};

// The side (0 visible, 1 hidden) that all line-set rollouts show; 0 when the library loads.
int ShownLinesetSide();

// Appends the materials of every line set of every line effect that holds target (a line set), in list order.
void CollectLinesetMaterials(ReferenceTarget* target, Tab<Mtl*>& materials);

// Appends suffix to the scripting name of every parameter of desc; nothing for a null descriptor or suffix.
void SuffixParamNames(ParamBlockDesc2* desc, const char* suffix);

extern constinit LibStatic<CDescKvo3Lineset> theKvo3LinesetDesc;
// The six block descriptors in block order; null before the library's statics are built.
ParamBlockDesc2* Kvo3LinesetBlockDesc(int i);

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3LinesetStatics();
