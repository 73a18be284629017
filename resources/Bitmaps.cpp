// The picture of a switched-off curve editor: its toolbar with greyed buttons and an empty, greyed graph with the
// marks of the values 1 and 0. Drawn at compile time into the resource's pixels (0x00RRGGBB, rows top to bottom);
// only greys are used, so it keeps its look in a 256-colour palette.

#include "resources/Bitmaps.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "resources/resource.h"

namespace {

constexpr int kW = 357;
constexpr int kH = 141;

constexpr std::uint32_t Grey(int v) {
  const auto c = static_cast<std::uint32_t>(v);
  return (c << 16) | (c << 8) | c;
}

constexpr std::uint32_t kFace = Grey(240);
constexpr std::uint32_t kLight = Grey(255);
constexpr std::uint32_t kShadow = Grey(160);
constexpr std::uint32_t kDark = Grey(120);
constexpr std::uint32_t kGlyph = Grey(168);
constexpr std::uint32_t kGraph = Grey(226);
constexpr std::uint32_t kGrid = Grey(206);
constexpr std::uint32_t kValueLine = Grey(178);
constexpr std::uint32_t kMark = Grey(140);

// The toolbar's buttons and the graph below it, where a live curve editor in a reduction rollout has them: the
// value 1 four pixels below the toolbar, the value 0 as far above the bottom of a rollout's curve frame.
constexpr int kToolbarHeight = 28;
constexpr int kButton = 22;
constexpr int kButtonStep = 24;
constexpr int kButtons = 11;
constexpr int kRangeLeft = 16;
constexpr int kOneY = 32, kZeroY = 104;

struct Canvas {
  std::array<std::uint32_t, static_cast<std::size_t>(kW) * kH> px{};

  constexpr void Set(int x, int y, std::uint32_t c) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) px[static_cast<std::size_t>(y) * kW + x] = c;
  }
  // Inclusive bounds.
  constexpr void Fill(int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
    }
  }
  constexpr void HLine(int x0, int x1, int y, std::uint32_t c, int step = 1) {
    for (int x = x0; x <= x1; x += step) Set(x, y, c);
  }
  constexpr void VLine(int x, int y0, int y1, std::uint32_t c, int step = 1) {
    for (int y = y0; y <= y1; y += step) Set(x, y, c);
  }
  constexpr void Line(int x0, int y0, int x1, int y1, std::uint32_t c) {
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
    const int dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Set(x0, y0, c);
      if (x0 == x1 && y0 == y1) return;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  // A raised (or, with sunken, pressed-in) frame.
  constexpr void Frame(int x0, int y0, int x1, int y1, bool sunken) {
    const std::uint32_t lt = sunken ? kShadow : kLight, rb = sunken ? kLight : kShadow;
    HLine(x0, x1, y0, lt);
    VLine(x0, y0, y1, lt);
    HLine(x0, x1, y1, rb);
    VLine(x1, y0, y1, rb);
  }
  // A 5 x 7 glyph, one row per entry, bit 4 the leftmost column.
  constexpr void Glyph(int x, int y, const std::array<int, 7>& rows, std::uint32_t c) {
    for (int r = 0; r < 7; ++r) {
      for (int k = 0; k < 5; ++k) {
        if (rows[static_cast<std::size_t>(r)] & (0x10 >> k)) Set(x + k, y + r, c);
      }
    }
  }
};

