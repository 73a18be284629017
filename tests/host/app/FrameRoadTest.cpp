// The frame road around the shading: notifications, render effects in list order, render elements and their slots,
// aborting a render, the same pictures for any number of threads, and the material editor's preview.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "host/app/MapFiles.h"
#include "host/app/MtlPreview.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Notify.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/INode.h"
#include "host/sdk/Texmap.h"

namespace {

// What the road did, in order: notifications by code, effects by name.
struct Trace {
  std::vector<std::string> events;
  std::vector<std::string> faults;  // call parameters and states that were not what they should be
  RenderRoad* road = nullptr;
  TimeValue uiTime = 0;  // the user interface's time, which a render leaves alone

  static void Notified(void* self, NotifyInfo* info) {
    auto* t = static_cast<Trace*>(self);
    t->events.push_back(std::to_string(info->intcode));
    const bool frameCode = info->intcode == NOTIFY_PRE_RENDERFRAME || info->intcode == NOTIFY_POST_RENDERFRAME;
    void* want = frameCode ? &t->road->Frame().Context() : nullptr;
    if (info->callParam != want) t->faults.push_back("call parameter of " + t->events.back());
    if ((GetCOREInterface7()->GetRenderBitmap() != nullptr) != frameCode)
      t->faults.push_back("render bitmap at " + t->events.back());
    if (GetCOREInterface()->GetTime() != t->uiTime) t->faults.push_back("current time at " + t->events.back());
  }
};

class TraceEffect : public Effect {
 public:
  TraceEffect(const char* name, Trace& trace, BOOL active) : name_(name), trace_(trace) { SetActive(active); }
  void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* checkAbort) override {
    trace_.events.push_back(name_);
    if (bm == nullptr || bm != GetCOREInterface7()->GetRenderBitmap()) trace_.faults.push_back(name_ + ": bitmap");
    if (gc != &trace_.road->Frame().Context() || gc->time != t) trace_.faults.push_back(name_ + ": context");
    if (GetCOREInterface()->GetTime() != trace_.uiTime) trace_.faults.push_back(name_ + ": current time");
    if (!checkAbort || checkAbort->Check()) trace_.faults.push_back(name_ + ": abort callback");
    if (t == abortAt) GetCOREInterface()->AbortRender();
  }
  TimeValue abortAt = -1;

 private:
  std::string name_;
  Trace& trace_;
};

// Writes a value of its own into every element slot, (j + 1) / 10 in red for slot j, and counts the slots.
class SlotMtl : public Mtl {
 public:
  void Shade(ShadeContext& sc) override {
    slots = sc.out.nElements;
    sc.out.c = Color(1, 1, 1);
    for (int j = 0; j < sc.out.nElements; ++j) sc.out.elementVals[j] = AColor(0.1f * static_cast<float>(j + 1), 0, 0, 1);
    if (sc.CurTime() == abortAt) GetCOREInterface()->AbortRender();
  }
  std::atomic<int> slots{-1};
  TimeValue abortAt = -1;
};

// Left half: a plane with SlotMtl; right half: a self-illuminated standard material, which tells the elements.
// Three colour elements, the middle one disabled.
const char* kElementScene = R"({"render": {"width": 8, "height": 4, "frames": [1, %LAST%]},
  "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 8}}, "position": [0, 0, 100]},
            {"name": "Left", "object": {"class": "Plane", "params": {"width": 4, "length": 8}}, "position": [-2, 0, 0]},
            {"name": "Right", "object": {"class": "Plane", "params": {"width": 4, "length": 8}}, "position": [2, 0, 0],
             "material": {"class": "StdMat", "params": {"diffuse": [0.2, 0.4, 0.6], "selfIllumAmount": 1}}}],
  "elements": [{"class": "ColorElement", "params": {"elementName": "first"}},
               {"class": "ColorElement", "params": {"elementName": "off", "enabled": false}},
               {"class": "ColorElement", "params": {"elementName": "third"}}]})";

class FrameRoadTest : public RenderFixture {
 protected:
  void LoadElementScene(int lastFrame) {
    std::string s = kElementScene;
    s.replace(s.find("%LAST%"), 6, std::to_string(lastFrame));
    Load(s);
    slotMtl = new SlotMtl;
    Node("Left")->SetMtl(slotMtl);
    trace.road = &road;
    for (const char* name : {"A", "B", "C"}) {
      auto* e = new TraceEffect(name, trace, std::string(name) != "B");
      core.GetScene().AddObject(e);
      effects.push_back(e);
    }
    for (int code : {NOTIFY_PRE_RENDER, NOTIFY_POST_RENDER, NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME})
      RegisterNotification(&Trace::Notified, &trace, code);
  }
  ~FrameRoadTest() override { UnRegisterNotification(&Trace::Notified, &trace, NOTIFY_ALL_CODES); }

