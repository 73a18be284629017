#include "host/sdk/Bitmap.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/sdk/ChunkIO.h"

namespace {

std::uint16_t ToChannel(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 65535;
  return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// ---- PNG encoding ----
//
// libpng reports errors by longjmp back to the setjmp in EncodeRows' caller. Nothing between the two may own a
// resource with a destructor, so the encoder works on plain state prepared beforehand and appends its output
// through a callback that catches its own exceptions.

struct PngState {
  std::vector<std::uint8_t>* out = nullptr;
  char message[200] = {};
};

void OnPngError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  if (state && state->message[0] == '\0') std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    state->out->insert(state->out->end(), data, data + n);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void OnPngFlush(png_structp) {}

// Straight colour from premultiplied: c / a scaled to maxValue and rounded; transparent pixels become black.
std::uint32_t Unpremultiply(std::uint16_t c, std::uint16_t a, std::uint32_t maxValue) {
  if (a == 0) return 0;
  const std::uint64_t v = (static_cast<std::uint64_t>(c) * maxValue + a / 2) / a;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, maxValue));
}

// A 16-bit channel scaled to maxValue and rounded.
std::uint32_t Scaled(std::uint16_t c, std::uint32_t maxValue) {
  return (static_cast<std::uint32_t>(c) * maxValue + 32767) / 65535;
}

// The 8-bit form of a pixel, as an 8-bit PNG carries it.
Color32 PackEight(const Color64& p, bool premultiplied) {
  auto colour = [&](std::uint16_t c) {
    return static_cast<std::uint8_t>(premultiplied ? Unpremultiply(c, p.a, 255) : Scaled(c, 255));
  };
  return Color32{colour(p.r), colour(p.g), colour(p.b), static_cast<std::uint8_t>(Scaled(p.a, 255))};
}

void PackRow(const Color64* pixels, int width, int bitDepth, bool premultiplied, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const Color64& p = pixels[x];
    if (bitDepth == 8) {
      const Color32 c = PackEight(p, premultiplied);
      std::uint8_t* out = row + static_cast<std::size_t>(x) * 4;
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      out[3] = c.a;
    } else {
      auto colour = [&](std::uint16_t c) { return premultiplied ? Unpremultiply(c, p.a, 65535) : Scaled(c, 65535); };
      const std::uint32_t v[4] = {colour(p.r), colour(p.g), colour(p.b), p.a};
      std::uint8_t* out = row + static_cast<std::size_t>(x) * 8;
      for (int k = 0; k < 4; ++k) {  // PNG samples are big-endian
        out[2 * k] = static_cast<std::uint8_t>(v[k] >> 8);
        out[2 * k + 1] = static_cast<std::uint8_t>(v[k] & 0xFF);
      }
    }
  }
}

// Where EncodeRows takes the rows from: 16-bit pixels, or pixels kept at 8 bits (then `wide` is a row of scratch
// space for their widening, needed at 16 bits only).
struct PngRows {
  const Color64* pixels = nullptr;
  const Color32* narrow = nullptr;
  Color64* wide = nullptr;
  Color64 (*widen)(const Color32&, bool premultiplied) = nullptr;
};

void EncodeRows(png_structp png, png_infop info, const PngRows& rows, int width, int height, int bitDepth,
                bool premultiplied, std::uint8_t* row) {
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::size_t first = static_cast<std::size_t>(y) * w;
    if (rows.pixels) {
      PackRow(rows.pixels + first, width, bitDepth, premultiplied, row);
    } else if (bitDepth == 8) {  // the kept bytes are the file's
      std::memcpy(row, rows.narrow + first, w * sizeof(Color32));
    } else {
      for (std::size_t x = 0; x < w; ++x) rows.wide[x] = rows.widen(rows.narrow[first + x], premultiplied);
      PackRow(rows.wide, width, bitDepth, premultiplied, row);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
}

// True when the PNG went to out; otherwise the reason is in state.message.
bool RunEncoder(PngState& state, const PngRows& rows, int width, int height, int bitDepth, bool premultiplied,
                std::uint8_t* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state.message, sizeof state.message, "%s", "cannot start the PNG encoder");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, OnPngWrite, OnPngFlush);
  EncodeRows(png, info, rows, width, height, bitDepth, premultiplied, row);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The 16-bit pixel an 8-bit one stands for: alpha x 257; premultiplied colour the nearest to straight colour x
// alpha, which packs back to the same 8-bit colour wherever alpha is not 0.
Color64 WidenEight(const Color32& c, bool premultiplied) {
  const std::uint32_t a = static_cast<std::uint32_t>(c.a) * 257u;
  auto colour = [&](std::uint8_t v) {
    return static_cast<std::uint16_t>(premultiplied ? (v * a + 127u) / 255u : v * 257u);
  };
  return Color64{colour(c.r), colour(c.g), colour(c.b), static_cast<std::uint16_t>(a)};
}

}  // namespace

