// The settings folder and the string table.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "host/win/Module.h"
#include "tests/core/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

TEST(SettingsFolder, IsTheKorvo3FolderOfTheMakerFolderWithItsSeparator) {
  const std::string root = std::getenv("KORVO3_COMMON_DOCUMENTS");
  EXPECT_EQ(std::string(GetMakerFolder()), root + "/VELTRA");
  const std::string folder = GetSettingsFolder();
  EXPECT_EQ(folder, root + "/VELTRA/Korvo3/");
  EXPECT_TRUE(fs::is_directory(folder));

  // A file is addressed through the folder and a literal with its own separator; the doubled one reads as one.
  const std::string path = folder + kFileStrokeIni;
  EXPECT_EQ(path, root + "/VELTRA/Korvo3//korvo3_stroke.ini");
  { std::ofstream(path) << "[StrokeColorRange]\r\n"; }
  EXPECT_TRUE(fs::exists(root + "/VELTRA/Korvo3/korvo3_stroke.ini"));
  fs::remove(path);
}

TEST(SettingsFolder, IsComputedAndCreatedOnlyOnce) {
  const char* first = GetSettingsFolder();
  const std::string folder = first;
  fs::remove_all(folder);
  const char* second = GetSettingsFolder();
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::string(second), folder);
  EXPECT_FALSE(fs::exists(folder)) << "the second call created the folder again";
  fs::create_directories(folder);  // for the tests that follow
}

TEST(SettingsFolderDeathTest, StaysEmptyWithoutACommonDocumentsFolder) {
  // A fresh process that cannot name the folder: nothing is built from an unset path, so no store can end up at
  // the file-system root.
  // The child runs the whole start-up again in this environment ("threadsafe" re-executes the test program).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* names[] = {"KORVO3_COMMON_DOCUMENTS", "XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    setenv(name, "", 1);
  }
  EXPECT_EXIT(std::exit(GetMakerFolder()[0] == '\0' && GetSettingsFolder()[0] == '\0' ? 0 : 1),
              testing::ExitedWithCode(0), "");
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

const ResString kTestStrings[] = {
    {1, "first"},
    {2, "second"},
    {3, ""},
    {4,
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"},
};
const ModuleResources kTestResources = {kTestStrings, 4, nullptr, 0, nullptr, 0, nullptr, 0};

// Swaps in a module with the strings above for one test.
class StringTable : public testing::Test {
 protected:
  void SetUp() override {
    module_ = RegisterModule("strings", &kTestResources);
    SetLibInstance(module_);
  }
  void TearDown() override {
    SetLibInstance(TestLibInstance());
    UnregisterModule(module_);
  }
  HINSTANCE module_ = nullptr;
};

TEST_F(StringTable, EachLoadOverwritesTheSharedBuffer) {
  const char* first = LoadResString(1);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "first");
  const char* second = LoadResString(2);
  EXPECT_EQ(second, first);
  EXPECT_STREQ(first, "second");
}

TEST_F(StringTable, MissingOrEmptyEntryGivesNullAndKeepsTheBuffer) {
  const char* kept = LoadResString(1);
  EXPECT_EQ(LoadResString(99), nullptr);
  EXPECT_EQ(LoadResString(3), nullptr);
  EXPECT_STREQ(kept, "first");
}

TEST_F(StringTable, LongEntryIsCutAt255Characters) {
  const char* text = LoadResString(4);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string(kTestStrings[3].text).substr(0, 255));
}

TEST_F(StringTable, NothingLoadsBeforeTheModuleHandleIsSet) {
  const char* kept = LoadResString(1);
  SetLibInstance(nullptr);
  EXPECT_EQ(LoadResString(2), nullptr);
  EXPECT_STREQ(kept, "first");
}

}  // namespace
