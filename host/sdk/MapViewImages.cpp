#include "host/sdk/MapViewImages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr int kSide = ViewImage::kTileSide;
constexpr int kMaxPalette = 256;

static_assert(sizeof(Color64) == sizeof(std::uint64_t));

std::uint64_t Packed(const Color64& c) {
  std::uint64_t v = 0;
  std::memcpy(&v, &c, sizeof v);
  return v;
}

// The distinct colours of one tile in the order they first appear, up to kMaxPalette of them, through an open
// hash table of twice that many slots.
class Palette {
 public:
  void Reset() {
    slots_.fill(kEmpty);
    count_ = 0;
  }
  // The colour's place in the palette, added when new; -1 once the tile has more colours than a palette holds.
  int Place(const Color64& c) {
    const std::uint64_t key = Packed(c);
    std::size_t s = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    for (;;) {
      const std::int16_t at = slots_[s];
      if (at == kEmpty) {
        if (count_ == kMaxPalette) return -1;
        slots_[s] = static_cast<std::int16_t>(count_);
        colours_[static_cast<std::size_t>(count_)] = c;
        return count_++;
      }
      if (Packed(colours_[static_cast<std::size_t>(at)]) == key) return at;
      s = (s + 1) & (slots_.size() - 1);
    }
  }
  int Count() const { return count_; }
  const Color64* Colours() const { return colours_.data(); }

 private:
  static constexpr int kBits = 9;
  static constexpr std::int16_t kEmpty = -1;
  std::array<std::int16_t, std::size_t{1} << kBits> slots_{};
  std::array<Color64, kMaxPalette> colours_{};
  int count_ = 0;
};

// Bits per index for a tile of n distinct colours, up to kMaxPalette (64 stands for the pixels kept as they are).
std::uint8_t BitsFor(int n) {
  if (n <= 1) return 0;
  if (n <= 2) return 1;
  if (n <= 4) return 2;
  if (n <= 16) return 4;
  if (n <= kMaxPalette) return 8;
  return 64;
}

// The spread of each channel over a tile's pixels: the least value of each and the bits its offsets from that need.
// A pixel's offsets take at most kMaxOffsetBits together, so that one 8-byte read at its first byte holds them all
// (they start at one of its first 8 bits).
constexpr int kMaxOffsetBits = 57;

struct Spread {
  Color64 least;
  std::uint8_t widths[4] = {};
  int Bits() const { return widths[0] + widths[1] + widths[2] + widths[3]; }
};

std::uint8_t WidthOf(unsigned range) {
  std::uint8_t w = 0;
  while (range >> w) ++w;
  return w;
}

Spread SpreadOf(const Color64* pixels, int n) {
  std::uint16_t lo[4] = {65535, 65535, 65535, 65535}, hi[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const std::uint16_t v[4] = {pixels[i].r, pixels[i].g, pixels[i].b, pixels[i].a};
    for (int c = 0; c < 4; ++c) {
      lo[c] = std::min(lo[c], v[c]);
      hi[c] = std::max(hi[c], v[c]);
    }
  }
  Spread s;
  s.least = Color64{lo[0], lo[1], lo[2], lo[3]};
  for (int c = 0; c < 4; ++c) s.widths[c] = WidthOf(static_cast<unsigned>(hi[c] - lo[c]));
  return s;
}

// Bytes of n pixels packed at bits each; a tile's packed pixels start on a byte of their own.
std::size_t PackedBytes(std::size_t n, int bits) {
  return (n * static_cast<std::size_t>(bits) + 7) / 8;
}

static_assert(std::endian::native == std::endian::little, "packed offsets are read as little-endian words");