// The button's greyed symbol in an 11 x 11 square at (x, y).
constexpr void ButtonSymbol(Canvas& cv, int i, int x, int y) {
  const std::uint32_t g = kGlyph;
  switch (i) {
    case 0:  // select: an arrow
      cv.Line(x + 2, y, x + 2, y + 9, g);
      cv.Line(x + 2, y, x + 8, y + 6, g);
      cv.Line(x + 8, y + 6, x + 5, y + 6, g);
      cv.Line(x + 5, y + 6, x + 7, y + 10, g);
      cv.Line(x + 2, y + 9, x + 4, y + 7, g);
      break;
    case 1:  // move: a cross with arrow heads
      cv.HLine(x, x + 10, y + 5, g);
      cv.VLine(x + 5, y, y + 10, g);
      cv.Line(x + 3, y + 2, x + 5, y, g);
      cv.Line(x + 7, y + 2, x + 5, y, g);
      cv.Line(x + 3, y + 8, x + 5, y + 10, g);
      cv.Line(x + 7, y + 8, x + 5, y + 10, g);
      break;
    case 2:  // scale across
      cv.HLine(x, x + 10, y + 5, g);
      cv.Line(x, y + 5, x + 3, y + 2, g);
      cv.Line(x, y + 5, x + 3, y + 8, g);
      cv.Line(x + 10, y + 5, x + 7, y + 2, g);
      cv.Line(x + 10, y + 5, x + 7, y + 8, g);
      break;
    case 3:  // scale up and down
      cv.VLine(x + 5, y, y + 10, g);
      cv.Line(x + 5, y, x + 2, y + 3, g);
      cv.Line(x + 5, y, x + 8, y + 3, g);
      cv.Line(x + 5, y + 10, x + 2, y + 7, g);
      cv.Line(x + 5, y + 10, x + 8, y + 7, g);
      break;
    case 4:  // add a point: a point with a plus
      cv.Fill(x, y + 6, x + 3, y + 9, g);
      cv.HLine(x + 5, x + 10, y + 3, g);
      cv.VLine(x + 8, y + 1, y + 5, g);
      break;
    case 5:  // delete: a cross
      cv.Line(x + 1, y + 1, x + 9, y + 9, g);
      cv.Line(x + 9, y + 1, x + 1, y + 9, g);
      break;
    case 6:  // reset: a curve back to a straight line
      cv.Line(x, y + 10, x + 10, y, g);
      cv.Line(x, y + 8, x + 3, y + 3, g);
      cv.Line(x + 3, y + 3, x + 6, y + 2, g);
      break;
    case 7:  // pan: a hand as a square with fingers
      cv.Fill(x + 2, y + 5, x + 8, y + 10, g);
      for (int f = 0; f < 4; ++f) cv.VLine(x + 2 + 2 * f, y + 1, y + 5, g);
      break;
    case 8:  // zoom extents: a frame
      cv.HLine(x, x + 10, y, g);
      cv.HLine(x, x + 10, y + 10, g);
      cv.VLine(x, y, y + 10, g);
      cv.VLine(x + 10, y, y + 10, g);
      cv.Fill(x + 3, y + 3, x + 7, y + 7, g);
      break;
    case 9:  // zoom: a lens
      cv.HLine(x + 2, x + 5, y, g);
      cv.HLine(x + 2, x + 5, y + 7, g);
      cv.VLine(x, y + 2, y + 5, g);
      cv.VLine(x + 7, y + 2, y + 5, g);
      cv.Line(x + 1, y + 1, x + 1, y + 1, g);
      cv.Line(x + 6, y + 1, x + 6, y + 1, g);
      cv.Line(x + 1, y + 6, x + 1, y + 6, g);
      cv.Line(x + 6, y + 6, x + 10, y + 10, g);
      break;
    default:  // zoom region: a dotted frame
      cv.HLine(x, x + 10, y, g, 2);
      cv.HLine(x, x + 10, y + 10, g, 2);
      cv.VLine(x, y, y + 10, g, 2);
      cv.VLine(x + 10, y, y + 10, g, 2);
      break;
  }
}

constexpr Canvas Draw() {
  Canvas cv;
  cv.Fill(0, 0, kW - 1, kToolbarHeight - 2, kFace);
  for (int i = 0; i < kButtons; ++i) {
    const int x = 2 + i * kButtonStep;
    cv.Frame(x, 3, x + kButton - 1, 3 + kButton - 1, false);
    ButtonSymbol(cv, i, x + 5, 8);
  }
  cv.HLine(0, kW - 1, kToolbarHeight - 1, kShadow);

  // The empty graph: a dotted grid, the lines of the values 1 and 0 and where the range starts, the marks.
  cv.Fill(0, kToolbarHeight, kW - 1, kH - 1, kGraph);
  for (int x = kRangeLeft + 32; x < kW; x += 32) cv.VLine(x, kOneY, kZeroY, kGrid, 2);
  cv.HLine(kRangeLeft, kW - 1, (kOneY + kZeroY) / 2, kGrid, 2);
  cv.HLine(kRangeLeft, kW - 1, kOneY, kValueLine);
  cv.HLine(kRangeLeft, kW - 1, kZeroY, kValueLine);
  cv.VLine(kRangeLeft, kOneY, kZeroY, kDark);
  constexpr std::array<int, 7> kOne{0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E};
  constexpr std::array<int, 7> kZero{0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E};
  cv.Glyph(6, kOneY - 3, kOne, kMark);
  cv.Glyph(6, kZeroY - 3, kZero, kMark);
  return cv;
}

