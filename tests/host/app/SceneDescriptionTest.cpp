// JSON scenes: objects by class, parameters by scripting name and path, node transforms and keys, and the errors
// a wrong scene gives (where and why, with the previous scene left as it was).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/app/HostClasses.h"
#include "host/app/Scene.h"
#include "host/app/SceneCamera.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Object.h"

namespace {

// A material with one parameter of each kind a scene sets, spread over two blocks that share one name.
enum : ParamID { pAmount, pAngle, pCount, pOn, pTint, pOffset, pLabel, pFile, pSub, pNode, pWeights, pShared };

// Declared ahead because the descriptor's Create returns a SceneMtl, and its body is given only
// after the class is complete.
class SceneMtl;
// Descriptor the scene files reach through the internal name "SceneTestMtl". As a material class
// it is accepted under "materials" and refused under "maps", as the failure cases expect.
class SceneMtlDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const char* ClassName() override { return "Scene Test Material"; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x5CE0E001, 1); }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "SceneTestMtl"; }
};
// One descriptor for the whole program: both block descriptors point at it, and every test
// registers it again in its own directory.
SceneMtlDesc gMtlDesc;

// Built once, on first call, by the lambda and never freed. Block id 0 with P_AUTO_CONSTRUCT and
// reference index 0, so MakeAutoParamBlocks creates it for each new material and stores it in
// reference slot 0.
ParamBlockDesc2& MainBlock() {
  static ParamBlockDesc2* d = [] {
    auto* b = new ParamBlockDesc2(0, "main", 0, &gMtlDesc, P_AUTO_CONSTRUCT, 0);
    // Only amount and tint are animatable, so the keys test animates those two, and keys on count
    // are refused with "take keys".
    b->AddParam(pAmount, "amount", TYPE_FLOAT, P_ANIMATABLE, 0).Default(0.5f).Range(0.0f, 100.0f);
    b->AddParam(pAngle, "angle", TYPE_ANGLE, 0, 0);
    b->AddParam(pCount, "count", TYPE_INT, 0, 0).Default(1);
    b->AddParam(pOn, "on", TYPE_BOOL, 0, 0);
    b->AddParam(pTint, "tint", TYPE_RGBA, P_ANIMATABLE, 0);
    b->AddParam(pOffset, "offset", TYPE_POINT3, 0, 0);
    b->AddParam(pLabel, "label", TYPE_STRING, 0, 0);
    b->AddParam(pFile, "file", TYPE_FILENAME, 0, 0);
    b->AddParam(pSub, "sub", TYPE_MTL, 0, 0);
    b->AddParam(pNode, "node", TYPE_INODE, 0, 0);
    // A JSON array sets both the count and the values, "weights[i]" sets one existing element, and
    // an index at or past the count is an error.
    b->AddParam(pWeights, "weights", TYPE_FLOAT_TAB, P_VARIABLE_SIZE, 0);
    // The same name appears in the extra block, so a bare "shared" is ambiguous and scenes must
    // write "main.shared" or "extra.shared".
    b->AddParam(pShared, "shared", TYPE_INT, 0, 0);
    return b;
  }();
  return *d;
}

// Second block, id 1 in reference slot 1, holding only the clashing "shared" parameter.
ParamBlockDesc2& ExtraBlock() {
  static ParamBlockDesc2* d = [] {
    auto* b = new ParamBlockDesc2(1, "extra", 0, &gMtlDesc, P_AUTO_CONSTRUCT, 1);
    b->AddParam(pShared, "shared", TYPE_INT, 0, 0);
    return b;
  }();
  return *d;
}

