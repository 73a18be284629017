/*
 * Builds the benchmark scenes and measures the process that renders them. Each loader empties the
 * host's scene, reads a scene description from text, and then sets the render size. The lumpy,
 * knots and fan loaders then look up named nodes and swap their placeholder objects for geometry
 * built here, which the FixedMesh classes hand out unchanged at every time. BuildAndRenderFrame
 * builds a frame from the host's settings and renders it once to a PNG. The rusage helpers report
 * the process's peak memory and CPU time, and any failure to load or build aborts through Fail.
 */
#include "bench/BenchScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <vector>

#include <sys/resource.h>

#include "host/app/MeshGenerators.h"
#include "host/app/Renderer.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Noise.h"
#include "host/sdk/Object.h"

namespace {

// Aborting rather than returning means no benchmark goes on to time a scene that did not load.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench scene: %s\n", what.c_str());
  std::abort();
}

// Scene geometry built once and handed out as it is at every time.
class FixedMesh : public GeomObject {
 public:
  // Copies the stored mesh into the caller's mesh and reports it valid for all time, so the host
  // never has to evaluate it again; it always returns true.
  bool EvalMesh(TimeValue, Mesh& mesh, Interval& valid, std::string*) override {
    mesh = mesh_;
    valid = FOREVER;
    return true;
  }

 protected:
  Mesh mesh_;
};

class LumpySphere : public FixedMesh {
 public:
  LumpySphere() {
    constexpr float kRadius = 40.0f;
    // The sphere is built at radius 1, so each vertex is a direction on the unit sphere until the
    // scaling below.
    BuildSphereMesh(mesh_, 1.0f, 500);
    // Octaves of noise over the unit sphere, each twice as fine and half as strong as the one before.
    for (int i = 0; i < mesh_.getNumVerts(); ++i) {
      const Point3 dir = mesh_.getVert(i);
      float bump = 0.0f, freq = 3.0f, amp = 0.08f;
      for (int octave = 0; octave < 4; ++octave) {
        // Frequencies run 3, 6, 12 and 24 with amplitudes 0.08, 0.04, 0.02 and 0.01; the offset of
        // 17 per octave samples each octave from a different region of the noise.
        bump += amp * noise3(dir * freq + Point3(17.0f * octave, 0.5f, 0.25f));
        freq *= 2.0f;
        amp *= 0.5f;
      }
      // The final radius is 40 × (1 + bump), so a bump of 0.05 gives a radius of 42.
      mesh_.setVert(i, dir * (kRadius * (1.0f + bump)));
    }
  }
};

// Puts mesh's faces, vertices and map faces in a fixed random order, as scanned and converted meshes come.
void Shuffle(Mesh& mesh) {
  // A fixed generator and a hand-written shuffle, so that the order is the same with every standard library.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  // Xorshift steps on a state that starts nonzero; the result is reduced into [0, n), and n is at
  // least 2 wherever it is called.
  auto next = [&state](std::size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % n);
  };
  auto shuffled = [&next](std::size_t n) {
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Shuffles from the end, swapping slot i-1 with a slot in [0, i); for n of 0 or 1 the identity
    // order is returned.
    for (std::size_t i = n; i > 1; --i) std::swap(order[i - 1], order[next(i)]);
    return order;
  };
  // All reads come from this unshuffled copy while writes go into mesh, so no write can overwrite
  // a value that is still to be read.
  const Mesh ordered = mesh;
  // Vertex i moves to place newIndex[i]; face f takes the place faceOrder[f] held.
  const std::vector<std::uint32_t> vertOrder = shuffled(static_cast<std::size_t>(ordered.getNumVerts()));
  std::vector<std::uint32_t> newIndex(vertOrder.size());
  // Inverts the permutation: with vertOrder {2,0,1}, place 0 gets old vertex 2, so newIndex is
  // {1,2,0}.
  for (std::size_t i = 0; i < vertOrder.size(); ++i) newIndex[vertOrder[i]] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < vertOrder.size(); ++i)
    mesh.setVert(static_cast<int>(i), ordered.getVert(static_cast<int>(vertOrder[i])));
  const std::vector<std::uint32_t> faceOrder = shuffled(static_cast<std::size_t>(ordered.getNumFaces()));
  for (std::size_t f = 0; f < faceOrder.size(); ++f) {
    Face face = ordered.getFace(static_cast<int>(faceOrder[f]));
    // Renumbers the face's corners through newIndex, so the face still joins the same points after
    // the vertices have moved.
    for (DWORD& v : face.v) v = newIndex[v];
    mesh.setFace(static_cast<int>(f), face);
    // Map faces follow their faces to the new slot, but map vertices stay in their order, so map
    // indices need no renumbering; maps without support are skipped.
    for (int mp = 0; mp < ordered.getNumMaps(); ++mp)
      if (ordered.mapSupport(mp))
        mesh.setMapFace(mp, static_cast<int>(f), ordered.getMapFace(mp, static_cast<int>(faceOrder[f])));
  }
}

