// Frame after frame, a render frame keeps each node's mesh (with its normals and instance) while nothing it depends
// on changed, and evaluates it again the frame anything did: a key, a modifier whose result follows time, a value
// or key set between frames, a modifier added, another object, a node moved under a world-space modifier. Whatever
// it kept, the picture is the one a frame built afresh gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/app/Renderer.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "tests/host/app/RenderFixture.h"
#include "tests/host/app/TestModifiers.h"

namespace {

constexpr const char* kScene = R"({
  "render": {"width": 48, "height": 36, "camera": "Camera"},
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}}, "position": [0, -120, 20],
     "target": [0, 0, 0]},
    {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-60, -80, 90]},
    {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 20, "segments": 24}},
     "keys": {"position": [[0, [-20, 0, 0]], [4, [-30, 0, 0]]]}},
    {"name": "Post", "object": {"class": "Cylinder", "params": {"radius": 8, "height": 40, "sides": 8,
                                                               "heightSegs": 8}},
     "position": [25, 0, -20], "modifiers": [{"class": "Twist", "params": {"angle": 0}}]}]})";

class FrameCacheTest : public RenderFixture {
 public:  // the cases below change the scene through a reference to the fixture
  FrameCacheTest() { testmods::Register(directory); }
  using RenderFixture::core;
  using RenderFixture::directory;
  using RenderFixture::Node;

  static TimeValue Frame(int f) { return f * GetTicksPerFrame(); }

