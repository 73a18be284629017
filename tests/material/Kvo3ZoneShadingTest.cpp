// The gradation zone's shading: its update cache, the membership weight of a light intensity (plain and box
// filtered), the viewport area, its colour and colour map, how its colour is laid over another, and stroke
// compositing. Expected values are worked out by hand in the comments.

#include "material/Kvo3Zone.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/sdk/Texmap.h"
#include "material/ZoneStrokeSource.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

using shadetest::ColorNear;
using shadetest::TestConstantMap;
using shadetest::TestShadeContext;

// A stroke of the plug-in's kind: answers through the zone's stroke seam and records what the zone passed.
class SeamStroke : public Texmap, public ZoneStrokeSource {
 public:
  // Every evaluation returns this fixed sample, whatever the context.
  SeamStroke(Color c, float alpha, int blend) { sample = {c, alpha, blend}; }
  // Records the frame step and stroke scale the zone passes; the shade context is ignored.
  ZoneStrokeSample EvalForZone(ShadeContext&, int frameStep, float strokeScale) override {
    lastStep = frameStep;
    lastScale = strokeScale;
    return sample;
  }
  ZoneStrokeSample sample;
  // A value of -1 means the zone never evaluated this stroke.
  int lastStep = -1;
  float lastScale = -1.0f;
};

class Kvo3ZoneShadingTest : public Kvo3MtlFixture {
 protected:
  // A held zone over [lo, hi] percent, updated at time 0.
  Kvo3Zone* Zone(float lo, float hi, const Color& c = Color(0.5f, 0.5f, 0.5f)) {
    // Keep holds the zone alive for the test, and Refresh caches its block before any shading.
    Kvo3Zone* z = Keep(NewZone(lo, hi, c));
    Refresh(z);
    return z;
  }
  // Updates at time 0 and drops the narrowed validity, which these tests do not check.
  static void Refresh(Kvo3Zone* z) {
    Interval valid = FOREVER;
    z->Update(0, valid);
  }
  // Gives the zone these strokes (index 0 first; null for an empty entry) with these enable flags.
  static void GiveStrokes(Kvo3Zone* z, std::vector<Texmap*> strokes, std::vector<int> flags) {
    Tab<ReferenceTarget*> list;
    for (Texmap* s : strokes) {
      ReferenceTarget* r = s;
      list.Append(1, &r);
    }
    // Flags are set after the list, by index, with the value as the third argument. A shorter flag
    // list leaves the remaining entries as they are.
    ASSERT_TRUE(z->setStroke(list));
    for (size_t i = 0; i < flags.size(); ++i)
      ZoneBlock(z)->SetValue(Kvo3Zone::kStrokeEnable, 0, flags[i], static_cast<int>(i));
    // Refreshes so the cached enable flags match the block.
    Refresh(z);
  }
};

