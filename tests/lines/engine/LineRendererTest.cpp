// The line renderer's stages around the work they hand on: what Extract builds and keeps, which draw brushes Weld
// and Draw take and in which order, the options and seeds drawing gets, aborts, failures, and objects deleted
// between extraction and drawing.

#include <gtest/gtest.h>

#include <algorithm>

#include "host/sdk/HostLog.h"
#include "lines/engine/LinePasses.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineVectorSink.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace enginetest {
namespace {

// Counts its checks and reports an abort from the n-th on; keeps the titles it was given.
class ScriptedAbort : public CheckAbortCallback {
 public:
  // An abortAt of 0 never aborts and never counts.
  explicit ScriptedAbort(int abortAt = 0) : abortAt_(abortAt) {}
  // Counts only when aborting is scripted; from the abortAt-th check on, every check reports an
  // abort.
  BOOL Check() override { return abortAt_ > 0 && ++checks_ >= abortAt_; }
  // Each progress report counts as one check.
  BOOL Progress(int, int) override { return Check(); }
  void SetTitle(const char* title) override { titles.push_back(title); }
  std::vector<std::string> titles;

 private:
  int abortAt_;
  int checks_ = 0;
};

// Records each layer a vector draw opens as "<line set>/<hidden>".
class RecordingSink : public LineVectorSink {
 public:
  void BeginLinesetLayer(Kvo3Lineset* s, int hidden) override {
    layers.push_back(NameOf(s) + "/" + std::to_string(hidden));
  }
  std::vector<std::string> layers;
};

class LineRendererTest : public LineEngineFixture {
 protected:
  void SetUp() override {
    LineEngineFixture::SetUp();
    // One hand-made instance, so extraction has something to work on; the line scene is set up for
    // this frame.
    frame.Add(SceneNode("ball"), nullptr);
    TheLineScene().Setup(&frame.context, 0, 0);
  }
  // Line sets A, B, C (visible only unless a case switches the hidden side on).
  Kvo3Line* ThreeSets() {
    a = NamedLineset("A");
    b = NamedLineset("B");
    c = NamedLineset("C");
    return NewLine({a, b, c});
  }
  std::vector<std::string> Events(const char* prefix) const {
    std::vector<std::string> v;
    for (const std::string& e : stages.events)
      if (e.rfind(prefix, 0) == 0) v.push_back(e);
    return v;
  }

