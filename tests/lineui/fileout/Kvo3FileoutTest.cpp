// The file output effect inside the host's render: one file per frame with the frame number in its name when the
// render covers several frames, the page, layers per line set and side, the filters of its line block, the early
// exits, an aborted render, and the effect as a host object. The lines come from stages that stand in for edge
// finding and stroke drawing: every draw brush gets one segment per edge kind, and drawing hands each draw brush to
// the vector sink as one styled path, as the stroke drawing does.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Interface.h"
#include "lines/engine/LineVectorSink.h"
#include "lineui/fileout/Kvo3Fileout.h"
#include "tests/core/TestEnvironment.h"
#include "tests/host/sdk/TestFiles.h"
#include "tests/lineui/fileout/PostScriptReaders.h"
#include "tests/lineui/fileout/VectorFrame.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Core;

// The render size, also used as the page bounds every written file is checked against and as the
// corners of the page clip path.
constexpr int kWidth = 100, kHeight = 60;

// Every draw brush gets one segment of each edge kind k (1..6), from (10k, y) to (10k + 5, y), y set by the line
// set's record and the side; drawing gives each draw brush to the sink as one path (dashed on the hidden side) of
// the segments whose kind the options let through, and drops the path when none is.
class SinkStages : public LineStages {
 public:
  // Installing registers this object's address for the whole test, so copying is deleted and the
  // destructor removes the registration.
  SinkStages() { LineStages::Install(this); }
  ~SinkStages() override { LineStages::Install(nullptr); }
  SinkStages(const SinkStages&) = delete;
  SinkStages& operator=(const SinkStages&) = delete;

  // For record i and side s the segments lie at y = 10 + 20i + 8s; record 1, hidden side 1 gives y
  // = 38. Kind k starts at x = 10k, so PathsByLayer reads k back as x / 10, for example 30 / 10 =
  // 3.
  void ExtractObjectEdges(const LineExtractionPass& pass) override {
    for (int i = 0; i < pass.renderer->NumRecords(); ++i) {
      LinesetRecord* r = pass.renderer->GetRecord(i);
      for (int b = 0; b < r->drawBrushCount; ++b) {
        Kvo3DrawBrush& db = r->drawBrushes[static_cast<std::size_t>(b)];
        const float y = static_cast<float>(10 + 20 * i + 8 * db.side);
        for (int k = 1; k <= 6; ++k) {
          LineSegment seg;
          seg.kind = KindBit(k);
          seg.start = Point2(static_cast<float>(10 * k), y);
          seg.end = Point2(static_cast<float>(10 * k + 5), y);
          seg.instance = seg.otherInstance = 0;
          db.AppendSegment(seg);
        }
      }
    }
  }
  void ExtractIntersectionEdges(const LineExtractionPass&) override {}
  // Welding does nothing, so each draw brush keeps exactly the six segments appended above, one
  // per kind.
  void WeldDrawBrush(Kvo3DrawBrush&, TimeValue, CheckAbortCallback*, float) override {}
  // Each draw pass refers back to this object, so its flags and recorded scales are shared by all
  // passes.
  std::unique_ptr<LineDrawPass> BeginDraw(const LineDrawSetup&) override { return std::make_unique<Pass>(*this); }

  bool abortWhileWriting = false;  // the first path handed to a sink asks the host to abort the render
  // frameSizeScales gets the sizeScale of each draw call without a vector sink (the frame's own
  // lines); sinkSizeScales gets it for each call with one.
  std::vector<float> frameSizeScales, sinkSizeScales;

