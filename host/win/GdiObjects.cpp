// The GDI object table: stock objects, pens, brushes, bitmaps and DCs, selection and deletion, and the DC's
// drawing state.

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "host/win/GdiInternal.h"
#include "host/win/Module.h"

namespace {

// AddBitmap refuses any width or height above this.
constexpr int kMaxBitmapSide = 16384;
// This is the range of indexes GetSysColor and GetSysColorBrush accept (0 to 24). It also bounds
// the brush handles 1 to 25 that BrushColorLocked reads as system colours.
constexpr int kNumSysColors = 25;

// A light neutral scheme: dark text on light faces, so pictures of panels read well.
constexpr COLORREF kSysColors[kNumSysColors] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(45, 85, 140),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(180, 180, 180),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(0, 120, 215),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(220, 220, 220),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
};

// The lock, the handle map and the fixed stock handles; every lookup and change is made under
// lock.
struct GdiTable {
  GdiTable();

  std::recursive_mutex lock;
  std::map<std::uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::uintptr_t next = 0x100000;  // handles below 0x100 are system colour brushes (COLOR_x + 1)
  // Indexed by the GetStockObject constant, up to DC_PEN; indexes the constructor does not assign
  // stay null.
  HGDIOBJ stock[DC_PEN + 1] = {};
  // These are real table objects, one per system colour, distinct from the small integer brush
  // handles.
  HBRUSH sysBrushes[kNumSysColors] = {};
  HBITMAP defaultBitmap = nullptr;
  HFONT dialogFont = nullptr;
};

GdiTable& Table() {
  // Function-local static initialisation runs once even when first called from several threads.
  static GdiTable* table = new GdiTable;  // outlives static destruction: libraries unload late
  return *table;
}

void* AddLocked(GdiTable& t, std::unique_ptr<GdiObject> object) {
  // Handles step by 0x10 and next only grows, so a deleted object's handle is not handed out
  // again. The caller must hold the lock.
  std::uintptr_t h = t.next;
  t.next += 0x10;
  t.objects.emplace(h, std::move(object));
  return reinterpret_cast<void*>(h);
}

std::unique_ptr<GdiObject> NewObject(GdiKind kind) {
  auto o = std::make_unique<GdiObject>();
  o->kind = kind;
  return o;
}

HGDIOBJ AddStock(GdiTable& t, std::unique_ptr<GdiObject> o) {
  // Stock objects are never deleted by DeleteObject, and SelectObject never ties a stock bitmap to
  // one DC.
  o->stock = true;
  return AddLocked(t, std::move(o));
}

HGDIOBJ StockPen(GdiTable& t, int style, COLORREF color, bool dc = false) {
  auto o = NewObject(GdiKind::Pen);
  o->penStyle = style;
  o->color = color;
  // For a pen, the dcBrush flag means "use the DC's pen colour", as PenOfLocked reads it.
  o->dcBrush = dc;
  return AddStock(t, std::move(o));
}

HGDIOBJ StockBrush(GdiTable& t, COLORREF color, bool null = false, bool dc = false) {
  auto o = NewObject(GdiKind::Brush);
  o->color = color;
  o->nullBrush = null;
  o->dcBrush = dc;
  return AddStock(t, std::move(o));
}

HGDIOBJ StockFont(GdiTable& t, int face) {
  auto o = NewObject(GdiKind::Font);
  o->font.face = face;
  return AddStock(t, std::move(o));
}

