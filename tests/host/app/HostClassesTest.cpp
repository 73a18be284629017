/*
 * Checks the host classes that RegisterHostClasses puts into a class directory: the curve control,
 * the standard coordinates generator, the list holder and the texture maps. Each test makes them
 * through the core's CreateInstance by super class and class id. Most tests then add them to the
 * scene, save it into a memory sink and open it again from the written bytes. The fixture installs
 * a core over the filled directory. On teardown it empties the scene and theHold and requires the
 * live Animatable count to equal the one taken at set-up, so a test must delete whatever it made
 * outside the scene.
 */
#include "host/app/HostClasses.h"

#include "host/app/HostCore.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/NoiseMap.h"
#include "host/sdk/ImageMap.h"
#include "host/sdk/EnvGradientMap.h"
#include "host/sdk/ConstantMap.h"
#include "host/sdk/CheckerMap.h"
#include "host/sdk/ListHolder.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/StdUVGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class HostClassesTest : public ::testing::Test {
 protected:
  // Registration comes first so CreateInstance can find the host classes. The live count is taken
  // after the core and its scene already exist, so only what the test itself makes is counted.
  void SetUp() override {
    RegisterHostClasses(directory);
    SetCOREInterface(&core);
    liveBefore = Animatable::LiveCount();
  }
  // The scene and theHold are reset before the count is compared, so objects they still hold are
  // released first; any object still alive after that fails the test.
  void TearDown() override {
    core.GetScene().Reset();
    SetCOREInterface(nullptr);
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }
  // Saves the scene and opens what was saved in its place.
  void SaveAndReopen() {
    // On success Open replaces the current scene, so pointers taken before the call no longer name
    // the loaded objects and callers fetch them again through GetObject.
    MemorySink sink;
    std::string error;
    // An ASSERT here returns only from this helper, which is why callers wrap SaveAndReopen in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(core.GetScene().Save(sink, &error)) << error;
    MemorySource source(sink.Bytes());
    ASSERT_TRUE(core.GetScene().Open(source, &error)) << error;
  }
  // Declared before core, which is built from it; members are constructed in declaration order, so
  // swapping the two would give core an unbuilt directory.
  ClassDirectory directory;
  HostCore core{directory};
  int liveBefore = 0;
};

TEST_F(HostClassesTest, CurveControlAndCoordinatesGeneratorAreCreatedByClassId) {
  // The super class and the class id together select the descriptor, and the result is cast to the
  // interface the test expects.
  auto* ctl = static_cast<ICurveCtl*>(GetCOREInterface()->CreateInstance(REF_MAKER_CLASS_ID, CURVE_CONTROL_CLASS_ID));
  ASSERT_NE(ctl, nullptr);
  EXPECT_EQ(ctl->ClassID(), CURVE_CONTROL_CLASS_ID);
  ASSERT_NE(ctl->GetControlCurve(0), nullptr);
  auto* uv = static_cast<StdUVGen*>(GetCOREInterface()->CreateInstance(UVGEN_CLASS_ID, STDUV_GEN_CLASS_ID));
  ASSERT_NE(uv, nullptr);
  EXPECT_TRUE(uv->IsStdUVGen());
  EXPECT_EQ(GetCOREInterface()->CreateInstance(REF_TARGET_CLASS_ID, CURVE_CONTROL_CLASS_ID), nullptr)
      << "the super class is part of the identity";

  // Both travel through a scene file.
  CurvePoint p;
  p.p = Point2(0.5f, 0.75f);
  p.flags = kCurvePointLockedX;
  // The curve gets three points and the point addressed by (0, 1) is replaced with p, so the later
  // comparison of whole CurvePoint values checks both the position and the locked-X flag.
  ASSERT_TRUE(ctl->GetControlCurve(0)->SetNumPts(3));
  ASSERT_TRUE(ctl->GetControlCurve(0)->SetPoint(0, 1, &p, FALSE));
  uv->SetMapChannel(3);
  core.GetScene().AddObject(ctl);
  core.GetScene().AddObject(uv);
  // Objects come back in the order they were added: the control at index 0 and the generator at
  // index 1.
  ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
  ASSERT_EQ(core.GetScene().NumObjects(), 2);
  auto* loadedCtl = dynamic_cast<ICurveCtl*>(core.GetScene().GetObject(0));
  auto* loadedUV = dynamic_cast<StdUVGen*>(core.GetScene().GetObject(1));
  ASSERT_NE(loadedCtl, nullptr);
  ASSERT_NE(loadedUV, nullptr);
  EXPECT_EQ(loadedCtl->GetControlCurve(0)->GetPoint(0, 1), p);
  EXPECT_EQ(loadedUV->GetMapChannel(), 3);
}

