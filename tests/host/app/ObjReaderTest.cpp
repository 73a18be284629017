// The OBJ reader: what it reads, how it splits polygons (linearly for convex ones, without overlaps for concave
// ones), how it chooses shading, and the errors it gives.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <fstream>
#include <sstream>

#include "host/app/ObjMeshObject.h"
#include "host/app/ObjReader.h"
#include "tests/host/sdk/TestFiles.h"

namespace {

constexpr float kPi = 3.14159265f;

bool Read(const std::string& text, Mesh& mesh, std::string* error, float angle = 0.0f, const std::string& dir = "") {
  std::istringstream in(text);
  ObjReadOptions options;
  options.smoothingAngle = angle;
  options.mtlDir = dir;
  return ReadObj(in, options, mesh, error);
}

// Twice the signed area of each face projected on the xy plane, summed; and whether every face turns one way, and
// how much area turns the other.
struct Cover {
  double area = 0.0;
  bool allCounterClockwise = true;
  double flipped = 0.0;
};
Cover Projected(const Mesh& mesh) {
  Cover c;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face face = mesh.getFace(f);
    const Point3 a = mesh.getVert(static_cast<int>(face.v[0])), b = mesh.getVert(static_cast<int>(face.v[1])),
                 d = mesh.getVert(static_cast<int>(face.v[2]));
    const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(d.y) - a.y) -
                         (static_cast<double>(b.y) - a.y) * (static_cast<double>(d.x) - a.x);
    c.area += cross;
    c.allCounterClockwise = c.allCounterClockwise && cross > -1e-9;
    if (cross < 0.0) c.flipped -= cross;
  }
  return c;
}

std::string Polygon(const std::vector<Point2>& points) {
  std::string text;
  for (const Point2& p : points) text += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " 0\n";
  text += "f";
  for (std::size_t i = 1; i <= points.size(); ++i) text += " " + std::to_string(i);
  return text + "\n";
}

TEST(ObjReader, ReadsEveryCornerFormRelativeIndicesAndSkipsWhatIsNoSurface) {
  const std::string text =
      "# comment\r\n"
      "o thing\r\ng part\r\n"
      "v 0 0 0\r\nv 1 0 0 1.0\r\nv +1 1 0 0.5 0.5 0.5\r\nv 0 1 0\r\n"
      "vt 0.25\r\nvt 0.5 0.75\r\n"
      "vn 0 0 1\r\n"
      "l 1 2\r\n"
      "f 1 2\r\n"  // a line, not a face
      "f 1/1 2/2 3/1\r\n"
      "f -4//-1 -2//1 -1//1\r\n"
      "f 1/2/1 3/1/1 4/2/1\r\n"
      "curv 0 1 1 2\r\n";
  Mesh mesh;
  std::string error;
  ASSERT_TRUE(Read(text, mesh, &error)) << error;
  ASSERT_EQ(mesh.getNumVerts(), 4);
  ASSERT_EQ(mesh.getNumFaces(), 3);
  EXPECT_TRUE(mesh.Validate());
  EXPECT_EQ(mesh.getVert(2), Point3(1, 1, 0));
  const Face relative = mesh.getFace(1);
  EXPECT_EQ(relative.v[0], 0u);
  EXPECT_EQ(relative.v[1], 2u);
  EXPECT_EQ(relative.v[2], 3u);
  ASSERT_TRUE(mesh.mapSupport(1));
  EXPECT_EQ(mesh.getMapVert(1, 0), Point3(0.25f, 0, 0));
  EXPECT_EQ(mesh.getMapVert(1, static_cast<int>(mesh.getMapFace(1, 0).t[1])), Point3(0.5f, 0.75f, 0));
  ASSERT_TRUE(mesh.hasSpecifiedNormals());
  EXPECT_EQ(mesh.getSpecifiedNormal(1, 0), Point3(0, 0, 1));
  EXPECT_EQ(mesh.getSpecifiedNormal(0, 0), Point3());  // that face gives none
}