  RecordingStages stages;
  HandFrame frame;
  Bitmap bm{4, 4};
  Kvo3Lineset* a = nullptr;
  Kvo3Lineset* b = nullptr;
  Kvo3Lineset* c = nullptr;
};

TEST_F(LineRendererTest, ExtractBuildsEveryRecordAndRunsBothPassesThenWeldAndDrawTakeHiddenBeforeVisible) {
  Kvo3Line* line = ThreeSets();
  // Turns on B's hidden side, giving B a second draw brush.
  SetKind(b, 1, 1, true);
  Main(line)->SetValue(Kvo3Line::kOutsideLength, 0, 20.0f);
  LineRenderer& r = *line->GetRenderer();
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  EXPECT_EQ(r.NumRecords(), 3);
  EXPECT_EQ(r.NumInstances(), 1);
  EXPECT_EQ(stages.events, (std::vector<std::string>{"extract", "isect"}));
  // The effect's outside length reaches the extraction pass.
  EXPECT_EQ(stages.lastOutsideLength, 20.0f);

  ScriptedAbort progress;
  // Hidden draw brushes are welded before visible ones, each side in record order. The four draw
  // brushes number the titles 1/4 to 4/4.
  EXPECT_EQ(r.Weld(0, &progress), 1);
  EXPECT_EQ(Events("weld"), (std::vector<std::string>{"weld B/1", "weld A/0", "weld B/0", "weld C/0"}));
  EXPECT_EQ(progress.titles.front(), "[Korvo 3] Edge Welding Process (1/4)");
  EXPECT_EQ(progress.titles.back(), "[Korvo 3] Edge Welding Process (4/4)");

  stages.events.clear();
  progress.titles.clear();
  EXPECT_EQ(r.Draw(0, &bm, &progress, nullptr), 1);
  // One BeginDraw serves both lists. The hidden list is composited first and the visible list over
  // it.
  EXPECT_EQ(stages.events, (std::vector<std::string>{"begin", "list", "draw B/1", "composite", "list", "draw A/0",
                                                     "draw B/0", "draw C/0", "composite"}));
  EXPECT_EQ(progress.titles.back(), "[Korvo 3] Line Rendering (4/4)");
}

TEST_F(LineRendererTest, DisabledDeletedAndEmptyDrawBrushesGiveNoEntriesAndReverseOrderDrawsEachSideBackwards) {
  Kvo3Line* line = ThreeSets();
  LineRenderer& r = *line->GetRenderer();
  stages.segmentsPerBrush = 1;
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  std::vector<LineRenderer::DrawEntry> visible, hidden;
  // Passing true reverses the order, so the last record comes first; the return value is the entry
  // count.
  EXPECT_EQ(r.CollectDrawBrushes(0, visible, hidden, true), 3);
  ASSERT_EQ(visible.size(), 3u);
  EXPECT_EQ(visible[0].linesetIndex, 2) << "reversed: the last record first";
  EXPECT_EQ(visible[2].linesetIndex, 0);

  b->GetParamBlock(Kvo3Lineset::kBasicBlock)->SetValue(Kvo3Lineset::kEnable, 0, 0);
  // A disabled set (B) and a draw brush with no segment (C) give no entry.
  r.GetRecord(2)->drawBrushes[0].segments.Clear();  // C's draw brush holds no segment
  visible.clear();
  EXPECT_EQ(r.CollectDrawBrushes(0, visible, hidden, false), 1);
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].linesetIndex, 0);

  // A leaves the effect's list (C takes its place at 0): its record gives no entry.
  b->GetParamBlock(Kvo3Lineset::kBasicBlock)->SetValue(Kvo3Lineset::kEnable, 0, 1);
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  // After C and B are listed again in that order, entries follow the sets' new indices and records
  // no longer listed give none.
  Tab<ReferenceTarget*> moved;
  for (ReferenceTarget* s : {static_cast<ReferenceTarget*>(c), static_cast<ReferenceTarget*>(b)}) moved.Append(1, &s);
  line->SetLinesets(moved, 0, BitArray());
  visible.clear();
  EXPECT_EQ(r.CollectDrawBrushes(0, visible, hidden, false), 2);
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0].linesetIndex, 1) << "B, now at 1";
  EXPECT_EQ(visible[1].linesetIndex, 0) << "C, now at 0";
}

TEST_F(LineRendererTest, DrawHonoursTheSidesAndLineSetIdsOfItsOptionsAndOpensALayerPerLineSetForAVectorSink) {
  Kvo3Line* line = ThreeSets();
  // A gets a hidden side and, with the respective outline on, two visible draw brushes.
  SetKind(a, 1, 2, true);
  Edge(a, 0)->SetValue(Kvo3Lineset::kRespectiveOutlineEnable, 0, 1);  // A: two visible draw brushes
  b->GetParamBlock(Kvo3Lineset::kBasicBlock)->SetValue(Kvo3Lineset::kID, 0, 3);
  LineRenderer& r = *line->GetRenderer();
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);

  LineRenderOptions skipHiddenAndId3;
  skipHiddenAndId3.skipHidden = 1;
  // Slot 2 is the one that drops B, whose ID was set to 3.
  skipHiddenAndId3.skipLinesetID[2] = 1;
  EXPECT_EQ(r.Draw(0, &bm, nullptr, &skipHiddenAndId3), 1);
  EXPECT_EQ(Events("draw"), (std::vector<std::string>{"draw A/0", "draw A/0", "draw C/0"}));

  stages.events.clear();
  RecordingSink sink;
  LineRenderOptions vector;
  vector.vectorSink = &sink;
  vector.reverseOrder = 1;
  EXPECT_EQ(r.Draw(0, nullptr, nullptr, &vector), 1);
  // With a vector sink nothing is composited. A layer opens per line set and side, hidden first
  // and the visible side reversed, so A's two draw brushes share one layer.
  EXPECT_EQ(Events("draw"),
            (std::vector<std::string>{"draw A/1", "draw C/0", "draw B/0", "draw A/0", "draw A/0"}));
  EXPECT_EQ(sink.layers, (std::vector<std::string>{"A/1", "C/0", "B/0", "A/0"}));
  EXPECT_EQ(std::count(stages.events.begin(), stages.events.end(), "composite"), 0) << "paths, not pixels";

  LineRenderOptions noSink;
  // A draw needs either a bitmap or a sink; null options give neither.
  EXPECT_EQ(r.Draw(0, nullptr, nullptr, &noSink), 0) << "neither a bitmap nor a sink";
  EXPECT_EQ(r.Draw(0, nullptr, nullptr, nullptr), 0);
}

