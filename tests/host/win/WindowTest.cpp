/*
 * Checks the window manager's core: classes keyed by name and instance, creation and destruction
 * with their message order, parent and owner links, the posted-message queue and its pumps,
 * subclassing, window longs and text, and combo boxes. LoggingProc logs selected messages into
 * gEvents as window and message pairs, and the globals steer its answers to WM_NCCREATE and
 * WM_CREATE. Its WM_COMMAND handling turns into one send and two posts, which shows when sent and
 * posted messages run. The fixture resets those globals, registers a fresh module and the
 * TestWindow class, and at teardown destroys what Create made, pumps, and expects the class to
 * unregister.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/win/ComboBox.h"
#include "host/win/Files.h"
#include "host/win/Module.h"
#include "host/win/Window.h"

namespace {

using Event = std::pair<HWND, UINT>;
std::vector<Event> gEvents;
HWND gSendTarget = nullptr;  // LoggingProc: where WM_COMMAND sends and posts
LRESULT gCreateResult = 0;   // LoggingProc's answer to WM_CREATE
// Set to FALSE, LoggingProc refuses WM_NCCREATE and creation fails.
LRESULT gNcCreateResult = TRUE;
// Filled from CREATESTRUCTA::lpCreateParams on WM_CREATE, so a test can see the lpParam it passed.
LPVOID gCreateParam = nullptr;

// Logs the messages of interest and answers creation as the test asks. WM_COMMAND sends WM_APP + 1 and posts
// WM_APP + 2 and WM_APP + 3 to gSendTarget, logging WM_APP after both calls returned.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      gEvents.emplace_back(hwnd, msg);
      // Returning FALSE refuses creation. Otherwise the message goes on to DefWindowProcA for its
      // answer.
      if (!gNcCreateResult) return FALSE;
      break;
    case WM_CREATE:
      gEvents.emplace_back(hwnd, msg);
      gCreateParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
      // A test sets -1 here to make WM_CREATE refuse creation.
      return gCreateResult;
    case WM_COMMAND:
      gEvents.emplace_back(hwnd, msg);
      SendMessageA(gSendTarget, WM_APP + 1, 0, 0);
      PostMessageA(gSendTarget, WM_APP + 2, 0, 0);
      PostMessageA(gSendTarget, WM_APP + 3, 0, 0);
      // This entry comes after the send and both posts have returned. A sent message is therefore
      // logged before it, and posted ones are not.
      gEvents.emplace_back(hwnd, WM_APP);
      return 0;
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_APP + 1:
    case WM_APP + 2:
    case WM_APP + 3:
    case WM_APP + 4:
      gEvents.emplace_back(hwnd, msg);
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Answers WM_APP + 5 with 5, so a test can tell which procedure a window got.
LRESULT OtherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP + 5) return 5;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    gSendTarget = nullptr;
    gCreateResult = 0;
    gNcCreateResult = TRUE;
    gCreateParam = nullptr;
    // The module has no resources; it is registered only to supply the instance the class is keyed
    // by.
    instance = RegisterModule("window-test", nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = LoggingProc;
    // Two LONG_PTRs of extra window bytes, which SubclassingAndWindowData reads and writes by
    // offset.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.lpszClassName = "TestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override {
    // Several tests destroy windows themselves, and DestroyWindow on a dead handle fails, so dead
    // handles are skipped.
    for (HWND w : created) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    PumpMessages();
    // This fails with ERROR_CLASS_HAS_WINDOWS if any TestWindow is still alive.
    EXPECT_TRUE(UnregisterClassA("TestWindow", instance));
    UnregisterModule(instance);
  }
  HWND Create(DWORD style = WS_POPUP, HWND parent = nullptr, const char* text = "") {
    HWND w = CreateWindowExA(0, "TestWindow", text, style, 0, 0, 10, 10, parent, nullptr, instance, nullptr);
    created.push_back(w);
    return w;
  }

  HINSTANCE instance = nullptr;
  std::vector<HWND> created;
};

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  int param = 0;
  // The lowercase name still finds "TestWindow", and the address of param comes back as
  // lpCreateParams in WM_CREATE.
  HWND top =
      CreateWindowExA(0, "testwindow", "Top", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, instance, &param);
  created.push_back(top);
  ASSERT_TRUE(IsWindow(top)) << "class names compare without regard to case";
  EXPECT_EQ(gCreateParam, &param);
  char text[16];
  // The returned 3 is the text length without the terminator.
  EXPECT_EQ(GetWindowTextA(top, text, sizeof text), 3);
  EXPECT_STREQ(text, "Top");
  HWND child = Create(WS_CHILD, top);
  HWND grandChild = Create(WS_CHILD, child);
  // grandChild is given as the parent of a popup, but the popup is owned by top, the top-level
  // window above grandChild.
  HWND owned = Create(WS_POPUP, grandChild);
  ASSERT_TRUE(child && grandChild && owned);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(owned), top) << "a popup is owned by the top-level window of the window it was given";
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  // A child window has a parent but no owner.
  EXPECT_EQ(GetWindow(child, GW_OWNER), nullptr);
  EXPECT_EQ(GetParent(top), nullptr);
  // Each window gets WM_NCCREATE then WM_CREATE before the next window is created.
  EXPECT_EQ(gEvents, (std::vector<Event>{{top, WM_NCCREATE},
                                         {top, WM_CREATE},
                                         {child, WM_NCCREATE},
                                         {child, WM_CREATE},
                                         {grandChild, WM_NCCREATE},
                                         {grandChild, WM_CREATE},
                                         {owned, WM_NCCREATE},
                                         {owned, WM_CREATE}}));

  // A class with live windows cannot be unregistered.
  EXPECT_FALSE(UnregisterClassA("TestWindow", instance));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);

  gEvents.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // Owned windows go first. Then WM_DESTROY runs down the tree from parent to child, and
  // WM_NCDESTROY runs back up from child to parent.
  EXPECT_EQ(gEvents, (std::vector<Event>{{owned, WM_DESTROY},
                                         {owned, WM_NCDESTROY},
                                         {top, WM_DESTROY},
                                         {child, WM_DESTROY},
                                         {grandChild, WM_DESTROY},
                                         {grandChild, WM_NCDESTROY},
                                         {child, WM_NCDESTROY},
                                         {top, WM_NCDESTROY}}));
  for (HWND w : {top, child, grandChild, owned}) EXPECT_FALSE(IsWindow(w));
  // A handle that has been destroyed is rejected with ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  HWND again = Create();
  for (HWND w : {top, child, grandChild, owned}) EXPECT_NE(again, w) << "handles are never reused";
}

TEST_F(WindowTest, RefusedCreationLeavesNoWindow) {
  gNcCreateResult = FALSE;
  // When WM_NCCREATE is refused, the window gets WM_NCDESTROY but never WM_DESTROY, and no handle
  // is returned.
  EXPECT_EQ(Create(), nullptr);
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[1].second, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(gEvents[0].first));

  gNcCreateResult = TRUE;
  // When WM_CREATE returns -1, the full teardown follows: WM_DESTROY, then WM_NCDESTROY.
  gCreateResult = -1;
  gEvents.clear();
  EXPECT_EQ(Create(), nullptr);
  ASSERT_EQ(gEvents.size(), 4u);
  EXPECT_EQ(gEvents[2].second, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(gEvents[3].second, static_cast<UINT>(WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(gEvents[0].first));
  // Cleared so that the error cases below are not also refused by LoggingProc.
  gCreateResult = 0;

  struct Case {
    const char* what;
    const char* cls;
    DWORD style;
    HWND parent;
    DWORD error;
  };
  // Each case names a creation that must fail and the error it must leave. The handle 0x10 names
  // no live window, whether given as a parent or as an owner.
  const Case cases[] = {
      {"unknown class", "NoSuchClass", WS_POPUP, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {"unknown atom", MAKEINTATOM(1), WS_POPUP, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {"child without parent", "TestWindow", WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
      {"dead parent", "TestWindow", WS_CHILD, reinterpret_cast<HWND>(0x10), ERROR_INVALID_WINDOW_HANDLE},
      {"dead owner", "TestWindow", WS_POPUP, reinterpret_cast<HWND>(0x10), ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing first means a code left over from the previous case cannot make the check pass.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, c.cls, "", c.style, 0, 0, 0, 0, c.parent, nullptr, instance, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(WindowTest, ClassesAreKeyedByNameAndInstance) {
  HINSTANCE other = RegisterModule("window-test-other", nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OtherProc;
  wc.hInstance = other;
  // Upper case, but under another instance, so the name does not clash with the fixture's class.
  wc.lpszClassName = "TESTWINDOW";
  ATOM atom = RegisterClassExA(&wc);
  ASSERT_NE(atom, 0) << "the same name under another instance is another class";
  // The same name under the same instance is refused the second time.
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // A WNDCLASSEXA with a zero cbSize is refused.
  wc.cbSize = 0;
  wc.lpszClassName = "Unsized";
  EXPECT_EQ(RegisterClassExA(&wc), 0);

  HWND mine = Create();
  HWND theirs = CreateWindowExA(0, MAKEINTATOM(atom), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, other, nullptr);
  created.push_back(theirs);
  EXPECT_EQ(SendMessageA(theirs, WM_APP + 5, 0, 0), 5) << "the atom names both classes; the instance picks";
  EXPECT_EQ(SendMessageA(mine, WM_APP + 5, 0, 0), 0);
  // With a null instance neither class is found, so neither name resolves globally.
  EXPECT_EQ(CreateWindowExA(0, "TestWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr)
      << "neither class is global";

  DestroyWindow(theirs);
  // An atom alone is not enough to unregister: it must come with the instance that registered it.
  EXPECT_FALSE(UnregisterClassA(MAKEINTATOM(atom), nullptr)) << "wrong instance";
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_TRUE(UnregisterClassA(MAKEINTATOM(atom), other));
  EXPECT_FALSE(UnregisterClassA(MAKEINTATOM(atom), other));
  // Built-in classes such as the combo box cannot be unregistered.
  EXPECT_FALSE(UnregisterClassA(WC_COMBOBOXA, nullptr)) << "system classes stay";
  UnregisterModule(other);
}

TEST_F(WindowTest, SentMessagesRunAtOncePostedOnesAfterTheCurrentMessageInOrder) {
  HWND dialog = Create();
  HWND target = Create();
  gSendTarget = target;
  gEvents.clear();
  // The send to target runs inside the WM_COMMAND handler, before it logs WM_APP; the two posts
  // stay queued.
  SendMessageA(dialog, WM_COMMAND, 0, 0);
  EXPECT_EQ(gEvents, (std::vector<Event>{{dialog, WM_COMMAND}, {target, WM_APP + 1}, {dialog, WM_APP}}));
  EXPECT_EQ(NumPostedMessages(), 2u);

  // The pump dispatches what was queued when it started; a handler's posts wait for the next pump.
  gSendTarget = dialog;
  // Queued behind the two posts already waiting; with gSendTarget now dialog, handling it sends to
  // and posts to dialog.
  PostMessageA(target, WM_COMMAND, 0, 0);
  gEvents.clear();
  // The pump delivers the three messages queued when it started. The handler's send to dialog runs
  // at once, but its two posts wait for the next pump.
  EXPECT_EQ(PumpMessages(), 3);
  EXPECT_EQ(
      gEvents,
      (std::vector<Event>{
          {target, WM_APP + 2}, {target, WM_APP + 3}, {target, WM_COMMAND}, {dialog, WM_APP + 1}, {target, WM_APP}}));
  gEvents.clear();
  EXPECT_EQ(PumpMessages(), 2);
  EXPECT_EQ(gEvents, (std::vector<Event>{{dialog, WM_APP + 2}, {dialog, WM_APP + 3}}));
  // With the queue empty, the pump dispatches nothing and returns 0.
  EXPECT_EQ(PumpMessages(), 0);
}

TEST_F(WindowTest, MessagesToDestroyedWindowsAreDropped) {
  HWND a = Create();
  HWND b = Create();
  PostMessageA(a, WM_APP + 2, 0, 0);
  PostMessageA(b, WM_APP + 3, 0, 0);
  PostMessageA(a, WM_APP + 4, 0, 0);
  // Destroying a removes both of its queued posts, leaving only b's.
  DestroyWindow(a);
  EXPECT_EQ(NumPostedMessages(), 1u);
  gEvents.clear();
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(gEvents, (std::vector<Event>{{b, WM_APP + 3}}));

  SetLastError(0);
  // Posting to a destroyed or null window fails and queues nothing.
  EXPECT_FALSE(PostMessageA(a, WM_APP + 2, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageA(nullptr, WM_APP + 2, 0, 0));
  // A send to a dead window returns 0 without reaching any procedure.
  EXPECT_EQ(SendMessageA(a, WM_APP + 2, 0, 0), 0);
  EXPECT_EQ(NumPostedMessages(), 0u);
  EXPECT_EQ(gEvents.size(), 1u) << "nothing reached the dead window";
}

TEST_F(WindowTest, AWindowsOwnPumpTakesOnlyItsTreesMessagesInOrder) {
  HWND a = Create();
  HWND child = Create(WS_CHILD, a);
  HWND b = Create();
  PostMessageA(b, WM_APP + 2, 0, 0);
  PostMessageA(child, WM_APP + 3, 0, 0);
  PostMessageA(a, WM_APP + 4, 0, 0);
  PostMessageA(b, WM_APP + 3, 0, 0);
  gEvents.clear();
  // Only messages for a and its descendants are dispatched, in queue order; b's stay queued in
  // their own order.
  EXPECT_EQ(PumpWindowMessages(a), 2);
  EXPECT_EQ(gEvents, (std::vector<Event>{{child, WM_APP + 3}, {a, WM_APP + 4}}));
  EXPECT_EQ(NumPostedMessages(), 2u) << "b's messages wait for the host's loop";
  gEvents.clear();
  EXPECT_EQ(PumpMessages(), 2);
  EXPECT_EQ(gEvents, (std::vector<Event>{{b, WM_APP + 2}, {b, WM_APP + 3}}));
}

// A subclass answers WM_APP + 5 itself and hands everything else to the procedure it replaced.
WNDPROC gReplaced = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP + 5) return 55;
  return CallWindowProcA(gReplaced, hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SubclassingAndWindowData) {
  HWND w = Create();
  // Setting GWLP_WNDPROC returns the previous procedure, which the subclass keeps to chain
  // unhandled messages to.
  gReplaced = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(gReplaced, LoggingProc);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));
  EXPECT_EQ(SendMessageA(w, WM_APP + 5, 0, 0), 55);
  // The posted WM_APP + 5 is answered by the subclass and never reaches LoggingProc, so only
  // WM_APP + 2 is logged.
  PostMessageA(w, WM_APP + 5, 0, 0);
  PostMessageA(w, WM_APP + 2, 0, 0);
  gEvents.clear();
  PumpMessages();
  EXPECT_EQ(gEvents, (std::vector<Event>{{w, WM_APP + 2}})) << "dispatch goes through the subclass";
  // A null procedure is rejected and the subclass stays in place.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_WNDPROC, 0), 0) << "a null procedure is refused";
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));
  EXPECT_EQ(CallWindowProcA(nullptr, w, WM_APP + 5, 0, 0), 0);

  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0);
  // Setting a window long returns the value it replaces.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 99), 1234);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 99);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(instance));
  // The style comes back exactly as given, with no bits added.
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP));

  // Extra bytes: two LONG_PTRs, any offset that fits.
  EXPECT_EQ(SetWindowLongPtrA(w, sizeof(LONG_PTR), -7), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, sizeof(LONG_PTR)), -7);
  EXPECT_EQ(GetWindowLongPtrA(w, 0), 0);
  SetLastError(0);
  // With 8-byte LONG_PTRs, offset 9 would need bytes 9 to 16 of a 16-byte area, one past the end,
  // so it fails with ERROR_INVALID_INDEX.
  EXPECT_EQ(SetWindowLongPtrA(w, sizeof(LONG_PTR) + 1, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(GetWindowLongPtrA(w, -100), 0);

  EXPECT_TRUE(SetWindowTextA(w, "renamed"));
  char buf[4];
  // A 4-byte buffer holds three characters plus the terminator.
  EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 3) << "cut to the buffer";
  EXPECT_STREQ(buf, "ren");
  // The length is that of the whole text, regardless of any buffer.
  EXPECT_EQ(GetWindowTextLengthA(w), 7);
  // LoggingProc passes WM_CLOSE on to DefWindowProcA.
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w)) << "the default answer to WM_CLOSE destroys";
}

// One combo box message, the result it must give, and text that is sent as lParam.
struct ComboStep {
  UINT msg;
  WPARAM wParam;
  const char* text;  // lParam for the text messages
  LRESULT result;
};

// Asks each item's length first, sizes the string to fit, then checks that CB_GETLBTEXT copies
// exactly that many characters.
std::vector<std::string> Items(HWND combo) {
  std::vector<std::string> out;
  int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::string s(static_cast<std::size_t>(SendMessageA(combo, CB_GETLBTEXTLEN, i, 0)), '\0');
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data())), static_cast<LRESULT>(s.size()));
    out.push_back(s);
  }
  return out;
}

std::string Text(HWND w) {
  char buf[64];
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

TEST_F(WindowTest, ComboBoxKeepsItemsSelectionAndData) {
  HWND parent = Create();
  // For a child, the HMENU argument becomes the control id that GWLP_ID reads back.
  HWND combo = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 20, parent,
                               reinterpret_cast<HMENU>(1001), instance, nullptr);
  ASSERT_TRUE(IsWindow(combo)) << "a system class needs no registration";
  EXPECT_EQ(GetWindowLongPtrA(combo, GWLP_ID), 1001);
  auto send = [combo](UINT msg, WPARAM w, LPARAM l) { return SendMessageA(combo, msg, w, l); };
  auto text = [](const char* s) { return reinterpret_cast<LPARAM>(s); };

  EXPECT_EQ(send(CB_GETCURSEL, 0, 0), CB_ERR) << "nothing selected at first";
  // Adding Multiply and Add appends them. Inserting Screen at 1 gives Multiply, Screen, Add, and
  // inserting at -1 appends Overlay at 3. Index 5 is past the end, and null text is refused. Add
  // is selected at 2; inserting Normal at 0 moves it to 3, and deleting Multiply returns the new
  // count of 4 and moves it to 2. Index 4 is then out of range.
  const ComboStep steps[] = {
      {CB_ADDSTRING, 0, "Multiply", 0},       {CB_ADDSTRING, 0, "Add", 1},
      {CB_INSERTSTRING, 1, "Screen", 1},      {CB_INSERTSTRING, static_cast<WPARAM>(-1), "Overlay", 3},
      {CB_INSERTSTRING, 5, "Beyond", CB_ERR}, {CB_ADDSTRING, 0, nullptr, CB_ERR},
      {CB_SETCURSEL, 2, nullptr, 2},          {CB_INSERTSTRING, 0, "Normal", 0},  // the selection moves with its item
      {CB_GETCURSEL, 0, nullptr, 3},          {CB_DELETESTRING, 1, nullptr, 4},
      {CB_GETCURSEL, 0, nullptr, 2},          {CB_DELETESTRING, 4, nullptr, CB_ERR},
      {CB_GETLBTEXTLEN, 4, nullptr, CB_ERR},
  };
  for (const ComboStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << s.msg << " wParam " << std::dec
                                    << static_cast<int>(s.wParam));
    EXPECT_EQ(send(s.msg, s.wParam, text(s.text)), s.result);
  }
  // Unsorted, the list keeps insertion order, and the box text follows the selection.
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"Normal", "Screen", "Add", "Overlay"}));
  EXPECT_EQ(Text(combo), "Add") << "the box shows the selected item";

  EXPECT_EQ(send(CB_GETITEMDATA, 1, 0), 0);
  // The data goes on Screen at index 1; index 9 does not exist.
  EXPECT_EQ(send(CB_SETITEMDATA, 1, 0x5151), CB_OKAY);
  EXPECT_EQ(send(CB_SETITEMDATA, 9, 1), CB_ERR);
  EXPECT_EQ(send(CB_GETITEMDATA, 0, 0), 0);
  EXPECT_EQ(send(CB_GETITEMDATA, 9, 0), CB_ERR);
  // Deleting Normal shifts Screen to index 0, and its data moves with it.
  EXPECT_EQ(send(CB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(send(CB_GETITEMDATA, 0, 0), 0x5151) << "data stays with its item";

  // Add is now at index 1 and selected; deleting it clears both the selection and the box text.
  EXPECT_EQ(send(CB_DELETESTRING, 1, 0), 2) << "the selected item";
  EXPECT_EQ(send(CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(Text(combo), "");
  EXPECT_EQ(send(CB_SETCURSEL, 1, 0), 1);
  // An index out of range fails and also drops the current selection.
  EXPECT_EQ(send(CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(send(CB_GETCURSEL, 0, 0), CB_ERR) << "an index out of range clears the selection";
  EXPECT_EQ(send(CB_SETCURSEL, 0, 0), 0);
  // -1 clears the selection too and returns CB_ERR.
  EXPECT_EQ(send(CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
  EXPECT_EQ(send(CB_GETCURSEL, 0, 0), CB_ERR);

  send(CB_SETCURSEL, 0, 0);
  // Resetting empties the list, the selection and the text.
  EXPECT_EQ(send(CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(send(CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(send(CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(Text(combo), "");

  DestroyWindow(parent);
  // The combo box is a child of parent, so destroying the parent destroys it too.
  EXPECT_FALSE(IsWindow(combo)) << "destroyed with its parent, its items freed";
}

TEST_F(WindowTest, SortedComboBoxInsertsInCaseInsensitiveOrder) {
  HWND combo = CreateWindowExA(0, "ComboBox", "", WS_POPUP | CBS_DROPDOWN | CBS_SORT, 0, 0, 100, 20, nullptr, nullptr,
                               nullptr, nullptr);
  created.push_back(combo);
  const char* names[] = {"beta", "Alpha", "gamma", "alpha", "Beta"};
  for (const char* n : names) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
  // The order ignores case and keeps equal names in arrival order: Alpha came before alpha, and
  // beta before Beta.
  EXPECT_EQ(Items(combo), (std::vector<std::string>{"Alpha", "alpha", "beta", "Beta", "gamma"}))
      << "equal names keep the order they came in";
  // CB_INSERTSTRING puts the item at the given index even under CBS_SORT.
  EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zeta")), 0) << "insertion never sorts";
}

TEST_F(WindowTest, PostsFromManyThreadsArriveInEachThreadsOrder) {
  // The window procedure is a lambda converted to a function pointer, so it cannot capture and the
  // log has to be static.
  static std::vector<std::pair<WPARAM, LPARAM>> received;
  received.clear();
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_APP) received.emplace_back(wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  };
  wc.hInstance = instance;
  wc.lpszClassName = "Receiver";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND receiver = CreateWindowExA(0, "Receiver", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);

  constexpr int kThreads = 4;
  constexpr int kPosts = 300;
  // Counts the threads still posting. The main thread pumps until it reaches zero, then joins the
  // threads and pumps once more for anything queued after the last pass.
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // wParam carries the thread number and lParam its running post number, 0 to 299.
      for (int i = 0; i < kPosts; ++i) EXPECT_TRUE(PostMessageA(receiver, WM_APP, static_cast<WPARAM>(t), i));
      --running;
    });
  }
  // The user-interface thread pumps while the posts come in.
  while (running > 0) PumpMessages();
  for (std::thread& th : threads) th.join();
  PumpMessages();

  // Every one of the 1200 posts must arrive.
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kPosts));
  // Posts from different threads may interleave, but each thread's own numbers must arrive as 0,
  // 1, 2 and so on.
  std::vector<LPARAM> next(kThreads, 0);
  for (auto [t, i] : received) {
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
  // The window is destroyed first so the class can be unregistered.
  DestroyWindow(receiver);
  EXPECT_TRUE(UnregisterClassA("Receiver", instance));
}

}  // namespace
