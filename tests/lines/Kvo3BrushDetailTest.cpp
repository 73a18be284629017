// The brush detail: its blocks, the tip cache and its derived terms, the Simple tip, the draw and weld settings with
// every clamp, the reduction curves, the stored defaults of "korvo3_brush.ini", copies, resets and scene files.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/ini/IniHandler.h"
#include "core/ini/IniSerializers.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

using D = Kvo3BrushDetail;
using kvo3mtltest::Range;
using kvo3mtltest::TestMap;

// Degrees to radians as a float: the expected angles and the cosines of the weld settings below
// are built with it.
constexpr float kDeg = 0.017453292f;

// One block value to set before a case: an integer write for integer and switch parameters.
struct Setting {
  // Passed to GetParamBlock as it stands; the case tables give small literal numbers here.
  BlockID block;
  ParamID id;
  // Written as a float unless isInt is set, then truncated to int before the write.
  float value;
  bool isInt = false;
};

// Writes every setting at time 0, in order, so a later entry for the same parameter wins.
// ASSERT_TRUE inside this void helper returns from Apply only: a rejected write skips the
// remaining settings but the calling test goes on and reports the failure.
void Apply(Kvo3BrushDetail* d, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    IParamBlock2* b = d->GetParamBlock(s.block);
    ASSERT_TRUE(s.isInt ? b->SetValue(s.id, 0, static_cast<int>(s.value)) : b->SetValue(s.id, 0, s.value))
        << "block " << s.block << " id " << s.id;
  }
}

class BrushDetailTest : public LinesFixture {
 protected:
  // Rebuilds the cache for time 0 and returns it by value, so a caller holds a snapshot that later
  // changes to the detail do not touch. Some tests call it only for this update, before
  // EvalTipShape.
  static BrushTipCache Tip(Kvo3BrushDetail* d) {
    Interval valid = FOREVER;
    d->Update(0, valid);
    return d->TipCache();
  }
};

// The blocks carry the names, defaults and ranges that stored scenes, presets and defaults files use.
TEST_F(BrushDetailTest, BlocksHoldEveryParameterWithItsNameDefaultAndRange) {
  // One row per parameter: block, id, the stored key name, the default and the range.
  struct Expect {
    BlockID block;
    ParamID id;
    const char* name;
    float def;
    // mapEnable is written {1, 0}: lo above hi, so it must report no range at all.
    float lo, hi;  // lo > hi: no range
  } table[] = {
      {D::kBasicBlock, D::kMapOpacity, "mapOpacity", 100, 0, 100},
      {D::kBasicBlock, D::kMapEnable, "mapEnable", 1, 1, 0},
      {D::kBasicBlock, D::kType, "type", 2, 0, 3},
      {D::kBasicBlock, D::kStretch, "stretch", 0, -100, 100},
      {D::kBasicBlock, D::kAngle, "angle", 0, -3600, 3600},
      {D::kBasicBlock, D::kAngleRnd, "angleRnd", 0, 0, 360},
      {D::kBasicBlock, D::kGrooveNum, "grooveNum", 5, 3, 20},
      {D::kBasicBlock, D::kSize, "size", 16, 0.1f, 100},
      {D::kBasicBlock, D::kSizeRnd, "sizeRnd", 80, 0, 100},
      {D::kBasicBlock, D::kAnti, "anti", 50, 0, 1000},
      {D::kBasicBlock, D::kHSpaceRnd, "hSpaceRnd", 100, 0, 100},
      {D::kBasicBlock, D::kDampEnd, "dampEnd", 100, 0, 100},
      {D::kStrokeBlock, D::kStrokeType, "strokeType", 0, 0, 3},
      {D::kStrokeBlock, D::kStrokeStyle, "strokeStyle", 0, 0, 2},
      {D::kStrokeBlock, D::kStrokeLength, "strokeLength", 5, 1, 10000},
      {D::kStrokeBlock, D::kStrokeSizeRnd, "strokeSizeRnd", 0, 0, 100},
      {D::kStrokeBlock, D::kStrokeSpacing, "strokeSpacing", 5, 1, 100},
      {D::kStrokeBlock, D::kStrokeSpaceingRnd, "strokeSpaceingRnd", 0, 0, 100},
      {D::kStrokeBlock, D::kStrokeMultiple, "strokeMultiple", 1, 1, 10},
      {D::kStrokeBlock, D::kStrokeMultipleRnd, "strokeMultipleRnd", 0, 0, 10},
      {D::kStrokeBlock, D::kStrokeNormalOffset, "strokeNormalOffset", 0, -1000, 1000},
      {D::kStrokeBlock, D::kStrokeLimitAngle, "strokeLimitAngle", 90, 0, 180},
      {D::kStrokeBlock, D::kStrokeCombineLength, "strokeCombineLength", 2, 0, 100},
      {D::kStrokeBlock, D::kStrokeDirectionAngle, "strokeDirectionAngle", -30, -180, 180},
      {D::kStrokeBlock, D::kStrokeLoopDirection, "strokeLoopDirection", 1, 0, 1},
      {D::kNoiseBlock, D::kNoiseEnable, "noiseEnable", 0, 1, 0},
      {D::kNoiseBlock, D::kNoiseMapOpacity, "noiseMapOpacity", 5, 0, 100},
      {D::kNoiseBlock, D::kNoiseMapEnable, "noiseMapEnable", 1, 1, 0},
      {D::kNoiseBlock, D::kNoiseAmp, "noiseAmp", 5, 0, 100},
      {D::kNoiseBlock, D::kNoisePeriod, "noisePeriod", 100, 5, 1000},
      {D::kNoiseBlock, D::kNoisePhase, "noisePhase", 0, -9999.9f, 9999.9f},
      {D::kDampSizeBlock, D::kDampEnable, "dampSizeEnable", 0, 1, 0},
      {D::kDampAlphaBlock, D::kDampEnable, "dampAlphaEnable", 0, 1, 0},
      {D::kColorModBlock, D::kColorModType, "colorModType", 0, 0, 1},
      {D::kColorModBlock, D::kColorModB, "colorModB", 0, 0, 100},
  };
  // A single fresh detail serves the whole table; nothing in the loop writes to it.
  Kvo3BrushDetail* d = NewDetail();
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    IParamBlock2* b = d->GetParamBlock(e.block);
    ASSERT_NE(b, nullptr);
    const ParamDef* def = b->GetDesc()->GetParamDef(e.id);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->intName, e.name);
    // Integer and switch parameters are read with GetInt and widened to float, so one default
    // column serves both kinds.
    const bool isFloat = def->type == TYPE_FLOAT;
    EXPECT_EQ(isFloat ? b->GetFloat(e.id) : static_cast<float>(b->GetInt(e.id)), e.def);
    // The row's lo <= hi must match the descriptor's hasRange flag, so a range the table does not
    // expect also fails.
    EXPECT_EQ(def->hasRange, e.lo <= e.hi);
    if (def->hasRange) {
      // The bounds are read from the union member that matches the parameter type: .f for floats,
      // .i for integers.
      const Range range =
          isFloat ? Range{def->rangeLow.f, def->rangeHigh.f} : Range{float(def->rangeLow.i), float(def->rangeHigh.i)};
      EXPECT_EQ(range, (Range{e.lo, e.hi}));
    }
  }
  // Descriptor order is the key order of stored sections: the stroke block lists strokeSizeRnd after
  // strokeLengthRnd and has no id 20.
  ParamBlockDesc2* stroke = d->GetParamBlock(D::kStrokeBlock)->GetDesc();
  // The stroke block has 22 parameters; id 20 does not exist, so ids and indices diverge past it.
  EXPECT_EQ(stroke->Count(), 22);
  // Index 4 holds strokeSizeRnd, so a stored section lists it in that place.
  EXPECT_EQ(stroke->IndextoID(4), D::kStrokeSizeRnd);
  // IDtoIndex answers -1 for an id the descriptor does not hold.
  EXPECT_EQ(stroke->IDtoIndex(20), -1);
  EXPECT_EQ(d->GetParamBlock(D::kBasicBlock)->GetDesc()->Count(), 19);
  EXPECT_EQ(d->GetParamBlock(D::kNoiseBlock)->GetDesc()->Count(), 10);
}

