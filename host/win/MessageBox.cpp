/*
 * Records every message box call in a log, then answers it through the hook, or without one
 * through the default button its type picks. Beeps are only counted.
 */
#include "host/win/MessageBox.h"

#include <mutex>

namespace {

struct State {
  std::mutex lock;
  MessageBoxHook hook;
  std::vector<MessageBoxCall> log;
  int beeps = 0;
};

State& S() {
  static State* s = new State;
  return *s;
}

int DefaultAnswer(UINT type) {
  // The low four bits choose the button set; any set not listed is answered IDOK.
  switch (type & 0xF) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // A null caption becomes "Error".
  MessageBoxCall call{owner, text ? text : "", caption ? caption : "Error", type};
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    S().log.push_back(call);
    hook = S().hook;
  }
  // The hook is copied under the lock and called outside it, so a hook can show another message
  // box without blocking on the mutex.
  return hook ? hook(call) : DefaultAnswer(type);
}

BOOL MessageBeep(UINT) {
  std::lock_guard<std::mutex> guard(S().lock);
  ++S().beeps;
  return TRUE;
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().hook = std::move(hook);
}

const std::vector<MessageBoxCall>& MessageBoxLog() { return S().log; }

void ClearMessageBoxLog() {
  std::lock_guard<std::mutex> guard(S().lock);
  S().log.clear();
}

int MessageBeepCount() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().beeps;
}
