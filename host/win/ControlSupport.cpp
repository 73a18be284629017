/*
 * Helpers that every standard control procedure shares. HandleControlBasics answers the font and
 * enable messages from a ControlBase. NotifyParent and NotifyParentHeader report to the parent,
 * but only when the control is a child. A ControlPaint lives for one WM_PAINT: its constructor
 * begins painting and selects the font and the parent's brush, and its destructor undoes both.
 * WithFont gives the text measurements a temporary memory DC with the right font selected.
 */
#include "host/win/ControlSupport.h"

#include <vector>

#include "host/win/WindowState.h"

bool HandleControlBasics(HWND hwnd, ControlBase& base, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_SETFONT:
      base.font = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam is the redraw flag, so the font is always stored but the control
      // repaints only when asked.
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = reinterpret_cast<LRESULT>(base.font);
      return true;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      *result = 0;
      return true;
    default:
      return false;
  }
}

void NotifyParent(HWND hwnd, int code) {
  HWND parent = GetParent(hwnd);
  // No message is sent for a control without a parent or without WS_CHILD.
  if (!parent || (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) == 0) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT NotifyParentHeader(HWND hwnd, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent || (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) == 0) return 0;
  // The header lives on this stack frame only while the parent handles WM_NOTIFY, so the parent
  // must not keep the pointer.
  NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
  return SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

ControlPaint::ControlPaint(HWND hwnd, const ControlBase& base, UINT ctlColor) : hwnd_(hwnd) {
  dc_ = BeginPaint(hwnd, &ps_);
  GetClientRect(hwnd, &client_);
  HFONT font = base.font ? base.font : GetDialogFont();
  oldFont_ = SelectObject(dc_, font);
  HWND parent = GetParent(hwnd);
  LRESULT brush = parent ? SendMessageA(parent, ctlColor, reinterpret_cast<WPARAM>(dc_), reinterpret_cast<LPARAM>(hwnd))
                         : 0;
  // A zero answer, or no parent at all, falls back to the default brush for the same ctlColor
  // message.
  if (!brush) brush = DefWindowProcA(hwnd, ctlColor, reinterpret_cast<WPARAM>(dc_), reinterpret_cast<LPARAM>(hwnd));
  background_ = reinterpret_cast<HBRUSH>(brush);
  // This comes after the parent's answer, so a disabled control is grey even if the parent set its
  // own text colour on this DC.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc_, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc_, TRANSPARENT);
  TEXTMETRICA tm;
  GetTextMetricsA(dc_, &tm);
  lineHeight_ = tm.tmHeight;
}

// The old font goes back into the DC before EndPaint releases it.
ControlPaint::~ControlPaint() {
  SelectObject(dc_, oldFont_);
  EndPaint(hwnd_, &ps_);
}

namespace {
template <class F>
auto WithFont(HFONT font, F&& fn) {
  // The memory DC exists only for the call to fn; the lambda's return type becomes WithFont's
  // result.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : GetDialogFont());
  auto result = fn(dc);
  SelectObject(dc, old);
  DeleteDC(dc);
  return result;
}
}  // namespace

int FontLineHeight(HFONT font) {
  return WithFont(font, [](HDC dc) {
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    return static_cast<int>(tm.tmHeight);
  });
}

int TextWidth(HFONT font, const std::string& text) {
  return WithFont(font, [&text](HDC dc) {
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only measures: r starts at zero width and its right edge comes back as the
    // text's width.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    return static_cast<int>(r.right);
  });
}

std::string WindowText(HWND hwnd) {
  // The buffer holds one more character for the terminator and starts zeroed, so a window without
  // text yields an empty string.
  std::vector<char> buf(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1);
  GetWindowTextA(hwnd, buf.data(), static_cast<int>(buf.size()));
  return std::string(buf.data());
}
