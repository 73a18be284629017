/*
 * Tests the private profile (INI) functions against real files: lookup rules, truncation of single
 * strings and of double-NUL lists, integer parsing, and writes that edit a file while keeping the
 * untouched bytes. The fixture gives each test a fresh directory. Its helpers write and read raw
 * bytes and list the folder, which catches temporary files that were left behind. ListOf turns
 * bounded double-NUL output into strings, so a result can be compared as a whole. kIni is checked
 * in both CR LF and LF form so that line endings never change a lookup.
 */
#include "host/win/Profile.h"

#include "host/win/Path.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp creates the directory and rewrites the XXXXXX in place, so the pattern must be a
    // writable array.
    char pattern[] = "/tmp/korvo3-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }

  // nullopt tells "no file" apart from an empty file, which the write cases rely on.
  static std::optional<std::string> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Strings FolderEntries() const {
    Strings names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // Sorting makes the comparison independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// Reads a double-NUL list, never past `size` characters, so a list that lost its terminators shows as a failure
// instead of a read out of bounds.
Strings ListOf(const char* buf, DWORD size) {
  Strings items;
  DWORD at = 0;
  // For example, "ab\0c\0\0" gives {"ab", "c"}. The empty item that follows is the end of the
  // list.
  while (at < size && buf[at] != '\0') {
    const DWORD start = at;
    while (at < size && buf[at] != '\0') ++at;
    items.emplace_back(buf + start, at - start);
    // Steps over the NUL that ended the item.
    ++at;
  }
  return items;
}

// Every CR is dropped, including any that stands alone.
std::string Lf(const std::string& crlf) {
  std::string out;
  for (char c : crlf)
    if (c != '\r') out += c;
  return out;
}

// Covers quoting, blanks, case, duplicates, comments and the lines no section owns. Written with CR LF; the LF
// variant is derived from it, so every lookup runs against both.
const std::string kIni =
    "; leading comment\r\n"
    "orphan=before any section\r\n"
    "[Colors]\r\n"
    "  Red = 255  \r\n"
    "quoted=\"  spaced  \"\r\n"
    "single='x'\r\n"
    "mixed=\"a'\r\n"
    "empty=\r\n"
    "eq = a=b\r\n"
    "\r\n"
    "; comment inside\r\n"
    "  loose line  \r\n"
    "RED=second\r\n"
    "[colors]\r\n"
    "Green=1\r\n"
    "  [ Sizes ] trailing text\r\n"
    "Width=10\r\n"
    "[Empty]\r\n";

TEST_F(ProfileTest, StringLookupOnLfAndCrLfFiles) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* defaultValue;
    std::string expected;
  };
  const Case cases[] = {
      {"trimmed key and value", "Colors", "Red", "d", "255"},
      {"case-insensitive, first key wins", "COLORS", "red", "d", "255"},
      {"first section wins over a case twin", "colors", "Green", "d", "d"},
      {"double quotes removed, inner blanks kept", "Colors", "quoted", "d", "  spaced  "},
      {"single quotes removed", "Colors", "single", "d", "x"},
      {"unmatched quotes kept", "Colors", "mixed", "d", "\"a'"},
      {"present but empty is not the default", "Colors", "empty", "d", ""},
      {"value keeps later '='", "Colors", "eq", "d", "a=b"},
      {"header trimmed, text after ']' ignored", "sizes", "width", "d", "10"},
      {"line without '=' is no key", "Colors", "loose line", "d", "d"},
      {"lines before any section are not found", "Colors", "orphan", "d", "d"},
      {"missing key", "Colors", "Blue", "fallback", "fallback"},
      {"missing section", "Shapes", "Red", "fallback", "fallback"},
      {"null default reads as empty", "Shapes", "Red", nullptr, ""},
  };
  for (const std::string& bytes : {kIni, Lf(kIni)}) {
    const std::string path = Put("lookup.ini", bytes);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bytes == kIni ? " (CR LF)" : " (LF)"));
      char out[64];
      // Pre-filling with 'x' makes a missing terminator show up as trailing x characters in the
      // compared string.
      std::memset(out, 'x', sizeof out);
      const DWORD n = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, out, sizeof out, path.c_str());
      EXPECT_EQ(std::string(out), c.expected);
      EXPECT_EQ(n, c.expected.size());
    }
  }
  char out[16];
  // For a missing file the default is copied, and its length, 4, is returned.
  EXPECT_EQ(GetPrivateProfileStringA("Colors", "Red", "none", out, sizeof out, PathOf("absent.ini").c_str()), 4u);
  EXPECT_STREQ(out, "none");
}

