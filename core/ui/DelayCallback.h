#pragma once
// Deferred user-interface work. A dialog procedure or host callback that must change the host's user interface
// (which object the modify panel shows, which modifiers sit on a node) cannot do it in place: it would tear down
// the panel or command mode that is running. It packs the work into a DelayCallback and posts it to the plug-in's
// hidden window, whose procedure runs it when the host's message loop reaches it: after the current message has
// been handled, on the user-interface thread, one call at a time, in posting order.
//
// The window runs only callbacks that went through PostDelayCallback: a WM_USER message whose lParam was not
// posted that way, or was already run, runs nothing. Callbacks still waiting when the window goes away (it is
// destroyed at unload, or together with the host's main window that owns it) are deleted without being run.

#include <cstdint>

#include "host/sdk/Animatable.h"
#include "host/win/WinTypes.h"

class INode;

class DelayCallback {
 public:
  virtual ~DelayCallback();
  virtual void DeleteThis();
  // The deferred work; runs at most once, on the user-interface thread.
  virtual void Execute() = 0;
};

// Makes `object` the host's current edit object for `node`, which brings the modify panel up with that object
// selected in the node's stack. With `withUndo` the change is one undo step labelled "Param Change". Does nothing
// when `object` is null or has been deleted since the callback was made; a deleted node is passed as no node.
class SetCurEditObjectDelayCallback : public DelayCallback {
 public:
  SetCurEditObjectDelayCallback(Animatable* object, INode* node, std::int32_t withUndo = 1);
  void Execute() override;

  std::int32_t withUndo;
  Animatable* object;
  INode* node;

 private:
  // The pointers are checked against these before use: the objects may be deleted while the call waits.
  AnimHandle objectHandle_;
  AnimHandle nodeHandle_;
};

// The hidden window's class name.
constexpr const char* kDelayCallbackWindowClass = "Korvo3Dummy";

// Registers the window class and creates the hidden window, owned by the host's main window. Called once at library
// load, on the thread that will dispatch its messages; a second call while the window exists does nothing. When the
// class cannot be registered or the window cannot be made, every post is refused.
void CreateDelayCallbackWindow();
// Destroys the window if it still exists (when the host's main window has gone, the window went with it) and
// deletes the callbacks still waiting; then removes the class with the instance handle it was registered with.
// Posts are refused from then on.
void DestroyDelayCallbackWindow();
// The hidden window, null while it does not exist.
HWND GetDelayCallbackWindow();

// Posts the callback to the hidden window and gives 1: the window owns it from then on. Gives 0 when there is no
// window (or callback); the caller then still owns the callback and deletes it without running it. Safe from any
// thread.
int PostDelayCallback(DelayCallback* callback);
// Posts a SetCurEditObjectDelayCallback with undo; gives the result of PostDelayCallback, and deletes the callback
// unrun when the post is refused.
int PostSetCurEditObject(Animatable* object, INode* node);

// The hidden window's procedure: WM_USER with the lParam of a posted callback runs Execute and then DeleteThis;
// every message then goes to DefWindowProcA, whose result it gives.
LRESULT DelayCallbackWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
