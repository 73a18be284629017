// What a rendered frame tells plug-ins about its scene, as a line renderer reads it: the view parameters of the
// camera, the projection of both camera kinds, and the render instances with their meshes' edges, smoothing
// groups, material ids, map channels, normals, parity and visibility.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/RenderInstance.h"

namespace {

// An orthographic camera straight above the origin and a perspective one aimed at it from the front; a box, the
// same box mirrored in x, and a sphere the camera does not see.
const char* kScene = R"({"render": {"width": 16, "height": 12, "camera": "%CAMERA%"},
  "nodes": [{"name": "Top", "object": {"class": "OrthographicCamera",
                                        "params": {"width": 200, "nearClip": 5, "farClip": 500, "targetDistance": 250}},
             "position": [0, 0, 100]},
            {"name": "Front", "object": {"class": "PerspectiveCamera", "params": {"fov": 60}},
             "position": [0, -100, 0], "target": [0, 0, 0]},
            {"name": "Box", "object": {"class": "Box", "params": {"width": 20, "length": 20, "height": 20}},
             "position": [-30, 0, 0]},
            {"name": "Mirrored", "object": {"class": "Box", "params": {"width": 20, "length": 20, "height": 20}},
             "position": [30, 0, 0], "scale": [-1, 1, 1]},
            {"name": "Ghost", "object": {"class": "Sphere", "params": {"radius": 15}}, "cameraVisible": false}]})";

class FrameSceneTest : public RenderFixture {
 protected:
  // Renders one frame through the camera; the road's frame keeps what it was.
  const RenderFrame& RenderThrough(const std::string& camera) {
    std::string s = kScene;
    s.replace(s.find("%CAMERA%"), 8, camera);
    Load(s);
    EXPECT_EQ(Render().size(), 1u);
    return road.Frame();
  }
  RenderInstance* InstanceOf(const char* name) {
    for (int i = 0; i < road.Frame().NumInstances(); ++i)
      if (road.Frame().Instance(i)->node == Node(name)) return road.Frame().Instance(i);
    return nullptr;
  }
};

void ExpectPoint(const Point3& got, const Point3& want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(FrameSceneTest, TheContextCarriesTheCamerasViewParameters) {
  {
    SCOPED_TRACE("orthographic");
    RenderGlobalContext& rgc = const_cast<RenderFrame&>(RenderThrough("Top")).Context();
    const ViewParams* vp = rgc.GetViewParams();
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->projType, kProjParallel);
    EXPECT_EQ(rgc.projType, kProjParallel);
    EXPECT_FLOAT_EQ(vp->distance, 250.0f);  // what hidden lines of a parallel view are measured from
    EXPECT_FLOAT_EQ(vp->zoom, 0.5f);         // 200 units across = 400 x 0.5
    EXPECT_FLOAT_EQ(vp->nearClip, 5.0f);
    EXPECT_FLOAT_EQ(vp->farClip, 500.0f);
    EXPECT_FLOAT_EQ(rgc.xscale, 16.0f / 200.0f);
    ExpectPoint(vp->camToWorld.GetTrans(), Point3(0, 0, 100));
    for (int r = 0; r < 4; ++r) ExpectPoint(vp->worldToCam.GetRow(r), rgc.worldToCam.GetRow(r));
  }
  {
    SCOPED_TRACE("perspective");
    core.GetScene().Reset();
    RenderGlobalContext& rgc = const_cast<RenderFrame&>(RenderThrough("Front")).Context();
    const ViewParams* vp = rgc.GetViewParams();
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->projType, kProjPerspective);
    EXPECT_NEAR(vp->fov, std::numbers::pi_v<float> / 3.0f, 1e-6f);
    EXPECT_NEAR(vp->distance, 100.0f, 1e-3f);  // taken from the target
    EXPECT_FLOAT_EQ(vp->nearClip, 0.0f);
    EXPECT_FLOAT_EQ(vp->farClip, 1.0e30f);
    EXPECT_NEAR(rgc.xscale, -8.0f / std::tan(std::numbers::pi_v<float> / 6.0f), 1e-4f);
  }
}

// Through the host's own cameras: a point right of and above the view axis lands right of and above the image's
// centre, in both projections.
TEST_F(FrameSceneTest, BothCamerasKeepRightAndUpOnScreen) {
  for (const char* camera : {"Top", "Front"}) {
    SCOPED_TRACE(camera);
    core.GetScene().Reset();
    RenderGlobalContext& rgc = const_cast<RenderFrame&>(RenderThrough(camera)).Context();
    const Matrix3& cam = rgc.camToWorld;
    const Point3 world = cam.GetTrans() - 50.0f * cam.GetRow(2) + 10.0f * cam.GetRow(0) + 5.0f * cam.GetRow(1);
    const Point2 s = rgc.MapCamToScreen(world * rgc.worldToCam);
    EXPECT_GT(s.x, rgc.xc);
    EXPECT_LT(s.y, rgc.yc);
  }
}

