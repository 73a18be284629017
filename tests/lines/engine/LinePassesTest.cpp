// The line pipeline inside the host's render: extraction and welding at frame end, welding and drawing when the
// effect is applied, the line render elements' bitmaps, aborts, still-frame counters and seeds over an animation,
// and the helpers around them (resolution factor, element bitmaps).

#include <gtest/gtest.h>

#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Notify.h"
#include "host/sdk/RenderElement.h"
#include "lines/engine/LineBitmaps.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineElementLink.h"
#include "lines/engine/LinePasses.h"
#include "lines/engine/LineRenderOptions.h"
#include "tests/core/TestEnvironment.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace enginetest {
namespace {

// A render element that the test's element link treats as a line element.
class TestLineElement : public IRenderElement {
 public:
  // The colour GetBackgroundColor returns for this element.
  AColor background = AColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Copied into the render options by GetOutputMask; 1 leaves the hidden side out of this
  // element's lines.
  int skipHidden = 0;
};

// Takes the place of the library's element link for its lifetime, so the test's elements count as
// line elements.
class TestElementLink : public LineElementLink {
 public:
  // The library's own link comes back after the case.
  TestElementLink() : previous_(&LineElementLink::Get()) { LineElementLink::Install(this); }
  // Puts back the link that was current on construction.
  ~TestElementLink() override { LineElementLink::Install(previous_); }
  // Only an enabled TestLineElement qualifies, so a disabled one gets no image (checked at 524).
  bool IsEnabledLineElement(IRenderElement* e) override { return dynamic_cast<TestLineElement*>(e) && e->IsEnabled(); }
  void GetOutputMask(IRenderElement* e, TimeValue, LineRenderOptions& options) override {
    options.skipHidden = static_cast<TestLineElement*>(e)->skipHidden;
  }
  AColor GetBackgroundColor(IRenderElement* e, TimeValue) override {
    return static_cast<TestLineElement*>(e)->background;
  }

