#include "core/util/MotionCache.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "host/sdk/Mesh.h"

namespace {

// A frame's instances as the renderer hands them over: each a cube of half size 500 (bounding radius 866, so the
// tolerance is 1e-6 * 866 = 8.66e-4 in world units) placed by a translation.
class TestFrame {
 public:
  explicit TestFrame(int count) { Resize(count); }

  void Resize(int count) {
    while (static_cast<int>(meshes.size()) < count) {
      auto mesh = std::make_unique<Mesh>();
      mesh->setNumVerts(8);
      for (int v = 0; v < 8; ++v) {
        mesh->setVert(v, Point3(v & 1 ? 500.0f : -500.0f, v & 2 ? 500.0f : -500.0f, v & 4 ? 500.0f : -500.0f));
      }
      meshes.push_back(std::move(mesh));
    }
    meshes.resize(static_cast<size_t>(count));
    instances.resize(static_cast<size_t>(count));
    list.clear();
    for (int i = 0; i < count; ++i) {
      instances[i].mesh = meshes[i].get();
      instances[i].radius = 866.0f;
      list.push_back(&instances[i]);
    }
    context.SetRenderInstances(list);
  }
  void MoveTo(int i, const Point3& p) {
    instances[i].objToWorld.IdentityMatrix();
    instances[i].objToWorld.SetTrans(p);
  }

  std::vector<std::unique_ptr<Mesh>> meshes;
  std::vector<RenderInstance> instances;
  std::vector<RenderInstance*> list;
  RenderGlobalContext context;
};

// The host's render road, as far as the cache hears it.
void RenderStart() { BroadcastNotification(NOTIFY_PRE_RENDER); }
void FrameStart(RenderGlobalContext& context) { BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &context); }
void FrameEnd(RenderGlobalContext& context) { BroadcastNotification(NOTIFY_POST_RENDERFRAME, &context); }
void RenderEnd() { BroadcastNotification(NOTIFY_POST_RENDER); }

struct Answer {
  bool moved;
  std::uint32_t still;
};
Answer Ask(MotionCache& cache, int i) { return {cache.HasMoved(i), cache.StillFrameCount(i)}; }

TEST(MotionCacheTest, StillFramesCountUpAndAMoveKeepsTheCount) {
  MotionCache cache;
  TestFrame frame(1);
  struct Step {
    const char* what;
    Point3 position;
    bool moved;
    std::uint32_t still;
  };
  const Step steps[] = {
      {"first frame: never moved, count 0", {0, 0, 0}, false, 0},
      {"still", {0, 0, 0}, false, 1},
      {"still", {0, 0, 0}, false, 2},
      {"moves: count stays", {10, 0, 0}, true, 2},
      {"still at the new place", {10, 0, 0}, false, 3},
      {"shift within the tolerance", {10.0004f, 0, 0}, false, 4},
      {"shift past the tolerance", {10.0024f, 0, 0}, true, 4},
      {"still", {10.0024f, 0, 0}, false, 5},
  };
  RenderStart();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    frame.MoveTo(0, s.position);
    FrameStart(frame.context);
    const Answer a = Ask(cache, 0);
    EXPECT_EQ(a.moved, s.moved);
    EXPECT_EQ(a.still, s.still);
    FrameEnd(frame.context);
  }
  RenderEnd();
}