TEST_F(HostClassesTest, ListHolderKeepsItsItemsThroughAScene) {
  // The result is cast to ReferenceTarget, the super class asked for, before the downcast, so any
  // base offset inside ListHolder is applied by the compiler.
  auto* list = static_cast<ListHolder*>(
      static_cast<ReferenceTarget*>(GetCOREInterface()->CreateInstance(REF_TARGET_CLASS_ID, LIST_HOLDER_CLASS_ID)));
  ASSERT_NE(list, nullptr);
  Scene& scene = core.GetScene();
  auto* inScene = new INode;
  inScene->SetName("A");
  scene.RootNode()->AttachChild(inScene);
  auto* loose = new INode;  // in no scene: a weak reference does not bring it into the file
  auto* mtl = new MultiMtl(2);
  list->Append(inScene);
  list->Append(loose);
  list->Append(mtl);
  // A null item is kept as an empty slot, so the count after loading is 4 and not 3.
  list->Append(nullptr);
  // Only the list is a scene object; the material comes back with it, while node A comes back
  // through the scene tree.
  scene.AddObject(list);

  MemorySink sink;
  std::string error;
  ASSERT_TRUE(scene.Save(sink, &error)) << error;
  MemorySource source(sink.Bytes());
  ASSERT_TRUE(scene.Open(source, &error)) << error;
  auto* loaded = dynamic_cast<ListHolder*>(scene.GetObject(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->Count(), 4);
  // The reference to A resolves to the node rebuilt under the root, while the reference to the
  // node outside any scene loads as null.
  INode* loadedA = scene.RootNode()->GetChildNode(0);
  ASSERT_NE(loadedA, nullptr);
  EXPECT_EQ(loaded->GetItem(0), loadedA);
  EXPECT_EQ(loaded->GetItem(1), nullptr);
  auto* loadedMtl = dynamic_cast<MultiMtl*>(loaded->GetItem(2));
  ASSERT_NE(loadedMtl, nullptr);
  EXPECT_EQ(loadedMtl->NumSubMtls(), 2);
  EXPECT_EQ(loaded->GetItem(3), nullptr);
  // A second save of the loaded scene must match the first byte for byte, null slots included, so
  // loading keeps everything that saving wrote.
  MemorySink again;
  ASSERT_TRUE(scene.Save(again, &error)) << error;
  EXPECT_EQ(again.Bytes(), sink.Bytes());
  // loose belongs to no scene, so the Reset in TearDown does not free it; deleting it here keeps
  // the live count even.
  loose->DeleteMe();
}

TEST_F(HostClassesTest, AWeakReferenceToAnObjectThatIsNotThereFailsTheLoad) {
  auto* list = static_cast<ListHolder*>(
      static_cast<ReferenceTarget*>(GetCOREInterface()->CreateInstance(REF_TARGET_CLASS_ID, LIST_HOLDER_CLASS_ID)));
  auto* node = new INode;
  core.GetScene().RootNode()->AttachChild(node);
  list->Append(node);
  core.GetScene().AddObject(list);
  MemorySink sink;
  std::string error;
  ASSERT_TRUE(core.GetScene().Save(sink, &error)) << error;

  // The weak-reference chunk: id 0x5326, length 14 (header, count 1, one index).
  std::vector<std::uint8_t> bytes = sink.Bytes();
  const std::uint8_t header[] = {0x26, 0x53, 14, 0, 0, 0, 1, 0, 0, 0};
  // std::search finds the chunk by the ten bytes of its id, length and count; if the layout
  // differs, the pattern is missing and the test stops.
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(header), std::end(header));
  ASSERT_NE(at, bytes.end());
  // at points at the first matched byte, so at[10] is the first byte after the pattern.
  at[10] = 99;  // past the file's objects
  MemorySource source(bytes);
  EXPECT_FALSE(core.GetScene().Open(source, &error));
  EXPECT_NE(error.find("not there"), std::string::npos) << error;
  // A failed Open leaves the scene in memory untouched, so list is still object 0 and TearDown
  // frees it.
  EXPECT_EQ(core.GetScene().GetObject(0), list) << "the open scene stays";
}