// Writes colours [0, count) as their offsets from spread.least into bytes (zeroed, with 8 bytes of room past the
// last colour's first byte).
void PackOffsets(const Color64* colours, int count, const Spread& spread, std::uint8_t* bytes) {
  const unsigned w0 = spread.widths[0], w01 = w0 + spread.widths[1], w012 = w01 + spread.widths[2];
  const auto stride = static_cast<std::size_t>(spread.Bits());
  for (int i = 0; i < count; ++i) {
    const Color64& c = colours[i];
    const std::uint64_t packed = static_cast<std::uint64_t>(c.r - spread.least.r) |
                                 (static_cast<std::uint64_t>(c.g - spread.least.g) << w0) |
                                 (static_cast<std::uint64_t>(c.b - spread.least.b) << w01) |
                                 (static_cast<std::uint64_t>(c.a - spread.least.a) << w012);
    const std::size_t bit = static_cast<std::size_t>(i) * stride;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + bit / 8, sizeof word);
    word |= packed << (bit % 8);
    std::memcpy(bytes + bit / 8, &word, sizeof word);
  }
}

// The i-th colour PackOffsets wrote with these widths from least.
Color64 UnpackOffsets(Color64 least, const std::uint8_t* bytes, std::size_t i, const std::uint8_t* widths) {
  const unsigned w0 = widths[0], w1 = widths[1], w2 = widths[2], w3 = widths[3];
  const std::size_t bit = i * (w0 + w1 + w2 + w3);
  std::uint64_t word = 0;
  std::memcpy(&word, bytes + bit / 8, sizeof word);
  word >>= bit % 8;
  const auto field = [&word](unsigned w) {
    const auto v = static_cast<std::uint16_t>(word & ((std::uint64_t{1} << w) - 1u));
    word >>= w;
    return v;
  };
  least.r = static_cast<std::uint16_t>(least.r + field(w0));
  least.g = static_cast<std::uint16_t>(least.g + field(w1));
  least.b = static_cast<std::uint16_t>(least.b + field(w2));
  least.a = static_cast<std::uint16_t>(least.a + field(w3));
  return least;
}

// Every store, for ReleaseAll. Never destroyed: a map may go in another static object's destructor at exit.
std::mutex& StoresLock() {
  static auto* m = new std::mutex;
  return *m;
}

std::vector<MapViewImages*>& Stores() {
  static auto* stores = new std::vector<MapViewImages*>;
  return *stores;
}

}  // namespace

