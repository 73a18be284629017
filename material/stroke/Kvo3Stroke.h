#pragma once
// Kvo3Stroke: the hatching texture. It draws no bitmap: every sample finds the procedural strokes that cover the
// sample point and mixes their colours. The strokes lie on an endless grid of cells, one per cell; each cell draws
// its stroke's offset, angle, width and length from a 16-bit random generator seeded by the cell's column and row
// and a frame step, so the same point always gives the same answer and an animated toon material can re-seed the
// whole pattern every few frames. A stroke is a capsule (a core segment with round ends) with a soft edge; its
// width and opacity can fall off along its length through the two damp curves (with noise), and its colour can
// be scattered inside an RGB or HSV range.
//
// References: 0-4 the blocks "coord_ext", "basic", "damp_size", "damp_alpha", "color_mod" (block id = reference
// index), 5 the coordinates generator, 6 the size curve control, 7 the alpha curve control, 8 the colour map
// (sub-texture 0, may be null). A new stroke maps in screen space (an environment-slot generator with screen
// mapping and no clipping), and both curves fall straight from 1 to 0 unless the stroke defaults file
// ("korvo3_stroke.ini") holds curves.
//
// Two roads lead to a sample:
//  - as a plain texture (EvalColor, EvalMono, EvalNormalPerturb) through StrokeSampler, frame step 0 and scale 1:
//    the colour premultiplied by the coverage;
//  - inside a gradation zone (EvalForZone) through StrokeSampler2, with the frame step and stroke scale of the
//    toon material: the mean stroke colour, not premultiplied, with alpha = coverage x the stroke's alpha.
//
// Update caches every parameter and the derived terms for a validity interval; any change of a block, the
// generator, a curve or the map empties it. Construction, reset, update and change messages run on the host's
// user-interface thread; sampling runs on render threads, several at once, reads only the cache, the seed tables
// and the curves, allocates nothing and takes no lock. The one thing samples share and write is the tile cache of
// strokes that reach far (StrokeTileCache), which Update sizes and empties.

#include <cstdint>
#include <memory>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/ini/IniHandler.h"
#include "core/ini/MemIniHandler.h"
#include "core/LibStatic.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Interval.h"
#include "host/sdk/MapSampler.h"
#include "host/sdk/Texmap.h"
#include "material/ZoneStrokeSource.h"
#include "material/stroke/StrokeTileCache.h"

class ICurve;
class UVGen;
class Kvo3Stroke;
struct StrokeMix;

// The texture road: EvalStroke with frame step 0 and scale 1, premultiplied by the coverage.
class StrokeSampler : public MapSampler {
 public:
  explicit StrokeSampler(Kvo3Stroke* stroke) : stroke_(stroke) {}
  ~StrokeSampler() override;
  AColor Sample(ShadeContext& sc, float u, float v) override;
  AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) override;  // du, dv unused
  float SampleMono(ShadeContext& sc, float u, float v) override;
  float SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv) override;

 private:
  Kvo3Stroke* stroke_;
};

// The zone road: EvalStroke on the context that a StrokeShadeContext wraps, with its frame step and scale; the
// colour is not premultiplied. A context that is no StrokeShadeContext samples with frame step 0 and scale 1.
class StrokeSampler2 : public MapSampler {
 public:
  explicit StrokeSampler2(Kvo3Stroke* stroke) : stroke_(stroke) {}
  ~StrokeSampler2() override;
  AColor Sample(ShadeContext& sc, float u, float v) override;
  AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) override;  // du, dv unused
  float SampleMono(ShadeContext& sc, float u, float v) override;
  float SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv) override;

 private:
  Kvo3Stroke* stroke_;
};

// What Update reads from the blocks (scaled as noted) and the terms derived from it. Percent values stay percent
// unless noted.
struct StrokeSettings {
  Color baseColor;
  float mapOpacity = 100.0f;
  int mapEnable = 1;
  int blend = 0;             // blend-mode list position 0..15
  float alpha = 1.0f;        // fraction
  float width = 5.0f;        // at least 0.001
  float widthRnd = 0.0f;
  float anti = 0.0f;
  float length = 0.0f;
  float lengthRnd = 0.0f;
  float hSpace = 10.0f;      // at least 0
  float hRnd = 0.0f;
  float vSpace = 10.0f;      // at least 0
  float vRnd = 0.0f;
  float angle = 0.0f;        // degrees
  float angleRnd = 0.0f;     // degrees
  float bend = 0.0f;
  float surface = 0.0f;
  int dampSizeEnable = 0;
  float dampSizeRandom = 0.0f;   // x 0.02
  int dampAlphaEnable = 0;
  float dampAlphaRandom = 0.0f;  // x 0.02
  int colorModType = 0;          // 0 RGB, 1 HSV
  float colorModR = 0.0f, colorModG = 0.0f, colorModB = 0.0f;  // fractions
  float randomU = 0.0f, randomV = 0.0f;
  float zScaleStart = 100.0f, zScaleEnd = 100.0f;
  int origin = 0;  // 1: centred on the object's pivot (environment slots only)

