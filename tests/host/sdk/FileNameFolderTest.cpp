// File names as a scene file keeps them: written relative to the file's folder, and read back beside the file when
// they are there, else as stored (files saved before names were kept relative to them).

#include "host/sdk/FileNameFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/sdk/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Each case builds its own FileNameFolder and calls ToWrite once; SCOPED_TRACE labels a failure
// with the case name. In the "dots taken out" case, "/a/b/./m/../x.obj" collapses to "/a/b/x.obj",
// which sits directly in "/a/b/" and so is written as "x.obj".
TEST(FileNameFolderTest, NamesAreWrittenRelativeToTheFilesFolder) {
  // The working folder is read at run time so that a relative given name can be tested against an
  // absolute folder: "scenes/meshes/x.obj" lies under cwd, and from cwd + "/out" it is expected as
  // "../scenes/meshes/x.obj".
  const std::string cwd = fs::current_path().string();
  const struct {
    const char* name;
    std::string folder;
    std::string given;
    std::string written;
  } kCases[] = {
      {"below the folder", "/a/b", "/a/b/meshes/x.obj", "meshes/x.obj"},
      {"beside it", "/a/b", "/a/c/x.obj", "../c/x.obj"},
      {"relative to the working folder", cwd + "/out", "scenes/meshes/x.obj", "../scenes/meshes/x.obj"},
      {"dots taken out", "/a/b/", "/a/b/./m/../x.obj", "x.obj"},
      {"no name", "/a/b", "", ""},
      {"no folder", "", "scenes/x.obj", "scenes/x.obj"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileNameFolder(c.folder).ToWrite(c.given), c.written);
  }
}

class FileNameFolderReadTest : public testfiles::TempDirTest {};

// Only saved/meshes/x.obj is written to disk, so a stored name is expected to resolve beside the
// file only when that file exists. "scenes/meshes/y.obj" names no file and comes back unchanged,
// as do an absolute name, an empty name and any name read with an empty folder.
TEST_F(FileNameFolderReadTest, ANameIsTakenBesideTheFileWhereItIsThereElseAsStored) {
  fs::create_directories(dir / "saved" / "meshes");
  std::ofstream(dir / "saved" / "meshes" / "x.obj") << "v 0 0 0\n";
  const std::string saved = (dir / "saved").string();
  const std::string absolute = (dir / "elsewhere.obj").string();
  const struct {
    const char* name;
    std::string folder;
    std::string stored;
    std::string read;
  } kCases[] = {
      {"beside the file", saved, "meshes/x.obj", (dir / "saved" / "meshes" / "x.obj").string()},
      {"climbing out of it", (dir / "saved" / "meshes").string(), "../meshes/x.obj",
       (dir / "saved" / "meshes" / "x.obj").string()},
      {"not beside it: as stored", saved, "scenes/meshes/y.obj", "scenes/meshes/y.obj"},
      {"absolute", saved, absolute, absolute},
      {"no name", saved, "", ""},
      {"no folder", "", "meshes/x.obj", "meshes/x.obj"},
  };
  // The "climbing out of it" case reaches the same file from saved/meshes through
  // "../meshes/x.obj", so the expected result is the joined path to the real file.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileNameFolder(c.folder).FromRead(c.stored), c.read);
  }
}

}  // namespace
