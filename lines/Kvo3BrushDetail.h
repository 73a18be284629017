#pragma once
// Kvo3BrushDetail: everything about a brush that is not its colour, amount, blend or size — the shape of the brush
// tip, how strokes are cut, repeated, offset and welded, the distortion noise, the size and alpha reduction curves
// along a stroke, and the colour range. Brushes reference it (several may share one); to the host it is a texture map
// with two sub-maps that evaluates to transparent black.
//
// References: 0-5 the blocks "basic", "stroke", "noise", "dampSize", "dampAlpha", "colorMod" (block id = reference
// index), 6 and 7 the size and alpha reduction curve controls, 8 the tip map (sub-texture 0), 9 the distortion map
// (sub-texture 1). A slot holds only what fits it: a block of its own descriptor, a curve control, a texture map.
//
// The detail serves three readers: the tip shape (EvalTipShape, sampled per texel by the brush tile cache and the
// tip preview), the weld settings and the draw settings (Kvo3BrushDrawParams). The tip shape reads only the tip
// cache, which Update fills for a time; any change of a block, curve or map empties it.
//
// Tip types: 0 Normal (a disc with rim grooves, a radial falloff or a hollow ring, and a tip map), 1 Multiple (the
// Normal tip cut into a jittered grid of soft dots), 2 Simple (the default, a hard disc). The parameter's range
// admits 3, which shapes as Normal does.
//
// User defaults: "korvo3_brush.ini" in the settings folder. Its six block sections are read into the class defaults
// once at start-up (LoadBrushDetailIniDefaults); its two curve sections each time a detail is made or reset.
//
// Construction, reset and change messages run on the host's user-interface thread. Update runs there too (brush
// previews, at the interface's time) and on the render thread (drawing, at the frame's time), possibly at once: the
// tip cache is filled and copied under the detail's tip lock, and a draw fills its tiles from the copy it took for
// its own time (TipAt, Kvo3BrushDrawParams::tip), never from the shared cache. EvalTipShape only reads the values
// it is given and may run on several threads at once.

#include <cstdint>
#include <mutex>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "core/ini/IniHandler.h"
#include "core/ini/MemIniHandler.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Texmap.h"
#include "lines/BrushModelessDlgUser.h"
#include "lines/BrushTipCache.h"

struct Kvo3BrushDrawParams;

// The brush-tip random step and tables: TipLcg(x) = (2061 x + 7) mod 65536; entry k of table A is TipLcg applied
// k + 1 times to 55535, of table B k + 1 times to 1024. Indices are taken mod 65536. The tables are filled once while
// the library loads (ConstructKvo3BrushDetailStatics) and never change.
inline std::uint32_t TipLcg(std::uint32_t x) {
  return (x * 2061u + 7u) & 0xFFFFu;
}
std::uint32_t TipNoiseTableA(int k);
std::uint32_t TipNoiseTableB(int k);

// The soft edge of a tip: (0.375 - (x - 0.5)(x - 1.5)(x + 0.5)) 4/3; 0 at 0, 0.5 at 0.5, 1 at 1.
float TipShapeCurve(float x);

class Kvo3BrushDetail : public Texmap, public ResourceMakerCallback, public BrushModelessDlgUser {
 public:
  enum : BlockID {
    kBasicBlock = 0,
    kStrokeBlock = 1,
    kNoiseBlock = 2,
    kDampSizeBlock = 3,
    kDampAlphaBlock = 4,
    kColorModBlock = 5,
  };
  enum { kNumBlocks = 6, kSizeCurveRef = 6, kAlphaCurveRef = 7, kMapRef = 8, kNoiseMapRef = 9, kNumRefs = 10 };
  // Block "basic".
  enum : ParamID {
    kMapOpacity = 0,
    kMapEnable = 1,
    kMap = 2,
    kType = 3,
    kStretch = 4,
    kStretchRnd = 5,
    kAngle = 6,
    kAngleRnd = 7,
    kGroove = 8,
    kGrooveNum = 9,
    kSize = 10,
    kSizeRnd = 11,
    kAnti = 12,
    kHSpace = 13,
    kHSpaceRnd = 14,
    kVSpace = 15,
    kVSpaceRnd = 16,
    kDampStart = 17,
    kDampEnd = 18,
  };
  enum TipType { kTipNormal = 0, kTipMultiple = 1, kTipSimple = 2 };
  // Block "stroke".
  enum : ParamID {
    kStrokeType = 0,
    kStrokeStyle = 1,
    kStrokeLength = 2,
    kStrokeLengthRnd = 3,
    kStrokeSpacing = 4,
    kStrokeSpaceingRnd = 5,
    kStrokeOvershoot = 6,
    kStrokeOvershootRnd = 7,
    kStrokeMultiple = 8,
    kStrokeMultipleRnd = 9,
    kStrokeNormalOffset = 10,
    kStrokeNormalOffsetRnd = 11,
    kStrokeOffsetX = 12,
    kStrokeOffsetXRnd = 13,
    kStrokeOffsetY = 14,
    kStrokeOffsetYRnd = 15,
    kStrokeLimitAngle = 16,
    kStrokeMinimumLength = 17,
    kStrokeCombineLength = 18,
    kStrokeDirectionAngle = 19,
    kStrokeLoopDirection = 21,
    kStrokeSizeRnd = 22,
  };
  // Block "noise".
  enum : ParamID {
    kNoiseEnable = 0,
    kNoiseMap = 1,
    kNoiseMapOpacity = 2,
    kNoiseMapEnable = 3,
    kNoiseAmp = 4,
    kNoiseAmpRandom = 5,
    kNoisePeriod = 6,
    kNoisePeriodRandom = 7,
    kNoisePhase = 8,
    kNoisePhaseRandom = 9,
  };
  // Blocks "dampSize" and "dampAlpha".
  enum : ParamID { kDampEnable = 0 };
  // Block "colorMod".
  enum : ParamID { kColorModType = 0, kColorModR = 1, kColorModG = 2, kColorModB = 3 };

