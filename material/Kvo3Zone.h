#pragma once
// Kvo3Zone: one band of a toon material's gradation. A zone has a position range along the light-intensity axis
// (in percent), an ID from 1 to 8, a colour with a colour map, the blend mode and alpha with which its colour is
// laid over the shade, and a list of hatching strokes (texture maps), each with an enable flag.
//
// References: 0 the parameter block "basic", 1 the colour map, 2 + i stroke i. Stroke i of n carries the number
// n - i: number 1 (the last index) is the bottom compositing layer, and lists show the highest number first.
//
// The stroke list changes only through setStroke (one undo record per change), SetStrokeCount, loading, Init and
// entry by entry through the references (sub-map assignment, the block's `stroke` table, undo of a reference
// change). After every list change the zone's list, its cached enable flags and the block's `stroke` table have
// the stroke count as their length; setStroke outside undo also gives `strokeEnable` that length, new entries at
// the end switched on.
//
// Shading: before a time is rendered the material calls Update, which caches the block's values for that time.
// Weight, EvalColorAndMap, CompositeStrokes and ReleaseStrokeCache then run on several render threads at once;
// they read only the cache and the stroke list, take no lock, allocate nothing and write only into the caller's
// shade context. Everything else runs on the host's user-interface thread, never while a frame is shaded.

#include <vector>

#include "core/ClassIdentities.h"
#include "core/LibStatic.h"
#include "host/sdk/Color.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Reference.h"
#include "host/sdk/Tab.h"
#include "host/sdk/Texmap.h"

class Kvo3ZoneOwner;
class ReferenceHolder;
class ShadeContext;
class Texmap;

// A zone's colour for one sample (Kvo3Zone::EvalColorAndMap).
struct ZoneColorAndMap {
  Color color;             // the zone colour
  float alpha = 0.0f;      // fraction; 0 for a disabled zone
  int blend = 0;           // blend-mode list position 0..15
  Color mapColor;          // the colour map's colour at the sample, or the zone colour when no map is in use
  float mapWeight = 0.0f;  // the map's alpha times the map opacity, a fraction; 0 when no map is in use
};

inline constexpr Interface_ID kKvo3ZoneInterfaceID(0x75A156A0, 0x19017A72);

// The zone's function-publishing interface "Kvo3Zone", a mixin on the zone itself. Function ids: 0 setStroke,
// 1 getStrokeNum, 2 getStroke; any other id answers FPS_NO_SUCH_FUNCTION.
class Kvo3ZoneInterface : public FPMixinInterface {
 public:
  enum : FunctionID { kSetStroke = 0, kGetStrokeNum = 1, kGetStroke = 2 };

  ~Kvo3ZoneInterface() override;

  // Replaces the whole stroke list (entries may be empty). Refuses, changing nothing, a list with an entry that is
  // not a texture map or a list longer than Kvo3Zone::kMaxStrokeListLength; true when the list was taken.
  virtual bool setStroke(Tab<ReferenceTarget*>& strokes) = 0;
  virtual int getStrokeNum() = 0;
  // Stroke index (0-based), or null for an index outside the list or an empty entry.
  virtual ReferenceTarget* getStroke(int index) = 0;

  FPInterfaceDesc* GetDesc() override;

 protected:
  // A refused setStroke and malformed arguments answer FPS_FAIL.
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

class Kvo3Zone;

// A zone's trapezoid on the intensity axis as the per-sample weighing reads it: the previous zone's end s, the
// zone's own start lo and end hi, the next zone's start e (open ends widened to +-10000), and its ID index.
// Kept per zone at the material's update, so that a sample reads four floats instead of three zones.
struct Kvo3ZoneBand {
  const Kvo3Zone* zone = nullptr;
  float s = 0.0f, lo = 0.0f, hi = 0.0f, e = 0.0f;
  int zoneIndex = 0;
  bool closed = false;  // the neighbours meet: the zone weighs 0 everywhere
};

class Kvo3Zone : public ReferenceTarget, public Kvo3ZoneInterface {
 public:
  enum : BlockID { kBasicBlock = 0 };
  enum : ParamID {
    kPosMin = 0,
    kPosMax = 1,
    kEnable = 2,
    kColor = 3,
    kMapOpacity = 4,
    kMapEnable = 5,
    kBlend = 7,
    kAlpha = 8,
    kStrokeEnable = 9,
    kId = 11,
    kStroke = 12,
  };
  enum { kBlockRef = 0, kColorMapRef = 1, kFirstStrokeRef = 2 };
  // SetStrokeCount's limit; scripts may set longer lists through setStroke.
  static constexpr int kMaxStrokeCount = 100;
  // The longest list a scene file holds (the block's `stroke` table has the same bound); longer lists are refused.
  static constexpr int kMaxStrokeListLength = 0xFFFF;
  // Rows of the zone rollup's stroke list.
  static constexpr int kVisibleStrokeRows = 5;
  // Scene-file chunks.
  static constexpr USHORT kStrokeCountChunk = 0x2000;
  static constexpr USHORT kRefMakerChunk = 0x1000;

