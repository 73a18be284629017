#pragma once
// A scratch folder for the ini tests, removed with everything in it when the test ends, and helpers to read and
// plant files there.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

class IniTestFolder {
 public:
  IniTestFolder() {
    char pattern[] = "/tmp/korvo3-ini-XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    EXPECT_FALSE(dir_.empty()) << "no scratch folder";
  }
  ~IniTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  IniTestFolder(const IniTestFolder&) = delete;
  IniTestFolder& operator=(const IniTestFolder&) = delete;

  // The folder with its closing separator, as the settings folder is handed out.
  std::string Folder() const { return dir_ + "/"; }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }

  static std::optional<std::string> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  int EntryCount() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }

 private:
  std::string dir_;
};
