// The host's abort reaches the line stages inside their long loops, not only where they report progress: on input
// that would keep a stage busy for hours (a deep stack of copies of one face), an abort raised from another thread
// while the stage runs ends it, the stage answers as after any abort, and nothing it had not finished is kept. A
// stage that runs without an abort callback is never stopped by the host's abort. A search of face pairs cut short
// is not kept for the next pass.
//
// The tests assert no times: a stage the abort does not reach simply does not return, and the test's time limit
// fails it.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/app/ClassDirectory.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Mesh.h"
#include "lines/engine/IntersectionEdges.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/ObjectEdges.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"

namespace {

using edgetest::Seg;
using scenetest::At;

HostCore& TheCore() { return *static_cast<HostCore*>(GetCOREInterface()); }

// copies of one triangle, all in one place, facing the camera: every sample of every edge lies under all of them.
Mesh StackedTriangles(int copies) {
  Mesh m;
  m.setNumVerts(3);
  m.setVert(0, Point3(-10.0f, -8.0f, 0.0f));
  m.setVert(1, Point3(10.0f, -8.0f, 0.0f));
  m.setVert(2, Point3(0.0f, 9.0f, 0.0f));
  m.setNumFaces(copies);
  for (int i = 0; i < copies; ++i) {
    Face f;
    f.setVerts(0, 1, 2);
    m.setFace(i, f);
  }
  return m;
}

// Answers the host's abort state, as the host's own callbacks do. Once a title names the given stage, another thread
// raises the host's abort a moment later, while the stage is at work.
class RaiseFromAnotherThread : public CheckAbortCallback {
 public:
  explicit RaiseFromAnotherThread(const char* stage) : stage_(stage) {}
  ~RaiseFromAnotherThread() override { Join(); }
  BOOL Check() override { return TheCore().CheckForRenderAbort(); }
  BOOL Progress(int, int) override { return Check(); }
  void SetTitle(const char* title) override {
    if (started_ || !std::strstr(title, stage_)) return;
    started_ = true;
    raiser_ = std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      TheCore().AbortRender();
    });
  }
  // Whether the stage was reached and the thread started.
  bool Started() const { return started_; }
  void Join() {
    if (raiser_.joinable()) raiser_.join();
  }

 private:
  const char* stage_;
  bool started_ = false;
  std::thread raiser_;
};

class LineAbortTest : public edgetest::ObjectEdgesFixture {};

TEST_F(LineAbortTest, AnAbortFromAnotherThreadEndsTheObjectEdgePassInsideADeepStackOfFaces) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  // A little quad beside the stack: the pass's objects are done in order, and the stack comes first.
  frame.Add(StackedTriangles(20000), At(0.0f, 0.0f, -40.0f));
  frame.Add(edgetest::Quad(-2.0f, -2.0f, 2.0f, 2.0f), At(15.0f, 0.0f, -40.0f));
  Kvo3Line* line = NewLine({SetOf({0, 1})});
  RenderGlobalContext* rgc = frame.Finish();
  ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TheLineScene().SetThreads(threads);
    RaiseFromAnotherThread abort("Detection of Object Edges (1/2)");
    ASSERT_EQ(renderer.Extract(line, 0, rgc, &abort, nullptr), 1);
    abort.Join();
    EXPECT_TRUE(abort.Started());
    // The stack's edges were not all looked at: none of them is kept, and the quad after it was not begun.
    EXPECT_TRUE(Segments().empty());
    TheCore().ClearRenderAbort();
  }
}

// copies of one triangle facing the camera and, in the same mesh, copies of a second one standing through it: every
// pair of one of each crosses, and every sample of their line lies under the whole stack.
Mesh CrossingStacks(int copies) {
  Mesh m;
  m.setNumVerts(6);
  m.setVert(0, Point3(-10.0f, -8.0f, 0.0f));
  m.setVert(1, Point3(10.0f, -8.0f, 0.0f));
  m.setVert(2, Point3(0.0f, 9.0f, 0.0f));
  m.setVert(3, Point3(-6.0f, -3.0f, -6.0f));
  m.setVert(4, Point3(6.0f, -3.0f, -6.0f));
  m.setVert(5, Point3(0.0f, 4.0f, 6.0f));
  m.setNumFaces(2 * copies);
  for (int i = 0; i < 2 * copies; ++i) {
    Face f;
    if (i < copies)
      f.setVerts(0, 1, 2);
    else
      f.setVerts(3, 4, 5);
    m.setFace(i, f);
  }
  return m;
}

