// The specified-normal builder on a large mesh that has every kind of corner (smooth in one or several groups, flat,
// degenerate, out of range, specified explicit and not, vertices with many corners): it gives the ids and vectors
// the plain one-corner-at-a-time algorithm (a map from vertex and smoothing bits to the first corner's normal) gives,
// bit for bit, on one thread and on eight. A render instance derived for a moved camera from the normals it kept
// equals one derived afresh. A stop is heeded within the passes, not only between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "host/sdk/Mesh.h"
#include "host/sdk/ParallelFor.h"
#include "host/sdk/RenderInstance.h"

namespace {

// A bumpy grid of n x n vertices (two triangles per cell) and a fan of kFan triangles around one extra vertex,
// with smoothing bits drawn from a few sets (0 among them), some degenerate faces, a face naming a vertex the mesh
// does not have, and specified normals on some corners: explicit ones, and ones that follow their faces.
constexpr int kFan = 100;

Mesh MixedMesh(int n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
  const DWORD kGroups[] = {1, 1, 1, 2, 1 | 2, 4, 0, 8 | 1};
  Mesh mesh;
  mesh.setNumVerts(n * n + 1 + kFan);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) mesh.setVert(y * n + x, Point3(float(x), float(y), bump(random)));
  const int hub = n * n;
  mesh.setVert(hub, Point3(-5, -5, 1));
  for (int k = 0; k < kFan; ++k) {
    const float a = 6.2831853f * float(k) / kFan;
    mesh.setVert(hub + 1 + k, Point3(-5 + 2 * std::cos(a), -5 + 2 * std::sin(a), bump(random)));
  }
  const int cells = (n - 1) * (n - 1);
  mesh.setNumFaces(2 * cells + kFan);
  int f = 0;
  for (int y = 0; y + 1 < n; ++y) {
    for (int x = 0; x + 1 < n; ++x) {
      const DWORD a = DWORD(y * n + x), b = a + 1, c = a + DWORD(n), d = c + 1;
      Face f0, f1;
      f0.setVerts(a, b, d);
      f1.setVerts(a, d, c);
      f0.setSmGroup(kGroups[random() % 8]);
      f1.setSmGroup(kGroups[random() % 8]);
      if (random() % 97 == 0) f1.setVerts(a, a, c);  // no area
      mesh.setFace(f++, f0);
      mesh.setFace(f++, f1);
    }
  }
  for (int k = 0; k < kFan; ++k) {
    Face face;
    face.setVerts(DWORD(hub), DWORD(hub + 1 + k), DWORD(hub + 1 + (k + 1) % kFan));
    face.setSmGroup(kGroups[k % 6]);
    mesh.setFace(f++, face);
  }
  Face outside;
  outside.setVerts(0, 1, DWORD(mesh.getNumVerts() + 5));
  outside.setSmGroup(1);
  mesh.setFace(5, outside);

  mesh.SpecifyNormals();
  MeshNormalSpec& spec = *mesh.GetSpecifiedNormals();
  for (int g = 0; g < mesh.getNumFaces(); g += 53) mesh.setSpecifiedNormal(g, g % 3, Point3(0.2f, 0.1f, 1.0f));
  // Corners of neighbouring faces that share one specified normal which is not explicit: it follows their faces.
  for (int g = 11; g + 1 < mesh.getNumFaces(); g += 211) {
    const int id = spec.NewNormal(Point3(1, 0, 0), false);
    for (int h = g; h < g + 2; ++h) {
      spec.SetNormalID(h, 0, id);
      spec.SetSpecified(h, 0, true);
    }
  }
  return mesh;
}

struct Built {
  std::vector<int> ids;
  std::vector<Point3> normals;
};

Built FromSpec(const MeshNormalSpec& spec) {
  Built b;
  const std::span<const int> ids = spec.NormalIDs();
  b.ids.assign(ids.begin(), ids.end());
  for (int i = 0; i < spec.GetNumNormals(); ++i) b.normals.push_back(spec.GetNormal(i));
  return b;
}

Built Build(const Mesh& mesh) {
  MeshNormalSpec spec = *mesh.GetSpecifiedNormals();
  spec.SetParent(const_cast<Mesh*>(&mesh));
  spec.CheckNormals();
  return FromSpec(spec);
}

