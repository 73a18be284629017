/*
 * Drives a colour-range rollout's preview swatch. At dialog start the panel subclasses the swatch
 * control. RefreshPreview copies the base colour, the three ranges and the mode into the shared
 * fields under the lock, and invalidates the swatch when they differ from the set last painted.
 * PaintPreview then redraws its cached bitmap only in that case. Host time changes arrive through
 * the registered callback and take the same refresh path, the mode radio buttons set the mode
 * inside one undo step, and Make Default saves the subclass's block and reloads it as class
 * defaults.
 */
#include "core/ui/ColorModDlgProc.h"

#include <cmath>
#include <cstdint>

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "core/util/CritSectLock.h"
#include "host/sdk/Hold.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

namespace {

// Subclass procedure of the swatch. The panel pointer in GWLP_USERDATA is cleared by the panel's
// destructor; with no panel, every message is answered 0 and nothing is painted.
LRESULT PreviewWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* panel = reinterpret_cast<ColorModDlgProc*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
  if (!panel) return 0;
  switch (msg) {
    case WM_PAINT:
      panel->PaintPreview(hWnd);
      return 1;
    case WM_ERASEBKGND:
      return 1;  // the bitmap covers the whole swatch
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ForwardMouseToParent(hWnd, msg, wParam, lParam);
      return 1;
    default:
      return DefWindowProcA(hWnd, msg, wParam, lParam);
  }
}

bool Differs(const float a[3], const float b[3]) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

// Rounds to nearest, so 0.5 gives 127.5 + 0.5 = 128. Callers pass values already clamped to 0..1,
// so the result stays within 0..255.
BYTE ToByte(float c) { return static_cast<BYTE>(static_cast<int>(c * 255.0f + 0.5f)); }

// NaN counts as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

// The child's coordinates are shifted by the gap between the two windows' top-left corners on
// screen. A child 10 pixels right of the parent's window origin turns x 5 into 15.
void ForwardMouseToParent(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(hWnd);
  if (!parent) return;
  RECT child, outer;
  GetWindowRect(hWnd, &child);
  GetWindowRect(parent, &outer);
  const int x = GET_X_LPARAM(lParam) + (child.left - outer.left);
  const int y = GET_Y_LPARAM(lParam) + (child.top - outer.top);
  SendMessageA(parent, msg, wParam, MAKELPARAM(x, y));
}

// The callback member is built before this body runs, so its panel pointer is already valid when
// it is registered; the destructor undoes the registration.
ColorModDlgProc::ColorModDlgProc(ReferenceTarget* o) : owner(o) {
  InitializeCriticalSection(&lock);
  if (Interface* ip = GetCOREInterface()) ip->RegisterTimeChangeCallback(&timeCallback);
}

ColorModDlgProc::~ColorModDlgProc() {
  if (Interface* ip = GetCOREInterface()) ip->UnRegisterTimeChangeCallback(&timeCallback);
  // A swatch that outlived its panel must not reach it.
  HWND preview = window && IsWindow(window) ? GetDlgItem(window, IDC_COLOR_RANGE_PREVIEW) : nullptr;
  // Only a swatch that still points at this panel is detached, so another panel's swatch is left
  // alone.
  if (preview && GetWindowLongPtrA(preview, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
    SetWindowLongPtrA(preview, GWLP_USERDATA, 0);
  }
  if (previewBitmap) DeleteObject(previewBitmap);
  DeleteCriticalSection(&lock);
}

void ColorModDlgProc::DeleteThis() { delete this; }

void ColorModDlgProc::ColorModTimeChangeCallback::TimeChanged(TimeValue t) { panel->RefreshPreview(t); }

void ColorModDlgProc::SetMode(int, TimeValue) {}
IParamBlock2* ColorModDlgProc::GetParamBlock() { return nullptr; }
const char* ColorModDlgProc::GetIniSection() { return nullptr; }
IniHandler* ColorModDlgProc::GetIniHandler() { return nullptr; }

void ColorModDlgProc::SetThing(ReferenceTarget* m) {
  owner = m;
  Update(GetCOREInterfaceTime());
}

// RefreshPreview runs first so that mode holds the value at t before the radio buttons read it.
void ColorModDlgProc::Update(TimeValue t) {
  RefreshPreview(t);
  if (!window) return;
  int m;
  {
    CritSectLock guard(&lock);
    m = mode;
  }
  CheckDlgButton(window, IDC_COLOR_RANGE_HSV, m != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, IDC_COLOR_RANGE_RGB, m == 0 ? BST_CHECKED : BST_UNCHECKED);
  const char* const labels[2][3] = {{"R", "G", "B"}, {"H", "S", "V"}};
  // The label row is 1 for any nonzero mode, matching the test that checks the HSV radio.
  for (int i = 0; i < 3; ++i) SetDlgItemTextA(window, IDC_COLOR_RANGE_LABEL0 + i, labels[m != 0 ? 1 : 0][i]);
}

// The getters run before the lock is taken; only the copy into the shared fields and the
// comparison happen under it. The painted mode starts at -1, so the first refresh with a window
// always invalidates.
void ColorModDlgProc::RefreshPreview(TimeValue t) {
  const Color c = GetColor(t);
  const Point3 r = GetRange(t);
  const int m = GetMode(t);
  CritSectLock guard(&lock);
  color[0] = c.r;
  color[1] = c.g;
  color[2] = c.b;
  range[0] = r.x;
  range[1] = r.y;
  range[2] = r.z;
  mode = m;
  if ((Differs(color, paintedColor) || Differs(range, paintedRange) || mode != paintedMode) && window) {
    if (HWND preview = GetDlgItem(window, IDC_COLOR_RANGE_PREVIEW)) InvalidateRect(preview, nullptr, FALSE);
  }
}

INT_PTR ColorModDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages that the preset base class handles are not seen here.
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return 1;
  if (msg == WM_INITDIALOG) {
    window = hWnd;
    // The panel paints the swatch itself; the static control's own procedure is not called any more.
    if (HWND preview = GetDlgItem(hWnd, IDC_COLOR_RANGE_PREVIEW)) {
      // The user data is set before the procedure is replaced, so the first message that reaches
      // PreviewWndProc already finds the panel.
      SetWindowLongPtrA(preview, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetWindowLongPtrA(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PreviewWndProc));
    }
    Update(t);
  } else if (msg == WM_COMMAND && (LOWORD(wParam) == IDC_COLOR_RANGE_RGB || LOWORD(wParam) == IDC_COLOR_RANGE_HSV)) {
    const int wanted = LOWORD(wParam) == IDC_COLOR_RANGE_HSV ? 1 : 0;
    // The radio that is already on changes nothing and records no step.
    if (GetMode(t) != wanted) {
      theHold.Begin();
      SetMode(wanted, t);
      theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
    }
  }
  return 0;
}