TEST_F(LineRendererTest, SizesAreScaledByTheResolutionFactorForTheFrameAndForOptionsThatAskForIt) {
  Kvo3Line* line = ThreeSets();
  HandFrame big(1280, 960);
  big.Add(SceneNode("big"), nullptr);
  // 1280 x 960 gives a resolution factor of min(2, 2) = 2.
  TheLineScene().Setup(&big.context, 0, 0);
  LineRenderer& r = *line->GetRenderer();
  ASSERT_EQ(r.Extract(line, 0, &big.context, nullptr, nullptr), 1);
  r.Weld(0, nullptr);
  EXPECT_EQ(stages.lastWeldScale, 2.0f);

  struct Case {
    const char* name;
    int sizeType;
    const LineRenderOptions* options;
    float scale;
  };
  LineRenderOptions plain;
  plain.sizeScale = 0.5f;
  LineRenderOptions asks = plain;
  asks.applyResolutionFactor = 1;
  // The factor applies only to relative sizes, in both cases: the frame's own draws (2 or 1) and
  // options that ask for it. Options that ask give 0.5 x 2 = 1 with relative sizes and keep 0.5
  // with absolute ones. Options that do not ask keep their own 0.5.
  const Case cases[] = {
      {"the frame, relative sizes", 1, nullptr, 2.0f},
      {"the frame, absolute sizes", 0, nullptr, 1.0f},
      {"options that do not ask", 1, &plain, 0.5f},
      {"options that ask", 1, &asks, 1.0f},
      {"options that ask, absolute sizes", 0, &asks, 0.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Main(line)->SetValue(Kvo3Line::kLineSizeType, 0, k.sizeType);
    stages.drawn.clear();
    ASSERT_EQ(r.Draw(0, &bm, nullptr, k.options), 1);
    ASSERT_FALSE(stages.drawn.empty());
    EXPECT_EQ(stages.drawn[0].sizeScale, k.scale);
  }
  // The draw setup takes the frame's width, a noise origin at half of it (640), a noise cell
  // scaled to that width, and over sampling 2.
  EXPECT_EQ(stages.lastSetup.sceneWidth, 1280);
  EXPECT_EQ(stages.lastSetup.noiseOrigin.x, 640.0f);
  EXPECT_FLOAT_EQ(stages.lastSetup.noiseCellSize, 1280 * 0.041666668f);
  EXPECT_EQ(stages.lastSetup.overSampling, 2);
}

TEST_F(LineRendererTest, EachLineSetDrawsWithItsSeedPlusAThousandPerPositionKeptInSixteenBits) {
  Kvo3Line* line = ThreeSets();
  Main(line)->SetValue(Kvo3Line::kSeed, 0, 65000);
  LineRenderer& r = *line->GetRenderer();
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  ASSERT_EQ(r.Draw(0, &bm, nullptr, nullptr), 1);
  ASSERT_EQ(stages.drawn.size(), 3u);
  EXPECT_EQ(stages.drawn[0].seed, 65000);
  // Each position adds 1000 and the sum keeps 16 bits: 66000 & 0xFFFF = 464 and 67000 & 0xFFFF =
  // 1464.
  EXPECT_EQ(stages.drawn[1].seed, (65000 + 1000) & 0xFFFF);
  EXPECT_EQ(stages.drawn[2].seed, (65000 + 2000) & 0xFFFF);

  // A negative frame steps the seed below 0: it wraps to the top of the range, never below it.
  Main(line)->SetValue(Kvo3Line::kSeed, 0, 0);
  Main(line)->SetValue(Kvo3Line::kRndAuto, 0, 1);
  const TimeValue frameMinus3 = -3 * GetTicksPerFrame();
  // With automatic seeds, seed 0 at frame -3 gives -2, and the draw seed wraps it: -2 & 0xFFFF =
  // 65534. For position 2, -2 + 2000 = 1998.
  ASSERT_EQ(line->GetLinesetSeed(0, frameMinus3), -2);
  EXPECT_EQ(LinesetDrawSeed(line, 0, frameMinus3), 65534);
  EXPECT_EQ(LinesetDrawSeed(line, 2, frameMinus3), 1998);
}

TEST_F(LineRendererTest, AnAbortStopsTheListInProgressAndNothingMoreIsComposited) {
  Kvo3Line* line = ThreeSets();
  // A hidden draw brush for A, so weld and draw each have a hidden list before the visible one.
  SetKind(a, 1, 1, true);
  LineRenderer& r = *line->GetRenderer();
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);

  ScriptedAbort weldStops(3);  // the entry check, then two entries
  EXPECT_EQ(r.Weld(0, &weldStops), 1);
  EXPECT_EQ(Events("weld"), (std::vector<std::string>{"weld A/1"}));

  stages.events.clear();
  ScriptedAbort drawStops(4);  // entry check, the hidden entry, the check after it, then the first visible entry
  EXPECT_EQ(r.Draw(0, &bm, &drawStops, nullptr), 1);
  EXPECT_EQ(stages.events, (std::vector<std::string>{"begin", "list", "draw A/1", "composite", "list"}));

  stages.events.clear();
  ScriptedAbort already(1);
  // The first check already aborts. Each stage returns 1 but does nothing, and the records from
  // the last extraction stay.
  EXPECT_EQ(r.Extract(line, 0, &frame.context, &already, nullptr), 1);
  EXPECT_EQ(r.Weld(0, &already), 1);
  EXPECT_EQ(r.Draw(0, &bm, &already, nullptr), 1);
  EXPECT_TRUE(stages.events.empty());
  EXPECT_EQ(r.NumRecords(), 3) << "an extraction aborted before it began keeps the lines held";
}

