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

TEST(ConsoleText, ProgressTellsTheTimeGoneAndTheTimeLeftOnceItMeansSomething) {
  struct Case {
    int index, count;
    double frameDone, elapsed;
    const char* line;
  };
  const Case cases[] = {
      {1, 4, 0.5, 0.4, "frame 7 (1 of 4)  50%, 0:00 gone"},             // too early to guess
      {1, 4, 0.5, 10.0, "frame 7 (1 of 4)  50%, 0:10 gone, about 1:10 left"},  // 1/8 done in 10 s
      {4, 4, 1.0, 65.0, "frame 7 (4 of 4) 100%, 1:05 gone, about 0:00 left"},
      {1, 1000, 0.005, 30.0, "frame 7 (1 of 1000)   0%, 0:30 gone"},  // a 200th of a frame: no guess yet
      {2, 2, 0.5, 4000.0, "frame 7 (2 of 2)  50%, 1:06:40 gone, about 22:13 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RenderProgress(7, c.index, c.count, c.frameDone, c.elapsed), c.line);
  }
  EXPECT_EQ(LoadProgressText("big\x1b.obj", 3u << 20, 12u << 20), "reading big\\x1B.obj  25% of 12.0 MiB");
  EXPECT_EQ(LoadProgressText("pipe", 5u << 19, 0), "reading pipe 2.5 MiB");
}

TEST(NameSuggest, TyposCaseAndBeginningsAreNearOthersAreNot) {
  const std::vector<std::string> known = {"Sphere", "Box", "Plane", "PerspectiveCamera", "OrthographicCamera",
                                          "CheckerMap", "ConstantMap"};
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
