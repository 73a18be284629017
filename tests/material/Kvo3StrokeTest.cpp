// The stroke texture as a host object: what a new stroke is made of (screen-mapped coordinates, two damp curves
// that fall from 1 to 0 unless the defaults file holds curves), the user defaults of its blocks, the cached settings
// with their derived terms and their validity, the zone road with its per-sample cache, the texture road, the
// normal perturbation, and clones that share nothing with their source.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/ini/IniHandler.h"
#include "core/ini/IniSerializers.h"
#include "core/util/ReferenceHolder.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/StdUVGen.h"
#include "tests/material/StrokeFixture.h"

namespace {

using shadetest::ColorNear;
using shadetest::TestConstantMap;
using shadetest::TestShadeContext;
using stroketest::FakeUVGen;
using stroketest::StrokeIniGuard;
using K = Kvo3Stroke;

class Kvo3StrokeTest : public stroketest::StrokeFixture {};

// A curve point with zero in and out tangents; the flags default to a Bezier corner.
CurvePoint Pt(float x, float y, int flags = kCurvePointBezier | kCurvePointCorner) {
  return CurvePoint(Point2(x, y), Point2(), Point2(), flags);
}

// The built-in damp curve: a straight fall from (0, 1) to (1, 0), both ends locked in x, a 128-entry table.
testing::AssertionResult IsDefaultFall(ICurveCtl* ctl) {
  // A null control or a missing curve gives a failure instead of a crash.
  ICurve* c = ctl ? ctl->GetControlCurve(0) : nullptr;
  if (!c) return testing::AssertionFailure() << "no curve";
  const std::vector<CurvePoint>& p = c->Points();
  if (p.size() != 2) return testing::AssertionFailure() << p.size() << " points";
  if (!(p[0].p == Point2(0.0f, 1.0f)) || !(p[1].p == Point2(1.0f, 0.0f)))
    return testing::AssertionFailure() << "points (" << p[0].p.x << ", " << p[0].p.y << "), (" << p[1].p.x << ", "
                                       << p[1].p.y << ")";
  for (const CurvePoint& q : p) {
    // Every point must be locked in x; with exactly two points these are the two ends.
    if (!(q.flags & kCurvePointLockedX)) return testing::AssertionFailure() << "flags " << q.flags;
  }
  if (c->GetLookupTableSize() != 128) return testing::AssertionFailure() << "table " << c->GetLookupTableSize();
  return testing::AssertionSuccess();
}

TEST_F(Kvo3StrokeTest, ANewStrokeMapsInScreenSpaceAndItsCurvesFallFromOneToZero) {
  // The guard named noFile keeps the built-in curves, not stored ones, as the expected result.
  StrokeIniGuard noFile;
  Kvo3Stroke* s = NewStroke();
  EXPECT_EQ(s->ClassID(), Class_ID(0x20101757, 0x081401A0));
  EXPECT_EQ(s->SuperClassID(), static_cast<SClass_ID>(0xC10));
  EXPECT_EQ(s->NumRefs(), 9);
  // References 0 to 4 are the five blocks in block order, and each is also found by its block ID.
  for (int b = 0; b < 5; ++b) {
    ASSERT_NE(s->GetParamBlock(b), nullptr) << b;
    EXPECT_EQ(s->GetReference(b), s->GetParamBlock(b));
    EXPECT_EQ(s->GetParamBlockByID(static_cast<BlockID>(b)), s->GetParamBlock(b));
  }
  EXPECT_EQ(s->GetSubTexmap(0), nullptr);

  auto* uv = dynamic_cast<StdUVGen*>(s->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(s->GetReference(K::kUVGenRef), uv);
  EXPECT_EQ(uv->GetSlotType(), kMapSlotEnvironment);
  // A new stroke's generator starts with screen environment mapping, no clipping and no blur.
  EXPECT_EQ(uv->GetCoordMapping(), kUVMapScreenEnv);
  EXPECT_EQ(uv->GetClipFlag(), 0);
  EXPECT_EQ(uv->GetBlur(0), 0.0f);
  EXPECT_EQ(uv->GetBlurOffs(0), 0.0f);

  ICurveCtl* curves[2] = {s->SizeCurveCtl(), s->AlphaCurveCtl()};
  // The two controls must be distinct objects so editing one curve never moves the other.
  EXPECT_NE(curves[0], curves[1]);
  for (int k = 0; k < 2; ++k) {
    ICurveCtl* ctl = curves[k];
    ASSERT_NE(ctl, nullptr) << k;
    // The alpha control's reference index follows the size control's directly.
    EXPECT_EQ(s->GetReference(K::kSizeCurveRef + k), ctl);
    EXPECT_EQ(ctl->ClassID(), CURVE_CONTROL_CLASS_ID);
    EXPECT_EQ(ctl->GetCCFlags(), 527u);
    EXPECT_EQ(ctl->GetNumCurves(), 1);
    EXPECT_TRUE(ctl->GetDisplayMode()[0]);
    EXPECT_FALSE(ctl->GetDisplayMode()[1]);
    EXPECT_EQ(ctl->GetXMin(), 0.0f);
    EXPECT_EQ(ctl->GetXMax(), 1.0f);
    EXPECT_EQ(ctl->GetYMin(), 0.0f);
    EXPECT_EQ(ctl->GetYMax(), 1.0f);
    // The stroke itself supplies both controls' resources.
    EXPECT_EQ(ctl->GetResourceMaker(), static_cast<ResourceMakerCallback*>(s));
    EXPECT_TRUE(IsDefaultFall(ctl)) << k;
  }
}

TEST_F(Kvo3StrokeTest, DampCurvesComeFromTheDefaultsFileWhenItHoldsThem) {
  struct Case {
    const char* section;
    bool sizeFromFile;
  };
  // The alpha section's name is spelled so in stored files.
  for (const Case& c : {Case{"StrokeDampSizeCurve", true}, Case{"StrokeDampAlphaCureve", false}}) {
    SCOPED_TRACE(c.section);
    StrokeIniGuard file;
    {
      // The store and source curve are closed before the stroke is made, so the stroke reads only
      // what was saved.
      ICurveCtl source;
      ASSERT_TRUE(source.GetControlCurve(0)->SetPoints(0, {Pt(0, 0.5f), Pt(0.5f, 1), Pt(1, 0.2f)}));
      StrokeIniHandler store;
      SaveCurveToIni(&store, c.section, source.GetControlCurve(0), "");
    }
    Kvo3Stroke* s = NewStroke();
    ICurveCtl* fromFile = c.sizeFromFile ? s->SizeCurveCtl() : s->AlphaCurveCtl();
    // Only the section written in this case is in the file, so the other curve must still be the
    // built-in fall.
    ICurveCtl* builtIn = c.sizeFromFile ? s->AlphaCurveCtl() : s->SizeCurveCtl();
    const std::vector<CurvePoint>& p = fromFile->GetControlCurve(0)->Points();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].p, Point2(0.0f, 0.5f));
    EXPECT_EQ(p[1].p, Point2(0.5f, 1.0f));
    EXPECT_EQ(p[2].p, Point2(1.0f, 0.2f));
    EXPECT_TRUE(IsDefaultFall(builtIn));

    // The editor's reset of a curve goes back to the file's curve and fits the view to it.
    ASSERT_TRUE(fromFile->GetControlCurve(0)->SetPoints(0, {Pt(0, 0.1f), Pt(1, 0.1f)}));
    fromFile->ResetCurve(0);
    // After the reset the curve has the file's three points again and the view fits their y range,
    // 0.2 to 1.
    EXPECT_EQ(fromFile->GetControlCurve(0)->GetNumPts(), 3);
    EXPECT_EQ(fromFile->GetViewYMin(), 0.2f);
    EXPECT_EQ(fromFile->GetViewYMax(), 1.0f);
  }
}