// The host's texture maps: created by class id, scripted through their parameter names, and carried through a
// scene file with their coordinates and sub-maps.
TEST_F(HostClassesTest, EveryMapIsCreatedByClassIdWithItsScriptingNames) {
  // Each case names a map class, the scripting names its parameter block must hold, and whether
  // the map owns a coordinates generator.
  struct Case {
    Class_ID id;
    std::vector<const char*> names;
    bool coordinates;
  };
  const Case cases[] = {
      {CONSTANT_MAP_CLASS_ID, {"color"}, false},
      {CHECKER_MAP_CLASS_ID, {"color1", "color2", "map1", "map2"}, true},
      {IMAGE_MAP_CLASS_ID, {"fileName", "filtering"}, true},
      {NOISE_MAP_CLASS_ID, {"color1", "color2", "size", "phase", "levels"}, true},
      {ENV_GRADIENT_MAP_CLASS_ID, {"topColor", "horizonColor", "bottomColor"}, false},
  };
  for (const Case& c : cases) {
    auto* t = static_cast<Texmap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, c.id));
    ASSERT_NE(t, nullptr);
    // The loop body is shared by all five cases, so the trace labels each failure with the map's
    // full name.
    SCOPED_TRACE(t->GetFullName().data());
    EXPECT_EQ(t->ClassID(), c.id);
    EXPECT_EQ(t->SuperClassID(), TEXMAP_CLASS_ID);
    IParamBlock2* pb = t->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    // The count must equal the number of listed names, so a block with an extra parameter fails
    // even when every listed name is found.
    EXPECT_EQ(pb->NumParams(), static_cast<int>(c.names.size()));
    for (const char* name : c.names) EXPECT_NE(pb->GetDesc()->FindParamByName(name), nullptr) << name;
    EXPECT_EQ(t->GetTheUVGen() != nullptr, c.coordinates);
    // These maps never join the scene, so each is deleted in its own pass for the live count to
    // match.
    t->DeleteMe();
  }
}

TEST_F(HostClassesTest, MapsTravelThroughASceneFile) {
  auto* checker = static_cast<CheckerMap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, CHECKER_MAP_CLASS_ID));
  ASSERT_NE(checker, nullptr);
  checker->SetName("Board");
  // Color1 at time 0 and channel 3 on the checker's own generator are the values checked after
  // reopening.
  checker->GetParamBlock()->SetValue(CheckerMap::kColor1, 0, Color(0.2f, 0.3f, 0.4f));
  static_cast<StdUVGen*>(checker->GetTheUVGen())->SetMapChannel(3);
  auto* sub = new ConstantMap;
  sub->GetParamBlock()->SetValue(ConstantMap::kColor, 0, Color(0.9f, 0.1f, 0.1f));
  // The constant map goes into sub-map slot 1 and travels inside the checker rather than as a
  // scene object, which is why reopening yields two objects and not three.
  checker->SetSubTexmap(1, sub);
  auto* image = new ImageMap;
  image->GetParamBlock()->SetValue(ImageMap::kFileName, 0, "textures/wall.png");
  core.GetScene().AddObject(checker);
  core.GetScene().AddObject(image);

  ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
  ASSERT_EQ(core.GetScene().NumObjects(), 2);

  auto* board = dynamic_cast<CheckerMap*>(core.GetScene().GetObject(0));
  ASSERT_NE(board, nullptr);
  EXPECT_STREQ(board->GetName(), "Board");
  EXPECT_EQ(board->GetParamBlock()->GetColor(CheckerMap::kColor1), Color(0.2f, 0.3f, 0.4f));
  auto* uv = dynamic_cast<StdUVGen*>(board->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->GetMapChannel(), 3);
  // A ConstantMap in slot 1 with the same color shows that both the slot index and the sub-map's
  // parameters came back.
  auto* loadedSub = dynamic_cast<ConstantMap*>(board->GetSubTexmap(1));
  ASSERT_NE(loadedSub, nullptr);
  EXPECT_EQ(loadedSub->GetParamBlock()->GetColor(ConstantMap::kColor), Color(0.9f, 0.1f, 0.1f));
  auto* loadedImage = dynamic_cast<ImageMap*>(core.GetScene().GetObject(1));
  ASSERT_NE(loadedImage, nullptr);
  EXPECT_STREQ(loadedImage->GetParamBlock()->GetStr(ImageMap::kFileName), "textures/wall.png");
}

}  // namespace
