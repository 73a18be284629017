#pragma once
// MapImage: a picture read from a PNG file for a texture map to look up, with its mip levels. Texels read as
// 16-bit premultiplied RGBA (8-bit files are widened exactly: 8-bit value k reads back as k / 255). An 8-bit file's
// own level keeps the file's 8-bit RGBA, 4 bytes a pixel, and is premultiplied as it is read: a lookup gives
// the same value a widened copy would, in half the memory. Mip levels, averages that need the 16 bits, are 16-bit
// premultiplied. Grey, palette and alpha-less files are expanded to RGBA (opaque where the file has no alpha);
// colour values are used as stored, without gamma conversion.
//
// Lookups take map coordinates (u, v) in [0, 1] with v = 0 at the picture's bottom row, so the centre of texel
// (x, y) — column x from the left, row y from the top — is u = (x + 0.5) / width, v = 1 - (y + 0.5) / height.
// Outside the picture the edge texels continue. A MapImage does not change after it is read, so lookups may run
// on any number of threads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk/Color.h"

class MapImage {
 public:
  // Pictures beyond these are refused rather than allocated.
  static constexpr std::uint32_t kMaxSide = 65535;
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

  // Reads the file; on failure returns false with a message in *error and leaves this image as it was.
  bool ReadPng(const char* path, std::string* error);

  // The picture of a file, decoded once for every map in the process that reads the same file while it stays the
  // same (its identity on disk, size and modification time): six maps of one picture hold one copy. The copy goes
  // when the last map lets it go; a file that changed on disk is decoded afresh. Null with the reason in *error
  // when the file cannot be read. Safe to call from any thread.
  static std::shared_ptr<const MapImage> Shared(const std::string& path, std::string* error);

  int Width() const { return levels_.empty() ? 0 : levels_[0].width; }
  int Height() const { return levels_.empty() ? 0 : levels_[0].height; }
  int NumLevels() const { return static_cast<int>(levels_.size()); }

  // The premultiplied colour of texel (x, y) of a level (coordinates clamped into it); black without a picture.
  AColor Texel(int x, int y, int level = 0) const;
  // The texel the point falls in.
  AColor Nearest(float u, float v) const;
  // Bilinear interpolation between the four texel centres around the point, on level 0.
  AColor Bilinear(float u, float v) const { return BilinearAt(u, v, 0); }
  // Averaged over a footprint of du x dv map units: bilinear within the two mip levels whose texel size brackets
  // the footprint, blended between them (a footprint up to one texel is plain bilinear).
  AColor Filtered(float u, float v, float du, float dv) const;

  // Bytes the decoded picture holds, mip levels included.
  std::size_t MemoryBytes() const;

 private:
  struct Level {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> rgba;  // premultiplied, row 0 at the top; empty for level 0 of an 8-bit file
  };
  AColor BilinearAt(float u, float v, int level) const;
  // The premultiplied 16-bit RGBA of texel (x, y) of a level, coordinates inside it.
  void Texel16(const Level& l, int x, int y, std::uint16_t out[4]) const;
  void BuildMips();

  std::vector<Level> levels_;
  std::vector<std::uint8_t> straight8_;  // level 0 of an 8-bit file: its RGBA as stored, not premultiplied
};
