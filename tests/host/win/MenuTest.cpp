/*
 * Tests menus loaded from module resources or built at run time, tracking of pop-up menus, and the
 * save-file dialog. No person picks anything, so each test installs callbacks with
 * SetPopupMenuUser, SetFileDialogUser and SetMessageBoxHook. These answer as a user would, and the
 * logs record what was asked. The fixtures' TearDown removes the callbacks so that one test's
 * answers cannot reach the next. Commands sent to the owner window are collected in gCommands by
 * CommandProc; the fixture clears it in SetUp, and the tests read it after PumpMessages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "host/win/CommDlg.h"
#include "host/win/Controls.h"
#include "host/win/Menu.h"
#include "host/win/MessageBox.h"
#include "host/win/Module.h"

namespace {

// This is global because a window procedure is a plain function and cannot capture test state.
std::vector<int> gCommands;
LRESULT CommandProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) gCommands.push_back(LOWORD(wParam));
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    // The static lambda runs once per process, so later fixtures reuse the class instead of
    // registering the same name again.
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = CommandProc;
      wc.lpszClassName = "MenuTestOwner";
      return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    owner_ = CreateWindowExA(0, "MenuTestOwner", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    gCommands.clear();
  }
  void TearDown() override {
    // The pop-up user goes first, before the owner window it reports to.
    SetPopupMenuUser(nullptr);
    DestroyWindow(owner_);
  }
  HWND owner_ = nullptr;
};

TEST_F(MenuTest, APopupChoiceArrivesAsItsCommand) {
  static const ResMenuItem items[] = {{40001, "Corner"}, {40002, "Bezier Smooth"}, {40003, "Bezier Corner"}};
  static const ResMenu menus[] = {{111, items, 3}};
  static const ModuleResources res{nullptr, 0, nullptr, 0, menus, 1, nullptr, 0};
  HINSTANCE module = RegisterModule("menu-test", &res);
  HMENU bar = LoadMenuA(module, MAKEINTRESOURCEA(111));
  ASSERT_NE(bar, nullptr);
  // The resource menu becomes a bar whose first sub-menu holds the three items.
  HMENU popup = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_EQ(GetMenuItemID(popup, 2), 40003u);
  // Check the item at the node type's position.
  EXPECT_EQ(CheckMenuItem(popup, 1, MF_BYPOSITION | MF_CHECKED), 0u);
  EXPECT_EQ(GetMenuState(popup, 40002, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // A lookup by command searches sub-menus, so the bar finds 40002 and returns its previous
  // MF_CHECKED state.
  EXPECT_EQ(CheckMenuItem(bar, 40002, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);  // found in the pop-up
  // A position out of range returns -1, and nothing changes.
  EXPECT_EQ(CheckMenuItem(popup, 7, MF_BYPOSITION), static_cast<DWORD>(-1));

  std::vector<PopupMenuCall> calls;
  SetPopupMenuUser([&](const PopupMenuCall& call) {
    calls.push_back(call);
    // The callback picks by visible text, and the id it returns becomes the chosen command.
    return FindMenuCommand(call.menu, "Bezier Corner");
  });
  EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 30, 40, 0, owner_, nullptr));
  EXPECT_TRUE(gCommands.empty());  // posted: it arrives once the menu has closed
  PumpMessages();
  EXPECT_EQ(gCommands, std::vector<int>{40003});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].x, 30);
  // With TPM_RETURNCMD the choice comes back instead; a disabled item counts as dismissing the menu.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 40003);
  EnableMenuItem(popup, 40003, MF_BYCOMMAND | MF_GRAYED);
  // The callback still names "Bezier Corner", but the item is now grayed, so the result is 0, as
  // if the menu had been dismissed.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  SetPopupMenuUser(nullptr);
  gCommands.clear();
  // With no user installed, tracking still succeeds, but nothing is chosen and no command is
  // posted.
  EXPECT_TRUE(TrackPopupMenu(popup, 0, 0, 0, 0, owner_, nullptr));
  PumpMessages();
  EXPECT_TRUE(gCommands.empty());
  EXPECT_TRUE(DestroyMenu(bar));
  // Destroying the bar takes its sub-menus with it, so the popup handle is no longer a menu.
  EXPECT_FALSE(IsMenu(popup));  // went with its menu
  UnregisterModule(module);
}

TEST_F(MenuTest, BuiltMenusFindTheirItems) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "&Copy");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 2, "Past(Copy)");
  // The insert goes to position 0, so the order becomes Paste(Instance), &Copy, separator,
  // Past(Copy).
  InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 3, "Paste(Instance)");
  EXPECT_EQ(GetMenuItemID(menu, 0), 3u);
  EXPECT_EQ(GetMenuItemID(menu, 2), 0u);  // the separator
  // The ampersand is ignored when matching, so "Copy" finds "&Copy".
  EXPECT_EQ(FindMenuCommand(menu, "Copy"), 1u);
  EXPECT_EQ(FindMenuCommand(menu, "Past(Copy)"), 0u);  // disabled
  char text[32];
  // The returned length, 5, counts the ampersand, which the copied text keeps.
  EXPECT_EQ(GetMenuStringA(menu, 1, text, sizeof text, MF_BYCOMMAND), 5);
  EXPECT_STREQ(text, "&Copy");
  EXPECT_TRUE(DeleteMenu(menu, 1, MF_BYCOMMAND));
  // One item of the four is gone.
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  DestroyMenu(menu);
}

class FileDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs that happen at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("korvo3-filedialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ClearFileDialogLog();
    ClearMessageBoxLog();
  }
  void TearDown() override {
    SetFileDialogUser(nullptr);
    SetMessageBoxHook(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // The save dialog as the file output asks for it: two filters, a 260-character buffer, the overwrite prompt.
  BOOL Save(char* file, DWORD size, char* title) {
    // Filter pairs of description and pattern, ending in an empty string; the dialog reports them
    // as two filters.
    static const char filter[] = "EPS File (*.eps)\0*.eps\0All Files (*.*)\0*.*\0\0";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.lpstrFileTitle = title;
    // When there is no title buffer, its size must be 0.
    ofn.nMaxFileTitle = title ? 260 : 0;
    ofn.Flags = OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = "eps";
    const BOOL ok = GetSaveFileNameA(&ofn);
    // These are offsets into the file buffer, used to check where the name and the extension
    // begin.
    offset_ = ofn.nFileOffset;
    extension_ = ofn.nFileExtension;
    return ok;
  }
  std::filesystem::path dir_;
  WORD offset_ = 0, extension_ = 0;
};

TEST_F(FileDialogTest, TheUsersAnswerIsCompletedAsTheSystemDoes) {
  const std::string base = (dir_ / "lines").string();
  SetFileDialogUser([&](const FileDialogRequest& r) -> std::optional<std::string> {
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[1].second, "*.*");
    // The user answers without an extension, so lpstrDefExt supplies ".eps".
    return base;
  });
  char file[260] = "old.eps", title[260] = "";
  ASSERT_TRUE(Save(file, sizeof file, title));
  EXPECT_EQ(std::string(file), base + ".eps");  // the default extension added
  EXPECT_STREQ(title, "lines.eps");
  EXPECT_EQ(file + offset_, std::string("lines.eps"));
  EXPECT_EQ(file + extension_, std::string("eps"));
  ASSERT_EQ(FileDialogLog().size(), 1u);
  EXPECT_EQ(FileDialogLog()[0].initialFile, "old.eps");
  EXPECT_EQ(FileDialogLog()[0].defaultExtension, "eps");
  // An existing file: the replace question, and No cancels.
  std::ofstream(base + ".eps") << "x";
  SetMessageBoxHook([](const MessageBoxCall&) { return IDNO; });
  std::strcpy(file, "old.eps");
  EXPECT_FALSE(Save(file, sizeof file, nullptr));
  // Declining the replace question is a cancel, not an error, so the extended error stays 0.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].text, "lines.eps already exists.\nDo you want to replace it?");
  SetMessageBoxHook([](const MessageBoxCall&) { return IDYES; });
  EXPECT_TRUE(Save(file, sizeof file, nullptr));
  // A buffer too small for the path fails and says how much it needs.
  char small[8] = "";
  EXPECT_FALSE(Save(small, sizeof small, nullptr));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  WORD needed;
  std::memcpy(&needed, small, sizeof needed);
  // The path with ".eps" is base.size() + 4 characters, plus one for the NUL. The needed size is
  // stored in the buffer's first WORD.
  EXPECT_EQ(needed, base.size() + 5);
  // A user who cancels, and no user at all.
  SetFileDialogUser([](const FileDialogRequest&) { return std::optional<std::string>(); });
  EXPECT_FALSE(Save(file, sizeof file, nullptr));
  SetFileDialogUser(nullptr);
  // With no user installed, the dialog fails as if it had been cancelled.
  EXPECT_FALSE(Save(file, sizeof file, nullptr));
}

}  // namespace
