// The stroke texture in scenes: it travels through the host's scene file with its blocks, coordinates, curves and
// colour map, and JSON scenes hand strokes to a zone through a call on the object a parameter holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/app/Scene.h"
#include "host/app/SceneDescription.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/ConstantMap.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/StdUVGen.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3Zone.h"
#include "tests/core/TestEnvironment.h"
#include "tests/material/StrokeFixture.h"

namespace stroketest {
namespace {

// Adds only a saving helper to StrokeFixture; the strokes themselves come from the fixture's
// NewStroke.
class StrokeSceneTest : public StrokeFixture {
 protected:
  // Writes the one root into an in-memory scene file, using the test class directory to resolve
  // classes. A failed save is only a non-fatal expectation that carries the error text, so
  // whatever the sink holds is still returned and the caller's own checks decide the outcome.
  static std::vector<std::uint8_t> Save(ReferenceTarget* root) {
    MemorySink sink;
    std::string error;
    EXPECT_TRUE(SaveSceneFile({root}, TestClassDirectory(), sink, &error)) << error;
    return sink.Bytes();
  }
};

TEST_F(StrokeSceneTest, AStrokeSurvivesASaveAndLoadWithItsSubObjects) {
  Kvo3Stroke* stroke = NewStroke();
  stroke->SetName("Cross");
  SetBasic(stroke, Kvo3Stroke::kWidth, 7.0f);
  SetBasic(stroke, Kvo3Stroke::kHRnd, 40.0f);
  SetInt(stroke, Kvo3Stroke::kBasicBlock, Kvo3Stroke::kBlend, 3);
  SetInt(stroke, Kvo3Stroke::kColorModBlock, Kvo3Stroke::kColorModType, 1);
  Set(stroke, Kvo3Stroke::kColorModBlock, Kvo3Stroke::kColorModR, 25.0f);
  SetInt(stroke, Kvo3Stroke::kDampSizeBlock, Kvo3Stroke::kDampEnable, 1);
  // Only the size curve is given three points. The alpha curve is left alone, so after the load it
  // is checked against its untouched count of two.
  ASSERT_TRUE(stroke->SizeCurveCtl()->GetControlCurve(0)->SetNumPts(3));
  // GetTheUVGen returns a base type, so the cast must succeed before the U scale of 2 at time 0
  // can be set and later compared on the loaded copy.
  auto* uv = dynamic_cast<StdUVGen*>(stroke->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  uv->SetUScl(2.0f, 0);
  // The map goes into the stroke's first sub-texture slot; after the load only its class is
  // checked, not its colour.
  auto* map = new ConstantMap;
  map->GetParamBlock(0)->SetValue(ConstantMap::kColor, 0, Color(0.2f, 0.4f, 0.6f));
  stroke->SetSubTexmap(0, map);

  const std::vector<std::uint8_t> bytes = Save(stroke);
  MemorySource source(bytes);
  std::vector<ReferenceTarget*> roots;
  std::string error;
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
  // One root was saved, so exactly one must come back before roots[0] is read.
  ASSERT_EQ(roots.size(), 1u);
  // The cast gives null if the loaded root is some other class, which the next assertion catches.
  auto* loaded = Keep(dynamic_cast<Kvo3Stroke*>(roots[0]));
  ASSERT_NE(loaded, nullptr);

  EXPECT_STREQ(loaded->GetName().data(), "Cross");
  ASSERT_NE(dynamic_cast<ConstantMap*>(loaded->GetSubTexmap(0)), nullptr);
  auto* loadedUV = dynamic_cast<StdUVGen*>(loaded->GetTheUVGen());
  ASSERT_NE(loadedUV, nullptr);
  EXPECT_EQ(loadedUV->GetUScl(0), 2.0f);
  // The slot type is never set above, so this checks the value the loaded UV generator ends up
  // with.
  EXPECT_EQ(loadedUV->GetSlotType(), kMapSlotEnvironment);
  EXPECT_EQ(loaded->SizeCurveCtl()->GetControlCurve(0)->GetNumPts(), 3);
  EXPECT_EQ(loaded->AlphaCurveCtl()->GetControlCurve(0)->GetNumPts(), 2);
  // The loaded curves must point back at the new stroke rather than at the one that was saved.
  EXPECT_EQ(loaded->SizeCurveCtl()->GetResourceMaker(), loaded) << "the loaded curves answer to the loaded stroke";

  // The same settings draw the same pattern, bit for bit.
  const StrokeSettings& a = Updated(stroke);
  const StrokeSettings& b = Updated(loaded);
  EXPECT_EQ(b.width, 7.0f);
  EXPECT_EQ(b.blend, 3);
  EXPECT_EQ(b.colorModType, 1);
  // colorJitter is never set directly; it must read 1 once colorModType is 1, so this checks a
  // derived flag.
  EXPECT_EQ(b.colorJitter, 1);
  EXPECT_EQ(b.dampSizeEnable, 1);
  shadetest::TestShadeContext sc;
  // Each u is paired with v = 1 - u (u 0.37 gives v 0.63), and the colours must be exactly equal,
  // not merely close.
  for (float u : {0.1f, 0.37f, 0.5f, 0.83f}) {
    const AColor want = stroke->EvalStroke(sc, u, 1.0f - u, 0, 1.0f);
    const AColor got = loaded->EvalStroke(sc, u, 1.0f - u, 0, 1.0f);
    EXPECT_EQ(got, want) << u;
  }
  EXPECT_EQ(a.cellW, b.cellW);

  // A resave must match byte for byte, so any field the load drops or alters shows up here.
  EXPECT_EQ(Save(loaded), bytes) << "saving what was loaded gives the same file";
}

// The stroke's own data: its base chunk (name and effects channel); chunks it does not know are passed over, and a
// base chunk cut short fails the load.
TEST_F(StrokeSceneTest, LoadReadsTheBaseChunkSkipsOthersAndFailsOnAShortOne) {
  // what labels the trace, shortBase drops the effects channel from the base chunk, extraChunk
  // puts an unknown chunk ahead of it, and want is the result Load must return.
  struct Case {
    const char* what;
    bool shortBase;
    bool extraChunk;
    IOResult want;
  } cases[] = {
      {"base only", false, false, IO_OK},
      {"an unknown chunk first", false, true, IO_OK},
      {"a short base chunk", true, false, IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkWriter w;
    if (c.extraChunk) {
      // The id 0x7777 holds one 32-bit word that Load has to step over to reach the stroke's own
      // chunk.
      w.BeginChunk(0x7777);
      const std::uint32_t junk = 42;
      w.Write(&junk, sizeof junk, nullptr);
      w.EndChunk();
    }
    // The stroke's base chunk wraps the MtlBase chunk, which holds the name and then the 32-bit
    // effects channel.
    w.BeginChunk(Kvo3Stroke::kMtlBaseChunk);
    w.BeginChunk(MtlBase::MTLBASE_CHUNK);
    w.WriteCString("Loaded");
    // In the short case the inner chunk ends right after the name, so reading the channel runs
    // past its end.
    if (!c.shortBase) {
      const std::uint32_t effectsChannel = 5;
      w.Write(&effectsChannel, sizeof effectsChannel, nullptr);
    }
    w.EndChunk();
    w.EndChunk();
    ASSERT_TRUE(w.Complete());
    MemorySource source(w.Bytes());
    ChunkReader r(source);
    Kvo3Stroke* stroke = NewStroke();
    // Naming the stroke Before first shows that a failed load leaves the name as it was.
    stroke->SetName("Before");
    EXPECT_EQ(stroke->Load(&r), c.want);
    EXPECT_STREQ(stroke->GetName().data(), c.want == IO_OK ? "Loaded" : "Before");
    if (c.want == IO_OK) {
      // The effects channel written as 5 is read back into gbufID.
      EXPECT_EQ(stroke->gbufID, 5u);
    }
  }
}

// ---- JSON scenes ----

class StrokeJsonSceneTest : public StrokeFixture {
 protected:
  // Clears the previous error, then reads the text as if it were hatch.json under /scenes into the
  // fixture's scene and render settings.
  bool Load(const std::string& text) {
    error.clear();
    return LoadSceneDescriptionText(text, "hatch.json", "/scenes", TestClassDirectory(), scene, settings, &error);
  }
  // Returns the first Kvo3Mtl in the scene, or null when there is none.
  Kvo3Mtl* Material() {
    for (int i = 0; i < scene.NumObjects(); ++i)
      if (auto* m = dynamic_cast<Kvo3Mtl*>(scene.GetObject(i))) return m;
    return nullptr;
  }
  // Builds a scene with one red ConstantMap named Flat and one material named Ink. The call text
  // is pasted verbatim into Ink's calls list, so it must be a complete JSON object.
  static std::string WithCall(const std::string& call) {
    return R"({"maps": [{"name": "Flat", "class": "ConstantMap", "params": {"color": [1, 0, 0]}}],
               "materials": [{"name": "Ink", "class": "Korvo3_Material", "calls": [)" +
           call + "]}]}";
  }
  // The scene is emptied before the fixture's own teardown runs.
  void TearDown() override {
    scene.Reset();
    StrokeFixture::TearDown();
  }

  Scene scene{TestClassDirectory()};
  RenderSettings settings;
  std::string error;
};

TEST_F(StrokeJsonSceneTest, ACallOnAZoneHandsItStrokesMadeInPlaceOrNamed) {
  // The single argument is a list of three entries: a stroke made in place with its params, the
  // name of the Flat map declared in the scene, and null. The zone receives them in that order.
  ASSERT_TRUE(Load(WithCall(R"({"on": "zone[0]", "interface": "Kvo3Zone", "function": "setStroke",
      "args": [[{"class": "Korvo3_Stroke", "params": {"strokeWidth": 3, "strokeHspase": 4}}, "Flat", null]]})")))
      << error;
  Kvo3Mtl* m = Material();
  ASSERT_NE(m, nullptr);
  Kvo3Zone* z = m->GetZone(0);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->getStrokeNum(), 3);
  auto* made = dynamic_cast<Kvo3Stroke*>(z->getStroke(0));
  ASSERT_NE(made, nullptr);
  // strokeWidth 3 lands in width and strokeHspase 4 in hSpace.
  EXPECT_EQ(Updated(made).width, 3.0f);
  EXPECT_EQ(Updated(made).hSpace, 4.0f);
  EXPECT_NE(dynamic_cast<ConstantMap*>(z->getStroke(1)), nullptr);
  // The null entry still takes a slot, left empty.
  EXPECT_EQ(z->getStroke(2), nullptr);
  // All three slots read as enabled, including the empty one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(z->GetStrokeEnable(i, 0), 1) << i;
  EXPECT_EQ(m->GetZone(1)->getStrokeNum(), 0) << "only the zone named";
}

TEST_F(StrokeJsonSceneTest, WrongCallsAreErrorsThatSayWhereAndWhy) {
  // call is the call's JSON text, and says is a fragment the error message must contain.
  struct Case {
    const char* call;
    const char* says;
  } cases[] = {
      {R"({"on": "zone[9]", "interface": "Kvo3Zone", "function": "setStroke", "args": [[]]})", "past the table's end"},
      {R"({"on": "rndAuto", "interface": "Kvo3Zone", "function": "setStroke", "args": [[]]})", "holds no object"},
      {R"({"on": "zone", "interface": "Kvo3Zone", "function": "setStroke", "args": [[]]})", "name an element"},
      {R"({"on": 3, "interface": "Kvo3Zone", "function": "setStroke", "args": [[]]})", "on"},
      {R"({"on": "zone[0]", "interface": "Kvo3Zone", "function": "setStroke", "args": [5]})",
       "expected a list of objects"},
      {R"({"on": "zone[0]", "interface": "Kvo3Zone", "function": "setStroke", "args": [["Nowhere"]]})", "Nowhere"},
      // A zone takes only texture maps as strokes.
      {R"({"on": "zone[0]", "interface": "Kvo3Zone", "function": "setStroke",
           "args": [[{"class": "Korvo3_Material"}]]})",
       "failed"},
      {R"({"on": "zone[0]", "interface": "Kvo3Mtl", "function": "getZoneNum"})", "no interface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_FALSE(Load(WithCall(c.call)));
    // Each error must locate the failing call by its path calls[0] as well as give the reason.
    EXPECT_NE(error.find("calls[0]"), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(Material(), nullptr) << "a scene that cannot be read changes nothing";
  }
}

}  // namespace
}  // namespace stroketest