GdiTable::GdiTable() {
  stock[WHITE_BRUSH] = StockBrush(*this, RGB(255, 255, 255));
  stock[LTGRAY_BRUSH] = StockBrush(*this, RGB(192, 192, 192));
  stock[GRAY_BRUSH] = StockBrush(*this, RGB(128, 128, 128));
  stock[DKGRAY_BRUSH] = StockBrush(*this, RGB(64, 64, 64));
  stock[BLACK_BRUSH] = StockBrush(*this, RGB(0, 0, 0));
  stock[NULL_BRUSH] = StockBrush(*this, 0, true);
  stock[WHITE_PEN] = StockPen(*this, PS_SOLID, RGB(255, 255, 255));
  stock[BLACK_PEN] = StockPen(*this, PS_SOLID, RGB(0, 0, 0));
  stock[NULL_PEN] = StockPen(*this, PS_NULL, 0);
  stock[OEM_FIXED_FONT] = StockFont(*this, kFaceMono);
  stock[ANSI_FIXED_FONT] = StockFont(*this, kFaceMono);
  stock[ANSI_VAR_FONT] = StockFont(*this, kFaceSans);
  stock[SYSTEM_FONT] = StockFont(*this, kFaceSans);
  stock[DEFAULT_GUI_FONT] = StockFont(*this, kFaceSans);
  stock[DC_BRUSH] = StockBrush(*this, 0, false, true);
  stock[DC_PEN] = StockPen(*this, PS_SOLID, 0, true);
  for (int i = 0; i < kNumSysColors; ++i) sysBrushes[i] = static_cast<HBRUSH>(StockBrush(*this, kSysColors[i]));
  auto bitmap = NewObject(GdiKind::Bitmap);
  // A 1x1 opaque black image gives every new memory DC a target until a real bitmap is selected.
  bitmap->image = std::make_shared<PixelImage>(1, 1, 0xFF000000u);
  bitmap->bitsPixel = 1;
  defaultBitmap = static_cast<HBITMAP>(AddStock(*this, std::move(bitmap)));
  dialogFont = static_cast<HFONT>(stock[DEFAULT_GUI_FONT]);
}

GdiDc* DcLocked(HDC hdc) {
  GdiObject* o = FindGdiLocked(hdc, GdiKind::Dc);
  return o ? &o->dc : nullptr;
}

void InitDcLocked(GdiTable& t, GdiDc& dc) {
  // Each new DC starts with the black pen, the white brush and the dialog font. Their selection
  // counts are raised so that ReleaseSelectionsLocked can lower them again.
  dc.pen = static_cast<HPEN>(t.stock[BLACK_PEN]);
  dc.brush = static_cast<HBRUSH>(t.stock[WHITE_BRUSH]);
  dc.font = t.dialogFont;
  ++FindGdiLocked(dc.pen, GdiKind::Pen)->selections;
  ++FindGdiLocked(dc.brush, GdiKind::Brush)->selections;
  ++FindGdiLocked(dc.font, GdiKind::Font)->selections;
}

void ReleaseSelectionsLocked(GdiDc& dc) {
  // Lookups by kind tolerate null handles, such as a window DC's missing bitmap. Clearing
  // selectedInto lets the bitmap go into another DC.
  if (GdiObject* o = FindGdiLocked(dc.pen, GdiKind::Pen)) --o->selections;
  if (GdiObject* o = FindGdiLocked(dc.brush, GdiKind::Brush)) --o->selections;
  if (GdiObject* o = FindGdiLocked(dc.font, GdiKind::Font)) --o->selections;
  if (GdiObject* o = FindGdiLocked(dc.bitmap, GdiKind::Bitmap)) {
    --o->selections;
    o->selectedInto = nullptr;
  }
}

void SetFullClip(GdiDc& dc) {
  // Without a target the clip is {0,0,0,0}, so nothing can draw.
  dc.clip = RECT{0, 0, dc.target ? dc.target->width : 0, dc.target ? dc.target->height : 0};
}

template <class T, class F>
T WithDc(HDC hdc, T failed, F&& fn) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiDc* dc = DcLocked(hdc);
  // An unknown handle, or one of another kind, gives the caller's failure value and leaves
  // everything untouched.
  return dc ? fn(*dc) : failed;
}

}  // namespace

std::recursive_mutex& GdiLock() {
  return Table().lock;
}

GdiObject* FindGdiLocked(const void* handle, GdiKind kind) {
  auto& objects = Table().objects;
  auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
  // A handle of the wrong kind, such as a brush passed where a pen is wanted, is treated as
  // absent.
  return it != objects.end() && it->second->kind == kind ? it->second.get() : nullptr;
}