  struct ElementImage {
    int frame;
    int index;
    std::string name;
    Bitmap bitmap;
  };
  // Runs the road; frames and element images go to memory.
  bool Run(int threads = 0) {
    RoadOptions options;
    options.threads = threads;
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      trace.events.push_back("write");
      frames.push_back(bm);
      return true;
    };
    options.elementSink = [&](int frame, IRenderElement* e, int index, const Bitmap& bm, std::string*) {
      elements.push_back({frame, index, e->ElementName(), bm});
      return true;
    };
    return road.Run(settings, options, &error);
  }

  Trace trace;
  SlotMtl* slotMtl = nullptr;
  std::vector<TraceEffect*> effects;
  std::vector<Bitmap> frames;
  std::vector<ElementImage> elements;
  std::string error;
};

void ExpectPixel(const Bitmap& bm, int x, int y, const AColor& want) {
  const AColor got = bm.GetColor(x, y);
  EXPECT_NEAR(got.r, want.r, 1e-4f);
  EXPECT_NEAR(got.g, want.g, 1e-4f);
  EXPECT_NEAR(got.b, want.b, 1e-4f);
  EXPECT_NEAR(got.a, want.a, 1e-4f);
}

TEST_F(FrameRoadTest, EffectsRunAfterFrameEndInListOrderAndElementsFillTheirSlots) {
  LoadElementScene(2);
  // The render keeps its own time: the user interface's stays where it is.
  trace.uiTime = 7 * GetTicksPerFrame();
  core.SetTime(trace.uiTime);
  // The core lists every effect, the disabled one too; the road skips it.
  ASSERT_EQ(core.NumEffects(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(core.GetEffect(i), effects[static_cast<std::size_t>(i)]);
  EXPECT_EQ(core.GetEffect(3), nullptr);
  EXPECT_EQ(core.GetEffect(-1), nullptr);
  ASSERT_TRUE(Run()) << error;
  EXPECT_EQ(trace.events, (std::vector<std::string>{"20", "22", "23", "A", "C", "write", "22", "23", "A", "C", "write",
                                                    "21"}));
  EXPECT_TRUE(trace.faults.empty()) << trace.faults.front();
  ASSERT_EQ(frames.size(), 2u);

  // Every element has its slot, enabled or not; the enabled ones get an image of the frame's size each frame.
  EXPECT_EQ(slotMtl->slots, 3);
  ASSERT_EQ(elements.size(), 4u);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const ElementImage& e = elements[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.frame, 1 + static_cast<int>(i / 2));
    EXPECT_EQ(e.index, i % 2 == 0 ? 0 : 2);
    EXPECT_EQ(e.name, i % 2 == 0 ? "first" : "third");
    ASSERT_EQ(e.bitmap.Width(), 8);
    ASSERT_EQ(e.bitmap.Height(), 4);
    ExpectPixel(e.bitmap, 1, 1, AColor(0.1f * static_cast<float>(e.index + 1), 0, 0, 1));  // SlotMtl's value
    ExpectPixel(e.bitmap, 6, 2, AColor(0.2f, 0.4f, 0.6f, 1));  // the standard material's colour
  }
  ExpectPixel(frames[1], 6, 2, AColor(0.2f, 0.4f, 0.6f, 1));
  // The elements' bitmaps were taken back after each frame.
  for (int j = 0; j < road.Frame().Context().NumRenderElements(); ++j)
    EXPECT_EQ(road.Frame().Context().GetRenderElement(j)->GetRenderBitmap(), nullptr);

  // With the render-effects switch off no effect runs.
  core.SetRendUseEffects(false);
  trace.events.clear();
  ASSERT_TRUE(Run()) << error;
  EXPECT_EQ(trace.events, (std::vector<std::string>{"20", "22", "23", "write", "22", "23", "write", "21"}));
}

TEST_F(FrameRoadTest, AnAbortInTheSecondFrameStopsTheRoadCleanly) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvo3-abort-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  LoadElementScene(3);
  RoadOptions options;
  options.sink = [&](int frame, const Bitmap& bm, std::string* why) {
    return bm.WritePngFile((dir / ("frame_" + std::to_string(frame) + ".png")).string(), 8, why);
  };
  options.elementSink = [&](int frame, IRenderElement* e, int, const Bitmap& bm, std::string* why) {
    return bm.WritePngFile((dir / ("frame_" + std::to_string(frame) + "_" + e->ElementName() + ".png")).string(), 8,
                           why);
  };
  auto written = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> firstFrame = {"frame_1.png", "frame_1_first.png", "frame_1_third.png"};

  // Aborted by the first effect of frame 2: the second is not applied, frame 2 is not written, 21 still comes.
  effects[0]->abortAt = 2 * GetTicksPerFrame();
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_TRUE(road.Aborted());
  EXPECT_NE(error.find("frame 2"), std::string::npos) << error;
  EXPECT_NE(error.find("aborted"), std::string::npos) << error;
  EXPECT_EQ(trace.events, (std::vector<std::string>{"20", "22", "23", "A", "C", "22", "23", "A", "21"}));
  EXPECT_EQ(written(), firstFrame);

  // Aborted from a shading thread while frame 2 is shaded: the tiles stop, frame end and render end still come.
  effects[0]->abortAt = -1;
  slotMtl->abortAt = 2 * GetTicksPerFrame();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  trace.events.clear();
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_TRUE(road.Aborted());
  EXPECT_EQ(trace.events, (std::vector<std::string>{"20", "22", "23", "A", "C", "22", "23", "21"}));
  EXPECT_EQ(written(), firstFrame);

  // The next render starts afresh.
  slotMtl->abortAt = -1;
  EXPECT_TRUE(road.Run(settings, options, &error)) << error;
  EXPECT_FALSE(road.Aborted());
  EXPECT_EQ(written().size(), 9u);
  std::filesystem::remove_all(dir);
}