  // Derived terms.
  float cellW = 0.0f;       // W
  float cellH = 0.0f;       // H
  float softStart = 0.0f;   // F
  float widthFactor = 1.0f; // k
  float marginX = 0.0f;     // Mx
  float marginY = 0.0f;     // My
  float cosA = 1.0f, sinA = 0.0f;
  int colorJitter = 0;

  // Computes the derived terms from the values above (colour ranges already scaled; colorJitter is set by the
  // caller, which sees the values before scaling).
  void Derive();
};

// The side of the tiles a stroke with these settings samples through (Kvo3Stroke::TileSize), or 0 when its samples
// visit few cells anyway or tiles would not cut their work by half. The cost model takes one sample per unit of
// stroke space.
float PlanStrokeTileSize(const StrokeSettings& s);

// Whether the stroke of cell (j, i) with that seed may cover a point of the square of centre (mx, my) and half-side
// half (0: the one point): false only when Kvo3Stroke::StrokeCoverage is 0 at every point of it, rounding included.
bool StrokeMayCoverSquare(const StrokeSettings& s, int j, int i, std::uint32_t seed, double mx, double my, double half);

class Kvo3Stroke : public Texmap, public ResourceMakerCallback, public ZoneStrokeSource {
 public:
  enum : BlockID { kCoordExtBlock = 0, kBasicBlock = 1, kDampSizeBlock = 2, kDampAlphaBlock = 3, kColorModBlock = 4 };
  enum { kUVGenRef = 5, kSizeCurveRef = 6, kAlphaCurveRef = 7, kMapRef = 8, kNumRefs = 9 };
  // Block "coord_ext".
  enum : ParamID { kRandomU = 0, kRandomV = 1, kOrigin = 2, kZScaleStart = 3, kZScaleEnd = 4 };
  // Block "basic".
  enum : ParamID {
    kColor = 0,
    kMapOpacity = 1,
    kMap = 2,
    kMapEnable = 3,
    kBlend = 4,
    kAlpha = 5,
    kWidth = 6,
    kWidthRnd = 7,
    kAnti = 8,
    kLength = 9,
    kLengthRnd = 10,
    kHSpace = 11,
    kHRnd = 12,
    kVSpace = 13,
    kVRnd = 14,
    kAngle = 15,
    kAngleRnd = 16,
    kBend = 17,
    kSurface = 18,
  };
  // Blocks "damp_size" and "damp_alpha".
  enum : ParamID { kDampEnable = 0, kDampRandom = 1 };
  // Block "color_mod".
  enum : ParamID { kColorModType = 0, kColorModR = 1, kColorModG = 2, kColorModB = 3 };

  static constexpr USHORT kMtlBaseChunk = 0x1000;
  // The width that fills every point with the base colour.
  static constexpr float kSolidWidth = 100.0f;

