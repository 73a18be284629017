#pragma once
// Kvo3Brush: what a line set draws one edge kind of one side with — the line colour, its amount (alpha), the blend
// mode, the line size and optional colour and size maps. The tip and stroke shape live in the brush's
// Kvo3BrushDetail. To the host a brush is a texture map with three sub-maps that evaluates to transparent black.
//
// References: 0 the block "basic", 1 the brush detail (sub-texture 0), 2 the colour map (sub-texture 1), 3 the size
// map (sub-texture 2). Reference 1 may hold any texture map; only a Kvo3BrushDetail there draws. A new brush has a
// new detail of its own; brushes and details may be shared between slots and line sets.
//
// The brush caches no parameter: every draw reads them at its time (GetDrawParams). Its name is given by whoever
// makes it (SetDefaultName, a line-settings file); a clone is named after its source with "_" appended.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"
#include "host/sdk/Texmap.h"
#include "lines/BrushModelessDlgUser.h"

class IParamMap2;
class Kvo3BrushDetail;
struct Kvo3BrushDrawParams;

class Kvo3Brush : public Texmap, public BrushModelessDlgUser {
 public:
  enum : BlockID { kBasicBlock = 0 };
  enum { kBlockRef = 0, kDetailRef = 1, kColorMapRef = 2, kSizeMapRef = 3, kNumRefs = 4 };
  // Block "basic".
  enum : ParamID {
    kColor = 0,
    kColorMapOpacity = 1,
    kColorMap = 2,
    kColorMapEnable = 3,
    kBlend = 4,
    kAlpha = 5,
    kSize = 6,
    kSizeMapEnable = 7,
    kSizeMapAmount = 8,
    kSizeMap = 9,
    kDetail = 10,
  };

  Kvo3Brush();
  ~Kvo3Brush() override;  // the editors the brush owns close

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3BrushIdentity.classId; }
  SClass_ID SuperClassID() override { return kKvo3BrushIdentity.superClassId; }
  void GetClassName(CStr& s) override;

  int NumSubs() override { return kNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return block_ && block_->ID() == id ? block_ : nullptr; }
  int NumRefs() override { return kNumRefs; }
  RefTargetHandle GetReference(int i) override;

  // Changes of the block keep open rollouts current; a structure change goes on to the dependents as a change of
  // everything.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  CStr& GetName() override { return Texmap::GetName(); }
  // A new name is told to the dependents, and the editors and buttons that show the brush show it.
  void SetName(const char* name) override;
  // A reference to the brush went (also by undo or redo): its editors close unless a line effect still uses it.
  void RefDeleted() override;
  void RefDeletedUndoRedo() override;
  // A new brush whose non-empty references are the remap's clones of this one's (its own new detail gives way to
  // the clone of this one's), named after this one with "_" appended.
  RefTargetHandle Clone(RemapDir& remap) override;

  int NumSubTexmaps() override { return 3; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  CStr GetSubTexmapSlotName(int i) override;

  void Update(TimeValue t, Interval& valid) override;
  // Blocks to their defaults and a new detail in place of the old one.
  void Reset() override;
  Interval Validity(TimeValue t) override;
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;

  // ---- engine ----
  // Reference 1 when it holds a brush detail, else none.
  Kvo3BrushDetail* GetBrushDetail();
  // Without a detail nothing is written. Otherwise the detail writes its fields, then the brush its own, read at t;
  // the colour and size maps that are used are updated for t and have their files loaded.
  void GetDrawParams(TimeValue t, Kvo3BrushDrawParams& params);

  // ---- rollouts ----
  // The map ids of the brush rollout in a brush editor window and inside a line-set rollout. The block keeps both
  // maps; the windows that show them destroy them.
  static constexpr MapID kEditorMapId = 0;
  static constexpr MapID kLinesetMapId = 1;
  // Makes the brush rollout inside a line-set rollout: a child of parentMap's dialog on the block, for owner (the
  // line set), moved by position within parentMap's dialog. It becomes the brush's line-set map. Null when it
  // cannot be made (no rollouts installed, no parent).
  IParamMap2* CreateLinesetChildMap(IParamMap2* parentMap, ReferenceTarget* owner, IPoint2 position);
  // The owner handed to the brush's line-set rollout when map is that rollout's map; else none.
  ReferenceTarget* GetLinesetDlgOwner(IParamMap2* map);
  IParamMap2* GetLinesetMap() const { return block_ ? block_->GetMap(kLinesetMapId) : nullptr; }

  // ---- brush editor window ----
  // One rollout, "Brush Settings", on the block "basic".
  int GetRollupCount() override { return 1; }
  void AddExtraRollups(HWND, BrushModelessDlgUser*) override {}
  // The map made becomes the brush's editor map.
  void CreateRollups(BrushRollupEntry* entries, int count) override;
  void ReleaseRollups() override { editorMap_ = nullptr; }
  // The rollout of the brush's editor window, or none; the window owns it.
  IParamMap2* GetEditorMap() const { return editorMap_; }

  // ---- naming ----
  // The brush becomes "Brush Settings#n" and its detail, when it has one, "BRUSH DETAILS#n".
  static void SetDefaultName(Kvo3Brush* brush, int n);

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  void ResetSubObjects();

  IParamBlock2* block_ = nullptr;
  Texmap* detail_ = nullptr;
  Texmap* maps_[2] = {};  // colour map, size map
  Interval ivalid_ = NEVER;
  IParamMap2* editorMap_ = nullptr;
};

class CDescKvo3Brush final : public Kvo3ClassDescFor<Kvo3Brush, kKvo3BrushIdentity> {};

extern constinit LibStatic<CDescKvo3Brush> theKvo3BrushDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3BrushBlockDescs[1];

// Builds its parameter-block descriptor (one step of the library's start-up).
void ConstructKvo3BrushStatics();
