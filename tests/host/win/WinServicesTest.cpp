/*
 * Checks the host's Win32-style services. Strings and menus are looked up in a registered module's
 * resource tables. The common-documents folder comes from an environment variable, and directories
 * are created one level at a time. Critical sections are recursive, and threads can be waited on.
 * Message boxes are answered by a replaceable hook and recorded in a log. Each test registers or
 * creates what it uses and releases it again; FoldersTest restores the environment variable and
 * deletes its temporary tree after every test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/win/Files.h"
#include "host/win/MessageBox.h"
#include "host/win/Module.h"
#include "host/win/Sync.h"

namespace {

// Id 2 maps to an empty string so the test can show that an empty entry behaves like a missing
// one; id 2500 mixes escaped bytes into the text to show that copying counts bytes, not
// characters.
const ResString kStrings[] = {
    {1, "Korvo 3 (VELTRA)"},
    {2, ""},
    {2500, "Korvo 3 Perspective Deform\xEF\xBC\x88Obj\xEF\xBC\x89"},
};
// The separator entry with id 0 and null text still counts as an item, which is why the menu below
// declares three.
const ResMenuItem kMenuItems[] = {{40001, "Copy"}, {0, nullptr}, {40002, "Paste"}};
const ResMenu kMenus[] = {{111, kMenuItems, 3}};
// Each table pointer is followed by its entry count; the slots left null carry a count of zero.
const ModuleResources kResources = {kStrings, 3, nullptr, 0, kMenus, 1, nullptr, 0};

TEST(ModuleTest, LoadStringTruncatesAndLeavesTheBufferOnMisses) {
  HINSTANCE h = RegisterModule("test", &kResources);
  char buf[8];
  std::strcpy(buf, "keep");
  struct Case {
    UINT id;
    int size;
    int result;
    const char* text;
  };
  // Every case starts from "keep", so a buffer that LoadStringA did not touch shows up as that
  // text surviving. With id 1 and size 8, seven bytes of "Korvo 3" fit plus the terminator and 7
  // is returned; with size 1 only the terminator fits and 0 is returned.
  const Case cases[] = {
      {1, 8, 7, "Korvo 3"},        // cut to size - 1
      {1, 1, 0, ""},               // room for the terminator only
      {3, 8, 0, "keep"},           // missing entry: untouched
      {2, 8, 0, "keep"},           // empty entry: untouched
      {1, 0, 0, "keep"},           // no room at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " size " << c.size);
    // Reset before each case, because the case before may have written into buf.
    std::strcpy(buf, "keep");
    EXPECT_EQ(LoadStringA(h, c.id, buf, c.size), c.result);
    EXPECT_STREQ(buf, c.text);
  }
  char big[64];
  // The 35 is the byte count of the whole entry, with each escaped byte counted once.
  EXPECT_EQ(LoadStringA(h, 2500, big, 64), 35) << "UTF-8 text is copied as bytes";
  EXPECT_EQ(LoadStringA(nullptr, 1, big, 64), 0);
  // Lookups are by kind: id 111 is a menu in this module, so the dialog lookup for the same id
  // finds nothing.
  EXPECT_EQ(FindMenuResource(h, 111)->numItems, 3u);
  EXPECT_EQ(FindMenuResource(h, 112), nullptr);
  EXPECT_EQ(FindDialogResource(h, 111), nullptr);

  // The flag is kept per module and starts cleared.
  EXPECT_FALSE(ThreadLibraryCallsDisabled(h));
  EXPECT_TRUE(DisableThreadLibraryCalls(h));
  EXPECT_TRUE(ThreadLibraryCallsDisabled(h));
  // Once unregistered, the handle no longer names a module, so both string loading and
  // DisableThreadLibraryCalls fail on it.
  UnregisterModule(h);
  EXPECT_EQ(LoadStringA(h, 1, big, 64), 0) << "an unloaded module has no strings";
  EXPECT_FALSE(DisableThreadLibraryCalls(h));
}

// Each test gets a fresh directory from mkdtemp and a saved copy of KORVO3_COMMON_DOCUMENTS.
// TearDown puts the variable back, treating a variable that was unset and one that was empty alike
// by unsetting it.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/k3-folders-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    const char* old = std::getenv("KORVO3_COMMON_DOCUMENTS");
    saved = old ? old : "";
  }
  void TearDown() override {
    if (saved.empty())
      unsetenv("KORVO3_COMMON_DOCUMENTS");
    else
      setenv("KORVO3_COMMON_DOCUMENTS", saved.c_str(), 1);
    // The environment is restored before the tree is removed, so nothing left in the variable
    // points into a deleted folder.
    std::filesystem::remove_all(root);
  }
  std::string root, saved;
};

// Neither "docs" nor "shared" exists beforehand, so the directory check shows the whole path being
// created, not just its last level.
TEST_F(FoldersTest, CommonDocumentsComesFromTheEnvironmentAndExists) {
  std::string docs = root + "/docs/shared/";
  setenv("KORVO3_COMMON_DOCUMENTS", docs.c_str(), 1);
  char path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::string(path), root + "/docs/shared") << "no trailing separator";
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // Any folder id other than CSIDL_COMMON_DOCUMENTS fails and leaves an empty string in the
  // buffer.
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x05, nullptr, 0, path), E_FAIL);
  EXPECT_STREQ(path, "");
  // 300 characters exceed MAX_PATH, so the lookup fails instead of overrunning the buffer.
  setenv("KORVO3_COMMON_DOCUMENTS", std::string(300, 'x').c_str(), 1);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, path), E_FAIL) << "too long";
}

// Unlike the folder lookup above, CreateDirectoryA makes only the last component. An existing
// target sets ERROR_ALREADY_EXISTS; a missing parent sets ERROR_PATH_NOT_FOUND.
TEST_F(FoldersTest, CreateDirectoryMakesOneLevel) {
  std::string a = root + "/VELTRA";
  EXPECT_TRUE(CreateDirectoryA(a.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(a.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  std::string deep = root + "/missing/child";
  EXPECT_FALSE(CreateDirectoryA(deep.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The backslash is taken as a separator, so this makes Korvo3 inside the VELTRA folder that
  // already exists.
  std::string backslashed = root + "/VELTRA\\Korvo3";
  EXPECT_TRUE(CreateDirectoryA(backslashed.c_str(), nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/VELTRA/Korvo3"));
}

TEST(SyncTest, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs)) << "the owner may enter again";
  // Entered twice and left once, so this thread still holds the section while the other thread
  // tries it.
  LeaveCriticalSection(&cs);

  // got starts at -1 so that reading FALSE proves the thread really ran TryEnterCriticalSection;
  // it is atomic because another thread writes it.
  struct Args {
    CRITICAL_SECTION* cs;
    std::atomic<int> got{-1};
  } args{&cs};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        a->got = TryEnterCriticalSection(a->cs);
        return 7;
      },
      &args, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // Waiting first makes sure the thread has finished before got and the exit code are read.
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(args.got, FALSE) << "held by this thread";
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(t));
  // This second leave balances the first enter; only then may the section be deleted.
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(SyncTest, WaitTimesOutOnARunningThread) {
  // A lambda converts to a thread procedure only if it captures nothing, so the flag has to be
  // static.
  static std::atomic<bool> release{false};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        while (!release) Sleep(1);
        return 0;
      },
      nullptr, 0, nullptr);
  // A zero timeout returns at once, and the thread is still spinning on release.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  release = true;
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  CloseHandle(t);
  // A null handle is an error, not a timeout.
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(MessageBoxTest, RecordedAndAnsweredByTheHook) {
  ClearMessageBoxLog();
  // With no hook installed, MB_OK is answered IDOK and MB_YESNOCANCEL is answered IDYES.
  EXPECT_EQ(MessageBoxA(nullptr, "Maximum number of zones exceeded.", "Korvo 3", MB_OK | MB_ICONWARNING), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Merge?", "Korvo 3", MB_YESNOCANCEL), IDYES);
  SetMessageBoxHook([](const MessageBoxCall& call) { return call.text == "Merge?" ? IDNO : IDCANCEL; });
  EXPECT_EQ(MessageBoxA(nullptr, "Merge?", "Korvo 3", MB_YESNOCANCEL), IDNO);
  // Clearing the hook does not clear the log: all three calls, the hooked one included, stay
  // recorded.
  SetMessageBoxHook(nullptr);
  ASSERT_EQ(MessageBoxLog().size(), 3u);
  EXPECT_EQ(MessageBoxLog()[0].caption, "Korvo 3");
  EXPECT_EQ(MessageBoxLog()[0].type, MB_OK | MB_ICONWARNING);
  // The beep counter is not reset here, so the check compares against the count before the beep.
  int beeps = MessageBeepCount();
  MessageBeep(0);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

}  // namespace
