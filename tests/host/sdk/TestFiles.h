#pragma once
// File helpers for tests that write through byte sinks: a fresh temporary folder per test, and a sink that fails
// part way.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sdk/ChunkIO.h"

namespace testfiles {

// Passes the first `limit` bytes on to the sink it wraps, then fails, as a full disk would.
class FailingSink : public ByteSink {
 public:
  FailingSink(ByteSink& inner, std::size_t limit) : inner_(inner), limit_(limit) {}
  bool Write(const void* p, std::size_t n) override {
    const std::size_t pass = std::min(n, limit_);
    limit_ -= pass;
    return inner_.Write(p, pass) && pass == n;
  }
  bool Commit() override { return inner_.Commit(); }

 private:
  ByteSink& inner_;
  std::size_t limit_;
};

// A fixture with its own empty folder `dir`, removed after the test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvo3-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in `dir`, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir;
};

}  // namespace testfiles
