// The custom button (push or check type, text or images, right clicks, drag and drop) and the custom image.

#include <cstdlib>

#include "host/sdk/CustCtrlSupport.h"
#include "host/win/CommCtrl.h"
#include "host/win/Input.h"
#include "host/win/WindowState.h"

namespace {

using custctrl::CommandParent;

// A press must move this far (in pixels, either way) before it becomes a drag.
constexpr int kDragDistance = 4;

// Per-window state of a custom button, got through State. pushed is only the sunken look while a
// press is under the cursor. pressing marks a left press that holds the capture. dragging is set
// once a press on a button with a manager moves past kDragDistance. checked changes on a click
// only for CBT_CHECK.
struct ButtonState {
  CustButType type = CBT_PUSH;
  bool checked = false;
  bool pushed = false;
  bool rightNotify = false;
  bool downNotify = false;
  HIMAGELIST images = nullptr;
  // Paint picks an entry as (enabled ? 0 : 2) + (in ? 1 : 0). For example, a disabled checked
  // button uses image[3].
  int image[4] = {0, 0, 0, 0};  // out enabled, in enabled, out disabled, in disabled
  int imageW = 0;
  int imageH = 0;
  DADMgr* dad = nullptr;
  COLORREF highlight = RGB(250, 210, 110);
  bool pressing = false;
  bool dragging = false;
  POINT start{0, 0};
};

// Every caller checks the result for null before touching the state, so calls on a window that
// gives none do nothing.
ButtonState* State(HWND hwnd) { return custctrl::StateOf<ButtonState>(hwnd, kCustButtonClass); }

// Draws the frame sunken while pushed or checked and fills a checked face, inset 2 pixels, with
// the highlight. The face then gets the image (when a list is set) or the text, both moved one
// pixel right and down while in.
void Paint(HWND hwnd, ButtonState& s) {
  custctrl::Painter p(hwnd);
  RECT rc = p.client();
  const bool in = s.pushed || s.checked;
  DrawFrameControl(p.dc(), &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (in ? DFCS_PUSHED : 0));
  RECT face = rc;
  InflateRect(&face, -2, -2);
  if (s.checked) p.Fill(face, s.highlight);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  if (s.images) {
    const int index = s.image[(enabled ? 0 : 2) + (in ? 1 : 0)];
    // Centres the image on the face. For example, a 20-pixel face and a 16-pixel image give x =
    // face.left + 2, or + 3 while in.
    const int x = face.left + (face.right - face.left - s.imageW) / 2 + (in ? 1 : 0);
    const int y = face.top + (face.bottom - face.top - s.imageH) / 2 + (in ? 1 : 0);
    // A button given one picture for every state shows it greyed while disabled, as the system greys a picture.
    if (!enabled && index == s.image[in ? 1 : 0]) {
      ImageList_DrawDisabled(s.images, index, p.dc(), x, y);
    } else {
      ImageList_Draw(s.images, index, p.dc(), x, y, ILD_TRANSPARENT);
    }
    return;
  }
  // GetWindowTextA cuts longer text to 255 characters.
  char text[256];
  GetWindowTextA(hwnd, text, sizeof text);
  if (in) OffsetRect(&face, 1, 1);
  p.Text(text, face, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX,
         enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
}

// The custom button under a point of hwnd's client area (hwnd itself included), or null.
HWND ButtonAt(HWND hwnd, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(hwnd, &p);
  for (HWND h = WindowFromPoint(p); h; h = GetParent(h)) {
    if (custctrl::HasClass(h, kCustButtonClass)) return h;
  }
  return nullptr;
}

// Ends a drag: the source manager is asked what was dragged at the press point s.start, where the
// drag began. The target gets the release point mapped into its own client coordinates. Nothing
// happens over the same button, over a disabled one or over one without a manager.
void Drop(HWND from, ButtonState& s, LPARAM lParam) {
  HWND to = ButtonAt(from, lParam);
  ButtonState* target = State(to);
  if (!to || to == from || !target || !target->dad || !IsWindowEnabled(to)) return;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  MapWindowPoints(from, to, &p, 1);
  POINT src{s.start.x, s.start.y};
  const SClass_ID type = s.dad->GetDragType(from, src);
  ReferenceTarget* object = s.dad->GetInstance(from, src, type);
  if (!object || !target->dad->OkToDrop(object, from, to, p, type)) return;
  // The local path needs both buttons to share the very same manager object, and that manager must
  // ask for it.
  if (target->dad == s.dad && s.dad->LetMeHandleLocalDAD()) {
    s.dad->LocalDragAndDrop(from, to, p);
  } else {
    target->dad->Drop(object, to, p, type);
  }
}

LRESULT Handle(HWND hwnd, ButtonState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    // Paint covers the whole client area with the frame, so erasing is skipped.
    case WM_ERASEBKGND:
      return 1;
    case WM_ENABLE:
    case WM_SETTEXT: {
      // Default handling runs first so the enabled state or text is already updated when the
      // repaint happens.
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The class has CS_DBLCLKS, so a fast second click arrives as WM_LBUTTONDBLCLK and is
      // treated as a press. A press already running is left alone.
      if (!IsWindowEnabled(hwnd) || s.pressing) return 0;
      s.pressing = true;
      s.dragging = false;
      s.pushed = true;
      s.start = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The capture keeps moves and the release coming when the cursor leaves the button.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      if (s.downNotify) CommandParent(hwnd, BN_BUTTONDOWN);
      return 0;
    case WM_MOUSEMOVE: {
      if (!s.pressing) return 0;
      const int x = GET_X_LPARAM(lParam);
      const int y = GET_Y_LPARAM(lParam);
      // Only a button with a manager can start a drag. For example, a press at (10,10) becomes a
      // drag at (15,10), since 5 > 4, but not at (14,10).
      if (s.dad && !s.dragging && (std::abs(x - s.start.x) > kDragDistance || std::abs(y - s.start.y) > kDragDistance))
        s.dragging = true;
      RECT rc;
      GetClientRect(hwnd, &rc);
      // While dragging the button never looks pushed; otherwise it looks pushed only while the
      // cursor is inside.
      const bool inside = !s.dragging && PtInRect(&rc, POINT{x, y});
      if (inside != s.pushed) {
        s.pushed = inside;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s.pressing) return 0;
      s.pressing = false;
      s.pushed = false;
      // pressing is already false here, so the WM_CAPTURECHANGED this release triggers changes
      // nothing.
      if (GetCapture() == hwnd) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      // A drag ends in Drop alone: no BN_CLICKED and no BN_BUTTONUP.
      if (s.dragging) {
        s.dragging = false;
        Drop(hwnd, s, lParam);
        return 0;
      }
      RECT rc;
      GetClientRect(hwnd, &rc);
      if (PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        // The check flips before BN_CLICKED, so the parent reads the new state.
        if (s.type == CBT_CHECK) s.checked = !s.checked;
        CommandParent(hwnd, BN_CLICKED);
      }
      // Sent after BN_CLICKED, and only while the window still exists.
      if (s.downNotify && IsWindow(hwnd)) CommandParent(hwnd, BN_BUTTONUP);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam is the window taking the capture. Losing it to another window cancels the press
      // with no click.
      if (s.pressing && reinterpret_cast<HWND>(lParam) != hwnd) {
        s.pressing = s.pushed = s.dragging = false;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_RBUTTONUP:
      // Right clicks keep no press state; only the release notifies, and only when enabled and
      // asked for.
      if (s.rightNotify && IsWindowEnabled(hwnd)) CommandParent(hwnd, BN_RIGHTCLICK);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT CustButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return custctrl::StateProc<ButtonState>(hwnd, msg, wParam, lParam, Handle);
}

// ---- custom image ----

struct ImageState {
  // Drawn centred at w x h over the button-face background; with a null list only the background
  // is drawn.
  HIMAGELIST images = nullptr;
  int index = 0;
  int w = 0;
  int h = 0;
};

ImageState* ImageStateOf(HWND hwnd) { return custctrl::StateOf<ImageState>(hwnd, kCustImageClass); }

LRESULT HandleImage(HWND hwnd, ImageState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      custctrl::Painter p(hwnd);
      const RECT& rc = p.client();
      p.Fill(rc, GetSysColor(COLOR_BTNFACE));
      if (s.images) {
        ImageList_Draw(s.images, s.index, p.dc(), rc.left + (rc.right - rc.left - s.w) / 2,
                       rc.top + (rc.bottom - rc.top - s.h) / 2, ILD_TRANSPARENT);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT ImageWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return custctrl::StateProc<ImageState>(hwnd, msg, wParam, lParam, HandleImage);
}

}  // namespace

namespace custctrl {

// CS_DBLCLKS is what makes Handle's WM_LBUTTONDBLCLK case reachable.
void RegisterCustButton(HINSTANCE hInst) {
  RegisterControlClass(hInst, kCustButtonClass, CustButtonWndProc, CS_DBLCLKS);
}
void RegisterCustImage(HINSTANCE hInst) { RegisterControlClass(hInst, kCustImageClass, ImageWndProc); }

}  // namespace custctrl

void ICustButton::GetText(char* buf, int bufferMax) const {
  // The buffer is emptied first, so a window that is no custom button yields "".
  if (!buf || bufferMax < 1) return;
  buf[0] = '\0';
  if (State(hwnd_)) GetWindowTextA(hwnd_, buf, bufferMax);
}

std::string ICustButton::GetText() const {
  char text[512];
  // Text longer than 511 characters is cut.
  GetText(text, sizeof text);
  return text;
}

void ICustButton::SetText(const char* text) {
  if (State(hwnd_)) SetWindowTextA(hwnd_, text ? text : "");
}

void ICustButton::SetType(CustButType type) {
  if (ButtonState* s = State(hwnd_)) {
    s->type = type;
    // A push button cannot stay checked, so switching to push clears the check.
    if (type == CBT_PUSH && s->checked) {
      s->checked = false;
      InvalidateRect(hwnd_, nullptr, FALSE);
    }
  }
}

void ICustButton::SetCheck(BOOL checked) {
  ButtonState* s = State(hwnd_);
  // Ignored on push buttons and when nothing changes. The parent is not notified.
  if (!s || s->type != CBT_CHECK || s->checked == (checked != FALSE)) return;
  s->checked = checked != FALSE;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

BOOL ICustButton::IsChecked() const {
  ButtonState* s = State(hwnd_);
  return s && s->checked ? TRUE : FALSE;
}

void ICustButton::SetImage(HIMAGELIST list, int iOutEn, int iInEn, int iOutDis, int iInDis, int w, int h) {
  ButtonState* s = State(hwnd_);
  if (!s) return;
  // Indices and size are stored as given; Paint draws the text again whenever the list is null.
  s->images = list;
  s->image[0] = iOutEn;
  s->image[1] = iInEn;
  s->image[2] = iOutDis;
  s->image[3] = iInDis;
  s->imageW = w;
  s->imageH = h;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void ICustButton::SetRightClickNotify(BOOL on) {
  if (ButtonState* s = State(hwnd_)) s->rightNotify = on != FALSE;
}

void ICustButton::SetButtonDownNotify(BOOL on) {
  if (ButtonState* s = State(hwnd_)) s->downNotify = on != FALSE;
}

void ICustButton::SetDADMgr(DADMgr* mgr) {
  if (ButtonState* s = State(hwnd_)) s->dad = mgr;
}

DADMgr* ICustButton::GetDADMgr() const {
  ButtonState* s = State(hwnd_);
  return s ? s->dad : nullptr;
}

void ICustButton::SetHighlightColor(COLORREF color) {
  if (ButtonState* s = State(hwnd_)) {
    s->highlight = color;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
}

// Each call allocates a new interface, which must go back through ReleaseICustButton; null when
// hwnd gives no button state.
ICustButton* GetICustButton(HWND hwnd) { return State(hwnd) ? new ICustButton(hwnd) : nullptr; }
void ReleaseICustButton(ICustButton* button) { delete button; }

void ICustImage::SetImage(HIMAGELIST list, int index, int w, int h) {
  ImageState* s = ImageStateOf(hwnd_);
  if (!s) return;
  s->images = list;
  s->index = index;
  s->w = w;
  s->h = h;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Same contract as GetICustButton, for windows that give image state.
ICustImage* GetICustImage(HWND hwnd) { return ImageStateOf(hwnd) ? new ICustImage(hwnd) : nullptr; }
void ReleaseICustImage(ICustImage* image) { delete image; }