// Holds its two blocks as references. The constructor lets the descriptor build them, and they
// come back through SetReference.
class SceneMtl : public Mtl {
 public:
  SceneMtl() { gMtlDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return gMtlDesc.ClassID(); }
  int NumRefs() override { return 2; }
  // Out-of-range indices give nullptr rather than reading past the array.
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < 2 ? blocks[i] : nullptr; }
  int NumParamBlocks() override { return 2; }
  IParamBlock2* GetParamBlock(int i) override { return i >= 0 && i < 2 ? blocks[i] : nullptr; }
  // Unchecked; the tests pass only 0 and 1.
  IParamBlock2* block(int i) { return blocks[i]; }

 protected:
  // The only way the blocks get stored; the cast relies on these slots holding parameter blocks.
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < 2) blocks[i] = static_cast<IParamBlock2*>(t);
  }

 private:
  // Zeroed so both getters return nullptr until the blocks are set.
  IParamBlock2* blocks[2] = {};
};
void* SceneMtlDesc::Create(BOOL) {
  return new SceneMtl;
}

class SceneDescriptionTest : public testing::Test {
 protected:
  // Touching both block descriptors first builds them before any material is created, since
  // otherwise they exist only after their first call. The host's own classes (cameras, maps,
  // StdMat) come from RegisterHostClasses.
  void SetUp() override {
    MainBlock();
    ExtraBlock();
    RegisterHostClasses(directory);
    directory.Register(&gMtlDesc);
  }
  // Clears the error so a message left from an earlier load cannot satisfy a later find.
  // "test.json" is the name errors quote, and "/scenes" is the folder relative file names resolve
  // against.
  bool Load(const std::string& text) {
    error.clear();
    return LoadSceneDescriptionText(text, "test.json", "/scenes", directory, scene, settings, &error);
  }
  // Searches only the root's direct children; nested nodes must be reached through their parent.
  // Returns nullptr when absent, which the failure test relies on.
  INode* Node(const char* name) {
    for (int i = 0; i < scene.RootNode()->NumberOfChildren(); ++i)
      if (std::string(scene.RootNode()->GetChildNode(i)->GetName()) == name) return scene.RootNode()->GetChildNode(i);
    return nullptr;
  }
  // Objects are indexed in the order the file lists them; anything that is not a SceneMtl gives
  // nullptr.
  SceneMtl* Material(int i) { return dynamic_cast<SceneMtl*>(scene.GetObject(i)); }

  ClassDirectory directory;
  // The directory is declared before the scene because the scene is built from it, and members are
  // constructed in declaration order.
  Scene scene{directory};
  RenderSettings settings;
  std::string error;
};

TEST_F(SceneDescriptionTest, SetsEveryKindOfParameter) {
  ASSERT_TRUE(Load(R"({
    "render": {"width": 64, "height": 48, "frames": [2, 5], "samples": 3, "camera": "Eye",
               "background": [0.1, 0.2, 0.3]},
    "materials": [
      {"name": "Base", "class": "SceneTestMtl", "params": {"amount": 7}},
      {"name": "M", "class": "SceneTestMtl", "params": {
        "amount": 2.5, "angle": 90, "count": 4, "on": true, "tint": [1, 0.5, 0], "offset": [1, 2, 3],
        "label": "hello", "file": "maps/wood.png", "sub": "Base", "node": "Eye", "weights": [1, 2, 3],
        "main.shared": 8, "extra.shared": 9}}],
    "nodes": [{"name": "Eye", "object": {"class": "PerspectiveCamera"}}]
  })"))
      << error;
  // "frames": [2, 5] becomes the first and last frame.
  EXPECT_EQ(settings.width, 64);
  EXPECT_EQ(settings.height, 48);
  EXPECT_EQ(settings.firstFrame, 2);
  EXPECT_EQ(settings.lastFrame, 5);
  EXPECT_EQ(settings.samples, 3);
  EXPECT_EQ(settings.camera, "Eye");
  EXPECT_FLOAT_EQ(settings.background.b, 0.3f);

  // Index 1 is "M" because "Base" is listed before it.
  SceneMtl* m = Material(1);
  ASSERT_NE(m, nullptr);
  IParamBlock2* pb = m->block(0);
  EXPECT_FLOAT_EQ(pb->GetFloat(pAmount), 2.5f);
  EXPECT_NEAR(pb->GetFloat(pAngle), 1.5707963f, 1e-6f);  // given in degrees
  EXPECT_EQ(pb->GetInt(pCount), 4);
  EXPECT_EQ(pb->GetInt(pOn), 1);
  EXPECT_FLOAT_EQ(pb->GetColor(pTint).g, 0.5f);
  EXPECT_FLOAT_EQ(pb->GetPoint3(pOffset).z, 3.0f);
  EXPECT_STREQ(pb->GetStr(pLabel), "hello");
  EXPECT_STREQ(pb->GetStr(pFile), "/scenes/maps/wood.png");  // relative to the scene file
  // A string in a material slot names another material, here the earlier "Base".
  EXPECT_EQ(pb->GetMtl(pSub), Material(0));
  // "Eye" is listed in "nodes", after the material that names it, so node names resolve even when
  // they come later in the file.
  EXPECT_EQ(pb->GetINode(pNode), Node("Eye"));
  ASSERT_EQ(pb->Count(pWeights), 3);
  EXPECT_FLOAT_EQ(pb->GetFloat(pWeights, 0, 2), 3.0f);
  // The prefix picks the block: main.shared lands in block 0 as 8, extra.shared in block 1 as 9.
  EXPECT_EQ(pb->GetInt(pShared), 8);
  EXPECT_EQ(m->block(1)->GetInt(pShared), 9);
}

