#include "lines/engine/LineCheckAbort.h"

#include "host/sdk/Interface.h"

namespace {

BOOL HostAborted() {
  Interface* core = GetCOREInterface();
  return core && core->CheckForRenderAbort() ? TRUE : FALSE;
}

LineCheckAbortCallback::Position gRemembered = {-9999, -999};

}  // namespace

bool ProgressPositionFits(int left, int top, int width, int desktopRight, int desktopBottom) {
  return left + width > 48 && top >= -32 && left < desktopRight - 48 && top < desktopBottom - 48;
}

LineCheckAbortCallback::Position LineCheckAbortCallback::RememberedPosition() {
  return gRemembered;
}

void LineCheckAbortCallback::SetRememberedPosition(Position p) {
  gRemembered = p;
}

// PENDING the dialogs of the Windows stand-in.
LineCheckAbortCallback::LineCheckAbortCallback() {}
LineCheckAbortCallback::~LineCheckAbortCallback() {}
BOOL LineCheckAbortCallback::Check() {
  return HostAborted();
}
BOOL LineCheckAbortCallback::Progress(int, int) {
  return Check();
}
void LineCheckAbortCallback::SetTitle(const char*) {}
INT_PTR LineCheckAbortCallback::DialogProc(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}
void LineCheckAbortCallback::Place() {}

BOOL DummyCheckAbort::Check() {
  return HostAborted();
}

BOOL DummyCheckAbort::Progress(int, int) {
  return Check();
}

void DummyCheckAbort::SetTitle(const char*) {}