 private:
  class Pass : public LineDrawPass {
   public:
    explicit Pass(SinkStages& s) : s_(s) {}
    void DrawBrush(Kvo3DrawBrush& db, const LineDrawCall& call) override {
      LineVectorSink* sink = call.options->vectorSink;
      (sink ? s_.sinkSizeScales : s_.frameSizeScales).push_back(call.options->sizeScale);
      if (!sink) return;
      // The abort is requested before the path starts, so the render stops while the file output
      // is drawing.
      if (s_.abortWhileWriting) Core().AbortRender();
      // Width 2 is what the "2 w" count looks for. The last two values match the "[4 2 ] 0 d" dash
      // that the three-frame test expects for the hidden side.
      sink->BeginStyledPath(2.0f, db.side ? 0.5f : 0.0f, 0.0f, 0.0f, db.side, 4.0f, 2.0f);
      bool emitted = false;
      for (std::uint32_t j = 0; j < db.NumSegments(); ++j) {
        const LineSegment* seg = db.GetSegment(j);
        // The options come from the file output's line block. A skipped kind adds no segment,
        // which is how the filter cases remove digits from a layer's path.
        if (call.options->SkipsDrawKinds(seg->kind)) continue;
        sink->AddSegment(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
        emitted = true;
      }
      // When every segment was skipped, the pending path is dropped rather than ended, so no empty
      // path is written.
      if (emitted)
        sink->EndStyledPath();
      else
        sink->DropPendingRecord();
    }

   private:
    SinkStages& s_;
  };
};

// A file output entry of a scene's effect list.
std::string FileoutEffect(const std::string& fileName, int fileType, const std::string& more = "") {
  // Extra parameters go inside "params" after a comma. For example, ("a.eps", 1, "\"x\": 1") gives
  // {..."fileName": "a.eps", "fileType": 1, "x": 1}}.
  return R"({"class": "Korvo3_Fileout", "params": {"fileName": ")" + fileName +
         R"(", "fileType": )" + std::to_string(fileType) + (more.empty() ? "" : ", " + more) + "}}";
}

// A line effect with line sets "Lineset 1" (ID 1) and "Lineset 2" (ID 2), both drawing their hidden side too.
const std::string kLineEffect = R"({"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line",
    "function": "setLineset", "args": [[
      {"class": "Korvo3_LineSet", "params": {"name": "Lineset 1", "objects": ["Box"], "edgeOutlineInvisible": true}},
      {"class": "Korvo3_LineSet", "params": {"name": "Lineset 2", "ID": 2, "objects": ["Box"],
                                             "edgeOutlineInvisible": true}}]]}]})";

// Frames first..last of a box before an orthographic camera, kWidth x kHeight, with these effects in list order.
std::string SceneText(int first, int last, const std::vector<std::string>& effects) {
  std::string list;
  // The effects are joined with ", " in the order given, which sets their order in the scene's
  // effect list.
  for (const std::string& e : effects) list += (list.empty() ? "" : ", ") + e;
  return R"({"render": {"width": )" + std::to_string(kWidth) + R"(, "height": )" + std::to_string(kHeight) +
         R"(, "frames": [)" + std::to_string(first) + ", " + std::to_string(last) + R"(]},
    "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 40}},
               "position": [0, 0, 100]},
              {"name": "Box", "object": {"class": "Box", "params": {"width": 10, "length": 10, "height": 10}}}],
    "effects": [)" + list + "]}";
}

// Per compound path of an Illustrator file, in file order: its layer and the edge kinds of its segments, read from
// where each segment starts ("Lineset 1:1234").
std::vector<std::string> PathsByLayer(const std::string& text) {
  std::vector<std::string> paths;
  std::string layer;
  bool open = false;
  for (const std::string& line : vectortest::CrLfLines(text)) {
    // A layer line such as "(Lineset 2hidden) Ln" loses its leading "(" and its trailing ") Ln" (1
    // + 4 characters), leaving "Lineset 2hidden".
    if (line.ends_with(") Ln")) {
      layer = line.substr(1, line.size() - 5);
    } else if (line == "*u") {
      paths.push_back(layer + ":");
      open = true;
    } else if (open && line.ends_with(" m")) {
      // stoi reads the leading x of an "x y m" line, so "30 38 m" adds the digit 3. Each segment
      // must begin with its own move to be counted.
      paths.back() += std::to_string(std::stoi(line) / 10);
    } else if (line == "*U") {
      open = false;
    }
  }
  return paths;
}