TEST_F(SceneDescriptionTest, PathsWalkIntoSubObjectsAndKeysAnimate) {
  ASSERT_TRUE(Load(R"({
    "materials": [{"name": "M", "class": "SceneTestMtl",
      "params": {"sub": {"class": "SceneTestMtl", "params": {"count": 3}}, "sub.amount": 9, "weights": [0, 0],
                 "weights[1]": 4},
      "keys": {"amount": [[0, 1], [10, 11]], "tint": [[0, [0, 0, 0]], [4, [1, 1, 1]]]}}]
  })"))
      << error;
  SceneMtl* m = Material(0);
  ASSERT_NE(m, nullptr);
  // An object given inline in a slot creates a new material, and the later "sub.amount" walks into
  // that object.
  auto* sub = dynamic_cast<SceneMtl*>(m->block(0)->GetMtl(pSub));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->block(0)->GetInt(pCount), 3);
  EXPECT_FLOAT_EQ(sub->block(0)->GetFloat(pAmount), 9.0f);
  // The array first makes the table two long, then "weights[1]" overwrites its second element.
  EXPECT_FLOAT_EQ(m->block(0)->GetFloat(pWeights, 0, 1), 4.0f);
  // Key times are written in frames and compared here in ticks.
  const TimeValue frame = GetTicksPerFrame();
  // Halfway between the keys (0, 1) and (10, 11): 1 + (11 - 1) * 5 / 10 = 6. Likewise tint's red
  // at frame 2 of 0..4 is 0.5.
  EXPECT_FLOAT_EQ(m->block(0)->GetFloat(pAmount, 5 * frame), 6.0f);
  EXPECT_FLOAT_EQ(m->block(0)->GetColor(pTint, 2 * frame).r, 0.5f);
}

TEST_F(SceneDescriptionTest, NodesCarryTransformsHierarchyAndKeys) {
  ASSERT_TRUE(Load(R"({
    "materials": [{"name": "M", "class": "SceneTestMtl"}],
    "nodes": [
      {"name": "Group", "position": [10, 0, 0], "children": [
        {"name": "Child", "position": [0, 5, 0], "rotation": [0, 0, 90], "scale": [2, 2, 2], "material": "M",
         "gbufferId": 3, "renderable": false,
         "keys": {"position": [[0, [0, 5, 0]], [10, [0, 15, 0]]]}}]},
      {"name": "Eye", "position": [0, -10, 0], "target": [0, 0, 0]}]
  })"))
      << error;
  INode* group = Node("Group");
  ASSERT_NE(group, nullptr);
  INode* child = group->GetChildNode(0);
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->GetName(), "Child");
  EXPECT_EQ(child->GetMtl(), Material(0));
  // gbufferId and renderable are copied onto the node as given.
  EXPECT_EQ(child->GetGBufID(), 3u);
  EXPECT_FALSE(child->Renderable());
  // At frame 5 the child stands at (0, 10, 0) in the group: (1, 0, 0) scaled, turned a quarter about z, moved.
  const Point3 p = child->GetNodeTM(5 * GetTicksPerFrame()).PointTransform(Point3(1, 0, 0));
  // (1, 0, 0) scaled by 2 gives (2, 0, 0); turned 90 degrees about z it becomes (0, 2, 0); plus
  // the keyed (0, 10, 0) that is (0, 12, 0); plus the group's (10, 0, 0) it is (10, 12, 0).
  EXPECT_NEAR(p.x, 10.0f, 1e-4f);
  EXPECT_NEAR(p.y, 12.0f, 1e-4f);
  EXPECT_NEAR(p.z, 0.0f, 1e-4f);
}

