// The ray scene holds every instance's faces in one geometry: a hit must still name the right instance and face when
// instances without faces sit between others, ties must go to the lower (instance, face) across instances and
// within one, and one-sided faces and excluded instances must be told apart by their own instance and face.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/app/RayScene.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderInstance.h"

namespace {

// A triangle around (x, 0) in the plane z, its front (counter-clockwise corners) facing +z.
struct Tri {
  float x;
  float z;
};

std::unique_ptr<Mesh> MeshOf(const std::vector<Tri>& tris) {
  auto mesh = std::make_unique<Mesh>();
  mesh->setNumVerts(static_cast<int>(tris.size()) * 3);
  mesh->setNumFaces(static_cast<int>(tris.size()));
  for (std::size_t i = 0; i < tris.size(); ++i) {
    const int v = static_cast<int>(i) * 3;
    mesh->setVert(v, Point3(tris[i].x - 1.0f, -1.0f, tris[i].z));
    mesh->setVert(v + 1, Point3(tris[i].x + 1.0f, -1.0f, tris[i].z));
    mesh->setVert(v + 2, Point3(tris[i].x, 1.0f, tris[i].z));
    Face f;
    f.setVerts(static_cast<DWORD>(v), static_cast<DWORD>(v + 1), static_cast<DWORD>(v + 2));
    mesh->setFace(static_cast<int>(i), f);
  }
  return mesh;
}

class RaySceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0: two faces, at x 0 and x 10; 1: no mesh; 2: one face in front of 0's second; 3: two equal faces at x 20;
    // 4: the same face as 3's; 5: a mesh without faces.
    Add({{0.0f, -5.0f}, {10.0f, -5.0f}});
    Add({}, false);
    Add({{10.0f, -3.0f}});
    Add({{20.0f, -5.0f}, {20.0f, -5.0f}});
    Add({{20.0f, -5.0f}});
    Add({});
    std::vector<RenderInstance*> list;
    for (auto& inst : instances_) list.push_back(inst.get());
    std::string why;
    ASSERT_TRUE(rays_.Build(list, &why)) << why;
  }

  void Add(const std::vector<Tri>& tris, bool withMesh = true) {
    auto inst = std::make_unique<RenderInstance>();
    if (withMesh) {
      meshes_.push_back(MeshOf(tris));
      inst->mesh = meshes_.back().get();
    }
    inst->Update(Matrix3());
    instances_.push_back(std::move(inst));
  }

  // Straight down -z from above the triangles at x, or up +z from below them.
  RayHit Down(float x, const RayFilter& filter = {}) const {
    return rays_.Intersect(Point3(x, 0.0f, 0.0f), Point3(0.0f, 0.0f, -1.0f), 0.0f, 100.0f, filter);
  }
  RayHit Up(float x, float fromZ, const RayFilter& filter = {}) const {
    return rays_.Intersect(Point3(x, 0.0f, fromZ), Point3(0.0f, 0.0f, 1.0f), 0.0f, 100.0f, filter);
  }

  std::vector<std::unique_ptr<Mesh>> meshes_;
  std::vector<std::unique_ptr<RenderInstance>> instances_;
  RayScene rays_;
};

TEST_F(RaySceneTest, FacesAreNumberedInstanceAfterInstanceAndInstancesWithoutFacesTakeNone) {
  const std::vector<std::size_t> starts = {0, 2, 2, 3, 5, 6, 6};
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rays_.FaceStart(i), starts[i]);
  }
}

TEST_F(RaySceneTest, AHitNamesItsInstanceAndFace) {
  struct Case {
    float x;
    int instance;
    int face;
    float t;
  };
  const Case cases[] = {
      {0.0f, 0, 0, 5.0f},   // the first instance's first face
      {10.0f, 2, 0, 3.0f},  // the face in front, past an instance without a mesh
      {20.0f, 3, 0, 5.0f},  // three equal faces: the lowest instance, its lower face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const RayHit hit = Down(c.x);
    ASSERT_TRUE(hit.Hit());
    EXPECT_EQ(hit.instance, c.instance);
    EXPECT_EQ(hit.face, c.face);
    EXPECT_FLOAT_EQ(hit.t, c.t);
  }
  EXPECT_FALSE(Down(30.0f).Hit());
}