TEST_F(ProfileTest, StringTruncationKeepsSizeMinusOne) {
  const std::string path = Put("t.ini", "[S]\r\nk=abcdef\r\n");
  struct Case {
    const char* key;
    DWORD size;
    std::string expected;
  };
  const Case cases[] = {
      {"k", 7, "abcdef"}, {"k", 6, "abcde"}, {"k", 1, ""}, {"missing", 4, "def"},  // default "default"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
    char out[16];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(GetPrivateProfileStringA("S", c.key, "default", out, c.size, path.c_str()), c.expected.size());
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_EQ(out[c.size], 'x') << "wrote past the buffer";
  }
  char untouched = 'x';
  // With size 0 nothing is written, not even a NUL.
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", &untouched, 0, path.c_str()), 0u);
  EXPECT_EQ(untouched, 'x');
}

TEST_F(ProfileTest, ListsAreDoubleNulTerminated) {
  const std::string path = Put("lists.ini", Lf(kIni));
  const Strings names = {"Colors", "colors", "Sizes", "Empty"};
  const Strings lines = {
      "Red=255", "quoted=\"  spaced  \"", "single='x'", "mixed=\"a'", "empty=", "eq=a=b", "loose line", "RED=second"};
  const Strings keys = {"Red", "quoted", "single", "mixed", "empty", "eq", "RED"};
  char buf[512];

  DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, path.c_str());
  EXPECT_EQ(ListOf(buf, sizeof buf), names);
  // "Colors\0" and "colors\0" are 7 characters each, and "Sizes\0" and "Empty\0" are 6 each. The
  // count leaves out the final NUL, which sits at buf[n].
  EXPECT_EQ(n, 7u + 7 + 6 + 6);
  EXPECT_EQ(buf[n], '\0');

  // A null section lists the section names, whatever the key.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, "ignored", "", buf, sizeof buf, path.c_str()), n);
  EXPECT_EQ(ListOf(buf, sizeof buf), names);

  // "COLORS" matches only the first section. Blanks around "=" are trimmed, comments and blank
  // lines are dropped, and "loose line" is kept.
  n = GetPrivateProfileSectionA("COLORS", buf, sizeof buf, path.c_str());
  EXPECT_EQ(ListOf(buf, sizeof buf), lines);
  EXPECT_EQ(buf[n], '\0');
  EXPECT_EQ(buf[n - 1], '\0');

  // A null key lists the keys only, so "loose line", which has no "=", is left out.
  GetPrivateProfileStringA("colors", nullptr, "", buf, sizeof buf, path.c_str());
  EXPECT_EQ(ListOf(buf, sizeof buf), keys);
}