TEST_F(SceneDescriptionTest, TargetsAreTrackedInEveryFrameAndGiveTheCameraItsDistance) {
  ASSERT_TRUE(Load(R"({"nodes": [
    {"name": "Cam", "object": {"class": "PerspectiveCamera"}, "target": [0, 0, 0],
     "keys": {"position": [[0, [0, -100, 0]], [10, [0, -50, 0]]]}},
    {"name": "Chase", "object": {"class": "PerspectiveCamera", "params": {"targetDistance": 7}},
     "position": [0, 0, 30], "keys": {"target": [[0, [0, 10, 0]], [10, [10, 0, 0]]]}}]})"))
      << error;
  INode* cam = Node("Cam");
  INode* chase = Node("Chase");
  ASSERT_TRUE(cam && chase);
  // A static "target" or keyed "target" both give the node a target.
  ASSERT_TRUE(cam->HasTarget() && chase->HasTarget());
  // The camera's first parameter block holds the target distance checked below.
  IParamBlock2* camBlock = cam->GetObjectRef()->GetParamBlock(0);
  for (int frame : {0, 5, 10}) {
    SCOPED_TRACE(frame);
    const TimeValue t = frame * GetTicksPerFrame();
    // The camera moves and still looks at the origin, from as far as it stands.
    const Matrix3 tm = cam->GetNodeTM(t);
    // A camera looks down its local -z, so transforming (0, 0, -1) gives its viewing direction.
    const Point3 look = Normalize(tm.VectorTransform(Point3(0, 0, -1)));
    EXPECT_TRUE(look.Equals(Point3(0, 1, 0), 1e-5f));
    // The keyed position runs from y = -100 to -50 over ten frames, so at frame 5 the camera
    // stands 75 from the origin.
    EXPECT_NEAR(camBlock->GetFloat(SceneCamera::kTargetDistance, t), 100.0f - 5.0f * static_cast<float>(frame), 1e-3f);
    // The other follows a moving target and keeps the distance its parameters give.
    Interval ignored = FOREVER;
    const Point3 target = chase->TargetTrack().Eval(t, ignored);
    const Point3 chaseLook = Normalize(chase->GetNodeTM(t).VectorTransform(Point3(0, 0, -1)));
    EXPECT_TRUE(chaseLook.Equals(Normalize(target - Point3(0, 0, 30)), 1e-5f));
    // An explicit targetDistance is kept even though the target moves.
    EXPECT_FLOAT_EQ(chase->GetObjectRef()->GetParamBlock(0)->GetFloat(SceneCamera::kTargetDistance, t), 7.0f);
  }
}

