/*
 * Tests deferred callbacks: a callback posted to a hidden popup owned by the host's main window
 * runs on a later message pump and is deleted right after it runs. Without that window, posts are
 * refused and waiting callbacks are deleted unrun. LoggingCallback writes each run and delete to
 * gLog so the tests can check exact sequences. RecordingCore records the task mode and hold depth
 * at the moment PostSetCurEditObject reaches the host. The fixture installs its own core and
 * module before creating the window, and restores both in reverse order afterwards.
 */
#include "core/ui/DelayCallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/LibInstance.h"
#include "host/app/HostCore.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/win/Files.h"
#include "host/win/Module.h"
#include "host/win/Window.h"

namespace {

// Shared log, cleared in SetUp; the tests compare whole sequences against it.
std::vector<std::string> gLog;

// Says when it runs and when it is deleted.
class LoggingCallback : public DelayCallback {
 public:
  // The optional work runs after the "ran" entry, so a callback can post further callbacks while
  // it runs.
  explicit LoggingCallback(std::string name, std::function<void()> work = {})
      : name_(std::move(name)), work_(std::move(work)) {}
  // Logging from the destructor shows whether, and when, the mechanism deleted the callback.
  ~LoggingCallback() override { gLog.push_back(name_ + " deleted"); }
  void Execute() override {
    gLog.push_back(name_ + " ran");
    if (work_) work_();
  }

 private:
  std::string name_;
  std::function<void()> work_;
};

// A minimal material with a fixed class id, used as the edit object.
class PlainMtl : public Mtl {
 public:
  Class_ID ClassID() override { return Class_ID(0x10, 0x20); }
};

// A record that keeps the step: changing the edit object puts nothing on the stand-in host's undo stack.
class MarkerRestore : public RestoreObj {
 public:
  // Both do nothing; only the record's presence in the hold matters.
  void Restore(int) override {}
  void Redo() override {}
};

// Records what the host saw when the edit object was set.
class RecordingCore : public HostCore {
 public:
  using HostCore::HostCore;
  // Counts the call and notes the task mode and hold depth before forwarding, so the tests can
  // tell what was set up around it.
  void SetCurEditObject(Animatable* obj, INode* hint) override {
    ++calls;
    taskModeSeen = GetCommandPanelTaskMode();
    holdDepthSeen = theHold.Depth();
    theHold.Put(new MarkerRestore);
    HostCore::SetCurEditObject(obj, hint);
  }
  // -1 in the recorded fields means the host was never called.
  int calls = 0;
  int taskModeSeen = -1;
  int holdDepthSeen = -1;
};

// The module's only string; SetCurEditObjectRunsInOneUndoStep expects it as the undo label when
// the module is loaded.
const ResString kStrings[] = {{11001, "Param Change"}};
// One string and no other resources.
const ModuleResources kResources = {kStrings, 1, nullptr, 0, nullptr, 0, nullptr, 0};

class DelayCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    theHold.Reset();
    previousCore = GetCOREInterface7();
    previousInstance = GetLibInstance();
    // The core is installed before the window is created, so the new window is owned by this
    // core's main window.
    SetCOREInterface(&core);
    module = RegisterModule("delay-callback-test", &kResources);
    SetLibInstance(module);
    DestroyDelayCallbackWindow();  // a window the library made at start-up belongs to another core's main window
    CreateDelayCallbackWindow();
    ASSERT_TRUE(IsWindow(GetDelayCallbackWindow()));
    // The node hangs under the root so it counts as a live node.
    node = new INode;
    core.GetRootNode()->AttachChild(node);
  }
  void TearDown() override {
    // TearDown destroys the window first and pumps the queue, then undoes SetUp in reverse order.
    DestroyDelayCallbackWindow();
    PumpMessages();
    SetLibInstance(previousInstance);
    UnregisterModule(module);
    SetCOREInterface(previousCore);
    theHold.Reset();
  }

  // Declared before core, which is built from it; members are initialised in declaration order.
  ClassDirectory directory;
  RecordingCore core{directory};
  HINSTANCE module = nullptr;
  INode* node = nullptr;
  Interface7* previousCore = nullptr;
  HINSTANCE previousInstance = nullptr;
};