// Keeps the definitions of the stored-default blocks (damp size, damp alpha, colour range) and puts them back.
class StrokeDefaultsSnapshot {
 public:
  StrokeDefaultsSnapshot() {
    for (int b : kBlocks) {
      ParamBlockDesc2* d = theKvo3StrokeBlockDescs[b].get();
      // Whole ParamDef copies go into one flat list in block then index order; the destructor
      // walks the same order with k and restores def, msDefault and curDefault.
      for (int i = 0; i < d->Count(); ++i) saved_.push_back(*d->GetParamDefByIndex(i));
    }
  }
  ~StrokeDefaultsSnapshot() {
    size_t k = 0;
    for (int b : kBlocks) {
      ParamBlockDesc2* d = theKvo3StrokeBlockDescs[b].get();
      for (int i = 0; i < d->Count(); ++i, ++k) {
        ParamDef* def = d->GetParamDefByIndex(i);
        def->def = saved_[k].def;
        def->msDefault = saved_[k].msDefault;
        def->curDefault = saved_[k].curDefault;
      }
    }
  }

 private:
  // Only these three blocks take stored defaults, so only they need restoring.
  static constexpr int kBlocks[3] = {K::kDampSizeBlock, K::kDampAlphaBlock, K::kColorModBlock};
  std::vector<ParamDef> saved_;
};