TEST_F(BrushDetailTest, TipCacheHoldsClampedValuesAndDerivedTerms) {
  // The expected dampInvRange when the start and end radii are equal, as in the defaults.
  const float inf = std::numeric_limits<float>::infinity();
  // Each case names a cache field through get. Worked values: cell width is 2 x 16 + 10 = 42 at
  // the defaults, 2 x 16 + 4 = 36 for vSpace 4, 2 x 16 + 0 = 32 once hSpace -5 is held at 0.
  // dampStart 50 gives 0.5^2 = 0.25. A hollow tip from 50 to 20 gives 1 / (0.25 - 0.04).
  struct Case {
    const char* what;
    std::vector<Setting> set;
    std::function<float(const BrushTipCache&)> get;
    float want;
  } cases[] = {
      {"cell width: 2 size + hSpace", {}, [](auto& c) { return c.cellWidth; }, 42.0f},
      {"cell height: 2 size + vSpace", {{0, D::kVSpace, 4}}, [](auto& c) { return c.cellHeight; }, 36.0f},
      {"dot spread at anti 50", {}, [](auto& c) { return c.dotSpread; }, 1.375f},
      {"dot reach", {}, [](auto& c) { return c.dotReach; }, 1.8f * 1.375f * 16.0f},
      {"edge softness at anti 50", {}, [](auto& c) { return c.edgeSoftness; }, 0.45f},
      {"edge softness bends below 0", {{0, D::kAnti, 200}}, [](auto& c) { return c.edgeSoftness; }, -0.9f / 1.45f},
      {"size below 0.001 acts as 0.001", {{0, D::kSize, 0.0f}}, [](auto& c) { return c.size; }, 0.001f},
      {"hSpace below 0 acts as 0", {{0, D::kHSpace, -5}}, [](auto& c) { return c.cellWidth; }, 32.0f},
      {"damp start squared", {{0, D::kDampStart, 50}}, [](auto& c) { return c.dampStartSq; }, 0.25f},
      {"damp inverse range", {{0, D::kDampStart, 0}}, [](auto& c) { return c.dampInvRange; }, 1.0f},
      {"damp inverse range of a hollow tip",
       {{0, D::kDampStart, 50}, {0, D::kDampEnd, 20}},
       [](auto& c) { return c.dampInvRange; },
       1.0f / (0.25f - 0.04f)},
      {"equal damp ends: no range", {}, [](auto& c) { return c.dampInvRange; }, inf},
      {"type beyond its range is held to it", {{0, D::kType, 9, true}}, [](auto& c) { return float(c.type); }, 3},
      {"groove count beyond its range", {{0, D::kGrooveNum, 1, true}}, [](auto& c) { return float(c.grooveNum); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new detail for each case, so settings from one case never reach the next.
    Kvo3BrushDetail* d = NewDetail();
    Apply(d, c.set);
    // Tip(d) updates the detail and reads its cache in one step, so every case sees values derived
    // from its own settings.
    EXPECT_FLOAT_EQ(c.get(Tip(d)), c.want);
  }
}

TEST_F(BrushDetailTest, CacheFollowsChangesAndAnimatedValues) {
  Kvo3BrushDetail* d = NewDetail();
  // The default size, 16, sits in the cache after the first update.
  EXPECT_EQ(Tip(d).size, 16.0f);
  // With nothing animated, the detail is valid for all time.
  EXPECT_EQ(d->Validity(0), FOREVER);
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kSize, 0, 30.0f);
  // The write goes through the parameter block alone; the next update must still give 30, not the
  // 16 cached before.
  EXPECT_EQ(Tip(d).size, 30.0f) << "a change empties the cache";

  IParamBlock2* b = d->GetParamBlock(D::kBasicBlock);
  // Two keys make the angle animated: 0 at time 0 and 90 at time 4800.
  ASSERT_TRUE(b->SetKey(D::kAngle, 0, 0.0f));
  ASSERT_TRUE(b->SetKey(D::kAngle, 4800, 90.0f));
  Interval valid = FOREVER;
  // Time 2400 is half way between the keys, so the cached angle is 45.
  d->Update(2400, valid);
  EXPECT_FLOAT_EQ(d->TipCache().angle, 45.0f);
  // The interval passed in as FOREVER is narrowed to the single instant 2400.
  EXPECT_EQ(valid, Interval(2400, 2400)) << "an animated tip holds for its instant only";
  // Past the last key the value no longer changes, so at 9600 the validity runs from 4800 to
  // positive infinity.
  EXPECT_EQ(d->Validity(9600), Interval(4800, TIME_PosInfinity));
}

TEST_F(BrushDetailTest, TipNoiseTablesAndShapeCurveHoldTheirValues) {
  // The first four entries of each table, checked exactly.
  const std::uint32_t a[] = {31786, 40489, 20508, 61811};
  const std::uint32_t b[] = {13319, 56418, 16641, 21780};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(TipNoiseTableA(k), a[k]) << k;
    EXPECT_EQ(TipNoiseTableB(k), b[k]) << k;
  }
  // 65536 + 1 wraps to index 1.
  EXPECT_EQ(TipNoiseTableB(65536 + 1), b[1]) << "indices are taken mod 65536";
  // -65535 also lands on index 1, as -65535 + 65536 = 1.
  EXPECT_EQ(TipNoiseTableB(-65535), b[1]);
  EXPECT_FLOAT_EQ(TipShapeCurve(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(TipShapeCurve(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(TipShapeCurve(1.0f), 1.0f);
  // (-4x^3 + 6x^2 + x) / 3 between them: slow at the ends, steep in the middle.
  EXPECT_FLOAT_EQ(TipShapeCurve(0.25f), 0.1875f);
  // f(0.75) = (-1.6875 + 3.375 + 0.75) / 3 = 2.4375 / 3 = 0.8125, the mirror image of f(0.25)
  // about 1/2.
  EXPECT_FLOAT_EQ(TipShapeCurve(0.75f), 0.8125f);
}

// The Simple tip is a hard disc in the unit square, turned and stretched; stamps other than the first turn and
// stretch by their table entry (stamp 1: s1 = 46848, s2 = 19207).
TEST_F(BrushDetailTest, SimpleTipIsAStretchedTurnedDiscJitteredPerStamp) {
  // want is 0 or 1 in every case, because the Simple tip is a hard disc.
  struct Case {
    const char* what;
    std::vector<Setting> set;
    float u, v;
    int index;
    float want;
  } cases[] = {
      {"centre", {}, 0.5f, 0.5f, 0, 1},
      {"inside the rim", {}, 0.99f, 0.5f, 0, 1},
      {"on the rim", {}, 1.0f, 0.5f, 0, 0},
      {"corner", {}, 0.9f, 0.9f, 0, 0},
      {"outside the square", {}, 3.0f, -2.0f, 0, 0},
      {"stretch squeezes u", {{0, D::kStretch, 100}}, 0.6f, 0.5f, 0, 0},
      {"stretch keeps v", {{0, D::kStretch, 100}}, 0.5f, 0.95f, 0, 1},
      {"negative stretch squeezes v", {{0, D::kStretch, -100}}, 0.5f, 0.6f, 0, 0},
      {"negative stretch keeps u", {{0, D::kStretch, -100}}, 0.95f, 0.5f, 0, 1},
      {"turned a quarter", {{0, D::kStretch, 100}, {0, D::kAngle, 90}}, 0.95f, 0.5f, 0, 1},
      {"turned a quarter, squeezed v", {{0, D::kStretch, 100}, {0, D::kAngle, 90}}, 0.5f, 0.6f, 0, 0},
      {"stamp 0 is never jittered",
       {{0, D::kStretch, 100}, {0, D::kAngleRnd, 360}, {0, D::kStretchRnd, 100}},
       0.8f,
       0.5f,
       0,
       0},
      // Stamp 1 turns by 0.21484375 x 360 = 77.34 degrees and stretches by 70.69: the u axis is nearly across.
      {"stamp 1 turns and stretches less",
       {{0, D::kStretch, 100}, {0, D::kAngleRnd, 360}, {0, D::kStretchRnd, 100}},
       0.8f,
       0.5f,
       1,
       1},
      {"stamp 1, squeezed along its own axis",
       {{0, D::kStretch, 100}, {0, D::kAngleRnd, 360}, {0, D::kStretchRnd, 100}},
       0.5f + 0.115f * std::cos(77.34375f * kDeg),
       0.5f + 0.115f * std::sin(77.34375f * kDeg),
       1,
       0},
      {"stamp 1, just inside along its own axis",
       {{0, D::kStretch, 100}, {0, D::kAngleRnd, 360}, {0, D::kStretchRnd, 100}},
       0.5f + 0.105f * std::cos(77.34375f * kDeg),
       0.5f + 0.105f * std::sin(77.34375f * kDeg),
       1,
       1},
      {"a negative stamp index", {{0, D::kAngleRnd, 360}}, 0.5f, 0.5f, -3, 1},
  };
  // Each case starts from a new detail with default settings plus its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3BrushDetail* d = NewDetail();
    Apply(d, c.set);
    // Only the update matters here: EvalTipShape reads the cache it leaves behind.
    Tip(d);
    // Compared exactly, with no tolerance, since a hard disc gives nothing between 0 and 1.
    EXPECT_EQ(d->EvalTipShape(c.u, c.v, c.index), c.want);
  }
}

// Decisions on undefined values: every enumerated value the ranges admit, and values written past the ranges, draw
// without harm — tip type 3 shapes as Normal (whose default falloff leaves the disc), stroke type 3 and style 2
// reach drawing as they are, and anything past a range reaches it held to the range.
TEST_F(BrushDetailTest, UndefinedEnumeratedValuesReachDrawingAsDocumented) {
  // The values GetDrawParams must hand to drawing for the case's settings.
  struct Case {
    const char* what;
    std::vector<Setting> set;
    // multiple is strokeMultiple: in the last case 1000000 is held to 10.
    int tipType, strokeType, strokeStyle, multiple;
  } cases[] = {
      {"defaults", {}, 2, 0, 0, 1},
      {"the undefined values in range",
       {{0, D::kType, 3, true}, {1, D::kStrokeType, 3, true}, {1, D::kStrokeStyle, 2, true}},
       3,
       3,
       2,
       1},
      {"values past the ranges",
       {{0, D::kType, -4, true},
        {1, D::kStrokeType, 70000, true},
        {1, D::kStrokeStyle, 9, true},
        {1, D::kStrokeMultiple, 1000000, true}},
       0,
       3,
       2,
       10},
  };
  // Each case builds a new detail and reads the draw parameters at time 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3BrushDetail* d = NewDetail();
    Apply(d, c.set);
    // A default-constructed struct that GetDrawParams fills in.
    Kvo3BrushDrawParams p;
    d->GetDrawParams(0, p);
    EXPECT_EQ(p.tipType, c.tipType);
    EXPECT_EQ(p.strokeType, c.strokeType);
    EXPECT_EQ(p.strokeStyle, c.strokeStyle);
    EXPECT_EQ(p.strokeMultiple, c.multiple);
    // Nine samples across the tip's middle row, for stamp 1. Steps of 0.125 are exact in float, so
    // the loop reaches u = 1.0 exactly. Every sample must be exactly 0 or exactly 1.
    for (float u = 0.0f; u <= 1.0f; u += 0.125f) {
      const float cover = d->EvalTipShape(u, 0.5f, 1);
      EXPECT_TRUE(cover == 0.0f || cover == 1.0f) << u;
    }
  }
}

// Each case sets one stored value and checks the field drawing receives. Worked conversions: angle
// randomness 90 gives 90 x 0.5 = 45 degrees, about 0.785 radians; period randomness 50 gives 50 x
// 0.03141593, about 1.571; phase 250 becomes 250 / 100 = 2.5.
TEST_F(BrushDetailTest, DrawSettingsScaleAndClampEveryField) {
  using F = std::function<float(const Kvo3BrushDrawParams&)>;
  struct Case {
    const char* what;
    std::vector<Setting> set;
    F get;
    float want;
  } cases[] = {
      {"stroke size randomness as a fraction",
       {{1, D::kStrokeSizeRnd, 30}},
       [](auto& p) { return p.strokeSizeRnd; },
       0.3f},
      {"tip angle in radians", {{0, D::kAngle, 180}}, [](auto& p) { return p.tipAngle; }, 180 * kDeg},
      {"tip angle randomness: half the span",
       {{0, D::kAngleRnd, 90}},
       [](auto& p) { return p.tipAngleRnd; },
       90 * kDeg * 0.5f},
      {"tip stretch as it is", {{0, D::kStretch, -40}}, [](auto& p) { return p.tipStretch; }, -40},
      {"tip stretch randomness as a fraction",
       {{0, D::kStretchRnd, 25}},
       [](auto& p) { return p.tipStretchRnd; },
       0.25f},
      {"offset randomness not divided",
       {{1, D::kStrokeOffsetXRnd, 30}},
       [](auto& p) { return p.strokeOffsetXRnd; },
       30},
      {"offset y", {{1, D::kStrokeOffsetY, -12}}, [](auto& p) { return p.strokeOffsetY; }, -12},
      {"normal offset", {{1, D::kStrokeNormalOffset, 300}}, [](auto& p) { return p.strokeNormalOffset; }, 300},
      {"overshoot randomness as a fraction",
       {{1, D::kStrokeOvershootRnd, 20}},
       [](auto& p) { return p.strokeOvershootRnd; },
       0.2f},
      {"repeats", {{1, D::kStrokeMultiple, 4, true}}, [](auto& p) { return float(p.strokeMultiple); }, 4},
      {"minimum length 0 reaches drawing as 0.0001", {}, [](auto& p) { return p.strokeMinimumLength; }, 0.0001f},
      {"minimum length above the floor",
       {{1, D::kStrokeMinimumLength, 3}},
       [](auto& p) { return p.strokeMinimumLength; },
       3},
      {"distortion off: no amplitude", {{2, D::kNoiseAmp, 40}}, [](auto& p) { return p.noiseAmp; }, 0},
      {"distortion on: amplitude",
       {{2, D::kNoiseEnable, 1, true}, {2, D::kNoiseAmp, 40}},
       [](auto& p) { return p.noiseAmp; },
       40},
      {"amplitude randomness as a fraction",
       {{2, D::kNoiseAmpRandom, 60}},
       [](auto& p) { return p.noiseAmpRnd; },
       0.6f},
      {"period below 1 reaches drawing as 1", {{2, D::kNoisePeriod, 0.5f}}, [](auto& p) { return p.noisePeriod; }, 1},
      {"period", {{2, D::kNoisePeriod, 250}}, [](auto& p) { return p.noisePeriod; }, 250},
      {"period randomness times pi/100",
       {{2, D::kNoisePeriodRandom, 50}},
       [](auto& p) { return p.noisePeriodRnd; },
       50 * 0.03141593f},
      {"phase in hundreds", {{2, D::kNoisePhase, 250}}, [](auto& p) { return p.noisePhase; }, 2.5f},
      {"phase randomness as a fraction",
       {{2, D::kNoisePhaseRandom, 40}},
       [](auto& p) { return p.noisePhaseRnd; },
       0.4f},
      {"distortion off: no map opacity", {{2, D::kNoiseMapOpacity, 30}}, [](auto& p) { return p.noiseMapOpacity; }, 0},
      {"distortion map off: no map opacity",
       {{2, D::kNoiseEnable, 1, true}, {2, D::kNoiseMapEnable, 0, true}, {2, D::kNoiseMapOpacity, 30}},
       [](auto& p) { return p.noiseMapOpacity; },
       0},
      {"map opacity as it is",
       {{2, D::kNoiseEnable, 1, true}, {2, D::kNoiseMapOpacity, 30}},
       [](auto& p) { return p.noiseMapOpacity; },
       30},
      {"length below 0.001 reaches drawing as 0.001",
       {{1, D::kStrokeLength, 0.0001f}},
       [](auto& p) { return p.strokeLength; },
       0.001f},
      {"length", {{1, D::kStrokeLength, 7}}, [](auto& p) { return p.strokeLength; }, 7},
      {"length randomness as a fraction",
       {{1, D::kStrokeLengthRnd, 10}},
       [](auto& p) { return p.strokeLengthRnd; },
       0.1f},
      {"spacing 0 reaches drawing as 0.001",
       {{1, D::kStrokeSpacing, 0}},
       [](auto& p) { return p.strokeSpacing; },
       0.001f},
      {"spacing randomness from its stored spelling",
       {{1, D::kStrokeSpaceingRnd, 90}},
       [](auto& p) { return p.strokeSpacingRnd; },
       0.9f},
      {"dashed style", {{1, D::kStrokeStyle, 1, true}}, [](auto& p) { return float(p.strokeStyle); }, 1},
      {"colour range type", {{5, D::kColorModType, 1, true}}, [](auto& p) { return float(p.colorModType); }, 1},
      {"colour range as fractions", {{5, D::kColorModG, 50}}, [](auto& p) { return p.colorModG; }, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3BrushDetail* d = NewDetail();
    Apply(d, c.set);
    // Starts from Marked() instead of a default struct before GetDrawParams writes into it.
    Kvo3BrushDrawParams p = Marked();
    d->GetDrawParams(0, p);
    // EXPECT_FLOAT_EQ allows four units in the last place, enough for the converted values and the
    // clamped floors.
    EXPECT_FLOAT_EQ(c.get(p), c.want);
  }
}

TEST_F(BrushDetailTest, DrawSettingsHandOverMapsAndCurvesOnlyWhenSwitchedOn) {
  Kvo3BrushDetail* d = NewDetail();
  auto* map = new TestMap("grain");
  // Slot 1 is the distortion map; slot 0 is the tip map.
  d->SetSubTexmap(1, map);
  IParamBlock2* noise = d->GetParamBlock(D::kNoiseBlock);

  Kvo3BrushDrawParams p;
  d->GetDrawParams(0, p);
  // Distortion is off by default, so the map is withheld even though it is set.
  EXPECT_EQ(p.noiseMap, nullptr) << "distortion off";
  EXPECT_EQ(p.sizeDampCurve, nullptr);
  EXPECT_EQ(p.alphaDampCurve, nullptr);

  // The int overload of SetValue: noiseEnable is a switch.
  noise->SetValue(D::kNoiseEnable, 0, 1);
  d->GetDrawParams(0, p);
  EXPECT_EQ(p.noiseMap, map);
  noise->SetValue(D::kNoiseMapOpacity, 0, 0.0f);
  d->GetDrawParams(0, p);
  // The same struct is reused across calls. The pointer goes back to null rather than keeping the
  // map handed over by the previous call.
  EXPECT_EQ(p.noiseMap, nullptr) << "opacity 0";

  // Switching on only the size reduction hands over only the size curve.
  d->GetParamBlock(D::kDampSizeBlock)->SetValue(D::kDampEnable, 0, 1);
  d->GetDrawParams(0, p);
  // The handed curve is curve 0 of the detail's own size control, not a copy.
  EXPECT_EQ(p.sizeDampCurve, d->SizeCurveCtl()->GetControlCurve(0));
  EXPECT_EQ(p.alphaDampCurve, nullptr);
  d->GetParamBlock(D::kDampAlphaBlock)->SetValue(D::kDampEnable, 0, 1);
  d->GetDrawParams(0, p);
  EXPECT_EQ(p.alphaDampCurve, d->AlphaCurveCtl()->GetControlCurve(0));
}

TEST_F(BrushDetailTest, WeldSettingsLeaveTheLineSetsValueAlone) {
  Kvo3BrushDetail* d = NewDetail();
  float s[D::kNumWeldSettings];
  // Every slot is filled with 42 first, so a slot that GetWeldSettings leaves unwritten still
  // reads 42.
  std::fill(std::begin(s), std::end(s), 42.0f);
  // At the defaults it returns 1.
  EXPECT_EQ(d->GetWeldSettings(0, s), 1);
  // Slot 0 is the cosine of the limit angle: cos 90 degrees is only near 0 in float.
  EXPECT_NEAR(s[0], 0.0f, 1e-6f) << "cos 90";
  EXPECT_EQ(s[1], 2.0f);
  EXPECT_EQ(s[2], 42.0f) << "the line set's value";
  // Slots 3 to 6 come from the default direction angle of -30 degrees: cos(-30°) is about 0.866
  // and sin(-30°) is -0.5.
  EXPECT_FLOAT_EQ(s[3], std::cos(-30 * kDeg));
  EXPECT_FLOAT_EQ(s[4], -0.5f);
  EXPECT_FLOAT_EQ(s[5], -0.5f);
  EXPECT_FLOAT_EQ(s[6], -std::cos(-30 * kDeg));
  EXPECT_EQ(s[7], 1.0f);

  IParamBlock2* stroke = d->GetParamBlock(D::kStrokeBlock);
  stroke->SetValue(D::kStrokeLimitAngle, 0, 0.0f);
  stroke->SetValue(D::kStrokeCombineLength, 0, 7.5f);
  stroke->SetValue(D::kStrokeLoopDirection, 0, 0);
  // After the limit angle, combine length and loop direction are changed, the return value is 0.
  EXPECT_EQ(d->GetWeldSettings(0, s), 0);
  // Limit angle 0 gives cos 0 = 1.
  EXPECT_EQ(s[0], 1.0f);
  EXPECT_EQ(s[1], 7.5f);
  EXPECT_EQ(s[7], 0.0f);
}

TEST_F(BrushDetailTest, ColourRangeScaleAndTheOwnerBrushColour) {
  // The detail is taken from a brush, so FindOwnerBrushColor below has an owner to find.
  Kvo3Brush* brush = NewBrush();
  auto* d = brush->GetBrushDetail();
  ASSERT_NE(d, nullptr);
  d->GetParamBlock(D::kColorModBlock)->SetValue(D::kColorModR, 0, 20.0f);
  d->GetParamBlock(D::kColorModBlock)->SetValue(D::kColorModB, 0, 100.0f);
  // The colour range scales are stored in percent: R 20 gives 0.2, B 100 gives 1.0, and G keeps
  // its default 0.
  EXPECT_EQ(d->GetColorModScale(0), Color(0.2f, 0.0f, 1.0f));

  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(0.1f, 0.6f, 0.3f));
  // The 9s act as a sentinel, so it is plain whether the call wrote the colour.
  Color c(9.0f, 9.0f, 9.0f);
  // Copies the colour of the brush that holds d.
  FindOwnerBrushColor(d, c, 0);
  EXPECT_EQ(c, Color(0.1f, 0.6f, 0.3f));

  Kvo3BrushDetail* alone = NewDetail();
  Color untouched(9.0f, 9.0f, 9.0f);
  // A detail no brush holds leaves the colour exactly as it was passed in.
  FindOwnerBrushColor(alone, untouched, 0);
  EXPECT_EQ(untouched, Color(9.0f, 9.0f, 9.0f)) << "no brush uses it";
}

TEST_F(BrushDetailTest, ReductionCurvesAreAHumpUnlessTheDefaultsFileHoldsThem) {
  // Lives to the end of the test, around the defaults-file writes below.
  BrushIniGuard guard;
  Kvo3BrushDetail* d = NewDetail();
  for (ICurveCtl* ctl : {d->SizeCurveCtl(), d->AlphaCurveCtl()}) {
    ASSERT_NE(ctl, nullptr);
    // Each curve control names the detail as its resource maker.
    EXPECT_EQ(ctl->GetResourceMaker(), d);
    EXPECT_EQ(ctl->GetCCFlags(), 0x1FA07u);
    ASSERT_EQ(ctl->GetNumCurves(), 1);
    ICurve* c = ctl->GetControlCurve(0);
    // The default hump has three points: 0 at x 0, 1 at x 0.5, 0 at x 1.
    EXPECT_EQ(c->GetNumPts(), 3);
    // The curve is evaluated through a 128-entry lookup table.
    EXPECT_EQ(c->GetLookupTableSize(), 128);
    EXPECT_FLOAT_EQ(CurveAt(c, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(CurveAt(c, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(CurveAt(c, 1.0f), 0.0f);
    EXPECT_NEAR(CurveAt(c, 0.25f), CurveAt(c, 0.75f), 1e-5f) << "symmetric";
    // The first point's x is locked, so the curve keeps its start at x 0.
    EXPECT_TRUE(c->GetPoint(0, 0).flags & kCurvePointLockedX);
  }

  // A stored size curve replaces the hump in new details; a stored alpha curve missing a key does not.
  ICurve stored;
  // A four-point curve, different from the three-point hump, so its arrival in a new detail can be
  // told apart.
  ASSERT_TRUE(stored.SetPoints(0, {CurvePoint(Point2(0.0f, 1.0f)), CurvePoint(Point2(0.3f, 0.2f)),
                                   CurvePoint(Point2(0.6f, 0.8f)), CurvePoint(Point2(1.0f, 0.5f))}));
  {
    // The braces end the handler's life before any detail is made from the stored sections.
    BrushDetailIniHandler store;
    SaveCurveToIni(&store, kBrushDetailSizeCurveSection, &stored, nullptr);
    SaveCurveToIni(&store, kBrushDetailAlphaCurveSection, &stored, nullptr);
    // One key of the alpha section is overwritten with an empty value, so that section is
    // incomplete and new details keep the hump for alpha.
    store.Write(kBrushDetailAlphaCurveSection, "2py", "");
  }
  // Made without an explicit load of the defaults, yet it picks up the stored size curve.
  Kvo3BrushDetail* after = NewDetail();
  EXPECT_EQ(after->SizeCurveCtl()->GetControlCurve(0)->Points(), stored.Points());
  EXPECT_EQ(after->AlphaCurveCtl()->GetControlCurve(0)->GetNumPts(), 3) << "an incomplete section is no curve";
  // d existed before the store and keeps its hump.
  EXPECT_EQ(d->SizeCurveCtl()->GetControlCurve(0)->GetNumPts(), 3) << "details made before keep theirs";

  // The editor's reset of a curve gives the default shape again.
  d->SizeCurveCtl()->ResetCurve(0);
  // A reset of d's curve gives the stored curve, the current default shape, not the hump d was
  // made with.
  EXPECT_EQ(d->SizeCurveCtl()->GetControlCurve(0)->Points(), stored.Points());
}

// A stored default changes the details made after the defaults are read, and resets, but not the details that exist.
TEST_F(BrushDetailTest, StoredDefaultsChangeNewDetailsAndNotExistingOnes) {
  BrushIniGuard guard;
  Kvo3BrushDetail* before = NewDetail();
  {
    BrushDetailIniHandler store;
    // Six keys over six sections; keys left out keep their built-in defaults.
    store.WriteFloat("BrushDetailBasic", "size", 30.0f);
    store.WriteInt("BrushDetailStroke", "strokeStyle", 1);
    store.WriteFloat("BrushDetailNoise", "noiseAmp", 12.0f);
    store.WriteInt("BrushDetailDampSize", "dampSizeEnable", 1);
    store.WriteInt("BrushDetailDampAlpha", "dampAlphaEnable", 1);
    store.WriteFloat("BrushDetailColorRange", "colorModR", 25.0f);
    // 400 lies past the 0 to 100 range; it arrives held at 100, that is a scale of 1.0.
    store.WriteFloat("BrushDetailColorRange", "colorModG", 400.0f);  // past its range
  }
  // From here on, new details and resets use the stored values.
  LoadBrushDetailIniDefaults();

  Kvo3BrushDetail* after = NewDetail();
  EXPECT_EQ(after->GetParamBlock(D::kBasicBlock)->GetFloat(D::kSize), 30.0f);
  EXPECT_EQ(after->GetParamBlock(D::kStrokeBlock)->GetInt(D::kStrokeStyle), 1);
  EXPECT_EQ(after->GetParamBlock(D::kNoiseBlock)->GetFloat(D::kNoiseAmp), 12.0f);
  EXPECT_EQ(after->GetParamBlock(D::kDampSizeBlock)->GetInt(D::kDampEnable), 1);
  EXPECT_EQ(after->GetParamBlock(D::kDampAlphaBlock)->GetInt(D::kDampEnable), 1);
  // R 25 gives 0.25, G 400 held at 100 gives 1.0, and B keeps its default 0.
  EXPECT_EQ(after->GetColorModScale(0), Color(0.25f, 1.0f, 0.0f));
  EXPECT_EQ(after->GetParamBlock(D::kBasicBlock)->GetFloat(D::kSizeRnd), 80.0f) << "keys not stored keep theirs";

  // The detail made before the load keeps the old default 16.
  EXPECT_EQ(before->GetParamBlock(D::kBasicBlock)->GetFloat(D::kSize), 16.0f);
  EXPECT_EQ(before->GetParamBlock(D::kStrokeBlock)->GetInt(D::kStrokeStyle), 0);
  before->Reset();
  // Reset reads the defaults as they are now, not as they were when the detail was made.
  EXPECT_EQ(before->GetParamBlock(D::kBasicBlock)->GetFloat(D::kSize), 30.0f) << "a reset takes the new defaults";
}

TEST_F(BrushDetailTest, ResetGivesBackDefaultsAndDefaultCurves) {
  Kvo3BrushDetail* d = NewDetail();
  // Kept so the check below can show that the reset keeps this same control.
  ICurveCtl* size = d->SizeCurveCtl();
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kSize, 0, 50.0f);
  d->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeStyle, 0, 1);
  // The curve gets six points, so its return to three shows the reset reached it.
  ASSERT_TRUE(size->GetControlCurve(0)->SetNumPts(6));
  auto* map = new TestMap("tip");
  d->SetSubTexmap(0, map);
  d->Reset();
  EXPECT_EQ(d->GetParamBlock(D::kBasicBlock)->GetFloat(D::kSize), 16.0f);
  EXPECT_EQ(d->GetParamBlock(D::kStrokeBlock)->GetInt(D::kStrokeStyle), 0);
  EXPECT_EQ(d->SizeCurveCtl(), size) << "the control stays";
  // The curve inside the same control is rebuilt to the default three points.
  EXPECT_EQ(size->GetControlCurve(0)->GetNumPts(), 3);
  EXPECT_EQ(d->GetSubTexmap(0), map) << "maps are references of the detail, not defaults of its blocks";
}

TEST_F(BrushDetailTest, SubAnimsAndSlotsAreNamedAndHoldOnlyWhatFits) {
  Kvo3BrushDetail* d = NewDetail();
  const char* names[] = {"Brush Editor",
                         "Stroke",
                         "Distortion",
                         "Stroke Size Reduction Settings",
                         "Stroke Alpha Reduction Settings",
                         "Color Range",
                         "cctl",
                         "cctl",
                         "TIP MAP",
                         "DISTORTION MAP"};
  // Ten subanims: six blocks, two curve controls and two maps.
  ASSERT_EQ(d->NumSubs(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d->SubAnimName(i), names[i]) << i;
  // An index past the end gives an empty name and a null reference instead of failing.
  EXPECT_EQ(d->SubAnimName(10), "");
  EXPECT_EQ(d->GetReference(10), nullptr);

  // A block of another descriptor, a map in a curve slot and a curve in a map slot are held as nothing.
  Kvo3BrushDetail* other = NewDetail();
  // The stroke block of another detail is put in the basic block's slot: its descriptor does not
  // match, so the slot reads as null.
  d->ReplaceReference(D::kBasicBlock, other->GetParamBlock(D::kStrokeBlock));
  EXPECT_EQ(d->GetParamBlock(D::kBasicBlock), nullptr);
  // A map in a curve slot is refused the same way: SizeCurveCtl then reads null.
  d->ReplaceReference(D::kSizeCurveRef, new TestMap);
  EXPECT_EQ(d->SizeCurveCtl(), nullptr);
  // A curve control in the map slot leaves no tip map.
  d->ReplaceReference(D::kMapRef, other->AlphaCurveCtl());
  EXPECT_EQ(d->GetSubTexmap(0), nullptr);
  // Without its blocks the detail still answers, with the built-in values.
  Kvo3BrushDrawParams p;
  // With the basic block and the size curve gone, GetDrawParams must still return without a crash.
  d->GetDrawParams(0, p);
  // The centre of the tip still reads full, built-in values standing in for the basic block.
  EXPECT_EQ(d->EvalTipShape(0.5f, 0.5f, 0), 1.0f);
  float s[D::kNumWeldSettings] = {};
  // Returns 1, as the default settings do.
  EXPECT_EQ(d->GetWeldSettings(0, s), 1);
}

TEST_F(BrushDetailTest, CloneCopiesEverythingAndKeepsTheName) {
  Kvo3BrushDetail* d = NewDetail();
  d->SetName("BRUSH DETAILS#4");
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kStretch, 0, 35.0f);
  ASSERT_TRUE(d->SizeCurveCtl()->GetControlCurve(0)->SetNumPts(5));
  d->SetSubTexmap(0, new TestMap("tip"));

  // CloneRefHierarchy copies the detail along with everything it references.
  auto* copy = Keep(static_cast<Kvo3BrushDetail*>(CloneRefHierarchy(d)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "BRUSH DETAILS#4");
  EXPECT_EQ(copy->GetParamBlock(D::kBasicBlock)->GetFloat(D::kStretch), 35.0f);
  // The clone gets its own parameter block, not a shared pointer.
  EXPECT_NE(copy->GetParamBlock(D::kBasicBlock), d->GetParamBlock(D::kBasicBlock));
  EXPECT_NE(copy->SizeCurveCtl(), d->SizeCurveCtl());
  // The five-point curve is copied into the clone's own control.
  EXPECT_EQ(copy->SizeCurveCtl()->GetControlCurve(0)->GetNumPts(), 5);
  // The copied control points to the copy as its resource maker; the original control still points
  // to d.
  EXPECT_EQ(copy->SizeCurveCtl()->GetResourceMaker(), copy);
  EXPECT_EQ(d->SizeCurveCtl()->GetResourceMaker(), d);
  ASSERT_NE(copy->GetSubTexmap(0), nullptr);
  // The tip map is copied as well, not shared between the two details.
  EXPECT_NE(copy->GetSubTexmap(0), d->GetSubTexmap(0));
}

TEST_F(BrushDetailTest, SceneFileRoundTripAndDamagedBaseData) {
  Kvo3BrushDetail* d = NewDetail();
  d->SetName("Chalk");
  // The int overload: tip type 3 is stored as an integer.
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kType, 0, 3);
  d->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeLength, 0, 40.0f);
  d->GetParamBlock(D::kColorModBlock)->SetValue(D::kColorModR, 0, 10.0f);
  ASSERT_TRUE(d->AlphaCurveCtl()->GetControlCurve(0)->SetNumPts(4));
  d->SetSubTexmap(1, new TestMap("grain"));

  // Saved once here; the same bytes are compared again after a reload.
  const std::vector<std::uint8_t> bytes = SaveBytes(d);
  std::string error;
  auto* loaded = LoadBytes<Kvo3BrushDetail>(bytes, &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_EQ(loaded->GetName(), "Chalk");
  EXPECT_EQ(loaded->GetParamBlock(D::kBasicBlock)->GetInt(D::kType), 3);
  EXPECT_EQ(loaded->GetParamBlock(D::kStrokeBlock)->GetFloat(D::kStrokeLength), 40.0f);
  // R 10 becomes a scale of 0.1.
  EXPECT_EQ(loaded->GetColorModScale(0), Color(0.1f, 0.0f, 0.0f));
  EXPECT_EQ(loaded->AlphaCurveCtl()->GetControlCurve(0)->GetNumPts(), 4);
  // After loading, the curve control again names the loaded detail as its resource maker.
  EXPECT_EQ(loaded->AlphaCurveCtl()->GetResourceMaker(), loaded);
  ASSERT_NE(loaded->GetSubTexmap(1), nullptr);
  EXPECT_EQ(loaded->GetSubTexmap(1)->GetName(), "grain");
  // Saving what was loaded gives the same bytes, so no value is lost or changed on the way.
  EXPECT_EQ(SaveBytes(loaded), bytes) << "saving what was loaded gives the same file";

  // Base data cut short fails the load and keeps the name.
  ChunkWriter w;
  w.BeginChunk(MtlBase::MTLBASE_CHUNK);
  w.WriteCString("Cut");
  w.EndChunk();
  ASSERT_TRUE(w.Complete());
  MemorySource source(w.Bytes());
  ChunkReader r(source);
  // Loading into the existing detail d fails with IO_ERROR.
  EXPECT_EQ(d->Load(&r), IO_ERROR);
  // The name read from the short chunk does not replace the name d already had.
  EXPECT_EQ(d->GetName(), "Chalk");
}

}  // namespace
}  // namespace linestest
