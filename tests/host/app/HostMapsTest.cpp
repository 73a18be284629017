// The host's texture maps as host classes: created by class id, scripted through their parameter names, and
// carried through a scene file with their coordinates and sub-maps.
#include "host/app/HostClasses.h"

#include "host/app/HostCore.h"
#include "host/sdk/CheckerMap.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/ConstantMap.h"
#include "host/sdk/EnvGradientMap.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ImageMap.h"
#include "host/sdk/NoiseMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Registers the host classes, installs the core and takes the live count. TearDown resets the
// scene and theHold before checking that the count is back where it started.
class HostMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHostClasses(directory);
    SetCOREInterface(&core);
    liveBefore = Animatable::LiveCount();
  }
  // Reset frees what the test left in the scene; anything else the test must delete itself, or the
  // count differs.
  void TearDown() override {
    core.GetScene().Reset();
    SetCOREInterface(nullptr);
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }
  // Must stay above core, which is built from it in declaration order.
  ClassDirectory directory;
  HostCore core{directory};
  int liveBefore = 0;
};

TEST_F(HostMapsTest, EveryMapIsCreatedByClassIdWithItsScriptingNames) {
  // names are looked up with FindParamByName; coordinates says whether GetTheUVGen must return a
  // generator.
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
    // A null result stops the whole test, because ASSERT returns from the test body.
    auto* t = static_cast<Texmap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, c.id));
    ASSERT_NE(t, nullptr);
    SCOPED_TRACE(t->GetFullName().data());
    EXPECT_EQ(t->ClassID(), c.id);
    EXPECT_EQ(t->SuperClassID(), TEXMAP_CLASS_ID);
    IParamBlock2* pb = t->GetParamBlock(0);
    ASSERT_NE(pb, nullptr);
    // An exact count, so an unlisted extra parameter fails the case.
    EXPECT_EQ(pb->NumParams(), static_cast<int>(c.names.size()));
    for (const char* name : c.names) EXPECT_NE(pb->GetDesc()->FindParamByName(name), nullptr) << name;
    EXPECT_EQ(t->GetTheUVGen() != nullptr, c.coordinates);
    // Not in the scene, so deleted in each pass to keep the live count even.
    t->DeleteMe();
  }
}

TEST_F(HostMapsTest, MapsTravelThroughASceneFile) {
  auto* checker = static_cast<CheckerMap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, CHECKER_MAP_CLASS_ID));
  ASSERT_NE(checker, nullptr);
  checker->SetName("Board");
  checker->GetParamBlock()->SetValue(CheckerMap::kColor1, 0, Color(0.2f, 0.3f, 0.4f));
  // The checker's generator is reached through GetTheUVGen and cast to StdUVGen to set channel 3,
  // which is read back after loading.
  static_cast<StdUVGen*>(checker->GetTheUVGen())->SetMapChannel(3);
  auto* sub = new ConstantMap;
  sub->GetParamBlock()->SetValue(ConstantMap::kColor, 0, Color(0.9f, 0.1f, 0.1f));
  // sub sits in slot 1 and is saved inside the checker, not as a scene object of its own.
  checker->SetSubTexmap(1, sub);
  auto* image = new ImageMap;
  image->GetParamBlock()->SetValue(ImageMap::kFileName, 0, "textures/wall.png");
  core.GetScene().AddObject(checker);
  core.GetScene().AddObject(image);

  MemorySink sink;
  std::string error;
  ASSERT_TRUE(core.GetScene().Save(sink, &error)) << error;
  MemorySource source(sink.Bytes());
  // Open replaces the scene from the saved bytes, so the loaded objects are fetched again by
  // index.
  ASSERT_TRUE(core.GetScene().Open(source, &error)) << error;
  // Two objects: the checker and the image map; the sub-map is not counted.
  ASSERT_EQ(core.GetScene().NumObjects(), 2);

  auto* board = dynamic_cast<CheckerMap*>(core.GetScene().GetObject(0));
  ASSERT_NE(board, nullptr);
  EXPECT_STREQ(board->GetName(), "Board");
  EXPECT_EQ(board->GetParamBlock()->GetColor(CheckerMap::kColor1), Color(0.2f, 0.3f, 0.4f));
  auto* uv = dynamic_cast<StdUVGen*>(board->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->GetMapChannel(), 3);
  auto* loadedSub = dynamic_cast<ConstantMap*>(board->GetSubTexmap(1));
  ASSERT_NE(loadedSub, nullptr);
  EXPECT_EQ(loadedSub->GetParamBlock()->GetColor(ConstantMap::kColor), Color(0.9f, 0.1f, 0.1f));
  auto* loadedImage = dynamic_cast<ImageMap*>(core.GetScene().GetObject(1));
  ASSERT_NE(loadedImage, nullptr);
  // The file name is a string parameter and is compared as text.
  EXPECT_STREQ(loadedImage->GetParamBlock()->GetStr(ImageMap::kFileName), "textures/wall.png");
}

}  // namespace