  bool Build(RenderFrame& frame, int f) {
    FrameSetup setup;
    setup.time = Frame(f);
    setup.width = settings.width;
    setup.height = settings.height;
    setup.camera = settings.camera;
    std::string error;
    const bool ok = frame.Build(core.GetScene().RootNode(), setup, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  static std::vector<unsigned char> Picture(RenderFrame& frame) {
    frame.UpdateMaterials();
    Bitmap bm;
    RenderOptions options;
    options.threads = 2;
    EXPECT_TRUE(Renderer::Render(frame, frame.CameraView(), bm, options));
    std::vector<unsigned char> bytes;
    for (int y = 0; y < bm.Height(); ++y) {
      for (int x = 0; x < bm.Width(); ++x) {
        const Color64 c = bm.GetPixel(x, y);
        const auto* b = reinterpret_cast<const unsigned char*>(&c);
        bytes.insert(bytes.end(), b, b + sizeof c);
      }
    }
    return bytes;
  }

  // How many bytes of two pictures differ (all of them when their sizes do).
  static std::size_t Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }

  // The picture of frame f as a frame that saw no frame before builds it.
  std::vector<unsigned char> FreshPicture(int f) {
    RenderFrame fresh;
    Build(fresh, f);
    return Picture(fresh);
  }

  IParamBlock2* Params(const char* node) {
    Object* obj = Node(node)->FindBaseObject();
    return obj ? obj->GetParamBlock(0) : nullptr;
  }
  static ParamID Id(IParamBlock2* pb, const char* name) { return pb->GetDesc()->FindParamByName(name)->id; }
  Modifier* Twist() {
    auto* stack = dynamic_cast<IDerivedObject*>(Node("Post")->GetObjectRef());
    return stack ? stack->GetModifier(0) : nullptr;
  }

  // The instance of a node in the frame.
  static const RenderInstance* InstanceOf(const RenderFrame& frame, INode* node) {
    for (int i = 0; i < frame.NumInstances(); ++i)
      if (frame.Instance(i)->node == node) return frame.Instance(i);
    return nullptr;
  }
};

// A build given up at any of its checks (between the nodes, inside an instance's normals, during the ray tracer's
// tree) fails as aborted and keeps nothing: the next build evaluates every mesh again and shows what a fresh frame
// shows.
TEST_F(FrameCacheTest, ABuildStoppedAtAnyCheckKeepsNothingOfTheFrame) {
  Load(kScene);
  const std::vector<unsigned char> fresh = FreshPicture(0);
  FrameSetup setup;
  setup.width = settings.width;
  setup.height = settings.height;
  setup.camera = settings.camera;
  std::atomic<int> calls{0};
  setup.checkAbort = [&] {
    ++calls;
    return false;
  };
  std::string error;
  {
    RenderFrame counted;
    ASSERT_TRUE(counted.Build(core.GetScene().RootNode(), setup, &error)) << error;
  }
  const int checks = calls.load();
  ASSERT_GT(checks, 2);
  for (int k = 1; k <= checks; ++k) {
    SCOPED_TRACE(k);
    RenderFrame frame;
    calls = 0;
    // Raised from the k-th question on, as the host's flag stays raised; the ray tracer asks from its own threads
    // as often as it likes, so a build may end before the k-th question and then stands.
    setup.checkAbort = [&] { return ++calls >= k; };
    error.clear();
    const bool built = frame.Build(core.GetScene().RootNode(), setup, &error);
    EXPECT_EQ(built, calls.load() < k);
    if (built) continue;
    EXPECT_EQ(error, "the render was aborted");
    EXPECT_EQ(frame.NumInstances(), 0);
    ASSERT_TRUE(Build(frame, 0));
    EXPECT_EQ(frame.MeshesEvaluated(), 2);
    EXPECT_EQ(Differing(Picture(frame), fresh), 0u);
  }
}

TEST_F(FrameCacheTest, AnUnchangedMeshKeepsItsMeshNormalsAndRayScene) {
  Load(kScene);
  RenderFrame frame;
  ASSERT_TRUE(Build(frame, 0));
  EXPECT_EQ(frame.MeshesEvaluated(), 2);
  const RenderInstance* ball = InstanceOf(frame, Node("Ball"));
  ASSERT_NE(ball, nullptr);
  const Mesh* mesh = ball->mesh;
  const std::vector<unsigned char> first = Picture(frame);

  ASSERT_TRUE(Build(frame, 0));
  EXPECT_EQ(frame.MeshesEvaluated(), 0) << "the same frame again";
  EXPECT_EQ(InstanceOf(frame, Node("Ball"))->mesh, mesh);
  EXPECT_EQ(Differing(Picture(frame), first), 0u);

  // The ball moves (its mesh stays in object space), the camera stays: the meshes and their normals are kept and
  // only follow the node.
  ASSERT_TRUE(Build(frame, 2));
  EXPECT_EQ(frame.MeshesEvaluated(), 0) << "nothing a mesh depends on is animated";
  EXPECT_EQ(InstanceOf(frame, Node("Ball"))->mesh, mesh);
  const std::vector<unsigned char> moved = Picture(frame);
  EXPECT_GT(Differing(moved, first), 0u);
  EXPECT_EQ(Differing(moved, FreshPicture(2)), 0u);

  // The camera moves between frames: kept meshes, new camera-space normals.
  Node("Camera")->PositionTrack().SetValue(Point3(30, -110, 40));
  Node("Camera")->InvalidateTM();
  ASSERT_TRUE(Build(frame, 2));
  EXPECT_EQ(frame.MeshesEvaluated(), 0);
  EXPECT_EQ(Differing(Picture(frame), FreshPicture(2)), 0u);

  // A node the camera stops seeing keeps its mesh; the ray scene keeps its triangles and takes the new flag.
  Node("Post")->SetPrimaryVisibility(FALSE);
  ASSERT_TRUE(Build(frame, 2));
  EXPECT_EQ(frame.MeshesEvaluated(), 0);
  EXPECT_TRUE(InstanceOf(frame, Node("Post"))->TestFlag(RenderInstance::kHidden));
  EXPECT_EQ(Differing(Picture(frame), FreshPicture(2)), 0u);
}

// The instances' camera-space vertices lie one instance after another in one buffer, which the ray scene reads as it
// is. An instance that takes another camera (as while a reflection's views are rendered) derives into storage of its
// own: the ray scene still finds what it was built with. A kept instance moves into the next frame's buffer, and
// the frame shows what a fresh one does.
TEST_F(FrameCacheTest, InstancesShareOneBufferOfVerticesWithTheRayScene) {
  Load(kScene);
  RenderFrame frame;
  ASSERT_TRUE(Build(frame, 0));
  ASSERT_EQ(frame.NumInstances(), 2);
  const RenderInstance* ball = frame.Instance(0);
  const RenderInstance* post = frame.Instance(1);
  ASSERT_GT(ball->NumVerts(), 0);
  EXPECT_EQ(post->CamVerts().data(), ball->CamVerts().data() + ball->NumVerts());

  // Rays from the camera towards the ball's centre and the post's.
  const Point3 dirs[2] = {ball->center, post->center};
  auto trace = [&](const Point3& dir) { return frame.Rays().Intersect(Point3(), dir, 0.0f, 1.0e6f, RayFilter()); };
  RayHit hits[2];
  for (int i = 0; i < 2; ++i) {
    hits[i] = trace(dirs[i]);
    ASSERT_EQ(hits[i].instance, i);
  }
  const std::vector<Point3> postVerts(post->CamVerts().begin(), post->CamVerts().end());

  const Matrix3 worldToCam = frame.Context().worldToCam;
  Matrix3 other = worldToCam;
  other.RotateZ(1.0f);
  for (int i = 0; i < frame.NumInstances(); ++i) frame.Instance(i)->Update(other);
  ASSERT_FALSE(post->GetCamVert(0).Equals(postVerts[0], 1e-3f)) << "the instances are in another camera";
  for (int i = 0; i < 2; ++i) {
    const RayHit hit = trace(dirs[i]);
    EXPECT_EQ(hit.instance, hits[i].instance);
    EXPECT_EQ(hit.face, hits[i].face);
    EXPECT_EQ(hit.t, hits[i].t);
  }

  // Back in the frame's camera, the post is as the frame had it; the ball moves in the next frame.
  for (int i = 0; i < frame.NumInstances(); ++i) frame.Instance(i)->Update(worldToCam);
  ASSERT_TRUE(Build(frame, 2));
  ASSERT_EQ(frame.NumInstances(), 2);
  EXPECT_EQ(frame.Instance(1)->CamVerts().data(), frame.Instance(0)->CamVerts().data() + frame.Instance(0)->NumVerts());
  EXPECT_EQ(Differing(Picture(frame), FreshPicture(2)), 0u);
}

// Each change between two frames, with the node whose mesh must be evaluated again: the frame evaluates that one
// alone and shows what a fresh frame shows, which is not what the first frame showed.
TEST_F(FrameCacheTest, EveryKindOfChangeEvaluatesTheMeshAgain) {
  struct Case {
    const char* name;
    int firstFrame;
    int secondFrame;
    std::function<void(FrameCacheTest&)> prepare;  // before the first frame (may be empty)
    std::function<void(FrameCacheTest&)> change;   // between the frames
  };
  const Case cases[] = {
      {"a keyed parameter", 0, 3, nullptr,
       [](FrameCacheTest& t) {
         IParamBlock2* pb = t.Params("Ball");
         pb->SetKey(Id(pb, "radius"), Frame(0), 20.0f);
         pb->SetKey(Id(pb, "radius"), Frame(6), 8.0f);
       }},
      {"a modifier whose result follows time", 0, 3, nullptr,
       [](FrameCacheTest& t) {
         IParamBlock2* pb = t.Twist()->GetParamBlock(0);
         pb->SetKey(Id(pb, "angle"), Frame(0), 0.0f);
         pb->SetKey(Id(pb, "angle"), Frame(6), 2.0f);
       }},
      {"a value set between frames", 1, 1, nullptr,
       [](FrameCacheTest& t) {
         IParamBlock2* pb = t.Params("Ball");
         pb->SetValue(Id(pb, "radius"), Frame(1), 12.0f);
       }},
      {"a key set between frames", 1, 1, nullptr,
       [](FrameCacheTest& t) {
         IParamBlock2* pb = t.Params("Post");
         pb->SetKey(Id(pb, "height"), Frame(1), 70.0f);
       }},
      {"a modifier's value set between frames", 1, 1, nullptr,
       [](FrameCacheTest& t) {
         IParamBlock2* pb = t.Twist()->GetParamBlock(0);
         pb->SetValue(Id(pb, "angle"), Frame(1), 1.5f);
       }},
      {"a modifier switched off", 1, 1,
       [](FrameCacheTest& t) {
         t.Twist()->GetParamBlock(0)->SetValue(Id(t.Twist()->GetParamBlock(0), "angle"), Frame(1), 1.5f);
       },
       [](FrameCacheTest& t) { t.Twist()->DisableMod(); }},
      {"a modifier added", 1, 1, nullptr,
       [](FrameCacheTest& t) {
         auto* push = new testmods::PushX;
         push->amount = 6.0f;
         ASSERT_TRUE(t.core.AddModifier(*t.Node("Ball"), *push));
       }},
      {"another object", 1, 1, nullptr,
       [](FrameCacheTest& t) {
         auto* box = dynamic_cast<Object*>(static_cast<ReferenceTarget*>(t.directory.FindByInternalName("Box")->Create(FALSE)));
         ASSERT_NE(box, nullptr);
         ASSERT_TRUE(t.Node("Ball")->SetObjectRef(box));
       }},
      {"a node moved under a world-space modifier", 1, 1,
       [](FrameCacheTest& t) { ASSERT_TRUE(t.core.AddModifier(*t.Node("Post"), *new testmods::Recorder)); },
       // Its keys would move it alike: no change message, only another transform.
       [](FrameCacheTest& t) { t.Node("Post")->PositionTrack().SetValue(Point3(10, 0, -20)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.GetScene().Reset();
    Load(kScene);
    if (c.prepare) c.prepare(*this);
    RenderFrame frame;
    ASSERT_TRUE(Build(frame, c.firstFrame));
    const std::vector<unsigned char> before = Picture(frame);
    if (c.firstFrame != c.secondFrame) {
      // Nothing animated yet: the second frame's time alone evaluates nothing.
      ASSERT_TRUE(Build(frame, c.secondFrame));
      EXPECT_EQ(frame.MeshesEvaluated(), 0);
    }
    c.change(*this);
    // Keys: the change message evaluates the first frame's mesh, the time the second's.
    if (c.firstFrame != c.secondFrame) {
      ASSERT_TRUE(Build(frame, c.firstFrame));
    }
    ASSERT_TRUE(Build(frame, c.secondFrame));
    EXPECT_EQ(frame.MeshesEvaluated(), 1);
    const std::vector<unsigned char> after = Picture(frame);
    EXPECT_GT(Differing(after, before), 0u);
    EXPECT_EQ(Differing(after, FreshPicture(c.secondFrame)), 0u);
  }
}

// A parameter keyed between frames 0 and 4 gives a new mesh at every frame up to 4, and the same one from there on.
TEST_F(FrameCacheTest, AKeyedMeshIsKeptOnceItsKeysAreBehind) {
  Load(kScene);
  IParamBlock2* pb = Params("Ball");
  pb->SetKey(Id(pb, "radius"), Frame(0), 10.0f);
  pb->SetKey(Id(pb, "radius"), Frame(4), 25.0f);
  RenderFrame frame;
  ASSERT_TRUE(Build(frame, 0));
  std::vector<int> evaluated;
  for (int f = 1; f <= 7; ++f) {
    ASSERT_TRUE(Build(frame, f));
    evaluated.push_back(frame.MeshesEvaluated());
    EXPECT_EQ(Differing(Picture(frame), FreshPicture(f)), 0u) << "frame " << f;
  }
  EXPECT_EQ(evaluated, (std::vector<int>{1, 1, 1, 1, 0, 0, 0}));
}

// The render road over frames whose meshes change and whose meshes stay gives the frames of separate renders.
TEST_F(FrameCacheTest, ARoadOverAnimatedFramesGivesTheFramesOfSeparateRenders) {
  Load(kScene);
  IParamBlock2* twist = Twist()->GetParamBlock(0);
  twist->SetKey(Id(twist, "angle"), Frame(1), 0.0f);
  twist->SetKey(Id(twist, "angle"), Frame(3), 1.2f);
  settings.firstFrame = 0;
  settings.lastFrame = 5;
  const std::vector<Bitmap> road = Render(3);
  ASSERT_EQ(road.size(), 6u);
  for (int f = 0; f <= 5; ++f) {
    SCOPED_TRACE(f);
    settings.firstFrame = settings.lastFrame = f;
    RenderRoad alone(core);
    std::vector<Bitmap> one;
    RoadOptions options;
    options.threads = 1;
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      one.push_back(bm);
      return true;
    };
    std::string error;
    ASSERT_TRUE(alone.Run(settings, options, &error)) << error;
    ASSERT_EQ(one.size(), 1u);
    for (int y = 0; y < one[0].Height(); ++y)
      for (int x = 0; x < one[0].Width(); ++x) ASSERT_EQ(road[std::size_t(f)].GetPixel(x, y), one[0].GetPixel(x, y));
  }
}

}  // namespace

// Nodes whose meshes are equal share one, with the normals derived from it; what each instance derives in camera
// space is what an instance with a mesh of its own derives. A node whose mesh changes leaves the others theirs.
TEST_F(FrameCacheTest, EqualMeshesAreSharedAndGiveWhatTheirOwnMeshesWould) {
  Load(R"({
  "render": {"width": 48, "height": 36, "camera": "Camera"},
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}}, "position": [0, -120, 20],
     "target": [0, 0, 0]},
    {"name": "A", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 16}}, "position": [-25, 0, 0]},
    {"name": "B", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 16}}, "position": [0, 0, 0],
     "rotation": [30, 0, 45], "scale": [1, 2, 1]},
    {"name": "C", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 17}}, "position": [25, 0, 0]}]})");
  RenderFrame frame;
  ASSERT_TRUE(Build(frame, 0));
  const RenderInstance* a = InstanceOf(frame, Node("A"));
  const RenderInstance* b = InstanceOf(frame, Node("B"));
  const RenderInstance* c = InstanceOf(frame, Node("C"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->mesh, b->mesh);
  EXPECT_NE(a->mesh, c->mesh);

  // B's values against those of an instance that derives everything from a copy of the mesh.
  Mesh own = *b->mesh;
  RenderInstance alone;
  alone.mesh = &own;
  alone.objToWorld = b->objToWorld;
  alone.Update(frame.Context().worldToCam);
  auto sameBits = [](const Point3& p, const Point3& q) { return std::memcmp(&p, &q, sizeof p) == 0; };
  ASSERT_EQ(b->NumFaces(), alone.NumFaces());
  ASSERT_EQ(b->NumVerts(), alone.NumVerts());
  EXPECT_TRUE(b->obBox.pmin == alone.obBox.pmin && b->obBox.pmax == alone.obBox.pmax);
  for (int v = 0; v < b->NumVerts(); ++v) ASSERT_TRUE(sameBits(b->GetCamVert(v), alone.GetCamVert(v))) << v;
  for (int f = 0; f < b->NumFaces(); ++f) {
    ASSERT_TRUE(sameBits(b->GetFaceNormal(f), alone.GetFaceNormal(f))) << f;
    ASSERT_TRUE(sameBits(b->GetCamFaceNormal(f), alone.GetCamFaceNormal(f))) << f;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(sameBits(b->GetFaceVertNormal(f, k), alone.GetFaceVertNormal(f, k))) << f;
  }

  // B's mesh changes: it gets its own, A keeps the one it had; back as it was, B shares A's again.
  const Mesh* shared = a->mesh;
  IParamBlock2* pb = Params("B");
  pb->SetValue(Id(pb, "radius"), 0, 12.0f);
  ASSERT_TRUE(Build(frame, 0));
  EXPECT_EQ(frame.MeshesEvaluated(), 1);
  EXPECT_EQ(InstanceOf(frame, Node("A"))->mesh, shared);
  EXPECT_NE(InstanceOf(frame, Node("B"))->mesh, shared);
  EXPECT_EQ(Differing(Picture(frame), FreshPicture(0)), 0u);
  pb->SetValue(Id(pb, "radius"), 0, 10.0f);
  ASSERT_TRUE(Build(frame, 0));
  EXPECT_EQ(InstanceOf(frame, Node("B"))->mesh, shared);
  EXPECT_EQ(Differing(Picture(frame), FreshPicture(0)), 0u);
}

