/*
 * Holds the pixels in one of two buffers, 16-bit pixels_ or 8-bit narrow_, with at most one of
 * them filled. Reads widen 8-bit pixels as they go; StorePixel narrows into narrow_, while every
 * other write calls WidenAll first and then works on pixels_. PNG output takes one of three paths
 * by buffer and bit depth, and WritePng and WritePngFile add committing and error text on top of
 * EncodePng.
 */
#include "host/sdk/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/PngRowWriter.h"

namespace {

std::uint16_t ToChannel(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 65535;
  // Rounds to the nearest step: 0.5 gives 32768, 0.25 gives 16384.
  return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The 16-bit pixel an 8-bit one stands for: alpha x 257; premultiplied colour the nearest to straight colour x
// alpha, which packs back to the same 8-bit colour wherever alpha is not 0.
Color64 WidenEight(const Color32& c, bool premultiplied) {
  // Multiplying by 257 maps 0..255 onto 0..65535 exactly: 255 becomes 65535, 128 becomes 32896.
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
    // Building into a local vector first leaves the image as it was if the allocation throws.
    std::vector<Color64> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    pixels_.swap(pixels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Swapping with an empty vector frees the 8-bit buffer's memory, not just its contents.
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
  return PngRowWriter::PackEight(c, premultiplied_);
}

Color64 Bitmap::Widen(const Color32& c) const {
  return WidenEight(c, premultiplied_);
}

void Bitmap::WidenAll(bool keep) {
  if (narrow_.empty()) return;
  std::vector<Color64> pixels(narrow_.size());  // a failure to get them throws, as any write that grows would
  if (keep) {
    // With keep false the new pixels stay transparent black, for a caller that overwrites them
    // all.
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
  // An 8-bit image has an empty pixels_, so its pixel must be widened from narrow_.
  return narrow_.empty() ? pixels_[Index(x, y)] : Widen(narrow_[Index(x, y)]);
}

void Bitmap::PutPixel(int x, int y, const Color64& c) {
  if (!Inside(x, y)) return;
  // Widening first means the 16-bit value is kept exactly, and the image stays at 16 bits from
  // then on.
  WidenAll();
  pixels_[Index(x, y)] = c;
}

void Bitmap::StorePixel(int x, int y, const Color64& c) {
  if (!Inside(x, y)) return;
  if (narrow_.empty()) {
    pixels_[Index(x, y)] = c;
    return;
  }
  // Each call touches only its own element and never reallocates, which is what lets separate
  // pixels be stored at once.
  narrow_[Index(x, y)] = Narrow(c);
}

int Bitmap::ReadRow64(int y, int x0, int n, Color64* row) const {
  if (!row || y < 0 || y >= height_ || n <= 0) return 0;
  // long long keeps x0 + n from overflowing int. For x0 = -3, n = 10 and width 5: from is 0, to is
  // 5, and row[3..7] receive columns 0..4.
  const long long from = std::max<long long>(x0, 0);
  const long long to = std::min<long long>(static_cast<long long>(x0) + n, width_);
  if (from >= to) return 0;
  const std::size_t first = Index(static_cast<int>(from), y);
  if (narrow_.empty()) {
    std::copy(pixels_.begin() + static_cast<std::ptrdiff_t>(first),
              pixels_.begin() + static_cast<std::ptrdiff_t>(first) + (to - from), row + (from - x0));
  } else {
    for (long long k = 0; k < to - from; ++k) row[from - x0 + k] = Widen(narrow_[first + static_cast<std::size_t>(k)]);
  }
  return static_cast<int>(to - from);
}

int Bitmap::WriteRow64(int y, int x0, int n, const Color64* row) {
  if (!row || y < 0 || y >= height_ || n <= 0) return 0;
  const long long from = std::max<long long>(x0, 0);
  const long long to = std::min<long long>(static_cast<long long>(x0) + n, width_);
  if (from >= to) return 0;
  // Widening waits until clipping has shown that at least one pixel will be written.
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
  // 65535 maps back to exactly 1.0, and 32768 to about 0.50001.
  return AColor(c.r * k, c.g * k, c.b * k, c.a * k);
}

bool Bitmap::CanEncodePng(int bitDepth, std::string* error) const {
  if (width_ < 1 || height_ < 1) {
    SetError(error, "the image is empty");
    return false;
  }
  if (bitDepth != 8 && bitDepth != 16) {
    SetError(error, "PNG output has 8 or 16 bits per channel");
    return false;
  }
  return true;
}

bool Bitmap::EncodePng(ByteSink& sink, int bitDepth, std::string* error, bool* sinkFailed) const {
  *sinkFailed = false;
  if (!CanEncodePng(bitDepth, error)) return false;
  std::vector<Color64> wide;  // a row of an image kept at 8 bits, widened for a 16-bit file
  try {
    // Only an 8-bit image written at 16 bits needs the row buffer; its allocation is checked
    // before any byte reaches the sink.
    if (!narrow_.empty() && bitDepth == 16) wide.resize(static_cast<std::size_t>(width_));
  } catch (const std::bad_alloc&) {
    SetError(error, "out of memory");
    return false;
  }
  PngRowWriter writer;
  bool ok = writer.Start(sink, width_, height_, bitDepth);
  if (narrow_.empty()) {
    // The premultiplied flag tells the writer whether to divide colour by alpha.
    ok = ok && writer.WriteRows(pixels_.data(), height_, premultiplied_);
  } else if (bitDepth == 8) {
    // The kept bytes are already the 8-bit file's pixels, so they go out without conversion.
    ok = ok && writer.WriteRows(narrow_.data(), height_);
  } else {
    // Widens one row at a time, so only a single row of 16-bit pixels is held; ok stops the loop
    // at the first failure.
    for (int y = 0; ok && y < height_; ++y) {
      for (int x = 0; x < width_; ++x) wide[static_cast<std::size_t>(x)] = Widen(narrow_[Index(x, y)]);
      ok = writer.WriteRows(wide.data(), 1, premultiplied_);
    }
  }
  // Finish runs only when every earlier step succeeded.
  ok = ok && writer.Finish();
  if (!ok) {
    *sinkFailed = writer.SinkFailed();
    // The encoder's message is recorded even for a sink failure; the public writers replace it in
    // that case.
    SetError(error, "cannot encode the PNG image: " + writer.Error());
  }
  return ok;
}

bool Bitmap::WritePng(ByteSink& sink, int bitDepth, std::string* error) const {
  bool sinkFailed = false;
  if (!EncodePng(sink, bitDepth, error, &sinkFailed)) {
    // A sink refusal gets the plain write message, while an encoder failure keeps its own text.
    if (sinkFailed) SetError(error, "cannot write the PNG image");
    return false;
  }
  if (!sink.Commit()) {
    SetError(error, "cannot write the PNG image");
    return false;
  }
  // On success error is emptied, so a caller can reuse one string across calls.
  if (error) error->clear();
  return true;
}

bool Bitmap::WritePngFile(const std::string& path, int bitDepth, std::string* error) const {
  if (!CanEncodePng(bitDepth, error)) return false;  // before the file is touched
  FileSink file(path);
  bool sinkFailed = false;
  const bool encoded = EncodePng(file, bitDepth, error, &sinkFailed);
  // After a successful encode only Commit can fail; after a failed encode the file's message
  // applies only when the sink refused, and an encoder failure keeps its text and returns below.
  if (encoded ? !file.Commit() : sinkFailed) {
    // Uses the file's own reason when it has one, else names the path.
    SetError(error, file.Error().empty() ? "cannot write " + path : file.Error());
    return false;
  }
  if (!encoded) return false;
  if (error) error->clear();
  return true;
}
