// The line effect in scenes: through the host's scene file with its line sets, byte for byte when saved again;
// its own chunks, damaged ones refused; and JSON scenes that give it line sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/app/Scene.h"
#include "host/app/SceneDescription.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "tests/core/TestEnvironment.h"
#include "tests/lines/LineFixture.h"

namespace linetest {
namespace {

// Tests how the line effect Kvo3Line and its line sets pass through the host's scene file and
// through JSON scene descriptions. LineSceneTest saves roots into memory with SaveSceneFile and
// loads them back with LoadSceneFile, keeping the loaded root with the fixture's Keep. LoadChunks
// hands chunks built by hand straight to the effect's Load, so the count checks can be driven
// without a whole file. The cases cover a round trip that must give the same bytes again, empty
// entries made by the count chunk, damaged count chunks that leave the list as it was, and a saved
// file whose count is patched below its references. LineJsonSceneTest loads JSON text into a Scene
// and finds the effect among the scene's objects.
class LineSceneTest : public LineFixture {
 protected:
  static std::vector<std::uint8_t> Save(ReferenceTarget* root) {
    MemorySink sink;
    std::string error;
    // A failed save is reported, and the bytes written up to that point are still returned.
    EXPECT_TRUE(SaveSceneFile({root}, TestClassDirectory(), sink, &error)) << error;
    return sink.Bytes();
  }
  // Loads a scene file holding one root and keeps that root.
  Kvo3Line* LoadOne(const std::vector<std::uint8_t>& bytes) {
    MemorySource source(bytes);
    std::vector<ReferenceTarget*> roots;
    std::string error;
    EXPECT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
    // Any number of roots other than one gives null, so callers assert on the result before they
    // use it.
    if (roots.size() != 1) return nullptr;
    // A root of another class also gives null through the dynamic_cast.
    return Keep(dynamic_cast<Kvo3Line*>(roots[0]));
  }
  // The effect's own chunks as `write` makes them, handed to its Load.
  static IOResult LoadChunks(Kvo3Line* line, const std::function<void(ISave*)>& write, std::size_t cut = 0) {
    ChunkWriter w;
    write(&w);
    std::vector<std::uint8_t> bytes = w.Bytes();
    // cut drops that many bytes from the end, so a chunk's stated length runs past the data; cut
    // must not exceed the byte count.
    bytes.resize(bytes.size() - cut);
    MemorySource source(bytes);
    ChunkReader reader(source);
    return line->Load(&reader);
  }
};

TEST_F(LineSceneTest, AnEffectWithItsLineSetsSurvivesASaveAndLoadAndSavesTheSameBytesAgain) {
  Kvo3Line* line = NewLine();
  IParamBlock2* main = line->GetParamBlock(0);
  main->SetValue(Kvo3Line::kSeed, 0, 77);
  main->SetValue(Kvo3Line::kRndAuto, 0, 1);
  main->SetValue(Kvo3Line::kOverSampling, 0, 3);
  // With keys at 0 and 4800, the check at 2400 expects 40, the midpoint of 20 and 60, so the keys
  // and not only a single value must come back.
  main->SetKey(Kvo3Line::kOutsideLength, 0, 20.0f);
  main->SetKey(Kvo3Line::kOutsideLength, 4800, 60.0f);
  Kvo3Lineset* a = NewLineset();
  Kvo3Lineset* b = NewLineset();
  // The null in the middle is an empty entry that must survive the file as an empty entry.
  line->SetLinesets(List({a, nullptr, b}), 0, BitArray());

  const std::vector<std::uint8_t> bytes = Save(line);
  Kvo3Line* loaded = LoadOne(bytes);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->getLinesetNum(), 3);
  EXPECT_NE(loaded->GetLineset(0), nullptr);
  EXPECT_EQ(loaded->GetLineset(1), nullptr) << "an empty entry stays empty";
  EXPECT_NE(loaded->GetLineset(2), nullptr);
  EXPECT_NE(loaded->GetLineset(0), loaded->GetLineset(2));
  // The loaded line set is a new object, not the one that was saved.
  EXPECT_NE(loaded->GetLineset(0), a);
  IParamBlock2* loadedMain = loaded->GetParamBlock(0);
  ASSERT_NE(loadedMain, nullptr);
  EXPECT_EQ(loadedMain->GetInt(Kvo3Line::kSeed), 77);
  EXPECT_EQ(loadedMain->GetInt(Kvo3Line::kRndAuto), 1);
  EXPECT_EQ(loadedMain->GetInt(Kvo3Line::kOverSampling), 3);
  EXPECT_EQ(loadedMain->GetFloat(Kvo3Line::kOutsideLength, 2400), 40.0f);