  Kvo3Zone();
  ~Kvo3Zone() override;

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3ZoneClassID; }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  void GetClassName(CStr& s) override;
  BaseInterface* GetInterface(Interface_ID id) override;

  // Sub-anim k is reference k. Names: the block's rollout title, "COLOR MAP", then "STROKE<number>".
  int NumSubs() override { return NumRefs(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  int NumRefs() override { return kFirstStrokeRef + getStrokeNum(); }
  RefTargetHandle GetReference(int i) override;

  // Chunk 0x2000 holds the stroke count, 0x1000 the reference-maker data. Load sizes the list with empty entries
  // that the host then fills; a count that cannot be read, or lies outside 0..kMaxStrokeListLength, fails it.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // A new zone with clones of the block, the colour map and the strokes, and the same enable flags; recorded for
  // no undo.
  RefTargetHandle Clone(RemapDir& remap) override;

  // ---- Kvo3ZoneInterface ----
  bool setStroke(Tab<ReferenceTarget*>& strokes) override;
  int getStrokeNum() override { return static_cast<int>(strokeRefs_.size()); }
  ReferenceTarget* getStroke(int index) override;

  // ---- own operations ----
  // Block defaults, no colour map, no strokes. Recorded for no undo.
  void Init();
  // Grows or shrinks the list to min(n, kMaxStrokeCount); a negative n or the current count changes nothing.
  // Shrinking keeps the strokes numbered 1 to m; growing adds new stroke textures named "#<number>" on top,
  // switched on, and every existing stroke keeps its number and its flag. Opens no undo step of its own.
  void SetStrokeCount(int n);
  // `strokeEnable` entry i at t; 0 for an index outside that table.
  int GetStrokeEnable(int i, TimeValue t);

  // Sub-maps: 0 the colour map, 1 to count stroke i - 1.
  int NumSubTexmaps() { return 1 + getStrokeNum(); }
  Texmap* GetSubTexmap(int i);
  void SetSubTexmap(int i, Texmap* map);  // other indices change nothing; the open rollout shows the new names
  void RefreshStrokeCaptions();
  CStr GetSubTexmapSlotName(int i);
  // "STROKE<number>" of stroke i; empty outside the list.
  CStr GetStrokeName(int i);

  // Stroke i as a texture map: null when the entry is empty or holds something that is not a map (a damaged
  // scene or a script assigning through the `stroke` table), which shading then skips.
  Texmap* GetStrokeMap(int i);
  Texmap* GetColorMap() { return colorMap_; }

  // The stroke shown in the first row of the zone rollup's list, kept within the list.
  void SetFirstVisibleStroke(int v);
  int GetFirstVisibleStroke() const { return firstVisibleStroke_; }

  // The material that holds the zone; not owned. The material sets it when it takes the zone and clears it when
  // the zone leaves it.
  Kvo3ZoneOwner* GetOwner() const { return owner_; }
  void SetOwner(Kvo3ZoneOwner* owner) { owner_ = owner; }

  // The time range for which the cached shading values hold; never after any change.
  const Interval& Validity() const { return validity_; }

  // ---- shading ----
  // Caches the block's values at t (positions as fractions) and the stroke enable flags, and updates the colour
  // map and the enabled strokes; nothing is read again while the cache holds for t. Narrows valid to the span the
  // cache holds for.
  void Update(TimeValue t, Interval& valid);

  // The cached values of the last Update.
  int ZoneIndex() const { return zoneIndex_; }  // `ID` - 1, kept within 0..7
  float MinPos() const { return minPos_; }      // fraction
  float MaxPos() const { return maxPos_; }      // fraction
  bool Enabled() const { return enabled_ != 0; }
  int StrokeEnabled(int i) const;  // the cached flag of stroke i; 0 outside the list

  // How much the zone holds the light intensity x, between its neighbours in the material's list (null at the
  // ends): a trapezoid that rises from the previous zone's end to this zone's start, is 1 across the zone and
  // falls to the next zone's start. A zone reaching 0 (or 1) with nothing before (after) it keeps weight 1 far
  // beyond, down to -10000 (up to 10000). With box, the area under the trapezoid within [x - h, x + h], not
  // divided by the width 2h (the caller normalises all zones' weights together). 0 when the neighbours meet.
  float Weight(float x, bool box, float h, const Kvo3Zone* previous, const Kvo3Zone* next) const;
  // Weight of each of the n zones of a list (empty entries weigh 0 and have ID index 0), with each zone's
  // neighbours in the list, into weights[], and their ZoneIndex into zoneIds[]; gives the sum of the weights. One
  // call per sample, so that the weights of a whole gradation cost no call per zone.
  // bands, when given, holds the n zones' Band with their neighbours in this list, made at update; an entry whose
  // zone is not the list's (the list changed since) is worked out afresh.
  static float WeighList(const Kvo3Zone* const* list, int n, float x, bool box, float h, float* weights,
                         int* zoneIds, const Kvo3ZoneBand* bands = nullptr);
  // The zone's trapezoid between its neighbours (null at the ends), with the open ends already widened.
  Kvo3ZoneBand Band(const Kvo3Zone* previous, const Kvo3Zone* next) const;
  // The area of the unfiltered trapezoid on the axis warped by w(p) = 1 - (1 - p)^2 (ease-out), which weighs the
  // zone's colour in the viewport; 0 when the neighbours meet.
  float Area(const Kvo3Zone* previous, const Kvo3Zone* next) const;
  // The same area on an axis warped by any rising warp.
  float AreaOnAxis(const Kvo3Zone* previous, const Kvo3Zone* next, float (*warp)(float)) const;

  // The zone's colour, alpha and blend mode, and its colour map's colour and weight, at sc. Inline: the shading
  // asks it per zone and sample.
  ZoneColorAndMap EvalColorAndMap(ShadeContext& sc) const {
    ZoneColorAndMap r;
    r.color = zoneColor_;
    r.blend = blendIndex_;
    r.mapColor = zoneColor_;
    if (!enabled_) return r;
    r.alpha = alpha_;
    if (mapEnabled_ && colorMap_) {
      const AColor m = colorMap_->EvalColor(sc);
      r.mapColor = Color(m);
      r.mapWeight = m.a * mapOpacityPct_ / 100.0f;
    }
    return r;
  }
  // q with the zone colour laid over it by the zone's blend mode and alpha; q itself while the zone is disabled
  // or transparent.
  Color ApplyColor(const Color& q) const;
  // The enabled strokes composited over transparency, number 1 (the last index) first and the top stroke last:
  // each stroke's colour is first blended by its mode onto the colour base as changed by the strokes beneath it,
  // then laid on with its alpha times opacity. Gives the premultiplied colour with the coverage as alpha; black
  // with alpha 0 when no stroke shows. frameStep and strokeScale reach the plug-in's strokes (ZoneStrokeSource).
  AColor CompositeStrokes(const Color& base, float opacity, int frameStep, float strokeScale, ShadeContext& sc) const;
  // Drops the enabled strokes' colours from sc's map cache, once per sample after all its outputs.
  void ReleaseStrokeCache(ShadeContext& sc) const;
  // Whether the zone has a stroke list to composite; without one CompositeStrokes gives black with alpha 0 and
  // ReleaseStrokeCache does nothing, so the shading may skip both.
  bool HasStrokeList() const { return !strokeList_.empty(); }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class StrokeChangeRestore;

  // Takes the list as the zone's strokes, with undo and the macro recorder suspended.
  void ApplyStrokeList(ReferenceHolder& list);
  // Drops every stroke reference and sizes the list to n empty entries.
  void ResetStrokeList(int n);
  void SetStrokeTableCount(int n);

  // Each slot keeps what the reference system set and the same object as the type the zone uses it as.
  ReferenceTarget* blockRef_ = nullptr;
  IParamBlock2* block_ = nullptr;
  ReferenceTarget* colorMapRef_ = nullptr;
  Texmap* colorMap_ = nullptr;
  std::vector<ReferenceTarget*> strokeRefs_;
  std::vector<Texmap*> strokeList_;

  Interval validity_;
  Kvo3ZoneOwner* owner_ = nullptr;
  // The shading cache, starting at the block's defaults.
  int zoneIndex_ = 0;
  float minPos_ = 0.0f;
  float maxPos_ = 1.0f;
  int enabled_ = 1;
  Color zoneColor_{0.5f, 0.5f, 0.5f};
  float mapOpacityPct_ = 100.0f;
  int mapEnabled_ = 1;
  int blendIndex_ = 0;
  float alphaPct_ = 100.0f;
  float alpha_ = 1.0f;  // alphaPct_ / 100, as the shading uses it
  std::vector<int> strokeEnabled_;  // `strokeEnable` as of the last update, one entry per stroke
  int firstVisibleStroke_ = 0;
};

class CDescKvo3Zone final : public Kvo3ClassDescFor<Kvo3Zone, kKvo3ZoneIdentity> {};

extern constinit LibStatic<CDescKvo3Zone> theKvo3ZoneDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3ZoneBlockDescs[1];
extern constinit LibStatic<FPInterfaceDesc> theKvo3ZoneInterfaceDesc;

// Builds the function-publishing descriptor "Kvo3Zone" and the block descriptor "basic" (one step of the library's
// start-up).
void ConstructKvo3ZoneStatics();