TEST_F(Kvo3StrokeTest, UserDefaultsOfTheStoredBlocksApplyToStrokesMadeAfterwards) {
  StrokeIniGuard file;
  StrokeDefaultsSnapshot restore;
  // Made before the defaults are loaded, so it keeps the old values.
  Kvo3Stroke* before = NewStroke();
  {
    StrokeIniHandler store;
    ASSERT_TRUE(store.Write("StrokeColorRange", "colorModType", "1"));
    ASSERT_TRUE(store.Write("StrokeColorRange", "colorModR", "25"));
    ASSERT_TRUE(store.Write("StrokeColorRange", "colorModB", "150"));  // beyond the range: clamped
    ASSERT_TRUE(store.Write("StrokeDampSize", "dampSizeRandom", "40"));
    ASSERT_TRUE(store.Write("StrokeDampAlpha", "dampAlphaEnable", "1"));
    // The basic block keeps no stored defaults.
    ASSERT_TRUE(store.Write("StrokeBasic", "strokeWidth", "9"));
  }
  // Written values take effect only when the defaults are loaded; strokes made before stay as they
  // are.
  LoadStrokeIniDefaults();

  Kvo3Stroke* after = NewStroke();
  IParamBlock2* mod = Block(after, K::kColorModBlock);
  EXPECT_EQ(mod->GetInt(K::kColorModType), 1);
  EXPECT_FLOAT_EQ(mod->GetFloat(K::kColorModR), 25.0f);
  EXPECT_FLOAT_EQ(mod->GetFloat(K::kColorModG), 0.0f);
  EXPECT_FLOAT_EQ(mod->GetFloat(K::kColorModB), 100.0f);
  EXPECT_FLOAT_EQ(Block(after, K::kDampSizeBlock)->GetFloat(K::kDampRandom), 40.0f);
  EXPECT_EQ(Block(after, K::kDampAlphaBlock)->GetInt(K::kDampEnable), 1);
  // The written width of 9 in the basic section is ignored and the compiled 5 holds.
  EXPECT_FLOAT_EQ(Block(after, K::kBasicBlock)->GetFloat(K::kWidth), 5.0f);
  // The cache holds the colour range as a fraction: 25 / 100 = 0.25.
  EXPECT_FLOAT_EQ(Updated(after).colorModR, 0.25f);
  EXPECT_EQ(Updated(after).colorJitter, 1);

  EXPECT_EQ(Block(before, K::kColorModBlock)->GetInt(K::kColorModType), 0) << "an existing stroke keeps its values";
  EXPECT_FLOAT_EQ(Block(before, K::kColorModBlock)->GetFloat(K::kColorModR), 0.0f);
  EXPECT_FLOAT_EQ(Block(before, K::kDampSizeBlock)->GetFloat(K::kDampRandom), 0.0f);
  // Reset rebuilds the existing stroke from the current defaults.
  before->Reset();
  EXPECT_FLOAT_EQ(Block(before, K::kColorModBlock)->GetFloat(K::kColorModR), 25.0f) << "a reset takes the defaults";
}