 private:
  LineElementLink* previous_;
};

// Frames 0..last of a box in front of an orthographic camera, 8 x 6 pixels; one line effect whose line sets list
// the nodes named (ids as given). %EFFECT% takes the effect's extra parameters.
std::string SceneText(int last, const std::string& effectParams, const std::string& linesets,
                      const std::string& moreNodes = "") {
  // Builds the scene text. The frames run from 0 to last. moreNodes goes after the box inside the
  // nodes array, so it must begin with a comma (as at 572). effectParams lands inside the effect's
  // params object, and linesets inside the array passed to setLineset.
  return R"({"render": {"width": 8, "height": 6, "frames": [0, )" + std::to_string(last) + R"(]},
    "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 40}},
               "position": [0, 0, 100]},
              {"name": "Box", "object": {"class": "Box", "params": {"width": 10, "length": 10, "height": 10}}})" +
         moreNodes + R"(],
    "effects": [{"class": "Korvo3_Line", "params": {)" +
         effectParams + R"(}, "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [[)" + linesets +
         R"(]]}]}]})";
}

class LinePassesTest : public LineEngineFixture {
 protected:
  void SetUp() override {
    LineEngineFixture::SetUp();
    // Both frame notifications are recorded among the stages' events, so the expected sequences
    // show where frame start and frame end fall around the line stages.
    RegisterNotification(Trace, this, NOTIFY_PRE_RENDERFRAME);
    RegisterNotification(Trace, this, NOTIFY_POST_RENDERFRAME);
  }
  void TearDown() override {
    // NOTIFY_ALL_CODES drops both registrations at once.
    UnRegisterNotification(Trace, this, NOTIFY_ALL_CODES);
    // Turns the render effects switch back on, since a case may have turned it off.
    Core().SetRendUseEffects(true);
    LineEngineFixture::TearDown();
  }
  static void Trace(void* self, NotifyInfo* info) {
    // self is the fixture given at registration; the notification's code is stored as its decimal
    // text.
    static_cast<LinePassesTest*>(self)->stages.events.push_back(std::to_string(info->intcode));
  }

  // An ASSERT in a helper returns only from the helper, so a case goes on after a failed load
  // unless it checks for that failure itself.
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(
        LoadSceneDescriptionText(text, "lines.json", "", TestClassDirectory(), Core().GetScene(), settings, &error))
        << error;
  }
  // The first Kvo3Line among the scene's objects, or nullptr when there is none.
  Kvo3Line* Effect() {
    for (int i = 0; i < Core().GetScene().NumObjects(); ++i)
      if (auto* l = dynamic_cast<Kvo3Line*>(Core().GetScene().GetObject(i))) return l;
    return nullptr;
  }
  TestLineElement* AddElement() {
    auto* e = new TestLineElement;
    Core().GetScene().AddObject(e);
    return e;
  }
  // Renders every frame; returns whether the road finished (an aborted render does not).
  bool Render() {
    RoadOptions options;
    options.threads = 1;
    // Each written frame is logged as "write <frame>" among the stage events and copied, so its
    // order against the stages can be checked.
    options.sink = [&](int frame, const Bitmap& bm, std::string*) {
      stages.events.push_back("write " + std::to_string(frame));
      frames.push_back(bm);
      return true;
    };
    options.elementSink = [&](int, IRenderElement*, int, const Bitmap& bm, std::string*) {
      elementImages.push_back(bm);
      return true;
    };
    RenderRoad road(Core());
    std::string error;
    // Single-threaded, so the stage events form one sequence. Returns false when the road did not
    // finish, as after an abort.
    return road.Run(settings, options, &error);
  }

  // Its constructor installs the recording stages for the whole case.
  RecordingStages stages;
  TestElementLink elements;
  RenderSettings settings;
  std::vector<Bitmap> frames;
  std::vector<Bitmap> elementImages;
};

// One frame runs as follows: frame start, then extraction, intersections and a weld at frame end.
// After the post-frame notification the applied effect welds again, draws S's visible side and
// composites, and only then is the frame written.
TEST_F(LinePassesTest, LinesAreExtractedAndWeldedAtFrameEndAndWeldedAndDrawnWhenTheEffectIsApplied) {
  Load(SceneText(2, "", R"({"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"]}})"));
  ASSERT_TRUE(Render());
  std::vector<std::string> oneFrame = {"22",       "extract", "isect", "weld S/0", "23",
                                       "weld S/0", "begin",   "list",  "draw S/0", "composite"};
  std::vector<std::string> expected;
  for (int f = 0; f < 3; ++f) {
    expected.insert(expected.end(), oneFrame.begin(), oneFrame.end());
    expected.push_back("write " + std::to_string(f));
  }
  EXPECT_EQ(stages.events, expected);
  ASSERT_EQ(frames.size(), 3u);
  // The red corner is the mark RecordingStages' Composite leaves.
  EXPECT_EQ(frames[2].GetPixel(0, 0), (Color64{65535, 0, 0, 65535})) << "the effect drew into the frame";
}

TEST_F(LinePassesTest, WithoutAnActiveLineEffectALineElementIsFilledWithItsBackground) {
  Load(SceneText(0, "", R"({"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"]}})"));
  Effect()->SetActive(FALSE);
  TestLineElement* e = AddElement();
  // Channels are clamped and truncated: 0.5 x 65535 = 32767.5 gives 32767, 0.25 gives 16383.75 and
  // so 16383, and 2.0 clamps to 65535.
  e->background = AColor(0.5f, 0.25f, 2.0f, 0.0f);
  TestLineElement* off = AddElement();
  off->SetEnabled(FALSE);
  ASSERT_TRUE(Render());
  ASSERT_EQ(elementImages.size(), 1u) << "a disabled element gets no image";
  EXPECT_EQ(elementImages[0].GetPixel(3, 2), (Color64{32767, 16383, 65535, 0})) << "clamped, never wrapped";
  // An inactive effect never extracts; the element is only filled.
  EXPECT_TRUE(std::find(stages.events.begin(), stages.events.end(), "extract") == stages.events.end());
}

TEST_F(LinePassesTest, WithRenderElementOnlyTheElementGetsTheLinesOverItsBackgroundAndTheFrameNone) {
  Load(SceneText(0, R"("RenderElementOnly": true)",
                 R"({"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"],
                     "edgeOutlineInvisible": true}})"));
  TestLineElement* e = AddElement();
  e->background = AColor(0.0f, 0.0f, 1.0f, 0.0f);
  // With skipHidden 1 this element's draw leaves out S's hidden side, switched on by
  // edgeOutlineInvisible.
  e->skipHidden = 1;
  ASSERT_TRUE(Render());
  EXPECT_EQ(std::count(stages.events.begin(), stages.events.end(), "draw S/0"), 1);
  EXPECT_EQ(std::count(stages.events.begin(), stages.events.end(), "draw S/1"), 0) << "the element skips hidden lines";
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(elementImages.size(), 1u);
  EXPECT_NE(frames[0].GetPixel(0, 0), (Color64{65535, 0, 0, 65535})) << "no lines in the frame";
  // Pixel (0, 0) carries the composite mark, pixel (5, 4) only the element's blue background.
  EXPECT_EQ(elementImages[0].GetPixel(0, 0), (Color64{65535, 0, 0, 65535})) << "the line pixel stays";
  EXPECT_EQ(elementImages[0].GetPixel(5, 4), (Color64{0, 0, 65535, 0})) << "no line: the background";
}

