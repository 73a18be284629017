#pragma once
// Painting windows. Every window paints into a surface of its own, the size of its client area, through the DC
// that BeginPaint or GetDC gives; a window tree is composed into one picture by CaptureWindow, frames and captions
// of top-level windows included, each child over its parent in z-order. What nothing painted is transparent, so a
// group box shows the controls inside it.
//
// Invalidation collects a rectangle (the union of what was invalidated) and whether it is to be erased; the pump
// sends WM_PAINT to shown windows with something to paint, and BeginPaint sends WM_ERASEBKGND when erasing was
// asked for. WM_SETREDRAW FALSE makes a window ignore invalidation until it is switched back on.

#include "host/win/Gdi.h"
#include "host/win/Window.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // TRUE when WM_ERASEBKGND did not erase
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// rect null: the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// The invalid rectangle (empty when there is none); gives whether there is one.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the window has something to paint.
BOOL UpdateWindow(HWND hwnd);
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_FRAME = 0x0400;
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);

// The DC of a paint: clipped to the invalid rectangle, which becomes valid.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A DC on the window's whole client area; give it back with ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

// The stand-in's side: the picture of a window with its frame and every shown descendant, after the paints that
// were waiting in the tree have run. An unknown handle gives an empty picture. Pixels that nothing painted are
// transparent (alpha 0).
PixelImage CaptureWindow(HWND hwnd);
// The client area's surface as painted so far (no composition); null for a bad handle.
const PixelImage* GetWindowSurface(HWND hwnd);
