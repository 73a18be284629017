// The host's custom controls as a user meets them: buttons with right clicks and drag and drop, spinners, the
// rollup window's panels, and the curve control's window.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/sdk/CustCtrl.h"
#include "host/sdk/ICurveCtl.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"
#include "tests/host/sdk/TestObjects.h"

namespace {

// A top-level window that records what its controls tell it.
struct Heard {
  // The message as received, either WM_COMMAND or one of the custom notification messages.
  UINT msg;
  // LOWORD(wParam), which is the control id passed to Make.
  int id;
  int code;  // HIWORD(wParam)
};
// A global record, because the window procedure is a free function. SetUp clears it for each case.
std::vector<Heard> gHeard;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Records WM_COMMAND and every message from CC_SPINNER_CHANGE to WM_CUSTEDIT_ENTER. All
  // messages, recorded or not, still go to DefWindowProcA.
  const bool notification = msg == WM_COMMAND || (msg >= CC_SPINNER_CHANGE && msg <= WM_CUSTEDIT_ENTER);
  if (notification) gHeard.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class CustomControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCustomControls();
    // A function-local static, so the parent class is registered once per process even though
    // SetUp runs for every case.
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "CustomControlsTestParent";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    parent = CreateWindowExA(0, "CustomControlsTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    gHeard.clear();
  }
  void TearDown() override { DestroyWindow(parent); }

  HWND Make(const char* cls, int id, int x, int y, int w, int h, const char* text = "") {
    // The id goes in the HMENU slot, as it does for child windows, and comes back as
    // LOWORD(wParam).
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  }
  // Returns the HIWORD codes of one message kind, in the order they arrived.
  std::vector<int> Codes(UINT msg) const {
    std::vector<int> out;
    for (const Heard& h : gHeard) {
      if (h.msg == msg) out.push_back(h.code);
    }
    return out;
  }

  HWND parent = nullptr;
};

}  // namespace

TEST_F(CustomControlsTest, ButtonClicksRightClicksAndCheckType) {
  HWND h = Make(kCustButtonClass, 10, 10, 10, 80, 20, "Brush");
  ICustButton* b = GetICustButton(h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetICustButton(parent), nullptr) << "no button";
  // Before SetRightClickNotify, a right click sends nothing.
  UserRightClick(h, 5, 5);
  EXPECT_TRUE(Codes(WM_COMMAND).empty()) << "right clicks only when asked for";
  b->SetRightClickNotify(TRUE);
  b->SetButtonDownNotify(TRUE);
  UserRightClick(h, 5, 5);
  UserClick(h, 5, 5);
  // The right click comes first, then the left click's down, clicked and up.
  EXPECT_EQ(Codes(WM_COMMAND), (std::vector<int>{BN_RIGHTCLICK, BN_BUTTONDOWN, BN_CLICKED, BN_BUTTONUP}));
  // A press that leaves the button is no click.
  gHeard.clear();
  // Releasing at (200, 200), outside the 80 x 20 button, gives down and up but no BN_CLICKED.
  UserDrag(h, POINT{5, 5}, POINT{200, 200}, 3);
  EXPECT_EQ(Codes(WM_COMMAND), (std::vector<int>{BN_BUTTONDOWN, BN_BUTTONUP}));
  // As a check button, each click toggles the checked state.
  b->SetType(CBT_CHECK);
  UserClick(h, 5, 5);
  EXPECT_TRUE(b->IsChecked());
  UserClick(h, 5, 5);
  EXPECT_FALSE(b->IsChecked());
  b->Disable();
  gHeard.clear();
  UserClick(h, 5, 5);
  UserRightClick(h, 5, 5);
  // gHeard holds every recorded message, so an empty record means neither the click nor the right
  // click sent anything.
  EXPECT_TRUE(gHeard.empty()) << "a disabled button hears nothing";
  DestroyWindow(h);
  // b is still used after its window is gone: IsChecked reports false, SetText is called, and the
  // handle is released.
  EXPECT_FALSE(b->IsChecked()) << "a handle outlives its window harmlessly";
  b->SetText("gone");
  ReleaseICustButton(b);
}