TEST_F(Kvo3ZoneShadingTest, UpdateCachesTheBlockAndUpdatesTheMapsInUse) {
  // The last argument is the stored ID: ID 3 gives zone index 2 below.
  Kvo3Zone* z = Keep(NewZone(25.0f, 62.5f, Color(0.1f, 0.2f, 0.3f), 3));
  auto* colorMap = new TestConstantMap;
  // The map holds only over times 0 to 100, so an update must narrow the validity to that
  // interval.
  colorMap->validity = Interval(0, 100);
  z->SetSubTexmap(0, colorMap);
  auto* on = new TestConstantMap;
  auto* off = new TestConstantMap;
  GiveStrokes(z, {on, off}, {1, 0});
  IParamBlock2* b = ZoneBlock(z);
  // Switched off, yet the update below still caches everything.
  b->SetValue(Kvo3Zone::kEnable, 0, 0);
  // Counts are taken after GiveStrokes, since its Refresh already updated these maps once.
  const int colorUpdates = colorMap->updates;
  const int onUpdates = on->updates;

  Interval valid = FOREVER;
  z->Update(50, valid);
  EXPECT_EQ(z->ZoneIndex(), 2);
  // Percent becomes a fraction: 25 gives 0.25 and 62.5 gives 0.625.
  EXPECT_FLOAT_EQ(z->MinPos(), 0.25f);
  EXPECT_FLOAT_EQ(z->MaxPos(), 0.625f);
  EXPECT_FALSE(z->Enabled());
  EXPECT_EQ(z->StrokeEnabled(0), 1);
  EXPECT_EQ(z->StrokeEnabled(1), 0);
  EXPECT_EQ(z->StrokeEnabled(2), 0) << "outside the list";
  EXPECT_TRUE(valid == Interval(0, 100)) << "the colour map holds only there";
  EXPECT_EQ(colorMap->updates, colorUpdates + 1);
  EXPECT_EQ(on->updates, onUpdates + 1);
  EXPECT_EQ(off->updates, 0) << "a disabled stroke is not updated";

  valid = FOREVER;
  // Time 80 lies inside the cached interval of 0 to 100.
  z->Update(80, valid);
  EXPECT_EQ(colorMap->updates, colorUpdates + 1) << "nothing is read again while the cache holds";
  EXPECT_TRUE(valid == Interval(0, 100));

  // Writing the block empties the cache, so the update at the same time 80 reads 50 % as 0.5.
  b->SetValue(Kvo3Zone::kPosMin, 0, 50.0f);
  z->Update(80, valid);
  EXPECT_FLOAT_EQ(z->MinPos(), 0.5f) << "a change empties the cache";

  // Writes are not clamped to the range, but the shading indexes per-ID tables with the zone index.
  for (int id : {0, 9}) {
    b->SetValue(Kvo3Zone::kId, 0, id);
    z->Update(80, valid);
    // ID 0 gives index 0 and ID 9 gives 7, so the index stays within 0 to 7 whatever the stored
    // ID.
    EXPECT_EQ(z->ZoneIndex(), id == 0 ? 0 : 7) << "ID " << id;
  }
}

// Each case: the zone between its optional neighbours (ranges in percent), an intensity, the filter, the weight.
TEST_F(Kvo3ZoneShadingTest, WeightIsATrapezoidBetweenTheNeighbours) {
  struct Case {
    const char* what;
    std::optional<Range> previous;
    Range zone;
    std::optional<Range> next;
    float x;
    float h;  // 0: unfiltered
    float weight;
  };
  // Ranges are in percent and x is a fraction. Zero width: with the previous zone ending at 0.4,
  // the ramp rises from 0.4 to 0.5, so x = 0.45 gives 0.5. The alone box weight 0.2 is twice the
  // half-width 0.1.
  const Case cases[] = {
      {"alone: full weight far below 0", {}, {0, 100}, {}, -10000.0f, 0, 1},
      {"alone: inside", {}, {0, 100}, {}, 0.5f, 0, 1},
      {"alone: far above 1", {}, {0, 100}, {}, 9999.9f, 0, 1},
      {"alone: the open end stops at 10000", {}, {0, 100}, {}, 10000.0f, 0, 0},
      {"alone, box: the area is the box width", {}, {0, 100}, {}, 0.5f, 0.1f, 0.2f},
      {"alone, box: also far outside", {}, {0, 100}, {}, -50.0f, 0.1f, 0.2f},
      // (0.6 - 0.5) / (0.6 - 0.4) and (0.5 - 0.4) / (0.6 - 0.4)
      {"gap: falling ramp", {}, {0, 40}, Range{60, 100}, 0.5f, 0, 0.5f},
      {"gap: rising ramp", Range{0, 40}, {60, 100}, {}, 0.5f, 0, 0.5f},
      {"gap: the lower zone keeps weight 1 below 0", {}, {0, 40}, Range{60, 100}, -3.0f, 0, 1},
      // falling part over [0.45, 0.55]: u = 0.6 - 0.45, v = 0.6 - 0.55, (u^2 - v^2) / (2 x 0.2) = 0.05
      {"gap, box: falling part", {}, {0, 40}, Range{60, 100}, 0.5f, 0.05f, 0.05f},
      {"gap, box: rising part", Range{0, 40}, {60, 100}, {}, 0.5f, 0.05f, 0.05f},
      {"touching: the lower zone ends before 0.5", {}, {0, 50}, Range{50, 100}, 0.5f, 0, 0},
      {"touching: the upper zone holds 0.5", Range{0, 50}, {50, 100}, {}, 0.5f, 0, 1},
      {"neighbours meet: nothing", Range{0, 50}, {40, 60}, Range{50, 100}, 0.5f, 0, 0},
      {"neighbours meet, box: nothing", Range{0, 50}, {40, 60}, Range{50, 100}, 0.45f, 0.1f, 0},
      {"zero width: 1 at its position", Range{0, 40}, {50, 50}, Range{60, 100}, 0.5f, 0, 1},
      {"zero width: ramp beside it", Range{0, 40}, {50, 50}, Range{60, 100}, 0.45f, 0, 0.5f},
      {"starts at the previous end: no ramp", Range{0, 40}, {40, 100}, {}, 0.4f, 0, 1},
      {"starts at the previous end: nothing below", Range{0, 40}, {40, 100}, {}, 0.39f, 0, 0},
      {"starts at the previous end, box: flat part only", Range{0, 40}, {40, 100}, {}, 0.4f, 0.05f, 0.05f},
      {"ends at the next start, box: flat part only", {}, {0, 60}, Range{60, 100}, 0.6f, 0.05f, 0.05f},
  };
  // Neighbours are built only when a case names them; each case makes fresh, held zones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Zone* previous = c.previous ? Zone(c.previous->lo, c.previous->hi) : nullptr;
    Kvo3Zone* zone = Zone(c.zone.lo, c.zone.hi);
    Kvo3Zone* next = c.next ? Zone(c.next->lo, c.next->hi) : nullptr;
    // Filtering is switched on only for a positive h, which is then the box's half-width.
    const float w = zone->Weight(c.x, c.h > 0.0f, c.h, previous, next);
    EXPECT_NEAR(w, c.weight, 1e-5f);
  }
}

