#pragma once
// Kvo3MtlEx: the Advanced Settings sub-material of the toon material. It renders nothing itself: it holds the
// advanced settings (gradation offset, shadow blend, light colour, highlight design, zone antialiasing) in its
// block "basic", the gradation offset and shadow blend maps, and the highlight-shape polygon, and turns them into
// a Kvo3MtlExCache in its update. The toon material holds one as its reference 4 and copies that cache.
//
// References: 0 the block (never empty after construction), 1 the gradation offset map (sub-map 0), 2 the
// shadow blend map (sub-map 1), 3 the highlight-shape polygon (construction and Reset make one when the slot is
// empty). The block's two map parameters are views on references 1 and 2. The object saves only the material
// base's data: everything else is a reference the host saves.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "material/Kvo3MtlExCache.h"

class ShadeContext;
class ZqPolygonCtrl;

// The reference slots of Kvo3MtlEx, as the host set them. A scene file may put any target into a slot, so every
// reader checks the kind of what it finds.
class Kvo3MtlExRefsDef {
 protected:
  ReferenceTarget* refs_[4] = {};
};

class Kvo3MtlEx : public Mtl, public Kvo3MtlExRefsDef {
 public:
  enum : BlockID { kBasicBlock = 0 };
  enum : int { kRefBlock = 0, kRefGradOffsetMap = 1, kRefSblendMap = 2, kRefPolygon = 3, kNumRefs = 4 };
  enum : ParamID {
    kGradOffsetEnable = 0,
    kGradOffsetAmount = 1,
    kGradOffsetMap = 2,
    kSblendEnable = 3,
    kSblendColor = 4,
    kSblendMapOpacity = 5,
    kSblendMapEnable = 6,
    kSblendMap = 7,
    kSblendBlend = 8,
    kSblendAlpha = 9,
    kLightcolEnable = 10,
    kLightcolAlpha = 11,
    kHiDesignEnable = 15,
    kHiDesignAmount = 16,
    kHiDesignAngle = 17,
    kLightcolZoneID = 18,
    kZoneAnti = 19,
    kLightcolBlend = 20,
    kLightcolRelpaceEnable = 21,
    kLightcolRelpaceColor = 22,
    kLightcolReplaceAmount = 23,
    kZoneAntiEnable = 24,
    kGradOffsetMapOfs = 25,
  };
  static constexpr int kZoneIdCount = 8;

  Kvo3MtlEx();
  ~Kvo3MtlEx() override;

  void GetClassName(CStr& s) override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  // Sub-map 0 is the gradation offset map, sub-map 1 the shadow blend map. Assigning a map switches its effect on
  // (gradOffsetEnable, sblendMapEnable at time 0), clearing it switches the effect off.
  int NumSubTexmaps() override;
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  CStr GetSubTexmapSlotName(int i) override;

  // The copy has its own block, maps and polygon cloned through remap; its cache is built at its first update.
  RefTargetHandle Clone(RemapDir& remap) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;

  // The material interface of the host's material base. Update rebuilds the cache when it does not hold for t
  // (and the polygon's radius table when that does not), then narrows valid to the span the cache holds for.
  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  // The block back to its defaults and the polygon back to a regular hexagon (its object stays); the maps stay.
  void Reset() override;
  // This material is never shaded (the material base leaves the sample as it is), and every colour and amount it
  // is asked for is black or zero: the base's answers, but for the diffuse colour.
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
  // The "Advanced Settings" rollout, with its procedure for the blend-mode combos, the presets and the
  // highlight-shape editor.
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

  // The values of the last Update.
  const Kvo3MtlExCache& GetCache() const { return cache_; }
  // Reference 3 when it holds a polygon, else null.
  ZqPolygonCtrl* GetPolygon();

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  IParamBlock2* Block();
  // What construction and Reset share: the blocks at their defaults and a hexagonal highlight shape.
  void InitShared();
  void ReadCache(TimeValue t);

  Interval validity_;  // the span the cache holds for; empty until the first update and after every change
  Kvo3MtlExCache cache_;
};

class CDescKvo3MtlEx final : public Kvo3ClassDescFor<Kvo3MtlEx, kKvo3MtlExIdentity> {};

extern constinit LibStatic<CDescKvo3MtlEx> theKvo3MtlExDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlExBlockDescs[1];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3MtlExStatics();
