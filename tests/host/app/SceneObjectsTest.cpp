// The host's scene objects as scenes use them: OBJ meshes read through the loader, and scene files that cannot be
// rendered (bad JSON, unknown classes and parameters, bad paths, missing or broken mesh files) refused with the
// place and the reason, leaving the open scene as it was.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/app/HostClasses.h"
#include "host/app/ObjMeshObject.h"
#include "host/app/PrimitiveObject.h"
#include "host/app/Scene.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "tests/host/sdk/TestFiles.h"

namespace {

class SceneObjectsTest : public testfiles::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    RegisterHostClasses(directory);
  }
  void Write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }

  ClassDirectory directory;
  Scene scene{directory};
  RenderSettings settings;
};

// A unit square from two triangles with coordinates and one normal, and a triangle in its own group.
constexpr const char* kObj =
    "# square\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "s 1\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
    "s off\n"
    "f 2 5 3\n";

TEST_F(SceneObjectsTest, ObjFilesKeepSharedVerticesCoordinatesNormalsAndGroups) {
  Write("square.obj", kObj);
  Mesh mesh;
  std::string error;
  ASSERT_TRUE(LoadObjMesh((dir / "square.obj").string(), mesh, &error)) << error;
  ASSERT_EQ(mesh.getNumVerts(), 5);
  ASSERT_EQ(mesh.getNumFaces(), 3);  // the quad as a fan of two, and the triangle
  EXPECT_TRUE(mesh.Validate());
  // The quad's two triangles share a diagonal's vertex indices and turn the same way (+z).
  int shared = 0;
  for (DWORD a = 0; a < 4; ++a) {
    for (DWORD b = a + 1; b < 4; ++b) {
      if (mesh.getFace(0).GetEdgeIndex(a, b) >= 0 && mesh.getFace(1).GetEdgeIndex(a, b) >= 0) ++shared;
    }
  }
  EXPECT_EQ(shared, 1);
  EXPECT_TRUE(mesh.getFaceNormal(0).Equals(Point3(0, 0, 1), 1e-6f));
  EXPECT_TRUE(mesh.getFaceNormal(1).Equals(Point3(0, 0, 1), 1e-6f));
  EXPECT_EQ(mesh.getFace(0).getSmGroup(), 1u);
  EXPECT_EQ(mesh.getFace(2).getSmGroup(), 0u);
  ASSERT_TRUE(mesh.mapSupport(1));
  const TVFace tf = mesh.getMapFace(1, 1);
  EXPECT_TRUE(mesh.getMapVert(1, static_cast<int>(tf.t[2])).Equals(Point3(0, 1, 0), 1e-6f));
  ASSERT_TRUE(mesh.hasSpecifiedNormals());
  EXPECT_TRUE(mesh.getSpecifiedNormal(0, 1).Equals(Point3(0, 0, 1), 1e-6f));
  EXPECT_EQ(mesh.getSpecifiedNormal(2, 0), Point3());  // the last face has none

  // Through a scene: the file name is taken relative to the scene file.
  Write("scene.json", R"({"nodes": [{"name": "Square", "object": {"class": "ObjMesh", "params": {"file": "square.obj"}}}]})");
  ASSERT_TRUE(LoadSceneDescription((dir / "scene.json").string(), directory, scene, settings, &error)) << error;
  auto* obj = dynamic_cast<GeomObject*>(scene.RootNode()->GetChildNode(0)->GetObjectRef());
  ASSERT_NE(obj, nullptr);
  Mesh again;
  Interval valid = FOREVER;
  ASSERT_TRUE(obj->EvalMesh(0, again, valid, &error)) << error;
  EXPECT_EQ(again.getNumFaces(), 3);
}

