#pragma once
// The abort callbacks the line pipeline's stages report to.
//
// LineCheckAbortCallback is the line progress window of the frame-end pass: the modeless dialog 142 ("Korvo 3",
// a text line, a progress bar and "CANCEL"), owned by the host's main window, living for one pass. It opens where
// the last one was closed when that place is still on the desktop, else where its template puts it, and it is
// never shown in quiet mode (it exists all the same). Every abort check first lets the window handle what is
// waiting for it, so that its Cancel works during long passes; Cancel asks the host to abort the render.
//
// DummyCheckAbort has no window: the map pass uses it. Both answer the host's render-abort state.
//
// Host thread of the render notifications.

#include "host/sdk/Effect.h"
#include "host/win/WinTypes.h"

class LineCheckAbortCallback final : public CheckAbortCallback {
 public:
  LineCheckAbortCallback();
  // Remembers where the window was and destroys it.
  ~LineCheckAbortCallback() override;
  LineCheckAbortCallback(const LineCheckAbortCallback&) = delete;
  LineCheckAbortCallback& operator=(const LineCheckAbortCallback&) = delete;

  // The window's waiting messages are handled, then the host's render-abort state answers.
  BOOL Check() override;
  // The bar shows done of total (both halved until total fits 0..65535); answers Check().
  BOOL Progress(int done, int total) override;
  // The text line shows title.
  void SetTitle(const char* title) override;

  // The dialog; null when it could not be made (the callback still answers the abort state).
  HWND Window() const { return dialog_; }

  // Where the last progress window was when it closed (its left and top); (-9999, -999) before the first.
  struct Position {
    int left;
    int top;
  };
  static Position RememberedPosition();
  static void SetRememberedPosition(Position p);

 private:
  static INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  void Place();

  HWND dialog_ = nullptr;
  HWND bar_ = nullptr;
  HWND text_ = nullptr;
};

// Whether a window of the given width may reopen with its top-left corner at (left, top) on a desktop whose right
// and bottom edges are given: more than 48 pixels of it right of the desktop's left edge 0, its top no more than
// 32 pixels above the top edge, and its corner more than 48 pixels inside the right and bottom edges.
bool ProgressPositionFits(int left, int top, int width, int desktopRight, int desktopBottom);

// Shows "<string what> (<n>/<total>)" as abort's title (nothing without a callback): the extraction passes name the
// object or pair they are at.
void SetPassProgressTitle(CheckAbortCallback* abort, UINT what, int n, int total);

// Whether the host's render-abort flag, which both callbacks answer, is raised: read directly, so that any thread
// may ask as often as it likes (it costs a load). Long loops of the line passes look at it between the callback's
// own checks, which stay where progress is reported, and stop within a fraction of a second at any size. Without a
// callback (a pass nothing may abort) it answers false.
bool AbortRaised(const CheckAbortCallback* abort);

class DummyCheckAbort final : public CheckAbortCallback {
 public:
  BOOL Check() override;
  BOOL Progress(int done, int total) override;  // shows nothing; answers Check()
  void SetTitle(const char* title) override;    // shows nothing
};
