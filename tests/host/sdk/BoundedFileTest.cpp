// ReadBoundedFile, which the readers of the host and the plug-in go through: a regular file is read whole; a
// missing one is told apart from one that cannot be read; devices, folders and FIFOs are refused before a byte is
// read (none of them can hang the reader or feed it for ever); and nothing larger than the bound is held.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "host/sdk/FileKind.h"
#include "tests/host/sdk/TestFiles.h"

namespace {

class BoundedFileTest : public testfiles::TempDirTest {};

TEST_F(BoundedFileTest, ReadsRegularFilesWholeAndRefusesTheRest) {
  const std::string file = (dir / "a.ini").string();
  std::ofstream(file, std::ios::binary) << "[A]\r\nkey = 1\r\n";
  const std::string zero = (dir / "zero.ini").string();
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string fifo = (dir / "pipe.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir / "link.ini").string();
  std::filesystem::create_symlink(file, link);

  struct Case {
    std::string path;
    FileRead read;
    const char* why;
    std::string bytes;
  } cases[] = {
      {file, FileRead::kOk, "", "[A]\r\nkey = 1\r\n"},
      {link, FileRead::kOk, "", "[A]\r\nkey = 1\r\n"},  // a link is followed
      {(dir / "none.ini").string(), FileRead::kMissing, "no such file", ""},
      {(dir / "none" / "a.ini").string(), FileRead::kMissing, "no such file", ""},
      {zero, FileRead::kFailed, "is a device, not a file", ""},
      {"/dev/urandom", FileRead::kFailed, "is a device, not a file", ""},
      {fifo, FileRead::kFailed, "is a FIFO, not a file", ""},  // no writer: reading would wait for ever
      {dir.string(), FileRead::kFailed, "is a folder", ""},
      {"", FileRead::kFailed, "cannot be opened: no file given", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes = "left over", why;
    EXPECT_EQ(ReadBoundedFile(c.path, 1024, bytes, &why), c.read);
    EXPECT_EQ(bytes, c.bytes);
    if (c.read != FileRead::kOk) {
      EXPECT_EQ(why, c.why);
    }
  }
}

TEST_F(BoundedFileTest, NothingLargerThanTheBoundIsRead) {
  const std::string file = (dir / "big.txt").string();
  std::ofstream(file, std::ios::binary) << std::string(3000, 'x');
  std::string bytes, why;
  EXPECT_EQ(ReadBoundedFile(file, 3000, bytes, &why), FileRead::kOk);
  EXPECT_EQ(bytes.size(), 3000u);
  EXPECT_EQ(ReadBoundedFile(file, 2999, bytes, &why), FileRead::kFailed);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(why, "is larger than 2999 bytes, more than such a file may hold");
  EXPECT_EQ(ReadBoundedFile(file, 1024, bytes, &why), FileRead::kFailed);
  EXPECT_EQ(why, "is larger than 1 KiB, more than such a file may hold");
}

}  // namespace