TEST_F(FrameRoadTest, OneAndEightThreadsGiveTheSamePictures) {
  Load(R"({"render": {"width": 72, "height": 56, "samples": 2, "ambient": [0.1, 0.1, 0.1],
             "atmosphere": {"class": "Fog", "params": {"color": [0.7, 0.75, 0.8], "near": 100, "far": 260}}},
           "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -140, 70],
                      "target": [0, 0, 10]},
                     {"name": "Spot", "object": {"class": "SpotLight", "params": {"castShadows": true,
                      "shadowRadius": 6, "hotspot": 50, "falloff": 70}}, "position": [-40, -30, 120],
                      "target": [0, 0, 0]},
                     {"name": "Sun", "object": {"class": "DirectionalLight", "params": {"castShadows": true,
                      "intensity": 0.4}}, "position": [50, -20, 100], "target": [0, 0, 0]},
                     {"name": "Floor", "object": {"class": "Plane", "params": {"width": 300, "length": 300}}},
                     {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 20}}, "position": [0, 0, 20],
                      "material": {"class": "StdMat", "params": {"diffuse": [0.9, 0.3, 0.2], "specularLevel": 1}}},
                     {"name": "Pane", "object": {"class": "Plane", "params": {"width": 40, "length": 40}},
                      "position": [25, -30, 30], "rotation": [70, 0, 0],
                      "material": {"class": "StdMat", "params": {"diffuse": [0.2, 0.5, 0.9], "opacity": 0.4}}}],
           "elements": [{"class": "ColorElement"}]})");
  std::vector<Bitmap> pictures;
  for (int threads : {1, 8}) {
    RoadOptions options;
    options.threads = threads;
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      pictures.push_back(bm);
      return true;
    };
    options.elementSink = [&](int, IRenderElement*, int, const Bitmap& bm, std::string*) {
      pictures.push_back(bm);
      return true;
    };
    ASSERT_TRUE(road.Run(settings, options, &error)) << error;
  }
  ASSERT_EQ(pictures.size(), 4u);  // per run: the element, then the frame
  EXPECT_GT(Measure(pictures[1]).area, 3000.0);
  for (int k : {0, 1}) {
    bool same = true;
    for (int y = 0; y < 56; ++y) {
      for (int x = 0; x < 72; ++x) same = same && pictures[k].GetPixel(x, y) == pictures[k + 2].GetPixel(x, y);
    }
    EXPECT_TRUE(same) << (k == 0 ? "element" : "frame");
  }
}

