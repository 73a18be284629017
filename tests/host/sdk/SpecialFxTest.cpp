// The base data of effects and render elements: the stored name, written only when there is one, read back past
// chunks it does not know, and a damaged name that fails the load without touching the name held.

#include <gtest/gtest.h>

#include <vector>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Effect.h"

namespace {

class NamedFx : public SpecialFX {};

std::vector<std::uint8_t> Saved(SpecialFX& fx) {
  ChunkWriter w;
  EXPECT_EQ(fx.Save(&w), IO_OK);
  EXPECT_TRUE(w.Complete());
  return w.Bytes();
}

IOResult LoadInto(SpecialFX& fx, const std::vector<std::uint8_t>& bytes) {
  MemorySource source(bytes);
  ChunkReader r(source);
  return fx.Load(&r);
}

TEST(SpecialFxTest, TheNameIsSavedOnlyWhenThereIsOneAndReadBackPastOtherChunks) {
  NamedFx unnamed;
  EXPECT_TRUE(Saved(unnamed).empty()) << "nothing to save, no chunk";

  NamedFx fx;
  fx.name = "ink lines";
  std::vector<std::uint8_t> bytes = Saved(fx);
  // A chunk that a later version might add comes first; the loader passes over it.
  ChunkWriter w;
  w.BeginChunk(0x7001);
  WriteValue(&w, std::int32_t{7});
  w.EndChunk();
  bytes.insert(bytes.begin(), w.Bytes().begin(), w.Bytes().end());

  NamedFx back;
  ASSERT_EQ(LoadInto(back, bytes), IO_OK);
  EXPECT_EQ(back.name, "ink lines");
  EXPECT_EQ(Saved(back), Saved(fx)) << "saving the loaded object gives the same bytes";
}

TEST(SpecialFxTest, ADamagedNameFailsTheLoadAndKeepsTheNameHeld) {
  ChunkWriter w;
  w.BeginChunk(SpecialFX::SPECIALFX_NAME_CHUNK);
  const char unterminated[] = {'i', 'n', 'k'};
  w.Write(unterminated, sizeof unterminated, nullptr);
  w.EndChunk();

  NamedFx fx;
  fx.name = "before";
  EXPECT_EQ(LoadInto(fx, w.Bytes()), IO_ERROR);
  EXPECT_EQ(fx.name, "before");

  std::vector<std::uint8_t> cut = Saved(fx);
  cut.pop_back();  // the file ends inside the chunk
  EXPECT_EQ(LoadInto(fx, cut), IO_ERROR);
  EXPECT_EQ(fx.name, "before");
}

}  // namespace
