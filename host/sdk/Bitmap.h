#pragma once
// Bitmap: an image the renderer writes and plug-ins read and draw into: rows of RGBA pixels at 16 bits per
// channel (0..65535 stands for 0..1), row 0 at the top.
//
// Colour is premultiplied by alpha: a pixel half covered by pure red is (32768, 0, 0, 32768); the background of a
// rendered frame has alpha 0. PNG files hold straight (un-premultiplied) colour, so WritePng divides by alpha.
// An image may instead hold colour that already lies over a background, its alpha being only a matte of what was
// laid on it (SetPremultiplied(false)); WritePng then keeps its colour as it is, background included.
//
// Every access is checked: a pixel outside the image reads as transparent black and is not written; a row access
// is clipped to the image and says how many pixels it moved.
//
// An image that only collects pixels for an 8-bit file can keep them at that precision, 4 bytes a pixel instead of 8
// (AllocateAtEightBits): each pixel StorePixel gives it is kept as WritePng at 8 bits would write it (straight
// colour, or the colour as it lies for an image not premultiplied, and alpha, each rounded to 8 bits), so its 8-bit
// file is exactly that of a 16-bit image given the same pixels. Reads return the kept pixels widened to 16 bits
// (colour premultiplied again). Any other write (PutPixel, PutColor, WriteRow64, Fill) first widens the whole image
// to 16 bits, so that drawing into it from then on is as exact as in any image; the widening happens in that call,
// which therefore must not run beside other accesses of the image.

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdk/Color.h"

class ByteSink;

struct Color64 {
  std::uint16_t r = 0;
  std::uint16_t g = 0;
  std::uint16_t b = 0;
  std::uint16_t a = 0;

  bool operator==(const Color64&) const = default;
};

// A pixel as an 8-bit PNG carries it.
struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  bool operator==(const Color32&) const = default;
};

class Bitmap {
 public:
  // The largest width and height (each) a bitmap may have.
  static constexpr int kMaxSize = 1 << 15;

  Bitmap() = default;  // 0 x 0
  // An image of width x height transparent black pixels; 0 x 0 when Allocate refuses.
  Bitmap(int width, int height) { Allocate(width, height); }

  // Makes the image width x height, every pixel transparent black. False, with the image as it was, for a size
  // below 1 or above kMaxSize, or when the memory cannot be had.
  bool Allocate(int width, int height);
  // Allocate, the pixels to be kept at 8 bits (see above).
  bool AllocateAtEightBits(int width, int height);
  // Whether the pixels are kept at 8 bits: until a write other than StorePixel widens them.
  bool KeptAtEightBits() const { return !narrow_.empty(); }
  // The bytes the pixels take.
  std::size_t PixelBytes() const { return pixels_.size() * sizeof(Color64) + narrow_.size() * sizeof(Color32); }

  int Width() const { return width_; }
  int Height() const { return height_; }

  Color64 GetPixel(int x, int y) const;
  void PutPixel(int x, int y, const Color64& c);
  // Writes a pixel at the precision the image keeps: PutPixel for a 16-bit image; an image kept at 8 bits keeps the
  // pixel's 8-bit form and stays at 8 bits. Pixels apart may be stored from several threads at once.
  void StorePixel(int x, int y, const Color64& c);
  // Pixel access in float colour, through ToColor64 / ToAColor.
  AColor GetColor(int x, int y) const { return ToAColor(GetPixel(x, y)); }
  void PutColor(int x, int y, const AColor& c) { PutPixel(x, y, ToColor64(c)); }

  // Copy n pixels of row y from or to column x0 on. The part of the run outside the image is skipped (a run
  // starting left of the image moves only its pixels from column 0 on, and row[k] always stands for column
  // x0 + k); returns the number of pixels moved.
  int ReadRow64(int y, int x0, int n, Color64* row) const;
  int WriteRow64(int y, int x0, int n, const Color64* row);

  void Fill(const Color64& c);

  // Whether the colour is premultiplied by alpha (the default) or lies over a background (see above). The flag
  // stays with the image through Allocate and copies. An image kept at 8 bits that holds anything but transparent
  // black is widened first when the flag changes, since its 8-bit pixels were made under the old flag.
  void SetPremultiplied(bool on);
  bool IsPremultiplied() const { return premultiplied_; }

  // Float to 16-bit: each channel clamped to 0..1 (NaN counts as 0; colours never wrap around), times 65535,
  // rounded to the nearest step.
  static Color64 ToColor64(const AColor& c);
  // 16-bit to float: each channel / 65535.
  static AColor ToAColor(const Color64& c);

  // Encodes the image as PNG (colour type RGBA, bitDepth 8 or 16 bits per channel, straight colour: a pixel with
  // alpha 0 becomes transparent black; colour over a background is written as it is) and sends it to sink, committing
  // it. The file carries only the image: no time or software chunk, so the same pixels always give the same bytes.
  // False, with the reason in error (when not null), for an empty image, another bit depth, an encoder failure or a
  // failing sink.
  bool WritePng(ByteSink& sink, int bitDepth, std::string* error = nullptr) const;
  // WritePng into a file through a temporary file beside it that is renamed into place: on any failure the file
  // at path is as it was before.
  bool WritePngFile(const std::string& path, int bitDepth, std::string* error = nullptr) const;

 private:
  bool CanEncodePng(int bitDepth, std::string* error) const;
  // Streams the image as PNG into sink, without committing it; *sinkFailed tells a refusal of the sink from a
  // failure of the encoder.
  bool EncodePng(ByteSink& sink, int bitDepth, std::string* error, bool* sinkFailed) const;
  // The 8-bit form of a pixel, and the 16-bit pixel read from one, under the image's premultiplied flag.
  Color32 Narrow(const Color64& c) const;
  Color64 Widen(const Color32& c) const;
  // An image kept at 8 bits goes to 16 bits, each pixel its widening (keep: false skips the copy, for a write that
  // replaces every pixel).
  void WidenAll(bool keep = true);
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  int width_ = 0;
  int height_ = 0;
  bool premultiplied_ = true;
  std::vector<Color64> pixels_;  // empty while the pixels are kept at 8 bits
  std::vector<Color32> narrow_;
};
