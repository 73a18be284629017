#pragma once
// Kvo3RefMap: the reflection/refraction texture that carries lines. It wraps a sub-map (by default the host's
// Reflect/Refract map) and passes every evaluation to it; its own work happens when the host builds the sub-map's
// views before a frame is shaded. It then hands the sub-map a LineRefContext instead of the host's context, so
// that each view the sub-map renders gets the lines of every active line effect drawn into it, with the map's own
// line settings: a size scale, a blend override, a colour replacement, a colour range and a choice of edge kinds.
//
// References: 0 block "basic", 1 block "color_mod" (block id = reference index), 2 the sub-map (the block
// parameter `baseMap`, and sub-texture 0).
//
// Update reads the settings into one cached LineRenderOptions and keeps them for a validity interval: empty after
// construction, reset, a new sub-map and every change; once read, the span over which every setting keeps its
// value (forever for settings without keys) and over which the sub-map stays valid.
//
// Threads: construction, changes, Update and BuildMaps run on the host's user-interface thread; evaluations come
// from render threads, several at once, and only pass to the sub-map.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Texmap.h"
#include "lines/engine/LineRenderOptions.h"

class Kvo3RefMap : public Texmap {
 public:
  enum : BlockID { kBasicBlock = 0, kColorModBlock = 1 };
  enum { kSubMapRef = 2, kNumRefs = 3 };
  // Block "basic".
  enum : ParamID {
    kBaseMap = 0,
    kSizeScaling = 1,
    kColorReplaceColor = 2,
    kColorReplaceEnable = 3,
    kColorReplaceAmount = 4,
    kBlendEnable = 5,
    kBlendType = 6,
    kBlendAlpha = 7,
    kEdgeOutlineEnable = 8,
    kEdgeObjectEnable = 9,
    kEdgeNormalEnable = 10,
    kEdgeMatidEnable = 11,
    kEdgeSmoothEnable = 12,
    kEdgeISectEnable = 13,
  };
  // Block "color_mod".
  enum : ParamID { kColorModType = 0, kColorModR = 1, kColorModG = 2, kColorModB = 3, kColorModEnable = 4 };

  Kvo3RefMap();
  ~Kvo3RefMap() override;

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3RefMapIdentity.classId; }
  SClass_ID SuperClassID() override { return kKvo3RefMapIdentity.superClassId; }
  void GetClassName(CStr& s) override;

  int NumRefs() override { return kNumRefs; }
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override { return kNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 2; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // A new map with the base data copied and clones of this map's blocks and sub-map (a missing sub-map leaves the
  // new map's default one).
  RefTargetHandle Clone(RemapDir& remap) override;
  // Back to the class's defaults: both blocks, and the sub-map reset (a new default one when there is none).
  void Reset() override;
  // "Basic Settings" and "Color Range", with the procedures of the blend-mode combo and the colour range.
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

  // ---- texture map: everything passes to the sub-map; without one a colour is (0, 0, 0, 0), anything else 0 ----
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  BOOL HandleOwnViewPerturb() override;
  UVGen* GetTheUVGen() override;
  ULONG Requirements(int subMtlNum) override;
  void LocalMappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) override;

  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override { return i == 0 ? subMap_ : nullptr; }
  void SetSubTexmap(int i, Texmap* m) override;
  CStr GetSubTexmapSlotName(int i) override;

  // Reads the settings into the cache when t lies outside the validity (the sub-map updating too), then narrows
  // valid to the validity.
  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  // The sub-map builds its views through a LineRefContext, which draws the lines into them. 1 without a sub-map;
  // else the sub-map's answer.
  int BuildMaps(TimeValue t, RenderMapsContext& rmc) override;

  // The line settings as the last Update read them.
  const LineRenderOptions& CachedOptions() const { return options_; }
  const Interval& CachedValidity() const { return validity_; }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // The blocks to their defaults and the sub-map reset or made.
  void Init();
  void ReadSettings(TimeValue t, Interval& valid);
  // The open rollouts show the change of a parameter of block `block`.
  void RefreshRollouts(int block, ParamID changed);

  IParamBlock2* blocks_[2] = {};
  Texmap* subMap_ = nullptr;
  Interval validity_ = NEVER;
  LineRenderOptions options_;
};

class CDescKvo3RefMap final : public Kvo3ClassDescFor<Kvo3RefMap, kKvo3RefMapIdentity> {};

extern constinit LibStatic<CDescKvo3RefMap> theKvo3RefMapDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3RefMapBlockDescs[2];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3RefMapStatics();

// Replaces the "color_mod" descriptor's defaults by those users stored in "korvo3_refmap.ini", section
// "RefMapColorRange" ("Make Default" of the colour range; run once by registration). A missing file or key leaves
// the compiled-in default.
void LoadRefMapIniDefaults();
