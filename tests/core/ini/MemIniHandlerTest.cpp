/*
 * Tests the in-memory ini store. Writes, reads and removals are checked against its ordered list
 * of sections, and saves against exact file bytes (CR LF line ends, "key = value"). Further tests
 * cover loading of hand-edited text, the names and values Write refuses, lookups in large stores
 * with repeated names, and failing loads and saves. Each test gets a fresh scratch folder from the
 * fixture, removed with its files at the end. LayoutOf flattens a store into ordered section and
 * entry pairs, so whole contents compare with one equality.
 */
#include "core/ini/MemIniHandler.h"

#include "tests/core/ini/IniTestFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Layout = std::vector<std::pair<std::string, Entries>>;

// The store's whole content, in order.
Layout LayoutOf(const MemIniHandler& store) {
  // Walks sections by index and each section's entries in list order, so repeated sections and
  // repeated keys appear as stored, never merged.
  Layout layout;
  for (int i = 0; i < store.GetSectionCount(); ++i) {
    const IniSection* s = store.GetSection(i);
    Entries entries;
    for (const auto& e : s->entries) entries.emplace_back(e->key, e->value);
    layout.emplace_back(s->name, std::move(entries));
  }
  return layout;
}

class MemIniHandlerTest : public ::testing::Test {
 protected:
  // The buffer is returned as a string, so this relies on Read leaving a terminated string even on
  // a miss; a miss writes "" into it, as the case test below shows.
  std::string Read(MemIniHandler& store, const char* section, const char* key) {
    char out[kIniTextSize];
    store.Read(section, key, out, sizeof out);
    return out;
  }
  IniTestFolder folder;
};

TEST_F(MemIniHandlerTest, SavesInTheFileFormatAndReadsBackTheSameContent) {
  const std::string path = folder.PathOf("korvo3_preset_stroke.txt");
  // The folder ends in a separator and the name starts with one, yet the save lands at the file
  // PathOf names.
  MemIniHandler store(folder.Folder().c_str(), "/korvo3_preset_stroke.txt");
  EXPECT_EQ(store.Write("A", "x", "1"), 1);
  EXPECT_EQ(store.Write("A", "y", ""), 1);
  EXPECT_EQ(store.Write("B", "z", "2"), 1);
  ASSERT_TRUE(store.SaveFile(store.GetPath()));
  // Sections come in first-write order, and every entry is "key = value" plus CR LF; an empty
  // value leaves "key = " with nothing after the blank.
  const std::string expected = "[A]\r\nx = 1\r\ny = \r\n[B]\r\nz = 2\r\n";
  EXPECT_EQ(folder.Bytes(path), expected);

  MemIniHandler reloaded;
  ASSERT_TRUE(reloaded.LoadFile(path.c_str()));
  const Layout layout = {{"A", {{"x", "1"}, {"y", ""}}}, {"B", {{"z", "2"}}}};
  EXPECT_EQ(LayoutOf(reloaded), layout) << "the empty value does not end its section";
  ASSERT_TRUE(reloaded.SaveFile(path.c_str()));
  EXPECT_EQ(folder.Bytes(path), expected) << "a file written by the store reads back identically";
}