// The intersection walk hands the workers runs of clusters of faces, whose every cluster here meets every other,
// and every pair of a face of each stack crosses and samples its line under thousands of faces: the abort must
// reach the workers' cluster pairs and the samples.
TEST_F(LineAbortTest, AnAbortFromAnotherThreadEndsTheIntersectionPassInsideStacksOfCrossingFaces) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(CrossingStacks(1500), At(0.0f, 0.0f, -40.0f), new scenetest::TwoSidedMtl);
  Kvo3Lineset* set = SetOf({0});
  OnlyKinds(set, {3}, {3});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();
  ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TheLineScene().SetThreads(threads);
    RaiseFromAnotherThread abort("Detection of Intersecting Edges (1/1)");
    ASSERT_EQ(renderer.Extract(line, 0, rgc, &abort, nullptr), 1);
    abort.Join();
    EXPECT_TRUE(abort.Started());
    // The walk was cut short before its lines were appended: none of them is kept.
    EXPECT_TRUE(Segments().empty());
    TheCore().ClearRenderAbort();
  }
}

// Lets a pass run on whatever the host's abort flag says, so that only the stages' own looks at the flag stop it;
// raises the host's abort when the pass's title reaches the given text.
class RaiseAtTitle : public CheckAbortCallback {
 public:
  explicit RaiseAtTitle(const char* title) : title_(title) {}
  BOOL Check() override { return FALSE; }
  BOOL Progress(int, int) override { return FALSE; }
  void SetTitle(const char* title) override {
    if (std::strstr(title, title_)) TheCore().AbortRender();
  }

 private:
  const char* title_;
};

// An intersection pass keeps its search of face pairs for a next pass of the same view only where the search ran to
// its end. Two triangles crossing each other inside a sphere: the pass looks at the sphere with itself, then with
// the triangles (both bound then), then at the triangles with themselves, whose search the host's abort stops
// before it begins. A pass of the same view after that one finds the triangles' line.
TEST_F(LineAbortTest, ASearchOfFacePairsCutShortIsNotTakenUpByTheNextPass) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(edgetest::SphereMesh(30.0f, 24), At(0.0f, 0.0f, -100.0f), new scenetest::TwoSidedMtl);
  frame.Add(CrossingStacks(1), At(0.0f, 0.0f, -100.0f), new scenetest::TwoSidedMtl);
  Kvo3Lineset* set = SetOf({0, 1});
  OnlyKinds(set, {3}, {3});
  Kvo3Line* line = NewLine({set});
  RenderGlobalContext* rgc = frame.Finish();
  auto extract = [&](CheckAbortCallback* abort) {
    renderer.Clear();
    EXPECT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    EXPECT_EQ(renderer.Extract(line, 0, rgc, abort, nullptr), 1);
    return Segments();
  };
  DropKeptIntersectionSearch();
  const std::vector<Seg> whole = extract(nullptr);
  ASSERT_FALSE(whole.empty());
  DropKeptIntersectionSearch();
  RaiseAtTitle raise("Detection of Intersecting Edges (3/3)");
  EXPECT_TRUE(extract(&raise).empty());
  TheCore().ClearRenderAbort();
  const std::vector<Seg> again = extract(nullptr);
  ASSERT_EQ(again.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i)
    EXPECT_EQ(std::memcmp(&again[i].s, &whole[i].s, sizeof(LineSegment)), 0) << "segment " << i;
}

// The whole-mesh steps that come before any edge is looked at stop on the host's abort too, given a callback.
TEST_F(LineAbortTest, TheEdgeTableAndTheScreenIndexStopOnTheHostsAbortOnlyWithACallback) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  const Mesh sphere = edgetest::SphereMesh(8.0f, 24);
  frame.Add(sphere, At(0.0f, 0.0f, -60.0f));
  RenderGlobalContext* rgc = frame.Finish();
  ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
  const std::vector<std::uint8_t> flags(static_cast<std::size_t>(sphere.getNumFaces()), 0);
  std::vector<MeshEdge> table;
  EdgeTableScratch scratch;
  ASSERT_TRUE(BuildEdgeTable(sphere.faces(), flags, sphere.getNumVerts(), table, scratch));
  const std::size_t entries = table.size();
  ASSERT_GT(entries, 0u);

  TheCore().AbortRender();
  DummyCheckAbort abort;
  struct Case {
    const char* name;
    CheckAbortCallback* abort;
    bool built;
  };
  for (const Case& c : {Case{"no callback", nullptr, true}, Case{"the host's callback", &abort, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildEdgeTable(sphere.faces(), flags, sphere.getNumVerts(), table, scratch, nullptr, c.abort), c.built);
    EXPECT_EQ(table.size(), c.built ? entries : 0u);
    TheLineScene().EndPass();  // drops the index
    EXPECT_EQ(TheLineScene().BuildBucketIndex(c.abort), c.built);
    EXPECT_EQ(TheLineScene().BucketIndex() != nullptr, true) << "an index asked for without a callback is built";
  }
  TheCore().ClearRenderAbort();
}