TEST_F(Kvo3StrokeTest, UpdateCachesScaledValuesAndDerivedTerms) {
  struct Case {
    const char* name;
    float length, hSpace, width, vSpace, anti, lengthRnd, widthRnd, angleRnd;
    float W, H, F, k, Mx, My;
  };
  const float far = -8.1f / 5.05f;
  // By the table, H is vSpace + 2w and k is 1 + 0.0075 anti (1.75 at 100, 8.5 at 1000); in the
  // margins e is (1 + lengthRnd/100)/2 and b is w k (1 + widthRnd/100). First row: 30 less (1 -
  // 0.5) x 5 gives W 27.5. Random row: e 1, b 5 x 1 x 1.5 = 7.5, so Mx 10 + 7.5 = 17.5 and My sin
  // 30 x 10 + 7.5 = 12.5.
  const Case cases[] = {
      // W = L + hspace + 2w, less (1 - w/L) w while w < L; margins e L + b and sin(angleRnd / 2) e L + b.
      {"short of the width", 10, 10, 5, 10, 0, 0, 0, 0, 27.5f, 20, 0.9f, 1, 10, 5},
      {"dots", 0, 10, 5, 10, 0, 0, 0, 0, 20, 20, 0.9f, 1, 5, 5},
      {"length equals width", 5, 10, 5, 4, 0, 0, 0, 0, 25, 14, 0.9f, 1, 7.5f, 5},
      {"long and thin", 100, 0, 1, 0, 0, 0, 0, 0, 101.01f, 2, 0.9f, 1, 51, 1},
      {"soft", 0, 10, 5, 10, 100, 0, 0, 0, 20, 20, 0, 1.75f, 8.75f, 8.75f},
      {"softer than soft", 0, 10, 5, 10, 1000, 0, 0, 0, 20, 20, far, 8.5f, 42.5f, 42.5f},
      {"random length, width, angle", 10, 10, 5, 10, 0, 100, 50, 60, 27.5f, 20, 0.9f, 1, 17.5f, 12.5f},
  };
  Kvo3Stroke* s = NewStroke();
  // One stroke is reused, so each row sets all eight inputs rather than relying on the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBasic(s, K::kLength, c.length);
    SetBasic(s, K::kHSpace, c.hSpace);
    SetBasic(s, K::kWidth, c.width);
    SetBasic(s, K::kVSpace, c.vSpace);
    SetBasic(s, K::kAnti, c.anti);
    SetBasic(s, K::kLengthRnd, c.lengthRnd);
    SetBasic(s, K::kWidthRnd, c.widthRnd);
    SetBasic(s, K::kAngleRnd, c.angleRnd);
    const StrokeSettings& st = Updated(s);
    EXPECT_NEAR(st.cellW, c.W, 1e-4f);
    EXPECT_NEAR(st.cellH, c.H, 1e-5f);
    EXPECT_NEAR(st.softStart, c.F, 1e-6f);
    EXPECT_NEAR(st.widthFactor, c.k, 1e-6f);
    EXPECT_NEAR(st.marginX, c.Mx, 1e-4f);
    EXPECT_NEAR(st.marginY, c.My, 1e-4f);
  }

  // Scalings: alpha and colour ranges to fractions, damp randoms x 0.02; percentages and spans stay as set.
  SetBasic(s, K::kAlpha, 50);
  SetBasic(s, K::kMapOpacity, 40);
  SetInt(s, K::kBasicBlock, K::kBlend, 7);
  SetBasic(s, K::kAngle, -30);
  Set(s, K::kCoordExtBlock, K::kRandomU, 12);
  Set(s, K::kCoordExtBlock, K::kZScaleEnd, 800);
  Set(s, K::kDampSizeBlock, K::kDampRandom, 50);
  Set(s, K::kDampAlphaBlock, K::kDampRandom, 25);
  Set(s, K::kColorModBlock, K::kColorModG, 30);
  const StrokeSettings& st = Updated(s);
  EXPECT_FLOAT_EQ(st.alpha, 0.5f);
  EXPECT_FLOAT_EQ(st.mapOpacity, 40.0f);
  EXPECT_EQ(st.blend, 7);
  EXPECT_NEAR(st.cosA, std::sqrt(3.0f) / 2, 1e-6f);
  EXPECT_NEAR(st.sinA, -0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(st.randomU, 12.0f);
  // zScaleStart is not set here; its expected 100 is the value a new stroke starts with.
  EXPECT_FLOAT_EQ(st.zScaleStart, 100.0f);
  EXPECT_FLOAT_EQ(st.zScaleEnd, 800.0f);
  EXPECT_FLOAT_EQ(st.dampSizeRandom, 1.0f);
  EXPECT_FLOAT_EQ(st.dampAlphaRandom, 0.5f);
  EXPECT_FLOAT_EQ(st.colorModG, 0.3f);
  EXPECT_EQ(st.colorJitter, 1);

  // Scripts write past the ranges: the cache holds every value to its parameter's range, so the cells stay
  // bounded (a width randomness of 1e9 or a negative length would make samples visit endless cells).
  SetBasic(s, K::kWidth, 0);
  SetBasic(s, K::kHSpace, -5);
  SetBasic(s, K::kVSpace, -5);
  SetBasic(s, K::kLength, -20);
  SetBasic(s, K::kWidthRnd, 1e9f);
  SetBasic(s, K::kAnti, 1e9f);
  SetBasic(s, K::kAngle, std::numeric_limits<float>::quiet_NaN());
  const StrokeSettings& clamped = Updated(s);
  EXPECT_FLOAT_EQ(clamped.width, 0.1f);
  EXPECT_EQ(clamped.hSpace, 0.0f);
  EXPECT_EQ(clamped.vSpace, 0.0f);
  EXPECT_EQ(clamped.length, 0.0f);
  EXPECT_EQ(clamped.widthRnd, 100.0f);
  EXPECT_EQ(clamped.anti, 1000.0f);
  EXPECT_EQ(clamped.angle, 0.0f) << "a value that is no number takes the default";
  // With width held to 0.1 and spacing and length to 0, each cell is 2 x 0.1 = 0.2 wide and high.
  EXPECT_NEAR(clamped.cellW, 0.2f, 1e-6f);
  EXPECT_NEAR(clamped.cellH, 0.2f, 1e-6f);
}