namespace {

// Drag and drop between buttons: the object each button holds, and what the managers were asked.
class TestDad : public DADMgr {
 public:
  explicit TestDad(bool local) : local_(local) {}
  // Returns the object at the same index as hwnd in buttons, or nullptr for a window that is not
  // listed.
  ReferenceTarget* GetInstance(HWND hwnd, POINT, SClass_ID) override {
    auto it = std::find(buttons.begin(), buttons.end(), hwnd);
    return it == buttons.end() ? nullptr : objects[static_cast<std::size_t>(it - buttons.begin())];
  }
  BOOL OkToDrop(ReferenceTarget* obj, HWND from, HWND to, POINT, SClass_ID) override {
    ++asked;
    // Counts every request and refuses a null object, a drop onto the source window, or any drop
    // while accept is false.
    return obj && from != to && accept;
  }
  void Drop(ReferenceTarget* obj, HWND to, POINT, SClass_ID) override { drops.push_back({obj, to}); }
  BOOL LetMeHandleLocalDAD() override { return local_; }
  void LocalDragAndDrop(HWND from, HWND to, POINT) override { locals.push_back({from, to}); }

  std::vector<HWND> buttons;
  std::vector<ReferenceTarget*> objects;
  std::vector<std::pair<ReferenceTarget*, HWND>> drops;
  std::vector<std::pair<HWND, HWND>> locals;
  int asked = 0;
  bool accept = true;

 private:
  bool local_;
};

}  // namespace

TEST_F(CustomControlsTest, DragsBetweenButtonsGoThroughTheirManagers) {
  testobj::Node brush;
  HWND a = Make(kCustButtonClass, 1, 10, 10, 80, 20);
  HWND b = Make(kCustButtonClass, 2, 10, 50, 80, 20);
  HWND c = Make(kCustButtonClass, 3, 10, 90, 80, 20);
  TestDad local(true);
  TestDad other(false);
  local.buttons = {a, b};
  // Button b holds no object, so a drag from b finds nothing to carry.
  local.objects = {&brush, nullptr};
  for (auto [h, mgr] : {std::pair{a, &local}, std::pair{b, &local}, std::pair{c, &other}}) {
    ICustButton* btn = GetICustButton(h);
    btn->SetDADMgr(mgr);
    ReleaseICustButton(btn);
  }
  // a and b share a manager whose LetMeHandleLocalDAD returns true, so the drag goes to
  // LocalDragAndDrop and not to Drop.
  ASSERT_TRUE(UserDragControl(a, b));
  EXPECT_EQ(local.locals, (std::vector<std::pair<HWND, HWND>>{{a, b}})) << "the same manager handles it";
  EXPECT_TRUE(Codes(WM_COMMAND).empty()) << "a drag is no click";
  // c has another manager, so its Drop receives the object from a.
  ASSERT_TRUE(UserDragControl(a, c));
  EXPECT_EQ(other.drops, (std::vector<std::pair<ReferenceTarget*, HWND>>{{&brush, c}})) << "another manager drops";
  UserDragControl(b, a);
  EXPECT_EQ(local.locals.size(), 1u) << "an empty button gives nothing to drag";
  other.accept = false;
  UserDragControl(a, c);
  EXPECT_EQ(other.drops.size(), 1u) << "a refused drop changes nothing";
  UserDragControl(a, a);
  EXPECT_EQ(local.locals.size(), 1u) << "onto itself";
}

TEST_F(CustomControlsTest, SpinnerHoldsItsValueWithinItsLimitsAndType) {
  HWND edit = Make(kCustEditClass, 20, 10, 10, 60, 16);
  HWND spin = Make(kSpinnerClass, 21, 72, 10, 10, 16);
  ISpinnerControl* s = GetISpinner(spin);
  ASSERT_NE(s, nullptr);
  s->SetLimits(0, 10, FALSE);
  s->LinkToEdit(edit, EDITTYPE_INT);
  // An int spinner rounds 7.6 up to 8 instead of cutting it to 7.
  s->SetValue(7.6f, FALSE);
  EXPECT_EQ(s->GetIVal(), 8) << "an int spinner holds whole numbers";
  // 25 is held at the upper limit of 10.
  s->SetValue(25, FALSE);
  EXPECT_EQ(s->GetIVal(), 10);
  EXPECT_TRUE(Codes(CC_SPINNER_CHANGE).empty()) << "set without notification";
  s->SetValue(4, TRUE);
  // Only the notifying set sends CC_SPINNER_CHANGE, with code 0, and the linked edit shows "4".
  EXPECT_EQ(Codes(CC_SPINNER_CHANGE), std::vector<int>{0});
  char text[16];
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "4");
  // A right click puts the reset value back as the user's change.
  s->SetResetValue(2.0f);
  gHeard.clear();
  UserRightClick(spin, 3, 3);
  EXPECT_EQ(s->GetIVal(), 2);
  // The reset from the right click is reported as a CC_SPINNER_BUTTONUP whose code is TRUE.
  EXPECT_EQ(Codes(CC_SPINNER_BUTTONUP), std::vector<int>{TRUE});
  // The value 2 lies below the new minimum of 5 and moves up to it.
  s->SetLimits(5, 10, TRUE);
  EXPECT_EQ(s->GetIVal(), 5) << "the current value follows new limits";
  ReleaseISpinner(s);
}