void* AddGdiObjectLocked(std::unique_ptr<GdiObject> object) {
  return AddLocked(Table(), std::move(object));
}

bool BrushColorLocked(HBRUSH brush, const GdiDc& dc, COLORREF* color) {
  auto value = reinterpret_cast<std::uintptr_t>(brush);
  // Small values are system colours offset by one; for example, handle 6 reads kSysColors[5], the
  // entry marked COLOR_WINDOW. A DC_BRUSH object yields the DC's own brush colour.
  if (value >= 1 && value <= kNumSysColors) {
    *color = kSysColors[value - 1];
    return true;
  }
  GdiObject* o = FindGdiLocked(brush, GdiKind::Brush);
  if (!o || o->nullBrush) return false;
  *color = o->dcBrush ? dc.dcBrush : o->color;
  return true;
}

bool PenOfLocked(const GdiDc& dc, int* style, int* width, COLORREF* color) {
  GdiObject* o = FindGdiLocked(dc.pen, GdiKind::Pen);
  // A missing pen or a PS_NULL pen draws no outline. The width is at least 1, and DC_PEN takes
  // dc.dcPen.
  if (!o || o->penStyle == PS_NULL) return false;
  *style = o->penStyle;
  *width = std::max(1, o->penWidth);
  *color = o->dcBrush ? dc.dcPen : o->color;
  return true;
}

void FillDeviceRectLocked(GdiDc& dc, int left, int top, int right, int bottom, std::uint32_t pixel) {
  if (!dc.target) return;
  // The coordinates are already device ones and are only clipped here. With clip {0,0,100,50}, a
  // fill of (-10,40,20,60) covers x 0 to 20 and y 40 to 50.
  left = std::max<int>(left, dc.clip.left);
  top = std::max<int>(top, dc.clip.top);
  right = std::min<int>(right, dc.clip.right);
  bottom = std::min<int>(bottom, dc.clip.bottom);
  for (int y = top; y < bottom; ++y) std::fill_n(&dc.target->At(left, y), std::max(0, right - left), pixel);
}

HDC CreateWindowDc(HWND window, std::shared_ptr<PixelImage> surface, const RECT& clip) {
  GdiTable& t = Table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto o = NewObject(GdiKind::Dc);
  o->dc.target = std::move(surface);
  // A non-null window is what marks a window DC. SelectObject then refuses bitmaps for it,
  // DeleteDC refuses it, and only ReleaseWindowDc frees it.
  o->dc.window = window;
  SetFullClip(o->dc);
  // The clip is the surface bounds intersected with the given clip; a 200x100 surface and a clip
  // of {150,50,300,300} give {150,50,200,100}.
  o->dc.clip = RECT{std::max(o->dc.clip.left, clip.left), std::max(o->dc.clip.top, clip.top),
                    std::min(o->dc.clip.right, clip.right), std::min(o->dc.clip.bottom, clip.bottom)};
  InitDcLocked(t, o->dc);
  return static_cast<HDC>(AddLocked(t, std::move(o)));
}

void ReleaseWindowDc(HDC hdc) {
  GdiTable& t = Table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  GdiObject* o = FindGdiLocked(hdc, GdiKind::Dc);
  // Memory DCs are left alone here and must go through DeleteDC.
  if (!o || !o->dc.window) return;
  ReleaseSelectionsLocked(o->dc);
  t.objects.erase(reinterpret_cast<std::uintptr_t>(hdc));
}

DWORD GetSysColor(int index) {
  // An index out of range gives 0, which is black.
  return index >= 0 && index < kNumSysColors ? kSysColors[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  return index >= 0 && index < kNumSysColors ? Table().sysBrushes[index] : nullptr;
}

HGDIOBJ GetStockObject(int which) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  return which >= 0 && which <= DC_PEN ? Table().stock[which] : nullptr;
}