TEST_F(SceneObjectsTest, ScenesThatCannotRenderSayWhereAndWhy) {
  Write("empty.obj", "# nothing but a comment\nv 0 0 0\n");
  Write("holey.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
  struct Case {
    const char* name;
    std::string json;
    std::string error;  // a part of the message
  };
  const std::string sphere = R"({"nodes": [{"name": "Ball", "object": {"class": "Sphere", "params": )";
  const Case cases[] = {
      {"bad JSON", R"({"nodes": [)", "scene.json: not valid JSON"},
      {"unknown class", R"({"nodes": [{"name": "Ball", "object": {"class": "Spere"}}]})",
       "nodes[0] \"Ball\": object: unknown class \"Spere\""},
      {"unknown parameter", sphere + R"({"radious": 3}}}]})", "no parameter \"radious\""},
      {"misspelt node key", R"({"nodes": [{"name": "Ball", "postion": [1, 2, 3]}]})",
       "nodes[0] \"Ball\": postion: unknown node key"},
      {"bad path", sphere + R"({"radius.x": 3}}}]})", "\"radius\" holds no object to go into"},
      {"wrong value", sphere + R"({"segments": "many"}}}]})", "params: \"segments\": expected a whole number"},
      {"size out of range", sphere + R"({"radius": -1}}}]})", "nodes[0] \"Ball\": object: \"radius\" must not be negative"},
      {"missing mesh file", R"({"nodes": [{"name": "M", "object": {"class": "ObjMesh", "params": {"file": "nope.obj"}}}]})",
       "nope.obj\": no such file"},
      {"mesh file without faces",
       R"({"nodes": [{"name": "M", "object": {"class": "ObjMesh", "params": {"file": "empty.obj"}}}]})",
       "empty.obj\": the file holds no faces"},
      {"mesh file with a missing vertex",
       R"({"nodes": [{"name": "M", "object": {"class": "ObjMesh", "params": {"file": "holey.obj"}}}]})",
       "holey.obj\": line 4: a face refers to a missing vertex"},
      {"camera that is not a camera", R"({"render": {"camera": "Ball"}, "nodes": [{"name": "Ball", "object": {"class": "Sphere"}}]})",
       "render: camera: node \"Ball\" is not a camera"},
      {"unknown environment map", R"({"render": {"environment": "Sky"}})", "render: environment: no map \"Sky\""},
  };
  // What the scene holds before each attempt, and must still hold after it.
  std::string error;
  ASSERT_TRUE(LoadSceneDescriptionText(R"({"nodes": [{"name": "Keep", "object": {"class": "Box"}}]})", "keep.json",
                                       dir.string(), directory, scene, settings, &error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_FALSE(LoadSceneDescriptionText(c.json, "scene.json", dir.string(), directory, scene, settings, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.rfind("scene.json: ", 0), 0u) << error;
    ASSERT_EQ(scene.RootNode()->NumberOfChildren(), 1);
    EXPECT_STREQ(scene.RootNode()->GetChildNode(0)->GetName(), "Keep");
  }
}

TEST_F(SceneObjectsTest, AGroupIsAHeadNodeWithItsChildrenAsMembers) {
  std::string error;
  ASSERT_TRUE(LoadSceneDescriptionText(R"({"nodes": [{"name": "Set", "group": true, "children": [
      {"name": "Ball", "object": {"class": "Sphere"}}, {"name": "Cube", "object": {"class": "Box"}}]}]})",
                                       "scene.json", "", directory, scene, settings, &error)) << error;
  INode* head = scene.RootNode()->GetChildNode(0);
  EXPECT_TRUE(head->IsGroupHead());
  EXPECT_FALSE(head->IsGroupMember());
  ASSERT_EQ(head->NumberOfChildren(), 2);
  EXPECT_TRUE(head->GetChildNode(0)->IsGroupMember());
  EXPECT_TRUE(head->GetChildNode(1)->IsGroupMember());
}

// The host's scene objects go through the scene file like any class: recreated by class id, their blocks restored.
TEST_F(SceneObjectsTest, SceneObjectsSurviveTheSceneFile) {
  std::string error;
  ASSERT_TRUE(LoadSceneDescriptionText(R"({"nodes": [
      {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 7, "segments": 12}}},
      {"name": "Eye", "object": {"class": "PerspectiveCamera", "params": {"fov": 30, "farClip": 500}}},
      {"name": "Lamp", "object": {"class": "OmniLight", "params": {"intensity": 0.25, "on": false}}}]})",
                                       "scene.json", "", directory, scene, settings, &error)) << error;
  MemorySink sink;
  ASSERT_TRUE(scene.Save(sink, &error)) << error;
  Scene reopened(directory);
  MemorySource source(sink.Bytes());
  ASSERT_TRUE(reopened.Open(source, &error)) << error;
  ASSERT_EQ(reopened.RootNode()->NumberOfChildren(), 3);
  INode* root = reopened.RootNode();

  auto* ball = dynamic_cast<GeomObject*>(root->GetChildNode(0)->GetObjectRef());
  ASSERT_NE(ball, nullptr);
  Mesh mesh;
  Interval valid = FOREVER;
  ASSERT_TRUE(ball->EvalMesh(0, mesh, valid, &error)) << error;
  EXPECT_EQ(mesh.getNumFaces(), 2 * 12 * 5);
  EXPECT_FLOAT_EQ(mesh.getVert(0).z, -7.0f);

  auto* eye = dynamic_cast<CameraObject*>(root->GetChildNode(1)->GetObjectRef());
  ASSERT_NE(eye, nullptr);
  CameraState cs;
  eye->EvalCameraState(0, valid, cs);
  EXPECT_FALSE(cs.isOrtho);
  EXPECT_NEAR(cs.fov, 30.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_FLOAT_EQ(cs.farClip, 500.0f);

  auto* lamp = dynamic_cast<LightObject*>(root->GetChildNode(2)->GetObjectRef());
  ASSERT_NE(lamp, nullptr);
  LightState ls;
  lamp->EvalLightState(0, valid, ls);
  EXPECT_EQ(ls.type, LightState::kOmni);
  EXPECT_FLOAT_EQ(ls.intensity, 0.25f);
  EXPECT_FALSE(ls.on);
}