TEST(ObjReader, BadFilesSayTheLineAndWhyAndLeaveTheMeshAsItWas) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"a word for a number", "v 0 0 0\nv 1 zero 0\n", "line 2: \"zero\" is not a finite number"},
      {"a number too large", "v 1e39 0 0\n", "line 1: \"1e39\" is not a finite number"},
      {"not a number", "vn nan 0 1\n", "line 1: \"nan\" is not a finite number"},
      {"a short vertex", "v 1 2\n", "line 1: a vertex needs three coordinates"},
      {"index 0", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "line 4: a face refers to a missing vertex"},
      {"back past the first vertex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 -2 -1\n", "line 4: a face refers to a missing vertex"},
      {"a vertex never given", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "line 4: a face refers to a missing vertex"},
      {"a missing coordinate", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", "a face refers to a missing texture"},
      {"a missing normal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//2 2//2 3//2\n", "a face refers to a missing normal"},
      {"an index that is no number", "v 0 0 0\nf 1 2 x\n", "line 2: \"x\" is not an index"},
      {"a huge index", "v 0 0 0\nf 1 1 99999999999999999999\n", "is not an index"},
      {"no faces", "v 0 0 0\nf 1 1\n", "the file holds no faces"},
      {"empty", "", "the file holds no faces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    mesh.setNumVerts(7);
    std::string error;
    EXPECT_FALSE(Read(c.text, mesh, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(mesh.getNumVerts(), 7);
  }
}

TEST(ObjReader, PolygonsBecomeTrianglesThatCoverThemOnceTurningTheSameWay) {
  struct Case {
    const char* name;
    std::vector<Point2> points;
    double area;  // twice the polygon's area
  };
  std::vector<Point2> star;
  for (int i = 0; i < 10; ++i) {
    const float r = i % 2 ? 0.4f : 1.0f, a = static_cast<float>(i) * kPi / 5.0f;
    star.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  double starArea = 0.0;
  for (std::size_t i = 0; i < star.size(); ++i) {
    const Point2& p = star[i];
    const Point2& q = star[(i + 1) % star.size()];
    starArea += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  const Case cases[] = {
      {"quad", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 4.0},
      {"convex hexagon", {{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}, {-1, 1}}, 12.0},
      {"an L", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, 10.0},
      {"a star", star, starArea},
      {"a U with a corner on a straight edge", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 1.5f}},
       14.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(Read(Polygon(c.points), mesh, &error)) << error;
    EXPECT_EQ(mesh.getNumFaces(), static_cast<int>(c.points.size()) - 2);
    const Cover cover = Projected(mesh);
    EXPECT_NEAR(cover.area, c.area, 1e-4);
    EXPECT_TRUE(cover.allCounterClockwise);  // no flipped triangle, so no overlap given the area
  }
}

TEST(ObjReader, AFaceOfTwoHundredThousandCornersLoadsWhole) {
  // A circle this fine is jagged at the precision its coordinates are written with: half its corners turn the
  // wrong way by a hair, which costs ear clipping its budget; the rest is split as a fan, off by no more than that.
  constexpr int kCorners = 200000;
  std::vector<Point2> circle;
  for (int i = 0; i < kCorners; ++i) {
    const double a = 2.0 * 3.14159265358979 * i / kCorners;
    circle.emplace_back(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
  }
  Mesh mesh;
  std::string error;
  ASSERT_TRUE(Read(Polygon(circle), mesh, &error)) << error;
  EXPECT_EQ(mesh.getNumFaces(), kCorners - 2);
  const Cover cover = Projected(mesh);
  EXPECT_NEAR(cover.area, 2.0 * 3.14159265358979, 1e-3);
  EXPECT_LT(cover.flipped, 1e-5 * cover.area);
}

// A box of 2 x 2 x 2 around the origin and a ring of eight sides (edges 45 degrees apart), both without normals.
const char* kBox =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

std::string Ring(int sides) {
  std::string text;
  for (int i = 0; i < sides; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
    text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 1\n";
  }
  for (int i = 0; i < sides; ++i) {
    const int a = 2 * i + 1, b = 2 * ((i + 1) % sides) + 1;
    text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + 1) + " " +
            std::to_string(a + 1) + "\n";
  }
  return text;
}

// The corner normal where face f meets vertex v.
Point3 NormalAt(const Mesh& mesh, int f, DWORD v) {
  std::vector<Point3> normals;
  mesh.computeCornerNormals(normals);
  const Face face = mesh.getFace(f);
  for (int k = 0; k < 3; ++k)
    if (face.v[k] == v) return normals[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(k)];
  ADD_FAILURE() << "face " << f << " has no vertex " << v;
  return Point3();
}

TEST(ObjReader, FilesThatSayNothingOfShadingAreSmoothedByAngle) {
  const float degrees45 = kPi / 4.0f;
  Mesh box, ring, flatRing, groupedRing;
  std::string error;
  ASSERT_TRUE(Read(kBox, box, &error, degrees45)) << error;
  ASSERT_TRUE(Read(Ring(8), ring, &error, degrees45 * 1.01f)) << error;
  ASSERT_TRUE(Read(Ring(8), flatRing, &error, degrees45 * 0.99f)) << error;
  ASSERT_TRUE(Read("s off\n" + Ring(8), groupedRing, &error, degrees45 * 1.01f)) << error;

  // The box's edges are right angles: every corner keeps its face's normal.
  for (int f = 0; f < box.getNumFaces(); ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(NormalAt(box, f, box.getFace(f).v[k]).Equals(box.getFaceNormal(f), 1e-5f));
  }
  // The ring's sides meet at 45 degrees: just above that angle its vertex 0 is shaded the same from both sides,
  // pointing outwards along x; just below it (and with "s off", which asks for flat faces) each side keeps its own.
  const int before = ring.getNumFaces() - 1;  // a triangle of the last side, which ends at vertex 0
  int beforeFace = -1;
  for (int f = before; f >= 0 && beforeFace < 0; --f) {
    if (ring.getFace(f).GetEdgeIndex(0, 14) >= 0 || ring.getFace(f).GetEdgeIndex(0, 15) >= 0) beforeFace = f;
  }
  ASSERT_GE(beforeFace, 0);
  EXPECT_TRUE(NormalAt(ring, 0, 0).Equals(Point3(1, 0, 0), 1e-4f)) << NormalAt(ring, 0, 0).x;
  EXPECT_TRUE(NormalAt(ring, beforeFace, 0).Equals(Point3(1, 0, 0), 1e-4f));
  for (const Mesh* flat : {&flatRing, &groupedRing}) {
    EXPECT_TRUE(NormalAt(*flat, 0, 0).Equals(flat->getFaceNormal(0), 1e-5f));
    EXPECT_FALSE(NormalAt(*flat, 0, 0).Equals(Point3(1, 0, 0), 1e-2f));
  }
  EXPECT_FALSE(groupedRing.hasSpecifiedNormals());
}

// Checks smoothing groups against the angle for every edge that two faces share: faces that meet at less than the
// angle share a group, faces that meet at more share none, and every face has a group. Returns the number of
// distinct groups used.
int ExpectGroupsFollowTheAngle(const Mesh& mesh, float angle) {
  const float minDot = std::cos(angle);
  std::map<std::pair<DWORD, DWORD>, std::vector<int>> edges;
  DWORD used = 0;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face face = mesh.getFace(f);
    EXPECT_NE(face.smGroup, 0u) << "face " << f;
    used |= face.smGroup;
    for (int k = 0; k < 3; ++k) {
      const DWORD a = face.v[k], b = face.v[(k + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back(f);
    }
  }
  int wrong = 0;
  for (const auto& [edge, faces] : edges) {
    if (faces.size() != 2) continue;
    const bool smooth = DotProd(mesh.getFaceNormal(faces[0]), mesh.getFaceNormal(faces[1])) >= minDot;
    const bool shared = (mesh.getFace(faces[0]).smGroup & mesh.getFace(faces[1]).smGroup) != 0;
    if (smooth != shared) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "edges whose groups say otherwise than the angle";
  int groups = 0;
  for (DWORD bit = 1; bit != 0; bit <<= 1) groups += (used & bit) ? 1 : 0;
  return groups;
}

// A height field on a grid of n x n quads (2 n^2 triangles) over [-1, 1]^2, as OBJ text.
std::string HeightField(int n, float (*height)(float x, float y)) {
  std::string text;
  char line[96];
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = -1.0f + 2.0f * i / n, y = -1.0f + 2.0f * j / n;
      std::snprintf(line, sizeof line, "v %.7g %.7g %.7g\n", x, y, height(x, y));
      text += line;
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1;
      std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, a + 1, a + n + 2, a + n + 1);
      text += line;
    }
  return text;
}

TEST(ObjReader, SmoothingByAngleGivesFacesSmoothingGroupsThatShowTheCreases) {
  constexpr float kAngle = kPi / 4.0f;
  std::string error;
  // Right angles everywhere: every side of the box its own group, as a host's box has.
  Mesh box;
  ASSERT_TRUE(Read(kBox, box, &error, kAngle)) << error;
  EXPECT_GE(ExpectGroupsFollowTheAngle(box, kAngle), 2);
  // A ring of eight sides meeting at 45 degrees: one group just above that angle, creases just below it.
  Mesh ring;
  ASSERT_TRUE(Read(Ring(8), ring, &error, kAngle * 1.01f)) << error;
  EXPECT_EQ(ExpectGroupsFollowTheAngle(ring, kAngle * 1.01f), 1);
  ASSERT_TRUE(Read(Ring(8), ring, &error, kAngle * 0.99f)) << error;
  EXPECT_GE(ExpectGroupsFollowTheAngle(ring, kAngle * 0.99f), 2);
  // A fold that fades out in the middle of a smooth sheet: a crease that ends inside one smooth surface, which no
  // single group per surface can show; the faces around its end take two groups.
  Mesh fold;
  ASSERT_TRUE(Read(HeightField(24, [](float x, float y) { return x < 0.0f ? -2.0f * std::fabs(y) * -x : 0.0f; }), fold,
                   &error, kAngle))
      << error;
  ExpectGroupsFollowTheAngle(fold, kAngle);
  // A crumpled sheet of 80000 triangles whose creases run every way (as on a scanned surface): still exact.
  Mesh crumpled;
  ASSERT_TRUE(Read(HeightField(200,
                               [](float x, float y) {
                                 std::uint32_t h = static_cast<std::uint32_t>((x + 2.0f) * 7919.0f) * 2654435761u ^
                                                   static_cast<std::uint32_t>((y + 2.0f) * 6007.0f) * 40503u;
                                 h ^= h >> 13;
                                 h *= 0x5bd1e995u;
                                 h ^= h >> 15;
                                 return std::sin(9.0f * x) * std::cos(7.0f * y) * 0.3f + (h % 1000) * 2e-5f;
                               }),
                   crumpled, &error, kPi / 12.0f))
      << error;
  EXPECT_EQ(crumpled.getNumFaces(), 80000);
  ExpectGroupsFollowTheAngle(crumpled, kPi / 12.0f);
  // A smoothing angle of 0 keeps every face flat, without groups, as before.
  Mesh flat;
  ASSERT_TRUE(Read(kBox, flat, &error, 0.0f)) << error;
  for (int f = 0; f < flat.getNumFaces(); ++f) EXPECT_EQ(flat.getFace(f).smGroup, 0u);
}

using ObjFiles = testfiles::TempDirTest;

TEST_F(ObjFiles, MaterialIdsFollowTheLibrariesAndNamesWithoutOneGetZero) {
  std::ofstream(dir / "paints.mtl") << "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
  const std::string text =
      "mtllib missing.mtl paints.mtl\n"
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "usemtl blue\nf 1 2 3\nusemtl red\nf 1 2 3\nusemtl green\nf 1 2 3\n";
  Mesh mesh;
  std::string error;
  ASSERT_TRUE(Read(text, mesh, &error, 0.0f, dir.string())) << error;
  ASSERT_EQ(mesh.getNumFaces(), 3);
  EXPECT_EQ(mesh.getFaceMtlIndex(0), 1);
  EXPECT_EQ(mesh.getFaceMtlIndex(1), 0);
  EXPECT_EQ(mesh.getFaceMtlIndex(2), 0);
}

TEST_F(ObjFiles, FilesThatAreNoFilesAreToldApart) {
  const std::string fifo = (dir / "pipe.obj").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {{(dir / "none.obj").string(), "no such file"},
                        {dir.string(), "is a folder"},
                        {fifo, "is a FIFO, not a file"},
                        {"/dev/zero", "is a device, not a file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Mesh mesh;
    std::string error;
    EXPECT_FALSE(LoadObjMesh(c.path, mesh, &error));
    EXPECT_EQ(error, "\"" + c.path + "\": " + c.why);
  }
}

}  // namespace