constexpr Canvas kPicture = Draw();

// The up and down arrows of the switch point list and the line-set list: 15 x 14 images in black on the button face, with masks whose white
// pixels are transparent.
constexpr int kArrowW = 15;
constexpr int kArrowH = 14;
using ArrowPixels = std::array<std::uint32_t, static_cast<std::size_t>(kArrowW) * kArrowH>;

// A solid triangle pointing up (or down): rows 3 to 10, widening by one pixel on each side per row.
constexpr bool InArrow(int x, int y, bool up) {
  const int row = up ? y - 3 : 10 - y;
  if (row < 0 || row > 7) return false;
  return x >= 7 - row && x <= 7 + row;
}

constexpr ArrowPixels Arrow(bool up, bool mask) {
  ArrowPixels px{};
  for (int y = 0; y < kArrowH; ++y) {
    for (int x = 0; x < kArrowW; ++x) {
      const bool in = InArrow(x, y, up);
      px[static_cast<std::size_t>(y) * kArrowW + x] = mask ? (in ? 0x000000u : 0xFFFFFFu) : (in ? 0x000000u : kFace);
    }
  }
  return px;
}

constexpr ArrowPixels kUp = Arrow(true, false);
constexpr ArrowPixels kUpMask = Arrow(true, true);
constexpr ArrowPixels kDown = Arrow(false, false);
constexpr ArrowPixels kDownMask = Arrow(false, true);

// The brush editor window's small icon: a paint brush lying from the top right to the bottom left, its black tip
// over a face-grey ground.
constexpr int kIcon = 16;
struct IconCanvas {
  std::array<std::uint32_t, kIcon * kIcon> px{};
  constexpr void Dot(int x, int y, std::uint32_t c) {
    if (x >= 0 && x < kIcon && y >= 0 && y < kIcon) px[static_cast<std::size_t>(y * kIcon + x)] = c;
  }
};

constexpr IconCanvas DrawBrushIcon() {
  IconCanvas cv;
  for (auto& p : cv.px) p = kFace;
  constexpr std::uint32_t kHandle = 0x8A5A2Bu, kFerrule = Grey(150), kTip = Grey(20);
  for (int i = 0; i < 6; ++i) {  // the handle, two pixels thick
    cv.Dot(14 - i, 1 + i, kHandle);
    cv.Dot(13 - i, 1 + i, kHandle);
  }
  for (int i = 6; i < 8; ++i) {
    cv.Dot(14 - i, 1 + i, kFerrule);
    cv.Dot(13 - i, 1 + i, kFerrule);
    cv.Dot(14 - i, 2 + i, kFerrule);
  }
  for (int i = 8; i < 13; ++i) {  // the tip narrows to a point
    cv.Dot(14 - i, 1 + i, kTip);
    cv.Dot(13 - i, 1 + i, kTip);
    if (i < 11) cv.Dot(14 - i, 2 + i, kTip);
  }
  return cv;
}

constexpr IconCanvas kBrushIcon = DrawBrushIcon();

}  // namespace

const ResBitmap kBitmapTable[] = {
    {IDB_DISABLED_CURVE, kW, kH, kPicture.px.data()},
    {IDB_PERSP_UP, kArrowW, kArrowH, kUp.data()},
    {IDB_PERSP_UP_MASK, kArrowW, kArrowH, kUpMask.data()},
    {IDB_PERSP_DOWN, kArrowW, kArrowH, kDown.data()},
    {IDB_PERSP_DOWN_MASK, kArrowW, kArrowH, kDownMask.data()},
    {IDB_BRUSH_EDITOR_ICON, kIcon, kIcon, kBrushIcon.px.data()},
};
const std::size_t kBitmapTableSize = std::size(kBitmapTable);