TEST_F(Kvo3ZoneShadingTest, AreaWeighsZonesOnAWarpedAxis) {
  const auto square = [](float p) { return p * p; };
  // Black over [0, 50] and white over [50, 100]: on the eased-out axis w(0.5) = 0.75, on the squared one 0.25.
  Kvo3Zone* low = Zone(0, 50);
  Kvo3Zone* high = Zone(50, 100);
  EXPECT_FLOAT_EQ(low->Area(nullptr, high), 0.75f);
  EXPECT_FLOAT_EQ(high->Area(low, nullptr), 0.25f);
  // On the squared axis w(0.5) = 0.25 goes to the low zone and the remaining 0.75 to the high
  // zone. The two shares sum to 1.
  EXPECT_FLOAT_EQ(low->AreaOnAxis(nullptr, high, square), 0.25f);
  EXPECT_FLOAT_EQ(high->AreaOnAxis(low, nullptr, square), 0.75f);

  // A zone with no neighbours owns the whole axis.
  EXPECT_FLOAT_EQ(Zone(0, 100)->Area(nullptr, nullptr), 1.0f);
  // Between [0, 20] and [80, 100]: w(0.2) = 0.36, w(0.4) = 0.64, w(0.6) = 0.84, w(0.8) = 0.96, so
  // ((0.64 - 0.36) + (0.96 - 0.84)) / 2 + (0.84 - 0.64) = 0.4.
  EXPECT_NEAR(Zone(40, 60)->Area(Zone(0, 20), Zone(80, 100)), 0.4f, 1e-6f);
  EXPECT_EQ(Zone(40, 60)->Area(Zone(0, 50), Zone(50, 100)), 0.0f) << "the neighbours meet";
}

