// The small shared dialogs: the instance-or-copy question remembers each caller's answer, and the version panel
// shows the plug-in's version.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "core/ui/InstanceCopyDialog.h"
#include "core/ui/VersionDlgProc.h"
#include "host/sdk/Interface.h"
#include "host/win/Windows.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"
#include "tests/host/win/WinPictures.h"

namespace {

// What the fake user saw as the dialog opened: its caption and which of the two radio buttons
// started checked.
struct Seen {
  std::string caption;
  bool instance = false, copy = false;
};

// The user: notes what the dialog shows, then clicks the radio button (0: none) and the button given.
void Answer(Seen* seen, int radio, int button, bool picture = false) {
  // The lambda copies seen, radio, button and picture, so the Seen it points to must outlive the
  // dialog call; each test step calls Answer again before the next dialog.
  SetDialogUser([=](const ModalDialog& d) {
    ASSERT_EQ(d.templateId, IDD_INSTANCE_COPY);
    char text[128] = "";
    GetWindowTextA(d.dialog, text, sizeof text);
    seen->caption = text;
    // Both states are read before any click, so they record what the dialog opened with, not the
    // user's answer.
    seen->instance = IsDlgButtonChecked(d.dialog, IDC_INSTANCE) == BST_CHECKED;
    seen->copy = IsDlgButtonChecked(d.dialog, IDC_COPY_METHOD) == BST_CHECKED;
    if (picture) SavePicture(CaptureWindow(d.dialog), "instance-copy.png");
    // A radio of 0 clicks neither button, so OK accepts whatever the dialog preselected.
    if (radio) UserClickDlgItem(d.dialog, radio);
    UserClickDlgItem(d.dialog, button);
  });
}

TEST(InstanceCopyDialogTest, EachCallerReopensWithItsOwnLastAnswerAndCancelKeepsIt) {
  InstanceCopyChoice strokes, brushes;
  HWND main = GetCOREInterface()->GetMAXHWnd();
  Seen seen;

  Answer(&seen, IDC_COPY_METHOD, IDOK, true);
  // Copy then OK returns 1 and stores 1 in the record; the later calls show Instance gives 0 and
  // cancel gives -1.
  EXPECT_EQ(ShowInstanceCopyDialog(&strokes, main, "Copy(Instance) Stroke"), 1);
  EXPECT_EQ(seen.caption, "Copy(Instance) Stroke");
  EXPECT_TRUE(seen.instance && !seen.copy) << "a first use opens with Instance";
  EXPECT_EQ(strokes.choice, 1);

  Answer(&seen, 0, IDOK);
  EXPECT_EQ(ShowInstanceCopyDialog(&strokes, main, "Copy(Instance) Stroke"), 1);
  EXPECT_TRUE(seen.copy && !seen.instance) << "the caller's last answer";

  Answer(&seen, 0, IDOK);
  // brushes is a fresh record, so this dialog opens on Instance even though strokes last answered
  // Copy.
  EXPECT_EQ(ShowInstanceCopyDialog(&brushes, main, "Copy(Instance) Brush Settings"), 0);
  EXPECT_TRUE(seen.instance) << "the other caller's record is its own";
  EXPECT_EQ(seen.caption, "Copy(Instance) Brush Settings");

  // Instance is clicked, but Cancel discards it, so the stored Copy answer survives.
  Answer(&seen, IDC_INSTANCE, IDCANCEL);
  EXPECT_EQ(ShowInstanceCopyDialog(&strokes, main, "Copy(Instance) Stroke"), -1);
  EXPECT_EQ(strokes.choice, 1) << "cancel changes nothing";

  // Escape and the close box are cancel too; so is a dialog nobody answers.
  SetDialogUser([](const ModalDialog& d) { UserCloseWindow(d.dialog); });
  EXPECT_EQ(ShowInstanceCopyDialog(&strokes, main, "x"), -1);
  SetDialogUser(nullptr);
  EXPECT_EQ(ShowInstanceCopyDialog(&strokes, main, "x"), -1);
  EXPECT_EQ(strokes.choice, 1);
}

TEST(InstanceCopyDialogTest, TheDialogSitsCentredOnItsParent) {
  HWND main = GetCOREInterface()->GetMAXHWnd();
  RECT parent, dialog{};
  GetWindowRect(main, &parent);
  SetDialogUser([&dialog](const ModalDialog& d) {
    GetWindowRect(d.dialog, &dialog);
    UserClickDlgItem(d.dialog, IDCANCEL);
  });
  InstanceCopyChoice record;
  ShowInstanceCopyDialog(&record, main, "x");
  SetDialogUser(nullptr);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Centred on the parent, held inside the work area.
  const int w = dialog.right - dialog.left, h = dialog.bottom - dialog.top;
  // The centre is clamped so both halves fit in the work area, with the odd pixel on the right.
  // For example, with a work area of 0..1000 and w = 301, the centre must lie in [150, 849]; a
  // parent centre of 950 gives 849.
  const int wantX = std::clamp((parent.left + parent.right) / 2, static_cast<int>(work.left) + w / 2,
                               static_cast<int>(work.right) - (w - w / 2));
  const int wantY = std::clamp((parent.top + parent.bottom) / 2, static_cast<int>(work.top) + h / 2,
                               static_cast<int>(work.bottom) - (h - h / 2));
  // The tolerance of 1 covers the integer halving of odd widths.
  EXPECT_NEAR((dialog.left + dialog.right) / 2, wantX, 1);
  EXPECT_NEAR((dialog.top + dialog.bottom) / 2, wantY, 1);
}

TEST(VersionDlgProcTest, ThePanelShowsTheVersionAndWritesItAgainOnWmUser) {
  const ResDialogItem items[] = {{IDC_VERSION_TEXT, "STATIC", WS_CHILD | WS_VISIBLE, 4, 4, 100, 8, ""}};
  // This is an in-memory template with one static text item, so DlgProc can be driven directly on
  // a real window without the resource dialog.
  const ResDialog panel = {105, WS_POPUP, 0, 0, 110, 16, "", items, std::size(items)};
  // proc is not attached to the window, so the test releases it itself with DeleteThis once the
  // window is gone.
  auto* proc = new VersionDlgProc;
  HWND dialog = CreateDialogIndirectParamA(nullptr, &panel, nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  auto text = [dialog] {
    char buf[32] = "";
    GetDlgItemTextA(dialog, IDC_VERSION_TEXT, buf, sizeof buf);
    return std::string(buf);
  };
  // WM_INITDIALOG returns 0 and writes the version text.
  EXPECT_EQ(proc->DlgProc(0, nullptr, dialog, WM_INITDIALOG, 0, 0), 0);
  EXPECT_EQ(text(), "Version 3.0");
  SetDlgItemTextA(dialog, IDC_VERSION_TEXT, "changed");
  // WM_COMMAND leaves the item alone; only WM_INITDIALOG and WM_USER write the text.
  proc->DlgProc(0, nullptr, dialog, WM_COMMAND, 0, 0);
  EXPECT_EQ(text(), "changed");
  proc->DlgProc(0, nullptr, dialog, WM_USER, 0, 0);
  EXPECT_EQ(text(), "Version 3.0");
  DestroyWindow(dialog);
  proc->DeleteThis();
}

}  // namespace