// A core that answers the render-abort question "yes" from its stopAt-th asking on (0: never), counting every
// asking, and stands in for the host's core while it exists.
struct OwnDirectory {
  ClassDirectory directory;
};
class StopAtQuestion : private OwnDirectory, public HostCore {
 public:
  explicit StopAtQuestion(int stopAt)
      : HostCore(directory), stopAt_(stopAt), previous_(dynamic_cast<Interface7*>(GetCOREInterface())) {
    SetCOREInterface(this);
  }
  ~StopAtQuestion() override { SetCOREInterface(previous_); }
  BOOL CheckForRenderAbort() override {
    const int n = ++asked_;
    return stopAt_ > 0 && n >= stopAt_;
  }
  int Asked() const { return asked_; }

 private:
  const int stopAt_;
  Interface7* previous_;
  std::atomic<int> asked_{0};
};

// Everything an object's caches hold, flattened so that two can be compared.
struct Caches {
  std::vector<std::uint8_t> flags;
  std::vector<float> projected, normals, boxes, polygons;
  std::vector<std::int32_t> buckets, starts;
  bool operator==(const Caches&) const = default;
  bool Empty() const {
    return flags.empty() && projected.empty() && normals.empty() && boxes.empty() && polygons.empty() &&
           buckets.empty() && starts.empty();
  }
};
Caches CachesOf(const LineSceneObject& obj) {
  Caches c;
  c.flags.assign(obj.FaceFlags().begin(), obj.FaceFlags().end());
  for (const Point2& p : obj.ProjectedVerts()) c.projected.insert(c.projected.end(), {p.x, p.y});
  for (const Point3& n : obj.FaceNormals()) c.normals.insert(c.normals.end(), {n.x, n.y, n.z});
  for (const Box3& b : obj.FaceBoxes()) c.boxes.insert(c.boxes.end(), {b.pmin.x, b.pmin.y, b.pmin.z, b.pmax.x});
  for (const Point2& p : obj.ClippedPolygons()) c.polygons.insert(c.polygons.end(), {p.x, p.y});
  c.starts.assign(obj.PolygonStarts().begin(), obj.PolygonStarts().end());
  for (const FaceBucket& b : obj.Buckets()) {
    c.buckets.insert(c.buckets.end(), {b.firstFace, b.firstPoint, b.faceCount, b.andFlags, b.orFlags,
                                       static_cast<std::int32_t>(b.maskingFaces)});
    c.boxes.insert(c.boxes.end(), {b.screenBox.pmin.x, b.screenBox.pmax.y, b.camBox.pmin.z, b.camBox.pmax.z});
  }
  return c;
}

