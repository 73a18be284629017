#pragma once
// MapViewImages: the images a map renders from views of the scene, kept per node (by render ID) so that one map
// shared by several nodes shows each node its own views. BuildMaps (user-interface thread, before shading) renders
// a node's views and keeps them; evaluations (render threads, several at once) only read them. A node's images are
// made before any view is rendered into them, so the store never changes while a view of another node is shaded.
//
// A view is rendered into a Bitmap of its whole size at 16 bits a channel (one such bitmap serves all the views of
// a build in turn), then kept as a ViewImage: the same pixels, bit for bit, held in tiles that take only the bits
// their distinct colours need, or, where a tile has many colours close together (a smooth noise), the bits each
// channel's spread over the tile needs. Views are mostly empty space and flat areas, so a cube of six views of
// 2048 x 2048 takes a fraction of the 192 MiB its bitmaps would.
//
// Views of one frame are what the maps built earlier in the next frame show of this node, so a store keeps a
// node's views until the node's next build replaces them; when a render ends (ReleaseAll, called by the host's
// render road after its last frame) every store lets go of all its views.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "host/sdk/Bitmap.h"

// A rendered view kept for sampling: read-only, any number of threads at once.
class ViewImage {
 public:
  static constexpr int kTileSide = 32;

  ViewImage() = default;

  // Keeps bm's pixels (as ReadRow64 gives them), replacing what was kept. False, with nothing kept, when the
  // memory cannot be had.
  bool Keep(const Bitmap& bm);
  void Clear();

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixel as the kept bitmap held it; transparent black outside the image.
  Color64 GetPixel(int x, int y) const;
  AColor GetColor(int x, int y) const { return Bitmap::ToAColor(GetPixel(x, y)); }
  // The bytes the pixels take, tile table included.
  std::size_t PixelBytes() const;
  // The whole image as a bitmap at 16 bits a channel.
  Bitmap ToBitmap() const;

 private:
  struct Tile {
    std::uint32_t colours = 0;  // first entry of the tile's colours in colours_
    std::uint32_t indices = 0;  // first byte of the tile's indices (or packed offsets) in indices_
    // Bits per pixel index: 0 (one colour), 1, 2, 4, 8; 64: the pixels as they are; kOffsets: each pixel as its
    // channels' offsets from the tile's least value of each channel (colours_[colours]), packed in widths[] bits.
    std::uint8_t bits = 0;
    // A tile of indices whose colours are kept as offsets from colours_[colours] too, after its indices.
    bool packed = false;
    std::uint8_t widths[4] = {};  // bits of the r, g, b and a offsets of a kOffsets or packed tile
  };
  static constexpr std::uint8_t kOffsets = 128;

  int width_ = 0;
  int height_ = 0;
  int across_ = 0;  // tiles in a row
  std::vector<Tile> tiles_;
  std::vector<Color64> colours_;
  std::vector<std::uint8_t> indices_;
};

class MapViewImages {
 public:
  MapViewImages();
  ~MapViewImages();
  // A copy starts empty: views belong to the map that built them.
  MapViewImages(const MapViewImages&);
  MapViewImages& operator=(const MapViewImages&) = delete;

  // The images of node nodeId, count of them (those it had are kept, others added empty); null when the count is
  // below 1 or the memory cannot be had.
  std::vector<ViewImage>* Prepare(int nodeId, int count);
  // The images of node nodeId, or null when none were made.
  const std::vector<ViewImage>* Find(int nodeId) const;
  // Forgets node nodeId's images (a node that has no view any more shows none).
  void Drop(int nodeId);
  void Clear();

  // Every store forgets its images: a render has ended. User-interface thread, with no render in progress.
  static void ReleaseAll();
  // The views (ViewImage entries of nodes) all stores hold, and the bytes of their pixels.
  static std::size_t HeldViews();
  static std::size_t HeldBytes();

 private:
  std::map<int, std::vector<ViewImage>> images_;
};

// The colour of image at the continuous pixel position (x, y), pixel centres lying at half-integer positions,
// interpolated between the four nearest pixels; positions outside the image take the nearest edge pixel. Transparent
// black for an empty image.
AColor SampleBilinear(const ViewImage& image, float x, float y);
