/*
 * Exercises the GDI layer by drawing into an off-screen bitmap and reading the pixels back. The
 * tests check the Windows drawing rules: end points and right and bottom edges are left out, the
 * pen outlines and the brush fills, raster operations apply, and blits are clipped to both
 * surfaces. They also cover bitmap resources and text measuring. Canvas gives each test a white
 * surface whose pixels are read one at a time through GetPixel, or whole through GetBitmapImage
 * for CountColor and SavePicture. An object cannot be deleted while it is selected into a DC, so
 * each test selects the old object back before it deletes its own pens, brushes and bitmaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/win/Gdi.h"
#include "host/win/Module.h"
#include "tests/host/win/WinPictures.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A memory DC with a white bitmap selected; frees both.
class Canvas {
 public:
  // dc_ is declared before bitmap_, so it is already built when CreateCompatibleBitmap reads it
  // here; reordering the fields would pass an uninitialised DC.
  Canvas(int w, int h) : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(dc_, w, h)) {
    // The DC's first bitmap is kept so the destructor can put it back; bitmap_ could not be
    // deleted while it stays selected.
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, w, h};
    // Every test counts drawn pixels against this white background.
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // Deselect, then delete the bitmap, then the DC: the bitmap must leave the DC before
  // DeleteObject can succeed.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // This is a view of the bitmap that is selected right now, so a count taken through it sees
  // everything drawn so far.
  const PixelImage& image() const { return *GetBitmapImage(bitmap_); }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST(GdiTest, LinesLeaveOutTheirEndPixel) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
  };
  // The cases cover all four directions, the 45-degree diagonal and slopes steeper and shallower
  // than it. For example, "steep" runs from (3,1) to (6,14), so the longer axis spans 13 and 13
  // pixels are expected.
  const Case cases[] = {{"right", 2, 5, 12, 5}, {"left", 12, 5, 2, 5},  {"down", 5, 2, 5, 12},
                        {"diagonal", 2, 2, 12, 12}, {"steep", 3, 1, 6, 14}, {"shallow", 1, 3, 14, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(16, 16);
    MoveToEx(canvas.dc(), c.x0, c.y0, nullptr);
    LineTo(canvas.dc(), c.x1, c.y1);
    EXPECT_EQ(canvas.at(c.x0, c.y0), kBlack);
    EXPECT_EQ(canvas.at(c.x1, c.y1), kWhite);
    // One pixel per step of the longer axis, the end excluded.
    EXPECT_EQ(CountColor(canvas.image(), kBlack), std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0)));
    // The current position moves to the end point even though that pixel is not drawn, so a
    // following LineTo starts from there.
    POINT pos;
    GetCurrentPositionEx(canvas.dc(), &pos);
    EXPECT_EQ(pos.x, c.x1);
    EXPECT_EQ(pos.y, c.y1);
  }
}

TEST(GdiTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Canvas canvas(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(canvas.dc(), red);
  // With the stock black pen, the box (2,3)-(12,9) puts its outline on columns 2..11 and rows
  // 3..8.
  Rectangle(canvas.dc(), 2, 3, 12, 9);
  EXPECT_EQ(canvas.at(2, 3), kBlack);
  EXPECT_EQ(canvas.at(11, 8), kBlack);  // the last column and row inside the right and bottom edges
  EXPECT_EQ(canvas.at(12, 8), kWhite);
  EXPECT_EQ(canvas.at(11, 9), kWhite);
  EXPECT_EQ(canvas.at(3, 4), kRed);
  // The interior is columns 3..10 by rows 4..7, which gives 8 * 4 = 32 red pixels.
  EXPECT_EQ(CountColor(canvas.image(), kRed), 8 * 4);
  // The outline has two rows of 10 pixels plus two columns of 4 pixels between them: 20 + 8 = 28.
  EXPECT_EQ(CountColor(canvas.image(), kBlack), 2 * 10 + 2 * 4);
  // A selected brush cannot be deleted; once deselected it can.
  EXPECT_FALSE(DeleteObject(red));
  SelectObject(canvas.dc(), old);
  EXPECT_TRUE(DeleteObject(red));
  // Stock objects refuse deletion even when they are not selected.
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
}

TEST(GdiTest, FilledEllipseCoversItsArea) {
  Canvas canvas(120, 90);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ oldBrush = SelectObject(canvas.dc(), red);
  // NULL_PEN leaves only the brush, so the red count alone should match the area of the ellipse.
  HGDIOBJ oldPen = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
  Ellipse(canvas.dc(), 10, 5, 110, 65);  // semi-axes 50 and 30
  // pi * 50 * 30 is about 4712 pixels, and the 1% tolerance allows about 47 either way.
  const double area = 3.14159265358979 * 50 * 30;
  EXPECT_NEAR(CountColor(canvas.image(), kRed), area, area * 0.01);
  EXPECT_EQ(canvas.at(60, 35), kRed);   // centre
  EXPECT_EQ(canvas.at(10, 35), kRed);   // left end of the long axis
  EXPECT_EQ(canvas.at(109, 35), kRed);  // right end, inside the exclusive edge
  EXPECT_EQ(canvas.at(110, 35), kWhite);
  // (11,6) lies inside the bounding box but outside the curve, so it stays white.
  EXPECT_EQ(canvas.at(11, 6), kWhite);  // a corner of the box
  // With the pen: the same shape, its rim in the pen colour.
  SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
  Ellipse(canvas.dc(), 10, 5, 110, 65);
  EXPECT_EQ(canvas.at(10, 35), kBlack);
  EXPECT_EQ(canvas.at(60, 5), kBlack);
  EXPECT_EQ(canvas.at(60, 35), kRed);
  // The pen draws inside the same box, so its rim replaces edge pixels of the fill and red plus
  // black still comes to about the area.
  EXPECT_NEAR(CountColor(canvas.image(), kRed) + CountColor(canvas.image(), kBlack), area, area * 0.01);
  SelectObject(canvas.dc(), oldPen);
  SelectObject(canvas.dc(), oldBrush);
  DeleteObject(red);
}

TEST(GdiTest, BezierPassesThroughItsEndsAndBendsTowardsItsControls) {
  Canvas canvas(64, 64);
  const POINT pts[] = {{4, 50}, {4, 4}, {60, 4}, {60, 50}};
  EXPECT_TRUE(PolyBezier(canvas.dc(), pts, 4));
  EXPECT_EQ(canvas.at(4, 50), kBlack);
  // B(0.5) = (P0 + 3 P1 + 3 P2 + P3) / 8 = (32, 15.5): the drawn curve passes within a pixel of it.
  bool near = false;
  // Trace for x: (4 + 3*4 + 3*60 + 60) / 8 = 256 / 8 = 32. For y: (50 + 12 + 12 + 50) / 8 = 15.5,
  // so rows 14..16 are searched.
  for (int dy = -1; dy <= 1; ++dy) near = near || canvas.at(32, 15 + dy) == kBlack;
  EXPECT_TRUE(near);
  // (32,40) lies under the arch, away from the curve.
  EXPECT_EQ(canvas.at(32, 40), kWhite);
  EXPECT_FALSE(PolyBezier(canvas.dc(), pts, 3));  // not 3n + 1 points
}

TEST(GdiTest, XorPenDrawsAndUndrawsADottedBand) {
  Canvas canvas(40, 10);
  HPEN dotted = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
  HGDIOBJ old = SelectObject(canvas.dc(), dotted);
  // XOR of gray 128 with white 255 gives 127 in each channel. A second pass XORs 128 again and
  // brings back 255, which the count of white pixels checks.
  SetROP2(canvas.dc(), R2_XORPEN);
  SetBkMode(canvas.dc(), TRANSPARENT);
  MoveToEx(canvas.dc(), 0, 5, nullptr);
  LineTo(canvas.dc(), 40, 5);
  // Three on, three off, and the gaps untouched in transparent mode.
  EXPECT_EQ(canvas.at(0, 5), RGB(127, 127, 127));
  EXPECT_EQ(canvas.at(2, 5), RGB(127, 127, 127));
  EXPECT_EQ(canvas.at(3, 5), kWhite);
  EXPECT_EQ(canvas.at(6, 5), RGB(127, 127, 127));
  MoveToEx(canvas.dc(), 0, 5, nullptr);
  LineTo(canvas.dc(), 40, 5);
  // 40 * 10 = 400 is every pixel of the canvas, so the second line cleared all that the first one
  // drew.
  EXPECT_EQ(CountColor(canvas.image(), kWhite), 40 * 10);
  // Opaque mode paints the gaps in the background colour.
  SetROP2(canvas.dc(), R2_COPYPEN);
  SetBkMode(canvas.dc(), OPAQUE);
  SetBkColor(canvas.dc(), kRed);
  MoveToEx(canvas.dc(), 0, 2, nullptr);
  LineTo(canvas.dc(), 12, 2);
  // Column 4 falls in the first gap (columns 3..5), so opaque mode paints it red, the background
  // colour.
  EXPECT_EQ(canvas.at(4, 2), kRed);
  SelectObject(canvas.dc(), old);
  DeleteObject(dotted);
}

TEST(GdiTest, BlitsAreClippedToSourceAndDestination) {
  Canvas src(8, 8), dst(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 8, 8};
  FillRect(src.dc(), &all, red);
  SetPixel(src.dc(), 0, 0, kBlack);
  // Asked for 8 x 8 at (6, 6) from (-2, -2): only the source's top-left 4 x 4 lands, at (8, 8) and beyond.
  EXPECT_TRUE(BitBlt(dst.dc(), 6, 6, 8, 8, src.dc(), -2, -2, SRCCOPY));
  // Only dst (8,8)-(9,9) lies inside both surfaces. Source (0,0), which is black, lands at (8,8),
  // and the three red neighbours give the count of 3 on the next lines.
  EXPECT_EQ(dst.at(8, 8), kBlack);
  EXPECT_EQ(dst.at(9, 9), kRed);
  EXPECT_EQ(dst.at(7, 7), kWhite);
  EXPECT_EQ(CountColor(dst.image(), kRed), 3);
  // SRCINVERT twice restores; a copy within one surface reads the pixels as they were.
  BitBlt(dst.dc(), 0, 0, 10, 10, src.dc(), 0, 0, SRCINVERT);
  BitBlt(dst.dc(), 0, 0, 10, 10, src.dc(), 0, 0, SRCINVERT);
  EXPECT_EQ(dst.at(8, 8), kBlack);
  EXPECT_EQ(dst.at(0, 0), kWhite);
  // This reads dst (6,6)-(9,9) and writes (0,0)-(3,3). The black pixel at (8,8) arrives at (2,2)
  // and the red one at (9,9) arrives at (3,3).
  BitBlt(dst.dc(), 0, 0, 4, 4, dst.dc(), 6, 6, SRCCOPY);
  EXPECT_EQ(dst.at(2, 2), kBlack);
  EXPECT_EQ(dst.at(3, 3), kRed);
  // A source-using raster operation with no source DC fails instead of drawing.
  EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
  DeleteObject(red);
}

TEST(GdiTest, ABitmapLivesInOneDcAtATime) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(a, 4, 4);
  HGDIOBJ oldA = SelectObject(a, bm);
  EXPECT_NE(oldA, nullptr);
  // While bm is selected in a, selecting it into b returns null and leaves b unchanged.
  EXPECT_EQ(SelectObject(b, bm), nullptr);
  EXPECT_FALSE(DeleteObject(bm));
  SelectObject(a, oldA);
  EXPECT_TRUE(DeleteObject(bm));
  // A zero width gives no bitmap.
  EXPECT_EQ(CreateCompatibleBitmap(a, 0, 4), nullptr);
  DeleteDC(a);
  DeleteDC(b);
}

TEST(GdiTest, LoadsBitmapsFromTheModulesResources) {
  // The words are 0xRRGGBB, and the rows run top-down and left to right. Word 0 gives kRed at
  // (0,0), word 2 gives blue at (2,0), and word 5 gives gray at (2,1).
  const std::uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  const ResBitmap bitmaps[] = {{112, 3, 2, pixels}};
  // Only the bitmap table is filled in; the other pointer and count pairs are empty.
  const ModuleResources res{nullptr, 0, nullptr, 0, nullptr, 0, bitmaps, 1};
  HINSTANCE module = RegisterModule("gdi-test", &res);
  HBITMAP bm = LoadBitmapA(module, MAKEINTRESOURCEA(112));
  ASSERT_NE(bm, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(bm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(128, 128, 128));
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  // An id that is not in the table loads nothing.
  EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(113)), nullptr);
  UnregisterModule(module);
}

TEST(GdiTest, TextIsMeasuredAndDrawnWithinItsExtent) {
  ASSERT_TRUE(TextFontsAvailable());
  Canvas canvas(200, 40);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &tm));
  // The dialog font's metrics give the classic dialog base units.
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAveCharWidth, 6);
  SIZE ext;
  ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), "Cancel", 6, &ext));
  EXPECT_GT(ext.cx, 25);
  EXPECT_LT(ext.cx, 45);
  EXPECT_EQ(ext.cy, tm.tmHeight);
  SetBkMode(canvas.dc(), TRANSPARENT);
  TextOutA(canvas.dc(), 10, 5, "Cancel", 6);
  int inked = 0, outside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (canvas.at(x, y) == kWhite) continue;
      // The box is half-open: [10, 10+cx) by [5, 5+cy). Any ink outside it is counted against the
      // extent.
      const bool in = x >= 10 && x < 10 + ext.cx && y >= 5 && y < 5 + ext.cy;
      (in ? inked : outside)++;
    }
  }
  EXPECT_GT(inked, 40);
  EXPECT_EQ(outside, 0);
  // Wider text measures wider; "&" marks a mnemonic and is not drawn.
  SIZE longer;
  GetTextExtentPoint32A(canvas.dc(), "Cancel all", 10, &longer);
  EXPECT_GT(longer.cx, ext.cx);
  RECT calc{0, 0, 0, 0};
  DrawTextA(canvas.dc(), "&Cancel", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  // "&Cancel" measures the same as "Cancel", because the ampersand takes no width.
  EXPECT_EQ(calc.right, ext.cx);
  RECT wrap{0, 0, 60, 0};
  // A 60-pixel width cannot hold the sentence on one line, so at least three lines wrap. DrawText
  // returns the total height and also stores it in the bottom of the rectangle.
  const int height = DrawTextA(canvas.dc(), "Process all lines in the effect.", -1, &wrap, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(height, 3 * tm.tmHeight);
  EXPECT_EQ(wrap.bottom, height);
}

TEST(GdiTest, DrawTextAlignsAndClips) {
  Canvas canvas(100, 20);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SIZE ext;
  GetTextExtentPoint32A(canvas.dc(), "OK", 2, &ext);
  RECT box{0, 0, 100, 20};
  DrawTextA(canvas.dc(), "OK", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  int minX = 100, maxX = -1;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (canvas.at(x, y) != kWhite) minX = std::min(minX, x), maxX = std::max(maxX, x);
    }
  }
  // Centring puts the middle of the inked columns within 2 pixels of column 50.
  EXPECT_NEAR((minX + maxX) / 2.0, 50, 2);
  // Clipped to a box narrower than the text: nothing lands right of it.
  Canvas narrow(100, 20);
  SetBkMode(narrow.dc(), TRANSPARENT);
  RECT small{0, 0, 8, 20};
  DrawTextA(narrow.dc(), "Wide text", -1, &small, DT_LEFT | DT_SINGLELINE);
  for (int y = 0; y < 20; ++y) {
    // ASSERT stops at the first stray pixel, which avoids a flood of failures across 92 columns.
    for (int x = 8; x < 100; ++x) ASSERT_EQ(narrow.at(x, y), kWhite) << x << "," << y;
  }
}

// A sheet of what GDI draws, for a person to look at.
TEST(GdiTest, SavesASampleSheet) {
  Canvas canvas(320, 160);
  HDC dc = canvas.dc();
  // The system brush is only used here and is never deleted.
  HBRUSH face = GetSysColorBrush(COLOR_3DFACE);
  RECT all{0, 0, 320, 160};
  FillRect(dc, &all, face);
  SetBkMode(dc, TRANSPARENT);
  RECT title{10, 6, 310, 24};
  DrawTextA(dc, "Korvo 3 - the quick brown fox jumps over the lazy dog", -1, &title, DT_SINGLELINE | DT_LEFT);
  // A negative height asks for a character height of 12, leaving out the internal leading.
  HFONT mono = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, "Mono");
  HGDIOBJ oldFont = SelectObject(dc, mono);
  TextOutA(dc, 10, 26, "0123456789 Version 3.0", 22);
  SelectObject(dc, oldFont);
  DeleteObject(mono);
  HBRUSH red = CreateSolidBrush(RGB(200, 40, 40));
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Ellipse(dc, 10, 50, 70, 100);
  Rectangle(dc, 80, 50, 140, 100);
  SelectObject(dc, oldBrush);
  DeleteObject(red);
  const POINT curve[] = {{150, 100}, {160, 40}, {220, 140}, {230, 50}};
  PolyBezier(dc, curve, 4);
  RECT edge{240, 50, 310, 100};
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  RECT check{10, 110, 23, 123};
  DrawFrameControl(dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  RECT radio{30, 110, 42, 122};
  DrawFrameControl(dc, &radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  RECT arrow{50, 108, 67, 125};
  DrawFrameControl(dc, &arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
  RECT para{80, 106, 310, 156};
  DrawTextA(dc, "Replace materials with broken links with materials in the scene that have the same name.", -1,
            &para, DT_WORDBREAK);
  SavePicture(canvas.image(), "gdi-sample.png");
  // (40,75) is the centre of the ellipse box (10,50)-(70,100), so the brush colour must show
  // there.
  EXPECT_EQ(canvas.at(40, 75), RGB(200, 40, 40));
}

}  // namespace
