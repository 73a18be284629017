#include "core/ui/DelayCallback.h"

#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "core/Settings.h"
#include "resources/resource.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/win/Window.h"

namespace {

constexpr int kCreateTaskMode = 1;

// Posts come from any thread; everything else happens on the user-interface thread. The lock is never held while
// a window function that may call back into DelayCallbackWndProc runs (creating or destroying the window).
struct WindowState {
  std::mutex lock;
  HWND hwnd = nullptr;
  ATOM classAtom = 0;
  std::int32_t classRegistered = 0;
  HINSTANCE classInstance = nullptr;           // removal must name the instance the class was registered with
  std::unordered_set<DelayCallback*> pending;  // posted and not yet run: the only lParams the window accepts
};

// Never destroyed: the library's teardown destroys the window, which may run after the language has destroyed its
// own objects (a process that ends with the library loaded).
WindowState& State() {
  static WindowState* state = new WindowState;
  return *state;
}

// Takes a posted callback out of the pending set; null when lParam was not posted to this window or has run.
DelayCallback* TakePending(HWND hwnd, LPARAM lParam) {
  WindowState& s = State();
  auto* callback = reinterpret_cast<DelayCallback*>(lParam);
  std::lock_guard<std::mutex> guard(s.lock);
  if (hwnd != s.hwnd || s.pending.erase(callback) == 0) return nullptr;
  return callback;
}

// The window is going away: refuse posts from now on and delete what is still waiting, unrun.
void Forget(HWND hwnd) {
  WindowState& s = State();
  std::vector<DelayCallback*> unrun;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (hwnd != s.hwnd) return;
    s.hwnd = nullptr;
    unrun.assign(s.pending.begin(), s.pending.end());
    s.pending.clear();
  }
  for (DelayCallback* callback : unrun) callback->DeleteThis();
}

}  // namespace

DelayCallback::~DelayCallback() = default;

void DelayCallback::DeleteThis() {
  delete this;
}

SetCurEditObjectDelayCallback::SetCurEditObjectDelayCallback(Animatable* object, INode* node, std::int32_t withUndo)
    : withUndo(withUndo),
      object(object),
      node(node),
      objectHandle_(object ? object->GetHandle() : 0),
      nodeHandle_(node ? node->GetHandle() : 0) {}

void SetCurEditObjectDelayCallback::Execute() {
  if (!object || Animatable::GetAnimByHandle(objectHandle_) != object) return;
  Interface7* core = GetCOREInterface7();
  if (!core) return;
  INode* hint = node && Animatable::GetAnimByHandle(nodeHandle_) == node ? node : nullptr;
  if (withUndo) theHold.Begin();
  core->SetCommandPanelTaskMode(kCreateTaskMode);
  core->SetCurEditObject(object, hint);
  if (withUndo) theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

void CreateDelayCallbackWindow() {
  WindowState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.hwnd || s.classRegistered) return;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = DelayCallbackWndProc;
  wc.lpszClassName = kDelayCallbackWindowClass;
  ATOM atom = RegisterClassA(&wc);
  if (!atom) return;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.classAtom = atom;
    s.classRegistered = 1;
    s.classInstance = wc.hInstance;
  }
  Interface* core = GetCOREInterface();
  HWND owner = core ? core->GetMAXHWnd() : nullptr;
  HWND hwnd = CreateWindowExA(0, MAKEINTATOM(atom), "dummy", WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> guard(s.lock);
  s.hwnd = hwnd;
}

void DestroyDelayCallbackWindow() {
  WindowState& s = State();
  HWND hwnd;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    hwnd = s.hwnd;
  }
  // Its WM_NCDESTROY forgets the window and deletes the callbacks still waiting.
  if (hwnd) DestroyWindow(hwnd);
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.classRegistered) {
    UnregisterClassA(MAKEINTATOM(s.classAtom), s.classInstance);
    s.classRegistered = 0;
    s.classAtom = 0;
  }
}

HWND GetDelayCallbackWindow() {
  WindowState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.hwnd;
}

int PostDelayCallback(DelayCallback* callback) {
  if (!callback) return 0;
  WindowState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.hwnd) return 0;
  try {
    // A callback posted again while it waits is owned already and keeps its place in the queue.
    if (!s.pending.insert(callback).second) return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!PostMessageA(s.hwnd, WM_USER, 0, reinterpret_cast<LPARAM>(callback))) {
    s.pending.erase(callback);
    return 0;
  }
  return 1;
}

int PostSetCurEditObject(Animatable* object, INode* node) {
  auto* callback = new (std::nothrow) SetCurEditObjectDelayCallback(object, node, 1);
  if (!callback) return 0;
  int posted = PostDelayCallback(callback);
  if (!posted) callback->DeleteThis();
  return posted;
}

LRESULT DelayCallbackWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER && lParam) {
    if (DelayCallback* callback = TakePending(hwnd, lParam)) {
      // The host's message loop is on the other side: an exception must not reach it. The call is dropped.
      try {
        callback->Execute();
      } catch (...) {
      }
      callback->DeleteThis();
    }
  } else if (msg == WM_NCDESTROY) {
    Forget(hwnd);
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
