#include "material/GradCtrl.h"

#include <algorithm>

#include "core/ClassIdentities.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Notify.h"
#include "host/win/Windows.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3Zone.h"

// ---- the view ----

bool GradCtrlData::AnySelected() const {
  return std::any_of(markerFlags.begin(), markerFlags.end(), [](int f) { return (f & kZoneMarkerBits) != 0; });
}

bool GradCtrlData::operator==(const GradCtrlData& o) const {
  return hintTextId == o.hintTextId && selectedZone == o.selectedZone && viewMode == o.viewMode &&
         posMin == o.posMin && posMax == o.posMax && colors == o.colors && markerFlags == o.markerFlags;
}

// ---- geometry ----

GradCtrlGeometry::GradCtrlGeometry(const RECT& c)
    : client(c),
      bar(c.left + 15, c.top + 30, c.right - 15, c.bottom - 32),
      frame(c.left + 13, c.top + 28, c.right - 13, c.bottom - 30),
      hint(c.left + 13, c.top + 1, c.right - 13, c.top + 28),
      markerStrip(bar.left - 5, bar.bottom + 2, bar.right + 5, c.bottom),
      bodyHit(c.left + 15, c.top + 30, c.right - 15, c.bottom - 30),
      keep(c.left - 96, c.top - 32, c.right + 96, c.bottom + 32),
      W(std::abs(bar.right - bar.left)) {}

// The three conversions differ on purpose (bodies W + 2 truncated, markers W + 1 rounded, the gradient W columns):
// markers and bodies then line up as the user has always seen them.
int GradCtrlGeometry::PosToX(float p) const {
  return static_cast<int>(static_cast<float>(bar.left) + static_cast<float>(W + 2) * p * 0.01f);
}

float GradCtrlGeometry::XToPos(int x) const {
  return static_cast<float>(x - bar.left) * 100.0f / static_cast<float>(W + 2);
}

int GradCtrlGeometry::MarkerX(float p) const {
  return bar.left + static_cast<int>(static_cast<float>(W + 1) * p * 0.01f + 0.5f);
}

Box2 GradCtrlGeometry::MarkerRect(const GradCtrlData& d, int i, bool upper) const {
  if (i < 0 || i >= d.NumZones()) return Box2();
  const int x = MarkerX(upper ? d.posMax[static_cast<size_t>(i)] : d.posMin[static_cast<size_t>(i)]);
  return Box2(x - 5, markerStrip.top, x + 5, markerStrip.top + 20);
}

Box2 GradCtrlGeometry::ZoneRect(const GradCtrlData& d, int i) const {
  if (i < 0 || i >= d.NumZones()) return Box2();
  return Box2(PosToX(d.posMin[static_cast<size_t>(i)]), bar.top, PosToX(d.posMax[static_cast<size_t>(i)]),
              bar.bottom);
}

// ---- life ----

GradCtrl::GradCtrl() {
  InitializeCriticalSection(&lock);
  RegisterNotification(&GradCtrl::OnDisplayChanged, this, NOTIFY_DISPLAY_CHANGED);
}

GradCtrl::~GradCtrl() {
  // The window may outlive the control (the rollup's frame while its dialog closes, a script's window): it must not
  // reach the control afterwards.
  Detach();
  if (bitmap) DeleteObject(bitmap);
  UnRegisterNotification(&GradCtrl::OnDisplayChanged, this, NOTIFY_DISPLAY_CHANGED);
  if (Interface* ip = GetCOREInterface()) ip->UnRegisterDeleteUser(this);
  DeleteCriticalSection(&lock);
}

GradCtrl::Use::Use(GradCtrl* c) : c_(c) {
  if (c_) ++c_->uses;
}

GradCtrl::Use::~Use() {
  if (c_ && --c_->uses == 0 && c_->released) delete c_;
}

void GradCtrl::Release(GradCtrl* c) {
  if (!c || c->released) return;
  // Its script has let it go: nothing is told to it any more.
  c->released = true;
  c->callback = nullptr;
  c->Detach();
  if (c->uses == 0) delete c;
}

void GradCtrl::Attach(HWND window) {
  Detach();
  if (!IsWindow(window)) return;
  hwnd = window;
  auto* other = reinterpret_cast<GradCtrl*>(
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this)));
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GradCtrlWndProc)));
  oldProc = previous;
  // A window another control had: this one takes it over with the procedure the window had before that one, and
  // the other control no longer has a window.
  if (previous == &GradCtrlWndProc) {
    oldProc = other ? std::exchange(other->oldProc, nullptr) : nullptr;
    if (other) other->hwnd = nullptr;
  }
}