TEST_F(LinePassesTest, AnAbortDuringWeldingStopsThePipelineAndNoHalfFrameIsWritten) {
  Load(SceneText(1, "", R"({"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"]}},
                          {"class": "Korvo3_LineSet", "params": {"name": "T", "objects": ["Box"]}})"));
  // The first weld, S/0 at frame end of frame 0, asks the host to abort.
  stages.abortAtWeld = 1;
  EXPECT_FALSE(Render());
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(std::count(stages.events.begin(), stages.events.end(), "weld T/0"), 0) << "welding stopped";
  EXPECT_EQ(std::count(stages.events.begin(), stages.events.end(), "begin"), 0) << "nothing drawn";
}

TEST_F(LinePassesTest, WithTheRenderEffectsSwitchOffNoLinesAreFoundAndElementsAreLeftAlone) {
  Load(SceneText(0, "", R"({"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"]}})"));
  TestLineElement* e = AddElement();
  e->background = AColor(1.0f, 1.0f, 1.0f, 0.0f);
  Core().SetRendUseEffects(false);
  ASSERT_TRUE(Render());
  // With effects off, only the two frame notifications and the write remain; no line stage runs.
  EXPECT_EQ(stages.events, (std::vector<std::string>{"22", "23", "write 0"}));
  ASSERT_EQ(elementImages.size(), 1u);
  // The element keeps its unfilled pixels although its background is white.
  EXPECT_EQ(elementImages[0].GetPixel(3, 2).r, 0) << "not filled";
}

// Two line sets with move detection: S holds a box that stands still, M one that moves between frames 1 and 3.
TEST_F(LinePassesTest, WithMoveDetectionALineSetsSeedHoldsWhileItsObjectsStandStill) {
  // Mover stands at x = 12 on frames 0 and 1, moves until frame 3 and stays at 16 on frame 4, so
  // frames 2 and 3 are not still. Its still count goes 1, 2, 2, 2, 3.
  Load(SceneText(4, R"("Seed": 10, "rndAuto": true, "rndMoveDetect": true)",
                 R"({"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"]}},
                    {"class": "Korvo3_LineSet", "params": {"name": "M", "objects": ["Mover"]}})",
                 R"(, {"name": "Mover", "object": {"class": "Box", "params": {"width": 4, "length": 4, "height": 4}},
                       "keys": {"position": [[0, [12, 0, 0]], [1, [12, 0, 0]], [3, [16, 0, 0]], [4, [16, 0, 0]]]}})"));
  ASSERT_TRUE(Render());
  std::vector<int> s, m;
  for (const RecordingStages::Drawn& d : stages.drawn) (d.label == "S/0" ? s : m).push_back(d.seed);
  // Frame f draws with Seed + trunc(f + 0.5 - still frames so far), + 1000 for M; frame 0 counts as still.
  EXPECT_EQ(s, (std::vector<int>{10, 10, 10, 10, 10})) << "still counts 1..5";
  // For frame 3: 3.5 - 2 = 1.5 truncates to 1, giving 10 + 1000 + 1 = 1011. For frame 2: 2.5 - 2 =
  // 0.5 truncates to 0, giving 1010.
  EXPECT_EQ(m, (std::vector<int>{1010, 1010, 1010, 1011, 1011})) << "still counts 1, 2, 2, 2, 3";
  // One counter per line set, left at each set's still count after frame 4.
  EXPECT_EQ(Effect()->StillFrameCounters().Count(), 2);
  EXPECT_EQ(Effect()->StillFrameCounters()[0], 5);
  EXPECT_EQ(Effect()->StillFrameCounters()[1], 3);

  // Without move detection both step once per frame.
  Main(Effect())->SetValue(Kvo3Line::kRndMoveDetect, 0, 0);
  stages.drawn.clear();
  ASSERT_TRUE(Render());
  s.clear();
  for (const RecordingStages::Drawn& d : stages.drawn)
    if (d.label == "S/0") s.push_back(d.seed);
  EXPECT_EQ(s, (std::vector<int>{10, 11, 12, 13, 14}));
}