void ColorModDlgProc::MakeDefault() {
  IniHandler* handler = GetIniHandler();
  // Without a defaults file the block is not even asked for.
  IParamBlock2* block = handler ? GetParamBlock() : nullptr;
  if (!block) return;
  const char* section = GetIniSection();
  SaveParamBlockToIni(handler, section, block);
  // Saving comes first, so the defaults are loaded from what was just written.
  LoadParamDefaultsFromRef(handler, section, block);
}

void ColorModDlgProc::PaintPreview(HWND preview) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(preview, &ps);
  RECT rc;
  GetClientRect(preview, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  bool redraw = false;
  if (!previewBitmap) {
    // Made once, one pixel larger than the swatch each way, and kept at that size.
    previewBitmap = CreateCompatibleBitmap(dc, w + 1, h + 1);
    redraw = true;
  }
  // If the bitmap could not be made, nothing is drawn, but BeginPaint and EndPaint still validate
  // the area.
  HDC mem = previewBitmap ? CreateCompatibleDC(dc) : nullptr;
  if (mem) {
    HGDIOBJ old = SelectObject(mem, previewBitmap);
    float c[3], r[3];
    int m;
    {
      CritSectLock guard(&lock);
      for (int i = 0; i < 3; ++i) {
        c[i] = color[i];
        r[i] = range[i];
      }
      m = mode;
      // A newly made bitmap is always drawn, even when the values match the painted ones.
      redraw = redraw || Differs(c, paintedColor) || Differs(r, paintedRange) || m != paintedMode;
    }
    if (redraw) {
      // Drawing runs outside the lock on the local copies, and the painted set is recorded only
      // afterwards. A refresh in between still compares against the old painted values and
      // invalidates again.
      DrawPreview(mem, w, h, c, r, m);
      CritSectLock guard(&lock);
      for (int i = 0; i < 3; ++i) {
        paintedColor[i] = c[i];
        paintedRange[i] = r[i];
      }
      paintedMode = m;
    }
    BitBlt(dc, 0, 0, w + 1, h + 1, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(preview, &ps);
}

void ColorModDlgProc::DrawPreview(HDC dc, int w, int h, const float c[3], const float r[3], int m) {
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The 16-bit generator restarts at 0 for every drawing, so equal values give equal pictures.
  std::uint32_t x = 0;
  auto offset = [&x](float amount) {
    // Each call advances x and maps it into [-amount, amount). The first value from 0 is 7, giving
    // (7/65536 - 0.5) * 2 * amount, almost -amount.
    x = (2061u * x + 7u) & 0xFFFFu;
    return (static_cast<float>(x) / 65536.0f - 0.5f) * 2.0f * amount;
  };
  const Color hsv = RGBtoHSV(Color(c[0], c[1], c[2]));
  // The top row and the left column stay black.
  for (int py = 1; py < h; ++py) {
    for (int px = 1; px < w; ++px) {
      // The channels draw in reverse order: the third channel's offset comes first.
      const float d2 = offset(r[2]);
      const float d1 = offset(r[1]);
      const float d0 = offset(r[0]);
      Color out;
      if (m == 0) {
        out = Color(Clamp01(c[0] + d0), Clamp01(c[1] + d1), Clamp01(c[2] + d2));
      } else {
        // Half the hue range either way covers the whole circle at a range of 1.
        float hue = hsv.r + d0 * 0.5f;
        // A range set by a script may be huge or not finite; the wrap below must still end.
        if (!std::isfinite(hue)) hue = 0.0f;
        // Subtracting the floor brings a large hue into [0, 1) at once, so the loops below run at
        // most about sixteen times. A hue of 1.3 skips this step and needs one pass of the first
        // loop to become 0.3.
        if (std::fabs(hue) > 16.0f) hue -= std::floor(hue);
        while (hue > 1.0f) hue -= 1.0f;
        while (hue < 0.0f) hue += 1.0f;
        out = HSVtoRGB(Color(Clamp01(hue), Clamp01(hsv.g + d1), Clamp01(hsv.b + d2)));
      }
      SetPixelV(dc, px, py, RGB(ToByte(out.r), ToByte(out.g), ToByte(out.b)));
    }
  }
}
