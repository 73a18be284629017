// The Normal and Multiple tip shapes: falloff, hollow tips, grooves, the tip map seen through the screen-space
// context, the dot grid; and the 64 x 64 tiles of the three tip types against small golden images (left as PNG
// files for a person to look at).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sdk/Bitmap.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/SCTex.h"
#include "tests/lines/LinesFixture.h"
#include "tests/GoldenUpdate.h"

namespace linestest {
namespace {

namespace fs = std::filesystem;
using D = Kvo3BrushDetail;

// A map whose mono value is the u of the UVW it is shown (any channel), remembering the context's other answers.
class UMap : public Texmap {
 public:
  void GetClassName(CStr& s) override { s = "U map"; }
  Class_ID ClassID() override { return Class_ID(0x7E570099, 0x1); }
  AColor EvalColor(ShadeContext& sc) override { return AColor(sc.UVW(3).x, 0.0f, 0.0f, 1.0f); }
  float EvalMono(ShadeContext& sc) override {
    sawMtlEditor = sc.InMtlEditor();
    sawProj = sc.ProjType();
    sawPoint = sc.P();
    sawDuvw = sc.DUVW(1);
    return sc.UVW(7).x;
  }
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new UMap;
    BaseClone(this, copy, remap);
    return copy;
  }
  BOOL sawMtlEditor = FALSE;
  int sawProj = -1;
  Point3 sawPoint, sawDuvw{9.0f, 9.0f, 9.0f};
};

struct Setting {
  ParamID id;
  float value;
  bool isInt = false;
};

class BrushTipShapeTest : public LinesFixture {
 protected:
  Kvo3BrushDetail* Tip(const std::vector<Setting>& set) {
    Kvo3BrushDetail* d = NewDetail();
    IParamBlock2* b = d->GetParamBlock(D::kBasicBlock);
    for (const Setting& s : set) {
      EXPECT_TRUE(s.isInt ? b->SetValue(s.id, 0, static_cast<int>(s.value)) : b->SetValue(s.id, 0, s.value)) << s.id;
    }
    Interval valid = FOREVER;
    d->Update(0, valid);
    return d;
  }
};

constexpr float kCentre = 0.5f;
// u of the tip square at tip radius r along the u axis (angle 0).
float AtRadius(float r) {
  return kCentre + 0.5f * r;
}

// The falloff runs over r^2 between the start and end radii and eases in and out along
// f(x) = (-4x^3 + 6x^2 + x) / 3 (f(0) = 0, f(1/2) = 1/2, f(1) = 1), x the share of the way from the outer radius in:
// the expected values are f worked out by hand, where a straight ramp would give x itself.
TEST_F(BrushTipShapeTest, NormalTipFalloffAndHollowRings) {
  const Setting normal{D::kType, 0, true};
  struct Case {
    const char* what;
    std::vector<Setting> set;
    float r;  // along u
    float want;
  } cases[] = {
      {"no falloff: full to the rim", {normal}, 0.99f, 1.0f},
      {"no falloff: nothing past it", {normal}, 1.0f, 0.0f},
      {"falloff from the centre: full there", {normal, {D::kDampStart, 0}}, 0.0f, 1.0f},
      {"falloff from the centre: half way", {normal, {D::kDampStart, 0}}, 0.5f, 0.8125f},  // f(0.75)
      {"falloff from the centre: near the rim", {normal, {D::kDampStart, 0}}, 0.9f, 0.126388f},  // f(0.19)
      {"falloff from half way: full inside", {normal, {D::kDampStart, 50}}, 0.45f, 1.0f},
      {"falloff from half way", {normal, {D::kDampStart, 50}}, 0.8f, 0.473344f},  // f(1 - (0.64 - 0.25) / 0.75)
      {"falloff ending early: zero beyond", {normal, {D::kDampStart, 0}, {D::kDampEnd, 50}}, 0.6f, 0.0f},
      {"hollow: empty centre", {normal, {D::kDampEnd, 50}}, 0.0f, 0.0f},
      {"hollow: empty up to the end radius", {normal, {D::kDampEnd, 50}}, 0.49f, 0.0f},
      {"hollow: rising towards the start radius",
       {normal, {D::kDampEnd, 50}},
       std::sqrt(0.5f),
       0.2839506f},  // f(1 - (1 - 0.5) / 0.75) = f(1 / 3)
      {"hollow: full between start radius and rim", {normal, {D::kDampStart, 80}, {D::kDampEnd, 50}}, 0.9f, 1.0f},
      {"the Simple tip ignores the falloff", {{D::kDampStart, 0}}, 0.9f, 1.0f},
      {"tip type 3 shapes as Normal", {{D::kType, 3, true}, {D::kDampStart, 0}}, 0.5f, 0.8125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Kvo3BrushDetail* d = Tip(c.set);
    EXPECT_NEAR(d->EvalTipShape(AtRadius(c.r), kCentre, 0), c.want, 2e-6f);
  }
}

TEST_F(BrushTipShapeTest, GroovesNotchTheRimOfNormalTipsOnly) {
  // Around a circle near the rim the notches cut the tip in and out at least grooveNum times; the centre stays.
  auto notches = [](const Kvo3BrushDetail* d) {
    int changes = 0;
    bool prev = d->EvalTipShape(AtRadius(0.9f), kCentre, 0) > 0.0f;
    for (int k = 1; k <= 720; ++k) {
      const float a = static_cast<float>(k) * 3.14159265f / 360.0f;
      const bool in = d->EvalTipShape(kCentre + 0.45f * std::cos(a), kCentre + 0.45f * std::sin(a), 0) > 0.0f;
      changes += in != prev;
      prev = in;
    }
    return changes / 2;
  };
  for (int count : {3, 5, 12}) {
    SCOPED_TRACE(count);
    const Kvo3BrushDetail* d =
        Tip({{D::kType, 0, true}, {D::kGroove, 100}, {D::kGrooveNum, static_cast<float>(count), true}});
    // Every boundary between two teeth is cut; the host noise bends the depth of each cut, adding smaller ones.
    EXPECT_GE(notches(d), count);
    EXPECT_EQ(d->EvalTipShape(kCentre, kCentre, 0), 1.0f);
  }
  EXPECT_EQ(notches(Tip({{D::kGroove, 100}})), 0) << "the Simple tip has no grooves";
  EXPECT_EQ(notches(Tip({{D::kType, 0, true}})), 0) << "groove 0 cuts nothing";
}

TEST_F(BrushTipShapeTest, TheTipMapSeesTheTipSquareAsItsScreen) {
  Kvo3BrushDetail* d = Tip({{D::kType, 0, true}});
  auto* map = new UMap;
  d->SetSubTexmap(0, map);
  Interval valid = FOREVER;
  d->Update(0, valid);

  // Full opacity: the coverage is the map's value, u of the tip square (angle 0: the map's u is the tip's).
  EXPECT_NEAR(d->EvalTipShape(0.3f, 0.4f, 0), 0.3f, 1e-6f);
  EXPECT_NEAR(d->EvalTipShape(0.7f, 0.5f, 0), 0.7f, 1e-6f);
  EXPECT_TRUE(map->sawMtlEditor);
  EXPECT_EQ(map->sawProj, 1);
  EXPECT_NEAR(map->sawPoint.x, 0.7f, 1e-6f);
  EXPECT_EQ(map->sawDuvw, Point3(0.0f, 0.0f, 0.0f));

  struct Case {
    const char* what;
    std::vector<Setting> set;
    float want;  // at u = 0.3
  } cases[] = {
      {"half opacity", {{D::kMapOpacity, 50}}, 0.3f * 0.5f + 0.5f},
      {"map switched off", {{D::kMapEnable, 0, true}}, 1.0f},
      {"the Simple tip ignores the map", {{D::kType, 2, true}}, 1.0f},
      // Turned a quarter: the map's u runs along the tip's v (m = 2 (v - 0.5) at 90 degrees).
      {"turned tip", {{D::kAngle, 90}}, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IParamBlock2* b = d->GetParamBlock(D::kBasicBlock);
    std::vector<Setting> set = {{D::kType, 0, true}, {D::kMapOpacity, 100}, {D::kMapEnable, 1, true}, {D::kAngle, 0}};
    set.insert(set.end(), c.set.begin(), c.set.end());
    for (const Setting& s : set)
      ASSERT_TRUE(s.isInt ? b->SetValue(s.id, 0, static_cast<int>(s.value)) : b->SetValue(s.id, 0, s.value));
    Interval v2 = FOREVER;
    d->Update(0, v2);
    EXPECT_NEAR(d->EvalTipShape(0.3f, 0.4f, 0), c.want, 1e-5f);
  }
}

TEST_F(BrushTipShapeTest, DotGridOfTheMultipleTip) {
  // Regular dots (no jitter of place or size), 16 units wide with 10 between cells: cells of 42 units. anti 0 gives
  // a spread of 1 and an edge softness of 0.9, so a dot is full up to q = 0.81 of its squared radius.
  const std::vector<Setting> regular = {{D::kType, 1, true}, {D::kSizeRnd, 0}, {D::kHSpaceRnd, 0}, {D::kVSpaceRnd, 0},
                                        {D::kAnti, 0},       {D::kSize, 16},   {D::kHSpace, 10},   {D::kVSpace, 10}};
  const Kvo3BrushDetail* d = Tip(regular);
  const BrushTipCache& c = d->TipCache();
  EXPECT_FLOAT_EQ(c.cellWidth, 42.0f);
  EXPECT_FLOAT_EQ(c.edgeSoftness, 0.9f);

  // The grid point X sits at tip u = 0.5 + X / 100.
  auto at = [&](float X, float Y) { return d->EvalTipShape(0.5f + X / 100.0f, 0.5f + Y / 100.0f, 0); };
  const float edge = 1.0f - TipShapeCurve(std::sqrt((225.0f / 256.0f - 0.81f) / 0.19f));
  struct Case {
    const char* what;
    float X, Y, want;
  } cases[] = {
      {"a dot's centre", 0, 0, 1.0f},    {"inside its full core", 14, 0, 1.0f},
      {"on its soft edge", 15, 0, edge}, {"between dots", 21, 0, 0.0f},
      {"the next dot", 42, 0, 1.0f},     {"a dot of a negative column", -42, 0, 1.0f},
      {"diagonal gap", 21, 21, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_NEAR(at(k.X, k.Y), k.want, 2e-6f);
  }

  // Stamps other than 0 shift the whole grid by their table entry: with no jitter that is all they change.
  const std::uint32_t a = TipLcg(TipNoiseTableB(1)), b = TipLcg(a);
  const float dm = (static_cast<float>(a) / 65536.0f - 0.5f) * 256.0f;
  const float dl = (static_cast<float>(b) / 65536.0f - 0.5f) * 256.0f;
  for (float m : {-0.5f, 0.0f, 0.13f, 0.6f})
    EXPECT_EQ(d->MultipleCoverage(m, 0.2f, 1), d->MultipleCoverage(m + dm, 0.2f + dl, 0)) << m;

  // Overlapping dots (no gaps, a spread of 8.5 cells' worth) sum to more than 1 and are held at 1.
  const Kvo3BrushDetail* dense = Tip({{D::kType, 1, true}, {D::kHSpace, 0}, {D::kVSpace, 0}, {D::kAnti, 1000}});
  float total = 0.0f;
  for (int i = -8; i <= 8; ++i)
    for (int j = -8; j <= 8; ++j) total += dense->DotCoverage(0, 0, i, j, 0);
  EXPECT_GT(total, 1.5f);
  EXPECT_EQ(dense->MultipleCoverage(0.0f, 0.0f, 0), 1.0f);
}

// ---- tiles ----

// A tile as a grey-level PGM file (the goldens) and as a PNG for viewing.
bool ReadPgm(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P5" || w != 64 || h != 64 || max != 255) return false;
  bytes.resize(64 * 64);
  in.read(reinterpret_cast<char*>(bytes.data()), 64 * 64);
  return static_cast<bool>(in);
}
void WritePgm(const fs::path& path, const std::uint8_t* tile) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n64 64\n255\n";
  out.write(reinterpret_cast<const char*>(tile), 64 * 64);
}
void WritePng(const std::string& name, const std::uint8_t* tile) {
  const fs::path dir = fs::path(KORVO3_PICTURE_DIR) / "tiles";
  fs::create_directories(dir);
  // Four times enlarged, so the texels can be seen.
  Bitmap bm(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const std::uint16_t v = static_cast<std::uint16_t>(tile[(y / 4) * 64 + x / 4] * 257);
      bm.PutPixel(x, y, Color64{v, v, v, 65535});
    }
  EXPECT_TRUE(bm.WritePngFile((dir / (name + ".png")).string(), 8));
}

TEST_F(BrushTipShapeTest, TilesOfTheThreeTipTypesMatchTheirGoldens) {
  struct Case {
    const char* name;
    std::vector<Setting> set;
  } cases[] = {
      {"simple", {{D::kStretch, 40}, {D::kAngle, 30}}},
      {"normal", {{D::kType, 0, true}, {D::kDampStart, 20}, {D::kGroove, 60}, {D::kGrooveNum, 7, true}}},
      {"multiple", {{D::kType, 1, true}, {D::kSize, 8}, {D::kHSpace, 4}, {D::kVSpace, 4}, {D::kDampStart, 60}}},
  };
  BrushTileCache cache;
  ASSERT_TRUE(cache.Init());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Kvo3BrushDetail* d = Tip(c.set);
    cache.Select(d, 0);
    const std::uint8_t* tile = cache.CurrentTile();
    WritePng(std::string("tip-") + c.name, tile);
    const fs::path golden =
        fs::path(KORVO3_SOURCE_DIR) / "tests/lines/golden" / (std::string("tip-") + c.name + ".pgm");
    UpdateGoldenIfAsked(golden, [&] { WritePgm(golden, tile); });
    std::vector<std::uint8_t> want;
    ASSERT_TRUE(ReadPgm(golden, want)) << golden;
    // A texel on an edge may move a step between compilers; a change of shape moves far more.
    int off = 0;
    for (int i = 0; i < 64 * 64; ++i) off += std::abs(int(want[i]) - int(tile[i])) > 2;
    EXPECT_LE(off, 40) << "texels off the golden tile";
  }

  // Stamps of a jittered tip differ from stamp 0 and from each other (pictures only).
  const Kvo3BrushDetail* jitter =
      Tip({{D::kType, 0, true}, {D::kStretch, 60}, {D::kStretchRnd, 80}, {D::kAngleRnd, 360}, {D::kDampStart, 40}});
  std::vector<std::uint8_t> first;
  for (int index = 0; index < 4; ++index) {
    cache.Select(jitter, index);
    std::vector<std::uint8_t> tile(cache.CurrentTile(), cache.CurrentTile() + 64 * 64);
    WritePng("tip-jitter-" + std::to_string(index), tile.data());
    if (index == 0) {
      first = tile;
    } else {
      EXPECT_NE(tile, first) << index;
    }
  }
}

}  // namespace
}  // namespace linestest
