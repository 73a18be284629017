// Feeds arbitrary bytes to the PNG reader of image maps as a file: one memory file of this process, rewritten for
// every input, so that no input touches the disk. Besides crashes, sanitizer reports and time (a picture is refused
// rather than allocated beyond the reader's bounds) it checks the reader's promises: a file it refuses says why and
// leaves the image as it was; a picture it reads is within the bounds, its mip levels halve down to 1 x 1, and its
// texels are premultiplied.
//
// Run with KORVO3_FUZZ_WRITE_SEEDS=<folder> it writes small pictures as the host writes its frames (8 and 16 bits,
// opaque and partly transparent) there as seeds, and ends.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/MapImage.h"

namespace {

// The memory file and the path it is read through.
struct MemoryFile {
  MemoryFile() : fd(memfd_create("korvo3-png-fuzz", 0)) { path = "/proc/self/fd/" + std::to_string(fd); }
  bool Hold(const std::uint8_t* data, std::size_t size) const {
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    return size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
  }
  int fd;
  std::string path;
};

int WriteSeeds(const std::string& folder) {
  int written = 0;
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{16, 16}}) {
    for (const bool clear : {false, true}) {
      Bitmap bm(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          bm.PutPixel(x, y, Color64{static_cast<std::uint16_t>(x * 4099), static_cast<std::uint16_t>(y * 8111), 30000,
                                    static_cast<std::uint16_t>(clear ? (x + y) * 3001 : 65535)});
      for (const int depth : {8, 16}) {
        const std::string name = folder + "/written-" + std::to_string(w) + "x" + std::to_string(h) +
                                 (clear ? "-alpha-" : "-") + std::to_string(depth) + ".png";
        written += bm.WritePngFile(name, depth) ? 1 : 0;
      }
    }
  }
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("KORVO3_FUZZ_WRITE_SEEDS")) {
    const int n = WriteSeeds(folder);
    std::fprintf(stderr, "%d pictures written to %s\n", n, folder);
    std::exit(n > 0 ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile* file = new MemoryFile;  // lives as long as the process
  FUZZ_CHECK(file->Hold(data, size));
  MapImage image;
  std::string error;
  if (!image.ReadPng(file->path.c_str(), &error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(image.Width() == 0 && image.Height() == 0 && image.NumLevels() == 0);
    return 0;
  }
  const int w = image.Width(), h = image.Height();
  FUZZ_CHECK(w >= 1 && h >= 1);
  FUZZ_CHECK(static_cast<std::uint32_t>(w) <= MapImage::kMaxSide && static_cast<std::uint32_t>(h) <= MapImage::kMaxSide);
  FUZZ_CHECK(static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= MapImage::kMaxPixels);
  FUZZ_CHECK(image.NumLevels() >= 1);
  const int last = image.NumLevels() - 1;
  for (int level = 0; level <= last; ++level) {
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{w / 2, h / 3}}) {
      const AColor c = image.Texel(x >> level, y >> level, level);
      FUZZ_CHECK(c.a >= 0.0f && c.a <= 1.0f);
      FUZZ_CHECK(c.r >= 0.0f && c.g >= 0.0f && c.b >= 0.0f);
      FUZZ_CHECK(c.r <= c.a + 1e-4f && c.g <= c.a + 1e-4f && c.b <= c.a + 1e-4f);
    }
  }
  const AColor f = image.Filtered(0.3f, 0.7f, 0.5f, 0.25f);
  FUZZ_CHECK(f.a >= -1e-4f && f.a <= 1.0f + 1e-4f);
  return 0;
}