TEST(MotionCacheTest, DeformationVertexCountAndMissingMeshCountAsMoves) {
  MotionCache cache;
  TestFrame frame(4);
  frame.instances[3].mesh = nullptr;  // an object that gave no mesh
  frame.list[2] = nullptr;            // an instance the context does not have
  RenderStart();
  FrameStart(frame.context);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(cache.HasMoved(i)) << "first frame, instance " << i;
  FrameEnd(frame.context);

  // Same transforms: instance 0 deforms (one vertex moves), instance 1 gains a vertex.
  frame.meshes[0]->setVert(5, Point3(500.0f, -500.0f, 510.0f));
  frame.meshes[1]->setNumVerts(9);
  FrameStart(frame.context);
  EXPECT_TRUE(cache.HasMoved(0)) << "deformed in place";
  EXPECT_TRUE(cache.HasMoved(1)) << "vertex count changed";
  EXPECT_FALSE(cache.HasMoved(2)) << "a missing instance stands still";
  EXPECT_EQ(cache.StillFrameCount(2), 1u);
  EXPECT_TRUE(cache.HasMoved(3)) << "no mesh";
  FrameEnd(frame.context);

  FrameStart(frame.context);
  EXPECT_FALSE(cache.HasMoved(0));
  EXPECT_FALSE(cache.HasMoved(1)) << "the new vertex count was stored";
  EXPECT_EQ(cache.StillFrameCount(0), 1u);
  EXPECT_TRUE(cache.HasMoved(3)) << "no mesh moves every frame";
  EXPECT_EQ(cache.StillFrameCount(3), 0u);
  FrameEnd(frame.context);
  RenderEnd();
}

TEST(MotionCacheTest, AnInstanceNobodyAsksAboutKeepsItsLastExaminedPositions) {
  MotionCache cache;
  TestFrame frame(2);
  RenderStart();
  FrameStart(frame.context);
  Ask(cache, 0);
  Ask(cache, 1);
  FrameEnd(frame.context);

  frame.MoveTo(0, Point3(0, 50, 0));  // moves while nobody looks at it...
  FrameStart(frame.context);
  EXPECT_EQ(cache.StillFrameCount(1), 1u);
  FrameEnd(frame.context);

  FrameStart(frame.context);  // ...and is compared with the positions of the frame it was last examined in
  EXPECT_TRUE(cache.HasMoved(0));
  EXPECT_EQ(cache.StillFrameCount(0), 0u);
  EXPECT_EQ(cache.StillFrameCount(1), 2u);
  FrameEnd(frame.context);
  RenderEnd();
}

TEST(MotionCacheTest, AChangedInstanceCountStartsAllCountsAgain) {
  MotionCache cache;
  TestFrame frame(2);
  RenderStart();
  for (int f = 0; f < 3; ++f) {
    FrameStart(frame.context);
    Ask(cache, 0);
    Ask(cache, 1);
    FrameEnd(frame.context);
  }
  frame.MoveTo(0, Point3(0, 0, 100));
  frame.Resize(3);  // an object was added
  FrameStart(frame.context);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Answer a = Ask(cache, i);
    EXPECT_FALSE(a.moved) << "a first frame again";
    EXPECT_EQ(a.still, 0u);
  }
  FrameEnd(frame.context);
  FrameStart(frame.context);
  EXPECT_EQ(cache.StillFrameCount(0), 1u);
  EXPECT_EQ(cache.StillFrameCount(2), 1u);
  FrameEnd(frame.context);
  RenderEnd();
}

TEST(MotionCacheTest, QueriesOutsideAFrameOrTheInstanceListAnswerFalseAndZero) {
  MotionCache cache;
  TestFrame frame(2);
  auto expectNothing = [&cache](const char* when) {
    SCOPED_TRACE(when);
    for (int i : {-1, 0, 1, 2}) {
      EXPECT_FALSE(cache.HasMoved(i)) << i;
      EXPECT_EQ(cache.StillFrameCount(i), 0u) << i;
    }
  };
  expectNothing("before any render");
  RenderStart();
  expectNothing("before the first frame");
  FrameStart(frame.context);
  Ask(cache, 0);
  FrameEnd(frame.context);
  frame.MoveTo(0, Point3(1, 0, 0));
  FrameStart(frame.context);
  EXPECT_TRUE(cache.HasMoved(0));
  for (int i : {-1, 2, 1000}) {
    EXPECT_FALSE(cache.HasMoved(i)) << i;
    EXPECT_EQ(cache.StillFrameCount(i), 0u) << i;
  }
  FrameEnd(frame.context);
  expectNothing("between frames");
  RenderEnd();
  expectNothing("after the render");

  // Frame start without a context, and a direct call with none, size nothing.
  RenderStart();
  BroadcastNotification(NOTIFY_PRE_RENDERFRAME, nullptr);
  cache.BeginFrame(nullptr);
  expectNothing("frame without a context");
  RenderEnd();
}