TEST_F(DelayCallbackTest, HiddenWindowIsAnOwnedPopupOfItsOwnClass) {
  HWND hwnd = GetDelayCallbackWindow();
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), core.GetMAXHWnd());
  // Exactly WS_POPUP, with no other style bits.
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP));
  char title[16];
  GetWindowTextA(hwnd, title, sizeof title);
  EXPECT_STREQ(title, "dummy");

  CreateDelayCallbackWindow();
  EXPECT_EQ(GetDelayCallbackWindow(), hwnd) << "a second call keeps the window";

  DestroyDelayCallbackWindow();
  EXPECT_FALSE(IsWindow(hwnd));
  // Unregistering fails because destroying the window already removed its class.
  EXPECT_FALSE(UnregisterClassA(kDelayCallbackWindowClass, nullptr)) << "the class went with the window";
  CreateDelayCallbackWindow();
  EXPECT_TRUE(IsWindow(GetDelayCallbackWindow())) << "registered again after a full teardown";
}

TEST_F(DelayCallbackTest, CallsRunOnThePumpAfterTheCurrentMessageInPostingOrder) {
  // A dialog procedure stand-in posts two calls; the second posts a third while it runs.
  WNDCLASSA wc{};
  // A captureless lambda converts to the WNDPROC the class needs.
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_COMMAND) {
      // A return of 1 means the callback was accepted.
      EXPECT_EQ(PostDelayCallback(new LoggingCallback("a")), 1);
      EXPECT_EQ(PostDelayCallback(
                    new LoggingCallback("b", [] { EXPECT_EQ(PostDelayCallback(new LoggingCallback("c")), 1); })),
                1);
      gLog.push_back("handler returns");
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  };
  wc.lpszClassName = "DelayCallbackTestDialog";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND dialog =
      CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, core.GetMAXHWnd(), nullptr, nullptr, nullptr);
  // SendMessage runs the handler at once, and no callback runs before the handler returns.
  SendMessageA(dialog, WM_COMMAND, 0, 0);
  EXPECT_EQ(gLog, std::vector<std::string>{"handler returns"});

  gLog.clear();
  PumpMessages();
  // a and b run in posting order, each deleted before the next one runs.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a ran", "a deleted", "b ran", "b deleted"}));
  gLog.clear();
  // c was posted while b ran, so it waits for the following pump.
  PumpMessages();
  EXPECT_EQ(gLog, (std::vector<std::string>{"c ran", "c deleted"}));
  gLog.clear();
  PumpMessages();
  EXPECT_TRUE(gLog.empty()) << "each call runs once";

  DestroyWindow(dialog);
  UnregisterClassA(wc.lpszClassName, nullptr);
}

TEST_F(DelayCallbackTest, WithoutTheWindowPostsAreRefusedAndWaitingCallsDeletedUnrun) {
  PostDelayCallback(new LoggingCallback("waiting"));
  // Destroying the main window also destroys the owned window, and the waiting callback is deleted
  // without running.
  DestroyWindow(core.GetMAXHWnd());  // the owned window goes with the host's main window
  EXPECT_EQ(GetDelayCallbackWindow(), nullptr);
  EXPECT_EQ(gLog, std::vector<std::string>{"waiting deleted"});

  auto* refused = new LoggingCallback("refused");
  EXPECT_EQ(PostDelayCallback(refused), 0);
  // A refused callback is not deleted, so the caller keeps it and deletes it here.
  EXPECT_EQ(gLog.size(), 1u) << "a refused callback stays with the poster";
  delete refused;

  PlainMtl mtl;
  EXPECT_EQ(PostSetCurEditObject(&mtl, node), 0);  // deletes its callback itself; the leak check would say
  PumpMessages();
  EXPECT_EQ(core.calls, 0);
  // The task mode stays 0: nothing switched panels.
  EXPECT_EQ(core.GetCommandPanelTaskMode(), 0);

  DestroyDelayCallbackWindow();  // nothing left to destroy: only the class goes
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassA(kDelayCallbackWindowClass, nullptr));
  // The error shows the class was already gone before this unregister call.
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(DelayCallbackTest, SetCurEditObjectRunsInOneUndoStep) {
  struct Case {
    const char* what;
    bool withStrings;
    const char* label;
  };
  const Case cases[] = {
      {"labelled from the string table", true, "Param Change"},
      {"no label when the string cannot be loaded", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a module instance the label string cannot be loaded.
    SetLibInstance(c.withStrings ? module : nullptr);
    // Each case starts from an empty hold, task mode 0, no edit object and a zero call count.
    theHold.Reset();
    core.SetCommandPanelTaskMode(0);
    core.SetCurEditObject(nullptr, nullptr);
    core.calls = 0;
    PlainMtl mtl;
    ASSERT_EQ(PostSetCurEditObject(&mtl, node), 1);
    EXPECT_EQ(core.calls, 0) << "not before the pump";
    PumpMessages();
    EXPECT_EQ(core.calls, 1);
    EXPECT_EQ(core.taskModeSeen, 1) << "the create panel first";
    // Depth 1 means the host was called inside an open hold.
    EXPECT_EQ(core.holdDepthSeen, 1);
    EXPECT_EQ(core.GetCurEditObject(), &mtl);
    EXPECT_EQ(core.GetEditNode(), node);
    EXPECT_EQ(theHold.Depth(), 0);
    // Exactly one step is left once the hold is closed.
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), c.label);
  }
}