TEST_F(FrameSceneTest, InstancesCarryTheirMeshesEdgesGroupsIdsChannelsAndNormals) {
  RenderThrough("Top");
  RenderInstance* box = InstanceOf("Box");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->mesh, nullptr);
  const Mesh& mesh = *box->mesh;
  ASSERT_EQ(mesh.getNumFaces(), 12);
  ASSERT_EQ(box->NumFaces(), 12);
  ASSERT_TRUE(mesh.mapSupport(1));
  EXPECT_FALSE(mesh.mapSupport(2));
  for (int f = 0; f < 12; ++f) {
    SCOPED_TRACE("face " + std::to_string(f));
    const Face face = mesh.getFace(f);
    const int side = f / 2;
    EXPECT_EQ(face.getMatID(), side);
    EXPECT_EQ(face.getSmGroup(), 1u << side);
    // One edge of each triangle only splits its side's quad: hidden, and it is the edge the other triangle of
    // the quad shares.
    int visible = 0, hidden = -1;
    for (int k = 0; k < 3; ++k) face.getEdgeVis(k) ? ++visible : hidden = k;
    EXPECT_EQ(visible, 2);
    ASSERT_GE(hidden, 0);
    const Face twin = mesh.getFace(f ^ 1);
    const int twinEdge = twin.GetEdgeIndex(face.getVert(hidden), face.getVert((hidden + 1) % 3));
    ASSERT_GE(twinEdge, 0);
    EXPECT_FALSE(twin.getEdgeVis(twinEdge));
    // Texture coordinates of channel 1 span the side.
    const TVFace tf = mesh.getMapFace(1, f);
    for (int k = 0; k < 3; ++k) {
      const Point3 uv = mesh.getMapVert(1, static_cast<int>(tf.getTVert(k)));
      EXPECT_TRUE(uv.x == 0.0f || uv.x == 1.0f);
      EXPECT_TRUE(uv.y == 0.0f || uv.y == 1.0f);
    }
    // Both normal kinds: the object-space face normal, and camera-space corner normals that, one smoothing group
    // per side, are the side's normal turned into camera space (the camera only moves: no turn at all).
    const Point3 n = box->GetFaceNormal(f);
    EXPECT_NEAR(Length(n), 1.0f, 1e-5f);
    ExpectPoint(box->GetCamFaceNormal(f), n);
    for (int k = 0; k < 3; ++k) ExpectPoint(box->GetFaceVertNormal(f, k), n);
  }
  ExpectPoint(box->GetFaceNormal(0), Point3(0, 0, -1));  // bottom
  ExpectPoint(box->GetFaceNormal(2), Point3(0, 0, 1));   // top
  ExpectPoint(box->GetCamVert(7), Point3(-20, 10, -90));  // corner (+x, +y, +z) of the box at x = -30
}

TEST_F(FrameSceneTest, AMirroredNodeHasNegativeParityAndItsNormalsStillPointOut) {
  RenderThrough("Top");
  RenderInstance* box = InstanceOf("Box");
  RenderInstance* mirrored = InstanceOf("Mirrored");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(mirrored, nullptr);
  EXPECT_FALSE(box->TestFlag(RenderInstance::kNegParity));
  EXPECT_TRUE(mirrored->TestFlag(RenderInstance::kNegParity));
  // The normal transform mirrors exactly when the flag says so.
  auto det = [](const Matrix3& m) { return DotProd(CrossProd(m.GetRow(0), m.GetRow(1)), m.GetRow(2)); };
  EXPECT_GT(det(box->normalObjToCam), 0.0f);
  EXPECT_LT(det(mirrored->normalObjToCam), 0.0f);
  // The mirrored box's right side (+x in object space, id 3) faces -x in the world, away from its centre there.
  for (int f = 6; f < 8; ++f) {
    ExpectPoint(mirrored->GetCamFaceNormal(f), Point3(-1, 0, 0));
    for (int k = 0; k < 3; ++k) ExpectPoint(mirrored->GetFaceVertNormal(f, k), Point3(-1, 0, 0));
  }
  // The winding of its camera-space faces is reversed: (B - A) x (C - A) points into the solid.
  const Face face = mirrored->mesh->getFace(6);
  const Point3 a = mirrored->GetCamVert(static_cast<int>(face.getVert(0)));
  const Point3 b = mirrored->GetCamVert(static_cast<int>(face.getVert(1)));
  const Point3 c = mirrored->GetCamVert(static_cast<int>(face.getVert(2)));
  EXPECT_GT(DotProd(CrossProd(b - a, c - a), Point3(1, 0, 0)), 0.0f);
}

TEST_F(FrameSceneTest, ANodeTheCameraDoesNotSeeIsAHiddenInstance) {
  std::string scene = kScene;
  Load(scene.replace(scene.find("%CAMERA%"), 8, "Top"));
  const std::vector<Bitmap> frames = Render();
  RenderInstance* ghost = InstanceOf("Ghost");
  ASSERT_NE(ghost, nullptr);
  EXPECT_TRUE(ghost->TestFlag(RenderInstance::kHidden));
  EXPECT_FALSE(ghost->IsRenderable());
  EXPECT_TRUE(Node("Ghost")->GetSecondaryVisibility());
  EXPECT_FALSE(InstanceOf("Box")->TestFlag(RenderInstance::kHidden));
  // Nothing of it reaches the picture: the image centre, where the sphere stands, stays background.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].GetColor(8, 6).a, 0.0f);
}

}  // namespace