bool ViewImage::Keep(const Bitmap& bm) {
  Clear();
  const int width = bm.Width();
  const int height = bm.Height();
  if (width < 1 || height < 1) return true;
  const int across = (width + kSide - 1) / kSide;
  const int down = (height + kSide - 1) / kSide;
  Color64 pixels[kSide * kSide];
  Palette palette;
  // One tile's pixels, row after row (w of them a row), and its palette; false when it has more colours than a
  // palette holds.
  auto readTile = [&](int tx, int ty, int& w, int& h) {
    const int x0 = tx * kSide, y0 = ty * kSide;
    w = std::min(kSide, width - x0);
    h = std::min(kSide, height - y0);
    for (int y = 0; y < h; ++y) bm.ReadRow64(y0 + y, x0, w, pixels + y * w);
    palette.Reset();
    for (int i = 0; i < w * h; ++i)
      if (palette.Place(pixels[i]) < 0) return false;
    return true;
  };
  try {
    // First how much each tile takes, then the tiles filled into storage of exactly that size.
    std::vector<Tile> tiles(static_cast<std::size_t>(across) * static_cast<std::size_t>(down));
    std::size_t colours = 0, indices = 0;
    bool anyOffsets = false;
    for (int ty = 0; ty < down; ++ty)
      for (int tx = 0; tx < across; ++tx) {
        int w = 0, h = 0;
        const bool fits = readTile(tx, ty, w, h);
        const auto n = static_cast<std::size_t>(w * h);
        Tile& t = tiles[static_cast<std::size_t>(ty) * static_cast<std::size_t>(across) + static_cast<std::size_t>(tx)];
        // The smallest of: colours and indices, the colours packed as offsets from their least and indices, the
        // least colour and each pixel's offsets from it, the pixels as they are (a small tile at an edge may take
        // least as it is).
        t.bits = 64;
        std::size_t bytes = n * sizeof(Color64);
        std::size_t colourBytes = bytes, indexBytes = 0;
        const auto take = [&](std::uint8_t bits, bool packed, std::size_t inColours, std::size_t inIndices) {
          if (inColours + inIndices >= bytes) return;
          t.bits = bits;
          t.packed = packed;
          bytes = inColours + inIndices;
          colourBytes = inColours;
          indexBytes = inIndices;
        };
        const auto count = static_cast<std::size_t>(palette.Count());
        if (fits) take(BitsFor(palette.Count()), false, count * sizeof(Color64), PackedBytes(n, BitsFor(palette.Count())));
        if (t.bits != 0) {
          // A palette's colours spread as the tile's pixels do.
          const Spread spread = SpreadOf(pixels, static_cast<int>(n));
          if (spread.Bits() <= kMaxOffsetBits) {
            std::copy(spread.widths, spread.widths + 4, t.widths);
            if (fits)
              take(BitsFor(palette.Count()), true, sizeof(Color64),
                   PackedBytes(n, BitsFor(palette.Count())) + PackedBytes(count, spread.Bits()));
            take(kOffsets, false, sizeof(Color64), PackedBytes(n, spread.Bits()));
          }
        }
        t.colours = static_cast<std::uint32_t>(colours);
        t.indices = static_cast<std::uint32_t>(indices);
        colours += colourBytes / sizeof(Color64);
        indices += indexBytes;
        anyOffsets = anyOffsets || t.packed || t.bits == kOffsets;
      }
    // Packed offsets are read eight bytes at a time from a colour's first byte: room for the last one's read.
    if (anyOffsets) indices += sizeof(std::uint64_t);
    std::vector<Color64> keptColours(colours);
    std::vector<std::uint8_t> keptIndices(indices);
    for (int ty = 0; ty < down; ++ty)
      for (int tx = 0; tx < across; ++tx) {
        const Tile& t =
            tiles[static_cast<std::size_t>(ty) * static_cast<std::size_t>(across) + static_cast<std::size_t>(tx)];
        int w = 0, h = 0;
        readTile(tx, ty, w, h);
        const int n = w * h;
        Color64* out = keptColours.data() + t.colours;
        if (t.bits == 64) {
          std::copy(pixels, pixels + n, out);
          continue;
        }
        std::uint8_t* bytes = keptIndices.data() + t.indices;
        if (t.bits == kOffsets || t.packed) {
          const Spread spread = SpreadOf(pixels, n);
          *out = spread.least;
          if (t.bits == kOffsets) {
            PackOffsets(pixels, n, spread, bytes);
            continue;
          }
          // The indices first, then the palette's offsets.
          PackOffsets(palette.Colours(), palette.Count(), spread, bytes + PackedBytes(static_cast<std::size_t>(n), t.bits));
        } else {
          std::copy(palette.Colours(), palette.Colours() + palette.Count(), out);
        }
        if (t.bits == 0) continue;
        for (int i = 0; i < n; ++i) {
          const auto at = static_cast<unsigned>(palette.Place(pixels[i]));
          const std::size_t bit = static_cast<std::size_t>(i) * t.bits;
          bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] | (at << (bit % 8)));
        }
      }
    tiles_.swap(tiles);
    colours_.swap(keptColours);
    indices_.swap(keptIndices);
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  width_ = width;
  height_ = height;
  across_ = across;
  return true;
}

void ViewImage::Clear() {
  width_ = height_ = across_ = 0;
  std::vector<Tile>().swap(tiles_);
  std::vector<Color64>().swap(colours_);
  std::vector<std::uint8_t>().swap(indices_);
}

