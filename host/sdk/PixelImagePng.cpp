/*
 * Turns a PixelImage, read through At(x, y) as 32-bit words with alpha in the top byte and red,
 * green and blue below it, into a premultiplied 16-bit Bitmap, then writes that Bitmap as an 8-bit
 * PNG.
 */
#include "host/sdk/PixelImagePng.h"

Bitmap BitmapFromPixelImage(const PixelImage& image) {
  Bitmap out(image.width, image.height);
  for (int y = 0; y < out.Height(); ++y) {
    for (int x = 0; x < out.Width(); ++x) {
      const std::uint32_t p = image.At(x, y);
      const std::uint32_t a = p >> 24;
      // Bitmaps hold premultiplied colour; 8-bit channels widen exactly by 257.
      auto channel = [a](std::uint32_t c) { return static_cast<std::uint16_t>((c * a + 127) / 255 * 257); };
      out.PutPixel(x, y, Color64{channel((p >> 16) & 0xFF), channel((p >> 8) & 0xFF), channel(p & 0xFF),
                                 static_cast<std::uint16_t>(a * 257)});
    }
  }
  return out;
}

bool WritePixelImagePng(const PixelImage& image, const std::string& path, std::string* error) {
  return BitmapFromPixelImage(image).WritePngFile(path, 8, error);
}