TEST_F(RaySceneTest, ExcludedInstancesAndOneSidedFacesAreThoseOfTheHitsOwnInstance) {
  // Without the instance in front, its neighbour behind it; without both owners of the equal faces, the third.
  const std::vector<unsigned char> noFront = {0, 0, 1};
  RayFilter filter;
  filter.excluded = noFront;
  RayHit hit = Down(10.0f, filter);
  EXPECT_EQ(hit.instance, 0);
  EXPECT_EQ(hit.face, 1);
  const std::vector<unsigned char> noThree = {0, 0, 0, 1};
  filter.excluded = noThree;
  hit = Down(20.0f, filter);
  EXPECT_EQ(hit.instance, 4);
  EXPECT_EQ(hit.face, 0);

  // Seen from behind, a one-sided face lets the ray through; its two-sided neighbours stay.
  EXPECT_EQ(Up(10.0f, -4.0f).instance, 2);
  std::vector<unsigned char> oneSided(rays_.FaceStart(instances_.size()), 0);
  oneSided[rays_.FaceStart(2)] = 1;
  rays_.SetOneSided(oneSided);
  EXPECT_FALSE(Up(10.0f, -4.0f).Hit());
  EXPECT_EQ(Down(10.0f).instance, 2);  // its front still shows
  hit = Up(10.0f, -6.0f);
  EXPECT_EQ(hit.instance, 0);
  EXPECT_EQ(hit.face, 1);
  // Only face 0 of instance 3 is one-sided: seen from behind, face 1 of it takes the hit.
  std::fill(oneSided.begin(), oneSided.end(), 0);
  oneSided[rays_.FaceStart(3)] = 1;
  rays_.SetOneSided(oneSided);
  hit = Up(20.0f, -6.0f);
  EXPECT_EQ(hit.instance, 3);
  EXPECT_EQ(hit.face, 1);
}

// The scene keeps the normals its instances had when it was built: an instance made again for another camera (as
// map views do) does not change what its one-sided faces let through.
TEST_F(RaySceneTest, OneSidedFacesKeepTheNormalsTheSceneWasBuiltWith) {
  std::vector<unsigned char> oneSided(rays_.FaceStart(instances_.size()), 0);
  oneSided[rays_.FaceStart(2)] = 1;
  oneSided[rays_.FaceStart(4)] = 1;
  rays_.SetOneSided(oneSided);
  ASSERT_FALSE(Up(10.0f, -4.0f).Hit());
  // Turned upside down, instance 2's front would face the ray from below.
  Matrix3 flip;
  flip.SetRow(1, Point3(0.0f, -1.0f, 0.0f));
  flip.SetRow(2, Point3(0.0f, 0.0f, -1.0f));
  instances_[2]->Update(flip);
  instances_[4]->Update(flip);
  EXPECT_FALSE(Up(10.0f, -4.0f).Hit());
  EXPECT_EQ(Down(10.0f).instance, 2);
  const std::vector<unsigned char> noThree = {0, 0, 0, 1};
  RayFilter filter;
  filter.excluded = noThree;
  EXPECT_FALSE(Up(20.0f, -6.0f, filter).Hit());  // instance 4's face, seen from behind
  EXPECT_EQ(Down(20.0f, filter).instance, 4);
}

// Embree stops the whole program on a ray whose origin or direction has a coordinate beyond about 1.8e18 or one that
// is not a number (an orthographic camera 1e20 wide made such camera rays); such a ray hits nothing instead, and a
// ray from as far as 1e17 is still traced.
TEST_F(RaySceneTest, RaysBeyondWhatEmbreeTakesHitNothing) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const Point3 down(0.0f, 0.0f, -1.0f);
  struct Case {
    Point3 org, dir;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 1.0e19f}, down},
      {{1.0e19f, 0.0f, 0.0f}, down},
      {{0.0f, -3.0e38f, 0.0f}, down},
      {{0.0f, 0.0f, inf}, down},
      {{nan, 0.0f, 0.0f}, down},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0e19f}},
      {{0.0f, 0.0f, 0.0f}, {nan, 0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.org.x << " " << c.org.y << " " << c.org.z << " / " << c.dir.x << " "
                                      << c.dir.y << " " << c.dir.z);
    EXPECT_FALSE(rays_.Intersect(c.org, c.dir, 0.0f, inf, {}).Hit());
  }
  const RayHit far = rays_.Intersect(Point3(0.0f, 0.0f, 1.0e17f), down, 0.0f, inf, {});
  EXPECT_EQ(far.instance, 0);
  EXPECT_EQ(far.face, 0);
}

}  // namespace
