/*
 * Tests the standard UV generator: its identity and defaults, setters that clamp or drop values
 * outside their allowed sets, change messages with undo and redo through theHold, and cloning,
 * saving and loading that keep every setting. SetAllAwayFromDefaults and ExpectAllAwayFromDefaults
 * work as a pair. The default, clone and load cases use both, so a setting added to one must be
 * added to the other. The fixture counts live Animatable objects before and after each case. Every
 * object a case creates must therefore be freed or released by the case's end.
 */
#include "host/sdk/StdUVGen.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "tests/host/sdk/TestObjects.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <vector>

namespace {

class StdUVGenTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  void TearDown() override {
    // Clearing theHold first drops the records kept for undo, so objects held only by them are
    // released before the count is compared.
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }
  int liveBefore = 0;
};

// Gives every setting a value other than its default.
void SetAllAwayFromDefaults(StdUVGen& g) {
  g.InitSlotType(kMapSlotEnvironment);
  g.SetCoordMapping(kUVMapScreenEnv);
  g.SetUOffs(0.1f, 0);
  g.SetVOffs(0.2f, 0);
  g.SetUScl(2.5f, 0);
  g.SetVScl(3.5f, 0);
  g.SetAng(0.3f, 0);
  g.SetUAng(0.4f, 0);
  g.SetVAng(0.5f, 0);
  g.SetWAng(0.6f, 0);
  // Blur 0 is away from its default of 1, which Reset brings back. Clip FALSE and the two noise
  // flags are likewise off their defaults.
  g.SetBlur(0.0f, 0);
  g.SetBlurOffs(0.7f, 0);
  g.SetNoiseAmt(0.8f, 0);
  g.SetNoiseSize(4.0f, 0);
  g.SetNoiseLev(5, 0);
  g.SetNoisePhs(0.9f, 0);
  g.SetTextureTiling(kUVMirrorU | kUVTileV);
  g.SetMapChannel(7);
  g.SetSymFlags(3);
  g.SetHideMapBackFlag(1);
  g.SetUVWSource(kUVWSourceWorldXYZ);
  g.SetAxis(kUVAxisZX);
  g.SetClipFlag(FALSE);
  g.SetFlag(kUVGenNoise, 1);
  g.SetFlag(kUVGenNoiseAnimate, 1);
}

void ExpectAllAwayFromDefaults(StdUVGen& g) {
  EXPECT_EQ(g.GetSlotType(), kMapSlotEnvironment);
  EXPECT_EQ(g.GetCoordMapping(), kUVMapScreenEnv);
  EXPECT_FLOAT_EQ(g.GetUOffs(0), 0.1f);
  EXPECT_FLOAT_EQ(g.GetVOffs(0), 0.2f);
  EXPECT_FLOAT_EQ(g.GetUScl(0), 2.5f);
  EXPECT_FLOAT_EQ(g.GetVScl(0), 3.5f);
  EXPECT_FLOAT_EQ(g.GetAng(0), 0.3f);
  EXPECT_FLOAT_EQ(g.GetUAng(0), 0.4f);
  EXPECT_FLOAT_EQ(g.GetVAng(0), 0.5f);
  EXPECT_FLOAT_EQ(g.GetWAng(0), 0.6f);
  EXPECT_FLOAT_EQ(g.GetBlur(0), 0.0f);
  EXPECT_FLOAT_EQ(g.GetBlurOffs(0), 0.7f);
  EXPECT_FLOAT_EQ(g.GetNoiseAmt(0), 0.8f);
  EXPECT_FLOAT_EQ(g.GetNoiseSize(0), 4.0f);
  EXPECT_EQ(g.GetNoiseLev(0), 5);
  EXPECT_FLOAT_EQ(g.GetNoisePhs(0), 0.9f);
  EXPECT_EQ(g.GetTextureTiling(), kUVMirrorU | kUVTileV);
  EXPECT_EQ(g.GetMapChannel(), 7);
  EXPECT_EQ(g.GetSymFlags(), 3);
  EXPECT_EQ(g.GetHideMapBackFlag(), 1);
  EXPECT_EQ(g.GetUVWSource(), kUVWSourceWorldXYZ);
  EXPECT_EQ(g.GetAxis(), kUVAxisZX);
  EXPECT_EQ(g.GetClipFlag(), 0);
  EXPECT_EQ(g.GetFlag(kUVGenNoise), 1);
  EXPECT_EQ(g.GetFlag(kUVGenNoiseAnimate), 1);
}

TEST_F(StdUVGenTest, IdentityAndDefaults) {
  StdUVGen* g = GetNewDefaultUVGen();
  EXPECT_EQ(g->SuperClassID(), UVGEN_CLASS_ID);
  EXPECT_EQ(g->ClassID(), STDUV_GEN_CLASS_ID);
  EXPECT_TRUE(g->IsStdUVGen());
  EXPECT_EQ(g->GetSlotType(), kMapSlotTexture);
  EXPECT_EQ(g->GetCoordMapping(), kUVMapExplicit);
  EXPECT_FLOAT_EQ(g->GetUScl(0), 1.0f);
  EXPECT_EQ(g->GetTextureTiling(), kUVTileU | kUVTileV);
  EXPECT_EQ(g->GetMapChannel(), 1);
  EXPECT_EQ(g->GetClipFlag(), 1);
  // Both noise flags are clear by default; the mask asks for either.
  EXPECT_EQ(g->GetFlag(kUVGenNoise | kUVGenNoiseAnimate), 0);
  SetAllAwayFromDefaults(*g);
  ExpectAllAwayFromDefaults(*g);
  g->Reset();
  EXPECT_EQ(g->GetMapChannel(), 1);
  EXPECT_FLOAT_EQ(g->GetBlur(0), 1.0f);
  delete g;
}