void GradCtrl::Detach() {
  HWND w = hwnd;
  if (!w || !IsWindow(w) || GetWindowLongPtrA(w, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(this)) {
    hwnd = nullptr;
    oldProc = nullptr;
    return;
  }
  // A gesture in progress ends as a lost capture ends it, while the window still reaches the control.
  if (GetCapture() == w) ReleaseCapture();
  hwnd = nullptr;
  const WNDPROC own = std::exchange(oldProc, nullptr);
  SetWindowLongPtrA(w, GWLP_USERDATA, 0);
  if (own && GetWindowLongPtrA(w, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&GradCtrlWndProc))
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
}

void GradCtrl::SetMaterial(Kvo3Mtl* m) {
  Lock l(*this);
  material = m;
}

void GradCtrl::MaterialDeleted() {
  Lock l(*this);
  material = nullptr;
  dragMode = 0;
  pressRestore = nullptr;
}

// ---- view ----

GradCtrlGeometry GradCtrl::Geometry() const {
  RECT rc{0, 0, 0, 0};
  if (hwnd) GetClientRect(hwnd, &rc);
  return GradCtrlGeometry(rc);
}

GradCtrlData GradCtrl::View() {
  Lock l(*this);
  return data;
}

void GradCtrl::Call(int code) {
  if (callback) callback(code, material, userData);
}

void GradCtrl::InvalidateIfChanged() {
  if (painted.duplicateRatio == data.duplicateRatio && painted == data) return;
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  Call(kGradCtrlViewChanged);
}

void GradCtrl::Refresh(bool reload, bool force) {
  if (!material) return;
  Lock l(*this);
  if (reload) {
    const int n = std::max(material->getZoneNum(), 0);
    const TimeValue t = GetCOREInterfaceTime();
    const auto count = static_cast<size_t>(n);
    data.colors.resize(count, Color(0.0f, 0.0f, 0.0f));
    data.posMin.resize(count, 0.0f);
    data.posMax.resize(count, 0.0f);
    for (int i = 0; i < n; ++i) {
      Kvo3Zone* zone = material->GetZone(i);
      IParamBlock2* b = zone ? zone->GetParamBlock(0) : nullptr;
      // A missing zone keeps what the view had at its index; so does a position that is no number.
      if (!b) continue;
      const auto k = static_cast<size_t>(i);
      data.colors[k] = b->GetColor(Kvo3Zone::kColor, t);
      Kvo3Mtl::ReadZonePos(zone, Kvo3Zone::kPosMin, data.posMin[k]);
      Kvo3Mtl::ReadZonePos(zone, Kvo3Zone::kPosMax, data.posMax[k]);
    }
    if (data.markerFlags.size() != count) {
      data.viewMode = GradCtrlData::kNormal;
      data.markerFlags.assign(count, 0);
    }
    data.selectedZone = material->getZoneSelected();
  }
  if (force) painted.hintTextId = data.hintTextId + 1;
  InvalidateIfChanged();
}

void GradCtrl::SetMarkerFlags(const int* flags, int count) {
  if (!flags) return;
  Lock l(*this);
  // Flags made for another zone count belong to another table: taking them would misplace the selection.
  if (count != data.NumZones()) return;
  std::copy(flags, flags + count, data.markerFlags.begin());
  if (material) InvalidateIfChanged();
}

void GradCtrl::OnDisplayChanged(void* param, NotifyInfo*) {
  auto* c = static_cast<GradCtrl*>(param);
  Use use(c);
  c->Refresh(false, true);
}

// ---- hit tests ----

int GradCtrl::HitZone(const GradCtrlData& d, POINT p) const {
  const GradCtrlGeometry g = Geometry();
  const int n = d.NumZones();
  if (n == 0 || !g.bodyHit.Contains(IPoint2(p.x, p.y))) return -1;
  const float pos = g.XToPos(p.x);
  // From the current zone on, so that where zones overlap the current one wins.
  const int s = ((d.selectedZone % n) + n) % n;
  for (int i = 0; i < n; ++i) {
    const auto z = static_cast<size_t>((s + i) % n);
    if (d.posMin[z] <= pos && pos <= d.posMax[z]) return static_cast<int>(z);
  }
  return -1;
}

GradCtrlHit GradCtrl::HitMarker(const GradCtrlData& d, POINT p, bool preferSelected) const {
  const GradCtrlGeometry g = Geometry();
  const int n = d.NumZones();
  const IPoint2 pt(p.x, p.y);
  auto hits = [&](int zone, bool upper) { return g.MarkerRect(d, zone, upper).Contains(pt); };
  auto selected = [&](int zone, bool upper) {
    return (d.markerFlags[static_cast<size_t>(zone)] & (upper ? kUpperMarkerBit : kLowerMarkerBit)) != 0;
  };
  auto hit = [](int zone, bool upper) { return GradCtrlHit{zone, !upper, upper}; };
  if (n == 0) return {};
  const int s = d.selectedZone;
  const bool sValid = s >= 0 && s < n;

  // The current zone's markers first, its selected ones before the others: where a marker of the current zone
  // lies on one of another zone, the current zone's is taken.
  if (preferSelected && sValid) {
    for (int k = 0; k < 4; ++k) {
      const bool even = k % 2 == 0;
      const bool upper = even ? s != n - 1 : s == n - 1;
      if (k < 2 && !selected(s, upper)) continue;
      if (hits(s, upper)) return hit(s, upper);
    }
  }

  // Leftwards from the current zone, once round; the outer ends, which never move, come last.
  int c = sValid ? s : 0;
  bool upper = false;
  if (selected(c, false)) {
    c = c - 1 < 0 ? n - 1 : c - 1;
    upper = true;
  }
  const int startZone = c;
  const bool startUpper = upper;
  do {
    if (!upper) {
      if (c != 0 && hits(c, false)) return hit(c, false);
      c = c - 1 < 0 ? n - 1 : c - 1;
      upper = true;
    } else {
      if (c != n - 1 && hits(c, true)) return hit(c, true);
      upper = false;
    }
  } while (c != startZone || upper != startUpper);

  if (hits(0, false)) return hit(0, false);
  if (hits(n - 1, true)) return hit(n - 1, true);
  return {};
}

// ---- the window ----

LRESULT GradCtrlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<GradCtrl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Without a control the window is an ordinary one: a paint must still be validated, or it would be asked for
  // again and again.
  if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
  GradCtrl::Use use(c);
  auto unsignedPoint = [lParam] { return POINT{LOWORD(lParam), HIWORD(lParam)}; };
  const bool editable = c->material != nullptr;
  Interface* ip = GetCOREInterface();
  switch (msg) {
    case WM_SETFOCUS:
      if (ip) ip->RegisterDeleteUser(c);
      break;
    case WM_KILLFOCUS:
      if (ip) ip->UnRegisterDeleteUser(c);
      {
        GradCtrl::Lock l(*c);
        c->data.hintTextId = 0;
      }
      c->Refresh(false, false);
      break;
    case WM_PAINT:
      c->Paint();
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Bit 30: the key was already down (auto-repeat).
      if (editable && !(lParam & (1 << 30))) c->OnKeyState();
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (editable) c->OnKeyState();
      if (wParam == VK_MENU) return 1;
      break;
    case WM_MOUSEMOVE:
      if (editable) {
        c->OnMouseMove(POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))}, wParam);
      }
      break;
    case WM_LBUTTONDOWN:
      if (!editable) break;
      SetFocus(hwnd);
      if (ip) ip->DisableAccelerators();
      SetCapture(hwnd);
      theHold.Begin();
      c->OnButtonDown(unsignedPoint(), wParam);
      break;
    case WM_LBUTTONUP:
      if (GetCapture() != hwnd) break;
      c->OnButtonUp(unsignedPoint(), wParam);
      c->EndEdit();
      ReleaseCapture();
      if (ip) ip->EnableAccelerators();
      break;
    case WM_LBUTTONDBLCLK:
      if (!editable) break;
      SetCapture(hwnd);
      theHold.Begin();
      c->OnDoubleClick(unsignedPoint(), wParam);
      break;
    case WM_CAPTURECHANGED:
      if (!theHold.Holding()) break;
      c->OnButtonUp(POINT{0, 0}, 0);
      c->EndEdit();
      if (ip) ip->EnableAccelerators();
      break;
    case WM_NCDESTROY:
      // The window goes first: the control must not reach for it afterwards.
      c->Detach();
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

