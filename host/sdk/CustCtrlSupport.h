#pragma once
// What the custom controls share: their state kept in the window's extra bytes, the font they draw with, and the
// messages to their parent. Not for callers outside the custom controls.

#include <cstring>
#include <string>

#include "host/sdk/CustCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Gdi.h"
#include "host/win/Paint.h"
#include "host/win/Rect.h"

namespace custctrl {

// Each custom control keeps a pointer to its state at this offset of its extra bytes (the custom edit keeps the
// edit field's own state before it).
constexpr int kStateOffset = static_cast<int>(sizeof(LONG_PTR));
constexpr int kWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));

bool HasClass(HWND hwnd, const char* className);

// The state of a control of the class; null for a window of another class or none.
template <class State>
State* StateOf(HWND hwnd, const char* className) {
  if (!hwnd || !HasClass(hwnd, className)) return nullptr;
  return reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, kStateOffset));
}

// Makes the state at WM_NCCREATE and frees it at WM_NCDESTROY; Handle sees the other messages with the state.
template <class State>
LRESULT StateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                  LRESULT (*handle)(HWND, State&, UINT, WPARAM, LPARAM)) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(hwnd, kStateOffset, reinterpret_cast<LONG_PTR>(new State));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  auto* s = reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, kStateOffset));
  if (msg == WM_NCDESTROY) {
    delete s;
    SetWindowLongPtrA(hwnd, kStateOffset, 0);
    SetControlTooltip(hwnd, FALSE, nullptr);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return s ? handle(hwnd, *s, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Sends msg to the parent with MAKEWPARAM(control id, hi) and the control's window.
LRESULT NotifyParent(HWND hwnd, UINT msg, int hi);
// WM_COMMAND to the parent with the control id and the code.
void CommandParent(HWND hwnd, int code);

// Begins painting with the dialog font selected; the destructor ends it.
class Painter {
 public:
  explicit Painter(HWND hwnd);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  HDC dc() const { return dc_; }
  const RECT& client() const { return client_; }
  void Fill(const RECT& r, COLORREF c) const;
  void Frame(const RECT& r, COLORREF c) const;
  void Text(const std::string& text, RECT r, UINT format, COLORREF c) const;

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_;
  HDC dc_;
  HGDIOBJ oldFont_;
  RECT client_;
};

// The red of key brackets and the face colours.
constexpr COLORREF kKeyRed = RGB(200, 0, 0);

// Registers a control class visible to every module, with the state pointer in its extra bytes.
void RegisterControlClass(HINSTANCE hInst, const char* name, WNDPROC proc, UINT style = 0);

// Registration of each control class (CustCtrl.cpp calls them once).
void RegisterSpinner(HINSTANCE hInst);
void RegisterCustEdit(HINSTANCE hInst);
void RegisterCustButton(HINSTANCE hInst);
void RegisterColorSwatch(HINSTANCE hInst);
void RegisterCustImage(HINSTANCE hInst);
void RegisterRollupWindow(HINSTANCE hInst);

// The spinner's side of its linked edit field: a value typed there and confirmed.
void SpinnerTakeText(HWND spinner, const std::string& text);
// The custom edit's side: the spinner that shows its value there (null for none).
void SetEditBuddy(HWND edit, HWND spinner);

}  // namespace custctrl