// A primitive's sizes and counts live in its parameter block (kept with the block itself) and its kind comes from
// its class: both must survive the scene file, a clone and an undo, for each of the five kinds.
TEST_F(SceneObjectsTest, PrimitivesKeepTheirKindAndValuesThroughTheSceneFileACloneAndUndo) {
  struct Case {
    const char* cls;
    PrimitiveObject::Kind kind;
    const char* param;  // a size, set to 7, and a count set to 5 where the kind has one
    const char* count;
  };
  const Case cases[] = {{"Plane", PrimitiveObject::kPlane, "length", "widthSegs"},
                        {"Box", PrimitiveObject::kBox, "height", nullptr},
                        {"Sphere", PrimitiveObject::kSphere, "radius", "segments"},
                        {"Torus", PrimitiveObject::kTorus, "radius2", "sides"},
                        {"Cylinder", PrimitiveObject::kCylinder, "height", "heightSegs"}};
  std::string json = R"({"nodes": [)";
  for (const Case& c : cases) {
    json += std::string(&c == cases ? "" : ", ") + R"({"name": ")" + c.cls + R"(", "object": {"class": ")" + c.cls +
            R"(", "params": {")" + c.param + R"(": 7)" + (c.count ? std::string(R"(, ")") + c.count + R"(": 5)" : "") +
            "}}}";
  }
  json += "]}";
  std::string error;
  ASSERT_TRUE(LoadSceneDescriptionText(json, "scene.json", "", directory, scene, settings, &error)) << error;
  MemorySink sink;
  ASSERT_TRUE(scene.Save(sink, &error)) << error;
  Scene reopened(directory);
  MemorySource source(sink.Bytes());
  ASSERT_TRUE(reopened.Open(source, &error)) << error;
  ASSERT_EQ(reopened.RootNode()->NumberOfChildren(), 5);
  for (int i = 0; i < 5; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.cls);
    auto* prim = dynamic_cast<PrimitiveObject*>(reopened.RootNode()->GetChildNode(i)->GetObjectRef());
    ASSERT_NE(prim, nullptr);
    IParamBlock2* pb = prim->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    const ParamID size = pb->GetDesc()->FindParamByName(c.param)->id;
    const ParamID count = c.count ? pb->GetDesc()->FindParamByName(c.count)->id : -1;
    auto expect = [&](PrimitiveObject* obj, float want) {
      EXPECT_EQ(obj->GetKind(), c.kind);
      EXPECT_EQ(obj->GetParamBlock(0)->GetFloat(size), want);
      if (count >= 0) {
        EXPECT_EQ(obj->GetParamBlock(0)->GetInt(count), 5);
      }
      Mesh mesh;
      Interval valid = FOREVER;
      EXPECT_TRUE(obj->EvalMesh(0, mesh, valid, &error)) << error;
    };
    expect(prim, 7.0f);

    DefaultRemapDir remap;
    auto* copy = dynamic_cast<PrimitiveObject*>(remap.CloneRef(prim));
    ASSERT_NE(copy, nullptr);
    expect(copy, 7.0f);

    theHold.Begin();
    pb->SetValue(size, 0, 9.0f);
    theHold.Accept("size");
    expect(prim, 9.0f);
    expect(copy, 7.0f);  // the copy's values are its own
    ASSERT_TRUE(theHold.Undo());
    expect(prim, 7.0f);
    copy->DeleteThis();
  }
}

}  // namespace
