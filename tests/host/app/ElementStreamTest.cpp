// Element images streamed to their files: the file a bitmap of the same pixels writes, whatever the order of the
// tiles and the number of threads; a few bands held at most; and a stream that cannot finish leaves the old file.

#include "host/app/ElementStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "tests/host/sdk/TestFiles.h"

namespace {

constexpr int kTile = Renderer::kTileSize;

// Pixels of every kind a render gives: transparent (with colour left under alpha 0), faint, opaque and random.
std::vector<Color64> Pixels(int width, int height) {
  std::mt19937 random(static_cast<unsigned>(width * 131 + height));
  std::vector<Color64> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto v = [&](unsigned top) { return static_cast<std::uint16_t>(random() % (top + 1)); };
    switch (i % 5) {
      case 0:
        pixels[i] = Color64{v(300), 0, v(300), 0};
        break;
      case 1:
        pixels[i] = Color64{v(200), v(200), v(200), 200};
        break;
      case 2:
        pixels[i] = Color64{v(65535), v(65535), v(65535), 65535};
        break;
      default: {
        const std::uint16_t a = v(65535);
        pixels[i] = Color64{v(a), v(a), v(a), a};
      }
    }
  }
  return pixels;
}

// The tiles of an image, as the renderer cuts it.
struct Tile {
  int x0, y0, w, h;
};

std::vector<Tile> Tiles(int width, int height) {
  std::vector<Tile> tiles;
  for (int y = 0; y < height; y += kTile) {
    for (int x = 0; x < width; x += kTile)
      tiles.push_back({x, y, std::min(kTile, width - x), std::min(kTile, height - y)});
  }
  return tiles;
}

std::vector<Color64> TilePixels(const std::vector<Color64>& image, int width, const Tile& t) {
  std::vector<Color64> out;
  for (int y = t.y0; y < t.y0 + t.h; ++y) {
    for (int x = t.x0; x < t.x0 + t.w; ++x) out.push_back(image[static_cast<std::size_t>(y) * width + x]);
  }
  return out;
}

// Gives a tile as the shading threads do: work while the stream has no room, wait when there is no work.
void Give(ElementStream& stream, const Tile& t, const std::vector<Color64>& pixels) {
  while (!stream.TakeTile(t.x0, t.y0, t.w, t.h, pixels.data())) {
    if (!stream.Work()) stream.WaitForRoom(t.y0);
  }
  stream.Work();
}

class ElementStreamTest : public testfiles::TempDirTest {};

TEST_F(ElementStreamTest, TilesInAnyOrderFromAnyThreadsGiveTheFileABitmapOfThePixelsWrites) {
  struct Case {
    int width, height, depth, threads;
    bool shuffled;  // tiles handed out out of order, as threads that overtake each other would
  };
  const Case cases[] = {
      {75, 140, 8, 1, false}, {75, 140, 8, 4, true}, {75, 140, 16, 4, true},
      {33, 1, 8, 1, false},   {1, 97, 16, 3, true},  {200, 330, 8, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.depth << " bits, " << c.threads
                                    << " threads");
    const std::vector<Color64> image = Pixels(c.width, c.height);
    Bitmap reference;
    ASSERT_TRUE(c.depth == 8 ? reference.AllocateAtEightBits(c.width, c.height)
                             : reference.Allocate(c.width, c.height));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) reference.StorePixel(x, y, image[static_cast<std::size_t>(y) * c.width + x]);
    }
    std::string error;
    ASSERT_TRUE(reference.WritePngFile((dir / "reference.png").string(), c.depth, &error)) << error;

    std::vector<Tile> tiles = Tiles(c.width, c.height);
    if (c.shuffled) {
      // Tiles finish out of order, but less than two bands' worth apart, as tiles handed out in order do: each
      // band's tiles all come before the first of the band kBandsAhead below it.
      std::mt19937 random(7);
      const std::size_t across = static_cast<std::size_t>((c.width + kTile - 1) / kTile);
      std::vector<std::pair<std::size_t, std::size_t>> keyed;
      for (std::size_t i = 0; i < tiles.size(); ++i) keyed.push_back({i + random() % (2 * across), i});
      std::sort(keyed.begin(), keyed.end());
      std::vector<Tile> order;
      for (const auto& k : keyed) order.push_back(tiles[k.second]);
      tiles = order;
    }
    ElementStream stream((dir / "streamed.png").string(), c.width, c.height, c.depth);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i = next++; i < tiles.size(); i = next++)
        Give(stream, tiles[i], TilePixels(image, c.width, tiles[i]));
    };
    std::vector<std::thread> threads;
    for (int k = 1; k < c.threads; ++k) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(stream.Commit(&error)) << error;
    EXPECT_EQ(FileBytes(dir / "streamed.png"), FileBytes(dir / "reference.png"));
    EXPECT_LE(stream.PeakBands(), ElementStream::kBandsAhead);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"reference.png", "streamed.png"})) << "no temporary file is left";
  }
}

TEST_F(ElementStreamTest, ATileTooFarAheadOfTheEncodingWaitsForIt) {
  const int width = 40, height = 6 * kTile;
  const std::vector<Color64> image = Pixels(width, height);
  const std::vector<Tile> tiles = Tiles(width, height);  // two tiles a band
  ElementStream stream((dir / "e.png").string(), width, height, 8);
  auto take = [&](std::size_t i) {
    const std::vector<Color64> p = TilePixels(image, width, tiles[i]);
    return stream.TakeTile(tiles[i].x0, tiles[i].y0, tiles[i].w, tiles[i].h, p.data());
  };
  EXPECT_FALSE(take(6)) << "band 3 while band 0 is not encoded";
  EXPECT_TRUE(take(4));
  EXPECT_TRUE(take(0));
  EXPECT_FALSE(stream.Work()) << "band 0 is not whole";
  EXPECT_TRUE(take(1));
  EXPECT_TRUE(stream.Work());
  EXPECT_FALSE(stream.Work()) << "nothing more is whole";
  EXPECT_TRUE(take(6));
  EXPECT_FALSE(take(8)) << "band 4 while band 1 is not encoded";

  // A tile that waits for room is let go when the render stops; then nothing is refused any more.
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    stream.WaitForRoom(tiles[8].y0);
    released = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(released);
  stream.Abandon();
  waiter.join();
  EXPECT_TRUE(take(10));
  std::string error;
  EXPECT_FALSE(stream.Commit(&error)) << "pixels are missing";
}

TEST_F(ElementStreamTest, AStreamThatCannotFinishLeavesTheOldFileAndSaysWhy) {
  const int width = 50, height = 70;
  const std::vector<Color64> image = Pixels(width, height);
  const std::vector<Tile> tiles = Tiles(width, height);
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  const auto path = dir / "e.png";
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::size_t tilesGiven;
    bool commit;
    const char* says;
  };
  const Case cases[] = {
      {"a tile is missing", path, tiles.size() - 1, true, "rows"},
      {"the frame was dropped", path, 2, false, ""},
      {"its folder is missing", dir / "missing" / "e.png", tiles.size(), true, "missing"},
      {"the old file is read-only", path, tiles.size(), true, "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 3);
    const bool readOnly = std::string(c.says) == "read-only";
    if (readOnly) std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    {
      ElementStream stream(c.path.string(), width, height, 8);
      for (std::size_t i = 0; i < c.tilesGiven; ++i) Give(stream, tiles[i], TilePixels(image, width, tiles[i]));
      if (c.commit) {
        std::string error;
        EXPECT_FALSE(stream.Commit(&error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
      }
    }
    if (readOnly) std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"e.png"}) << "no temporary file is left";
  }
}

}  // namespace