namespace {

// Returns TRUE only for WM_INITDIALOG and FALSE for every other message.
INT_PTR QuietPanel(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

const ResDialog kSmallPanel{0, DS_CONTROL | WS_CHILD, 0, 0, 200, 40, "", nullptr, 0};

}  // namespace

TEST_F(CustomControlsTest, RollupPanelsKeepCategoryOrderAndOpenOnTitleClicks) {
  HWND rollupWindow = Make(kRollupWindowClass, 30, 0, 0, 360, 120);
  IRollupWindow* r = GetIRollup(rollupWindow);
  ASSERT_NE(r, nullptr);
  // AppendRollup returns the index where the panel lands. A panel with category 100 goes before
  // the default ones, and a panel with category 5000 goes after them.
  EXPECT_EQ(r->AppendRollup(nullptr, &kSmallPanel, QuietPanel, "B"), 0);
  EXPECT_EQ(r->AppendRollup(nullptr, &kSmallPanel, QuietPanel, "Late", 0, APPENDROLL_CLOSED, 5000), 1);
  EXPECT_EQ(r->AppendRollup(nullptr, &kSmallPanel, QuietPanel, "A", 0, 0, 100), 0) << "a lower category first";
  EXPECT_EQ(r->AppendRollup(nullptr, &kSmallPanel, QuietPanel, "C"), 2) << "after its own category";
  std::vector<std::string> titles;
  for (int i = 0; i < r->GetNumPanels(); ++i) titles.push_back(r->GetPanelTitle(i));
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "C", "Late"}));
  EXPECT_FALSE(r->IsPanelOpen(3));
  EXPECT_FALSE(IsWindowVisible(r->GetPanelDlg(3)));
  // A null template adds no panel and returns -1.
  EXPECT_EQ(r->AppendRollup(nullptr, static_cast<const ResDialog*>(nullptr), QuietPanel, "none"), -1);

  // Scrolling stays within what the column holds.
  r->SetScrollPos(100000);
  RECT rc;
  GetClientRect(rollupWindow, &rc);
  // The scroll position is held between 0 and the content height minus the client height.
  EXPECT_EQ(r->GetScrollPos(), r->GetContentHeight() - rc.bottom);
  r->SetScrollPos(-5);
  EXPECT_EQ(r->GetScrollPos(), 0);

  // A click on a title bar toggles the panel; a release there after a press elsewhere does not.
  const Class_ID cid(0xAB, 0xCD);
  // Tying panel 3 to a class lets its open state be remembered for that class and title.
  r->SetPanelClass(3, cid);
  HWND late = r->GetPanelWindow(3);
  UserClick(late, 40, 6);
  // Before scrolling, panel 3 lies below the visible part of the window, so this click does not
  // reach its title.
  EXPECT_FALSE(r->IsPanelOpen(3)) << "scrolled out of the window, the title bar cannot be clicked";
  r->SetScrollPos(100000);
  UserClick(late, 40, 6);
  EXPECT_TRUE(r->IsPanelOpen(3));
  bool open = false;
  EXPECT_TRUE(GetRememberedRolloutState(cid, "Late", &open));
  EXPECT_TRUE(open) << "the user's choice is remembered for the class";
  // A press at y = 30 followed by a release on the title does not count as a click on the title.
  UserMouse(late, WM_LBUTTONDOWN, 40, 30);
  UserMouse(late, WM_LBUTTONUP, 40, 6);
  EXPECT_TRUE(r->IsPanelOpen(3));
  // A new rollout of the class takes the remembered state.
  r->SetPanelOpen(3, FALSE);
  // Panel 3 was closed by hand; restoring for the class reopens it from the remembered state.
  RestoreRolloutStates(cid);
  EXPECT_TRUE(r->IsPanelOpen(3));

  // Removes two panels from index 1, B and C, which leaves A and Late.
  r->DeleteRollup(1, 2);
  EXPECT_EQ(r->GetNumPanels(), 2);
  EXPECT_EQ(r->GetPanelTitle(1), "Late");
  ReleaseIRollup(r);
}