class Kvo3FileoutTest : public enginetest::LineEngineFixture {
 protected:
  void SetUp() override {
    LineEngineFixture::SetUp();
    // mkdtemp fills in the XXXXXX, giving each test a fresh empty folder; Entries relies on this
    // to list only this test's files.
    std::string pattern = (fs::temp_directory_path() / "korvo3-fileout-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The folder is removed before the fixture's own teardown.
    fs::remove_all(dir);
    LineEngineFixture::TearDown();
  }

  void Load(const std::string& text) {
    std::string error;
    // The scene is loaded into the core's scene and into settings, which Render then passes to the
    // road.
    ASSERT_TRUE(LoadSceneDescriptionText(text, "fileout.json", "", TestClassDirectory(), Core().GetScene(), settings,
                                         &error))
        << error;
  }
  Kvo3Fileout* Fileout(int n = 0) {
    for (int i = 0; i < Core().GetScene().NumObjects(); ++i)
      if (auto* f = dynamic_cast<Kvo3Fileout*>(Core().GetScene().GetObject(i)); f && n-- == 0) return f;
    return nullptr;
  }
  // Renders every frame into `dir`; whether the road finished.
  bool Render() {
    RoadOptions options;
    options.threads = 1;
    // Relative file names land in the test folder, as the folder cases of FileOutFrameFileName
    // show.
    options.outputFolder = dir.string();
    RenderRoad road(Core());
    std::string error;
    return road.Run(settings, options, &error);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Sorted so the comparisons do not depend on the order in which the directory lists its
    // entries.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Text(const char* name) const { return psreaders::ReadText(dir / name); }

  SinkStages stages;
  RenderSettings settings;
  fs::path dir;
};

TEST(FileOutFrameFileNameTest, TheFrameNumberGoesBetweenBaseNameAndExtensionWhenSeveralFramesAreRendered) {
  const int tpf = GetTicksPerFrame();
  struct Case {
    const char* name;
    const char* folder;
    int timeType;
    TimeValue t;
    const char* expected;
  };
  // Frames are padded to four places, and a minus sign takes one of them (-5 becomes "-005");
  // 12345 is written in full. Partial frames are cut toward zero: 12.5 becomes 0012 and -0.5
  // becomes 0000. Only REND_TIMESINGLE keeps the name unnumbered. The number goes before the last
  // dot of the file name itself, so "a.b/lines" gets it at the end and "v1.2.ai" becomes
  // "v1.20003.ai".
  const Case cases[] = {
      {"/out/lines.eps", "", REND_TIMESINGLE, 12 * tpf, "/out/lines.eps"},
      {"/out/lines.eps", "", REND_TIMERANGE, 12 * tpf, "/out/lines0012.eps"},
      {"/out/lines.eps", "", REND_TIMEPICKUP, 12345 * tpf, "/out/lines12345.eps"},
      {"/out/lines.eps", "", REND_TIMESEGMENT, 0, "/out/lines0000.eps"},
      {"/out/lines.eps", "", REND_TIMERANGE, -5 * tpf, "/out/lines-005.eps"},
      {"/out/lines.eps", "", REND_TIMERANGE, 12 * tpf + tpf / 2, "/out/lines0012.eps"},
      {"/out/lines.eps", "", REND_TIMERANGE, -tpf / 2, "/out/lines0000.eps"},
      {"/out/lines", "", REND_TIMERANGE, 12 * tpf, "/out/lines0012"},
      {"a.b/lines", "", REND_TIMERANGE, 12 * tpf, "a.b/lines0012"},
      {"/out/v1.2.ai", "", REND_TIMERANGE, 3 * tpf, "/out/v1.20003.ai"},
      // Relative names are taken in the render's folder; absolute ones stay where they point.
      {"lines.eps", "/render/out", REND_TIMESINGLE, 0, "/render/out/lines.eps"},
      {"lines.eps", "/render/out/", REND_TIMESINGLE, 0, "/render/out/lines.eps"},
      {"lines", "/render.d", REND_TIMERANGE, 3 * tpf, "/render.d/lines0003"},
      {"sub/lines.eps", "out", REND_TIMERANGE, tpf, "out/sub/lines0001.eps"},
      {"/abs/lines.eps", "/render/out", REND_TIMERANGE, tpf, "/abs/lines0001.eps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in \"" + c.folder + "\" at " + std::to_string(c.t));
    EXPECT_EQ(FileOutFrameFileName(c.name, c.folder, c.timeType, c.t), c.expected);
  }
}

TEST_F(Kvo3FileoutTest, AThreeFrameRenderWritesANumberedFilePerFrameAndTypeWithHiddenLayersFirst) {
  Load(SceneText(0, 2, {kLineEffect, FileoutEffect("lines.ai", Kvo3Fileout::kFileTypeAI8),
                        FileoutEffect("lines.eps", Kvo3Fileout::kFileTypeEPS)}));
  ASSERT_TRUE(Render());
  // One file per frame and per file output, numbered because the render covers frames 0 to 2.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"lines0000.ai", "lines0000.eps", "lines0001.ai", "lines0001.eps",
                                                 "lines0002.ai", "lines0002.eps"}));
  // Every file must run in Ghostscript; EPS files get a showpage appended, and Illustrator files
  // bring their own.
  for (const std::string& name : Entries())
    psreaders::ExpectReadable(dir / name, name.ends_with(".eps"), kWidth, kHeight, dir);

  // Each side of each line set is a layer; the hidden sides come first, each list drawn from its last record.
  const std::vector<std::string> all = {"Lineset 2hidden:123456", "Lineset 1hidden:123456", "Lineset 2:123456",
                                        "Lineset 1:123456"};
  // Each layer holds one compound path with all six kinds, as the stages emit them.
  EXPECT_EQ(PathsByLayer(Text("lines0001.ai")), all);
  const std::string eps = Text("lines0001.eps");
  EXPECT_EQ(eps.find(" Ln"), std::string::npos) << "plain EPS has no layers";
  // Only the hidden side's paths are begun with a dash, so finding it shows the hidden layers
  // reached the EPS.
  EXPECT_NE(eps.find("\r\n[4 2 ] 0 d\r\n"), std::string::npos) << "the hidden side's dash";
}