// The builder as first written: one corner after the other, a map from (vertex, smoothing bits) to the normal of
// the first corner with them.
Built Plain(const Mesh& mesh) {
  const MeshNormalSpec& given = *mesh.GetSpecifiedNormals();
  const NormalSourceMesh src = mesh.NormalSource();
  const std::size_t numFaces = src.faceStart.size() - 1, numCorners = src.corners.size();
  std::vector<Point3> faceNormals(numFaces);
  std::vector<float> angles(numCorners, 0.0f);
  std::vector<int> cornerFace(numCorners);
  for (std::size_t f = 0; f < numFaces; ++f) {
    const int s = src.faceStart[f];
    bool inRange = true;
    for (int k = 0; k < 3; ++k) {
      cornerFace[std::size_t(s + k)] = int(f);
      const int v = src.corners[std::size_t(s + k)];
      inRange = inRange && v >= 0 && std::size_t(v) < src.verts.size();
    }
    if (!inRange) continue;
    auto p = [&](int k) { return src.verts[std::size_t(src.corners[std::size_t(s + k)])]; };
    faceNormals[f] = Normalize(CrossProd(p(1) - p(0), p(2) - p(0)));
    if (faceNormals[f] == Point3()) continue;
    for (int k = 0; k < 3; ++k) {
      const Point3 toNext = p((k + 1) % 3) - p(k), toPrev = p((k + 2) % 3) - p(k);
      angles[std::size_t(s + k)] = std::atan2(Length(CrossProd(toNext, toPrev)), DotProd(toNext, toPrev));
    }
  }
  // The corners of each vertex, in corner order: the order the sums add in.
  std::unordered_map<int, std::vector<std::size_t>> atVertex;
  for (std::size_t c = 0; c < numCorners; ++c) atVertex[src.corners[c]].push_back(c);
  auto smooth = [&](std::size_t c) {
    const DWORD groups = src.smGroup[std::size_t(cornerFace[c])];
    Point3 sum;
    for (std::size_t o : atVertex[src.corners[c]]) {
      if (faceNormals[std::size_t(cornerFace[o])] == Point3()) continue;
      if (src.smGroup[std::size_t(cornerFace[o])] & groups) sum += faceNormals[std::size_t(cornerFace[o])] * angles[o];
    }
    const Point3 n = Normalize(sum);
    return n == Point3() ? faceNormals[std::size_t(cornerFace[c])] : n;
  };
  Built b;
  std::vector<char> rebuild;
  std::unordered_map<std::uint64_t, int> oldToNew, faceKey, smoothKey;
  for (std::size_t c = 0; c < numCorners; ++c) {
    const int f = cornerFace[c];
    const int k = int(c) - src.faceStart[std::size_t(f)];
    const int old = given.GetNormalID(f, k);
    if (given.GetSpecified(f, k) && old >= 0 && old < given.GetNumNormals()) {
      auto [it, added] = oldToNew.try_emplace(std::uint64_t(old), int(b.normals.size()));
      if (added) {
        b.normals.push_back(given.GetNormal(old));
        rebuild.push_back(!given.GetNormalExplicit(old));
      }
      b.ids.push_back(it->second);
      continue;
    }
    const DWORD groups = src.smGroup[std::size_t(f)];
    const bool flat = groups == 0 || faceNormals[std::size_t(f)] == Point3();
    auto [it, added] = flat ? faceKey.try_emplace(std::uint64_t(f), int(b.normals.size()))
                            : smoothKey.try_emplace((std::uint64_t(src.corners[c]) << 32) | groups, int(b.normals.size()));
    if (added) {
      b.normals.push_back(flat ? faceNormals[std::size_t(f)] : smooth(c));
      rebuild.push_back(0);
    }
    b.ids.push_back(it->second);
  }
  std::vector<Point3> sums(b.normals.size());
  for (std::size_t c = 0; c < numCorners; ++c)
    if (rebuild[std::size_t(b.ids[c])]) sums[std::size_t(b.ids[c])] += faceNormals[std::size_t(cornerFace[c])] * angles[c];
  for (std::size_t i = 0; i < b.normals.size(); ++i)
    if (rebuild[i]) b.normals[i] = Normalize(sums[i]);
  return b;
}