// The map pass runs the whole pipeline for a map view with the map's options and no progress window.
TEST_F(LinePassesTest, AMapViewGetsItsOwnLinesDrawnIntoItsBitmapWithTheMapsOptions) {
  Load(SceneText(0, "", R"({"class": "Korvo3_LineSet", "params": {"name": "S", "objects": ["Box"],
                             "edgeOutlineInvisible": true}})"));
  // A 16 x 12 view holding only the box, without meshes.
  HandFrame view(16, 12);
  view.Add(Core().GetINodeByName("Box"), nullptr);
  Bitmap map(16, 12);
  LineRenderOptions options;
  options.skipHidden = 1;
  // Fails if the map build hands the stages a progress window.
  stages.onWeld = [](CheckAbortCallback* abort) {
    EXPECT_EQ(dynamic_cast<LineCheckAbortCallback*>(abort), nullptr) << "a map build shows no window";
  };
  RenderLinesIntoBitmap(&map, &view.context, &options);
  // Both sides are welded, hidden first, but the map's skipHidden leaves only S/0 to draw.
  EXPECT_EQ(stages.events, (std::vector<std::string>{"extract", "isect", "weld S/1", "weld S/0", "begin", "list",
                                                     "draw S/0", "composite"}));
  EXPECT_EQ(map.GetPixel(0, 0), (Color64{65535, 0, 0, 65535}));
  EXPECT_EQ(stages.lastSetup.sceneWidth, 16) << "the scene was set up for the map's view";
  EXPECT_EQ(Effect()->GetRenderer()->NumInstances(), 1) << "the effect now holds the map's lines";

  struct Case {
    const char* name;
    void (*before)(HandFrame&);
  };
  // In each of these situations RenderLinesIntoBitmap must call no stage at all.
  const Case nothing[] = {
      {"a material-editor render", [](HandFrame& f) { f.context.inMtlEditor = true; }},
      {"an aborted render", [](HandFrame&) { Core().AbortRender(); }},
      {"render effects off", [](HandFrame&) { Core().SetRendUseEffects(false); }},
  };
  for (const Case& c : nothing) {
    SCOPED_TRACE(c.name);
    HandFrame f(16, 12);
    f.Add(Core().GetINodeByName("Box"), nullptr);
    c.before(f);
    stages.events.clear();
    RenderLinesIntoBitmap(&map, &f.context, &options);
    EXPECT_TRUE(stages.events.empty());
    // Undoes the case's change so the next case starts from a normal state.
    Core().ClearRenderAbort();
    Core().SetRendUseEffects(true);
  }
}