TEST_F(ProfileTest, EmptyListsForMissingFileAndSection) {
  const std::string present = Put("p.ini", "[Empty]\r\n; only a comment\r\n");
  const std::string absent = PathOf("absent.ini");
  struct Case {
    const char* name;
    const std::string& path;
    DWORD (*call)(char*, DWORD, const char*);
  };
  const Case cases[] = {
      {"names of a missing file", absent,
       [](char* b, DWORD s, const char* p) { return GetPrivateProfileSectionNamesA(b, s, p); }},
      {"section of a missing file", absent,
       [](char* b, DWORD s, const char* p) { return GetPrivateProfileSectionA("Empty", b, s, p); }},
      {"section missing from the file", present,
       [](char* b, DWORD s, const char* p) { return GetPrivateProfileSectionA("Nope", b, s, p); }},
      {"section with only a comment", present,
       [](char* b, DWORD s, const char* p) { return GetPrivateProfileSectionA("empty", b, s, p); }},
      {"keys of a missing section", present,
       [](char* b, DWORD s, const char* p) { return GetPrivateProfileStringA("Nope", nullptr, "dflt", b, s, p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[4] = {'x', 'x', 'x', 'x'};
    // An empty list is two NULs, and the count is 0. The default "dflt" is not used when listing
    // keys.
    EXPECT_EQ(c.call(buf, sizeof buf, c.path.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
  }
}

// The list content of these calls is "alpha\0be\0" (9 characters) plus the final NUL.
TEST_F(ProfileTest, ListTruncationReturnsSizeMinusTwo) {
  const std::string path = Put("trunc.ini", "[alpha]\r\nalpha=\r\n[be]\r\nbe\r\n");
  struct Call {
    const char* name;
    DWORD (*call)(char*, DWORD, const char*);
  };
  const Call calls[] = {
      {"section names", [](char* b, DWORD s, const char* p) { return GetPrivateProfileSectionNamesA(b, s, p); }},
      {"section names via string",
       [](char* b, DWORD s, const char* p) { return GetPrivateProfileStringA(nullptr, nullptr, "", b, s, p); }},
  };
  struct Size {
    DWORD size;
    DWORD expected;
    Strings items;
  };
  // Trace for size 9: 7 characters fit before the two final NULs, giving "alpha\0b\0\0" and a
  // result of 7, which is size - 2. Size 2 holds only the two NULs, and size 1 holds one.
  const Size sizes[] = {
      {10, 9, {"alpha", "be"}},  // exact fit
      {9, 7, {"alpha", "b"}},    // one short: the cut name loses its last character
      {7, 5, {"alpha"}},        {2, 0, {}}, {1, 0, {}},
  };
  for (const Call& c : calls) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::string(c.name) + ", size " + std::to_string(s.size));
      char buf[16];
      std::memset(buf, 'x', sizeof buf);
      EXPECT_EQ(c.call(buf, s.size, path.c_str()), s.expected);
      // The byte just past the given size must still be 'x'.
      EXPECT_EQ(buf[s.size], 'x') << "wrote past the buffer";
      EXPECT_EQ(buf[s.size - 1], '\0');
      if (s.size >= 2) {
        EXPECT_EQ(buf[s.size - 2], '\0');
      }
      EXPECT_EQ(ListOf(buf, s.size), s.items);
    }
  }
  // The same rule for a section's lines and its keys: "alpha=\0" is 7 characters.
  char buf[8];
  EXPECT_EQ(GetPrivateProfileSectionA("alpha", buf, 8, path.c_str()), 7u);
  // Size 7 cuts "alpha=" to "alpha" and returns 5, which is size - 2 again.
  EXPECT_EQ(GetPrivateProfileSectionA("alpha", buf, 7, path.c_str()), 5u);
  EXPECT_EQ(ListOf(buf, 7), (Strings{"alpha"}));
  // Key listing in 6 bytes: "alph\0\0", returning 4.
  EXPECT_EQ(GetPrivateProfileStringA("alpha", nullptr, "", buf, 6, path.c_str()), 4u);
  EXPECT_EQ(ListOf(buf, 6), (Strings{"alph"}));
}

// A reader that grows its buffer by half while the result says "full" gets a long section whole.
TEST_F(ProfileTest, GrowthLoopReadsLongSectionWhole) {
  std::string file = "[Long]\r\n";
  Strings expected;
  for (int i = 0; i < 40; ++i) {
    expected.push_back("key" + std::to_string(i) + "=value number " + std::to_string(i));
    // The file puts blanks around "=". The expected lines have none, because the section read
    // trims them.
    file += "key" + std::to_string(i) + " = value number " + std::to_string(i) + "\r\n";
  }
  const std::string path = Put("long.ini", file);
  DWORD size = 256;
  std::vector<char> buf;
  int reads = 0;
  for (;;) {
    buf.assign(size, '\0');
    ++reads;
    // A result of size - 2 means the buffer was full. Lines of 20 or 22 characters with their
    // NULs, plus the final NUL, make 861. Sizes go 256, 384, 576, 864, so four reads finish the
    // section.
    if (GetPrivateProfileSectionA("Long", buf.data(), size, path.c_str()) != size - 2) break;
    size += size / 2;
  }
  EXPECT_EQ(ListOf(buf.data(), size), expected);
  EXPECT_GT(reads, 2);
}

TEST_F(ProfileTest, IntParsesLeadingInteger) {
  const std::string path = Put("int.ini",
                               "[N]\nplain=42\nneg=-17\nsuffix=12abc\nword=abc\nminus=-\nempty=\nblanks=  7  \n"
                               "quoted=\"5\"\nhuge=99999999999\ntiny=-99999999999\n");
  struct Case {
    const char* key;
    int expected;
  };
  // "empty" gives the default 77, not 0. Values out of range clamp to INT_MAX and INT_MIN. Quotes
  // are removed before parsing. The lookup uses "n", so sections match case-insensitively.
  const Case cases[] = {{"plain", 42},     {"neg", -17},      {"suffix", 12}, {"word", 0},
                        {"minus", 0},      {"empty", 77},     {"blanks", 7},  {"quoted", 5},
                        {"huge", INT_MAX}, {"tiny", INT_MIN}, {"missing", 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("n", c.key, 77, path.c_str())), c.expected);
  }
  // A missing file gives the default, even a negative one.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("N", "plain", -3, PathOf("absent.ini").c_str())), -3);
}

TEST_F(ProfileTest, WritesEditTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // no file when empty
    const char* section;
    const char* key;
    const char* value;
    std::optional<std::string> after;  // no file when empty
  };
  const std::string twoSections = "; head\n[A]\nx = 1\n; tail of A\n\n[B]\ny=2\n";
  // New and rewritten lines come out with CR LF. A new key goes after the section's last key,
  // before trailing comments. Deleting a section removes everything up to the next header.
  // Deleting something missing, or flushing with all nulls, still returns TRUE and changes
  // nothing.
  const Case cases[] = {
      {"creates file and section", std::nullopt, "Main", "k", "v", "[Main]\r\nk=v\r\n"},
      {"new section goes to the end; missing last line end added", "[A]\nx=1", "New", "k", "v",
       "[A]\r\nx=1\r\n[New]\r\nk=v\r\n"},
      {"replaces first match in place, keeps the file's key spelling", twoSections + "[a]\nX=3\n", "a", "X", "9",
       "; head\r\n[A]\r\nx=9\r\n; tail of A\r\n\r\n[B]\r\ny=2\r\n[a]\r\nX=3\r\n"},
      {"new key after the section's last entry", twoSections, "A", "z", "3",
       "; head\r\n[A]\r\nx = 1\r\nz=3\r\n; tail of A\r\n\r\n[B]\r\ny=2\r\n"},
      {"new key in an empty section", "[A]\n\n[B]\n", "A", "k", "v", "[A]\r\nk=v\r\n\r\n[B]\r\n"},
      {"new key in the last section", twoSections, "b", "k", "v",
       "; head\r\n[A]\r\nx = 1\r\n; tail of A\r\n\r\n[B]\r\ny=2\r\nk=v\r\n"},
      {"deletes a key", twoSections, "A", "X", nullptr, "; head\r\n[A]\r\n; tail of A\r\n\r\n[B]\r\ny=2\r\n"},
      {"deletes a section", twoSections, "a", nullptr, nullptr, "; head\r\n[B]\r\ny=2\r\n"},
      {"deleting a missing key leaves the bytes", twoSections, "A", "nope", nullptr, twoSections},
      {"deleting a missing section leaves the bytes", twoSections, "C", nullptr, nullptr, twoSections},
      {"deleting from a missing file creates nothing", std::nullopt, "A", "x", nullptr, std::nullopt},
      {"flush does nothing", std::nullopt, nullptr, nullptr, nullptr, std::nullopt},
      {"bytes of untouched lines survive; CR alone is no line end", "[A]\r\n  odd\tline \r\nk=1\rk\n", "A", "n", "2",
       "[A]\r\n  odd\tline \r\nk=1\rk\r\nn=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("w.ini");
    // Each case starts from "no file", so the outcome of one case cannot reach the next.
    fs::remove(path);
    if (c.before) Put("w.ini", *c.before);
    EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()), TRUE);
    EXPECT_EQ(Bytes(path), c.after);
    // Any temporary file used for the write must be gone, leaving only the target, or nothing at
    // all.
    EXPECT_EQ(FolderEntries(), c.after ? Strings{"w.ini"} : Strings{}) << "temporary file left behind";
  }
}