TEST_F(LineRendererTest, FailuresDropAllLineDataAndLaterStagesFindNothing) {
  Kvo3Line* line = ThreeSets();
  LineRenderer& r = *line->GetRenderer();
  stages.failExtract = true;
  // A failed extraction drops the effect and every record, so weld and draw find nothing and
  // return 0.
  EXPECT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 0);
  EXPECT_EQ(r.GetEffect(), nullptr);
  EXPECT_EQ(r.NumRecords(), 0);
  EXPECT_EQ(r.Weld(0, nullptr), 0);
  EXPECT_EQ(r.Draw(0, &bm, nullptr, nullptr), 0);

  stages.failExtract = false;
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  stages.failDraw = true;
  // BeginDraw returning nullptr fails the draw, but the extracted records stay.
  EXPECT_EQ(r.Draw(0, &bm, nullptr, nullptr), 0) << "the raster work could not be had";
  EXPECT_EQ(r.NumRecords(), 3) << "the extracted lines stay";

  HandFrame empty;
  // A frame with no instances returns 1 and keeps the lines held before; a null effect or context
  // returns 0.
  EXPECT_EQ(r.Extract(line, 0, &empty.context, nullptr, nullptr), 1);
  EXPECT_EQ(r.NumRecords(), 3) << "a frame without instances changes nothing";
  EXPECT_EQ(r.Extract(nullptr, 0, &frame.context, nullptr, nullptr), 0);
  EXPECT_EQ(r.Extract(line, 0, nullptr, nullptr, nullptr), 0);

  // Every line set off: nothing to draw, so nothing is held.
  for (Kvo3Lineset* s : {a, b, c}) s->GetParamBlock(Kvo3Lineset::kBasicBlock)->SetValue(Kvo3Lineset::kEnable, 0, 0);
  // With every set disabled, extraction succeeds but holds no effect, so weld returns 0.
  EXPECT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  EXPECT_EQ(r.GetEffect(), nullptr);
  EXPECT_EQ(r.Weld(0, nullptr), 0);
}