// lumpy-250k with its faces, vertices and map faces in a fixed random order.
class ShuffledLumpySphere : public LumpySphere {
 public:
  // The shuffle runs after LumpySphere's constructor has displaced the vertices, so the shape
  // matches the unshuffled scene.
  ShuffledLumpySphere() { Shuffle(mesh_); }
};

// A torus whose surface is pushed along its tube's normals by noise.
class KnottedRing : public FixedMesh {
 public:
  KnottedRing(int segments, int sides, float seed, bool shuffled) {
    constexpr float kRing = 10.0f, kTube = 3.0f;
    BuildTorusMesh(mesh_, kRing, kTube, segments, sides);
    for (int i = 0; i < mesh_.getNumVerts(); ++i) {
      const Point3 p = mesh_.getVert(i);
      // The tube's centre below p, and the way out of the tube.
      const float r = std::sqrt(p.x * p.x + p.y * p.y);
      // The centre lies on the ring circle of radius 10 in the xy plane; a vertex on the z axis,
      // where r is 0, falls back to Point3().
      const Point3 centre = r > 0.0f ? Point3(p.x, p.y, 0.0f) * (kRing / r) : Point3();
      // Dividing by the tube radius gives a unit vector for a point that lies exactly on the
      // undisplaced tube.
      const Point3 out = (p - centre) / kTube;
      // The seed shifts where the noise is sampled, so links with different seeds get different
      // bumps; the amplitudes run 0.8, 0.4 and 0.2.
      float bump = 0.0f, freq = 0.25f, amp = 0.8f;
      for (int octave = 0; octave < 3; ++octave) {
        bump += amp * noise3(p * freq + Point3(seed, 3.0f * octave, 0.5f));
        freq *= 2.0f;
        amp *= 0.5f;
      }
      mesh_.setVert(i, p + out * bump);
    }
    // The shuffle comes after displacement, so the shuffled and ordered links have the same shape.
    if (shuffled) Shuffle(mesh_);
  }
};

constexpr int kKnots = 8;

// Triangles turned about the z axis, each on vertices of its own (see LoadFanScene).
class TriangleFan : public FixedMesh {
 public:
  explicit TriangleFan(int triangles) {
    mesh_.setNumVerts(3 * triangles);
    mesh_.setNumFaces(triangles);
    for (int i = 0; i < triangles; ++i) {
      // Angles step by pi/triangles from 0 up to just under pi, so no two triangles lie in the
      // same plane; with 4 triangles they sit at 0, 45, 90 and 135 degrees.
      const float a = 3.14159265f * static_cast<float>(i) / static_cast<float>(triangles);
      const float c = 40.0f * std::cos(a), s = 40.0f * std::sin(a);
      mesh_.setVert(3 * i, Point3(-c, -s, -30.0f));
      mesh_.setVert(3 * i + 1, Point3(c, s, -30.0f));
      mesh_.setVert(3 * i + 2, Point3(0.0f, 0.0f, 40.0f));
      Face face;
      // Each triangle uses only its own vertices 3i, 3i+1 and 3i+2, so no two faces share an edge.
      face.setVerts(static_cast<DWORD>(3 * i), static_cast<DWORD>(3 * i + 1), static_cast<DWORD>(3 * i + 2));
      mesh_.setFace(i, face);
    }
  }
};

// The Sphere here is a placeholder that LoadLumpyScene replaces; the line set's object name must
// match the name it searches for.
constexpr const char* kLumpyScene = R"({
  "render": {"width": 640, "height": 480, "camera": "Camera"},
  "materials": [{"name": "Toon", "class": "Korvo3_Material", "params": {}}],
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 40}}, "position": [0, -200, 0],
     "target": [0, 0, 0]},
    {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-150, -200, 150]},
    {"name": "Lumpy", "object": {"class": "Sphere", "params": {"radius": 1, "segments": 3}}, "material": "Toon"}],
  "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Lumpy"]}}]]}]}]})";

// Searches depth first, and the first match in child order wins; it returns nullptr when no node
// has the name.
INode* FindNode(INode* root, const char* name) {
  for (int i = 0; i < root->NumberOfChildren(); ++i) {
    INode* n = root->GetChildNode(i);
    if (std::string(n->GetName()) == name) return n;
    if (INode* below = FindNode(n, name)) return below;
  }
  return nullptr;
}

}  // namespace

void LoadLumpyScene(BenchHost& host, int width, int height, bool shuffled) {
  // The scene is reset before loading so that nodes from an earlier scene do not stay behind.
  host.core.GetScene().Reset();
  std::string error;
  if (!LoadSceneDescriptionText(kLumpyScene, "lumpy-250k", "", host.directory, host.core.GetScene(), host.settings,
                                &error))
    Fail(error);
  // These values override the 640 × 480 written in the scene text.
  host.settings.width = width;
  host.settings.height = height;
  INode* node = FindNode(host.core.GetScene().RootNode(), "Lumpy");
  // The sphere is built only here, after the scene has loaded; if the node is missing or the
  // object cannot be set, the program aborts.
  if (!node || !node->SetObjectRef(shuffled ? new ShuffledLumpySphere : new LumpySphere)) Fail("the lumpy sphere cannot be placed");
}