void ExpectSameBits(const Built& expected, const Built& actual, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(expected.ids, actual.ids);
  ASSERT_EQ(expected.normals.size(), actual.normals.size());
  for (std::size_t i = 0; i < expected.normals.size(); ++i) {
    ASSERT_EQ(std::memcmp(&expected.normals[i], &actual.normals[i], sizeof(Point3)), 0)
        << "normal " << i << ": expected (" << expected.normals[i].x << ", " << expected.normals[i].y << ", "
        << expected.normals[i].z << ") got (" << actual.normals[i].x << ", " << actual.normals[i].y << ", "
        << actual.normals[i].z << ")";
  }
}

class NormalBuildTest : public ::testing::Test {
 protected:
  ~NormalBuildTest() override { SetBuildThreads(0); }
};

TEST_F(NormalBuildTest, GivesWhatThePlainAlgorithmGivesOnOneThreadAndOnEight) {
  const Mesh mesh = MixedMesh(256);
  const Built plain = Plain(mesh);
  ASSERT_GT(plain.normals.size(), 60000u);
  SetBuildThreads(1);
  const Built one = Build(mesh);
  SetBuildThreads(8);
  const Built eight = Build(mesh);
  ExpectSameBits(plain, one, "one thread");
  ExpectSameBits(plain, eight, "eight threads");
  // Building what was built again changes nothing.
  MeshNormalSpec again = *mesh.GetSpecifiedNormals();
  again.SetParent(const_cast<Mesh*>(&mesh));
  again.CheckNormals();
  again.CheckNormals();
  ExpectSameBits(plain, FromSpec(again), "built twice");
}

TEST_F(NormalBuildTest, AnInstanceFollowingTheCameraEqualsOneDerivedAfresh) {
  Mesh mesh = MixedMesh(64);
  Matrix3 worldToCam;
  worldToCam.SetTrans(Point3(0, 0, -50));
  RenderInstance kept;
  kept.mesh = &mesh;
  kept.objToWorld.RotateZ(0.3f);
  kept.Update(worldToCam);
  EXPECT_FALSE(kept.UpdateView(worldToCam)) << "the same camera: nothing to derive";
  Matrix3 moved = worldToCam;
  moved.RotateX(-0.7f);
  moved.Translate(Point3(3, 1, -2));
  EXPECT_TRUE(kept.UpdateView(moved));

  SetBuildThreads(3);
  RenderInstance fresh;
  fresh.mesh = &mesh;
  fresh.objToWorld = kept.objToWorld;
  fresh.Update(moved);
  EXPECT_TRUE(fresh.objToCam.Equals(kept.objToCam, 0.0f));
  EXPECT_EQ(fresh.center, kept.center);
  EXPECT_EQ(fresh.radius, kept.radius);
  ASSERT_EQ(fresh.NumFaces(), kept.NumFaces());
  ASSERT_EQ(fresh.NumVerts(), kept.NumVerts());
  for (int v = 0; v < fresh.NumVerts(); ++v) ASSERT_EQ(fresh.GetCamVert(v), kept.GetCamVert(v)) << v;
  for (int f = 0; f < fresh.NumFaces(); ++f) {
    ASSERT_EQ(fresh.GetCamFaceNormal(f), kept.GetCamFaceNormal(f)) << f;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(fresh.GetFaceVertNormal(f, k), kept.GetFaceVertNormal(f, k)) << f;
  }
  // What the mesh gives per corner, taken to camera space one corner at a time, as the instance's normals were first
  // derived.
  std::vector<Point3> corners;
  mesh.computeCornerNormals(corners);
  for (int f = 0; f < fresh.NumFaces(); f += 7)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(fresh.GetFaceVertNormal(f, k), Normalize(fresh.normalObjToCam.VectorTransform(corners[std::size_t(3 * f + k)])));
}