bool Bitmap::Allocate(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) return false;
  try {
    std::vector<Color64> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    pixels_.swap(pixels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::vector<Color32>().swap(narrow_);
  width_ = width;
  height_ = height;
  return true;
}

bool Bitmap::AllocateAtEightBits(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) return false;
  try {
    std::vector<Color32> narrow(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    narrow_.swap(narrow);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::vector<Color64>().swap(pixels_);
  width_ = width;
  height_ = height;
  return true;
}

Color32 Bitmap::Narrow(const Color64& c) const {
  return PackEight(c, premultiplied_);
}

Color64 Bitmap::Widen(const Color32& c) const {
  return WidenEight(c, premultiplied_);
}

void Bitmap::WidenAll(bool keep) {
  if (narrow_.empty()) return;
  std::vector<Color64> pixels(narrow_.size());  // a failure to get them throws, as any write that grows would
  if (keep) {
    for (std::size_t i = 0; i < narrow_.size(); ++i) pixels[i] = Widen(narrow_[i]);
  }
  pixels_.swap(pixels);
  std::vector<Color32>().swap(narrow_);
}

void Bitmap::SetPremultiplied(bool on) {
  // Transparent black reads and packs alike under either flag: only an image holding something else must widen.
  if (on != premultiplied_ &&
      std::any_of(narrow_.begin(), narrow_.end(), [](const Color32& c) { return !(c == Color32{}); }))
    WidenAll();
  premultiplied_ = on;
}

Color64 Bitmap::GetPixel(int x, int y) const {
  if (!Inside(x, y)) return Color64();
  return narrow_.empty() ? pixels_[Index(x, y)] : Widen(narrow_[Index(x, y)]);
}

void Bitmap::PutPixel(int x, int y, const Color64& c) {
  if (!Inside(x, y)) return;
  WidenAll();
  pixels_[Index(x, y)] = c;
}

void Bitmap::StorePixel(int x, int y, const Color64& c) {
  if (!Inside(x, y)) return;
  if (narrow_.empty()) {
    pixels_[Index(x, y)] = c;
    return;
  }
  narrow_[Index(x, y)] = Narrow(c);
}

int Bitmap::ReadRow64(int y, int x0, int n, Color64* row) const {
  if (!row || y < 0 || y >= height_ || n <= 0) return 0;
  const long long from = std::max<long long>(x0, 0);
  const long long to = std::min<long long>(static_cast<long long>(x0) + n, width_);
  if (from >= to) return 0;
  const std::size_t first = Index(static_cast<int>(from), y);
  if (narrow_.empty()) {
    std::copy(pixels_.begin() + static_cast<std::ptrdiff_t>(first),
              pixels_.begin() + static_cast<std::ptrdiff_t>(first) + (to - from), row + (from - x0));
  } else {
    for (long long k = 0; k < to - from; ++k)
      row[from - x0 + k] = Widen(narrow_[first + static_cast<std::size_t>(k)]);
  }
  return static_cast<int>(to - from);
}

int Bitmap::WriteRow64(int y, int x0, int n, const Color64* row) {
  if (!row || y < 0 || y >= height_ || n <= 0) return 0;
  const long long from = std::max<long long>(x0, 0);
  const long long to = std::min<long long>(static_cast<long long>(x0) + n, width_);
  if (from >= to) return 0;
  WidenAll();
  std::copy(row + (from - x0), row + (to - x0),
            pixels_.begin() + static_cast<std::ptrdiff_t>(Index(static_cast<int>(from), y)));
  return static_cast<int>(to - from);
}

void Bitmap::Fill(const Color64& c) {
  WidenAll(false);  // every pixel is replaced
  std::fill(pixels_.begin(), pixels_.end(), c);
}

Color64 Bitmap::ToColor64(const AColor& c) {
  return Color64{ToChannel(c.r), ToChannel(c.g), ToChannel(c.b), ToChannel(c.a)};
}

AColor Bitmap::ToAColor(const Color64& c) {
  constexpr float k = 1.0f / 65535.0f;
  return AColor(c.r * k, c.g * k, c.b * k, c.a * k);
}

bool Bitmap::EncodePng(int bitDepth, std::vector<std::uint8_t>& bytes, std::string* error) const {
  if (width_ < 1 || height_ < 1) {
    SetError(error, "the image is empty");
    return false;
  }
  if (bitDepth != 8 && bitDepth != 16) {
    SetError(error, "PNG output has 8 or 16 bits per channel");
    return false;
  }
  std::vector<std::uint8_t> row;
  try {
    row.resize(static_cast<std::size_t>(width_) * (bitDepth == 8 ? 4u : 8u));
  } catch (const std::bad_alloc&) {
    SetError(error, "out of memory");
    return false;
  }
  PngRows rows;
  std::vector<Color64> wide;
  if (narrow_.empty()) {
    rows.pixels = pixels_.data();
  } else {
    rows.narrow = narrow_.data();
    rows.widen = WidenEight;
    try {
      if (bitDepth == 16) wide.resize(static_cast<std::size_t>(width_));
    } catch (const std::bad_alloc&) {
      SetError(error, "out of memory");
      return false;
    }
    rows.wide = wide.data();
  }
  PngState state;
  state.out = &bytes;
  if (!RunEncoder(state, rows, width_, height_, bitDepth, premultiplied_, row.data())) {
    SetError(error, std::string("cannot encode the PNG image: ") + state.message);
    return false;
  }
  return true;
}

bool Bitmap::WritePng(ByteSink& sink, int bitDepth, std::string* error) const {
  std::vector<std::uint8_t> bytes;
  if (!EncodePng(bitDepth, bytes, error)) return false;
  if (!sink.Write(bytes.data(), bytes.size()) || !sink.Commit()) {
    SetError(error, "cannot write the PNG image");
    return false;
  }
  if (error) error->clear();
  return true;
}

bool Bitmap::WritePngFile(const std::string& path, int bitDepth, std::string* error) const {
  std::vector<std::uint8_t> bytes;
  if (!EncodePng(bitDepth, bytes, error)) return false;  // before the file is touched
  FileSink file(path);
  if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    SetError(error, file.Error().empty() ? "cannot write " + path : file.Error());
    return false;
  }
  if (error) error->clear();
  return true;
}