void LoadKnotsScene(BenchHost& host, int triangles, int width, int height, bool shuffled) {
  std::string nodes, names;
  for (int k = 0; k < kKnots; ++k) {
    const std::string name = "Knot" + std::to_string(k);
    const std::string x = std::to_string(20 * k - 70);
    // x is 20k − 70, which runs from −70 to 70 and centres the chain; odd links are turned 90
    // degrees about x into the xz plane.
    nodes += R"(, {"name": ")" + name + R"(", "object": {"class": "Torus"}, "material": "Toon", "position": [)" + x +
             R"(, 0, 0], "rotation": [)" + (k % 2 ? "90" : "0") + ", 0, 0]}";
    // Only the first name goes without a leading comma, which gives "Knot0", "Knot1" and so on.
    names += (k ? ", \"" : "\"") + name + "\"";
  }
  const std::string scene = R"({
  "render": {"width": 640, "height": 480, "camera": "Camera"},
  "materials": [{"name": "Toon", "class": "Korvo3_Material", "params": {}}],
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 45}}, "position": [0, -190, 110],
     "target": [0, 0, 0]},
    {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-150, -200, 150]})" + nodes + R"(],
  "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": [)" + names + "]}}]]}]}]}";
  host.core.GetScene().Reset();
  std::string error;
  if (!LoadSceneDescriptionText(scene, "knots", "", host.directory, host.core.GetScene(), host.settings, &error))
    Fail(error);
  host.settings.width = width;
  host.settings.height = height;
  // Each link has 2 x segments x sides triangles, with four times as many segments as sides.
  const int sides = std::max(3, static_cast<int>(std::lround(std::sqrt(triangles / (kKnots * 8.0)))));
  for (int k = 0; k < kKnots; ++k) {
    INode* node = FindNode(host.core.GetScene().RootNode(), ("Knot" + std::to_string(k)).c_str());
    // The seed of 11k gives each link its own bumps.
    if (!node || !node->SetObjectRef(new KnottedRing(4 * sides, sides, 11.0f * static_cast<float>(k), shuffled)))
      Fail("a knot cannot be placed");
  }
}

void LoadFanScene(BenchHost& host, int triangles, int width, int height) {
  const std::string scene = R"({
  "render": {"width": 640, "height": 480, "camera": "Camera"},
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera"}, "position": [30, -200, 40], "target": [0, 0, 0]},
    {"name": "Fan", "object": {"class": "Box"}}],
  "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Fan"], "edgeIsectVisible": true}}]]}]}]})";
  host.core.GetScene().Reset();
  std::string error;
  if (!LoadSceneDescriptionText(scene, "fan", "", host.directory, host.core.GetScene(), host.settings, &error))
    Fail(error);
  host.settings.width = width;
  host.settings.height = height;
  INode* node = FindNode(host.core.GetScene().RootNode(), "Fan");
  if (!node || !node->SetObjectRef(new TriangleFan(triangles))) Fail("the fan cannot be placed");
}

bool LoadBunnyScene(BenchHost& host, int width, int height) {
  // Returns before the scene is reset, so a missing file leaves the current scene as it was.
  if (!std::filesystem::exists(kBunnyFile)) return false;
  const std::string text = std::string(R"({
  "render": {"width": 640, "height": 480, "camera": "Camera"},
  "materials": [{"name": "Toon", "class": "Korvo3_Material", "params": {}}],
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 40}}, "position": [0, -4.6, 0.5],
     "target": [0, 0, 0]},
    {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-3, -4, 3]},
    {"name": "Bunny", "object": {"class": "ObjMesh", "params": {"file": ")") + kBunnyFile + R"("}},
     "material": "Toon", "rotation": [90, 0, 0]}],
  "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Bunny"]}}]]}]}]})";
  std::string error;
  host.core.GetScene().Reset();
  if (!LoadSceneDescriptionText(text, "bunny", "", host.directory, host.core.GetScene(), host.settings, &error))
    Fail(error);
  host.settings.width = width;
  host.settings.height = height;
  return true;
}

void BuildAndRenderFrame(BenchHost& host, RenderFrame& frame, const std::string& name) {
  FrameSetup setup;
  setup.width = host.settings.width;
  setup.height = host.settings.height;
  setup.camera = host.settings.camera;
  std::string error;
  // The frame takes its size and camera from the settings of the scene that was loaded last.
  if (!frame.Build(host.core.GetScene().RootNode(), setup, &error)) Fail(error);
  frame.UpdateMaterials();
  RenderOptions options;
  options.threads = 0;  // every core
  Bitmap bitmap;
  Renderer::Render(frame, frame.CameraView(), bitmap, options);
  // The path is relative to the working directory, and create_directories does nothing if the
  // directory already exists.
  const std::filesystem::path dir = std::filesystem::path("bench-out");
  std::filesystem::create_directories(dir);
  if (!bitmap.WritePngFile((dir / (name + ".png")).string(), 8, &error)) Fail(error);
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Adds user and system time, summing the whole seconds and the microseconds separately before
  // combining them.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1.0e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