TEST_F(StdUVGenTest, SettersKeepValuesInTheirDefinedSets) {
  StdUVGen g;
  struct Case {
    const char* what;
    std::function<void(int)> set;
    std::function<int()> get;
    int in;
    int expected;
  };
  // Mapping 99 and -5 become kUVMapScreenEnv and kUVMapExplicit. The channel is held to 1..99 and
  // noise levels to at most 10. Tiling keeps only the low four bits (0xFF becomes 0x0F), and hide
  // and clip store any nonzero value as 1.
  const std::vector<Case> cases = {
      {"mapping", [&](int v) { g.SetCoordMapping(v); }, [&] { return g.GetCoordMapping(); }, 99, kUVMapScreenEnv},
      {"mapping", [&](int v) { g.SetCoordMapping(v); }, [&] { return g.GetCoordMapping(); }, -5, kUVMapExplicit},
      {"slot", [&](int v) { g.InitSlotType(v); }, [&] { return g.GetSlotType(); }, 7, kMapSlotEnvironment},
      {"channel", [&](int v) { g.SetMapChannel(v); }, [&] { return g.GetMapChannel(); }, 0, 1},
      {"channel", [&](int v) { g.SetMapChannel(v); }, [&] { return g.GetMapChannel(); }, INT_MAX, 99},
      {"levels", [&](int v) { g.SetNoiseLev(v, 0); }, [&] { return g.GetNoiseLev(0); }, 1000, 10},
      {"source", [&](int v) { g.SetUVWSource(v); }, [&] { return g.GetUVWSource(); }, 4, kUVWSourceWorldXYZ},
      {"axis", [&](int v) { g.SetAxis(v); }, [&] { return g.GetAxis(); }, -1, kUVAxisXY},
      {"tiling", [&](int v) { g.SetTextureTiling(v); }, [&] { return g.GetTextureTiling(); }, 0xFF, 0x0F},
      {"hide", [&](int v) { g.SetHideMapBackFlag(v); }, [&] { return g.GetHideMapBackFlag(); }, 5, 1},
      {"clip", [&](int v) { g.SetClipFlag(v); }, [&] { return g.GetClipFlag(); }, -2, 1},
  };
  for (const Case& c : cases) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.expected) << c.what << " " << c.in;
  }
  g.SetFlag(0xFFFFFFFF, 1);
  EXPECT_EQ(g.GetFlag(kUVGenNoise), 1);
  EXPECT_EQ(g.GetFlag(~(kUVGenNoise | kUVGenNoiseAnimate)), 0) << "undefined flag bits are not kept";

  g.SetUScl(2.0f, 0);
  // NaN and infinity are refused and the earlier 2.0 stays. A negative blur becomes 0, and a value
  // set at 4800 reads the same at 0.
  g.SetUScl(std::numeric_limits<float>::quiet_NaN(), 0);
  g.SetUScl(std::numeric_limits<float>::infinity(), 0);
  EXPECT_FLOAT_EQ(g.GetUScl(0), 2.0f);
  g.SetBlur(-1.0f, 0);
  EXPECT_FLOAT_EQ(g.GetBlur(0), 0.0f);
  g.SetVOffs(0.25f, 4800);
  EXPECT_FLOAT_EQ(g.GetVOffs(0), 0.25f) << "one value for all times";
}

TEST_F(StdUVGenTest, ChangesNotifyAndUndo) {
  auto* g = new StdUVGen;
  testobj::Node owner(1);
  owner.ReplaceReference(0, g);
  // Channel 1 is already the default, so setting it again changes nothing and sends no message.
  g->SetMapChannel(1);  // no change, no message
  EXPECT_TRUE(owner.heard.empty());
  theHold.Begin();
  g->SetMapChannel(4);
  g->SetUOffs(0.5f, 0);
  // Two changes inside one hold give two REFMSG_CHANGE messages, and a single Undo reverts both.
  theHold.Accept("Coordinates");
  ASSERT_EQ(owner.heard.size(), 2u);
  EXPECT_EQ(owner.heard[0].message, REFMSG_CHANGE);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(g->GetMapChannel(), 1);
  EXPECT_FLOAT_EQ(g->GetUOffs(0), 0.0f);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(g->GetMapChannel(), 4);
  // Dropping the owner's references frees the generator, which the leak count in TearDown needs.
  owner.DeleteAllRefs();
}

TEST_F(StdUVGenTest, CloneSaveAndLoadKeepEverySetting) {
  StdUVGen g;
  SetAllAwayFromDefaults(g);
  RemapDir& remap = NewRemapDir();
  auto* copy = static_cast<StdUVGen*>(remap.CloneRef(&g));
  // The remap directory is deleted before the copy is checked; the copy itself is freed with
  // delete.
  remap.DeleteThis();
  ExpectAllAwayFromDefaults(*copy);
  delete copy;

  ChunkWriter w;
  ASSERT_EQ(g.Save(&w), IO_OK);
  MemorySource src(w.Bytes());
  ChunkReader r(src);
  StdUVGen loaded;
  ASSERT_EQ(loaded.Load(&r), IO_OK);
  ExpectAllAwayFromDefaults(loaded);

  StdUVGen target;
  // Dropping the last 3 bytes makes the data end early. The failed load leaves the target at
  // channel 1, its default.
  std::vector<std::uint8_t> cut(w.Bytes().begin(), w.Bytes().end() - 3);
  MemorySource shortSrc(cut);
  ChunkReader shortReader(shortSrc);
  EXPECT_EQ(target.Load(&shortReader), IO_ERROR);
  EXPECT_EQ(target.GetMapChannel(), 1) << "a failed load changes nothing";
}

}  // namespace