HFONT GetDialogFont() {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  return Table().dialogFont;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Widths below 1 become 1. Any pen wider than 1 is made solid unless it is PS_NULL, so
  // CreatePen(PS_DASH, 3, c) gives a solid 3-pixel pen. The top byte of the colour is dropped.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  auto o = NewObject(GdiKind::Pen);
  o->penStyle = style;
  o->penWidth = std::max(1, width);
  if (o->penWidth > 1 && style != PS_NULL) o->penStyle = PS_SOLID;
  o->color = color & 0xFFFFFF;
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  return static_cast<HPEN>(AddLocked(Table(), std::move(o)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = NewObject(GdiKind::Brush);
  o->color = color & 0xFFFFFF;
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  return static_cast<HBRUSH>(AddLocked(Table(), std::move(o)));
}

namespace {
HBITMAP AddBitmap(int width, int height, int bitsPixel, std::uint32_t fill) {
  // The size is checked before the image is allocated, and the lock is taken only to add the
  // finished object.
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
  auto o = NewObject(GdiKind::Bitmap);
  o->image = std::make_shared<PixelImage>(width, height, fill);
  o->bitsPixel = bitsPixel;
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  return static_cast<HBITMAP>(AddLocked(Table(), std::move(o)));
}
}  // namespace

// The DC argument is ignored; the result is always 32 bits per pixel and opaque black.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return AddBitmap(width, height, 32, 0xFF000000u);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // Only one plane at 1 or 32 bits per pixel is accepted. Without bits, the bitmap stays black.
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
  HBITMAP bitmap = AddBitmap(width, height, static_cast<int>(bitsPerPixel), 0xFF000000u);
  if (!bitmap || !bits) return bitmap;
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  PixelImage& image = *FindGdiLocked(bitmap, GdiKind::Bitmap)->image;
  const auto* bytes = static_cast<const std::uint8_t*>(bits);
  // Mono rows are padded to 16 bits, so a width of 20 gives (20+15)/16*2 = 4 bytes per row. Bit 7
  // of each byte is the leftmost pixel; set bits become white and clear bits black.
  const std::size_t monoRow = static_cast<std::size_t>((width + 15) / 16) * 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (bitsPerPixel == 1) {
        const bool set = (bytes[monoRow * y + x / 8] >> (7 - x % 8)) & 1;
        image.At(x, y) = set ? 0xFFFFFFFFu : 0xFF000000u;
      } else {
        std::uint32_t v;
        // 32-bit rows are packed at width*4 bytes. The low three bytes are kept as the colour and
        // alpha is forced opaque.
        std::memcpy(&v, bytes + (static_cast<std::size_t>(y) * width + x) * 4, 4);
        image.At(x, y) = 0xFF000000u | (v & 0xFFFFFF);
      }
    }
  }
  return bitmap;
}

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
  // Only integer resource IDs are looked up; a name string gives null.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const ResBitmap* res = FindBitmapResource(module, static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  if (!res || !res->pixels) return nullptr;
  HBITMAP bitmap = AddBitmap(res->width, res->height, 32, 0);
  if (!bitmap) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  PixelImage& image = *FindGdiLocked(bitmap, GdiKind::Bitmap)->image;
  // This copies image.pixels.size() entries, which is width*height, forcing each one opaque.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = 0xFF000000u | res->pixels[i];
  return bitmap;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiObject* o = FindGdiLocked(object, GdiKind::Bitmap);
  // Only bitmaps are described, and only into a buffer at least as large as BITMAP. The result is
  // the number of bytes written, or 0.
  if (!o || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmWidth = o->image->width;
  bm.bmHeight = o->image->height;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(o->bitsPixel);
  // The row width uses the same 16-bit padding as CreateBitmap's mono input; for 32 bits it is
  // width*4.
  bm.bmWidthBytes = o->bitsPixel == 1 ? (bm.bmWidth + 15) / 16 * 2 : bm.bmWidth * 4;
  std::memcpy(out, &bm, sizeof bm);
  return static_cast<int>(sizeof bm);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiDc* dc = DcLocked(hdc);
  if (!dc) return nullptr;
  // The old object's count is lowered before the new one's is raised, so reselecting the same
  // object leaves its count unchanged. The previous handle of that slot is returned.
  auto swap = [](auto& slot, GdiObject* o, HGDIOBJ h) -> HGDIOBJ {
    HGDIOBJ old = slot;
    if (GdiObject* previous = FindGdiLocked(old, o->kind)) --previous->selections;
    slot = static_cast<std::remove_reference_t<decltype(slot)>>(h);
    ++o->selections;
    return old;
  };
  if (GdiObject* o = FindGdiLocked(object, GdiKind::Pen)) return swap(dc->pen, o, object);
  if (GdiObject* o = FindGdiLocked(object, GdiKind::Brush)) return swap(dc->brush, o, object);
  if (GdiObject* o = FindGdiLocked(object, GdiKind::Font)) return swap(dc->font, o, object);
  GdiObject* o = FindGdiLocked(object, GdiKind::Bitmap);
  if (!o || dc->window) return nullptr;  // a window DC draws into its window, never into a bitmap
  // A non-stock bitmap already held by another DC is refused. The stock default bitmap can be
  // shared by any number of memory DCs.
  if (o->selectedInto && o->selectedInto != hdc && !o->stock) return nullptr;
  HGDIOBJ old = dc->bitmap;
  if (GdiObject* previous = FindGdiLocked(old, GdiKind::Bitmap)) {
    --previous->selections;
    previous->selectedInto = nullptr;
  }
  ++o->selections;
  if (!o->stock) o->selectedInto = hdc;
  dc->bitmap = static_cast<HBITMAP>(object);
  // The DC now draws into the bitmap's own image. Resetting the clip to the whole bitmap discards
  // any earlier IntersectClipRect, but the origin is kept.
  dc->target = o->image;
  SetFullClip(*dc);
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiTable& t = Table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(object));
  if (it == t.objects.end() || it->second->kind == GdiKind::Dc) return FALSE;
  // DCs, stock objects and anything still selected are refused; only then is the object erased
  // from the table.
  if (it->second->stock || it->second->selections > 0) return FALSE;
  t.objects.erase(it);
  return TRUE;
}