TEST_F(Kvo3StrokeTest, OriginOneHoldsOnlyForEnvironmentCoordinates) {
  Kvo3Stroke* s = NewStroke();
  SetInt(s, K::kCoordExtBlock, K::kOrigin, 1);
  // The cached origin follows the slot both ways, while the block's own value never changes.
  EXPECT_EQ(Updated(s).origin, 1);
  auto* uv = dynamic_cast<StdUVGen*>(s->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  uv->InitSlotType(kMapSlotTexture);
  EXPECT_EQ(Updated(s).origin, 0);
  EXPECT_EQ(Block(s, K::kCoordExtBlock)->GetInt(K::kOrigin), 1) << "the parameter itself is kept";
  uv->InitSlotType(kMapSlotEnvironment);
  EXPECT_EQ(Updated(s).origin, 1);
}

TEST_F(Kvo3StrokeTest, AnUpdateInsideTheValidityReadsNothingAndAnyChangeEmptiesIt) {
  Kvo3Stroke* s = NewStroke();
  auto* map = new TestConstantMap;  // its update count shows whether an update read the stroke's parts
  map->validity = Interval(-5, 10);
  // The map's validity is narrower than FOREVER, so it bounds the stroke's.
  s->SetSubTexmap(0, map);

  Interval valid = FOREVER;
  s->Update(0, valid);
  EXPECT_EQ(valid, Interval(-5, 10)) << "the caller's validity narrows to the stroke's";
  EXPECT_EQ(s->Validity(0), Interval(-5, 10));
  const int first = map->updates;
  EXPECT_EQ(first, 1);
  s->Update(3, valid);
  EXPECT_EQ(map->updates, first) << "a time inside the interval reads nothing";
  s->Update(20, valid);
  EXPECT_EQ(map->updates, first + 1) << "a time outside it reads again";

  struct Change {
    BlockID block;
    ParamID id;
    float value;
    // Pointer to the cached member, so one loop checks each block's change against its own field.
    float StrokeSettings::*cached;
    float expected;
  };
  // The expected values trace the scalings: damp randoms 10 x 0.02 = 0.2 and 20 x 0.02 = 0.4,
  // colour range 40 / 100 = 0.4; randomV and width are cached as set.
  const Change changes[] = {
      {K::kCoordExtBlock, K::kRandomV, 7, &StrokeSettings::randomV, 7},
      {K::kBasicBlock, K::kWidth, 3, &StrokeSettings::width, 3},
      {K::kDampSizeBlock, K::kDampRandom, 10, &StrokeSettings::dampSizeRandom, 0.2f},
      {K::kDampAlphaBlock, K::kDampRandom, 20, &StrokeSettings::dampAlphaRandom, 0.4f},
      {K::kColorModBlock, K::kColorModB, 40, &StrokeSettings::colorModB, 0.4f},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.block);
    const int n = map->updates;
    Updated(s);
    // An Updated with no change must not read the map, so the later n + 1 comes from the change
    // alone.
    ASSERT_EQ(map->updates, n);
    Set(s, c.block, c.id, c.value);
    EXPECT_FLOAT_EQ(Updated(s).*c.cached, c.expected);
    EXPECT_EQ(map->updates, n + 1);
  }

  // The generator, a curve and the map empty it too.
  int n = map->updates;
  // Changing the generator, and then a curve point, must each cost one more map update.
  dynamic_cast<StdUVGen*>(s->GetTheUVGen())->SetUOffs(0.25f, 0);
  Updated(s);
  EXPECT_EQ(map->updates, ++n);
  const CurvePoint lower = Pt(0, 0.5f);
  ASSERT_TRUE(s->SizeCurveCtl()->GetControlCurve(0)->SetPoint(0, 0, &lower, FALSE));
  Updated(s);
  EXPECT_EQ(map->updates, ++n);
}

