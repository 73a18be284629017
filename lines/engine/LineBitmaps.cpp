/*
 * Does the per-pixel work on a line render element's bitmap: filling it with one colour, copying
 * the frame into it with alpha cleared, and, after the lines are composited, replacing the frame's
 * share of each pixel with the background. Each pass reads and writes whole rows of 16-bit pixels
 * through scratch vectors as wide as the bitmap. A pixel's alpha chooses the case: full, zero or
 * partial.
 */
#include "lines/engine/LineBitmaps.h"

#include <cstdint>
#include <vector>

#include "host/sdk/Bitmap.h"

namespace {

// Clamped, then truncated: 0.5 gives 32767. NaN counts as 0.
std::uint16_t ToChannel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 65535;
  return static_cast<std::uint16_t>(v * 65535.0f);
}

Color64 ToPixel(const AColor& c) {
  return {ToChannel(c.r), ToChannel(c.g), ToChannel(c.b), ToChannel(c.a)};
}

bool SameSize(const Bitmap& a, const Bitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height();
}

}  // namespace

void FillElementBitmap(Bitmap& bm, const AColor& colour) {
  bm.Fill(ToPixel(colour));
}

void CopyFrameClearAlpha(const Bitmap& frame, Bitmap& element) {
  if (!SameSize(frame, element)) return;
  const int w = frame.Width();
  // One scratch row, reused for every row, so each row costs no new allocation.
  std::vector<Color64> row(static_cast<std::size_t>(w));
  for (int y = 0; y < frame.Height(); ++y) {
    frame.ReadRow64(y, 0, w, row.data());
    for (Color64& p : row) p.a = 0;
    element.WriteRow64(y, 0, w, row.data());
  }
}

void ApplyLineBackground(const Bitmap& frame, Bitmap& element, const AColor& background) {
  if (!SameSize(frame, element)) return;
  const int w = frame.Width();
  const Color64 backgroundPixel = ToPixel(background);
  std::vector<Color64> frameRow(static_cast<std::size_t>(w));
  std::vector<Color64> row(static_cast<std::size_t>(w));
  for (int y = 0; y < frame.Height(); ++y) {
    frame.ReadRow64(y, 0, w, frameRow.data());
    element.ReadRow64(y, 0, w, row.data());
    for (int x = 0; x < w; ++x) {
      Color64& p = row[static_cast<std::size_t>(x)];
      // Full alpha: the line covers the pixel, so nothing of the frame shows and the pixel stays.
      if (p.a == 65535) continue;
      // Zero alpha: nothing was drawn here, so the pixel is only the frame copy and becomes the
      // background outright.
      if (p.a == 0) {
        p = backgroundPixel;
        continue;
      }
      const AColor c = Bitmap::ToAColor(p);
      const AColor f = Bitmap::ToAColor(frameRow[static_cast<std::size_t>(x)]);
      // Example: alpha 0.25 gives share 0.75; with line red 0.6, frame red 0.4 and background red
      // 0, red becomes 0.6 + (0 − 0.4) × 0.75 = 0.3.
      const float share = 1.0f - c.a;
      p = ToPixel(AColor(c.r + (background.r - f.r) * share, c.g + (background.g - f.g) * share,
                         c.b + (background.b - f.b) * share, c.a));
    }
    element.WriteRow64(y, 0, w, row.data());
  }
}