// An element drawn into as the frame ends, as a line element is; it looks whether the other elements have bitmaps
// then.
class FrameEndElement : public IRenderElement {
 public:
  FrameEndElement() {
    SetElementName("drawn");
    RegisterNotification(&FrameEnds, this, NOTIFY_POST_RENDERFRAME);
  }
  ~FrameEndElement() override { UnRegisterNotification(&FrameEnds, this, NOTIFY_POST_RENDERFRAME); }
  static void FrameEnds(void* self, NotifyInfo*) {
    auto* e = static_cast<FrameEndElement*>(self);
    if (Bitmap* bm = e->GetRenderBitmap()) {
      for (int x = 0; x < bm->Width(); ++x) bm->PutPixel(x, 1, Color64{0, 65535, 0, 65535});
      ++e->drawn;
    }
    for (IRenderElement* other : e->others) {
      if (other->GetRenderBitmap()) ++e->othersWithBitmaps;
    }
  }
  std::vector<IRenderElement*> others;
  int drawn = 0;
  int othersWithBitmaps = 0;
};

class RoadElementFilesTest : public FrameRoadTest {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvo3-elements-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    LoadElementScene(2);
    drawn = new FrameEndElement;
    for (int i = 0; i < core.GetScene().NumObjects(); ++i) {
      if (auto* e = dynamic_cast<IRenderElement*>(core.GetScene().GetObject(i))) drawn->others.push_back(e);
    }
    core.GetScene().AddObject(drawn);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The road writes the element files into folder `in` (made here), with the file names of the sink below.
  RoadOptions Writing(const std::filesystem::path& in, int depth, int threads) {
    std::filesystem::create_directories(in);
    RoadOptions options;
    options.threads = threads;
    options.elementBits = depth;
    options.sink = [&](int, const Bitmap&, std::string*) {
      calls.push_back("frame");
      return true;
    };
    options.elementFile = [&, in](int frame, IRenderElement* e, int index) {
      calls.push_back("name " + std::to_string(frame) + " " + std::to_string(index));
      return (in / FileName(frame, e)).string();
    };
    options.elementWritten = [&, in](int frame, IRenderElement* e, int index, const std::string& path) {
      calls.push_back("wrote " + std::to_string(frame) + " " + std::to_string(index));
      EXPECT_EQ(path, (in / FileName(frame, e)).string());
    };
    return options;
  }
  static std::string FileName(int frame, IRenderElement* e) {
    return "frame_" + std::to_string(frame) + "_" + e->ElementName() + ".png";
  }
  std::vector<std::string> Entries(const std::filesystem::path& in) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(in)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir;
  FrameEndElement* drawn = nullptr;
  std::vector<std::string> calls;
};

TEST_F(RoadElementFilesTest, ElementsWholeOnceShadedGoStraightToTheirFilesWhichAreThoseTheSinkWrote) {
  for (int depth : {8, 16}) {
    // What the element sink is given, written as its files.
    const std::filesystem::path bySink = dir / ("sink" + std::to_string(depth));
    std::filesystem::create_directories(bySink);
    RoadOptions reference;
    reference.elementBits = depth;
    reference.elementSink = [&](int frame, IRenderElement* e, int, const Bitmap& bm, std::string* why) {
      return bm.WritePngFile((bySink / FileName(frame, e)).string(), depth, why);
    };
    ASSERT_TRUE(road.Run(settings, reference, &error)) << error;
    const std::vector<std::string> files = Entries(bySink);
    ASSERT_EQ(files.size(), 6u);  // first, third and drawn, for frames 1 and 2
    for (int threads : {1, 8}) {
      SCOPED_TRACE(testing::Message() << depth << " bits, " << threads << " threads");
      const std::filesystem::path byRoad = dir / ("road" + std::to_string(depth) + "-" + std::to_string(threads));
      calls.clear();
      drawn->drawn = drawn->othersWithBitmaps = 0;
      ASSERT_TRUE(road.Run(settings, Writing(byRoad, depth, threads), &error)) << error;
      ASSERT_EQ(Entries(byRoad), files);
      for (const std::string& f : files) EXPECT_EQ(Bytes(byRoad / f), Bytes(bySink / f)) << f;
      // The colour elements had no bitmap; the one drawn into at frame end had its own and was drawn.
      EXPECT_EQ(drawn->othersWithBitmaps, 0);
      EXPECT_EQ(drawn->drawn, 2);
      // Names in list order as each frame begins; files put in place in list order before the frame.
      EXPECT_EQ(calls, (std::vector<std::string>{"name 1 0", "name 1 2", "name 1 3", "wrote 1 0", "wrote 1 2",
                                                 "wrote 1 3", "frame", "name 2 0", "name 2 2", "name 2 3", "wrote 2 0",
                                                 "wrote 2 2", "wrote 2 3", "frame"}));
    }
  }
  // The drawn rows are in the drawn element's file: it was not streamed before it was drawn.
  const std::string drawnFile = Bytes(dir / "road8-1" / "frame_1_drawn.png");
  EXPECT_NE(drawnFile, Bytes(dir / "road8-1" / "frame_1_first.png"));
}