// The per-object caches and the edge table are single loops over millions of faces: they look at the host's abort
// a chunk at a time. Stopped at any of those checks, the step answers false and keeps nothing half-built (a cache
// it needed first and finished may stay, whole), and the next run, not stopped, gives what a fresh one gives.
TEST_F(LineAbortTest, ACacheOrEdgeTableStoppedAtAnyCheckKeepsNothingHalfBuilt) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  const Mesh sphere = edgetest::SphereMesh(8.0f, 230);
  ASSERT_GT(sphere.getNumFaces(), 3 * 16384) << "several chunks of every loop";
  frame.Add(sphere, At(0.0f, 0.0f, -60.0f));
  RenderGlobalContext* rgc = frame.Finish();
  LineScene scene;
  // The scene's object, bound afresh.
  auto freshObject = [&]() -> LineSceneObject& {
    EXPECT_TRUE(scene.Setup(rgc, 0, 0));
    return *scene.GetObject(0);
  };
  const Caches fresh = [&] {
    LineSceneObject& obj = freshObject();
    EXPECT_TRUE(obj.BuildFaceBuckets());
    return CachesOf(obj);
  }();
  ASSERT_FALSE(fresh.Empty());
  const std::vector<std::uint8_t>& flags = fresh.flags;
  std::vector<MeshEdge> freshTable;
  EdgeTableScratch scratch;
  ASSERT_TRUE(BuildEdgeTable(sphere.faces(), flags, sphere.getNumVerts(), freshTable, scratch));

  DummyCheckAbort abort;
  struct Step {
    const char* name;
    bool (*run)(LineSceneObject&, const CheckAbortCallback*);
  };
  const Step steps[] = {
      {"buckets, with flags and normals in one loop",
       [](LineSceneObject& o, const CheckAbortCallback* a) { return o.BuildFaceBuckets(a); }},
      {"normals on their own, then buckets",
       [](LineSceneObject& o, const CheckAbortCallback* a) {
         return o.ComputeFaceNormals(a) && o.BuildFaceBuckets(a);
       }},
  };
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    scene.SetThreads(threads);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      int checks = 0;
      {
        LineSceneObject& obj = freshObject();
        const StopAtQuestion never(0);
        ASSERT_TRUE(step.run(obj, &abort));
        checks = never.Asked();
      }
      ASSERT_GT(checks, 6) << "the loops look at the abort inside themselves";
      for (int k = 1; k <= checks; ++k) {
        SCOPED_TRACE(k);
        LineSceneObject& obj = freshObject();
        {
          const StopAtQuestion stop(k);
          EXPECT_FALSE(step.run(obj, &abort));
        }
        EXPECT_TRUE(obj.Buckets().empty());
        const Caches kept = CachesOf(obj);
        // What stays is whole: the projection alone, or the projection with the flags and normals.
        EXPECT_TRUE(kept.flags.empty() || kept.flags == fresh.flags);
        EXPECT_TRUE(kept.projected.empty() || kept.projected == fresh.projected);
        EXPECT_TRUE(kept.normals.empty() || kept.normals == fresh.normals);
        EXPECT_TRUE(kept.boxes.empty() && kept.polygons.empty() && kept.starts.empty());
        EXPECT_TRUE(step.run(obj, &abort));
        EXPECT_TRUE(CachesOf(obj) == fresh);
      }
    }
    WorkerPool* workers = threads > 1 ? &scene.Workers() : nullptr;
    std::vector<MeshEdge> table;
    int checks = 0;
    {
      const StopAtQuestion never(0);
      ASSERT_TRUE(BuildEdgeTable(sphere.faces(), flags, sphere.getNumVerts(), table, scratch, workers, &abort));
      checks = never.Asked();
    }
    ASSERT_GT(checks, 10);
    for (int k = 1; k <= checks; ++k) {
      SCOPED_TRACE(k);
      {
        const StopAtQuestion stop(k);
        EXPECT_FALSE(BuildEdgeTable(sphere.faces(), flags, sphere.getNumVerts(), table, scratch, workers, &abort));
        EXPECT_TRUE(table.empty());
      }
      ASSERT_TRUE(BuildEdgeTable(sphere.faces(), flags, sphere.getNumVerts(), table, scratch, workers, &abort));
      ASSERT_EQ(table.size(), freshTable.size());
      EXPECT_EQ(std::memcmp(table.data(), freshTable.data(), table.size() * sizeof(MeshEdge)), 0);
    }
  }
}

TEST_F(LineAbortTest, TheHostsAbortStopsOnlyAPassThatWasGivenACallback) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(edgetest::SphereMesh(8.0f, 24), At(0.0f, 0.0f, -60.0f));
  Kvo3Line* line = NewLine({SetOf({0})});
  RenderGlobalContext* rgc = frame.Finish();
  ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
  ASSERT_EQ(renderer.Extract(line, 0, rgc, nullptr, nullptr), 1);
  const std::size_t clean = Segments().size();
  ASSERT_GT(clean, 0u);

  TheCore().AbortRender();
  DummyCheckAbort abort;
  struct Case {
    const char* name;
    CheckAbortCallback* abort;
    bool kept;
  };
  for (const Case& c : {Case{"no callback", nullptr, true}, Case{"the host's callback", &abort, false}}) {
    SCOPED_TRACE(c.name);
    renderer.Clear();
    ASSERT_EQ(renderer.Extract(line, 0, rgc, c.abort, nullptr), 1);
    EXPECT_EQ(Segments().size(), c.kept ? clean : 0u);
  }
}

}  // namespace
