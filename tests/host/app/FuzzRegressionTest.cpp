// Every input the fuzzers of the scene reader and the OBJ reader ever broke a promise with (fuzz/regressions),
// replayed through the same checks: a crash, a sanitizer report or a failed check fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/ObjReaderFuzz.h"
#include "fuzz/SceneReaderFuzz.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"

namespace {

std::vector<std::filesystem::path> Inputs(const char* folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KORVO3_FUZZ_REGRESSIONS) / folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressions, SceneReaderInputs) {
  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  core.SetQuietMode(true);
  SetCOREInterface(&core);
  const std::vector<std::filesystem::path> inputs = Inputs("scene_reader");
  EXPECT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::vector<std::uint8_t> bytes = Bytes(input);
    FuzzSceneReader(directory, KORVO3_SCENES_DIR, bytes.data(), bytes.size());
  }
  SetCOREInterface(nullptr);
}

TEST(FuzzRegressions, ObjReaderInputs) {
  const std::vector<std::filesystem::path> inputs = Inputs("obj_reader");
  EXPECT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::vector<std::uint8_t> bytes = Bytes(input);
    FuzzObjReader(bytes.data(), bytes.size());
  }
}

}  // namespace