  Kvo3Stroke();
  ~Kvo3Stroke() override;

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3StrokeIdentity.classId; }
  SClass_ID SuperClassID() override { return kKvo3StrokeIdentity.superClassId; }
  void GetClassName(CStr& s) override;

  int NumSubs() override { return kNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 5; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  int NumRefs() override { return kNumRefs; }
  RefTargetHandle GetReference(int i) override;

  // The base data only (chunk 0x1000); the references are the host's to save.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // A new stroke whose references are clones of this one's non-empty references; the others stay as the new
  // stroke made them.
  RefTargetHandle Clone(RemapDir& remap) override;

  ULONG Requirements(int subMtlNum) override;
  void LocalMappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;

  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  UVGen* GetTheUVGen() override;

  // ---- rollouts ----
  // The generator's "Coordinates" rollout, then one rollout per block with its procedure.
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
  // The coordinates rollout follows this stroke's generator; other dialogs show the stroke.
  BOOL SetDlgThing(ParamDlg* dlg) override;

  // Sub-texture 0 is the colour map.
  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override { return i == 0 ? map_ : nullptr; }
  void SetSubTexmap(int i, Texmap* m) override;
  CStr GetSubTexmapSlotName(int i) override;

  // ---- ResourceMakerCallback (the two curve controls) ----
  void ResetCallback(int curvenum, ICurveCtl* control) override;
  // The default curve: from the defaults file's section of that control, else a straight fall from 1 to 0.
  void NewCurveCreatedCallback(int curvenum, ICurveCtl* control) override;

  // ---- ZoneStrokeSource ----
  // The colour is cached in sc under this stroke for the rest of the sample (before the stroke's alpha, which is
  // applied on every call).
  ZoneStrokeSample EvalForZone(ShadeContext& sc, int frameStep, float strokeScale) override;

  // ---- own operations ----
  // Blocks to their defaults, the generator set up for screen mapping, both curves made (when missing) and given
  // their defaults; the cache is emptied.
  void ResetSubObjects();
  const StrokeSettings& Settings() const { return cache_; }
  ICurveCtl* SizeCurveCtl() const { return curves_[0]; }
  ICurveCtl* AlphaCurveCtl() const { return curves_[1]; }

  // ---- the generator (render threads) ----
  // The point of stroke space (units of 1/480 of the image height for screen coordinates) that the generator's
  // coordinates (u, v) stand for: centred, made square, shifted by the frame step, turned by the pattern angle,
  // scaled by depth and by scale, and bent.
  Point2 PatternPoint(ShadeContext& sc, float u, float v, int frameStep, float scale) const;
  // The stroke pattern at the generator's coordinates (u, v): the mean stroke colour (not premultiplied) and the
  // coverage as alpha.
  AColor EvalStroke(ShadeContext& sc, float u, float v, int frameStep, float scale);
  // The cells around the pattern point p.
  AColor SampleCells(TimeValue t, ShadeContext& sc, Point2 p, int frameStep);
  // The coverage (0..1) at p of the stroke of cell (j, i) whose seed is seed. The time serves only the curves.
  float StrokeCoverage(TimeValue t, Point2 p, int j, int i, std::uint32_t seed) const;

  // ---- tiles (render threads) ----
  // When strokes reach across many cells, stroke space is cut into square tiles of this side (a power of two) and a
  // sample visits only the cells its tile keeps (StrokeTileCache); 0 when every sample visits its cells. Set by
  // Update from the settings.
  float TileSize() const { return tileSize_; }
  // The cells, in the order SampleCells visits them, whose strokes may cover some point of tile (tx, ty) (the square
  // from (tx, ty) x TileSize() to one side further) under the frame step; every other cell a sample of the tile
  // visits covers it nowhere. Returns their number, or StrokeTileCache::kTooMany when they do not fit in
  // StrokeTileCache::kSlotCells. Needs a tile size.
  int TileCells(std::int32_t tx, std::int32_t ty, int frameStep, StrokeCellRef* out) const;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // Adds to mix the strokes of the cells of p's tile that lie in the window of cells given; false (mix untouched)
  // when p's tile is beyond the tile numbers, is sampled for the first time, or has too many cells to keep.
  bool SampleTile(TimeValue t, Point2 p, int frameStep, int jStart, int jEnd, int iStart, int iEnd, StrokeMix& mix);
  // The curve of the size (0) or alpha (1) damping, when its control exists and has a curve.
  ICurve* DampCurve(int which) const;
  void MakeCurve(int which);
  // The open rollouts follow a change of parameter p of block index b.
  void RefreshRollouts(int b, ParamID p);

  IParamBlock2* blocks_[5] = {};
  UVGen* uvGen_ = nullptr;
  ICurveCtl* curves_[2] = {};
  Texmap* map_ = nullptr;

  Interval ivalid_ = NEVER;
  StrokeSampler sampler_{this};
  StrokeSampler2 sampler2_{this};
  StrokeSettings cache_;
  float tileSize_ = 0.0f;
  std::unique_ptr<StrokeTileCache> tiles_;  // while tileSize_ > 0
};

class CDescKvo3Stroke final : public Kvo3ClassDescFor<Kvo3Stroke, kKvo3StrokeIdentity> {};

extern constinit LibStatic<CDescKvo3Stroke> theKvo3StrokeDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3StrokeBlockDescs[5];
// The stroke defaults file ("korvo3_stroke.ini": block defaults and the damp curves, read when used) and the stroke
// presets ("korvo3_preset_stroke.txt", read when the library loads).
extern constinit LibStatic<StrokeIniHandler> strokeIni;
extern constinit LibStatic<MemIniHandler> strokePresetIni;

// The coordinates rollout made by the last CreateParamDlg of any stroke while it is open, else null: it is cleared
// when that rollout closes, so no one reaches it afterwards.
ParamDlg* StrokeCoordinatesDialog();

// Builds its stores and parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3StrokeStatics();

// Replaces the descriptors' defaults by those users stored in "korvo3_stroke.ini" (run once by registration). A missing
// file or key leaves the compiled-in default.
void LoadStrokeIniDefaults();