// A stop that answers yes from its k-th asking on (never when k is 0), counting the askings; asked from any thread.
struct CountingStop {
  explicit CountingStop(int k) : stopAt(k) {}
  std::function<bool()> Fn() {
    return [this] { return ++asked >= stopAt && stopAt > 0; };
  }
  int stopAt;
  std::atomic<int> asked{0};
};

TEST_F(NormalBuildTest, AStoppableLoopCoversEveryIndexOnceOrStopsBeforeItsNextPiece) {
  for (const int threads : {1, 8}) {
    SetBuildThreads(threads);
    for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, std::size_t{100003}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << n << " indices");
      std::vector<std::atomic<int>> runs(n);
      CountingStop never(0);
      auto count = [&](std::size_t b, std::size_t e) {
        for (; b < e; ++b) ++runs[b];
      };
      EXPECT_TRUE(ParallelFor(n, 10, count, never.Fn(), 64));
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(runs[i].load(), 1) << i;
      EXPECT_GE(never.asked.load(), static_cast<int>((n + 63) / 64));
    }
    // Stopped: only the pieces asked about before the stop answered yes run; each thread asks at most once after.
    CountingStop third(3);
    std::atomic<int> pieces{0};
    auto piece = [&](std::size_t, std::size_t) { ++pieces; };
    EXPECT_FALSE(ParallelFor(100000, 10, piece, third.Fn(), 64));
    EXPECT_EQ(pieces.load(), 2);
    EXPECT_LE(third.asked.load(), 2 + threads);
  }
  // A vector filled a piece at a time: whole and zero when never stopped, short when stopped.
  const std::size_t n = 2 * kStopPiece + 7;
  std::vector<Point3> points;
  CountingStop never(0), second(2);
  ASSERT_TRUE(ResizeStoppable(points, n, never.Fn()));
  EXPECT_EQ(points.size(), n);
  EXPECT_TRUE(std::all_of(points.begin(), points.end(), [](const Point3& p) { return p == Point3(); }));
  points.clear();
  EXPECT_FALSE(ResizeStoppable(points, n, second.Fn()));
  EXPECT_EQ(points.size(), kStopPiece);
}

// A stopped build leaves the set as it was (only marked unbuilt): its ids, normals and specified corners, whether it
// was never built or built for the mesh as it was before an edit.
TEST_F(NormalBuildTest, AStopIsHeededWithinEachPassAndLeavesTheSpecAsItWas) {
  const Mesh small = MixedMesh(16), large = MixedMesh(256);
  struct State {
    Built built;
    std::vector<char> specified;
  };
  auto stateOf = [](const MeshNormalSpec& spec) {
    State s{FromSpec(spec), {}};
    for (int f = 0; f < spec.GetNumFaces(); ++f)
      for (int k = 0; k < spec.GetFaceDegree(f); ++k) s.specified.push_back(spec.GetSpecified(f, k));
    return s;
  };
  auto expectAsItWas = [](const State& before, const State& after, const char* what) {
    ExpectSameBits(before.built, after.built, what);
    EXPECT_EQ(before.specified, after.specified) << what;
  };
  // The large mesh with its smoothing bits changed and its last face gone: a build for it changes every array.
  Mesh edited = MixedMesh(256);
  for (int f = 0; f < edited.getNumFaces(); f += 3) edited.faces()[std::size_t(f)].setSmGroup(16);
  edited.setNumFaces(edited.getNumFaces() - 1);
  MeshNormalSpec builtBefore = *large.GetSpecifiedNormals();
  builtBefore.SetParent(const_cast<Mesh*>(&large));
  ASSERT_TRUE(builtBefore.CheckNormals());
  auto build = [&](const Mesh& mesh, const std::function<bool()>& stop, bool* built, bool fromBuilt = false) {
    MeshNormalSpec spec = fromBuilt ? builtBefore : *mesh.GetSpecifiedNormals();
    spec.SetParent(const_cast<Mesh*>(&mesh));
    const State before = stateOf(spec);
    *built = spec.CheckNormals(stop);
    EXPECT_EQ(spec.GetFlag(MESH_NORMAL_NORMALS_BUILT), *built);
    if (!*built) expectAsItWas(before, stateOf(spec), fromBuilt ? "stopped, built before" : "stopped, never built");
    return FromSpec(spec);
  };
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    SetBuildThreads(threads);
    bool built = false;
    CountingStop onSmall(0), onLarge(0);
    build(small, onSmall.Fn(), &built);
    ExpectSameBits(Build(large), build(large, onLarge.Fn(), &built), "asked but never stopped");
    EXPECT_TRUE(built);
    // The large mesh's passes run in many pieces, each asked about; the small one's passes are one piece each.
    EXPECT_GT(onLarge.asked.load(), onSmall.asked.load() + 10);
    for (int k = 1; k <= onLarge.asked.load(); k += std::max(1, onLarge.asked.load() / 8)) {
      SCOPED_TRACE(testing::Message() << "stopped at asking " << k);
      CountingStop stop(k), again(k);
      build(large, stop.Fn(), &built);
      EXPECT_FALSE(built);
      if (threads == 1) continue;  // the set built before is checked once: the build is slow under the sanitizers
      build(edited, again.Fn(), &built, true);
      EXPECT_FALSE(built);
    }
  }
}

