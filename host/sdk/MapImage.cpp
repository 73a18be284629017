/*
 * Decodes a PNG into a pyramid of premultiplied 16-bit RGBA levels and samples it. ReadPng checks
 * the path and signature and runs libpng inside Decode, where errors longjmp back to a setjmp. It
 * then either premultiplies 16-bit rows in place as level 0 or keeps 8-bit rows straight in
 * straight8_, with level 0's rgba left empty. BuildMips halves down to 1x1, and every texel read
 * goes through Texel16. Nearest, BilinearAt and Filtered map u,v to texels, and Shared hands out
 * one decoded image per file while any caller holds it.
 */
#include "host/sdk/MapImage.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

#include "host/sdk/FileKind.h"

namespace {

// What one decode produces; lives outside the function that calls setjmp, so a longjmp back leaves it intact.
struct PngRead {
  std::FILE* file = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 8;                   // 8 or 16 after the transformations
  std::vector<std::uint8_t> bytes;    // rows of RGBA of an 8-bit file, 4 bytes per pixel
  std::vector<std::uint16_t> words;   // rows of RGBA of a 16-bit file, in native order
  std::vector<png_bytep> rows;
  // Filled by OnPngError or by a size check; empty means no reason was recorded.
  char message[256] = "";
};

// libpng needs an error handler that does not return: the reason goes into the PngRead registered
// as the error pointer, and control then jumps back to the setjmp in Decode.
void OnPngError(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  std::snprintf(r->message, sizeof r->message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// All libpng calls that may fail. Allocation failures throw before any libpng frame is on the stack.
bool Decode(png_structp png, png_infop info, PngRead* r) {
  // A nonzero return means OnPngError jumped back here, so the decode fails with its message.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, r->file);
  // png_read_info then fails through OnPngError when either side exceeds kMaxSide.
  png_set_user_limits(png, MapImage::kMaxSide, MapImage::kMaxSide);
  png_read_info(png, info);
  r->width = png_get_image_width(png, info);
  r->height = png_get_image_height(png, info);
  // The product is taken in 64 bits so that two large sides cannot wrap the check.
  if (static_cast<std::uint64_t>(r->width) * r->height > MapImage::kMaxPixels) {
    std::snprintf(r->message, sizeof r->message, "picture of %ux%u pixels is too large", r->width, r->height);
    return false;
  }
  const int colorType = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, transparency chunk to alpha
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque alpha channel when the file has neither alpha nor a transparency chunk, so
  // every format ends as RGBA.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  if (png_get_bit_depth(png, info) == 16) {
    r->bitDepth = 16;
    png_set_swap(png);  // native order for reading as 16-bit words (the file is big-endian)
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // Every row must now be four channels of one or two bytes each, e.g. 800 bytes for 100 pixels at
  // 16 bits; any other layout would overrun the buffers below.
  if (rowBytes != static_cast<size_t>(r->width) * 4 * (r->bitDepth / 8)) {
    std::snprintf(r->message, sizeof r->message, "unexpected PNG layout");
    return false;
  }
  // Rows go straight into the storage the picture keeps, so no second copy of it is ever made.
  png_bytep base = nullptr;
  if (r->bitDepth == 16) {
    r->words.resize(rowBytes / 2 * r->height);
    base = reinterpret_cast<png_bytep>(r->words.data());
  } else {
    r->bytes.resize(rowBytes * r->height);
    base = r->bytes.data();
  }
  r->rows.resize(r->height);
  for (std::uint32_t y = 0; y < r->height; ++y) r->rows[y] = base + rowBytes * y;
  png_read_image(png, r->rows.data());
  png_read_end(png, nullptr);
  return true;
}

// Rounds c times a over 65535 to the nearest value; the largest c * a + 32767 stays below 2^32.
// Example: c 65535 and a 32768 give 32768.
std::uint16_t Premultiply(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint16_t>((c * a + 32767u) / 65535u);
}

}  // namespace

bool MapImage::ReadPng(const char* path, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!path || !*path) return fail("no file name");
  if (const std::string why = WhyNotAFile(path); !why.empty()) return fail(why);
  PngRead r;
  r.file = std::fopen(path, "rb");
  if (!r.file) return fail(std::strerror(errno));
  // The signature is checked before any libpng struct exists, so a wrong file fails early with a
  // plain reason.
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, r.file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    std::fclose(r.file);
    return fail("not a PNG file");
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info) {
    png_set_sig_bytes(png, sizeof signature);
    try {
      ok = Decode(png, info, &r);
    } catch (const std::bad_alloc&) {
      std::snprintf(r.message, sizeof r.message, "out of memory");
    }
  } else {
    std::snprintf(r.message, sizeof r.message, "out of memory");
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(r.file);
  if (!ok) return fail(r.message[0] ? r.message : "cannot decode the PNG file");

  Level base;
  base.width = static_cast<int>(r.width);
  base.height = static_cast<int>(r.height);
  // 16-bit data is premultiplied here once. 8-bit data stays straight in straight8_ with level 0's
  // rgba empty, and Texel16 premultiplies it on each read.
  if (r.bitDepth == 16) {
    // Premultiplied in place.
    std::uint16_t* p = r.words.data();
    const size_t n = static_cast<size_t>(r.width) * r.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
      for (int k = 0; k < 3; ++k) p[k] = Premultiply(p[k], p[3]);
    }
    base.rgba.swap(r.words);
  }
  std::vector<Level> levels;
  levels.push_back(std::move(base));
  // The picture's members change only after a successful decode; a failed read leaves the previous
  // picture in place.
  levels_.swap(levels);
  straight8_.swap(r.bytes);
  try {
    BuildMips();
  } catch (const std::bad_alloc&) {
    // BuildMips adds levels one at a time, so a partial pyramid is cut back to level 0.
    levels_.resize(1);  // lookups stay correct, only unfiltered
  }
  return true;
}