// Held lines that cannot be drawn (the canvas for the frame cannot be had) are an error the user hears of; a frame
// with nothing to draw is none.
TEST_F(LineRendererTest, ApplyReportsLinesThatCouldNotBeDrawnAsAnError) {
  Kvo3Line* line = ThreeSets();
  Core().SetQuietMode(true);
  const struct {
    const char* name;
    bool extracted;
    bool failDraw;
    bool told;
  } kCases[] = {
      {"drawn", true, false, false},
      {"canvas refused", true, true, true},
      {"nothing held", false, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    stages.failDraw = false;
    stages.failExtract = !c.extracted;
    // Its result is not checked: when extraction fails, the renderer holds nothing.
    line->GetRenderer()->Extract(line, 0, &frame.context, nullptr, nullptr);
    stages.failDraw = c.failDraw;
    GetHostLog().Clear();
    // Apply logs an error only when lines are held and the draw is refused. A failed extraction
    // followed by a refused canvas stays silent.
    line->Apply(0, &bm, nullptr, nullptr);
    const std::vector<LogEntry> logged = GetHostLog().Entries();
    if (!c.told) {
      EXPECT_TRUE(logged.empty());
      continue;
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, LogLevel::Error);
    // The message gives the 4 x 4 bitmap's size and the over sampling of 2.
    EXPECT_EQ(logged[0].text,
              "The lines of this frame were not drawn: a 4 x 4 frame at over sampling 2 is too large for the line "
              "canvas, or memory ran out.");
  }
  // Puts the flags and quiet mode back for the fixture's TearDown.
  stages.failExtract = stages.failDraw = false;
  Core().SetQuietMode(false);
}

TEST_F(LineRendererTest, FrameStartForgetsTheLastFramesLinesExceptForMaterialEditorRenders) {
  Kvo3Line* line = ThreeSets();
  LineRenderer& r = *line->GetRenderer();
  ASSERT_EQ(r.Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  RenderGlobalContext preview;
  preview.inMtlEditor = true;
  // Frame start keeps the held lines for a material-editor render and for a null context; a normal
  // frame's start drops them.
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &preview);
  EXPECT_EQ(r.GetEffect(), line);
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, nullptr);
  EXPECT_EQ(r.GetEffect(), line);
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &frame.context);
  EXPECT_EQ(r.GetEffect(), nullptr);
  EXPECT_EQ(r.Weld(0, nullptr), 0);
}

// Line data outlives the frame; the user may delete what it names before the effect draws again.
TEST_F(LineRendererTest, ALineSetABrushAndAMaterialDeletedAfterExtractionAreNeverWeldedOrDrawn) {
  Kvo3Mtl* toon = NewMtl();
  // Sub-material 2 of the material is its Line Functions record; replacing the outline turns the
  // first draw black instead of the recording's white.
  auto* lf = dynamic_cast<Kvo3MtlLine*>(toon->GetSubMtl(2));
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceEnableOutline, 0, 1);
  HandFrame painted;
  painted.Add(SceneNode("toon", toon), toon);

  Kvo3Line* line = ThreeSets();
  ASSERT_EQ(line->GetRenderer()->Extract(line, 0, &painted.context, nullptr, nullptr), 1);
  line->Apply(0, &bm, &painted.context, nullptr);
  ASSERT_EQ(stages.drawn.size(), 3u);
  EXPECT_EQ(stages.drawn[0].overridden, Color(0, 0, 0)) << "the Line Functions material replaces the colour";

  Tab<ReferenceTarget*> withoutB;
  for (ReferenceTarget* s : {static_cast<ReferenceTarget*>(a), static_cast<ReferenceTarget*>(c)}) withoutB.Append(1, &s);
  // The effect was B's only holder, so B goes with it; C loses its brush and the material loses
  // its Line Functions record.
  line->SetLinesets(withoutB, 0, BitArray());  // B goes: nothing else held it
  c->SetBrush(0, 0, nullptr);                   // C's brush goes
  toon->SetSubMtl(2, nullptr);                   // the Line Functions material leaves the scene

  stages.events.clear();
  stages.drawn.clear();
  line->Apply(0, &bm, &painted.context, nullptr);
  // Only A is welded and drawn. B's record and C's draw brush are skipped, and the missing record
  // overrides no colour.
  EXPECT_EQ(stages.events, (std::vector<std::string>{"weld A/0", "begin", "list", "draw A/0", "composite"}));
  ASSERT_EQ(stages.drawn.size(), 1u);
  EXPECT_EQ(stages.drawn[0].overridden, Color(1, 1, 1)) << "the deleted material overrides nothing";
}

}  // namespace
}  // namespace enginetest