// Copies of one mesh that are only moved derive what depends on the mesh, and their camera-space normals, once:
// the instances made in the frame's first build share them with the first of them, and an instance made again in a
// later frame (its mesh changed and changed back) shares them with a kept instance of the earlier frame.
TEST_F(FrameCacheTest, MovedCopiesOfOneMeshShareTheirNormalsWithinAFrameAndAcrossFrames) {
  Load(R"({
  "render": {"width": 48, "height": 36, "camera": "Camera"},
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}}, "position": [0, -120, 20],
     "target": [0, 0, 0]},
    {"name": "A", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 16}}, "position": [-25, 0, 0]},
    {"name": "B", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 16}}, "position": [0, 0, 5]},
    {"name": "C", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 16}}, "position": [25, 0, 0]}]})");
  RenderFrame frame;
  auto normalsOf = [&](const char* name) {
    const RenderInstance* inst = InstanceOf(frame, Node(name));
    return inst && inst->NumFaces() > 0 ? inst->CamFaceNormals().data() : nullptr;
  };
  ASSERT_TRUE(Build(frame, 0));
  ASSERT_NE(normalsOf("A"), nullptr);
  EXPECT_EQ(normalsOf("B"), normalsOf("A"));
  EXPECT_EQ(normalsOf("C"), normalsOf("A"));
  EXPECT_EQ(Differing(Picture(frame), FreshPicture(0)), 0u);

  IParamBlock2* pb = Params("B");
  pb->SetValue(Id(pb, "radius"), 0, 12.0f);
  ASSERT_TRUE(Build(frame, 0));
  EXPECT_NE(normalsOf("B"), normalsOf("A"));
  pb->SetValue(Id(pb, "radius"), 0, 10.0f);
  ASSERT_TRUE(Build(frame, 0));
  EXPECT_EQ(frame.MeshesEvaluated(), 1);
  EXPECT_EQ(normalsOf("B"), normalsOf("A"));
  EXPECT_EQ(normalsOf("C"), normalsOf("A"));
  EXPECT_EQ(Differing(Picture(frame), FreshPicture(0)), 0u);
}