TEST_F(DelayCallbackTest, MissingOrDeletedObjectDoesNothing) {
  // All three posts are accepted, even with a null object; whether the object and node still exist
  // is checked only when the call runs.
  EXPECT_EQ(PostSetCurEditObject(nullptr, node), 1);
  auto* deleted = new PlainMtl;
  EXPECT_EQ(PostSetCurEditObject(deleted, node), 1);
  delete deleted;  // before the host's loop comes round
  PlainMtl mtl;
  auto* gone = new INode;
  core.GetRootNode()->AttachChild(gone);
  EXPECT_EQ(PostSetCurEditObject(&mtl, gone), 1);
  // The node is deleted before the pump runs the call.
  delete gone;
  PumpMessages();
  EXPECT_EQ(theHold.NumUndoSteps(), 1) << "only the call with a live object made a step";
  EXPECT_EQ(core.calls, 1);
  EXPECT_EQ(core.GetCurEditObject(), &mtl);
  // The object is still set, but without the deleted node as a hint.
  EXPECT_EQ(core.GetEditNode(), nullptr) << "a deleted node is no hint";
}

TEST_F(DelayCallbackTest, ForgedMessagesRunNothing) {
  HWND hwnd = GetDelayCallbackWindow();
  LoggingCallback forged("forged");
  // None of these pointers came from PostDelayCallback, so the window must neither run nor delete
  // them.
  SendMessageA(hwnd, WM_USER, 0, reinterpret_cast<LPARAM>(&forged));
  PostMessageA(hwnd, WM_USER, 0, reinterpret_cast<LPARAM>(&forged));
  SendMessageA(hwnd, WM_USER, 0, 0);
  PumpMessages();
  EXPECT_TRUE(gLog.empty()) << "neither run nor deleted";

  // A genuine call runs once even when its message is replayed.
  auto* genuine = new LoggingCallback("genuine");
  PostDelayCallback(genuine);
  // Replaying the genuine pointer after it has run must not run it again.
  PostMessageA(hwnd, WM_USER, 0, reinterpret_cast<LPARAM>(genuine));
  PumpMessages();
  EXPECT_EQ(gLog, (std::vector<std::string>{"genuine ran", "genuine deleted"}));

  // Every message reaches the default handling.
  EXPECT_TRUE(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed")));
  // Seven is the length of "renamed", so the default handling set the title.
  EXPECT_EQ(GetWindowTextLengthA(hwnd), 7);
}

TEST_F(DelayCallbackTest, PostsFromWorkerThreadsRunOnThePumpingThread) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 50;
  // Statics, because a local class cannot capture the test's locals.
  static std::vector<std::pair<int, int>> ran;
  static std::thread::id pumper;
  ran.clear();
  pumper = std::this_thread::get_id();
  class Numbered : public DelayCallback {
   public:
    Numbered(int t, int i) : t_(t), i_(i) {}
    void Execute() override {
      EXPECT_EQ(std::this_thread::get_id(), pumper);
      ran.emplace_back(t_, i_);
    }

   private:
    int t_, i_;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread posts kPosts callbacks numbered in its own order.
      for (int i = 0; i < kPosts; ++i) EXPECT_EQ(PostDelayCallback(new Numbered(t, i)), 1);
    });
  }
  // Every thread is joined before the pump, so all posts are queued before any of them runs.
  for (std::thread& th : threads) th.join();
  PumpMessages();
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kPosts));
  std::vector<int> next(kThreads, 0);
  // Within each thread the indices must arrive as 0, 1, 2 and so on; how the threads interleave is
  // not checked.
  for (auto [t, i] : ran) EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++);
}

}  // namespace