void MapImage::Texel16(const Level& l, int x, int y, std::uint16_t out[4]) const {
  // No bounds check here: callers pass coordinates already clamped to the level.
  const size_t i = (static_cast<size_t>(y) * l.width + x) * 4;
  if (l.rgba.empty()) {
    // Level 0 of an 8-bit file: widened and premultiplied exactly as a 16-bit copy of it would hold it.
    const std::uint8_t* p = &straight8_[i];
    const std::uint32_t a = p[3] * 257u;  // exact: 255 * 257 = 65535
    for (int k = 0; k < 3; ++k) out[k] = Premultiply(p[k] * 257u, a);
    out[3] = static_cast<std::uint16_t>(a);
    return;
  }
  const std::uint16_t* p = &l.rgba[i];
  for (int k = 0; k < 4; ++k) out[k] = p[k];
}

void MapImage::BuildMips() {
  // Two source rows at a time, as premultiplied 16-bit texels (an 8-bit level 0 widened once per texel).
  std::vector<std::uint16_t> rows[2];
  // Each pass halves the size, rounding up, until 1x1: 5x3 gives 3x2, then 2x1, then 1x1. An odd
  // last column or row is averaged with itself.
  while (levels_.back().width > 1 || levels_.back().height > 1) {
    const Level& src = levels_.back();
    Level dst;
    dst.width = std::max(1, (src.width + 1) / 2);
    dst.height = std::max(1, (src.height + 1) / 2);
    dst.rgba.resize(static_cast<size_t>(dst.width) * dst.height * 4);
    for (std::vector<std::uint16_t>& row : rows) row.resize(static_cast<size_t>(src.width) * 4);
    for (int y = 0; y < dst.height; ++y) {
      for (int dy = 0; dy < 2; ++dy) {
        const int sy = std::min(2 * y + dy, src.height - 1);
        for (int sx = 0; sx < src.width; ++sx) Texel16(src, sx, sy, &rows[dy][static_cast<size_t>(sx) * 4]);
      }
      std::uint16_t* out = &dst.rgba[static_cast<size_t>(y) * dst.width * 4];
      for (int x = 0; x < dst.width; ++x) {
        const size_t a = static_cast<size_t>(2 * x) * 4;
        const size_t b = static_cast<size_t>(std::min(2 * x + 1, src.width - 1)) * 4;
        for (size_t k = 0; k < 4; ++k) {
          const std::uint32_t sum = std::uint32_t{rows[0][a + k]} + rows[0][b + k] + rows[1][a + k] + rows[1][b + k];
          // Rounded mean of four premultiplied texels, so fully transparent texels add no colour.
          out[static_cast<size_t>(x) * 4 + k] = static_cast<std::uint16_t>((sum + 2) / 4);
        }
      }
    }
    levels_.push_back(std::move(dst));
  }
}

std::size_t MapImage::MemoryBytes() const {
  std::size_t bytes = straight8_.size();
  for (const Level& l : levels_) bytes += l.rgba.size() * sizeof(std::uint16_t);
  return bytes;
}