  // The number of weld settings GetWeldSettings fills (value 2 is the line set's).
  static constexpr int kNumWeldSettings = 8;

  Kvo3BrushDetail();
  ~Kvo3BrushDetail() override;  // editors showing the detail go back to their owners

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3BrushDetailIdentity.classId; }
  SClass_ID SuperClassID() override { return kKvo3BrushDetailIdentity.superClassId; }
  void GetClassName(CStr& s) override;

  int NumSubs() override { return kNumRefs; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return kNumBlocks; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  int NumRefs() override { return kNumRefs; }
  RefTargetHandle GetReference(int i) override;

  // Any change empties the tip cache and keeps open rollouts and previews current; a structure change goes on to
  // the dependents as a change of everything.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // A new detail whose non-empty references are the remap's clones of this one's, with this one's name.
  RefTargetHandle Clone(RemapDir& remap) override;

  int NumSubTexmaps() override { return 2; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  // The tip map is on with `mapEnable`, the distortion map with `noiseEnable` and `noiseMapEnable`.
  int SubTexmapOn(int i) override;
  CStr GetSubTexmapSlotName(int i) override;

  // Fills the tip cache for t (when t lies outside its validity) and narrows valid to the cache's validity.
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;

  // ---- brush editor window ----
  // The six block rollouts, after a rollup that leads back to the owner's own rollouts.
  int GetRollupCount() override { return kNumBlocks; }
  void AddExtraRollups(HWND rollup, BrushModelessDlgUser* owner) override;
  void CreateRollups(BrushRollupEntry* entries, int count) override;
  // The maps live with the blocks, which forget them as they go.
  void ReleaseRollups() override {}
  CStr& GetName() override { return Texmap::GetName(); }
  // Editors showing the detail show the new name.
  void SetName(const char* name) override;

  // ---- ResourceMakerCallback (the two curve controls) ----
  // The editor's reset of a reduction curve gives it its default shape again.
  void ResetCallback(int curvenum, ICurveCtl* control) override;

  // ---- engine ----
  // The tip's coverage (0..1) at (u, v) of the unit tip square, centre (0.5, 0.5), for stamp `index` (0 is the
  // unjittered tip; other stamps turn and stretch by the tip noise tables), from the tip values `tip` (TipAt).
  float EvalTipShape(const BrushTipCache& tip, float u, float v, int index) const;
  // The same from a copy of the tip cache as the last update left it: for one-off reads on the thread that updates.
  float EvalTipShape(float u, float v, int index) const { return EvalTipShape(TipCache(), u, v, index); }
  // The Multiple tip's dot grid at tip point (m, l) (the unit tip radius is 50 grid units): the summed coverage of
  // the dots near it, at most 1. Stamps other than 0 shift the grid by their table entry.
  float MultipleCoverage(const BrushTipCache& tip, float m, float l, int index) const;
  float MultipleCoverage(float m, float l, int index) const { return MultipleCoverage(TipCache(), m, l, index); }
  // Coverage of the jittered dot of grid cell (i, j) at grid point (X, Y).
  float DotCoverage(const BrushTipCache& tip, float X, float Y, int i, int j, int index) const;
  float DotCoverage(float X, float Y, int i, int j, int index) const {
    return DotCoverage(TipCache(), X, Y, i, j, index);
  }
  // Updates for t, as Update does, and returns the tip values of t, taken under the tip lock together with the
  // update: another thread updating the detail for another time meanwhile cannot mix its values in.
  BrushTipCache TipAt(TimeValue t);
  // Updates for t and writes the detail's fields of the record, then loads the files of the detail's maps that are
  // switched on.
  void GetDrawParams(TimeValue t, Kvo3BrushDrawParams& params);
  // Writes weld values 0, 1 and 3 to 7 (kNumWeldSettings entries; value 2 is left as it is) and returns
  // `strokeLoopDirection`.
  int GetWeldSettings(TimeValue t, float* settings);
  // `colorModR`, `colorModG`, `colorModB` at t as fractions.
  Color GetColorModScale(TimeValue t);

  // ---- own operations ----
  // Makes the reduction curve controls that are missing and gives both their settings and default curves.
  void InitReductionCurves();
  // Curve 0 of control from its section of the defaults file, else the built-in hump: 0 at both ends of a stroke, 1
  // in its middle.
  void InitReductionCurvePoints(ICurveCtl* control);
  // The same with the defaults file's values from defaults.
  void InitReductionCurvePoints(ICurveCtl* control, IniHandler& defaults);
  ICurveCtl* SizeCurveCtl() const { return curves_[0]; }
  ICurveCtl* AlphaCurveCtl() const { return curves_[1]; }
  // A copy of the tip cache as the last update left it.
  BrushTipCache TipCache() const {
    std::lock_guard<std::mutex> lock(tipLock_);
    return tip_;
  }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // Blocks to their defaults and the reduction curves made and shaped; the cache emptied.
  void ResetSubObjects();
  // Curve 0 of the control in slot 6 + which when it is switched on at t, else none.
  ICurve* ReductionCurve(int which, TimeValue t);
  // The tip preview and the previews of every brush that uses the detail repaint; forget drops their snapshots.
  void RefreshTipPreviews(bool forget);

  IParamBlock2* blocks_[kNumBlocks] = {};
  ICurveCtl* curves_[2] = {};
  Texmap* maps_[2] = {};  // tip map, distortion map

  // Refills the tip cache for t when t lies outside its validity (tip lock held); true when it did.
  bool RefillTip(TimeValue t);
  // Empties the tip cache.
  void ForgetTip();
  // Update's work: the tip values of t, copied in the same hold of the tip lock that refilled or checked them.
  BrushTipCache UpdateTip(TimeValue t, Interval& valid);

  // Guards tipValid_ and tip_, which previews (interface thread) and drawing (render thread) update for their own
  // times.
  mutable std::mutex tipLock_;
  Interval tipValid_ = NEVER;
  BrushTipCache tip_;
};

class CDescKvo3BrushDetail final : public Kvo3ClassDescFor<Kvo3BrushDetail, kKvo3BrushDetailIdentity> {};

extern constinit LibStatic<CDescKvo3BrushDetail> theKvo3BrushDetailDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3BrushDetailBlockDescs[Kvo3BrushDetail::kNumBlocks];
// The brush defaults file ("korvo3_brush.ini", read when used) and the two preset stores of the line brush editors
// ("korvo3_preset_line_brush.txt", "korvo3_preset_line_stroke.txt", read when the library loads).
extern constinit LibStatic<BrushDetailIniHandler> brushDetailIni;
extern constinit LibStatic<MemIniHandler> lineBrushPresetIni;
extern constinit LibStatic<MemIniHandler> lineStrokePresetIni;

// Sections of "korvo3_brush.ini", in block order, and of its two reduction curves (the alpha one is spelled so in
// stored files).
extern const char* const kBrushDetailIniSections[Kvo3BrushDetail::kNumBlocks];
inline constexpr const char* kBrushDetailSizeCurveSection = "BrushDetailDampSizeCurve";
inline constexpr const char* kBrushDetailAlphaCurveSection = "BrushDetailDampAlphaCureve";

// Fills the tip noise tables, builds the three stores and the six block descriptors (one step of the library's
// start-up).
void ConstructKvo3BrushDetailStatics();

// Replaces the six descriptors' defaults by those users stored in "korvo3_brush.ini" (run once by registration). A
// missing file, section or key leaves the compiled-in default.
void LoadBrushDetailIniDefaults();

// The `color` at t of the first dependent of detail that is a brush; color is left as it was when there is none.
void FindOwnerBrushColor(Kvo3BrushDetail* detail, Color& color, TimeValue t);