GradCtrl* CreateGradCtrl(ReferenceTarget* obj, HWND window, GradCtrlCallback callback, INT_PTR userData) {
  if (!obj || obj->SuperClassID() != MATERIAL_CLASS_ID || obj->ClassID() != kKvo3MtlClassID || !window ||
      !IsWindow(window))
    return nullptr;
  auto* m = dynamic_cast<Kvo3Mtl*>(obj);
  if (!m) return nullptr;
  auto* c = new GradCtrl;
  GradCtrl::Use use(c);
  c->material = m;
  c->scripted = 1;
  c->SetCallback(callback, userData);
  c->Attach(window);
  c->Refresh(true, false);
  return c;
}

void ReleaseGradCtrl(GradCtrl* control) {
  if (!control) return;
  HWND w = control->Window();
  HWND parent = w ? GetParent(w) : nullptr;
  RECT area{0, 0, 0, 0};
  if (parent && GetWindowRect(w, &area)) {
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    OffsetRect(&area, -origin.x, -origin.y);
  }
  // Its script is told nothing more, not even about the gesture that detaching ends. Detached before the parent
  // redraws: the window paints as its own procedure does again.
  control->SetCallback(nullptr, 0);
  control->Detach();
  if (parent) RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GradCtrl::Release(control);
}