// The argument is ignored. Until a bitmap is selected, drawing lands in the shared 1x1 default
// image with clip {0,0,1,1}.
HDC CreateCompatibleDC(HDC) {
  GdiTable& t = Table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  auto o = NewObject(GdiKind::Dc);
  InitDcLocked(t, o->dc);
  o->dc.bitmap = t.defaultBitmap;
  ++FindGdiLocked(t.defaultBitmap, GdiKind::Bitmap)->selections;
  o->dc.target = FindGdiLocked(t.defaultBitmap, GdiKind::Bitmap)->image;
  SetFullClip(o->dc);
  return static_cast<HDC>(AddLocked(t, std::move(o)));
}

BOOL DeleteDC(HDC hdc) {
  GdiTable& t = Table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  GdiObject* o = FindGdiLocked(hdc, GdiKind::Dc);
  if (!o || o->dc.window) return FALSE;  // window DCs go back through ReleaseDC or EndPaint
  ReleaseSelectionsLocked(o->dc);
  t.objects.erase(reinterpret_cast<std::uintptr_t>(hdc));
  return TRUE;
}

COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  // Colours lose their top byte. The previous value is returned, or CLR_INVALID for a handle that
  // is not a DC.
  return WithDc(hdc, CLR_INVALID, [&](GdiDc& dc) { return std::exchange(dc.dcBrush, color & 0xFFFFFF); });
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  return WithDc(hdc, CLR_INVALID, [&](GdiDc& dc) { return std::exchange(dc.dcPen, color & 0xFFFFFF); });
}
COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return WithDc(hdc, CLR_INVALID, [&](GdiDc& dc) { return std::exchange(dc.text, color & 0xFFFFFF); });
}
COLORREF GetTextColor(HDC hdc) {
  return WithDc(hdc, CLR_INVALID, [](GdiDc& dc) { return dc.text; });
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return WithDc(hdc, CLR_INVALID, [&](GdiDc& dc) { return std::exchange(dc.bk, color & 0xFFFFFF); });
}
COLORREF GetBkColor(HDC hdc) {
  return WithDc(hdc, CLR_INVALID, [](GdiDc& dc) { return dc.bk; });
}
int SetBkMode(HDC hdc, int mode) {
  // An unknown mode returns 0 without touching the DC.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return WithDc(hdc, 0, [&](GdiDc& dc) { return std::exchange(dc.bkMode, mode); });
}
int GetBkMode(HDC hdc) {
  return WithDc(hdc, 0, [](GdiDc& dc) { return dc.bkMode; });
}
int SetROP2(HDC hdc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return WithDc(hdc, 0, [&](GdiDc& dc) { return std::exchange(dc.rop2, mode); });
}
int GetROP2(HDC hdc) {
  return WithDc(hdc, 0, [](GdiDc& dc) { return dc.rop2; });
}
UINT SetTextAlign(HDC hdc, UINT align) {
  // Any value is stored unchecked, and 0xFFFFFFFF means the handle was not a DC.
  return WithDc(hdc, 0xFFFFFFFFu, [&](GdiDc& dc) { return std::exchange(dc.textAlign, align); });
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    if (previous) *previous = dc.origin;
    // The origin is added to logical coordinates to reach device ones, as in IntersectClipRect,
    // ClearDeviceRect and DrawFocusRect.
    dc.origin = POINT{x, y};
    return TRUE;
  });
}

