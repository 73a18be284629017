/*
 * Tests the ini stores: the file store IniHandler, which joins a folder and a file name into one
 * path and goes to the file on every read and write; IniFileSnapshot, which keeps a store's
 * answers from the moment it is made; the typed reads and writes, which behave the same on the
 * file store and on MemIniHandler; FormatFixed6; and the text parsers. The file tests work inside
 * an IniTestFolder and check the bytes on disk. The typed tests run once for each store kind,
 * chosen by a bool parameter. For their duration they install their own HostCore as the core
 * interface, so node names are looked up in that core's scene.
 */
#include "core/ini/IniHandler.h"

#include "core/ini/MemIniHandler.h"
#include "host/app/HostCore.h"
#include "host/sdk/INode.h"
#include "tests/core/ini/IniTestFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

// Folder and name are joined exactly as given, so both separators stay. If either part is empty or
// null, or the joined path does not fit kIniPathSize with its terminator, SetPath returns false
// and leaves the path empty instead of cutting it.
TEST(IniHandlerPathTest, PathsAreJoinedOrRefusedNeverCut) {
  IniHandler h("/tmp/settings/", "/korvo3_stroke.ini");
  EXPECT_STREQ(h.GetPath(), "/tmp/settings//korvo3_stroke.ini");
  EXPECT_FALSE(h.SetPath("", "/korvo3_stroke.ini")) << "an unknown settings folder gives no path";
  EXPECT_STREQ(h.GetPath(), "");
  EXPECT_FALSE(h.SetPath(nullptr, "x.ini"));
  EXPECT_FALSE(h.SetPath("/tmp/", nullptr));
  // kIniPathSize-5 characters plus the 6 of "/b.ini" make kIniPathSize+1 characters, which is past
  // the limit, so the join is refused.
  const std::string longFolder(kIniPathSize - 5, 'a');
  EXPECT_FALSE(h.SetPath(longFolder.c_str(), "/b.ini"));
  EXPECT_STREQ(h.GetPath(), "");
  // The one-argument form takes a whole path. kIniPathSize characters leave no room for the
  // terminator, while kIniPathSize-1 just fit.
  EXPECT_FALSE(h.SetPath(std::string(kIniPathSize, 'p').c_str()));
  EXPECT_TRUE(h.SetPath(std::string(kIniPathSize - 1, 'p').c_str()));
  EXPECT_EQ(std::strlen(h.GetPath()), static_cast<size_t>(kIniPathSize - 1));
}

