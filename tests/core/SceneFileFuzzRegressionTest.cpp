// Every saved scene file the scene-file fuzz target ever stopped at (fuzz/regressions/scene_file), merged and opened
// through its checks with the plug-in's classes in process: a crash, a sanitizer report or a failed check fails the
// test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/SceneFileFuzz.h"
#include "tests/core/TestEnvironment.h"

namespace {

TEST(SceneFileFuzzRegressions, RefusedFilesLeaveTheSceneAsItWasAndOpenedOnesSaveAgain) {
  const std::filesystem::path folder = std::filesystem::path(KORVO3_SOURCE_DIR) / "fuzz/regressions/scene_file";
  std::vector<std::filesystem::path> inputs;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  const int liveBefore = Animatable::LiveCount();
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::ifstream in(input, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // Each input both ways: merged (its knob byte's clash answer) and opened.
    for (const std::uint8_t open : {0, 1}) {
      bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~1u) | open);
      FuzzSceneFile(TestHostCore(), bytes.data(), bytes.size());
    }
  }
  EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "a refused file leaves nothing it made behind";
}

}  // namespace