TEST_F(ProfileTest, WrittenValuesReadBackThroughWindowsPaths) {
  // Backslashes and the doubled separator must resolve to dir_/sub/store.ini.
  const std::string winPath = dir_ + "\\sub\\\\store.ini";
  fs::create_directory(PathOf("sub"));
  ASSERT_EQ(WritePrivateProfileStringA("Preset", "Name", "my brush", winPath.c_str()), TRUE);
  ASSERT_EQ(WritePrivateProfileStringA("Preset", "Size", "12", winPath.c_str()), TRUE);
  // A different case matches the existing key, and the file keeps "Name" as first written.
  ASSERT_EQ(WritePrivateProfileStringA("preset", "name", "renamed", winPath.c_str()), TRUE);
  EXPECT_EQ(Bytes(PathOf("sub/store.ini")), "[Preset]\r\nName=renamed\r\nSize=12\r\n");
  char out[32];
  EXPECT_EQ(GetPrivateProfileStringA("PRESET", "NAME", "", out, sizeof out, winPath.c_str()), 7u);
  EXPECT_STREQ(out, "renamed");
  EXPECT_EQ(GetPrivateProfileIntA("Preset", "Size", 0, winPath.c_str()), 12u);
}

TEST_F(ProfileTest, WriteFailuresReturnFalseAndKeepTheFile) {
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", PathOf("no-such-folder/x.ini").c_str()), FALSE);
  EXPECT_FALSE(fs::exists(PathOf("no-such-folder")));
  // A null section with a key is refused, unlike an all-null flush, which succeeds.
  EXPECT_EQ(WritePrivateProfileStringA(nullptr, "k", "v", PathOf("x.ini").c_str()), FALSE);
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", nullptr), FALSE);

  // A target that cannot be read cannot be rewritten without losing what it holds.
  fs::create_directory(PathOf("dir.ini"));
  // The directory cannot be read as a file, so the write is refused and the directory is left
  // alone.
  EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", PathOf("dir.ini").c_str()), FALSE);
  EXPECT_TRUE(fs::is_directory(PathOf("dir.ini")));

  // A write that runs out of space part way: the file-size limit holds for root as well, so this fails for real
  // wherever the test runs.
  const std::string original = "[S]\nk=old\n";
  const std::string path = Put("full.ini", original);
  const std::string bigValue(64 * 1024, 'v');
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  // Ignoring SIGXFSZ makes the oversized write fail with an error instead of ending the process.
  // The limit is restored before the handler, so no signal arrives unhandled.
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const BOOL result = WritePrivateProfileStringA("S", "k", bigValue.c_str(), path.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(Bytes(path), original);
  // The failed write must leave neither a partial file nor a temporary one.
  EXPECT_EQ(FolderEntries(), (Strings{"dir.ini", "full.ini"})) << "temporary file left behind";
}

TEST(ProfilePathTest, NormalizeWinPathUsesSlashes) {
  EXPECT_EQ(NormalizeWinPath(nullptr), "");
  EXPECT_EQ(NormalizeWinPath(""), "");
  // Backslashes become slashes and repeated separators collapse into one.
  EXPECT_EQ(NormalizeWinPath("C:\\data\\\\file.ini"), "C:/data/file.ini");
  EXPECT_EQ(NormalizeWinPath("/tmp/settings/\\korvo3.ini"), "/tmp/settings/korvo3.ini");
  EXPECT_EQ(NormalizeWinPath("relative/name"), "relative/name");
}

}  // namespace
