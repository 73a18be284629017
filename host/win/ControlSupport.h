#pragma once
// What the standard controls share: their font, notifications to the parent, the parent's colours, painting
// with the control's font, and the sorted insertion of list items. Not for callers outside host/win.

#include <strings.h>

#include <string>

#include "host/win/Gdi.h"
#include "host/win/Paint.h"
#include "host/win/Window.h"

// The state every standard control starts with.
struct ControlBase {
  HFONT font = nullptr;  // null: the dialog font
  bool focused = false;
};

// Handles WM_SETFONT, WM_GETFONT and WM_ENABLE (a repaint) for every control; false for other messages.
bool HandleControlBasics(HWND hwnd, ControlBase& base, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// WM_COMMAND to the parent with the control's id and the notification code.
void NotifyParent(HWND hwnd, int code);
// WM_NOTIFY to the parent; gives the parent's answer.
LRESULT NotifyParentHeader(HWND hwnd, UINT code);

// The control's paint: BeginPaint with the control's font selected and a transparent text background. The
// brush and text colour come from the parent's answer to ctlColor (WM_CTLCOLORSTATIC and the like).
class ControlPaint {
 public:
  ControlPaint(HWND hwnd, const ControlBase& base, UINT ctlColor);
  ~ControlPaint();
  ControlPaint(const ControlPaint&) = delete;
  ControlPaint& operator=(const ControlPaint&) = delete;

  HDC dc() const { return dc_; }
  HBRUSH background() const { return background_; }
  const RECT& client() const { return client_; }
  int lineHeight() const { return lineHeight_; }
  void FillBackground(const RECT& r) const { FillRect(dc_, &r, background_); }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_;
  HDC dc_;
  HGDIOBJ oldFont_;
  HBRUSH background_;
  RECT client_;
  int lineHeight_;
};

// The height of a line of text in the control's font.
int FontLineHeight(HFONT font);
// The width of text in the font.
int TextWidth(HFONT font, const std::string& text);

// Where text goes in a list kept sorted: after the items that compare equal, without regard to case.
template <class Items>
int SortedPosition(const Items& items, const char* text) {
  int i = 0;
  while (i < static_cast<int>(items.size()) &&
         strcasecmp(items[static_cast<std::size_t>(i)].text.c_str(), text) <= 0) {
    ++i;
  }
  return i;
}

// The window text as a string.
std::string WindowText(HWND hwnd);