BOOL GetViewportOrgEx(HDC hdc, POINT* origin) {
  return WithDc(hdc, FALSE, [&](GdiDc& dc) {
    if (origin) *origin = dc.origin;
    return TRUE;
  });
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(hdc, ERROR_REGION, [&](GdiDc& dc) {
    RECT& c = dc.clip;
    // The clip can only shrink, and an empty result collapses to {0,0,0,0}. With origin (10,5) and
    // clip {0,0,100,100}, a call of (0,0,50,200) leaves {10,5,60,100}.
    c.left = std::max<LONG>(c.left, left + dc.origin.x);
    c.top = std::max<LONG>(c.top, top + dc.origin.y);
    c.right = std::min<LONG>(c.right, right + dc.origin.x);
    c.bottom = std::min<LONG>(c.bottom, bottom + dc.origin.y);
    if (c.right <= c.left || c.bottom <= c.top) {
      c = RECT{0, 0, 0, 0};
      return NULLREGION;
    }
    return SIMPLEREGION;
  });
}

int GetClipBox(HDC hdc, RECT* rect) {
  return WithDc(hdc, ERROR_REGION, [&](GdiDc& dc) {
    const RECT& c = dc.clip;
    // Subtracting the origin turns the clip back into logical coordinates, so the example above
    // reports {0,0,50,95}.
    if (rect) *rect = RECT{c.left - dc.origin.x, c.top - dc.origin.y, c.right - dc.origin.x, c.bottom - dc.origin.y};
    return c.right > c.left && c.bottom > c.top ? SIMPLEREGION : NULLREGION;
  });
}

const PixelImage* GetBitmapImage(HBITMAP bitmap) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiObject* o = FindGdiLocked(bitmap, GdiKind::Bitmap);
  // A handle that is not a bitmap gives null.
  return o ? o->image.get() : nullptr;
}

const PixelImage* GetDcImage(HDC hdc) {
  return WithDc(hdc, static_cast<const PixelImage*>(nullptr), [](GdiDc& dc) { return dc.target.get(); });
}

void ClearDeviceRect(HDC hdc, const RECT& rect) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  GdiObject* o = FindGdiLocked(hdc, GdiKind::Dc);
  if (!o) return;
  // The rect is shifted by the DC's origin and then clipped. A pixel of 0 has zero alpha, which
  // makes those pixels transparent.
  FillDeviceRectLocked(o->dc, rect.left + o->dc.origin.x, rect.top + o->dc.origin.y, rect.right + o->dc.origin.x,
                       rect.bottom + o->dc.origin.y, 0);
}