// Copies of one mesh share their camera-space normals only where they would derive the same ones: a copy that is
// only moved shares the first copy's, one turned or mirrored derives its own. Either way each equals an instance
// derived afresh, bit for bit, whether it was made sharing the mesh or followed a camera with a copy to share from.
TEST_F(NormalBuildTest, CopiesMovedAlikeShareTheirCameraNormalsAndEveryCopyEqualsOneDerivedAfresh) {
  Mesh mesh = MixedMesh(16);
  Matrix3 worldToCam;
  worldToCam.SetTrans(Point3(0, 0, -50));
  worldToCam.RotateY(0.2f);
  RenderInstance first;
  first.mesh = &mesh;
  first.objToWorld.RotateZ(0.3f);
  first.Update(worldToCam);

  struct Case {
    const char* name;
    Matrix3 objToWorld;
    bool shares;
  };
  Matrix3 moved = first.objToWorld;
  moved.Translate(Point3(7, -3, 2));
  Matrix3 turned = moved;
  turned.RotateX(0.5f);
  Matrix3 mirrored = first.objToWorld;
  mirrored.Scale(Point3(-1, 1, 1));
  const Case cases[] = {{"moved", moved, true}, {"turned", turned, false}, {"mirrored", mirrored, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderInstance fresh;
    fresh.mesh = &mesh;
    fresh.objToWorld = c.objToWorld;
    fresh.Update(worldToCam);

    RenderInstance made;  // made sharing first's mesh
    made.mesh = &mesh;
    made.objToWorld = c.objToWorld;
    made.UpdateSharing(worldToCam, first);
    RenderInstance following;  // made sharing first's mesh under another camera, then following this one
    following.mesh = &mesh;
    following.objToWorld = c.objToWorld;
    Matrix3 before = worldToCam;
    before.RotateX(1.0f);
    following.UpdateSharing(before, first);
    EXPECT_TRUE(following.UpdateView(worldToCam, &first));

    for (const RenderInstance* inst : {&made, &following}) {
      EXPECT_EQ(inst->CamFaceNormals().data() == first.CamFaceNormals().data(), c.shares);
      ASSERT_EQ(inst->NumFaces(), fresh.NumFaces());
      for (int f = 0; f < fresh.NumFaces(); ++f) {
        ASSERT_EQ(inst->GetCamFaceNormal(f), fresh.GetCamFaceNormal(f)) << f;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(inst->GetFaceVertNormal(f, k), fresh.GetFaceVertNormal(f, k)) << f;
      }
    }
  }
  // What first shared stays as it was when first follows another camera.
  RenderInstance copy;
  copy.mesh = &mesh;
  copy.objToWorld = moved;
  copy.UpdateSharing(worldToCam, first);
  const Point3 before = copy.GetCamFaceNormal(1);
  Matrix3 other = worldToCam;
  other.RotateZ(1.0f);
  EXPECT_TRUE(first.UpdateView(other));
  EXPECT_EQ(copy.GetCamFaceNormal(1), before);
  EXPECT_NE(copy.CamFaceNormals().data(), first.CamFaceNormals().data());
}

}  // namespace