  EXPECT_EQ(Save(loaded), bytes) << "saving the loaded effect gives the same file";
}

TEST_F(LineSceneTest, TheCountChunkGivesEmptyEntriesThatTheReferencesFill) {
  Kvo3Line* line = NewLine();
  line->SetLinesets(List({NewLineset()}), 0, BitArray());
  ASSERT_EQ(LoadChunks(line,
                       [](ISave* s) {
                         // A count of 3 replaces the one-entry list given above, even though no
                         // references follow in these chunks.
                         s->BeginChunk(Kvo3Line::kLinesetCountChunk);
                         WriteValue(s, std::int32_t{3});
                         s->EndChunk();
                         s->BeginChunk(0x7777);  // unknown: skipped
                         WriteValue(s, std::int32_t{1});
                         s->EndChunk();
                         s->BeginChunk(Kvo3Line::kEffectBaseChunk);
                         s->EndChunk();
                       }),
            IO_OK);
  EXPECT_EQ(line->getLinesetNum(), 3);
  // NumRefs is 4: the three entries plus one further reference.
  EXPECT_EQ(line->NumRefs(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(line->GetLineset(i), nullptr) << i;
}

TEST_F(LineSceneTest, ADamagedCountChunkFailsTheLoadAndKeepsTheList) {
  struct Case {
    const char* what;
    std::function<void(ISave*)> write;
    std::size_t cut;
  };
  auto count = [](std::int32_t n) {
    return [n](ISave* s) {
      s->BeginChunk(Kvo3Line::kLinesetCountChunk);
      WriteValue(s, n);
      s->EndChunk();
    };
  };
  // Each case must fail: a count below zero, a count one above kMaxLoadedLinesets, a count written
  // as two bytes where the other cases write four, and a whole chunk with its last byte cut.
  const std::vector<Case> cases = {
      {"negative count", count(-1), 0},
      {"count beyond what a scene holds", count(Kvo3Line::kMaxLoadedLinesets + 1), 0},
      {"count cut short",
       [](ISave* s) {
         s->BeginChunk(Kvo3Line::kLinesetCountChunk);
         WriteValue(s, std::uint16_t{2});
         s->EndChunk();
       },
       0},
      {"chunk longer than the file", count(2), 1},
  };
  Kvo3Line* line = NewLine();
  Kvo3Lineset* a = NewLineset();
  line->SetLinesets(List({a}), 0, BitArray());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(LoadChunks(line, c.write, c.cut), IO_OK);
    // The list is compared after every case, so a failing load must not leave it changed even in
    // part.
    EXPECT_EQ(LinesetsOf(line), (std::vector<Kvo3Lineset*>{a}));
  }
  // The largest count a scene may hold still loads.
  EXPECT_EQ(LoadChunks(line, count(Kvo3Line::kMaxLoadedLinesets)), IO_OK);
  // The list now holds exactly kMaxLoadedLinesets entries.
  EXPECT_EQ(line->getLinesetNum(), Kvo3Line::kMaxLoadedLinesets);
}

TEST_F(LineSceneTest, ASceneFileWithMoreLineSetsThanItsCountIsRefused) {
  Kvo3Line* line = NewLine();
  line->SetLinesets(List({NewLineset(), NewLineset()}), 0, BitArray());
  std::vector<std::uint8_t> bytes = Save(line);
  // The count chunk's value sits right after its header; make it 1 while two line-set references follow.
  const std::uint8_t header[] = {0x00, 0x40};
  bool patched = false;
  // The scan needs ten bytes from i and stops at the first match. Bytes i+6 to i+9 must read 2, 0,
  // 0, 0, a 32-bit 2 with its low byte first, and only that low byte is rewritten to 1.
  for (std::size_t i = 0; i + 10 <= bytes.size() && !patched; ++i) {
    if (bytes[i] == header[0] && bytes[i + 1] == header[1] && bytes[i + 6] == 2 && bytes[i + 7] == 0 &&
        bytes[i + 8] == 0 && bytes[i + 9] == 0) {
      bytes[i + 6] = 1;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  MemorySource source(bytes);
  std::vector<ReferenceTarget*> roots;
  std::string error;
  // Two line-set references after a count of one must fail the whole load and fill in an error
  // message.
  EXPECT_FALSE(LoadSceneFile(source, TestClassDirectory(), &roots, &error));
  EXPECT_FALSE(error.empty());
}

// ---- JSON scenes ----

class LineJsonSceneTest : public LineFixture {
 protected:
  bool Load(const std::string& text) {
    // The previous error is cleared first, so each Load reports only its own; scene and settings
    // are filled in place.
    error.clear();
    return LoadSceneDescriptionText(text, "lines.json", "/scenes", TestClassDirectory(), scene, settings, &error);
  }
  Kvo3Line* Effect() {
    // Returns the first Kvo3Line among the scene's objects, or null if there is none.
    for (int i = 0; i < scene.NumObjects(); ++i)
      if (auto* l = dynamic_cast<Kvo3Line*>(scene.GetObject(i))) return l;
    return nullptr;
  }
  void TearDown() override {
    // The scene is reset before the fixture's own teardown runs.
    scene.Reset();
    LineFixture::TearDown();
  }

  Scene scene{TestClassDirectory()};
  RenderSettings settings;
  std::string error;
};

TEST_F(LineJsonSceneTest, AnEffectIsGivenItsLineSetsThroughItsScriptingInterface) {
  // setLineset takes a single argument, a list in which null stands for an empty entry, just as
  // with SetLinesets in the tests above.
  ASSERT_TRUE(Load(R"({"effects": [{"class": "Korvo3_Line", "params": {"Seed": 12, "lineSizeType": 0},
      "calls": [{"interface": "Kvo3Line", "function": "setLineset",
                 "args": [[{"class": "Korvo3_LineSet"}, null, {"class": "Korvo3_LineSet"}]]}]}]})"))
      << error;
  Kvo3Line* line = Effect();
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->getLinesetNum(), 3);
  EXPECT_NE(line->GetLineset(0), nullptr);
  EXPECT_EQ(line->GetLineset(1), nullptr);
  EXPECT_NE(line->GetLineset(2), nullptr);
  EXPECT_EQ(line->GetParamBlock(0)->GetInt(Kvo3Line::kSeed), 12);
  EXPECT_EQ(line->GetParamBlock(0)->GetInt(Kvo3Line::kLineSizeType), 0);
  EXPECT_EQ(theHold.NumUndoSteps(), 0) << "loading a scene is no user edit";
}

}  // namespace
}  // namespace linetest