TEST_F(Kvo3ZoneShadingTest, ColourAndMapOfTheZone) {
  TestShadeContext sc;
  const Color zoneColor(0.9f, 0.8f, 0.7f);
  Kvo3Zone* z = Keep(NewZone(0, 100, zoneColor));
  IParamBlock2* b = ZoneBlock(z);
  // Alpha is stored in percent: 40 comes back as 0.4.
  b->SetValue(Kvo3Zone::kAlpha, 0, 40.0f);
  b->SetValue(Kvo3Zone::kBlend, 0, 3);
  // Opacity 50 % scales the map's own alpha.
  b->SetValue(Kvo3Zone::kMapOpacity, 0, 50.0f);

  Refresh(z);
  ZoneColorAndMap r = z->EvalColorAndMap(sc);
  EXPECT_EQ(r.color, zoneColor);
  EXPECT_FLOAT_EQ(r.alpha, 0.4f);
  EXPECT_EQ(r.blend, 3);
  EXPECT_EQ(r.mapColor, zoneColor) << "no map: the zone colour, without weight";
  EXPECT_EQ(r.mapWeight, 0.0f);

  auto* map = new TestConstantMap(AColor(0.2f, 0.4f, 0.6f, 0.5f));
  z->SetSubTexmap(0, map);
  Refresh(z);
  r = z->EvalColorAndMap(sc);
  EXPECT_EQ(r.mapColor, Color(0.2f, 0.4f, 0.6f));
  EXPECT_FLOAT_EQ(r.mapWeight, 0.25f) << "the map's alpha 0.5 times the opacity 50 %";

  // With the map switched off, its weight drops to 0.
  b->SetValue(Kvo3Zone::kMapEnable, 0, 0);
  Refresh(z);
  const int evals = map->evals;
  r = z->EvalColorAndMap(sc);
  EXPECT_EQ(r.mapWeight, 0.0f);
  EXPECT_EQ(map->evals, evals) << "a switched-off map is not evaluated";

  b->SetValue(Kvo3Zone::kMapEnable, 0, 1);
  // A disabled zone reports no alpha and no map weight, even with its map switched on.
  b->SetValue(Kvo3Zone::kEnable, 0, 0);
  Refresh(z);
  r = z->EvalColorAndMap(sc);
  EXPECT_EQ(r.alpha, 0.0f);
  EXPECT_EQ(r.mapWeight, 0.0f);
}

TEST_F(Kvo3ZoneShadingTest, ApplyColorLaysTheZoneColourOverByItsModeAndAlpha) {
  // The colour underneath; each zone colour is (1, 0.5, 0).
  const Color q(0.2f, 0.4f, 0.6f);
  struct Case {
    const char* what;
    int enable;
    int blend;
    float alpha;
    Color result;
  };
  // Normal 50 %: q + 0.5 × ((1, 0.5, 0) - q) = (0.6, 0.45, 0.3). Multiply: (0.2 × 1, 0.4 × 0.5,
  // 0.6 × 0) = (0.2, 0.2, 0). Zero alpha and a disabled zone both leave q.
  const Case cases[] = {
      {"Normal 100 %", 1, 0, 100, {1.0f, 0.5f, 0.0f}},
      {"Normal 50 %: halfway", 1, 0, 50, {0.6f, 0.45f, 0.3f}},
      {"Multiply 100 %", 1, 3, 100, {0.2f, 0.2f, 0.0f}},
      {"Additive 50 %: halfway to (1.2, 0.9, 0.6)", 1, 1, 50, {0.7f, 0.65f, 0.6f}},
      {"transparent", 1, 0, 0, q},
      {"disabled", 0, 0, 100, q},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh zone per case, so no cached state carries over.
    Kvo3Zone* z = Keep(NewZone(0, 100, Color(1.0f, 0.5f, 0.0f)));
    ZoneBlock(z)->SetValue(Kvo3Zone::kEnable, 0, c.enable);
    ZoneBlock(z)->SetValue(Kvo3Zone::kBlend, 0, c.blend);
    ZoneBlock(z)->SetValue(Kvo3Zone::kAlpha, 0, c.alpha);
    Refresh(z);
    EXPECT_TRUE(ColorNear(z->ApplyColor(q), c.result));
  }
}