TEST_F(Kvo3FileoutTest, ARenderOfOneFrameWritesTheNameAsItIs) {
  Load(SceneText(1, 1, {kLineEffect, FileoutEffect("lines.eps", Kvo3Fileout::kFileTypeEPS)}));
  ASSERT_TRUE(Render());
  // The second render of the single frame writes the same unnumbered name again, so one file
  // remains.
  ASSERT_TRUE(Render());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"lines.eps"}));
}

TEST_F(Kvo3FileoutTest, TheLineBlockFiltersSidesEdgeKindsAndLinesetIdsOfTheFile) {
  const std::vector<std::string> all = {"Lineset 2hidden:123456", "Lineset 1hidden:123456", "Lineset 2:123456",
                                        "Lineset 1:123456"};
  struct Case {
    const char* what;
    std::string params;
    std::vector<std::string> paths;
  };
  // The cases imply the kind mapping: outline is kind 1, object to material ID are 2 to 5, and
  // normal is 6. linesetID is indexed by ID - 1, so index 1 removes "Lineset 2". Extended lines
  // leave the stage's six kinds untouched.
  const Case cases[] = {
      {"all on", "", all},
      {"visible off", R"("visibleLineEnable": false)", {"Lineset 2hidden:123456", "Lineset 1hidden:123456"}},
      {"hidden off", R"("hiddenLineEnable": false)", {"Lineset 2:123456", "Lineset 1:123456"}},
      {"both off", R"("visibleLineEnable": false, "hiddenLineEnable": false)", {}},
      {"outline and normal off", R"("outlineEnable": false, "normalEnable": false)",
       {"Lineset 2hidden:2345", "Lineset 1hidden:2345", "Lineset 2:2345", "Lineset 1:2345"}},
      {"object, intersection, smoothing, material ID off",
       R"("objectEnable": false, "isectEnable": false, "smoothEnable": false, "matidEnable": false)",
       {"Lineset 2hidden:16", "Lineset 1hidden:16", "Lineset 2:16", "Lineset 1:16"}},
      {"line-set ID 2 off", R"("linesetID": [true, false, true, true, true, true, true, true])",
       {"Lineset 1hidden:123456", "Lineset 1:123456"}},
      {"extended lines off", R"("exLineEnable": false)", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scene is cleared before each load so earlier cases' effects do not pile up; every case
    // overwrites lines.ai.
    Core().GetScene().Reset();
    Load(SceneText(0, 0, {kLineEffect, FileoutEffect("lines.ai", Kvo3Fileout::kFileTypeAI8, c.params)}));
    ASSERT_TRUE(Render());
    EXPECT_EQ(PathsByLayer(Text("lines.ai")), c.paths);
    psreaders::ExpectReadable(dir / "lines.ai", false, kWidth, kHeight, dir);
  }
}

TEST_F(Kvo3FileoutTest, APathWhoseSegmentsAreAllFilteredKeepsItsStyleButLosesItsNewPath) {
  Load(SceneText(0, 0, {kLineEffect, FileoutEffect("lines.eps", Kvo3Fileout::kFileTypeEPS,
                                                   R"("outlineEnable": false, "objectEnable": false,
                                                      "isectEnable": false, "smoothEnable": false,
                                                      "matidEnable": false, "normalEnable": false,
                                                      "hiddenLineEnable": false)")}));
  ASSERT_TRUE(Render());
  const std::vector<std::string> lines = vectortest::CrLfLines(Text("lines.eps"));
  auto count = [&](const char* line) { return std::count(lines.begin(), lines.end(), line); };
  // Both line sets' visible paths start with width 2, yet "2 w" is expected once in the file.
  EXPECT_EQ(count("2 w"), 1);
  EXPECT_EQ(count("n"), 1) << "the page clip's only: no new path for a path without segments";
  EXPECT_EQ(count("S"), 0);
  psreaders::ExpectReadable(dir / "lines.eps", true, kWidth, kHeight, dir);
}

TEST_F(Kvo3FileoutTest, WithoutLineEffectsTheFileHoldsThePageOnly) {
  Load(SceneText(0, 0, {FileoutEffect("page.eps", Kvo3Fileout::kFileTypeEPS),
                        FileoutEffect("page.ai", Kvo3Fileout::kFileTypeAI8)}));
  ASSERT_TRUE(Render());
  const std::vector<std::string> eps = vectortest::CrLfLines(Text("page.eps"));
  // The checked tail starts after the last prolog definition, so only what the page itself writes
  // is compared.
  const auto prolog = std::find(eps.begin(), eps.end(), "/_c {setrgbcolor} def");
  ASSERT_NE(prolog, eps.end());
  EXPECT_EQ(std::vector<std::string>(prolog + 1, eps.end()),
            (std::vector<std::string>{"0 60 _t", "1 -1 _s", "n", "0 0 m", "100 0 l", "100 60 l", "0 60 l", "h", "W",
                                      "1 j", "1 J", "%%EOF"}));
  EXPECT_NE(std::find(eps.begin(), eps.end(), "%%BoundingBox: 0 0 100 60"), eps.end());

  const std::vector<std::string> ai = vectortest::CrLfLines(Text("page.ai"));
  const auto end = std::find(ai.begin(), ai.end(), "%%EndProlog");
  ASSERT_NE(end, ai.end());
  // At least three lines must follow %%EndProlog before end[1] and end[2] are read.
  ASSERT_GE(ai.end() - end, 3);
  EXPECT_EQ(end[1], "1 j");
  EXPECT_EQ(end[2], "1 J");
  // With no line effect, no layer is begun, so no " Ln" line appears.
  EXPECT_EQ(std::count_if(ai.begin(), ai.end(), [](const std::string& l) { return l.ends_with(" Ln"); }), 0);
  psreaders::ExpectReadable(dir / "page.eps", true, kWidth, kHeight, dir);
  psreaders::ExpectReadable(dir / "page.ai", false, kWidth, kHeight, dir);
}

TEST_F(Kvo3FileoutTest, LineSizesInTheFileTakeNoResolutionFactor) {
  Load(SceneText(0, 0, {kLineEffect, FileoutEffect("lines.eps", Kvo3Fileout::kFileTypeEPS)}));
  ASSERT_TRUE(Render());
  ASSERT_FALSE(stages.frameSizeScales.empty());
  ASSERT_FALSE(stages.sinkSizeScales.empty());
  // 0.125 is expected for the frame's own lines at 100 x 60.
  EXPECT_FLOAT_EQ(stages.frameSizeScales[0], 0.125f) << "the frame's own lines: relative sizes at 100 x 60";
  // An exact compare: the sink's paths are drawn with a scale of precisely 1.
  for (float s : stages.sinkSizeScales) EXPECT_EQ(s, 1.0f);
}

TEST_F(Kvo3FileoutTest, NoFileIsWrittenWithoutANameAContextAnActiveEffectOrAKnownType) {
  Load(SceneText(0, 0, {kLineEffect, FileoutEffect("lines.eps", Kvo3Fileout::kFileTypeEPS)}));
  Kvo3Fileout* f = Fileout();
  ASSERT_NE(f, nullptr);
  IParamBlock2* file = f->GetParamBlock(Kvo3Fileout::kKorvo3FileoutBlock);
  const std::string path = (dir / "lines.eps").string();
  ASSERT_TRUE(Render());
  ASSERT_TRUE(fs::exists(path)) << "the scene writes a file as it is";
  // The file is removed so each following Apply shows by itself whether it writes.
  fs::remove(path);

  // A hand-built context with only the device size set, standing in for the road's.
  RenderGlobalContext context;
  context.devWidth = kWidth;
  context.devHeight = kHeight;
  struct NeverAbort : CheckAbortCallback {
    BOOL Check() override { return FALSE; }
    BOOL Progress(int, int) override { return FALSE; }
    void SetTitle(const char*) override {}
  } check;
  // An absolute name, because a hand-run Apply does not write into the road's output folder.
  file->SetValue(Kvo3Fileout::kFileName, 0, path.c_str());
  f->Apply(0, nullptr, &context, &check);
  ASSERT_TRUE(fs::exists(path)) << "applied by hand with an absolute name";
  fs::remove(path);

  // Each of the following calls is one early exit: no context, inactive, unknown type 2, and empty
  // name.
  f->Apply(0, nullptr, nullptr, &check);
  EXPECT_FALSE(fs::exists(path)) << "no render context";
  f->SetActive(FALSE);
  f->Apply(0, nullptr, &context, &check);
  EXPECT_FALSE(fs::exists(path)) << "switched off";
  f->SetActive(TRUE);
  file->SetValue(Kvo3Fileout::kFileType, 0, 2);
  f->Apply(0, nullptr, &context, &check);
  EXPECT_FALSE(fs::exists(path)) << "file type 2";
  file->SetValue(Kvo3Fileout::kFileType, 0, Kvo3Fileout::kFileTypeEPS);
  file->SetValue(Kvo3Fileout::kFileName, 0, "");
  f->Apply(0, nullptr, &context, &check);
  // An empty folder also shows that no file was written under some other name.
  EXPECT_TRUE(Entries().empty()) << "no name";
  // After the early exit, no image is left behind on the effect.
  EXPECT_EQ(f->fileOutImage, nullptr);
}

TEST_F(Kvo3FileoutTest, ARenderAbortedWhileTheLinesAreWrittenLeavesTheOldFileAsItWas) {
  // The file output comes first, so that it is the one drawing when the render is aborted.
  Load(SceneText(0, 0, {FileoutEffect("lines.eps", Kvo3Fileout::kFileTypeEPS), kLineEffect}));
  { std::ofstream(dir / "lines.eps") << "the previous render's file"; }
  // Only the first path handed to a sink asks for the abort.
  stages.abortWhileWriting = true;
  EXPECT_FALSE(Render());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"lines.eps"})) << "no half file beside it either";
  // The old file's content is unchanged, byte for byte.
  EXPECT_EQ(Text("lines.eps"), "the previous render's file");
}

TEST_F(Kvo3FileoutTest, OutsideApplyTheSinkWritesNothingAndACloneHasBlocksOfItsOwn) {
  // Index 0 of linesetID is off and smoothing is off; the copy's options below must show both.
  Load(SceneText(0, 0, {FileoutEffect("lines.eps", Kvo3Fileout::kFileTypeEPS, R"("linesetID": [false, true, true,
                                      true, true, true, true, true], "smoothEnable": false)")}));
  Kvo3Fileout* f = Fileout();
  ASSERT_NE(f, nullptr);
  // These sink calls come outside Apply, with no image open; the test needs only that they return.
  f->BeginLinesetLayer(nullptr, 1);
  f->BeginStyledPath(1, 0, 0, 0, 0, 0, 0);
  f->AddSegment(0, 0, 1, 1);
  f->EndStyledPath();
  f->DropPendingRecord();  // nothing to switch off, nothing to crash on

  CStr name;
  f->GetClassName(name);
  EXPECT_EQ(name, "Korvo 3 File Output");
  // The parameter block is the only sub-animatable, and reference 2 is empty.
  EXPECT_EQ(f->NumSubs(), 1);
  EXPECT_EQ(f->SubAnim(0), f->GetParamBlock(Kvo3Fileout::kKorvo3FileoutBlock));
  EXPECT_EQ(f->GetReference(2), nullptr);

  auto* copy = Keep(static_cast<Kvo3Fileout*>(CloneRefHierarchy(f)));
  ASSERT_NE(copy, nullptr);
  // Both blocks 0 and 1 exist in the copy and are distinct objects from the original's.
  for (int b = 0; b < 2; ++b) {
    ASSERT_NE(copy->GetParamBlock(b), nullptr);
    EXPECT_NE(copy->GetParamBlock(b), f->GetParamBlock(b));
  }
  LineRenderOptions options;
  copy->FillLineOptions(0, options);
  // linesetID[0] false becomes skipLinesetID[0]; smoothing off sets skipDrawKind[4], matching kind
  // 4 above. Index 0 is expected set as well.
  EXPECT_EQ(options.skipLinesetID[0], 1);
  EXPECT_EQ(options.skipDrawKind[4], 1);
  EXPECT_EQ(options.skipDrawKind[0], 1);
  // The copy, not the original, is the sink its options point to.
  EXPECT_EQ(options.vectorSink, copy);
  EXPECT_STREQ(copy->GetParamBlock(0)->GetStr(Kvo3Fileout::kFileName), "lines.eps");
  // Changing the original's name leaves the copy's unchanged, so the copy holds a block of its
  // own.
  f->GetParamBlock(0)->SetValue(Kvo3Fileout::kFileName, 0, "other.eps");
  EXPECT_STREQ(copy->GetParamBlock(0)->GetStr(Kvo3Fileout::kFileName), "lines.eps");
}

}  // namespace
