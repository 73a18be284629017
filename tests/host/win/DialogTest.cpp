/*
 * Tests the dialog manager: dialogs built from an in-memory resource template, run modally and
 * modelessly, driven by simulated input, captured as a picture, and checked by
 * CheckDialogTemplate. kItems and kDialogs describe one dialog with a control of every class.
 * SetUpTestSuite registers them once as a module, and every test loads that dialog through module_
 * by kDialogId. TestProc logs WM_INITDIALOG and WM_COMMAND into gLog and ends the dialog on OK or
 * Cancel. A modal run is driven by the callback passed to SetDialogUser, which receives the live
 * dialog while DialogBoxParamA is still running it. TearDown clears that callback, destroys the
 * owner and pumps messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/Input.h"
#include "host/win/Module.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"
#include "tests/host/win/WinPictures.h"

namespace {

constexpr int kDialogId = 500;
constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE;

// Positions and sizes are in dialog units. WS_GROUP on 1001 and 1003 puts the two radio buttons in
// one group and the check box in the next. The tab stops run 1001, 1003, 1005, 1006, 1007, 1008,
// OK, Cancel, an order the keyboard test counts on.
const ResDialogItem kItems[] = {
    {1000, "BUTTON", kVisible | BS_GROUPBOX, 7, 4, 90, 52, "Options"},
    {1001, "BUTTON", kVisible | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 16, 76, 10, "First"},
    {1002, "BUTTON", kVisible | BS_AUTORADIOBUTTON, 14, 28, 76, 10, "Second"},
    {1003, "BUTTON", kVisible | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 14, 40, 76, 10, "Enable"},
    {1004, "STATIC", kVisible | SS_LEFT, 104, 8, 30, 8, "Name:"},
    {1005, "EDIT", kVisible | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 136, 6, 57, 12, ""},
    {1006, "COMBOBOX", kVisible | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 104, 22, 89, 60, ""},
    {1007, "LISTBOX", kVisible | LBS_EXTENDEDSEL | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7, 62, 90, 58,
     ""},
    {1008, WC_TABCONTROLA, kVisible | WS_TABSTOP, 104, 40, 89, 40, ""},
    {1009, PROGRESS_CLASSA, kVisible, 104, 86, 89, 10, ""},
    {1010, "SCROLLBAR", kVisible | SBS_HORZ, 104, 102, 89, 10, ""},
    {IDOK, "BUTTON", kVisible | BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 126, 50, 14, "OK"},
    {IDCANCEL, "BUTTON", kVisible | WS_TABSTOP, 143, 126, 50, 14, "Cancel"},
};
// The style has no WS_VISIBLE, so a modeless dialog starts hidden.
constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Its 200 x 146 size in dialog units is what the modeless test converts to pixels.
const ResDialog kDialogs[] = {
    {kDialogId, kDialogStyle, 0, 0, 200, 146, "Test Dialog", kItems, std::size(kItems)},
};

std::vector<std::string> gLog;
// Returned from WM_INITDIALOG; TRUE leaves the manager to focus the first tab stop.
INT_PTR gInitAnswer = TRUE;

void Log(const std::string& s) {
  gLog.push_back(s);
}

// Logs initialisation and commands; OK ends the dialog with 100 + the checked radio's id offset, Cancel with
// IDCANCEL. Other commands are only logged.
INT_PTR TestProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // wParam is the control the manager is about to focus; the tests expect 1001.
      Log("init " + std::to_string(lParam) + " focus " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))));
      // "First" starts checked, so an OK with nothing changed ends with 101.
      CheckRadioButton(dlg, 1001, 1002, 1001);
      HWND combo = GetDlgItem(dlg, 1006);
      for (const char* s : {"Normal", "Multiply", "Screen"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      HWND list = GetDlgItem(dlg, 1007);
      for (int i = 0; i < 8; ++i) {
        const std::string row = "Set" + std::to_string(i + 1);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
      }
      HWND tab = GetDlgItem(dlg, 1008);
      TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>("Visible"), 0, -1, 0};
      TabCtrl_InsertItem(tab, 0, &item);
      item.pszText = const_cast<char*>("Hidden");
      TabCtrl_InsertItem(tab, 1, &item);
      SendDlgItemMessageA(dlg, 1009, PBM_SETPOS, 40, 0);
      return gInitAnswer;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      Log("command " + std::to_string(id) + " " + std::to_string(code));
      if (id == IDOK) {
        // Example: Second checked and Enable checked gives 100 + 2 + 10 = 112.
        EndDialog(dlg, 100 + (IsDlgButtonChecked(dlg, 1002) ? 2 : 1) + (IsDlgButtonChecked(dlg, 1003) ? 10 : 0));
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      // Every other command is only logged and reported as handled.
      return TRUE;
    }
    case WM_USER + 1:
      Log("rebuild");
      // SendMessageA on the dialog returns this 77, as the modeless test checks.
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 77);
      return TRUE;
    default:
      return FALSE;
  }
}

// Ignores everything, so that only the dialog manager can end it.
INT_PTR DeafProc(HWND, UINT msg, WPARAM, LPARAM) {
  // Returns TRUE only for WM_INITDIALOG and FALSE for everything else, so the Cancel command from
  // Escape doesn't end this dialog either.
  return msg == WM_INITDIALOG;
}

class DialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Only the dialog table is filled in; every other resource list is empty.
    static const ModuleResources res{nullptr, 0, kDialogs, std::size(kDialogs), nullptr, 0, nullptr, 0};
    module_ = RegisterModule("dialog-test", &res);
  }
  void SetUp() override {
    gLog.clear();
    gInitAnswer = TRUE;
    owner_ = CreateWindowExA(0, WC_STATICA, "owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                             module_, nullptr);
  }
  void TearDown() override {
    // The callbacks capture test locals by reference, so clearing the callback stops a later modal
    // run from calling a lambda whose locals are gone.
    SetDialogUser(nullptr);
    DestroyWindow(owner_);
    // Delivers whatever the test left posted before the next test starts.
    PumpMessages();
  }
  static HINSTANCE module_;
  HWND owner_ = nullptr;
};
HINSTANCE DialogTest::module_ = nullptr;

TEST_F(DialogTest, ModalRunGetsInitAndClickedCommandsAndReturnsItsEndCode) {
  bool ownerDisabledDuringRun = false;
  HWND seen = nullptr;
  // Runs while DialogBoxParamA is inside its modal loop: the dialog is shown and the owner is
  // disabled.
  SetDialogUser([&](const ModalDialog& run) {
    seen = run.dialog;
    EXPECT_EQ(run.templateId, kDialogId);
    ownerDisabledDuringRun = !IsWindowEnabled(owner_);
    EXPECT_TRUE(IsWindowVisible(run.dialog));
    UserClickDlgItem(run.dialog, 1002);
    UserClickDlgItem(run.dialog, 1003);
    UserClickDlgItem(run.dialog, IDOK);
  });
  // The lParam 7 reaches WM_INITDIALOG and shows up in the log as "init 7".
  const INT_PTR result = DialogBoxParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, TestProc, 7);
  EXPECT_EQ(result, 112);
  EXPECT_TRUE(ownerDisabledDuringRun);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  // By the time DialogBoxParamA returns, the dialog window has been destroyed.
  EXPECT_FALSE(IsWindow(seen));
  // Code 0 is the click notification, and command 1 is IDOK.
  const std::vector<std::string> expected{"init 7 focus 1001", "command 1002 0", "command 1003 0", "command 1 0"};
  EXPECT_EQ(gLog, expected);
}

TEST_F(DialogTest, UnansweredDialogsAreEscapedAndDeafOnesEnded) {
  // No user: Escape, which the procedure answers with Cancel.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, TestProc, 0), IDCANCEL);
  EXPECT_EQ(gLog.back(), "command 2 0");
  // A procedure that ignores Escape is ended by the manager rather than left hanging.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, DeafProc, 0), -1);
  // The close box is Cancel too.
  SetDialogUser([](const ModalDialog& run) { UserCloseWindow(run.dialog); });
  gLog.clear();
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, TestProc, 0), IDCANCEL);
  EXPECT_EQ(gLog.back(), "command 2 0");
  // No such template, or a control of a class nobody registered: the dialog cannot be built.
  EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(501), owner_, TestProc, 0), -1);
  const ResDialogItem bad[] = {{5, "NoSuchClass", kVisible, 0, 0, 10, 10, ""}};
  const ResDialog badDialog{502, kDialogStyle, 0, 0, 50, 50, "Bad", bad, 1};
  EXPECT_EQ(DialogBoxIndirectParamA(module_, &badDialog, owner_, TestProc, 0), -1);
  // The owner is enabled again even after the builds that failed.
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, KeyboardUsesTheDefaultButtonTabStopsAndEscape) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    INT_PTR result;
  };
  const Case cases[] = {
      {"enter clicks the default button", {VK_RETURN}, 101},
      {"enter on a focused push button clicks it", {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RETURN},
       IDCANCEL},
      {"escape cancels", {VK_ESCAPE}, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDialogUser([&](const ModalDialog& run) {
      EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1001);  // WM_INITDIALOG answered TRUE: the first tab stop
      for (int key : c.keys) UserPressKey(key);
      (void)run;
    });
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, TestProc, 0), c.result);
  }
}

TEST_F(DialogTest, ModelessDialogsShowAsTheTemplateSaysAndTakePostedMessages) {
  HWND dlg = CreateDialogParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, TestProc, 3);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(IsWindowVisible(dlg));  // the template has no WS_VISIBLE
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner_);
  EXPECT_EQ(GetDialogTemplateId(dlg), kDialogId);
  // The answer of a handled message is what the procedure put in DWLP_MSGRESULT.
  EXPECT_EQ(SendMessageA(dlg, WM_USER + 1, 0, 0), 77);
  // The log still ends in "rebuild" from the SendMessageA above, because the posted copy waits in
  // the queue. PumpMessages then delivers exactly that one.
  PostMessageA(dlg, WM_USER + 1, 0, 0);
  EXPECT_EQ(gLog.back(), "rebuild");
  gLog.clear();
  PumpMessages();
  EXPECT_EQ(gLog, std::vector<std::string>{"rebuild"});
  SetWindowLongPtrA(dlg, DWLP_USER, 1234);
  EXPECT_EQ(GetWindowLongPtrA(dlg, DWLP_USER), 1234);
  // Centred on the work area, its client area the template's size in pixels.
  RECT client, window, work, expected = DialogUnitsToPixels(0, 0, 200, 146);
  GetClientRect(dlg, &client);
  GetWindowRect(dlg, &window);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(client.right, expected.right);
  EXPECT_EQ(client.bottom, expected.bottom);
  EXPECT_NEAR((window.left + window.right) / 2.0, (work.left + work.right) / 2.0, 1);
  // Controls sit where their dialog units put them.
  RECT ok;
  GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
  POINT origin{0, 0};
  // Control rectangles are compared relative to the client origin in screen coordinates, since the
  // template places them in client space.
  ClientToScreen(dlg, &origin);
  const RECT okDu = DialogUnitsToPixels(89, 126, 50, 14);
  EXPECT_EQ(ok.left - origin.x, okDu.left);
  EXPECT_EQ(ok.bottom - origin.y, okDu.bottom);
  // EndDialog only hides a modeless dialog.
  ShowWindow(dlg, SW_SHOW);
  // EndDialog returns TRUE and only hides a modeless dialog, so it still has to be destroyed
  // explicitly.
  EXPECT_TRUE(EndDialog(dlg, 5));
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_FALSE(IsWindowVisible(dlg));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, RadioGroupsAndDialogHelpers) {
  HWND dlg = CreateDialogParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, TestProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  CheckDlgButton(dlg, 1003, BST_CHECKED);
  // 1001 was checked by TestProc during initialisation.
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1001), static_cast<UINT>(BST_CHECKED));
  // A click moves the check within the radio group; the check box of the next group keeps its state.
  UserClickDlgItem(dlg, 1002);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1001), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), static_cast<UINT>(BST_CHECKED));
  // A disabled control takes no clicks.
  EnableWindow(GetDlgItem(dlg, 1001), FALSE);
  EXPECT_FALSE(UserClickDlgItem(dlg, 1001));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1001), static_cast<UINT>(BST_UNCHECKED));
  // Numbers in text fields.
  SetDlgItemInt(dlg, 1005, static_cast<UINT>(-42), TRUE);
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, 1005, &ok, TRUE)), -42);
  EXPECT_TRUE(ok);
  GetDlgItemInt(dlg, 1005, &ok, FALSE);
  EXPECT_FALSE(ok);
  // Surrounding spaces are accepted, but a trailing letter makes the whole value fail.
  SetDlgItemTextA(dlg, 1005, " 17 ");
  EXPECT_EQ(GetDlgItemInt(dlg, 1005, &ok, FALSE), 17u);
  EXPECT_TRUE(ok);
  SetDlgItemTextA(dlg, 1005, "17a");
  GetDlgItemInt(dlg, 1005, &ok, FALSE);
  EXPECT_FALSE(ok);
  // MapDialogRect converts 4 horizontal and 8 vertical dialog units into one base unit each, so
  // the result equals the two halves of GetDialogBaseUnits.
  RECT r{0, 0, 4, 8};
  MapDialogRect(dlg, &r);
  EXPECT_EQ(r.right, LOWORD(static_cast<std::uintptr_t>(GetDialogBaseUnits())));
  EXPECT_EQ(r.bottom, HIWORD(static_cast<std::uintptr_t>(GetDialogBaseUnits())));
  DestroyWindow(dlg);
}

// A dialog with its controls, as a person would see it.
TEST_F(DialogTest, RendersTheDialogWithItsControls) {
  HWND dlg = CreateDialogParamA(module_, MAKEINTRESOURCEA(kDialogId), owner_, TestProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  // Puts every kind of control into a visible state: text, a chosen combo row, list rows 1 and 3
  // selected, a scroll position, a checked box and a focused field.
  SetDlgItemTextA(dlg, 1005, "Korvo");
  SendDlgItemMessageA(dlg, 1006, CB_SETCURSEL, 1, 0);
  HWND list = GetDlgItem(dlg, 1007);
  UserClickListItem(list, 1);
  UserClickListItem(list, 3, MK_CONTROL);
  SendDlgItemMessageA(dlg, 1010, SBM_SETPOS, 30, TRUE);
  CheckDlgButton(dlg, 1003, BST_CHECKED);
  SetFocus(GetDlgItem(dlg, 1005));
  const PixelImage picture = CaptureWindow(dlg);
  SavePicture(picture, "dialog.png");
  RECT window;
  GetWindowRect(dlg, &window);
  ASSERT_EQ(picture.width, window.right - window.left);
  // The caption bar, the dialog face, and the highlighted list rows.
  EXPECT_EQ(picture.At(picture.width / 2, 6), PixelFromColorRef(GetSysColor(COLOR_ACTIVECAPTION)));
  RECT listRect;
  GetWindowRect(list, &listRect);
  RECT row;
  SendMessageA(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row));
  // Takes a point 30 pixels in from the right end of list row 3, moves it to screen coordinates,
  // and then to picture coordinates by subtracting the window origin.
  POINT inRow{row.right - 30, (row.top + row.bottom) / 2};
  ClientToScreen(list, &inRow);
  EXPECT_EQ(picture.At(inRow.x - window.left, inRow.y - window.top),
            PixelFromColorRef(GetSysColor(COLOR_HIGHLIGHT)));
  // Nothing of the picture is left unpainted.
  int transparent = 0;
  // A pixel whose top byte (alpha) is 0 was never painted.
  for (std::uint32_t p : picture.pixels) transparent += (p >> 24) == 0;
  EXPECT_EQ(transparent, 0);
  DestroyWindow(dlg);
}

TEST(DialogTemplateTest, ChecksPlacementOverlapAndCaptionRoom) {
  // The real dialog template must pass the check with no faults.
  EXPECT_EQ(CheckDialogTemplate(kDialogs[0]), std::vector<std::string>{});
  struct Case {
    const char* name;
    ResDialogItem item;
    const char* fault;  // the start of the one fault expected
  };
  // Each case pairs an anchor control 7 at (10, 10, 40, 8) with one item inside a 160 x 80 dialog.
  // "outside" ends at 150 + 60 = 210, past 160. "overlap" takes the anchor's exact rectangle. The
  // other three are too narrow for their text.
  const Case cases[] = {
      {"outside", {1, "BUTTON", kVisible, 150, 10, 60, 14, "Far"}, "dialog 9: control 1 \"Far\": lies outside"},
      {"overlap", {1, "STATIC", kVisible, 10, 10, 40, 8, "Label"}, "dialog 9: control 7 \"Anchor\" overlaps control 1"},
      {"caption", {1, "BUTTON", kVisible, 10, 40, 20, 14, "Much too long"}, "dialog 9: control 1 \"Much too long\": caption needs"},
      {"check text", {1, "BUTTON", kVisible | BS_AUTOCHECKBOX, 10, 40, 30, 10, "Enable"}, "dialog 9: control 1 \"Enable\": caption"},
      {"wrapped text", {1, "STATIC", kVisible, 10, 40, 60, 8, "Process all lines in the effect."},
       "dialog 9: control 1 \"Process all lines in the effect.\": caption needs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResDialogItem items[] = {{7, "STATIC", kVisible, 10, 10, 40, 8, "Anchor"}, c.item};
    const ResDialog d{9, WS_POPUP | WS_CAPTION, 0, 0, 160, 80, "Check", items, 2};
    const std::vector<std::string> faults = CheckDialogTemplate(d);
    ASSERT_EQ(faults.size(), 1u) << (faults.empty() ? std::string() : faults[0]);
    // rfind with position 0 checks that the fault message starts with the expected text.
    EXPECT_EQ(faults[0].rfind(c.fault, 0), 0u) << faults[0];
  }
  // A group box may hold controls; a combo box counts only with its field; a long title does not fit.
  const ResDialogItem held[] = {{1, "BUTTON", kVisible | BS_GROUPBOX, 4, 4, 100, 60, "Group"},
                                {2, "COMBOBOX", kVisible | CBS_DROPDOWNLIST, 10, 16, 80, 100, ""},
                                {3, "BUTTON", kVisible | BS_AUTOCHECKBOX, 10, 34, 80, 10, "Inside"}};
  const ResDialog d{10, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 110, 70, "A title far too long for this dialog", held, 3};
  const std::vector<std::string> faults = CheckDialogTemplate(d);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].rfind("dialog 10: title", 0), 0u) << faults[0];
}

// A group box's frame is drawn over the controls that follow it in the template: one of them that reaches onto a
// line or the caption is hidden in part; the same control placed before the group is drawn over the line.
TEST(DialogTemplateTest, AControlUnderAGroupFrameIsAFaultUnlessItComesFirst) {
  // The frame spans x 4..104 and y 20..60. "across the bottom line" covers y 55..63, "on the top
  // line" covers y 18..29, and "across the right line" covers x 80..120. "inside" and "above the
  // group" touch no line.
  const ResDialogItem group{1, "BUTTON", kVisible | BS_GROUPBOX, 4, 20, 100, 40, "Group"};
  struct Case {
    const char* name;
    ResDialogItem item;
    bool crosses;
  };
  const Case cases[] = {
      {"inside", {2, "STATIC", kVisible, 10, 34, 60, 8, "Inside"}, false},
      {"above the group", {2, "STATIC", kVisible, 10, 6, 60, 8, "Above"}, false},
      {"across the bottom line", {2, "STATIC", kVisible, 10, 55, 60, 8, "Low"}, true},
      {"on the top line", {2, "BUTTON", kVisible, 60, 18, 12, 11, "!"}, true},
      {"across the right line", {2, "STATIC", kVisible, 80, 34, 40, 8, "Wide"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResDialogItem after[] = {group, c.item};
    const ResDialog d{11, WS_POPUP, 0, 0, 160, 80, "", after, 2};
    const std::vector<std::string> faults = CheckDialogTemplate(d);
    if (c.crosses) {
      ASSERT_EQ(faults.size(), 1u);
      EXPECT_NE(faults[0].find("lies under the frame of control 1 \"Group\""), std::string::npos) << faults[0];
    } else {
      EXPECT_EQ(faults, std::vector<std::string>{});
    }
    // When the same item is listed before the group box, no case reports a fault, whether or not
    // it crosses a line.
    const ResDialogItem before[] = {c.item, group};
    const ResDialog first{12, WS_POPUP, 0, 0, 160, 80, "", before, 2};
    EXPECT_EQ(CheckDialogTemplate(first), std::vector<std::string>{});
  }
}

}  // namespace
