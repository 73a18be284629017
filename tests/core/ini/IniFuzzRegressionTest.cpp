// Every input the ini fuzz target ever stopped at (fuzz/regressions/ini_reader), replayed through its checks of the
// in-memory store and of the host's profile functions reading the same bytes as a file: a crash, a sanitizer
// report or a failed check fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/IniStoreFuzz.h"

namespace {

TEST(IniFuzzRegressions, StoreAndProfileReadersKeepTheirPromisesOnEveryInput) {
  const std::filesystem::path folder = std::filesystem::path(KORVO3_SOURCE_DIR) / "fuzz/regressions/ini_reader";
  std::vector<std::filesystem::path> inputs;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  EXPECT_FALSE(inputs.empty());
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / "korvo3-ini-fuzz-replay.ini";
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemIniHandler store;
    FuzzIniStore(bytes, store);
    EXPECT_GT(store.GetSectionCount(), 0);
    std::ofstream(copy, std::ios::binary) << bytes;
    FuzzProfileFile(copy.string().c_str());
  }
  std::filesystem::remove(copy);
}

}  // namespace