TEST_F(SceneDescriptionTest, WrongScenesSayWhereAndWhyAndChangeNothing) {
  // A good scene is loaded first, so each failing load can be checked to leave its "Kept" node in
  // place.
  ASSERT_TRUE(Load(R"({"nodes": [{"name": "Kept"}]})")) << error;
  struct Case {
    const char* name;
    const char* text;
    const char* message;  // part of the error
  };
  // Each message need only appear somewhere in the error, so a case can check just the part that
  // matters. The longer ones show the path prefix, such as materials[0] "M": params: ...
  const Case cases[] = {
      {"bad JSON", R"({"nodes": [)", "not valid JSON"},
      {"unknown section", R"({"lights": []})", "lights: unknown section"},
      {"unknown class", R"({"materials": [{"name": "M", "class": "NoSuchClass"}]})",
       "materials[0] \"M\": unknown class \"NoSuchClass\""},
      {"class of the wrong kind", R"({"maps": [{"name": "X", "class": "SceneTestMtl"}]})", "does not fit here"},
      {"unknown parameter", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"colour": 1}}]})",
       "params: \"colour\": no parameter \"colour\""},
      {"ambiguous parameter", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"shared": 1}}]})",
       "several blocks"},
      {"bad path", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"sub.amount": 1}}]})",
       "\"sub\" holds no object"},
      {"index past the end", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"weights[3]": 1}}]})",
       "past the table"},
      {"wrong value", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"tint": 1}}]})",
       "expected [x, y, z]"},
      {"unknown node", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"node": "Nobody"}}]})",
       "no node \"Nobody\""},
      {"unknown material", R"({"nodes": [{"name": "N", "material": "Nothing"}]})", "no material \"Nothing\""},
      {"duplicate node", R"({"nodes": [{"name": "N"}, {"name": "N"}]})", "a second node"},
      {"unknown camera", R"({"render": {"camera": "Eye"}})", "render: camera: no node \"Eye\""},
      {"bad size", R"({"render": {"width": 0}})", "render: width"},
      {"width beyond int", R"({"render": {"width": 4294967304}})", "render: width: number out of range"},
      {"frame beyond the range", R"({"render": {"frames": [0, 2147483647]}})", "frames run from"},
      {"key frame beyond the range",
       R"({"materials": [{"name": "M", "class": "SceneTestMtl", "keys": {"amount": [[1e30, 1]]}}]})",
       "frames run from"},
      {"number beyond float", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"amount": 1e300}}]})",
       "expected a finite number"},
      {"keys on an integer", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "keys": {"count": [[0, 1]]}}]})",
       "take keys"},
      {"number beyond double", R"({"render": {"width": 1e309}})", "test.json: not valid JSON"},
      {"a picture that cannot be read", R"({"maps": [{"name": "Wall", "class": "ImageMap", "params": {"fileName": "no.png"}}]})",
       "maps[0] \"Wall\": cannot read \"/scenes/no.png\": no such file"},
      {"a picture inside a material",
       R"({"materials": [{"name": "M", "class": "StdMat", "params": {"diffuseMap": {"class": "CheckerMap",
           "params": {"map2": {"class": "ImageMap", "params": {"fileName": "no.png"}}}}}}]})",
       "materials[0] \"M\": params: \"diffuseMap\": params: \"map2\": cannot read"},
      // A name that is not known comes with the nearest known ones.
      {"misspelt class", R"({"materials": [{"name": "M", "class": "scenetestmtl"}]})",
       "unknown class \"scenetestmtl\"; did you mean \"SceneTestMtl\"?"},
      {"misspelt map class", R"({"maps": [{"name": "M", "class": "Checker"}]})",
       "unknown class \"Checker\"; did you mean \"CheckerMap\"?"},
      {"misspelt parameter", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"amout": 1}}]})",
       "no parameter \"amout\"; did you mean \"amount\"?"},
      {"misspelt node key", R"({"nodes": [{"name": "N", "postion": [0, 0, 0]}]})",
       "postion: unknown node key; did you mean \"position\"?"},
      {"misspelt section", R"({"node": []})", "node: unknown section; did you mean \"nodes\"?"},
      {"misspelt render setting", R"({"render": {"widht": 3}})", "did you mean \"width\"?"},
      {"misspelt node keys", R"({"nodes": [{"name": "N", "keys": {"targte": [[0, [0, 0, 0]]]}}]})",
       "did you mean \"target\"?"},
      {"nothing near", R"({"materials": [{"name": "M", "class": "SceneTestMtl", "params": {"zzzzzzzz": 1}}]})",
       "no parameter \"zzzzzzzz\""},
  };
  // Nodes nested deeper than any scene needs are refused before they cost the stack.
  std::string deep;
  // Three hundred nodes, each the only child of the one before, with a leaf at the bottom.
  for (int i = 0; i < 300; ++i) deep += "{\"name\": \"n" + std::to_string(i) + "\", \"children\": [";
  deep += "{\"name\": \"leaf\"}";
  for (int i = 0; i < 300; ++i) deep += "]}";
  const std::string deepScene = "{\"nodes\": [" + deep + "]}";
  // And so are objects inside objects (maps inside maps), however many of them the file holds.
  std::string maps;
  // Ten thousand CheckerMaps, each inline in the map1 slot of the one outside it, with null at the
  // centre.
  for (int i = 0; i < 10000; ++i) maps += R"({"class": "CheckerMap", "params": {"map1": )";
  maps += "null";
  for (int i = 0; i < 10000; ++i) maps += "}}";
  const std::string deepMaps = R"({"maps": [{"name": "M", "class": "CheckerMap", "params": {"map1": )" + maps + "}}]}";
  // Taken after "Kept" is loaded, so anything a failed load leaves alive shows up as a rise.
  const int liveBefore = Animatable::LiveCount();
  for (const std::string* text : {&deepScene, &deepMaps}) {
    EXPECT_FALSE(Load(*text));
    // Only the start of the error is printed, keeping failure output short.
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error.substr(0, 200);
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Load(c.text));
    // Every error, at any depth, begins from the scene's file name.
    EXPECT_NE(error.find("test.json: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(Node("Kept"), nullptr);
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);  // nothing made on the way is left behind
  }
}