TEST_F(RoadElementFilesTest, AFileThatCannotBeWrittenOrAnAbortLeavesTheFilesAsTheyWere) {
  const std::filesystem::path out = dir / "out";
  RoadOptions options = Writing(out, 8, 4);
  const auto name = options.elementFile;
  // The third element's folder does not exist: the first element's file is put in place, then the road stops
  // with the reason before the frame goes to its sink.
  options.elementFile = [&](int frame, IRenderElement* e, int index) {
    const std::string path = name(frame, e, index);
    return index == 2 ? (out / "missing" / FileName(frame, e)).string() : path;
  };
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_EQ(error.rfind("frame 1: ", 0), 0u) << error;
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_EQ(Entries(out), std::vector<std::string>{"frame_1_first.png"}) << "no temporary file is left";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "frame"), 0);

  // Aborted while frame 2 is shaded: frame 1's files are there, frame 2's old files are as they were.
  options.elementFile = name;
  for (const char* f : {"frame_2_first.png", "frame_2_third.png"}) std::ofstream(out / f) << "old";
  slotMtl->abortAt = 2 * GetTicksPerFrame();
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_TRUE(road.Aborted());
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"frame_1_drawn.png", "frame_1_first.png", "frame_1_third.png",
                                                    "frame_2_first.png", "frame_2_third.png"}));
  EXPECT_EQ(Bytes(out / "frame_2_first.png"), "old");
  EXPECT_EQ(Bytes(out / "frame_2_third.png"), "old");
}

// Records what the preview's contexts say and shades itself red.
class PreviewProbeMtl : public Mtl {
 public:
  void Shade(ShadeContext& sc) override {
    if (sc.InMtlEditor()) inEditor = true;
    if (!sc.globContext || !sc.globContext->inMtlEditor) notInEditor = true;
    sc.out.c = Color(1, 0, 0);
  }
  std::atomic<bool> inEditor{false};
  std::atomic<bool> notInEditor{false};
};

struct PreviewNotes {
  std::vector<int> codes;
  std::vector<bool> inMtlEditor;
  static void Notified(void* self, NotifyInfo* info) {
    auto* n = static_cast<PreviewNotes*>(self);
    n->codes.push_back(info->intcode);
    auto* rgc = static_cast<RenderGlobalContext*>(info->callParam);
    n->inMtlEditor.push_back(rgc && rgc->inMtlEditor);
  }
};

TEST_F(FrameRoadTest, TheMaterialPreviewIsAFrameThatPlugInsCanRecognise) {
  auto* probe = new PreviewProbeMtl;
  probe->LockAutoDelete();  // the test's own hold on it
  PreviewNotes notes;
  for (int code : {NOTIFY_PRE_RENDER, NOTIFY_POST_RENDER, NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME})
    RegisterNotification(&PreviewNotes::Notified, &notes, code);
  MtlPreviewOptions options;
  Bitmap bm;
  ASSERT_TRUE(RenderMtlPreview(directory, probe, options, bm, &error)) << error;
  UnRegisterNotification(&PreviewNotes::Notified, &notes, NOTIFY_ALL_CODES);
  EXPECT_EQ(notes.codes, (std::vector<int>{NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME}));
  EXPECT_EQ(notes.inMtlEditor, (std::vector<bool>{true, true}));
  EXPECT_TRUE(probe->inEditor);
  EXPECT_FALSE(probe->notInEditor);

  // The sphere in the middle, the checkerboard around it: squares of two greys at the corners of the image.
  ASSERT_EQ(bm.Width(), 88);
  ExpectPixel(bm, 44, 44, AColor(1, 0, 0, 1));
  std::vector<float> greys;
  for (const IPoint2 p : {IPoint2(5, 5), IPoint2(82, 5), IPoint2(5, 82), IPoint2(82, 82)}) {
    const AColor c = bm.GetColor(p.x, p.y);
    EXPECT_NEAR(c.r, c.g, 1e-6f);
    EXPECT_EQ(c.a, 1.0f);
    if (std::find(greys.begin(), greys.end(), c.r) == greys.end()) greys.push_back(c.r);
  }
  EXPECT_EQ(greys.size(), 2u);

  // The material is still the caller's, unchanged and referenced by nobody.
  probe->UnlockAutoDelete(false);
  EXPECT_EQ(Animatable::GetAnimByHandle(probe->GetHandle()), probe);
  probe->DeleteThis();

  EXPECT_FALSE(RenderMtlPreview(directory, nullptr, options, bm, &error));
  EXPECT_NE(error.find("no material"), std::string::npos);
}