// Two strokes over a white zone colour: index 1 (number 1, the bottom layer) is black at alpha 0.5, index 0
// (number 2) is red.
TEST_F(Kvo3ZoneShadingTest, StrokesCompositeBottomFirstOverTransparency) {
  TestShadeContext sc;
  const Color white(1, 1, 1);
  struct Case {
    const char* what;
    float redAlpha;
    float opacity;
    AColor result;
  };
  const Case cases[] = {
      // black: a = 0.5, P = 0, R = 0.5 grey, A = 0.5; red: a = 1, P = red, A = 1
      {"opaque red on top", 1.0f, 1.0f, {1, 0, 0, 1}},
      // red: a = 0.5, P = (0.5, 0, 0), A = 0.5 + 0.5 x 0.5
      {"half red on top", 0.5f, 1.0f, {0.5f, 0, 0, 0.75f}},
      // black: a = 0.25, A = 0.25; red: a = 0.5, P = (0.5, 0, 0), A = 0.25 + 0.75 x 0.5
      {"half opacity", 1.0f, 0.5f, {0.5f, 0, 0, 0.625f}},
      {"no opacity: nothing shows", 1.0f, 0.0f, {0, 0, 0, 0}},
      // red: a < 0 is skipped, only the black stroke shows
      {"negative alpha has no effect", -1.0f, 1.0f, {0, 0, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Zone* z = Keep(NewZone(0, 100, white));
    // Index 0 is red, with the case's alpha; index 1 is black at alpha 0.5 and is composited
    // first.
    GiveStrokes(z, {new TestConstantMap(AColor(1, 0, 0, c.redAlpha)), new TestConstantMap(AColor(0, 0, 0, 0.5f))},
                {1, 1});
    // The arguments are the base colour, the opacity, frame step 0 and stroke scale 1.
    const AColor r = z->CompositeStrokes(white, c.opacity, 0, 1.0f, sc);
    EXPECT_TRUE(ColorNear(Color(r), Color(c.result))) << r.a;
    EXPECT_NEAR(r.a, c.result.a, 1e-6f);
  }

  // Index 0 is disabled, index 1 is enabled but empty, and index 2 is disabled.
  Kvo3Zone* z = Keep(NewZone(0, 100, white));
  GiveStrokes(z, {new TestConstantMap(AColor(1, 0, 0, 1)), nullptr, new TestConstantMap(AColor(0, 0, 1, 1))},
              {0, 1, 0});
  EXPECT_EQ(z->CompositeStrokes(white, 1.0f, 0, 1.0f, sc), AColor(0, 0, 0, 0))
      << "disabled and absent strokes give nothing";
}

// Numbers 3, 2, 1 at indices 0, 1, 2: grey (Normal), then (1, 0.5, 0) multiplied onto it, then 0.1 added:
// (0.5, 0.5, 0.5) -> (0.5, 0.25, 0) -> (0.6, 0.35, 0.1). The other order would end elsewhere.
TEST_F(Kvo3ZoneShadingTest, EachStrokeBlendsOntoTheColourLeftBeneathIt) {
  TestShadeContext sc;
  auto* grey = new SeamStroke(Color(0.5f, 0.5f, 0.5f), 1.0f, 0);
  auto* multiply = new SeamStroke(Color(1.0f, 0.5f, 0.0f), 1.0f, 3);
  auto* add = new SeamStroke(Color(0.1f, 0.1f, 0.1f), 1.0f, 1);
  Kvo3Zone* z = Keep(NewZone(0, 100));
  // The lowest index holds the highest number, so add is the top layer and grey the bottom.
  GiveStrokes(z, {add, multiply, grey}, {1, 1, 1});
  // Frame step 7 and scale 0.5 must be passed unchanged to each seam stroke.
  const AColor r = z->CompositeStrokes(Color(1, 1, 1), 1.0f, 7, 0.5f, sc);
  EXPECT_TRUE(ColorNear(Color(r), Color(0.6f, 0.35f, 0.1f)));
  EXPECT_FLOAT_EQ(r.a, 1.0f);
  EXPECT_EQ(add->lastStep, 7);
  EXPECT_FLOAT_EQ(add->lastScale, 0.5f) << "the frame step and stroke scale reach the plug-in's strokes";
}

TEST_F(Kvo3ZoneShadingTest, ReleaseDropsTheEnabledStrokesFromTheSampleCache) {
  TestShadeContext sc;
  auto* first = new TestConstantMap;
  auto* disabled = new TestConstantMap;
  auto* last = new TestConstantMap;
  Kvo3Zone* z = Keep(NewZone(0, 100));
  // Index 2 is enabled but has no map, so there is nothing to drop for it.
  GiveStrokes(z, {first, disabled, nullptr, last}, {1, 0, 1, 1});
  // All three maps are cached, including the disabled one, to show that release skips it.
  for (Texmap* m : std::vector<Texmap*>{first, disabled, last}) sc.PutCache(m, AColor(1, 1, 1, 1));
  z->ReleaseStrokeCache(sc);
  // Two tosses: first and last. The empty entry adds none.
  EXPECT_EQ(sc.tossCount, 2);
  EXPECT_EQ(sc.colorCache.count(first), 0u);
  EXPECT_EQ(sc.colorCache.count(last), 0u);
  EXPECT_EQ(sc.colorCache.count(disabled), 1u) << "a disabled stroke was never evaluated";
}

}  // namespace
}  // namespace kvo3mtltest
