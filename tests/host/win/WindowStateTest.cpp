/*
 * Puts windows of one recording class through geometry, visibility, painting, focus and capture,
 * hit testing, virtual timers, desktop and keyboard state, cursors and icons, and checks what each
 * change sends. RecordingProc appends the messages of interest to gEvents, keeps the last paint
 * rectangle and notes any background erase. Tests clear gEvents after their setup, so only the
 * step under test is compared. The fixture registers the class once per process and gives each
 * test a visible 300 by 200 captioned popup; it pumps once first so the popup's first paint is
 * consumed before any check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/Module.h"
#include "host/win/Paint.h"
#include "host/win/Timer.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"

namespace {

// The defaulted equality lets whole vectors of events be compared in one assertion.
struct Event {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Event&) const = default;
};
std::vector<Event> gEvents;
RECT gLastPaint{};
bool gEraseSeen = false;

// Logs what these tests look at; paints validate through BeginPaint.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint fills rcPaint with the accumulated invalid area. Together with EndPaint it
      // validates the window, which the paint test relies on to see a single WM_PAINT per
      // invalidation.
      BeginPaint(hwnd, &ps);
      gLastPaint = ps.rcPaint;
      gEvents.push_back({hwnd, msg, 0, 0});
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      gEraseSeen = true;
      // A nonzero answer reports the background as erased; the flag lets a test see that an erase
      // was asked for.
      return 1;
    case WM_SIZE:
    case WM_MOVE:
    case WM_SHOWWINDOW:
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
    case WM_TIMER:
    case WM_LBUTTONDOWN:
      gEvents.push_back({hwnd, msg, wParam, lParam});
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

class WindowStateTest : public testing::Test {
 protected:
  void SetUp() override {
    // The static initializer runs once per process, so later tests reuse the atom instead of
    // registering the same name again.
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "WindowStateTestClass";
      return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    top_ = Create(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 50, 300, 200, nullptr);
    // The pump consumes the popup's creation-time messages and first paint; the clears after it
    // leave a clean log for the test.
    PumpMessages();
    gEvents.clear();
    gEraseSeen = false;
  }
  void TearDown() override {
    DestroyWindow(top_);
    PumpMessages();
  }
  // For child windows the id travels in the HMENU argument; GetDlgCtrlID later reads it back.
  HWND Create(DWORD style, int x, int y, int w, int h, HWND parent, int id = 0) {
    return CreateWindowExA(0, "WindowStateTestClass", "", style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // Keeps the matching events in the order they were logged.
  std::vector<Event> Of(UINT msg) const {
    std::vector<Event> out;
    for (const Event& e : gEvents) {
      if (e.msg == msg) out.push_back(e);
    }
    return out;
  }
  HWND top_ = nullptr;
};

TEST_F(WindowStateTest, RectanglesNestThroughFramesAndClientAreas) {
  HWND child = Create(WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 50, 40, top_, 5);
  RECT window, client;
  GetWindowRect(top_, &window);
  GetClientRect(top_, &client);
  // AdjustWindowRectEx grows a zero rectangle outward, so left and top come back negative;
  // negating them gives the frame width on every side.
  RECT frame{0, 0, 0, 0};  // the frame's width on each side, as AdjustWindowRectEx adds it
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, 0);
  frame = RECT{-frame.left, -frame.top, frame.right, frame.bottom};
  EXPECT_GT(frame.top, frame.left);  // the caption
  EXPECT_EQ(window.left, 100);
  // The client width is the window width minus both side frames; the height loses the
  // caption-bearing top and the bottom frame.
  EXPECT_EQ(client.right, 300 - frame.left - frame.right);
  EXPECT_EQ(client.bottom, 200 - frame.top - frame.bottom);
  // The child's rectangle is in the parent's client coordinates; its border takes a pixel each side.
  GetWindowRect(child, &window);
  // The child's x of 10 is relative to the parent's client area, which starts frame.left pixels
  // inside the popup at screen x 100.
  EXPECT_EQ(window.left, 100 + frame.left + 10);
  EXPECT_EQ(window.top, 50 + frame.top + 20);
  GetClientRect(child, &client);
  // A 50-pixel-wide child with a one-pixel border on each side has a client area 48 wide.
  EXPECT_EQ(client.right, 48);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, window.left + 1);
  POINT q{0, 0};
  // The return value packs the offset between the two client origins: the child sits at 10 by 20
  // plus its one-pixel border, giving 11 by 21.
  EXPECT_EQ(MapWindowPoints(child, top_, &q, 1), MAKELPARAM(11, 21));
  EXPECT_EQ(q.x, 11);
  RECT adjusted{0, 0, 48, 38};
  AdjustWindowRectEx(&adjusted, WS_BORDER, FALSE, 0);
  EXPECT_EQ(adjusted.right - adjusted.left, 50);
  // Moving sends WM_MOVE and WM_SIZE only for what changed.
  gEvents.clear();
  // Only x changes, from 10 to 30, so WM_MOVE is sent and WM_SIZE is not.
  MoveWindow(child, 30, 20, 50, 40, TRUE);
  EXPECT_EQ(Of(WM_MOVE).size(), 1u);
  EXPECT_TRUE(Of(WM_SIZE).empty());
  SetWindowPos(child, nullptr, 0, 0, 70, 40, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(Of(WM_SIZE).size(), 1u);
  // The new width of 70 minus two border pixels gives a 68 by 38 client area in lParam.
  EXPECT_EQ(Of(WM_SIZE)[0].lParam, MAKELPARAM(68, 38));
  // Still one: the log was not cleared after MoveWindow, and this call moved nothing.
  EXPECT_EQ(Of(WM_MOVE).size(), 1u);
}

TEST_F(WindowStateTest, VisibilityEnablingAndZOrder) {
  HWND a = Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_, 1);
  HWND b = Create(WS_CHILD, 20, 20, 50, 50, top_, 2);
  HWND c = Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, b, 3);
  // A window counts as visible only if it and every ancestor have WS_VISIBLE.
  EXPECT_FALSE(IsWindowVisible(c));  // its parent is hidden
  gEvents.clear();
  // ShowWindow returns the previous visibility: FALSE now, TRUE on the repeat below.
  EXPECT_FALSE(ShowWindow(b, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(c));
  // Only b is told; the child c becomes visible without a WM_SHOWWINDOW of its own.
  EXPECT_EQ(Of(WM_SHOWWINDOW), (std::vector<Event>{{b, WM_SHOWWINDOW, TRUE, 0}}));
  EXPECT_TRUE(ShowWindow(b, SW_SHOW));  // already visible: no message
  EXPECT_EQ(Of(WM_SHOWWINDOW).size(), 1u);
  // EnableWindow returns whether the window was already disabled. The second call changes nothing,
  // so only one WM_ENABLE is sent.
  EXPECT_FALSE(EnableWindow(b, FALSE));
  EXPECT_TRUE(EnableWindow(b, FALSE));
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_EQ(Of(WM_ENABLE).size(), 1u);
  // Children in z-order, first created on top; moving one to the bottom.
  EXPECT_EQ(GetWindow(top_, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  // HWND_BOTTOM moves a behind b, making b the first child and a the last.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top_, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
  EXPECT_EQ(GetAncestor(c, GA_ROOT), top_);
  EXPECT_TRUE(IsChild(top_, c));
  EXPECT_EQ(GetDlgCtrlID(c), 3);
  // Re-parenting keeps the numbers of the rectangle.
  EXPECT_EQ(SetParent(c, a), b);
  EXPECT_EQ(GetParent(c), a);
  EXPECT_EQ(GetWindow(b, GW_CHILD), nullptr);
  // Making a the child of c would make a its own ancestor, so the call is refused and returns
  // null.
  EXPECT_EQ(SetParent(a, c), nullptr);  // not under its own descendant
}

TEST_F(WindowStateTest, InvalidAreasArePaintedOnceByThePump) {
  HWND child = Create(WS_CHILD | WS_VISIBLE, 0, 0, 100, 80, top_, 1);
  // This pump lets the child's first paint go by, so the counts below start from zero.
  PumpMessages();
  gEvents.clear();
  gEraseSeen = false;
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  // The two invalid rectangles accumulate, and nothing is painted until the pump runs.
  InvalidateRect(child, &a, FALSE);
  InvalidateRect(child, &b, TRUE);
  EXPECT_TRUE(Of(WM_PAINT).empty());
  PumpMessages();
  // One WM_PAINT covers the bounding box of both rectangles: left 10 and bottom 20 from a, top 5
  // and right 40 from b. The erase asked for by b alone is enough for gEraseSeen.
  ASSERT_EQ(Of(WM_PAINT).size(), 1u);
  EXPECT_TRUE(gEraseSeen);
  EXPECT_EQ(gLastPaint.left, 10);
  EXPECT_EQ(gLastPaint.top, 5);
  EXPECT_EQ(gLastPaint.right, 40);
  EXPECT_EQ(gLastPaint.bottom, 20);
  // The paint validated the window, so a second pump sends nothing.
  PumpMessages();
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
  // Redraw switched off: invalidation is ignored; hidden windows wait.
  SendMessageA(child, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(child, nullptr, TRUE);
  SendMessageA(child, WM_SETREDRAW, TRUE, 0);
  PumpMessages();
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
  // With the top window hidden the child is not visible; its invalid area waits instead of being
  // painted.
  ShowWindow(top_, SW_HIDE);
  InvalidateRect(child, nullptr, FALSE);
  PumpMessages();
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
  ShowWindow(top_, SW_SHOW);
  PumpMessages();
  // Three paints: the one counted before, plus the popup and the child once they are visible
  // again.
  EXPECT_EQ(Of(WM_PAINT).size(), 3u);  // the window and its child, shown again
  // A window DC reads what was drawn.
  HDC dc = GetDC(child);
  SetPixel(dc, 3, 4, RGB(1, 2, 3));
  ReleaseDC(child, dc);
  EXPECT_EQ(GetWindowSurface(child)->At(3, 4), PixelFromColorRef(RGB(1, 2, 3)));
}

TEST_F(WindowStateTest, FocusAndCaptureTellTheWindowsConcerned) {
  HWND a = Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_, 1);
  HWND b = Create(WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top_, 2);
  SetFocus(a);
  gEvents.clear();
  // SetFocus returns the previous focus. The old window gets WM_KILLFOCUS naming the new one, and
  // then the new window gets WM_SETFOCUS naming the old one.
  EXPECT_EQ(SetFocus(b), a);
  const std::vector<Event> focus{{a, WM_KILLFOCUS, reinterpret_cast<WPARAM>(b), 0},
                                 {b, WM_SETFOCUS, reinterpret_cast<WPARAM>(a), 0}};
  EXPECT_EQ(gEvents, focus);
  // The active window is the top-level window of the focused child.
  EXPECT_EQ(GetActiveWindow(), top_);
  gEvents.clear();
  SetCapture(a);
  // SetCapture returns the previous capture. Each window that loses capture gets WM_CAPTURECHANGED
  // with the new owner in lParam: b from a, and null from ReleaseCapture.
  EXPECT_EQ(SetCapture(b), a);
  ReleaseCapture();
  const std::vector<Event> capture{{a, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(b)},
                                   {b, WM_CAPTURECHANGED, 0, 0}};
  EXPECT_EQ(gEvents, capture);
  // The capture takes the mouse wherever it goes; a destroyed window gives up focus and capture.
  SetCapture(a);
  gEvents.clear();
  // The point 80 by 10 lies over b, yet the capture sends the press to a. a sits at the parent's
  // client origin with no border, so the x reads 80 in either window.
  EXPECT_EQ(UserMouse(top_, WM_LBUTTONDOWN, 80, 10), a);
  ASSERT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(Of(WM_LBUTTONDOWN)[0].lParam), 80);
  // Destroying a releases the capture it held, and destroying b clears the focus it had taken.
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowStateTest, MouseGoesThroughGroupBoxesAndStaticText) {
  HWND group = CreateWindowExA(0, WC_BUTTONA, "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 200, 150, top_,
                               nullptr, nullptr, nullptr);
  HWND label = CreateWindowExA(0, WC_STATICA, "Label", WS_CHILD | WS_VISIBLE, 5, 5, 190, 140, top_, nullptr,
                               nullptr, nullptr);
  HWND inside = Create(WS_CHILD | WS_VISIBLE, 20, 20, 50, 50, top_, 9);
  POINT p{30, 30};
  ClientToScreen(top_, &p);
  // The point 30 by 30 lies inside the group box, the label and inside; hit testing skips the
  // first two and returns inside.
  EXPECT_EQ(WindowFromPoint(p), inside);
  ShowWindow(inside, SW_HIDE);
  // With inside hidden, the point falls through the group box and label to the popup itself.
  EXPECT_EQ(WindowFromPoint(p), top_);
  // With CWP_ALL nothing is skipped, and the group box, created first and so on top, is found.
  EXPECT_EQ(ChildWindowFromPointEx(top_, POINT{30, 30}, CWP_ALL), group);
  (void)label;
}

TEST_F(WindowStateTest, TimersFireOnTheVirtualClock) {
  HWND a = Create(WS_CHILD, 0, 0, 10, 10, top_, 1);
  // The clock moves only through AdvanceTimerClock, so every firing below is exact.
  const DWORD start = GetTimerClock();
  // With a window given, SetTimer returns the caller's own id.
  EXPECT_EQ(SetTimer(a, 21538, 250, nullptr), 21538u);
  EXPECT_EQ(SetTimer(top_, 7, 50, nullptr), 7u);
  gEvents.clear();
  // The 50 ms timer is not due after 49 ms, and it fires after one more; wParam carries its id.
  AdvanceTimerClock(49);
  PumpMessages();
  EXPECT_TRUE(Of(WM_TIMER).empty());
  AdvanceTimerClock(1);
  PumpMessages();
  EXPECT_EQ(Of(WM_TIMER), (std::vector<Event>{{top_, WM_TIMER, 7, 0}}));
  // Several periods at once coalesce; timers fire in the order they fell due.
  gEvents.clear();
  // Over these 300 ms the 50 ms timer falls due several times but posts once. a's 250 ms timer
  // falls due later than the popup's first due time, so it comes second.
  AdvanceTimerClock(300);
  PumpMessages();
  EXPECT_EQ(Of(WM_TIMER), (std::vector<Event>{{top_, WM_TIMER, 7, 0}, {a, WM_TIMER, 21538, 0}}));
  // Restarting a timer moves its next time; killing stops it; a destroyed window's timers go with it.
  SetTimer(a, 21538, 50, nullptr);
  EXPECT_EQ(GetTimerPeriod(a, 21538), 50u);
  EXPECT_TRUE(KillTimer(top_, 7));
  EXPECT_FALSE(KillTimer(top_, 7));
  gEvents.clear();
  AdvanceTimerClock(50);
  PumpMessages();
  EXPECT_EQ(Of(WM_TIMER), (std::vector<Event>{{a, WM_TIMER, 21538, 0}}));
  DestroyWindow(a);
  // A period of 0 shows that no timer is left for a destroyed window.
  EXPECT_EQ(GetTimerPeriod(a, 21538), 0u);
  static int procCalls = 0;
  // With no window, SetTimer picks an id and calls the procedure instead of posting. Ten
  // milliseconds at a 5 ms period give one call, because missed periods coalesce.
  const UINT_PTR threadTimer = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) { ++procCalls; });
  AdvanceTimerClock(10);
  PumpMessages();
  EXPECT_EQ(procCalls, 1);
  KillTimer(nullptr, threadTimer);
  // The steps add up: 49 + 1 + 300 + 50 + 10 = 410.
  EXPECT_EQ(GetTimerClock() - start, 410u);
}

TEST_F(WindowStateTest, DesktopKeysAndCursors) {
  RECT screen{0, 0, 1280, 1024}, work{0, 0, 1280, 984};
  // The screen and the work area are set separately; the desktop window's rectangle, the screen
  // metrics and SPI_GETWORKAREA all report them.
  SetDesktopRect(screen, work);
  RECT r;
  GetWindowRect(GetDesktopWindow(), &r);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  EXPECT_EQ(r.bottom, 984);
  // Leaves a 1920 by 1080 desktop behind instead of this test's values.
  SetDesktopRect(RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080});
  // Either control key makes the generic one down; a press toggles.
  ResetKeyState();
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  SetKeyDown(VK_LCONTROL, true);
  // A negative state means the high bit is set, that is, the key is down; pressing the left key
  // sets it on the generic VK_CONTROL too.
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  // The low bit is the toggle, flipped by the press.
  EXPECT_EQ(GetKeyState(VK_LCONTROL) & 1, 1);
  SetKeyDown(VK_LCONTROL, false);
  // After release the generic key reads 0 again, with no toggle bit of its own.
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  // Standard cursors have one handle each; SetCursor gives the previous one.
  HCURSOR move = LoadCursorA(nullptr, IDC_SIZEALL), arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_NE(move, arrow);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_SIZEALL), move);
  // MAKEINTRESOURCEA(1) names no standard cursor, so nothing is loaded.
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  SetCursor(move);
  // SetCursor returns the cursor it replaces.
  EXPECT_EQ(SetCursor(arrow), move);
  EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(WindowStateTest, IconsBelongToModulesClassesAndWindows) {
  const std::uint32_t pixels[16 * 16] = {};
  // One 16 by 16 bitmap resource with id 146; LoadIconA finds icons among the module's bitmaps by
  // id.
  const ResBitmap bitmaps[] = {{146, 16, 16, pixels}};
  const ModuleResources res{nullptr, 0, nullptr, 0, nullptr, 0, bitmaps, 1};
  HINSTANCE module = RegisterModule("icon-test", &res);
  HICON small = LoadIconA(module, MAKEINTRESOURCEA(146));
  ASSERT_NE(small, nullptr);
  // Loading the same id again returns the same handle, not a new icon.
  EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(146)), small);
  EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(147)), nullptr);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = module;
  wc.hIconSm = small;
  wc.lpszClassName = "IconTestClass";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND w = CreateWindowExA(0, "IconTestClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, module, nullptr);
  // The class's small icon can be read through any window of that class.
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(w, GCLP_HICONSM)), small);
  // WM_SETICON returns the icon the window itself had in that slot; none was set, even though the
  // class has one.
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(w, WM_GETICON, ICON_SMALL, 0)), small);
  EXPECT_EQ(SendMessageA(w, WM_GETICON, ICON_BIG, 0), 0);
  DestroyWindow(w);
  // The window is destroyed first; a class that still has windows cannot be unregistered.
  UnregisterClassA("IconTestClass", module);
  UnregisterModule(module);
}

}  // namespace
