// ViewImage: a rendered view kept in tiles that take the bits their colours need gives back every pixel exactly as
// the bitmap held it, whatever the number of colours in a tile (one, two, four, sixteen, 256, more, spread over a few
// bits of each channel or over all of them, a few hundred spread over a few bits), at the clipped tiles of the right
// and bottom edges, and from a bitmap kept at 8 bits; and it takes far less than the bitmap where a view is mostly
// empty or flat, or a smooth noise.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "host/sdk/Bitmap.h"
#include "host/sdk/MapViewImages.h"

namespace {

// A bitmap of w x h whose pixel (x, y) is colour(x, y).
Bitmap Painted(int w, int h, const std::function<Color64(int, int)>& colour) {
  Bitmap bm(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bm.PutPixel(x, y, colour(x, y));
  return bm;
}

// The n-th of a run of colours that differ in every channel, none transparent black.
Color64 Shade(std::uint32_t n) {
  return Color64{static_cast<std::uint16_t>(n * 257u + 1u), static_cast<std::uint16_t>(n * 131u + 7u),
                 static_cast<std::uint16_t>(65535u - n), static_cast<std::uint16_t>(40000u + n)};
}

// The n-th of 200 colours spread over 8 bits of red, green and blue (a smooth noise seen through a toon material).
Color64 FewColoursSpread(std::uint32_t n) {
  return Color64{static_cast<std::uint16_t>(20000 + (n * 97) % 256), static_cast<std::uint16_t>(30000 + (n * 53) % 251),
                 static_cast<std::uint16_t>(40000 + (n * 31) % 241), 65535};
}

TEST(ViewImageTest, KeepsEveryPixelExactlyWhateverTheColoursOfItsTiles) {
  std::mt19937 random(7);
  auto noise = [&](int, int) {
    return Color64{static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                   static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random())};
  };
  struct Case {
    const char* name;
    int w, h;
    std::function<Color64(int, int)> colour;
  };
  const Case cases[] = {
      {"empty", 70, 45, [](int, int) { return Color64{}; }},
      {"one colour", 64, 64, [](int, int) { return Shade(3); }},
      {"two colours", 70, 45, [](int x, int y) { return Shade(static_cast<std::uint32_t>((x + y) % 2)); }},
      {"four colours", 70, 45, [](int x, int y) { return Shade(static_cast<std::uint32_t>((x * 3 + y) % 4)); }},
      {"sixteen colours", 70, 45, [](int x, int y) { return Shade(static_cast<std::uint32_t>((x * 5 + y * 3) % 16)); }},
      {"seventeen colours", 70, 45, [](int x, int y) { return Shade(static_cast<std::uint32_t>((x + y * 7) % 17)); }},
      {"256 colours", 96, 64, [](int x, int y) { return Shade(static_cast<std::uint32_t>((x + y * 32) % 256)); }},
      {"257 colours", 96, 64, [](int x, int y) { return Shade(static_cast<std::uint32_t>((x + y * 32) % 257)); }},
      {"colours differing in one channel only", 40, 40,
       [](int x, int y) { return Color64{100, 200, 300, static_cast<std::uint16_t>(400 + (x + y) % 3)}; }},
      {"noise", 70, 45, noise},
      // Many colours close together: each channel spread over a few bits, one of them flat.
      {"smooth noise", 70, 45, [&](int x, int y) {
         return Color64{static_cast<std::uint16_t>(30000 + random() % 700), static_cast<std::uint16_t>(12345 + (x * y) % 300),
                        static_cast<std::uint16_t>(65535 - random() % 2), 65535};
       }},
      // Offsets of the widest kind kept (three channels of 16 bits and one of 9), wider than that, and of
      // every width side by side.
      {"wide offsets", 70, 45, [&](int, int) {
         return Color64{static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                        static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(1000 + random() % 512)};
       }},
      {"offsets a bit too wide", 70, 45, [&](int, int) {
         return Color64{static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                        static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(1000 + random() % 2048)};
       }},
      // A couple of hundred colours spread over a few bits of three channels: indices into colours kept as offsets.
      {"colours spread over a few bits", 70, 45, [&](int, int) { return FewColoursSpread(random() % 200); }},
      {"offsets of every width", 96, 96, [&](int x, int y) {
         const unsigned bits = static_cast<unsigned>((x / 32 + 3 * (y / 32)) % 9) * 2u;
         const auto part = [&](unsigned b) { return static_cast<std::uint16_t>(b == 0 ? 0 : random() & ((1u << b) - 1u)); };
         return Color64{part(bits), static_cast<std::uint16_t>(65535 - part(16 - bits)), part(bits / 2 + 1), part(bits)};
       }},
      {"one pixel", 1, 1, [](int, int) { return Shade(9); }},
      {"a column", 1, 100, [](int, int y) { return Shade(static_cast<std::uint32_t>(y % 5)); }},
      // Tiles of every kind side by side: an empty quarter, a flat one, an edge of a few colours, noise.
      {"mixed", 100, 77, [&](int x, int y) {
         if (x < 50 && y < 40) return Color64{};
         if (x >= 50 && y < 40) return Shade(1);
         if (y < 60) return Shade(static_cast<std::uint32_t>(x > y ? 2 : 4));
         return noise(x, y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap bm = Painted(c.w, c.h, c.colour);
    ViewImage kept;
    ASSERT_TRUE(kept.Keep(bm));
    ASSERT_EQ(kept.Width(), c.w);
    ASSERT_EQ(kept.Height(), c.h);
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) wrong += kept.GetPixel(x, y) == bm.GetPixel(x, y) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{c.w, 0}, std::pair{0, c.h}})
      EXPECT_EQ(kept.GetPixel(x, y), Color64{}) << "outside at " << x << ", " << y;
    const Bitmap back = kept.ToBitmap();
    ASSERT_EQ(back.Width(), c.w);
    EXPECT_EQ(back.GetPixel(c.w - 1, c.h - 1), bm.GetPixel(c.w - 1, c.h - 1));
  }
}

TEST(ViewImageTest, AViewOfEmptySpaceAndFlatAreasTakesAFractionOfItsBitmap) {
  // A 512 x 512 view: nothing above, a flat floor below with an object of a few shades on it, antialiased at its
  // rim (a ring of many colours).
  const Bitmap bm = Painted(512, 512, [](int x, int y) {
    const int dx = x - 256, dy = y - 300;
    const int d2 = dx * dx + dy * dy;
    if (d2 < 80 * 80) return Shade(static_cast<std::uint32_t>(y / 40));
    if (d2 < 82 * 82) return Shade(static_cast<std::uint32_t>(100 + (d2 % 150)));
    return y < 256 ? Color64{} : Shade(200);
  });
  ViewImage kept;
  ASSERT_TRUE(kept.Keep(bm));
  EXPECT_LT(kept.PixelBytes(), bm.PixelBytes() / 10);
  // Noise over every bit of every channel keeps every pixel as it is; noise over two channels takes their bits,
  // a smooth noise (a few hundred values a channel over a tile, 9 bits of 16) well under half the bitmap, and a
  // few hundred colours a fifth of it.
  std::mt19937 random(3);
  const auto random16 = [&] { return static_cast<std::uint16_t>(random()); };
  const Bitmap noise = Painted(100, 100, [&](int, int) { return Color64{random16(), random16(), random16(), random16()}; });
  ASSERT_TRUE(kept.Keep(noise));
  EXPECT_GE(kept.PixelBytes(), noise.PixelBytes());
  EXPECT_EQ(kept.GetPixel(99, 99), noise.GetPixel(99, 99));
  const Bitmap twoChannels = Painted(128, 128, [&](int, int) { return Color64{random16(), 1, 2, random16()}; });
  ASSERT_TRUE(kept.Keep(twoChannels));
  EXPECT_LE(kept.PixelBytes(), twoChannels.PixelBytes() * 51 / 100);
  EXPECT_EQ(kept.GetPixel(127, 127), twoChannels.GetPixel(127, 127));
  const Bitmap smooth = Painted(256, 256, [&](int x, int y) {
    const auto wave = [&](int base, int k) {
      return static_cast<std::uint16_t>(base + static_cast<int>(200.0 * std::sin((x + k * y) * 0.05)) + random() % 64);
    };
    return Color64{wave(20000, 1), wave(30000, 2), wave(40000, 3), 65535};
  });
  ASSERT_TRUE(kept.Keep(smooth));
  EXPECT_LE(kept.PixelBytes(), smooth.PixelBytes() * 45 / 100);
  EXPECT_EQ(kept.GetPixel(200, 100), smooth.GetPixel(200, 100));
  // A couple of hundred colours 24 bits apart a tile: an index a pixel and the colours at 3 bytes each.
  const Bitmap spread = Painted(128, 128, [&](int, int) { return FewColoursSpread(random() % 200); });
  ASSERT_TRUE(kept.Keep(spread));
  EXPECT_LE(kept.PixelBytes(), spread.PixelBytes() * 21 / 100);
  EXPECT_EQ(kept.GetPixel(127, 0), spread.GetPixel(127, 0));
}

TEST(ViewImageTest, AViewKeptAtEightBitsComesBackAsItsBitmapReadsIt) {
  Bitmap bm;
  ASSERT_TRUE(bm.AllocateAtEightBits(40, 33));
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 40; ++x)
      bm.StorePixel(x, y, Color64{static_cast<std::uint16_t>(x * 1000), static_cast<std::uint16_t>(y * 1500), 77,
                                  static_cast<std::uint16_t>(x < 20 ? 65535 : 30000)});
  ASSERT_TRUE(bm.KeptAtEightBits());
  ViewImage kept;
  ASSERT_TRUE(kept.Keep(bm));
  int wrong = 0;
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 40; ++x) wrong += kept.GetPixel(x, y) == bm.GetPixel(x, y) ? 0 : 1;
  EXPECT_EQ(wrong, 0);
  // Keeping an empty bitmap lets go of what was kept.
  ASSERT_TRUE(kept.Keep(Bitmap()));
  EXPECT_EQ(kept.Width(), 0);
  EXPECT_EQ(kept.PixelBytes(), 0u);
}

}  // namespace