TEST(MotionCacheTest, OnlyTheFirstBeginFrameOfAFrameCounts) {
  MotionCache cache;
  TestFrame frame(1);
  TestFrame other(3);
  RenderStart();
  FrameStart(frame.context);
  Ask(cache, 0);
  FrameEnd(frame.context);

  // A user's frame-start handler that runs before the cache's own begins the frame and asks at once.
  cache.BeginFrame(&frame.context);
  EXPECT_EQ(cache.StillFrameCount(0), 1u);
  FrameStart(frame.context);
  cache.BeginFrame(&other.context);
  EXPECT_EQ(cache.StillFrameCount(0), 1u) << "examined once, the frame not begun again";
  EXPECT_EQ(cache.StillFrameCount(2), 0u) << "still sized for the first context";
  FrameEnd(frame.context);
  RenderEnd();
}

TEST(MotionCacheTest, ARenderAbortedBeforeItsFrameEndLeavesNoStaleFrame) {
  MotionCache cache;
  {
    TestFrame aborted(2);
    RenderStart();
    FrameStart(aborted.context);
    Ask(cache, 0);
    RenderEnd();  // no frame end
  }
  TestFrame frame(3);
  RenderStart();
  for (std::uint32_t f = 0; f < 3; ++f) {
    FrameStart(frame.context);
    EXPECT_EQ(cache.StillFrameCount(2), f) << "frame " << f << " of the new render";
    FrameEnd(frame.context);
  }
  RenderEnd();
}

TEST(MotionCacheTest, RegistersWhileItLivesAndLeavesTheAccessorEmpty) {
  const int codes[] = {NOTIFY_PRE_RENDER, NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME, NOTIFY_POST_RENDER};
  // Other library statics listen to some of these codes too.
  int before[4];
  for (int i = 0; i < 4; ++i) before[i] = BroadcastNotification(codes[i]);
  MotionCache* library = GetMotionCache();
  {
    MotionCache cache;
    SetMotionCache(&cache);
    EXPECT_EQ(GetMotionCache(), &cache);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(BroadcastNotification(codes[i]), before[i] + 1) << "code " << codes[i];
  }
  EXPECT_EQ(GetMotionCache(), nullptr);
  EXPECT_EQ(BroadcastNotification(NOTIFY_POST_RENDER), before[3]);
  SetMotionCache(library);  // the library's own cache serves the other tests
}

// Eight render threads ask about the same instance at the same moment, frame after frame. Each frame examines the
// instance once: a second examination in a still frame would count the frame twice, and one in a moving frame
// would find no move against the positions the first had just stored and add a still frame. Every thread sees the
// same answer.
TEST(MotionCacheTest, EightThreadsAskingAtOnceShareOneExaminationPerFrame) {
  constexpr int kThreads = 8;
  constexpr int kFrames = 40;
  MotionCache cache;
  TestFrame frame(3);
  RenderStart();
  std::uint32_t expectedStill = 0;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const bool moves = f > 0 && f % 3 == 0;
    if (moves) frame.MoveTo(0, Point3(static_cast<float>(f), 0, 0));
    if (f > 0 && !moves) ++expectedStill;
    FrameStart(frame.context);

    std::vector<Answer> answers(kThreads);
    std::latch go(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        go.arrive_and_wait();
        // Half the threads ask for the count first, half for the move: both examine when first.
        const bool first = (t & 1) != 0;
        const std::uint32_t still = first ? cache.StillFrameCount(0) : 0;
        const bool moved = cache.HasMoved(0);
        answers[t] = {moved, first ? still : cache.StillFrameCount(0)};
        cache.StillFrameCount(1 + t % 2);  // the neighbours are examined meanwhile
      });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(answers[t].moved, moves) << "thread " << t;
      EXPECT_EQ(answers[t].still, expectedStill) << "thread " << t;
    }
    EXPECT_EQ(cache.StillFrameCount(1), static_cast<std::uint32_t>(f));
    FrameEnd(frame.context);
  }
  RenderEnd();
}

}  // namespace