// Meshes are looked up by a key of a sample of their vertices and faces: two meshes that differ in one vertex the key
// does not read share the key, and must still keep their own meshes; an equal one shares.
TEST_F(FrameCacheTest, MeshesDifferingOnlyWhereTheKeyDoesNotLookKeepTheirOwn) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvo3-meshkey-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A 24 x 24 grid of quads (625 vertices, 1152 triangles); in "moved.obj" its second vertex is lifted.
  auto write = [&](const std::string& name, float lift) {
    std::ofstream out(dir / name);
    out << "s 1\n";  // smoothing stated by the file: no normals of its own, so the mesh may share
    for (int y = 0; y <= 24; ++y)
      for (int x = 0; x <= 24; ++x) out << "v " << x << " " << y << " " << (y * 25 + x == 1 ? lift : 0.0f) << "\n";
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const int a = y * 25 + x + 1;
        out << "f " << a << " " << a + 1 << " " << a + 26 << "\nf " << a << " " << a + 26 << " " << a + 25 << "\n";
      }
  };
  write("grid.obj", 0.0f);
  write("moved.obj", 0.5f);
  write("same.obj", 0.0f);
  const std::string file = (dir / "").string();
  Load(R"({
  "render": {"width": 48, "height": 36, "camera": "Camera"},
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}}, "position": [12, -60, 30],
     "target": [12, 12, 0]},
    {"name": "A", "object": {"class": "ObjMesh", "params": {"file": ")" + file + R"(grid.obj"}}},
    {"name": "B", "object": {"class": "ObjMesh", "params": {"file": ")" + file + R"(moved.obj"}}},
    {"name": "C", "object": {"class": "ObjMesh", "params": {"file": ")" + file + R"(same.obj"}}}]})");
  RenderFrame frame;
  ASSERT_TRUE(Build(frame, 0));
  const RenderInstance* a = InstanceOf(frame, Node("A"));
  const RenderInstance* b = InstanceOf(frame, Node("B"));
  const RenderInstance* c = InstanceOf(frame, Node("C"));
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a->mesh, b->mesh);
  EXPECT_EQ(a->mesh, c->mesh);
  ASSERT_EQ(b->mesh->getNumVerts(), 625);
  EXPECT_EQ(b->mesh->getVert(1).z, 0.5f);
  EXPECT_EQ(a->mesh->getVert(1).z, 0.0f);
  std::filesystem::remove_all(dir);
}
