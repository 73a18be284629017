// What korvo3-host prints and makes around a render: escaped names, progress lines with the time left, name
// suggestions, and output folders that are made level by level and taken back when nothing was written.

#include <gtest/gtest.h>

#include <fstream>

#include "host/app/ConsoleText.h"
#include "host/app/NameSuggest.h"
#include "host/app/OutputFolder.h"
#include "tests/host/sdk/TestFiles.h"

namespace {

TEST(ConsoleText, ControlCharactersAreEscapedAndTheRestPassesUnchanged) {
  EXPECT_EQ(Escaped("Ball"), "Ball");
  EXPECT_EQ(Escaped("a\x1b[2Jb\n\t\x7f"), "a\\x1B[2Jb\\x0A\\x09\\x7F");
  EXPECT_EQ(Escaped("Kugel \xc3\xa4"), "Kugel \xc3\xa4");  // UTF-8 stays
}

TEST(ConsoleText, ProgressTellsThePhaseTheTimeGoneAndTheTimeLeftWhenKnown) {
  struct Case {
    int index, count;
    const char* phase;
    double phaseDone, elapsed, left;
    const char* line;
  };
  const Case cases[] = {
      {1, 4, "shading", 0.5, 0.4, -1.0, "frame 7 (1 of 4) shading  50%, 0:00 gone"},  // nothing known yet
      {1, 4, "shading", 0.5, 10.0, 70.0, "frame 7 (1 of 4) shading  50%, 0:10 gone, about 1:10 left"},
      {1, 1, "building the scene", -1.0, 3.0, -1.0, "frame 7 (1 of 1) building the scene, 0:03 gone"},
      {2, 2, "effect 1 of 1: Lines", 0.25, 4000.0, 1333.0,
       "frame 7 (2 of 2) effect 1 of 1: Lines  25%, 1:06:40 gone, about 22:13 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RenderProgress(7, c.index, c.count, c.phase, c.phaseDone, c.elapsed, c.left), c.line);
  }
  EXPECT_EQ(LoadProgressText("reading", "big\x1b.obj", 3u << 20, 12u << 20), "reading big\\x1B.obj  25% of 12.0 MiB");
  EXPECT_EQ(LoadProgressText("reading", "pipe", 5u << 19, 0), "reading pipe 2.5 MiB");
  EXPECT_EQ(LoadProgressText("building the mesh of", "big\x1b.obj", 0, 0), "building the mesh of big\\x1B.obj");
}

// The time left comes from work done: the setting up before the shading does not make a slow pace of it, and
// frames done give the pace of the rest.
TEST(ConsoleText, TimeLeftComesFromTheWorkDone) {
  {
    SCOPED_TRACE("one frame: 4 s of setting up, then 1 s of shading for a tenth of it");
    RenderEstimate e(1);
    e.FrameStarted(0.0);
    EXPECT_LT(e.Left(4.0, 0.0), 0.0);  // nothing shaded: not known
    e.ShadingStarted(4.0);
    EXPECT_LT(e.Left(4.2, 0.5), 0.0);    // a fifth of a second says too little
    EXPECT_LT(e.Left(5.0, 0.005), 0.0);  // so does a 200th of the pixels
    EXPECT_DOUBLE_EQ(e.Left(5.0, 0.1), 9.0);
    EXPECT_LT(e.Left(14.0, 1.0), 0.0);  // shaded, but what the steps after the shading take is not known yet
  }
  {
    SCOPED_TRACE("three frames of 10 s each");
    RenderEstimate e(3);
    e.FrameStarted(0.0);
    e.ShadingStarted(2.0);
    EXPECT_DOUBLE_EQ(e.Left(4.0, 0.25), 6.0 + 2 * 10.0);  // this frame 4 s in, 6 s left at its pace
    e.FrameFinished(10.0);
    e.FrameStarted(10.0);
    EXPECT_DOUBLE_EQ(e.Left(13.0, 0.0), 7.0 + 10.0);  // the pace of the frame done
    e.ShadingStarted(12.0);
    EXPECT_DOUBLE_EQ(e.Left(16.0, 0.2), 16.0 + 10.0);  // this frame's shading is slower: its own pace counts
    e.FrameFinished(30.0);
    e.FrameStarted(30.0);
    EXPECT_DOUBLE_EQ(e.Left(30.0, 0.0), 15.0);  // the average of the two done
  }
}

TEST(ConsoleText, HugeTextIsCutInItsMiddleWithoutSplittingACharacter) {
  EXPECT_EQ(Abridged("short", 8), "short");
  const std::string huge = "nodes[0] \"" + std::string(100000, 'x') + "\": unknown class";
  const std::string cut = Abridged(huge, 40);
  EXPECT_LT(cut.size(), 80u);
  EXPECT_EQ(cut.substr(0, 11), "nodes[0] \"x");
  EXPECT_NE(cut.find("bytes left out"), std::string::npos);
  EXPECT_EQ(cut.substr(cut.size() - 16), "\": unknown class");
  // Two-byte characters: the cut never leaves half of one.
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xc3\xa4";
  const std::string cutUmlauts = Abridged(umlauts, 43);
  const std::size_t gap = cutUmlauts.find(" [");
  ASSERT_NE(gap, std::string::npos);
  EXPECT_EQ(gap % 2, 0u);
  EXPECT_EQ((cutUmlauts.size() - cutUmlauts.find("] ") - 2) % 2, 0u);
}

TEST(NameSuggest, TyposCaseAndBeginningsAreNearOthersAreNot) {
  const std::vector<std::string> known = {
      "Sphere",      "Box",      "Plane", "PerspectiveCamera", "OrthographicCamera", "CheckerMap",
      "ConstantMap", "MultiMtl", "StdMat"};
  struct Case {
    const char* typed;
    std::vector<std::string> near;
  };
  const Case cases[] = {
      {"Spehre", {"Sphere"}},       // swapped neighbours
      {"sphere", {"Sphere"}},       // case
      {"Sphre", {"Sphere"}},        // a letter left out
      {"Checker", {"CheckerMap"}},  // the beginning of a longer name
      {"Bx", {"Box"}},
      {"Perspective", {"PerspectiveCamera"}},
      {"CheckerMp", {"CheckerMap"}},
      {"ConstantMapping", {"ConstantMap"}},  // a longer form
      {"MultiMaterial", {"MultiMtl"}},       // the full form of a shortened name
      {"Teapot", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NearestNames(c.typed, known), c.near);
  }
  EXPECT_EQ(DidYouMean("Pane", {"Plane", "Pine", "Pan"}), "; did you mean \"Plane\", \"Pine\" or \"Pan\"?");
  EXPECT_EQ(DidYouMean("Teapot", known), "");
}

using OutputFolderTest = testfiles::TempDirTest;

TEST_F(OutputFolderTest, MakesTheMissingLevelsAndTakesBackOnlyThoseWhileEmpty) {
  std::filesystem::create_directory(dir / "had");
  OutputFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Make((dir / "had/new/deeper/").string(), &error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "had/new/deeper"));
  folder.RemoveMade();
  EXPECT_FALSE(std::filesystem::exists(dir / "had/new"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "had"));  // it was there before

  ASSERT_TRUE(folder.Make((dir / "kept/out").string(), &error)) << error;
  std::ofstream(dir / "kept/out/frame_0000.png") << "x";
  folder.RemoveMade();  // something was written: it all stays
  EXPECT_TRUE(std::filesystem::exists(dir / "kept/out/frame_0000.png"));

  std::ofstream(dir / "file") << "x";
  for (const char* inTheWay : {"file", "file/below"}) {
    SCOPED_TRACE(inTheWay);
    EXPECT_FALSE(folder.Make((dir / inTheWay / "out").string(), &error));
    EXPECT_NE(error.find((dir / "file").string() + " is in the way: it is not a folder"), std::string::npos) << error;
  }
  EXPECT_FALSE(folder.Make("/proc/no-such-thing/out", &error));
  EXPECT_NE(error.find("cannot make the output folder /proc/no-such-thing/out: "), std::string::npos) << error;
}

}  // namespace
