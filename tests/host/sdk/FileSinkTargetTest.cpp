// What the file writer keeps of a target the user set up: a read-only file, a device or a FIFO is refused and left
// as it was; a symbolic link is written through to its file; a replaced file keeps its permissions.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sdk/ChunkIO.h"
#include "tests/host/sdk/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class FileSinkTargetTest : public testfiles::TempDirTest {
 protected:
  // Writes text through a FileSink; the sink's error when it failed, else "".
  static std::string Save(const fs::path& path, const std::string& text) {
    FileSink sink(path.string());
    if (sink.Write(text.data(), text.size()) && sink.Commit()) return "";
    return sink.Error().empty() ? "failed without a reason" : sink.Error();
  }
  static Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
  static fs::perms Mode(const fs::path& path) { return fs::status(path).permissions(); }
};

TEST_F(FileSinkTargetTest, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  // The mode itself makes the file read-only, so the check holds for root too, who could write it anyway.
  const fs::path path = dir / "lines.kv3";
  std::ofstream(path) << "kept";
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string error = Save(path, "new");
  EXPECT_NE(error.find("cannot replace " + path.string() + ": it is read-only"), std::string::npos) << error;
  EXPECT_EQ(FileBytes(path), BytesOf("kept"));
  EXPECT_EQ(Mode(path), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Entries(), std::vector<std::string>{"lines.kv3"}) << "no temporary file is left";
}

TEST_F(FileSinkTargetTest, AnotherUsersFileIsRefusedThoughTheFolderIsOpenToAll) {
  // Renaming over a file needs rights to its folder only: without a check, a user could replace any file of a folder
  // open to all. Arranging another user's file takes root, whose child process then becomes an unprivileged user.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user to try this on";
  fs::permissions(dir, fs::perms::all);
  const fs::path path = dir / "scene.bin";
  std::ofstream(path) << "root's";
  fs::permissions(path,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EXIT(
      {
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(3);
        const std::string error = Save(path, "nobody's");
        std::_Exit(error.find("it is read-only") != std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(FileBytes(path), BytesOf("root's"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"scene.bin"});
}

TEST_F(FileSinkTargetTest, DevicesFifosAndFoldersAreRefusedAndLeftAsTheyWere) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  fs::create_symlink("/dev/null", dir / "to-device");
  struct Case {
    const char* name;
    fs::path path;
    const char* kind;
  };
  // A device of the test's own where the system lets it make one (a writer that got this wrong on /dev/null itself
  // would replace the machine's); a link to /dev/null is safe either way, as a wrong writer replaces the link.
  std::vector<Case> cases = {
      {"a link to a device", dir / "to-device", "a device"},
      {"a FIFO", fifo, "a FIFO"},
      {"a folder", dir / "folder", "a folder"},
  };
  if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    cases.push_back({"a character device", dir / "null", "a device"});
  } else {
    std::printf("no device node of the test's own (%s): only the link to one is tried\n", std::strerror(errno));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::file_type before = fs::status(c.path).type();
    const std::string error = Save(c.path, "new");
    EXPECT_NE(error.find(std::string("it is ") + c.kind + ", not a regular file"), std::string::npos) << error;
    EXPECT_EQ(fs::status(c.path).type(), before);
  }
  EXPECT_TRUE(fs::is_symlink(dir / "to-device"));
  std::vector<std::string> expected = {"folder", "pipe", "to-device"};
  if (fs::exists(dir / "null")) expected.insert(expected.begin() + 1, "null");
  EXPECT_EQ(Entries(), expected) << "no temporary file is left";
}

TEST_F(FileSinkTargetTest, ALinkIsWrittenThroughToItsFile) {
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "links");
  std::ofstream(dir / "real" / "lines.eps") << "old";
  struct Case {
    const char* name;
    fs::path link;
    fs::path target;  // what the link is made to hold
    fs::path file;    // the file the write must reach
  };
  const Case cases[] = {
      {"an absolute link", dir / "links" / "abs.eps", dir / "real" / "lines.eps", dir / "real" / "lines.eps"},
      {"a relative link, from the link's folder", dir / "links" / "rel.eps", "../real/lines.eps",
       dir / "real" / "lines.eps"},
      {"a link to a link", dir / "links" / "twice.eps", "abs.eps", dir / "real" / "lines.eps"},
      {"a dangling link makes the file it names", dir / "links" / "new.eps", "../real/new.eps",
       dir / "real" / "new.eps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(c.target, c.link);
    const std::string text = std::string("through ") + c.name;
    EXPECT_EQ(Save(c.link, text), "");
    EXPECT_TRUE(fs::is_symlink(c.link)) << "the link was replaced by a file";
    EXPECT_EQ(fs::read_symlink(c.link), c.target);
    EXPECT_EQ(FileBytes(c.file), BytesOf(text));
  }
  std::vector<std::string> real;
  for (const auto& e : fs::directory_iterator(dir / "real")) real.push_back(e.path().filename().string());
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"lines.eps", "new.eps"})) << "no temporary file is left";

  // A loop of links never ends: an error, and nothing is made.
  fs::create_symlink("loop-b", dir / "links" / "loop-a");
  fs::create_symlink("loop-a", dir / "links" / "loop-b");
  EXPECT_NE(Save(dir / "links" / "loop-a", "x"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "links" / "loop-a"));
}

TEST_F(FileSinkTargetTest, AReplacedFileKeepsItsPermissions) {
  using P = fs::perms;
  const P modes[] = {P::owner_read | P::owner_write,
                     P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read,
                     P::owner_all | P::group_read | P::group_exec};
  for (P mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    const fs::path path = dir / "presets.ini";
    std::ofstream(path) << "old";
    fs::permissions(path, mode);
    EXPECT_EQ(Save(path, "new"), "");
    EXPECT_EQ(FileBytes(path), BytesOf("new"));
    EXPECT_EQ(Mode(path), mode);
  }
  // A new file gets the usual permissions: what the umask leaves of 0666.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Save(dir / "fresh.ini", "new"), "");
  EXPECT_EQ(static_cast<mode_t>(Mode(dir / "fresh.ini")), 0666 & ~mask);
}

}  // namespace