TEST_F(MemIniHandlerTest, SectionsAndKeysAreCaseSensitiveAcrossASaveAndLoad) {
  const std::string path = folder.PathOf("presets.txt");
  MemIniHandler store;
  store.Write("abc", "strokeSize", "1.000000");
  store.Write("ABC", "strokeSize", "2.000000");
  store.Write("ABC", "StrokeSize", "3.000000");
  ASSERT_TRUE(store.SaveFile(path.c_str()));

  MemIniHandler reloaded;
  ASSERT_TRUE(reloaded.LoadFile(path.c_str()));
  ASSERT_EQ(reloaded.GetSectionCount(), 2);
  EXPECT_STREQ(reloaded.GetSectionName(0), "abc");
  EXPECT_STREQ(reloaded.GetSectionName(1), "ABC");
  EXPECT_EQ(Read(reloaded, "abc", "strokeSize"), "1.000000");
  EXPECT_EQ(Read(reloaded, "ABC", "strokeSize"), "2.000000");
  EXPECT_EQ(Read(reloaded, "ABC", "StrokeSize"), "3.000000");

  store.Write("Preset", "k", "v");
  char out[kIniTextSize] = "x";
  // The section name differs only in case, so this is a miss: Read returns 0 and overwrites the
  // "x" placed beforehand with an empty string.
  EXPECT_EQ(store.Read("preset", "k", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(MemIniHandlerTest, WritesReplaceInPlaceAndRemovalKeepsTheOthers) {
  const std::string path = folder.PathOf("p.txt");
  MemIniHandler store;
  store.Write("First", "k", "one");
  store.Write("Second", "k", "a");
  store.Write("First", "k", "two");
  // A null value creates the key with an empty value, as the layout below shows; the earlier write
  // of "two" replaced "one" without moving "k" behind "j".
  store.Write("First", "j", nullptr);
  EXPECT_EQ(LayoutOf(store), (Layout{{"First", {{"k", "two"}, {"j", ""}}}, {"Second", {{"k", "a"}}}}));
  EXPECT_EQ(Read(store, "First", "j"), "");

  EXPECT_EQ(store.FindSection("Third", false), nullptr);
  EXPECT_EQ(store.FindKey("Third", "k", false), nullptr);
  EXPECT_EQ(store.GetSectionCount(), 2) << "lookups without create add nothing";
  // With create set, the missing section is appended last and the key gets an empty value; a later
  // lookup returns the very same entry.
  IniEntry* created = store.FindKey("Third", "k", true);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->value, "");
  EXPECT_EQ(store.FindKey("Third", "k", false), created);

  // RemoveSection answers 1 only when it removed something; later sections shift down, so "Second"
  // becomes index 0 and index 2 is past the end.
  EXPECT_EQ(store.RemoveSection("First"), 1);
  EXPECT_EQ(store.RemoveSection("First"), 0);
  EXPECT_EQ(store.RemoveSection("Nothing"), 0);
  EXPECT_STREQ(store.GetSectionName(0), "Second");
  EXPECT_EQ(store.GetSectionName(2), nullptr);
  ASSERT_TRUE(store.SaveFile(path.c_str()));
  EXPECT_EQ(folder.Bytes(path), "[Second]\r\nk = a\r\n[Third]\r\nk = \r\n");
  store.Clear();
  EXPECT_EQ(store.GetSectionCount(), 0);
}

TEST_F(MemIniHandlerTest, WhatTheFileCannotHoldIsRefused) {
  MemIniHandler store;
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {{"a]b", "k", "v"},   {"a\nb", "k", "v"}, {" lead", "k", "v"}, {"", "k", "v"},
                 {nullptr, "k", "v"}, {"S", "k=v", "v"},  {"S", "[k", "v"},    {"S", ";k", "v"},
                 {"S", "k ", "v"},    {"S", "", "v"},     {"S", nullptr, "v"}, {"S", "k", "two\r\nlines"},
                 {"S\t", "k", "v"},   {"S", "\tk", "v"},  {"S", "k", "cr\ralone"}, {"S", "k\n", "v"},
                 {"[S]", "k", "v"},   {"S", "a=b", "v"}};
  // Refused are: names with "]", "[", a line break or a tab, or a leading or trailing blank; keys
  // with "=" or starting with "[" or ";"; empty or null names; values with CR or LF. No refused
  // write may add even an empty section.
  for (const auto& c : refused) {
    EXPECT_EQ(store.Write(c.section, c.key, c.value), 0)
        << (c.section ? c.section : "(null)") << " / " << (c.key ? c.key : "(null)");
  }
  EXPECT_EQ(store.GetSectionCount(), 0);
  // Blanks inside names and "=" inside a value are accepted; the value survives a reload because
  // the loader splits a line at its first "=" only.
  EXPECT_EQ(store.Write("My preset (2)", "size_curve_0px", "a = b"), 1) << "blanks inside and \"=\" in a value";
  const std::string path = folder.PathOf("odd.txt");
  ASSERT_TRUE(store.SaveFile(path.c_str()));
  MemIniHandler reloaded;
  ASSERT_TRUE(reloaded.LoadFile(path.c_str()));
  EXPECT_EQ(Read(reloaded, "My preset (2)", "size_curve_0px"), "a = b");
}

TEST_F(MemIniHandlerTest, ReadsAreBoundedByTheCallersBuffer) {
  MemIniHandler store;
  const std::string longValue(300, 'v');
  store.Write("S", "k", longValue.c_str());
  char out[kIniTextSize + 1];
  out[kIniTextSize] = '#';
  // With a buffer of kIniTextSize, at most kIniTextSize - 1 characters are copied plus the
  // terminator, and Read still reports success for the cut value. The "#" just past the given size
  // proves nothing is written beyond it.
  EXPECT_EQ(store.Read("S", "k", out, kIniTextSize), 1);
  EXPECT_EQ(std::string(out), longValue.substr(0, kIniTextSize - 1));
  EXPECT_EQ(out[kIniTextSize], '#');
  // A zero size or a null buffer gives 0 and nothing is written.
  EXPECT_EQ(store.Read("S", "k", out, 0), 0);
  EXPECT_EQ(store.Read("S", "k", nullptr, 10), 0);
}

TEST_F(MemIniHandlerTest, LoadsHandEditedFilesAndLongSections) {
  // Lines before any section, ";" lines, blank lines and lines without "=" add nothing. Brackets,
  // keys and values are trimmed, the value being everything after the first "=". LF and CR LF line
  // ends both work.
  std::string text = "stray=before any section\n; a comment\n[ Spaced ]\r\n  key =  value = more  \n\nno equals sign\n";
  text += "[Dup]\nk=first\nk=second\n[Dup]\nk=hidden\n[Long]\n";
  for (int i = 0; i < 100; ++i) text += "key" + std::to_string(i) + "=" + std::string(20, 'a' + i % 26) + "\n";
  const std::string path = folder.Put("hand.ini", text);

  MemIniHandler store;
  ASSERT_TRUE(store.LoadFile(path.c_str()));
  // The four sections are Spaced, Dup, Dup and Long: a repeated header opens a second section
  // instead of joining the first.
  ASSERT_EQ(store.GetSectionCount(), 4);
  EXPECT_EQ(LayoutOf(store)[0], (std::pair<std::string, Entries>{"Spaced", {{"key", "value = more"}}}));
  EXPECT_EQ(Read(store, "Dup", "k"), "first") << "the first match wins";
  EXPECT_EQ(LayoutOf(store)[2].second, (Entries{{"k", "hidden"}})) << "a repeated section stays, hidden";
  ASSERT_EQ(store.GetSection(3)->entries.size(), 100u) << "a section far longer than 256 characters loads whole";
  // Key 99 holds 'a' + 99 % 26 = 'a' + 21, twenty times.
  EXPECT_EQ(Read(store, "Long", "key99"), std::string(20, 'a' + 99 % 26));

  // With the first of two sections of one name gone, the second answers; a write goes to it.
  EXPECT_EQ(store.RemoveSection("Dup"), 1);
  EXPECT_EQ(Read(store, "Dup", "k"), "hidden");
  store.Write("Dup", "k", "now");
  // Index 1 is now the surviving Dup, since Spaced stays at 0, and the write replaced its value in
  // place.
  EXPECT_EQ(LayoutOf(store)[1].second, (Entries{{"k", "now"}}));
  EXPECT_EQ(store.GetSectionCount(), 3);
}

// Every lookup finds the first section of its name and the first entry of its key, as a walk of the lists in order
// finds them, in stores large enough that the indexes grow many times and with names repeated after they have grown;
// after sections are removed and after the content is replaced, too.
TEST_F(MemIniHandlerTest, LookupsFindTheFirstOfEachNameInLargeStoresWithRepeatedNames) {
  // Reference answer: the first section of the name in index order, then the first matching key in
  // that section only. If that section lacks the key the answer is null, even when a later section
  // of the same name has it.
  auto firstByWalk = [](const MemIniHandler& store, const std::string& section,
                        const std::string& key) -> const IniEntry* {
    for (int i = 0; i < store.GetSectionCount(); ++i) {
      const IniSection* s = store.GetSection(i);
      if (s->name != section) continue;
      for (const auto& e : s->entries) {
        if (e->key == key) return e.get();
      }
      return nullptr;
    }
    return nullptr;
  };
  // Also asks for names past those present (sections up to 40, keys up to 309), so misses must
  // agree as well, both null.
  auto checkAll = [&](MemIniHandler& store, int sections, int keys) {
    for (int s = 0; s < sections; ++s) {
      const std::string section = "Instance" + std::to_string(s);
      for (int k = 0; k < keys; ++k) {
        const std::string key = "key" + std::to_string(k);
        ASSERT_EQ(store.FindKey(section.c_str(), key.c_str(), false), firstByWalk(store, section, key))
            << section << " " << key;
      }
    }
  };
  // 40 section names, each used three times through the file, each section with keys repeated after the first 300.
  std::string text;
  for (int round = 0; round < 3; ++round) {
    for (int s = 0; s < 40; ++s) {
      text += "[Instance" + std::to_string(s) + "]\n";
      for (int k = 0; k < 400; ++k) {
        // Key numbers are k % 300 plus (s + round) % 7. For Instance5 in round 0 the offset is 5,
        // giving key5 to key304, then key5 to key104 again; key0 appears only where (5 + round) %
        // 7 is 0, in round 2.
        text += "key" + std::to_string(k % 300 + (s + round) % 7) + " = " + std::to_string(round) + "\n";
      }
    }
  }
  MemIniHandler store;
  store.LoadText(text);
  // 3 rounds of 40 names give 120 sections, none merged.
  ASSERT_EQ(store.GetSectionCount(), 120);
  checkAll(store, 41, 310);
  EXPECT_EQ(Read(store, "Instance5", "key0"), "") << "key0 comes first in round 2 only, in a hidden section";
  EXPECT_EQ(Read(store, "Instance5", "key5"), "0");

  // Removing sections uncovers the later ones of the same names, whatever was looked up last.
  EXPECT_EQ(store.FindSection("Instance3", false), store.GetSection(3));
  // Each call removes only the first section of the name (s = 0, 3, ..., 39), uncovering the round
  // 1 section behind it.
  for (int s = 0; s < 40; s += 3) ASSERT_EQ(store.RemoveSection(("Instance" + std::to_string(s)).c_str()), 1);
  checkAll(store, 41, 310);
  // Instance3 now answers from round 1, offset (3 + 1) % 7 = 4, keys key4 to key303, so key6 holds
  // "1".
  EXPECT_EQ(Read(store, "Instance3", "key6"), "1");

  // Written entries land in the first section of their name and are found at once.
  for (int s = 0; s < 45; ++s) {
    const std::string section = "Instance" + std::to_string(s);
    // Names 40 to 44 do not exist yet and are appended; for the others an existing key in the
    // first section is replaced, and a new key is added there.
    for (int k = 0; k < 305; k += 4) store.Write(section.c_str(), ("key" + std::to_string(k)).c_str(), "w");
  }
  checkAll(store, 46, 310);
  EXPECT_EQ(Read(store, "Instance44", "key300"), "w");

  // New content forgets the old, including the section found last.
  EXPECT_NE(store.FindSection("Instance7", false), nullptr);
  // LoadText replaces the whole content; nothing of the 120 sections or the last lookup remains.
  store.LoadText("[Instance8]\nkey1=x\n");
  EXPECT_EQ(store.FindSection("Instance7", false), nullptr);
  EXPECT_EQ(Read(store, "Instance8", "key1"), "x");
  checkAll(store, 10, 10);
}

// A CR alone ends a line as CR LF and LF do: kept inside a value it could not be written again (Write refuses it), so
// a name read from such a file was dropped by the next save.
TEST_F(MemIniHandlerTest, ACrAloneEndsALineSoEverythingLoadedCanBeWrittenAgain) {
  MemIniHandler store;
  // CR alone, CR LF and LF each end a line. "j" has no "=" and is dropped, the empty line between
  // "[T]" and "k = v" adds nothing, and "#" is kept as part of the value.
  store.LoadText("[S]\rName = Brush#2\rj\r\n[T]\r\rk = v\r");
  EXPECT_EQ(LayoutOf(store), (Layout{{"S", {{"Name", "Brush#2"}}}, {"T", {{"k", "v"}}}}));
  MemIniHandler copy;
  for (const auto& [section, entries] : LayoutOf(store)) {
    // Every loaded pair must be accepted by Write, so nothing the loader keeps holds a character
    // Write refuses.
    for (const auto& [key, value] : entries) EXPECT_EQ(copy.Write(section.c_str(), key.c_str(), value.c_str()), 1);
  }
  EXPECT_EQ(LayoutOf(copy), LayoutOf(store));
}

TEST_F(MemIniHandlerTest, LoadFailuresKeepTheContent) {
  MemIniHandler store;
  store.Write("Keep", "k", "v");
  // An empty path, a null path and a folder all fail, and the earlier content stays readable.
  EXPECT_FALSE(store.LoadFile(""));
  EXPECT_FALSE(store.LoadFile(nullptr));
  std::filesystem::create_directory(folder.PathOf("folder.txt"));
  EXPECT_FALSE(store.LoadFile(folder.PathOf("folder.txt").c_str())) << "exists but cannot be read";
  EXPECT_EQ(Read(store, "Keep", "k"), "v");

  // A path that does not exist counts as success: the store is emptied, and no file is created.
  EXPECT_TRUE(store.LoadFile(folder.PathOf("missing.txt").c_str()));
  EXPECT_EQ(store.GetSectionCount(), 0) << "a missing file is an empty store";
  EXPECT_FALSE(std::filesystem::exists(folder.PathOf("missing.txt")));
}

TEST_F(MemIniHandlerTest, FailedSavesReturnFalseAndLeaveTheOldFile) {
  const std::string original = "[Old]\r\nk = 1\r\n";
  const std::string path = folder.Put("presets.txt", original);
  MemIniHandler store;
  // About 10000 bytes of values, well past the 4096-byte file-size limit set below, so the save
  // must fail partway through.
  store.Write("New", "k", std::string(2000, 'v').c_str());
  for (int i = 0; i < 40; ++i) store.Write(("Preset" + std::to_string(i)).c_str(), "k", std::string(200, 'w').c_str());

  EXPECT_FALSE(store.SaveFile(""));
  EXPECT_FALSE(store.SaveFile(folder.PathOf("no-such-folder/presets.txt").c_str()));

  // The disk fills part way through the write: the file-size limit holds for root too.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignored, the write
  // fails with an error instead. The limit is restored before the handler.
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool result = store.SaveFile(path.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(result);
  // The old file keeps its bytes, and it is the only entry left in the folder.
  EXPECT_EQ(folder.Bytes(path), original);
  EXPECT_EQ(folder.EntryCount(), 1) << "no temporary file is left behind";

  // A folder the user may not write (root may write anywhere, so this part only binds other users).
  if (geteuid() != 0) {
    // Without write permission on the folder nothing can be created there. The mode is restored so
    // the later save and the fixture's removal of the folder work.
    ASSERT_EQ(chmod(folder.Folder().c_str(), 0555), 0);
    EXPECT_FALSE(store.SaveFile(path.c_str()));
    chmod(folder.Folder().c_str(), 0755);
    EXPECT_EQ(folder.Bytes(path), original);
  }
  // With all limits lifted the same save succeeds and replaces the old content.
  EXPECT_TRUE(store.SaveFile(path.c_str()));
  EXPECT_NE(folder.Bytes(path), original);
}

}  // namespace