TEST_F(Kvo3StrokeTest, TheZoneRoadCachesTheColourPerSampleAndAppliesTheAlphaEveryTime) {
  Kvo3Stroke* s = NewStroke();
  FakeUVGen* uv = GiveFakeUVGen(s);
  SetColor(s, Color(1.0f, 0.5f, 0.25f));
  SetBasic(s, K::kAlpha, 50);
  SetInt(s, K::kBasicBlock, K::kBlend, 7);
  Updated(s);
  // Width 5, dots: the stroke of cell (0, 0) is centred at (10, 10) of stroke space with half-width 5 and its
  // coverage is one half at 0.95 of the half-width. Without a global context, (u, v) is 480 (u - 0.5, 0.5 - v).
  uv->u = 0.5f + 10.0f / 480.0f;
  // 480 (0.5 - v) = 14.75 puts the sample 4.75 from the centre at 10, which is 0.95 of the
  // half-width 5.
  uv->v = 0.5f - 14.75f / 480.0f;

  TestShadeContext sc;
  // Two calls on the same context: the first fills sc.colorCache, the second must take the colour
  // from it without evaluating the generator again.
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const ZoneStrokeSample r = s->EvalForZone(sc, 3, 1.0f);
    EXPECT_EQ(uv->evals, 1) << "the second call takes the cached colour";
    EXPECT_TRUE(ColorNear(r.color, Color(1.0f, 0.5f, 0.25f))) << "not premultiplied";
    EXPECT_NEAR(r.alpha, 0.25f, 1e-4f) << "coverage one half times alpha one half, every time";
    EXPECT_EQ(r.blend, 7);
    ASSERT_EQ(sc.colorCache.count(s), 1u);
    EXPECT_NEAR(sc.colorCache[s].a, 0.5f, 1e-4f) << "the cache holds the coverage before the alpha";
  }
  // The generator saw the stroke's own context, with frame step 3 and scale 1 from the call.
  EXPECT_TRUE(uv->lastWasStrokeContext);
  EXPECT_EQ(uv->lastFrameStep, 3);
  EXPECT_EQ(uv->lastScale, 1.0f);

  // The frame step and scale reach the pattern: with every randomness on, the zone's answer is the pattern's at
  // that step and scale.
  SetBasic(s, K::kHRnd, 100);
  SetBasic(s, K::kVRnd, 100);
  SetBasic(s, K::kAngleRnd, 90);
  SetBasic(s, K::kWidthRnd, 60);
  Set(s, K::kCoordExtBlock, K::kRandomU, 0.3f);
  Set(s, K::kCoordExtBlock, K::kRandomV, 0.2f);
  Updated(s);
  int covered = 0, differs = 0;
  // Forty samples on a diagonal, each with a fresh context so no cached colour from an earlier
  // sample is reused.
  for (int k = 0; k < 40; ++k) {
    uv->u = 0.3f + 0.01f * static_cast<float>(k);
    uv->v = 0.45f + 0.003f * static_cast<float>(k);
    TestShadeContext fresh;
    const ZoneStrokeSample r = s->EvalForZone(fresh, 17, 0.5f);
    const AColor expected = s->EvalStroke(fresh, uv->u, uv->v, 17, 0.5f);
    EXPECT_TRUE(ColorNear(r.color, Color(expected.r, expected.g, expected.b))) << k;
    // Exact equality: the zone result must be the pattern's coverage times the alpha of 0.5 set
    // above.
    EXPECT_EQ(r.alpha, expected.a * 0.5f) << k;
    EXPECT_TRUE(uv->lastWasStrokeContext);
    covered += expected.a > 0.0f ? 1 : 0;
    differs += s->EvalStroke(fresh, uv->u, uv->v, 0, 1.0f).a != expected.a ? 1 : 0;
  }
  // covered rules out a run in which no sample hits a stroke; differs shows that step 17 at scale
  // 0.5 gives other coverage than step 0 at scale 1 somewhere.
  EXPECT_GT(covered, 0);
  EXPECT_GT(differs, 0);
}