Color64 ViewImage::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color64{};
  const int tx = x / kSide, ty = y / kSide;
  const Tile& t = tiles_[static_cast<std::size_t>(ty) * static_cast<std::size_t>(across_) + static_cast<std::size_t>(tx)];
  const int w = std::min(kSide, width_ - tx * kSide);
  const std::size_t i = static_cast<std::size_t>(y - ty * kSide) * static_cast<std::size_t>(w) +
                        static_cast<std::size_t>(x - tx * kSide);
  if (t.bits == 0) return colours_[t.colours];
  if (t.bits == 64) return colours_[t.colours + i];
  if (t.bits == kOffsets) return UnpackOffsets(colours_[t.colours], indices_.data() + t.indices, i, t.widths);
  const std::size_t bit = i * t.bits;
  const unsigned at = (static_cast<unsigned>(indices_[t.indices + bit / 8]) >> (bit % 8)) & ((1u << t.bits) - 1u);
  if (!t.packed) return colours_[t.colours + at];
  const int h = std::min(kSide, height_ - ty * kSide);
  const std::size_t indexBytes = PackedBytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), t.bits);
  return UnpackOffsets(colours_[t.colours], indices_.data() + t.indices + indexBytes, at, t.widths);
}

std::size_t ViewImage::PixelBytes() const {
  return tiles_.size() * sizeof(Tile) + colours_.size() * sizeof(Color64) + indices_.size();
}

Bitmap ViewImage::ToBitmap() const {
  Bitmap bm;
  if (width_ < 1 || !bm.Allocate(width_, height_)) return bm;
  std::vector<Color64> row(static_cast<std::size_t>(width_));
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) row[static_cast<std::size_t>(x)] = GetPixel(x, y);
    bm.WriteRow64(y, 0, width_, row.data());
  }
  return bm;
}

MapViewImages::MapViewImages() {
  const std::lock_guard<std::mutex> lock(StoresLock());
  Stores().push_back(this);
}

MapViewImages::MapViewImages(const MapViewImages&) : MapViewImages() {}

MapViewImages::~MapViewImages() {
  const std::lock_guard<std::mutex> lock(StoresLock());
  std::vector<MapViewImages*>& stores = Stores();
  stores.erase(std::find(stores.begin(), stores.end(), this));
}

std::vector<ViewImage>* MapViewImages::Prepare(int nodeId, int count) {
  if (count < 1) return nullptr;
  try {
    std::vector<ViewImage>& images = images_[nodeId];
    images.resize(static_cast<std::size_t>(count));
    return &images;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const std::vector<ViewImage>* MapViewImages::Find(int nodeId) const {
  const auto it = images_.find(nodeId);
  return it == images_.end() ? nullptr : &it->second;
}

void MapViewImages::Drop(int nodeId) {
  images_.erase(nodeId);
}

void MapViewImages::Clear() {
  images_.clear();
}

void MapViewImages::ReleaseAll() {
  const std::lock_guard<std::mutex> lock(StoresLock());
  for (MapViewImages* store : Stores()) store->Clear();
}

std::size_t MapViewImages::HeldViews() {
  const std::lock_guard<std::mutex> lock(StoresLock());
  std::size_t n = 0;
  for (const MapViewImages* store : Stores())
    for (const auto& [node, images] : store->images_) n += images.size();
  return n;
}

std::size_t MapViewImages::HeldBytes() {
  const std::lock_guard<std::mutex> lock(StoresLock());
  std::size_t n = 0;
  for (const MapViewImages* store : Stores())
    for (const auto& [node, images] : store->images_)
      for (const ViewImage& image : images) n += image.PixelBytes();
  return n;
}

AColor SampleBilinear(const ViewImage& image, float x, float y) {
  const int w = image.Width();
  const int h = image.Height();
  if (w < 1 || h < 1 || !std::isfinite(x) || !std::isfinite(y)) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(w - 1));
  const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h - 1));
  const int x0 = static_cast<int>(fx);
  const int y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, w - 1);
  const int y1 = std::min(y0 + 1, h - 1);
  const float tx = fx - static_cast<float>(x0);
  const float ty = fy - static_cast<float>(y0);
  const AColor top = image.GetColor(x0, y0) * (1.0f - tx) + image.GetColor(x1, y0) * tx;
  const AColor bottom = image.GetColor(x0, y1) * (1.0f - tx) + image.GetColor(x1, y1) * tx;
  return top * (1.0f - ty) + bottom * ty;
}