// Maps that name one another make chains that no nesting bounds: 20,000 of them (a file of about 1 MB) overflowed
// the stack when the scene was deleted. A chain of a few hundred loads; one of thousands is refused, whichever way
// round the file lists it, and leaves nothing behind. Levels whose two slots name the same map load at once.
TEST_F(SceneDescriptionTest, ChainsOfNamedMapsAreBounded) {
  // Builds n CheckerMaps named M0 to Mn-1. Forward, each map names the one before it; otherwise
  // each names the one after. The end map names none. For n = 3 forward: M0 {}, M1 {map1: "M0"},
  // M2 {map1: "M1"}.
  auto chain = [](int n, bool forward, bool bothSlots) {
    std::string maps;
    for (int i = 0; i < n; ++i) {
      const int next = forward ? i - 1 : i + 1;
      const bool last = forward ? i == 0 : i == n - 1;
      const std::string named = "\"M" + std::to_string(next) + "\"";
      maps += std::string(i ? ", " : "") + "{\"name\": \"M" + std::to_string(i) + "\", \"class\": \"CheckerMap\", \"params\": {";
      // With bothSlots, map1 and map2 name the same map. Followed slot by slot, the paths would
      // double at every level, yet the case with 64 levels is expected to load.
      if (!last) maps += "\"map1\": " + named + (bothSlots ? ", \"map2\": " + named : "");
      maps += "}}";
    }
    return "{\"maps\": [" + maps + "]}";
  };
  struct Case {
    const char* name;
    std::string text;
    bool loads;
  };
  for (const Case& c : {Case{"300 maps, each naming the one before", chain(300, true, false), true},
                        Case{"300 maps, each naming the one after", chain(300, false, false), true},
                        Case{"64 levels of two slots naming one map", chain(64, true, true), true},
                        Case{"2000 maps, each naming the one before", chain(2000, true, false), false},
                        Case{"2000 maps, each naming the one after", chain(2000, false, false), false}}) {
    SCOPED_TRACE(c.name);
    // Taken per case. A successful load keeps its objects in the scene, so the count is compared
    // only after a refusal.
    const int liveBefore = Animatable::LiveCount();
    EXPECT_EQ(Load(c.text), c.loads) << error;
    if (!c.loads) {
      // A refused chain must say why and leave no object behind, whichever direction the names
      // run.
      EXPECT_NE(error.find("a chain of objects naming one another"), std::string::npos) << error;
      EXPECT_EQ(Animatable::LiveCount(), liveBefore);
    }
  }
}

}  // namespace
