#pragma once
// The GDI object table, shared by the files that implement GDI and by the window painting code. Not for callers
// outside host/win.

#include <memory>
#include <mutex>

#include "host/win/Gdi.h"

enum class GdiKind { Pen, Brush, Font, Bitmap, Dc };

// The faces of the DejaVu family that text can use.
enum TextFace { kFaceSans, kFaceSansBold, kFaceMono, kFaceMonoBold, kFaceSerif, kFaceSerifBold, kNumFaces };

struct GdiFontSpec {
  int face = kFaceSans;
  int emPx = 10;   // character height in pixels
  bool underline = false;
};

struct GdiDc {
  std::shared_ptr<PixelImage> target;
  HWND window = nullptr;  // a window DC's window
  HBITMAP bitmap = nullptr;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  POINT pos{0, 0};
  COLORREF dcBrush = 0xFFFFFF;
  COLORREF dcPen = 0;
  RECT clip{0, 0, 0, 0};  // device coordinates, within the target
  POINT origin{0, 0};
  UINT textAlign = 0;
  int dashPos = 0;  // where the pen's pattern stands along the current figure
};

struct GdiObject {
  GdiKind kind;
  bool stock = false;
  int selections = 0;  // DCs that hold it selected
  // Pen
  int penStyle = PS_SOLID;
  int penWidth = 1;
  COLORREF color = 0;  // pen and solid brush
  bool nullBrush = false;
  bool dcBrush = false;  // DC_BRUSH / DC_PEN: the DC's colour
  GdiFontSpec font;
  // Bitmap
  std::shared_ptr<PixelImage> image;
  int bitsPixel = 32;
  HDC selectedInto = nullptr;
  // DC
  GdiDc dc;
};

// Every GDI call holds this lock while it works on the table and the pixels.
std::recursive_mutex& GdiLock();
GdiObject* FindGdiLocked(const void* handle, GdiKind kind);
// Takes the object into the table and gives its new handle.
void* AddGdiObjectLocked(std::unique_ptr<GdiObject> object);

// A DC drawing into a window's surface, clipped to clip (device coordinates). ReleaseWindowDc frees it.
HDC CreateWindowDc(HWND window, std::shared_ptr<PixelImage> surface, const RECT& clip);
void ReleaseWindowDc(HDC hdc);

// The colour a brush paints with in this DC; false for a null brush or a bad handle. A handle of COLOR_x + 1
// stands for that system colour.
bool BrushColorLocked(HBRUSH brush, const GdiDc& dc, COLORREF* color);
bool PenOfLocked(const GdiDc& dc, int* style, int* width, COLORREF* color);

// Fills [left, right) x [top, bottom) (device coordinates, clipped) with an opaque colour.
void FillDeviceRectLocked(GdiDc& dc, int left, int top, int right, int bottom, std::uint32_t pixel);

// Makes [left, right) x [top, bottom) of the DC's surface transparent again (device coordinates, clipped), so
// that a window which draws only part of itself lets its parent show through the rest.
void ClearDeviceRect(HDC hdc, const RECT& rect);