TEST_F(CustomControlsTest, CurveControlWindowOpensWhileActive) {
  HWND frame = Make("STATIC", 40, 10, 10, 200, 120);
  auto* ctl = new ICurveCtl;
  ctl->SetTitle("Set2 / Size Reduction");
  ctl->SetCustomParentWnd(frame);
  // The control has no window until it is made active.
  EXPECT_EQ(ctl->GetHWND(), nullptr);
  ctl->SetActive(TRUE);
  HWND w = ctl->GetHWND();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetParent(w), frame) << "inside its place in the rollout";
  RECT rc;
  GetClientRect(w, &rc);
  // The window fills the 200 x 120 client area of the frame.
  EXPECT_EQ(rc.right, 200);
  EXPECT_EQ(rc.bottom, 120);
  // Lets painting run before the window is captured.
  PumpMessages();
  const PixelImage picture = CaptureWindow(w);
  int red = 0;
  // Compares only the low 24 bits of each pixel, so the top byte does not matter.
  for (std::uint32_t p : picture.pixels) red += (p & 0xFFFFFF) == 0xC81E1E;
  EXPECT_GT(red, 150) << "the first curve is drawn across";
  ctl->SetActive(FALSE);
  // Making the control inactive destroys its window.
  EXPECT_FALSE(IsWindow(w));
  // Without a place of its own the window stands alone, with the title as its caption.
  ctl->SetCustomParentWnd(nullptr);
  ctl->SetActive(TRUE);
  w = ctl->GetHWND();
  ASSERT_NE(w, nullptr);
  char caption[64];
  GetWindowTextA(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Set2 / Size Reduction");
  delete ctl;
  EXPECT_FALSE(IsWindow(w)) << "the window goes with the control";
}

namespace {

// A button given one picture for all its states shows it as it is while enabled and greyed while disabled; one
// given a picture of its own for the disabled state shows that one.
TEST_F(CustomControlsTest, AnImageButtonShowsItsPictureGreyedWhileDisabled) {
  // A 4 x 4 picture, solid red.
  std::vector<std::uint32_t> pixels(16, 0xFF0000);
  // A 4 x 4 bitmap at 32 bits per pixel filled with one colour; the second bitmap is built the
  // same way.
  HBITMAP red = CreateBitmap(4, 4, 1, 32, pixels.data());
  std::vector<std::uint32_t> bluePixels(16, 0x0000FF);
  HBITMAP blue = CreateBitmap(4, 4, 1, 32, bluePixels.data());
  // Holds red at index 0 and blue at index 1, as the two Adds check.
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24, 2, 0);
  ASSERT_EQ(ImageList_Add(list, red, nullptr), 0);
  ASSERT_EQ(ImageList_Add(list, blue, nullptr), 1);
  struct Case {
    const char* name;
    int disabledImage;
    bool enabled;
    COLORREF centre;  // the picture's centre pixel
  };
  // Only the last case gives the disabled state an index other than 0, so it shows blue. The
  // second case shows the greyed picture in COLOR_BTNSHADOW.
  const Case cases[] = {
      {"enabled", 0, true, RGB(255, 0, 0)},
      {"disabled, one picture", 0, false, GetSysColor(COLOR_BTNSHADOW)},
      {"disabled, a picture of its own", 1, false, RGB(0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = Make(kCustButtonClass, 7, 10, 10, 24, 24);
    ICustButton* b = GetICustButton(h);
    ASSERT_NE(b, nullptr);
    b->SetImage(list, 0, 0, c.disabledImage, c.disabledImage, 4, 4);
    ReleaseICustButton(b);
    // The enabled state is set after the image and before the capture, so the capture shows the
    // state under test.
    EnableWindow(h, c.enabled ? TRUE : FALSE);
    const PixelImage picture = CaptureWindow(h);
    // The picture sits in the middle of the 24 x 24 button: pixels 10 to 13.
    EXPECT_EQ(picture.At(11, 11), PixelFromColorRef(c.centre));
    // Each case makes and destroys its own button; the list and bitmaps are freed after all cases.
    DestroyWindow(h);
  }
  ImageList_Destroy(list);
  DeleteObject(red);
  DeleteObject(blue);
}

}  // namespace