TEST_F(Kvo3StrokeTest, TheTextureRoadIsPremultipliedAndItsMonoIsTheClampedMean) {
  Kvo3Stroke* s = NewStroke();
  SetColor(s, Color(1.0f, 0.5f, 0.25f));
  Updated(s);
  // Screen coordinates through the stroke's own generator; no global context, so no aspect.
  TestShadeContext sc;
  // The same point as in the zone test, but reached through sc.screenUV and the stroke's own
  // screen-mapped generator.
  sc.screenUV = Point2(0.5f + 10.0f / 480.0f, 0.5f - 14.75f / 480.0f);
  const AColor c = s->EvalColor(sc);
  EXPECT_NEAR(c.a, 0.5f, 1e-3f);
  EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), Color(1.0f, 0.5f, 0.25f) * c.a, 1e-6f));
  // Mono is the mean of the premultiplied channels: (1 + 0.5 + 0.25) x a / 3, about 0.29 at a =
  // 0.5.
  EXPECT_NEAR(s->EvalMono(sc), (1.0f + 0.5f + 0.25f) * c.a / 3.0f, 1e-5f);

  sc.screenUV = Point2(0.5f, 0.5f);  // between four dots
  const AColor none = s->EvalColor(sc);
  EXPECT_EQ(none.r, 0.0f);
  EXPECT_EQ(none.g, 0.0f);
  EXPECT_EQ(none.b, 0.0f);
  EXPECT_EQ(none.a, 0.0f);
  EXPECT_EQ(s->EvalMono(sc), 0.0f);

  // A solid stroke over a map brighter than white: each channel is clamped before the mean.
  SetBasic(s, K::kWidth, 100);
  // Width 100 covers this point fully, so the map's colour comes through: 3, 0.5 and -1 clamp to
  // 1, 0.5 and 0, mean 0.5.
  s->SetSubTexmap(0, new TestConstantMap(AColor(3.0f, 0.5f, -1.0f, 1.0f)));
  Updated(s);
  EXPECT_NEAR(s->EvalMono(sc), (1.0f + 0.5f + 0.0f) / 3.0f, 1e-6f);
}

TEST_F(Kvo3StrokeTest, NormalPerturbationFollowsTheGeneratorsSlopes) {
  Kvo3Stroke* s = NewStroke();
  GiveFakeUVGen(s);
  Updated(s);
  TestShadeContext sc;
  const Point3 n = s->EvalNormalPerturb(sc);
  EXPECT_NEAR(n.x, 0.02f, 1e-7f);
  EXPECT_NEAR(n.y, 0.04f, 1e-7f);
  EXPECT_EQ(n.z, 0.0f);
}