TEST_F(FrameRoadTest, RenderSettingsTakeAnAtmosphereAndTheShadowSwitch) {
  Load(R"({"render": {"shadows": false, "atmosphere": {"class": "Fog", "params": {"near": 5}}}})");
  EXPECT_FALSE(settings.shadows);
  RenderSettings kept = settings;
  EXPECT_FALSE(LoadSceneDescriptionText(R"({"render": {"atmosphere": {"class": "StdMat"}}})", "t.json", "", directory,
                                        core.GetScene(), settings, &error));
  EXPECT_NE(error.find("render: atmosphere"), std::string::npos) << error;
  EXPECT_FALSE(settings.shadows);  // a scene that cannot be read changes nothing

  // Each element has a slot in every sample, and a sample has N_MAX_RENDER_ELEMENTS of them.
  std::string elements;
  for (int i = 0; i <= N_MAX_RENDER_ELEMENTS; ++i) elements += std::string(i ? ", " : "") + R"({"class": "ColorElement"})";
  Load(R"({"nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera"}}], "elements": [)" + elements + "]}");
  EXPECT_FALSE(road.Run(settings, RoadOptions(), &error));
  EXPECT_NE(error.find("33 render elements"), std::string::npos) << error;
}

// A map whose file cannot be read stops the render with an error naming it, even when the file went missing
// after the scene was read (the host reads map files before each frame, as it builds the frame).
TEST_F(FrameRoadTest, AMapWhoseFileCannotBeReadFailsTheFrame) {
  Load(R"({"render": {"width": 8, "height": 8},
      "maps": [{"name": "Wall", "class": "ImageMap"}],
      "materials": [{"name": "M", "class": "StdMat", "params": {"diffuseMap": "Wall"}}],
      "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera"}, "position": [0, 0, 100]},
                {"name": "Floor", "object": {"class": "Plane"}, "material": "M"}]})");
  Texmap* wall = nullptr;
  for (int i = 0; i < core.GetScene().NumObjects(); ++i) {
    auto* map = dynamic_cast<Texmap*>(core.GetScene().GetObject(i));
    if (map && map->GetName() == CStr("Wall")) wall = map;
  }
  ASSERT_NE(wall, nullptr);
  ASSERT_TRUE(wall->GetParamBlock(0)->SetValue(0, 0, "/no/such/folder/wall.png"));
  RoadOptions options;
  int delivered = 0;
  options.sink = [&](int, const Bitmap&, std::string*) { return ++delivered > 0; };
  std::string error;
  EXPECT_FALSE(road.Run(settings, options, &error));
  EXPECT_EQ(error, "frame 0: map \"Wall\": cannot read \"/no/such/folder/wall.png\": no such file");
  EXPECT_EQ(delivered, 0);
}

// The walks that load map files keep what they have seen by object handle, a bit each in pages of handles: every
// target of a run of consecutive handles well past a page, added in an order that mixes neighbours and pages, is
// new the first time and seen every time after.
TEST(TargetSetTest, TakesEachTargetOnceAcrossPagesOfHandles) {
  std::vector<INode*> nodes(70000);
  for (INode*& node : nodes) node = new INode;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < nodes.size(); i += 2) order.push_back(i);
  for (std::size_t i = nodes.size() - 1; i < nodes.size(); i -= 2) order.push_back(i);
  TargetSet set;
  int wrong = 0;
  for (std::size_t i : order) wrong += set.Insert(nodes[i]) ? 0 : 1;
  EXPECT_EQ(wrong, 0) << "targets taken for seen before they were added";
  for (std::size_t i : order) wrong += set.Insert(nodes[i]) ? 1 : 0;
  EXPECT_EQ(wrong, 0) << "targets added again";
  for (INode* node : nodes) node->DeleteThis();
}

}  // namespace