AColor MapImage::Texel(int x, int y, int level) const {
  // An image with no levels reads as opaque black. Level and coordinates are clamped, so reads
  // past an edge repeat the edge texel.
  if (levels_.empty()) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
  const Level& l = levels_[static_cast<size_t>(std::clamp(level, 0, NumLevels() - 1))];
  x = std::clamp(x, 0, l.width - 1);
  y = std::clamp(y, 0, l.height - 1);
  std::uint16_t p[4];
  Texel16(l, x, y, p);
  return AColor(p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f, p[3] / 65535.0f);
}

namespace {

// A map coordinate in texel units, kept finite and near the picture so it converts safely to an int.
float ToTexels(float c, int size) {
  // NaN or infinity becomes 0; the clamp to -1..2 keeps the product well within int range.
  if (!std::isfinite(c)) c = 0.0f;
  return std::clamp(c, -1.0f, 2.0f) * static_cast<float>(size);
}

}  // namespace

AColor MapImage::Nearest(float u, float v) const {
  if (levels_.empty()) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
  const Level& l = levels_[0];
  // v is flipped: with height 4, v 0.9 gives 0.4 texels, which is row 0, and v 0 gives 4, which is
  // clamped to the last row.
  return Texel(static_cast<int>(std::floor(ToTexels(u, l.width))),
               static_cast<int>(std::floor(ToTexels(1.0f - v, l.height))));
}

AColor MapImage::BilinearAt(float u, float v, int level) const {
  if (levels_.empty()) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
  const Level& l = levels_[static_cast<size_t>(std::clamp(level, 0, NumLevels() - 1))];
  // Texel centres sit at half texels: u 2.5/8 on an 8-wide level gives px 2.0 and fx 0, so in x
  // only texel 2 has weight.
  const float px = ToTexels(u, l.width) - 0.5f, py = ToTexels(1.0f - v, l.height) - 0.5f;
  const float fx0 = std::floor(px), fy0 = std::floor(py);
  const float fx = px - fx0, fy = py - fy0;
  const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  AColor c = Texel(x0, y0, level) * ((1.0f - fx) * (1.0f - fy));
  if (fx > 0.0f) c += Texel(x0 + 1, y0, level) * (fx * (1.0f - fy));
  if (fy > 0.0f) c += Texel(x0, y0 + 1, level) * ((1.0f - fx) * fy);
  if (fx > 0.0f && fy > 0.0f) c += Texel(x0 + 1, y0 + 1, level) * (fx * fy);
  return c;
}

AColor MapImage::Filtered(float u, float v, float du, float dv) const {
  if (levels_.empty()) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
  const float texels =
      std::max(std::fabs(du) * static_cast<float>(Width()), std::fabs(dv) * static_cast<float>(Height()));
  // A footprint of one texel or less, or NaN, reads level 0 directly.
  if (!(texels > 1.0f)) return BilinearAt(u, v, 0);
  // Example with enough levels: a footprint of 6 texels gives lod 2.585, which blends levels 2 and
  // 3 with weight 0.585 on level 3. The 1e9 bound keeps log2 finite.
  const float lod = std::min(std::log2(std::min(texels, 1.0e9f)), static_cast<float>(NumLevels() - 1));
  const int lo = static_cast<int>(std::floor(lod));
  const float t = lod - static_cast<float>(lo);
  AColor c = BilinearAt(u, v, lo);
  if (t > 0.0f && lo + 1 < NumLevels()) c = c * (1.0f - t) + BilinearAt(u, v, lo + 1) * t;
  return c;
}

std::shared_ptr<const MapImage> MapImage::Shared(const std::string& path, std::string* error) {
  using Key = std::tuple<dev_t, ino_t, off_t, std::int64_t, long>;  // device, inode, size, modification time
  static std::mutex lock;
  static std::map<Key, std::weak_ptr<const MapImage>> cache;

  struct stat st {};
  if (const std::string why = WhyNotAFile(path); !why.empty() || stat(path.c_str(), &st) != 0) {
    if (error) *error = why.empty() ? "cannot be read" : why;
    return nullptr;
  }
  // A rewritten file changes size or time, so it gets its own entry.
  const Key key{st.st_dev, st.st_ino, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
  const std::lock_guard<std::mutex> hold(lock);
  if (auto it = cache.find(key); it != cache.end()) {
    // The cache holds weak pointers, so an image lives only while some caller holds it; an expired
    // entry falls through to a new decode.
    if (auto image = it->second.lock()) return image;
  }
  // Decoding under the lock keeps two maps of one new file from decoding it twice.
  auto image = std::make_shared<MapImage>();
  if (!image->ReadPng(path.c_str(), error)) return nullptr;
  for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
  cache[key] = image;
  return image;
}
