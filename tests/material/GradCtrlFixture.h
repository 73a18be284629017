#pragma once
// What the gradation control's tests share: a toon material with a chosen zone table shown by a script's control
// on a window 245 x 100 pixels (a bar 215 pixels wide), the user's mouse and keys on it, and readers of the zone
// table and of the control's picture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win/Windows.h"
#include "material/GradCtrl.h"
#include "tests/host/win/WinPictures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {

struct ZoneSpec {
  float lo;
  float hi;
  Color color;
};

// What a script's callback heard.
struct Heard {
  int code;
  Kvo3Mtl* material;
};

class GradCtrlFixture : public Kvo3MtlFixture {
 protected:
  static constexpr int kWidth = 245;
  static constexpr int kHeight = 100;
  // The marker row: markers span rows 70 to 90.
  static constexpr int kMarkerY = 80;
  static constexpr int kBodyY = 45;

  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    ResetKeyState();
    holder = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 100, 100, 445, 300, nullptr, nullptr, nullptr,
                             nullptr);
    window = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 100, 50, kWidth, kHeight, holder, nullptr,
                             nullptr, nullptr);
  }
  void TearDown() override {
    if (control && material) material->releaseGradCtrlWnd(reinterpret_cast<INT_PTR>(control));
    control = nullptr;
    if (IsWindow(holder)) DestroyWindow(holder);
    ResetKeyState();
    PumpMessages();
    Kvo3MtlFixture::TearDown();
  }

  // A material with these zones shown by a script's control that records its callbacks; zone `current` is the
  // material's current zone.
  GradCtrl* Show(const std::vector<ZoneSpec>& zones, int current = 0) {
    material = NewMtl();
    SetZones(material, zones);
    material->SelectZone(current);
    control = reinterpret_cast<GradCtrl*>(
        material->setupGradCtrlWnd(window, reinterpret_cast<INT_PTR>(&Record), reinterpret_cast<INT_PTR>(&heard)));
    return control;
  }
  static void SetZones(Kvo3Mtl* m, const std::vector<ZoneSpec>& zones) {
    Tab<ReferenceTarget*> tab;
    for (const ZoneSpec& z : zones) {
      ReferenceTarget* r = NewZone(z.lo, z.hi, z.color);
      tab.Append(1, &r);
    }
    m->setZone(tab);
  }
  // Gives the shown zones these ranges as they are, without the material keeping its zones apart (zones may
  // overlap, the first may start above 0 %), and refreshes the controls.
  void ForceRanges(const std::vector<ZoneSpec>& zones) {
    for (size_t i = 0; i < zones.size(); ++i) {
      Kvo3Zone* z = material->GetZone(static_cast<int>(i));
      z->SetOwner(nullptr);
      ZoneBlock(z)->SetValue(Kvo3Zone::kPosMin, 0, zones[i].lo);
      ZoneBlock(z)->SetValue(Kvo3Zone::kPosMax, 0, zones[i].hi);
      z->SetOwner(material);
    }
    material->RefreshGradCtrls();
  }
  static void Record(int code, Kvo3Mtl* m, INT_PTR userData) {
    reinterpret_cast<std::vector<Heard>*>(userData)->push_back({code, m});
  }
  int HeardCount(int code) const {
    int n = 0;
    for (const Heard& h : heard) n += h.code == code;
    return n;
  }

  GradCtrlGeometry Geometry() const { return GradCtrlGeometry(RECT{0, 0, kWidth, kHeight}); }
  // The pointer on a marker, in the bar over a position, and a position's pointer column.
  POINT MarkerAt(float p) const { return POINT{Geometry().MarkerX(p), kMarkerY}; }
  POINT BodyAt(float p) const { return POINT{XAt(p), kBodyY}; }
  // The first column whose position is at least p.
  int XAt(float p) const {
    const GradCtrlGeometry g = Geometry();
    int x = g.bar.left - 200;
    while (g.XToPos(x) < p) ++x;
    return x;
  }
  float PosAt(int x) const { return Geometry().XToPos(x); }

  // The user's mouse on the control's window, with the keys held (MK_SHIFT, MK_CONTROL; alt: the Alt key).
  void Keys(WPARAM keys, bool alt = false) {
    SetKeyDown(VK_SHIFT, (keys & MK_SHIFT) != 0);
    SetKeyDown(VK_CONTROL, (keys & MK_CONTROL) != 0);
    SetKeyDown(VK_LMENU, alt);
  }
  void Mouse(UINT msg, POINT p) { UserMouse(window, msg, p.x, p.y); }
  void Click(POINT p) {
    Mouse(WM_LBUTTONDOWN, p);
    Mouse(WM_LBUTTONUP, p);
  }
  // Press at from, move through every point of path, release at the last.
  void Drag(POINT from, const std::vector<POINT>& path) {
    Mouse(WM_LBUTTONDOWN, from);
    for (POINT p : path) Mouse(WM_MOUSEMOVE, p);
    Mouse(WM_LBUTTONUP, path.empty() ? from : path.back());
  }

  std::vector<int> Flags() { return control->View().markerFlags; }
  std::vector<Color> Colors() {
    std::vector<Color> c;
    for (int i = 0; i < material->getZoneNum(); ++i) c.push_back(ZoneBlock(material->GetZone(i))->GetColor(Kvo3Zone::kColor));
    return c;
  }
  PixelImage Picture() {
    PumpMessages();
    return CaptureWindow(window);
  }

  HWND holder = nullptr;
  HWND window = nullptr;
  Kvo3Mtl* material = nullptr;
  GradCtrl* control = nullptr;
  std::vector<Heard> heard;
};

}  // namespace kvo3mtltest

inline std::ostream& operator<<(std::ostream& os, const Color& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
