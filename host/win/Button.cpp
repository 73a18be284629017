// The button class: push buttons, check boxes, radio buttons and group boxes.

#include <algorithm>
#include <vector>

#include "host/win/ControlSupport.h"
#include "host/win/Controls.h"
#include "host/win/GdiInternal.h"
#include "host/win/Input.h"
#include "host/win/Rect.h"
#include "host/win/WindowState.h"
#include "host/win/WindowTable.h"

namespace {

// Side of the check or radio box in pixels. PaintCheck centres it vertically and puts it at the
// left edge, or at the right edge with BS_LEFTTEXT.
constexpr int kBoxSize = 13;
// Pixels between the box and the caption, so the caption gives up kBoxSize + kBoxGap = 17 pixels
// on the box's side.
constexpr int kBoxGap = 4;

// Per-window button state on top of the shared control fields, which provide focused. check holds
// BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE. pushed is the pressed look, shown while the
// mouse is held inside or space is down. image is the bitmap last given by BM_SETIMAGE.
struct ButtonState : ControlBase {
  int check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
}

DWORD TypeOf(HWND hwnd) {
  return StyleOf(hwnd) & BS_TYPEMASK;
}

// Plain and auto check boxes, two- and three-state: the kinds BM_SETCHECK accepts besides radio
// buttons.
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

bool IsRadioType(DWORD type) {
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The siblings of the button's group: back to the nearest WS_GROUP, on to the next one.
std::vector<HWND> GroupOf(HWND hwnd) {
  // Walks backwards to the nearest window with WS_GROUP. If none has it, the first sibling starts
  // the group anyway.
  HWND first = hwnd;
  while (!(GetWindowLongPtrA(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  std::vector<HWND> group{first};
  // Collects the following siblings up to, but not including, the next WS_GROUP window. Example:
  // siblings A(WS_GROUP), B, C, D(WS_GROUP) with hwnd C give {A, B, C}.
  for (HWND h = GetWindow(first, GW_HWNDNEXT); h && !(GetWindowLongPtrA(h, GWL_STYLE) & WS_GROUP);
       h = GetWindow(h, GW_HWNDNEXT)) {
    group.push_back(h);
  }
  return group;
}

// Applies the automatic state change of an auto-style button, then always sends BN_CLICKED. Plain
// BS_CHECKBOX, BS_3STATE and BS_RADIOBUTTON leave their state to the parent.
void Clicked(HWND hwnd, ButtonState& s) {
  switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
      // Toggles through BM_SETCHECK, which also repaints when the value changes.
      SendMessageA(hwnd, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked (0), checked (1), indeterminate (2), then back to unchecked, using the
      // BST_ values 0, 1 and 2.
      SendMessageA(hwnd, BM_SETCHECK, (s.check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      // Clears every other auto radio button of the group, then checks this one. Plain
      // BS_RADIOBUTTON siblings are left as they are.
      for (HWND other : GroupOf(hwnd)) {
        if (other != hwnd && (GetWindowLongPtrA(other, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
          char cls[16];
          // Only windows of class "button" are cleared, because another control's style bits may
          // equal BS_AUTORADIOBUTTON. Longer class names are cut to 15 characters and then fail
          // the compare.
          GetClassNameA(other, cls, sizeof cls);
          if (std::string(cls) == "button") SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
      }
      SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      break;
    default:
      break;
  }
  // Sent after the state change, so the parent reads the new check state.
  NotifyParent(hwnd, BN_CLICKED);
}

// Centres the bitmap in area, one pixel down and right when pushed. Draws nothing if image is null
// or GetObjectA cannot describe it.
void DrawImage(HDC dc, HANDLE image, const RECT& area, bool pushed) {
  BITMAP bm{};
  if (!image || !GetObjectA(image, sizeof bm, &bm)) return;
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, image);
  // Example: an area 40 wide and a bitmap 16 wide give x = left + 12.
  const int x = area.left + (area.right - area.left - bm.bmWidth) / 2 + (pushed ? 1 : 0);
  const int y = area.top + (area.bottom - area.top - bm.bmHeight) / 2 + (pushed ? 1 : 0);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
  // Puts the memory DC's original object back before deleting the DC, so the image is not left
  // selected into it.
  SelectObject(src, old);
  DeleteDC(src);
}

// Draws push buttons and push-like check or radio buttons as a frame. The frame is shown pressed
// while pushed or, for push-like kinds, while checked.
void PaintPush(HWND hwnd, ButtonState& s, const ControlPaint& p, bool pushLike) {
  RECT rc = p.client();
  const DWORD style = StyleOf(hwnd);
  const bool pushed = s.pushed || (pushLike && s.check == BST_CHECKED);
  // The default push button gets an extra window-frame border, and everything else is drawn one
  // pixel inside it.
  if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
    FrameRect(p.dc(), &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&rc, -1, -1);
  }
  DrawFrameControl(p.dc(), &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  RECT text = rc;
  // Content sits 3 pixels in from the sides and 2 from top and bottom. It moves one pixel down and
  // right when pressed, matching the pressed frame.
  InflateRect(&text, -3, -2);
  if (pushed) OffsetRect(&text, 1, 1);
  // A bitmap replaces the caption only when BS_BITMAP is set and an image has been given.
  if ((style & BS_BITMAP) && s.image) {
    // The pressed shift is already in text, so DrawImage is told not to add its own.
    DrawImage(p.dc(), s.image, text, false);
  } else {
    const std::string caption = WindowText(hwnd);
    DrawTextA(p.dc(), caption.c_str(), -1, &text,
              DT_CENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER));
  }
  // focused is kept up to date by the WM_SETFOCUS and WM_KILLFOCUS case in Handle.
  if (s.focused) {
    RECT focus = rc;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(p.dc(), &focus);
  }
}

// Draws a check box or radio button: the box beside the caption, then a focus rectangle around the
// caption's first line.
void PaintCheck(HWND hwnd, ButtonState& s, const ControlPaint& p, bool radio) {
  const RECT& rc = p.client();
  p.FillBackground(rc);
  const bool leftText = (StyleOf(hwnd) & BS_LEFTTEXT) != 0;
  // Example: a client 21 pixels high gives boxTop = top + 4.
  const int boxTop = rc.top + (rc.bottom - rc.top - kBoxSize) / 2;
  const int boxLeft = leftText ? rc.right - kBoxSize : rc.left;
  RECT box{boxLeft, boxTop, boxLeft + kBoxSize, boxTop + kBoxSize};
  // A radio box is drawn one pixel smaller each way, 12 by 12.
  if (radio) {
    --box.right;
    --box.bottom;
  }
  UINT state = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  // Indeterminate draws as checked and inactive, the same look as a disabled checked box.
  if (s.check == BST_CHECKED || s.check == BST_INDETERMINATE) state |= DFCS_CHECKED;
  if (s.check == BST_INDETERMINATE || !IsWindowEnabled(hwnd)) state |= DFCS_INACTIVE;
  if (s.pushed) state |= DFCS_PUSHED;
  DrawFrameControl(p.dc(), &box, DFC_BUTTON, state);
  RECT text = rc;
  if (leftText) {
    text.right -= kBoxSize + kBoxGap;
  } else {
    text.left += kBoxSize + kBoxGap;
  }
  const std::string caption = WindowText(hwnd);
  DrawTextA(p.dc(), caption.c_str(), -1, &text,
            (leftText ? DT_RIGHT : DT_LEFT) |
                ((StyleOf(hwnd) & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER));
  // The focus frame uses the caption's single-line width, centred on one text line and clipped to
  // the client's right edge, whatever BS_MULTILINE says.
  if (s.focused) {
    RECT calc{0, 0, 0, 0};
    DrawTextA(p.dc(), caption.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    const int top = rc.top + (rc.bottom - rc.top - p.lineHeight()) / 2;
    // One pixel of margin on each side. Example: text.left 17, a caption 40 wide and a client 100
    // wide give a frame from 16 to 58.
    RECT focus{text.left - 1, top - 1, std::min<int>(text.left + calc.right + 1, rc.right), top + p.lineHeight() + 1};
    DrawFocusRect(p.dc(), &focus);
  }
}

// A group box draws its frame and caption only: whatever lies inside shows through.
void PaintGroup(HWND hwnd, const ControlPaint& p) {
  const RECT& rc = p.client();
  ClearDeviceRect(p.dc(), rc);
  const std::string caption = WindowText(hwnd);
  RECT calc{0, 0, 0, 0};
  DrawTextA(p.dc(), caption.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  // The frame's top edge runs through the middle of the caption's line.
  RECT frame{rc.left, rc.top + p.lineHeight() / 2, rc.right, rc.bottom};
  DrawEdge(p.dc(), &frame, EDGE_ETCHED, BF_RECT);
  if (!caption.empty()) {
    // The backing strip starts 7 pixels in and 2 pixels before the text, ending no closer than 2
    // pixels to the right edge. Filling it breaks the frame line behind the caption.
    RECT text{rc.left + 7, rc.top, std::min<int>(rc.left + 9 + calc.right, rc.right - 2), rc.top + p.lineHeight()};
    p.FillBackground(text);
    text.left += 2;
    DrawTextA(p.dc(), caption.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE);
  }
}

// Group boxes, and check or radio boxes without BS_PUSHLIKE, get their own painters; every other
// type is drawn as a push button. Push kinds ask the parent for WM_CTLCOLORBTN colours, all others
// for WM_CTLCOLORSTATIC.
void Paint(HWND hwnd, ButtonState& s) {
  const DWORD type = TypeOf(hwnd);
  const bool pushLike = (StyleOf(hwnd) & BS_PUSHLIKE) != 0;
  ControlPaint p(hwnd, s, type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || pushLike ? WM_CTLCOLORBTN
                                                                                         : WM_CTLCOLORSTATIC);
  if (type == BS_GROUPBOX) {
    PaintGroup(hwnd, p);
  } else if ((IsCheckType(type) || IsRadioType(type)) && !pushLike) {
    PaintCheck(hwnd, s, p, IsRadioType(type));
  } else {
    PaintPush(hwnd, s, p, pushLike);
  }
}

// ControlProc supplies the window's ButtonState. Messages that HandleControlBasics takes are
// answered there before any case here.
LRESULT Handle(HWND hwnd, ButtonState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleControlBasics(hwnd, s, msg, wParam, lParam, &result)) return result;
  const DWORD type = TypeOf(hwnd);
  switch (msg) {
    case BM_GETCHECK:
      return s.check;
    case BM_SETCHECK: {
      int check = static_cast<int>(wParam);
      // An indeterminate request on a two-state kind becomes checked. For any kind but check and
      // radio the call changes nothing and returns 0. The button repaints only on a real change.
      if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
      if (!IsCheckType(type) && !IsRadioType(type)) return 0;
      if (check != s.check) {
        s.check = check;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case BM_GETSTATE:
      // BST_PUSHED and BST_FOCUS are flag bits above the check value, so both fit in the one
      // result.
      return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      // Every press, release and edge crossing goes through here, so a repaint happens only when
      // the pressed look actually changes.
      if (s.pushed != (wParam != 0)) {
        s.pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case BM_SETSTYLE:
      // Replaces only the low 16 style bits and keeps the window-style bits above them. A nonzero
      // lParam asks for a repaint.
      SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Simulates a click at the client's centre, so the release lands inside and Clicked runs,
      // provided the press took capture.
      const LPARAM at = MAKELPARAM(rc.right / 2, rc.bottom / 2);
      SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageA(hwnd, WM_LBUTTONUP, 0, at);
      return 0;
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s.image);
    // Returns the previous image and does nothing else with it.
    case BM_SETIMAGE: {
      HANDLE old = s.image;
      s.image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Disabled buttons and group boxes ignore the mouse.
      if (!IsWindowEnabled(hwnd) || type == BS_GROUPBOX) return 0;
      // BS_NOTIFY buttons and radio buttons report a double click instead of a press. Other
      // buttons treat it as a second press.
      if (msg == WM_LBUTTONDBLCLK && ((StyleOf(hwnd) & BS_NOTIFY) || IsRadioType(type))) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      // Capture makes the matching button-up reach this window even when the mouse is released
      // outside it.
      SetFocus(hwnd);
      SetCapture(hwnd);
      SendMessageA(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_LBUTTONUP: {
      // Only a release that follows this window's own press counts. wasPushed is read before
      // ReleaseCapture, because the WM_CAPTURECHANGED case below clears pushed.
      if (GetCapture() != hwnd) return 0;
      const bool wasPushed = s.pushed;
      ReleaseCapture();
      SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
      RECT rc;
      GetClientRect(hwnd, &rc);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Clicks only if the press was still showing and the release is inside the client area, so
      // dragging out and back in still counts.
      if (wasPushed && PtInRect(&rc, p)) Clicked(hwnd, s);
      return 0;
    }
    // While captured, the pressed look follows whether the pointer is inside the button.
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        SendMessageA(hwnd, BM_SETSTATE, PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), 0);
      }
      return 0;
    // Losing capture any other way cancels the press without a click.
    case WM_CAPTURECHANGED:
      SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
      return 0;
    // Space presses the button and its release clicks it. A release with no press showing does
    // nothing.
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && IsWindowEnabled(hwnd)) SendMessageA(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && s.pushed) {
        SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
        Clicked(hwnd, s);
      }
      return 0;
    // BS_NOTIFY decides whether the parent hears of focus changes. The repaint shows or hides the
    // focus rectangle.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s.focused = msg == WM_SETFOCUS;
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, s.focused ? BN_SETFOCUS : BN_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // Tells dialog keyboard navigation how to treat the button: group boxes as static, radio
    // buttons as arrow-key groups, push buttons as default or not.
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    // A group box lets hit tests fall through to whatever lies under it.
    case WM_NCHITTEST:
      return type == BS_GROUPBOX ? HTTRANSPARENT : DefWindowProcA(hwnd, msg, wParam, lParam);
    // The default handler stores the new caption, and the repaint shows it.
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    // Painting covers the control in WM_PAINT, so erasing reports done and draws nothing.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// The button class's window procedure: ControlProc routes each message to Handle with that
// window's ButtonState.
LRESULT ButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ButtonState>(hwnd, msg, wParam, lParam, Handle);
}
