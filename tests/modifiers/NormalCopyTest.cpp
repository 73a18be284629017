// Matching, applying and map-channel preparation of the normal copy on small specified-normal sets whose answers are known
// by hand: the match table, each target normal written once with its blend, and channels that keep nothing of what
// they held.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/sdk/MNMesh.h"
#include "host/sdk/Mesh.h"
#include "modifiers/NormalCopy.h"

namespace {

using Ids = std::vector<std::vector<int>>;

// A polygon specified-normal set with the faces' normal ids (any degree) and numNormals normals (zero until set).
MNNormalSpec PolySpec(const Ids& faces, int numNormals) {
  MNNormalSpec spec;
  spec.SetNumFaces(static_cast<int>(faces.size()));
  for (int f = 0; f < static_cast<int>(faces.size()); ++f) {
    spec.SetFaceDegree(f, static_cast<int>(faces[f].size()));
    for (int c = 0; c < static_cast<int>(faces[f].size()); ++c) spec.SetNormalID(f, c, faces[f][c]);
  }
  spec.SetNumNormals(numNormals);
  return spec;
}

MeshNormalSpec TriSpec(const Ids& faces, int numNormals) {
  MeshNormalSpec spec;
  spec.SetNumFaces(static_cast<int>(faces.size()));
  for (int f = 0; f < static_cast<int>(faces.size()); ++f)
    for (int c = 0; c < 3; ++c) spec.SetNormalID(f, c, faces[f][c]);
  spec.SetNumNormals(numNormals);
  return spec;
}

TEST(NormalCopyTest, MatchPairsCornersInFlatOrder) {
  const Ids target = {{0, 1, 2}, {2, 1, 3}};
  struct Case {
    const char* name;
    Ids source;
    int sourceNormals;
    bool ok;
    std::vector<int> mapping;
  } cases[] = {
      {"the same structure", {{0, 1, 2}, {2, 1, 3}}, 4, true, {0, 1, 2, 3}},
      {"one normal more", {{0, 1, 2}, {2, 1, 3}}, 5, false, {}},
      {"other ids, each target normal meets one", {{1, 0, 3}, {3, 0, 2}}, 4, true, {1, 0, 3, 2}},
      {"a target normal meets two source normals", {{2, 1, 3}, {0, 1, 2}}, 4, false, {}},
      {"the source runs out of corners", {{0, 1, 2}}, 4, false, {}},
      {"extra source corners are ignored", {{0, 1, 2}, {2, 1, 3}, {3, 3, 3}}, 4, true, {0, 1, 2, 3}},
      {"corners pair across face degrees", {{0, 1, 2, 2}, {1, 3}}, 4, true, {0, 1, 2, 3}},
      {"a source corner without a normal", {{0, 1, -1}, {2, 1, 3}}, 4, true, {0, 1, 2, 3}},
      {"an unmatched normal stays -1", {{0, 1, -1}, {-1, 1, 3}}, 4, true, {0, 1, -1, 3}},
  };
  const MeshNormalSpec t = TriSpec(target, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MNNormalSpec s = PolySpec(c.source, c.sourceNormals);
    std::vector<int> mapping;
    ASSERT_EQ(MatchNormals(t, s, mapping), c.ok);
    if (c.ok) {
      EXPECT_EQ(mapping, c.mapping);
    }
  }

  // A target corner without a normal takes no part, but still uses up a source corner.
  std::vector<int> mapping;
  EXPECT_TRUE(MatchNormals(TriSpec({{0, -1, 1}}, 2), TriSpec({{1, 1, 0}}, 2), mapping));
  EXPECT_EQ(mapping, (std::vector<int>{1, 0}));
}

TEST(NormalCopyTest, ApplyBlendsEachTargetNormalOnceAndMarksEverything) {
  // Normal 0 is used by three corners, normal 1 by one; the target's normals lie along x, the source's along y.
  const Ids faces = {{0, 0, 1}, {0, 1, 1}};
  MeshNormalSpec t = TriSpec(faces, 2);
  MeshNormalSpec s = TriSpec(faces, 2);
  for (int i = 0; i < 2; ++i) {
    t.SetNormal(i, Point3(1, 0, 0));
    s.SetNormal(i, Point3(0, 1, 0));
  }
  std::vector<int> mapping;
  ASSERT_TRUE(MatchNormals(t, s, mapping));
  std::vector<Point3> channel(3, Point3(9, 9, 9));
  ApplyNormals(t, s, 0.5f, channel, mapping);
  // Written once each, from the target's own value: a second blend would have given (0.25, 0.75, 0).
  EXPECT_EQ(channel[0], Point3(0.5f, 0.5f, 0.0f));
  EXPECT_EQ(channel[1], Point3(0.5f, 0.5f, 0.0f));
  EXPECT_EQ(channel[2], Point3(9, 9, 9)) << "past the normals: untouched";
  EXPECT_EQ(t.GetNormal(0), Point3(1, 0, 0)) << "into a channel, the target's normals keep their values";
  EXPECT_EQ(mapping, (std::vector<int>{-1, -1})) << "the mapping is used up";
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(t.GetSpecified(f, c));
  EXPECT_TRUE(t.GetNormalExplicit(0) && t.GetNormalExplicit(1));

  // A used-up mapping writes nothing; matched again, the target's own normals take the blend (kept unit length).
  ApplyNormals(t, s, 1.0f, mapping);
  EXPECT_EQ(t.GetNormal(1), Point3(1, 0, 0));
  ASSERT_TRUE(MatchNormals(t, s, mapping));
  ApplyNormals(t, s, 0.5f, mapping);
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(t.GetNormal(0).x, h, 1e-6f);
  EXPECT_NEAR(t.GetNormal(1).y, h, 1e-6f);

  // Blend 0 keeps the values and still marks them.
  MeshNormalSpec kept = TriSpec(faces, 2);
  kept.SetNormal(0, Point3(0, 0, 1));
  ASSERT_TRUE(MatchNormals(kept, s, mapping));
  ApplyNormals(kept, s, 0.0f, mapping);
  EXPECT_EQ(kept.GetNormal(0), Point3(0, 0, 1));
  EXPECT_TRUE(kept.GetSpecified(1, 2) && kept.GetNormalExplicit(0));
}

TEST(NormalCopyTest, ATriangleChannelHoldsOneZeroVertexPerNormalBeforeTheCopy) {
  Mesh mesh;
  mesh.setNumVerts(4);
  mesh.setNumFaces(2);
  const MeshNormalSpec spec = TriSpec({{0, 1, 2}, {2, 1, 3}}, 4);

  // Channel 99 lies past the two channels a mesh starts with; channel 5 held other data; channel 1 is not ours.
  mesh.setMapSupport(1);
  mesh.setNumMapVerts(1, 1);
  mesh.setMapVert(1, 0, Point3(3, 3, 3));
  mesh.setNumMaps(6, true);
  mesh.setMapSupport(5);
  mesh.setNumMapVerts(5, 10);
  for (int i = 0; i < 10; ++i) mesh.setMapVert(5, i, Point3(7, 7, 7));
  for (int channel : {99, 5}) {
    SCOPED_TRACE(channel);
    ASSERT_TRUE(PrepareNormalMapChannel(mesh, channel, spec));
    EXPECT_TRUE(mesh.mapSupport(channel));
    EXPECT_EQ(mesh.getNumMapFaces(channel), 2);
    ASSERT_EQ(mesh.getNumMapVerts(channel), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.getMapVert(channel, i), Point3());
    EXPECT_EQ(mesh.getMapFace(channel, 1).t[0], 2u);
    EXPECT_EQ(mesh.getMapFace(channel, 1).t[2], 3u);
  }
  EXPECT_EQ(mesh.getMapVert(1, 0), Point3(3, 3, 3)) << "the other channels stay";

  // A normal that no source corner reaches keeps the defined zero.
  std::vector<int> mapping;
  MeshNormalSpec source = TriSpec({{0, 1, 2}, {2, 1, -1}}, 4);
  for (int i = 0; i < 4; ++i) source.SetNormal(i, Point3(0, 0, 1));
  MeshNormalSpec target = spec;
  ASSERT_TRUE(MatchNormals(target, source, mapping));
  EXPECT_EQ(mapping[3], -1);
  std::vector<Point3> verts(4, Point3());
  ApplyNormals(target, source, 1.0f, verts, mapping);
  EXPECT_EQ(verts[2], Point3(0, 0, 1));
  EXPECT_EQ(verts[3], Point3());

  // Refused, changing nothing: a face count that differs, a corner without a normal, no normals, a bad channel.
  struct Bad {
    const char* name;
    MeshNormalSpec spec;
    int channel;
  } bad[] = {{"face count", TriSpec({{0, 1, 2}}, 4), 7},
             {"corner without a normal", TriSpec({{0, 1, 2}, {2, -1, 3}}, 4), 7},
             {"id past the normals", TriSpec({{0, 1, 2}, {2, 1, 4}}, 4), 7},
             {"no normals", TriSpec({{-1, -1, -1}, {-1, -1, -1}}, 0), 7},
             {"channel out of range", spec, 100},
             {"negative channel", spec, -1}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(PrepareNormalMapChannel(mesh, b.channel, b.spec));
    EXPECT_FALSE(mesh.mapSupport(7));
  }
}

TEST(NormalCopyTest, APolygonMapStartsAsTheMeshAndTakesTheNormalIds) {
  MNMesh mm;
  for (int i = 0; i < 5; ++i) mm.NewVert(Point3(static_cast<float>(i), 0, 0));
  const int quad[] = {0, 1, 2, 3};
  const int tri[] = {3, 2, 4};
  mm.NewFace(4, quad);
  mm.NewFace(3, tri);
  const MNNormalSpec spec = PolySpec({{0, 1, 1, 2}, {2, 1, 3}}, 4);

  ASSERT_TRUE(PrepareNormalMapChannel(mm, 3, spec));
  ASSERT_EQ(mm.MNum(), 4);
  MNMap* map = mm.M(3);
  ASSERT_EQ(map->numv(), 4);
  for (const Point3& v : map->v) EXPECT_EQ(v, Point3()) << "no vertex keeps the mesh's position";
  ASSERT_EQ(map->numf(), 2);
  EXPECT_EQ(map->F(0)->tv, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(map->F(1)->tv, (std::vector<int>{2, 1, 3}));

  // Faces of other degrees than the normals' leave the mesh's maps as they were.
  const MNNormalSpec other = PolySpec({{0, 1, 2}, {2, 1, 3, 3}}, 4);
  EXPECT_FALSE(PrepareNormalMapChannel(mm, 5, other));
  EXPECT_EQ(mm.MNum(), 4);
  EXPECT_FALSE(PrepareNormalMapChannel(mm, 3, PolySpec({{0, 1, 1, 2}}, 4))) << "face count";
  EXPECT_EQ(map->F(1)->tv, (std::vector<int>{2, 1, 3}));
}

}  // namespace