// ---- helpers ----

TEST(ResolutionSizeFactorTest, RelativeSizesFollowTheSmallerOf640By480Ratios) {
  struct Case {
    int w, h;
    float factor;
  };
  // The factor is the smaller of w / 640 and h / 480. For 1920 x 1080 that is min(3, 2.25) = 2.25.
  // A zero side gives the floor 0.0001.
  for (const Case& c : {Case{1280, 960, 2.0f}, Case{320, 480, 0.5f}, Case{640, 480, 1.0f}, Case{1920, 1080, 2.25f},
                        Case{0, 0, 0.0001f}, Case{640, 0, 0.0001f}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_FLOAT_EQ(ResolutionSizeFactor(c.w, c.h), c.factor);
  }
}

TEST(LineBitmapsTest, ElementBitmapsAreFilledCopiedAndGivenTheirBackgroundUnderPartlyCoveredPixels) {
  Bitmap frame(3, 1);
  frame.PutPixel(0, 0, Color64{65535, 0, 0, 65535});
  frame.PutPixel(1, 0, Color64{65535, 65535, 0, 65535});
  frame.PutPixel(2, 0, Color64{0, 65535, 0, 65535});
  Bitmap element(3, 1);
  FillElementBitmap(element, AColor(-0.5f, 1.5f, 0.5f, 1.0f));
  // -0.5 clamps to 0, 1.5 to 65535, and 0.5 x 65535 = 32767.5 truncates to 32767.
  EXPECT_EQ(element.GetPixel(1, 0), (Color64{0, 65535, 32767, 65535})) << "clamped to 0..1, truncated";

  CopyFrameClearAlpha(frame, element);
  // The frame's colour is copied and the alpha cleared.
  EXPECT_EQ(element.GetPixel(1, 0), (Color64{65535, 65535, 0, 0}));

  // Pixel 0 fully covered by a line, pixel 1 half covered by black over its frame copy, pixel 2 untouched.
  element.PutPixel(0, 0, Color64{0, 0, 65535, 65535});
  element.PutPixel(1, 0, Color64{32767, 32767, 0, 32768});
  // Where alpha is partial, the frame's share (1 - a) is taken out of the pixel and the
  // background's share put in. Red: 32767 - 65535 x 0.5 is about 0. Blue: 0 + 65535 x 0.5 is about
  // 32767. The alpha stays.
  ApplyLineBackground(frame, element, AColor(0.0f, 0.0f, 1.0f, 0.0f));
  EXPECT_EQ(element.GetPixel(0, 0), (Color64{0, 0, 65535, 65535})) << "a = 1 stays";
  const Color64 half = element.GetPixel(1, 0);
  EXPECT_NEAR(half.r, 0, 2) << "the frame's red share gives way to the background's";
  EXPECT_NEAR(half.g, 0, 2);
  EXPECT_NEAR(half.b, 32767, 2);
  EXPECT_EQ(half.a, 32768);
  EXPECT_EQ(element.GetPixel(2, 0), (Color64{0, 0, 65535, 0})) << "a = 0 becomes the background";

  Bitmap other(2, 1);
  other.Fill(Color64{1, 2, 3, 4});
  CopyFrameClearAlpha(frame, other);
  ApplyLineBackground(frame, other, AColor(1.0f, 1.0f, 1.0f, 0.0f));
  // Bitmaps of different sizes are left untouched by both calls.
  EXPECT_EQ(other.GetPixel(0, 0), (Color64{1, 2, 3, 4})) << "sizes differ: nothing";
}

}  // namespace
}  // namespace enginetest