TEST_F(Kvo3StrokeTest, AClonesPartsAreItsOwnAndOutliveTheSource) {
  // The source is held only by this holder so it can be deleted partway through; the clone is
  // passed to Keep.
  auto sourceHolder = std::make_unique<ReferenceHolder>();
  auto* source = static_cast<Kvo3Stroke*>(static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE)));
  sourceHolder->SetSingle(source);
  SetBasic(source, K::kWidth, 7);
  Set(source, K::kColorModBlock, K::kColorModR, 15);
  dynamic_cast<StdUVGen*>(source->GetTheUVGen())->SetUOffs(0.25f, 0);
  ASSERT_TRUE(source->SizeCurveCtl()->GetControlCurve(0)->SetPoints(0, {Pt(0, 0.6f), Pt(1, 0.3f)}));

  auto* clone = Keep(dynamic_cast<Kvo3Stroke*>(CloneRefHierarchy(source)));
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone, source);
  EXPECT_EQ(clone->GetSubTexmap(0), nullptr) << "no map in, no map out";
  for (int b = 0; b < 5; ++b) {
    ASSERT_NE(clone->GetParamBlock(b), nullptr);
    // Every block is a new object, not shared with the source.
    EXPECT_NE(clone->GetParamBlock(b), source->GetParamBlock(b)) << b;
  }
  EXPECT_FLOAT_EQ(Block(clone, K::kBasicBlock)->GetFloat(K::kWidth), 7.0f);
  EXPECT_FLOAT_EQ(Block(clone, K::kColorModBlock)->GetFloat(K::kColorModR), 15.0f);
  auto* uv = dynamic_cast<StdUVGen*>(clone->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  // The generator is a separate object that carries the source's offset and mapping.
  EXPECT_NE(uv, source->GetTheUVGen());
  EXPECT_EQ(uv->GetUOffs(0), 0.25f);
  EXPECT_EQ(uv->GetCoordMapping(), kUVMapScreenEnv);
  ICurveCtl* size = clone->SizeCurveCtl();
  ICurveCtl* alpha = clone->AlphaCurveCtl();
  ASSERT_NE(size, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_NE(size, source->SizeCurveCtl());
  EXPECT_NE(alpha, source->AlphaCurveCtl());
  EXPECT_EQ(size->GetControlCurve(0)->Points(), source->SizeCurveCtl()->GetControlCurve(0)->Points());
  // The clone, not the source, is each control's resource maker.
  EXPECT_EQ(size->GetResourceMaker(), static_cast<ResourceMakerCallback*>(clone));
  EXPECT_EQ(alpha->GetResourceMaker(), static_cast<ResourceMakerCallback*>(clone));

  // The clone's editor resets the clone's curve, not the source's.
  size->ResetCurve(0);
  EXPECT_TRUE(IsDefaultFall(size));
  // The source's first point is still its own (0, 0.6), so the reset touched only the clone.
  EXPECT_EQ(source->SizeCurveCtl()->GetControlCurve(0)->Points()[0].p, Point2(0.0f, 0.6f));

  // With the source gone the clone's controls still answer to the clone.
  sourceHolder.reset();
  // The alpha curve is changed and reset after the source is gone, and the reset must still give
  // the built-in fall.
  ASSERT_TRUE(alpha->GetControlCurve(0)->SetPoints(0, {Pt(0, 0.2f), Pt(1, 0.2f)}));
  alpha->ResetCurve(0);
  EXPECT_TRUE(IsDefaultFall(alpha));
  // Width 7, copied at clone time, is still what the clone caches after the source's deletion.
  EXPECT_FLOAT_EQ(Updated(clone).width, 7.0f);

  // A map is cloned with the stroke.
  Kvo3Stroke* mapped = NewStroke();
  // A stroke with a map checks the other case: the map is cloned, not shared, and keeps its name.
  mapped->SetSubTexmap(0, new kvo3mtltest::TestMap("m"));
  auto* mappedClone = Keep(dynamic_cast<Kvo3Stroke*>(CloneRefHierarchy(mapped)));
  ASSERT_NE(mappedClone->GetSubTexmap(0), nullptr);
  EXPECT_NE(mappedClone->GetSubTexmap(0), mapped->GetSubTexmap(0));
  EXPECT_EQ(mappedClone->GetSubTexmap(0)->GetName(), CStr("m"));
}

TEST_F(Kvo3StrokeTest, ACurveControlDeletedUnderTheStrokeLeavesItsSlotEmpty) {
  Kvo3Stroke* s = NewStroke();
  // Size damping is switched on first, so the coverage below shows the damping is skipped rather
  // than merely off.
  SetInt(s, K::kDampSizeBlock, K::kDampEnable, 1);
  Updated(s);
  ASSERT_TRUE(s->SizeCurveCtl()->DeleteMe() == REF_SUCCEED);
  // Deleting the control clears both the stroke's pointer and its reference slot, while the alpha
  // control stays.
  EXPECT_EQ(s->SizeCurveCtl(), nullptr);
  EXPECT_EQ(s->GetReference(K::kSizeCurveRef), nullptr);
  // Without its curve the size damping is skipped: the dot keeps its full width.
  EXPECT_NEAR(s->StrokeCoverage(0, Point2(12.5f, 10.0f), 0, 0, 777), 1.0f, 1e-6f);
  EXPECT_NE(s->AlphaCurveCtl(), nullptr);
}

}  // namespace