// An empty folder leaves the store without a path. Write and Read then return 0, Read still
// empties the caller's buffer, and nothing is created in the folder.
TEST(IniHandlerPathTest, AStoreWithoutPathReadsAndWritesNothing) {
  IniTestFolder folder;
  IniHandler h("", "/korvo3_stroke.ini");
  char out[16] = "untouched";
  EXPECT_EQ(h.Write("S", "k", "v"), 0);
  EXPECT_EQ(h.Read("S", "k", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(folder.EntryCount(), 0);
}

// Each test gets a store on defaults.ini in its own IniTestFolder. The file does not exist until
// something writes it.
class FileIniHandlerTest : public ::testing::Test {
 protected:
  IniTestFolder folder;
  IniHandler store{folder.Folder().c_str(), "/defaults.ini"};
};

TEST_F(FileIniHandlerTest, EveryCallGoesToTheFile) {
  char out[kIniTextSize];
  EXPECT_EQ(store.Read("S", "k", out, sizeof out), 0) << "missing file";
  EXPECT_STREQ(out, "");
  ASSERT_EQ(store.Write("StrokeBasic", "strokeSize", "16.000000"), 1);
  // The first write creates both section and key, with CRLF line ends and no spaces around '='.
  EXPECT_EQ(folder.Bytes(folder.PathOf("defaults.ini")), "[StrokeBasic]\r\nstrokeSize=16.000000\r\n");

  // A second store on the same file sees the value at once, and a change made behind its back too.
  IniHandler other(folder.Folder().c_str(), "/defaults.ini");
  ASSERT_EQ(other.Read("StrokeBasic", "strokeSize", out, sizeof out), 1);
  EXPECT_STREQ(out, "16.000000");
  // Put replaces the file with LF line ends and spaces around '='. Reads trim the spaces, so
  // "strokeSize = 3" reads as "3", and a key with nothing after '=' counts as missing.
  folder.Put("defaults.ini", "[StrokeBasic]\nstrokeSize = 3\nempty=\n");
  ASSERT_EQ(store.Read("StrokeBasic", "strokeSize", out, sizeof out), 1);
  EXPECT_STREQ(out, "3");
  EXPECT_EQ(store.Read("StrokeBasic", "empty", out, sizeof out), 0) << "an empty value is not a value";
  EXPECT_EQ(store.Read("Other", "strokeSize", out, sizeof out), 0);

  // Reads never pass the caller's buffer.
  char small[4] = {'x', 'x', 'x', 'x'};
  folder.Put("defaults.ini", "[S]\nk=123456789\n");
  // A size of 3 holds two characters plus the terminator. small[3] stays 'x', so nothing past the
  // given size is touched, and a size of 0 reads nothing and returns 0.
  EXPECT_EQ(store.Read("S", "k", small, 3), 1);
  EXPECT_STREQ(small, "12");
  EXPECT_EQ(small[3], 'x');
  EXPECT_EQ(store.Read("S", "k", small, 0), 0);

  // A node name with a line break must not write a section of its own into the file.
  EXPECT_EQ(store.Write("S", "node", "Box\r\n[Injected]\r\nk=v"), 0);
  // A section containing ']', a key containing '=', and a null section or key are refused too. The
  // byte check below proves that none of the refused writes reached the file.
  EXPECT_EQ(store.Write("S]", "k", "v"), 0);
  EXPECT_EQ(store.Write("S", "k=", "v"), 0);
  EXPECT_EQ(store.Write(nullptr, "k", "v"), 0);
  EXPECT_EQ(store.Write("S", nullptr, "v"), 0) << "would delete the section";
  EXPECT_EQ(folder.Bytes(folder.PathOf("defaults.ini")), "[S]\nk=123456789\n");

  // A folder that does not exist makes Write return 0.
  IniHandler nowhere((folder.Folder() + "missing/").c_str(), "/x.ini");
  EXPECT_EQ(nowhere.Write("S", "k", "v"), 0) << "a folder that does not exist";
}

// A snapshot answers as the store answered when it was made, whatever happens to the file after.
TEST_F(FileIniHandlerTest, ASnapshotAnswersAsTheStoreDidWhenItWasMade) {
  // The file has two spellings of one section, "[Curve]" and "[curve]". Both "Curve" and
  // "CURVE"/"NUM" read num=3 below, so lookups ignore case and the first matching section answers.
  // Surrounding quotes are stripped from "0.5".
  folder.Put("defaults.ini", "[Curve]\nnum = 3\nQuoted=\"0.5\"\nempty=\n[curve]\nnum=9\n");
  // The snapshot reads the file here. The Put right after it changes num to 4, which only the live
  // store sees.
  IniFileSnapshot snapshot(store);
  folder.Put("defaults.ini", "[Curve]\nnum=4\n");
  char out[kIniTextSize];
  char fromStore[kIniTextSize];
  const struct {
    const char* section;
    const char* key;
    int found;
    const char* text;
  } asked[] = {{"Curve", "num", 1, "3"},        {"CURVE", "NUM", 1, "3"}, {"Curve", "Quoted", 1, "0.5"},
               {"Curve", "empty", 0, ""},       {"Curve", "none", 0, ""}, {"Other", "num", 0, ""},
               {nullptr, "num", 0, ""},         {"Curve", nullptr, 0, ""}};
  // Each row gives the expected return and text. A missing key or section, or a null section or
  // key, returns 0 and leaves the buffer empty.
  for (const auto& a : asked) {
    EXPECT_EQ(snapshot.Read(a.section, a.key, out, sizeof out), a.found) << (a.key ? a.key : "(null)");
    EXPECT_STREQ(out, a.text);
  }
  int n = 0;
  EXPECT_EQ(snapshot.ReadInt("Curve", "num", n), 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(store.Read("Curve", "num", fromStore, sizeof fromStore), 1);
  EXPECT_STREQ(fromStore, "4") << "the store itself sees the file as it is now";

  // A snapshot's Write returns 0, and the file still holds what the second Put wrote.
  EXPECT_EQ(snapshot.Write("Curve", "num", "5"), 0) << "a snapshot writes nothing";
  EXPECT_EQ(folder.Bytes(folder.PathOf("defaults.ini")), "[Curve]\nnum=4\n");

  // Without a file, or without a path, every value is missing.
  std::remove(folder.PathOf("defaults.ini").c_str());
  // Neither a snapshot of a store whose file was just removed nor one of a pathless store passed
  // as a temporary holds any value. The pathless one also reports an empty path.
  IniFileSnapshot missing(store);
  EXPECT_EQ(missing.Read("Curve", "num", out, sizeof out), 0);
  IniFileSnapshot pathless{IniHandler("", "/x.ini")};
  EXPECT_EQ(pathless.Read("Curve", "num", out, sizeof out), 0);
  EXPECT_STREQ(pathless.GetPath(), "");
}

// The typed operations behave the same on both store kinds.
class TypedIniTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the store: true gives a MemIniHandler, false a file store on typed.ini.
  // The previous core interface is saved and this fixture's core installed, so node names resolve
  // in its scene; TearDown restores the previous one.
  void SetUp() override {
    if (GetParam())
      store = std::make_unique<MemIniHandler>();
    else
      store = std::make_unique<IniHandler>(folder.Folder().c_str(), "/typed.ini");
    previous = GetCOREInterface7();
    SetCOREInterface(&core);
  }
  void TearDown() override { SetCOREInterface(previous); }
  Interface7* previous = nullptr;
  // Reads from section "S" and relies on Read emptying the buffer on a miss, so a missing key
  // gives "".
  std::string Text(const char* key) {
    char out[kIniTextSize];
    store->Read("S", key, out, sizeof out);
    return out;
  }

  IniTestFolder folder;
  std::unique_ptr<IniHandler> store;
  ClassDirectory directory;
  // core is built over directory, which is why directory is declared first and so constructed
  // first.
  HostCore core{directory};
};

TEST_P(TypedIniTest, WritesUseTheStoredFormats) {
  auto* node = new INode;
  node->SetName("Light 01");
  core.GetRootNode()->AttachChild(node);

  // Ints are written in decimal, floats with six decimals, colours as three such floats separated
  // by spaces, and nodes by name.
  EXPECT_EQ(store->WriteInt("S", "grooveNum", -5), 1);
  EXPECT_EQ(store->WriteFloat("S", "size", 16.0f), 1);
  EXPECT_EQ(store->WriteColor("S", "color", Color(0, 0.5f, 1)), 1);
  EXPECT_EQ(store->WriteNodeName("S", "node", node), 1);
  // A null node returns 1 but writes no key, as the Read of "none" shows.
  EXPECT_EQ(store->WriteNodeName("S", "none", nullptr), 1);
  // The super class ID goes to the fixed key "SClass_ID" in decimal, 0xC10 giving 3088. The class
  // ID goes to "Class_ID" as two unsigned decimals: 0x20101757 is 537925463 and 0x081401A0 is
  // 135528864.
  EXPECT_EQ(store->WriteSuperClassID("S", 0xC10), 1);
  EXPECT_EQ(store->WriteClassID("S", Class_ID(0x20101757, 0x081401A0)), 1);
  EXPECT_EQ(Text("grooveNum"), "-5");
  EXPECT_EQ(Text("size"), "16.000000");
  EXPECT_EQ(Text("color"), "0.000000 0.500000 1.000000");
  EXPECT_EQ(Text("node"), "Light 01");
  char out[kIniTextSize];
  EXPECT_EQ(store->Read("S", "none", out, sizeof out), 0) << "a null node writes no key";
  EXPECT_EQ(Text("SClass_ID"), "3088");
  EXPECT_EQ(Text("Class_ID"), "537925463 135528864");

  int i = 0;
  float f = 0;
  SClass_ID sc = 0;
  EXPECT_EQ(store->ReadInt("S", "grooveNum", i), 1);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(store->ReadFloat("S", "size", f), 1);
  EXPECT_FLOAT_EQ(f, 16.0f);
  EXPECT_EQ(store->ReadSuperClassID("S", sc), 1);
  EXPECT_EQ(sc, 0xC10u);
  Class_ID id;
  ASSERT_EQ(ParseClassID(Text("Class_ID").c_str(), id), 1);
  EXPECT_EQ(id, Class_ID(0x20101757, 0x081401A0));
  INode* found = nullptr;
  // FindNodeByName returns 1 for an unknown name too and sets found to null. Its return says the
  // lookup ran, not that a node matched.
  EXPECT_EQ(FindNodeByName(Text("node").c_str(), found), 1);
  EXPECT_EQ(found, node);
  EXPECT_EQ(FindNodeByName("No such node", found), 1);
  EXPECT_EQ(found, nullptr);

  // ReadName takes the value of the section's "Name" key into a kIniNameSize buffer.
  EXPECT_EQ(store->Write("Preset", "Name", "My preset"), 1);
  char name[kIniNameSize];
  EXPECT_EQ(store->ReadName("Preset", name), 1);
  EXPECT_STREQ(name, "My preset");
}

// The string form of ReadName and ReadWhole return the whole value whatever its length. A miss
// returns 0 and clears the string.
TEST_P(TypedIniTest, WholeReadsGiveValuesOfAnyLength) {
  std::string out = "untouched";
  EXPECT_EQ(store->ReadWhole("S", "missing", out), 0);
  EXPECT_EQ(out, "");
  // Around the first buffer's size and its doublings, and far past them.
  for (const std::size_t length : {std::size_t{1}, std::size_t{254}, std::size_t{255}, std::size_t{256},
                                   std::size_t{511}, std::size_t{512}, std::size_t{70000}}) {
    std::string value;
    for (std::size_t i = 0; i < length; ++i) value += static_cast<char>('a' + i % 23);
    ASSERT_EQ(store->Write("Preset", "Name", value.c_str()), 1);
    EXPECT_EQ(store->ReadName("Preset", out), 1) << length;
    EXPECT_EQ(out, value) << length;
  }
}

// A failed parse returns 0 and leaves the output at its sentinel 7. For ints, trailing text, a
// fraction, a value past int's range and two numbers all fail. For floats, NaN, infinities, 1e99
// (beyond float's range) and trailing text fail.
TEST_P(TypedIniTest, ValuesThatDoNotParseLeaveTheOutputAlone) {
  for (const char* bad : {"abc", "12abc", "1.5", "99999999999", "1 2"}) {
    store->Write("S", "k", bad);
    int i = 7;
    EXPECT_EQ(store->ReadInt("S", "k", i), 0) << bad;
    EXPECT_EQ(i, 7) << bad;
  }
  for (const char* bad : {"abc", "nan", "inf", "-inf", "1e99", "0.5x"}) {
    store->Write("S", "k", bad);
    float f = 7;
    EXPECT_EQ(store->ReadFloat("S", "k", f), 0) << bad;
    EXPECT_EQ(f, 7) << bad;
  }
  store->Write("S", "k", "-1");
  SClass_ID sc = 9;
  // A super class ID of -1 is refused rather than wrapped into the unsigned type.
  store->Write("S", "SClass_ID", "-1");
  EXPECT_EQ(store->ReadSuperClassID("S", sc), 0);
  EXPECT_EQ(sc, 9u);
  int i = 7;
  EXPECT_EQ(store->ReadInt("S", "missing", i), 0);
  EXPECT_EQ(i, 7);
}

// Names the two instances File and Memory after the parameter.
INSTANTIATE_TEST_SUITE_P(BothStores, TypedIniTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memory" : "File"; });

// Floats are written as printf's "%f" writes them, digit for digit: saved files stay byte for byte what they were.
TEST(IniFormatTest, FloatsAreWrittenAsPrintfWritesThem) {
  // Compares FormatFixed6 with snprintf's "%f" of the same value widened to double, both the text
  // and the returned length. A failure prints the float's bit pattern.
  auto check = [](float v) {
    char ours[kIniTextSize];
    char printed[kIniTextSize];
    const int n = FormatFixed6(ours, v);
    std::snprintf(printed, sizeof printed, "%f", static_cast<double>(v));
    EXPECT_STREQ(ours, printed) << "bits " << std::bit_cast<std::uint32_t>(v);
    EXPECT_EQ(n, static_cast<int>(std::strlen(printed)));
  };
  const float special[] = {0.0f,
                           -0.0f,
                           0.5f,
                           -1.0f,
                           0.0000005f,  // rounds at the sixth decimal
                           0.0000015f,
                           0.0000025f,
                           -0.0000004f,  // rounds to a negative zero
                           1.0f / 3.0f,
                           16777216.0f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN()};
  for (float v : special) check(v);
  // Every exponent, with mantissas at random, and the values a settings file holds (two decimals, halves).
  std::mt19937 random(71);
  // Random 32-bit patterns taken as floats; the fixed seed 71 makes every run check the same
  // values.
  for (int i = 0; i < 200000; ++i) check(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  // From -1000.00 to 1000.00 in steps of 0.01.
  for (int i = -100000; i <= 100000; ++i) check(static_cast<float>(i) / 100.0f);
  // i/2048 from 0 to just under 2, each raised by 0.0000005 to land near the sixth decimal's
  // rounding point.
  for (int i = 0; i < 4096; ++i) check(static_cast<float>(i) / 2048.0f + 0.0000005f);
}

// ParseInt accepts decimal only, with an optional sign and surrounding spaces. An empty text
// fails, and so do hex, a space between sign and digits, and 2147483648, which is one past int's
// maximum.
TEST(IniParseTest, ParsersAcceptExactlyTheirFormats) {
  struct IntCase {
    const char* text;
    int ok;
    int value;
  };
  for (const IntCase& c : {IntCase{"5", 1, 5}, IntCase{" -12 ", 1, -12}, IntCase{"+3", 1, 3}, IntCase{"", 0, 0},
                           IntCase{"0x10", 0, 0}, IntCase{"2147483648", 0, 0}, IntCase{"- 1", 0, 0}}) {
    int v = 0;
    EXPECT_EQ(ParseInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // ParsePoint3 needs exactly three finite numbers separated by spaces, and a failure leaves p as
  // it was.
  Point3 p(9, 9, 9);
  EXPECT_EQ(ParsePoint3("0.000000 0.500000 1.000000", p), 1);
  EXPECT_EQ(p, Point3(0, 0.5f, 1));
  for (const char* bad : {"1 2", "1 2 3 4", "1,2,3", "1 2 nan", "1 2-3", "a b c", ""}) {
    Point3 q(9, 9, 9);
    EXPECT_EQ(ParsePoint3(bad, q), 0) << bad;
    EXPECT_EQ(q, Point3(9, 9, 9)) << bad;
  }
  // ParseClassID takes two unsigned 32-bit parts. 4294967295 fits, while 4294967296 overflows and
  // fails without changing id, and a null text fails the same way.
  Class_ID id(1, 2);
  EXPECT_EQ(ParseClassID("4294967295 0", id), 1);
  EXPECT_EQ(id, Class_ID(0xFFFFFFFF, 0));
  EXPECT_EQ(ParseClassID("4294967296 0", id), 0);
  EXPECT_EQ(ParseClassID(nullptr, id), 0);
  EXPECT_EQ(id, Class_ID(0xFFFFFFFF, 0));
}

}  // namespace
