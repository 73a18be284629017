// Bitmaps: 16-bit pixels, clamped conversion, row access, and PNG output read back through libpng.
#include "host/sdk/Bitmap.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/sdk/ChunkIO.h"
#include "tests/host/sdk/TestFiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- reading PNG back (libpng's own decoder, as an outside reader) ----

struct DecodedPng {
  // Header fields from the PNG's IHDR; colorType starts at -1 so an image whose header was never
  // read matches no real colour type.
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = -1;
  std::vector<std::uint16_t> samples;  // RGBA per pixel, as stored (8-bit values stay 0..255)
  // One row as libpng delivers it, reused for every row: 4 samples of 1 or 2 bytes per pixel.
  Bytes row;
};

// Read cursor over an in-memory PNG: at is the offset of the next unread byte.
struct PngReader {
  const Bytes* bytes = nullptr;
  std::size_t at = 0;
};

// libpng's read callback. A request past the end calls png_error, which jumps back to the setjmp
// in DecodePng, so a truncated stream makes decoding fail rather than read past the vector.
void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (reader->at + n > reader->bytes->size()) png_error(png, "truncated");
  std::memcpy(out, reader->bytes->data() + reader->at, n);
  reader->at += n;
}

// Only RGBA images get samples; other colour types return with samples empty, and the tests check
// colorType first.
void DecodeRows(png_structp png, png_infop info, DecodedPng& img) {
  png_read_info(png, info);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  img.bitDepth = png_get_bit_depth(png, info);
  img.colorType = png_get_color_type(png, info);
  if (img.colorType != PNG_COLOR_TYPE_RGB_ALPHA) return;
  const int bytesPerSample = img.bitDepth / 8;
  img.row.resize(static_cast<std::size_t>(img.width) * 4 * bytesPerSample);
  for (int y = 0; y < img.height; ++y) {
    png_read_row(png, img.row.data(), nullptr);
    for (std::size_t i = 0; i < static_cast<std::size_t>(img.width) * 4; ++i) {
      // 16-bit PNG samples are stored high byte first: bytes 0x30, 0x39 become 0x3039 = 12345.
      img.samples.push_back(bytesPerSample == 1 ? img.row[i]
                                                : static_cast<std::uint16_t>(img.row[2 * i] << 8 | img.row[2 * i + 1]));
    }
  }
  // Reads the chunks after the image data, so a bad trailer also fails the decode.
  png_read_end(png, nullptr);
}

bool DecodePng(const Bytes& bytes, DecodedPng& img) {
  PngReader reader{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) return false;
  // setjmp is armed before any call that can fail; every libpng error returns here with a nonzero
  // value, frees both structs and reports false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadBytes);
  DecodeRows(png, info, img);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The chunk types of a PNG stream, in order.
std::vector<std::string> ChunkTypes(const Bytes& bytes) {
  std::vector<std::string> types;
  // Skips the 8-byte PNG signature.
  std::size_t at = 8;
  while (at + 8 <= bytes.size()) {
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so the
    // next chunk starts 12 + length bytes further on.
    const std::size_t length =
        static_cast<std::size_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    at += 12 + length;
  }
  return types;
}

Bytes Encode(const Bitmap& bm, int bitDepth) {
  MemorySink sink;
  // Starting with a non-empty error shows that a successful WritePng clears it.
  std::string error = "stale";
  EXPECT_TRUE(bm.WritePng(sink, bitDepth, &error)) << error;
  EXPECT_EQ(error, "");
  return sink.Bytes();
}

using testfiles::FailingSink;

// ---- tests ----

TEST(BitmapTest, FloatColoursAreClampedNeverWrapped) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    std::uint16_t out;
  };
  // Conversion scales by 65535 and rounds: 0.5 gives 32767.5, which rounds to 32768, and 1/65535
  // gives exactly 1; values below 0 and NaN give 0, and values above 1 give 65535.
  const Case cases[] = {
      {0.0f, 0},
      {1.0f, 65535},
      {0.5f, 32768},
      {1.0f / 65535.0f, 1},
      {-0.25f, 0},
      {1.5f, 65535},
      {2.0f, 65535},  // wrapping would give 65534 for 2
      {-inf, 0},
      {inf, 65535},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const Color64 p = Bitmap::ToColor64(AColor(c.in, c.in, c.in, c.in));
    EXPECT_EQ(p, (Color64{c.out, c.out, c.out, c.out}));
  }
  // The reverse divides by 65535: 13107 / 65535 is 0.2 and 32768 / 65535 is about 0.500008.
  const AColor back = Bitmap::ToAColor(Color64{65535, 0, 32768, 13107});
  EXPECT_EQ(back.r, 1.0f);
  EXPECT_EQ(back.g, 0.0f);
  EXPECT_NEAR(back.b, 0.5f, 1e-5f);
  EXPECT_NEAR(back.a, 0.2f, 1e-6f);

  Bitmap bm(2, 2);
  // Each channel is clamped separately: 3 gives 65535, -1 gives 0, and 0.25 gives 16383.75, which
  // rounds to 16384.
  bm.PutColor(1, 1, AColor(3.0f, -1.0f, 0.25f, 1.0f));
  EXPECT_EQ(bm.GetPixel(1, 1), (Color64{65535, 0, 16384, 65535}));
}

TEST(BitmapTest, SizeAndPixelAccessAreChecked) {
  // A default bitmap is 0 by 0: reads give transparent black, and writes are dropped.
  Bitmap bm;
  EXPECT_EQ(bm.Width(), 0);
  EXPECT_EQ(bm.GetPixel(0, 0), Color64());
  bm.PutPixel(0, 0, Color64{1, 2, 3, 4});  // nothing to write into

  ASSERT_TRUE(bm.Allocate(4, 3));
  const Color64 red{65535, 0, 0, 65535};
  bm.PutPixel(3, 2, red);
  EXPECT_EQ(bm.GetPixel(3, 2), red);
  const std::pair<int, int> outside[] = {{4, 0}, {0, 3}, {-1, 0}, {0, -1}};
  for (auto [x, y] : outside) {
    bm.PutPixel(x, y, red);
    EXPECT_EQ(bm.GetPixel(x, y), Color64()) << x << ", " << y;
  }

  // A zero or negative side, or a side above kMaxSize, is refused and leaves the current pixels as
  // they were.
  const std::pair<int, int> refused[] = {{0, 3}, {3, -1}, {Bitmap::kMaxSize + 1, 1}};
  for (auto [w, h] : refused) {
    EXPECT_FALSE(bm.Allocate(w, h)) << w << " x " << h;
    EXPECT_EQ(bm.Width(), 4);
    EXPECT_EQ(bm.GetPixel(3, 2), red) << "a refused size keeps the image";
  }
  ASSERT_TRUE(bm.Allocate(2, 2));
  EXPECT_EQ(bm.GetPixel(1, 1), Color64()) << "a new size starts transparent black";
}

TEST(BitmapTest, RowsAreClippedToTheImage) {
  Bitmap bm(4, 2);
  const Color64 row[5] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
  // Returns the number of pixels written. Starting at column -2 skips the first two source
  // entries, so column 0 gets row[2] (r = 3) and column 2 gets row[4] (r = 5).
  EXPECT_EQ(bm.WriteRow64(1, -2, 5, row), 3);  // columns -2..2: only 0..2 exist
  EXPECT_EQ(bm.GetPixel(0, 1).r, 3);
  EXPECT_EQ(bm.GetPixel(2, 1).r, 5);
  EXPECT_EQ(bm.GetPixel(3, 1).r, 0);
  EXPECT_EQ(bm.WriteRow64(0, 2, 5, row), 2);  // columns 2..6: only 2..3 exist
  EXPECT_EQ(bm.GetPixel(3, 0).r, 2);
  // Nothing is written for row 2 of a 2-row image, for a start at column 4 of a 4-wide image, or
  // for a null source.
  EXPECT_EQ(bm.WriteRow64(2, 0, 4, row), 0);
  EXPECT_EQ(bm.WriteRow64(0, 4, 1, row), 0);
  EXPECT_EQ(bm.WriteRow64(0, 0, 1, nullptr), 0);

  Color64 out[6] = {};
  // Reading mirrors writing: from column -1, out[0] is left alone, out[1..4] get columns 0..3, and
  // out[5] is not touched either.
  EXPECT_EQ(bm.ReadRow64(1, -1, 6, out), 4);
  EXPECT_EQ(out[0], Color64()) << "outside the image: left as it was";
  EXPECT_EQ(out[1].r, 3);
  EXPECT_EQ(out[3].r, 5);
  EXPECT_EQ(out[4].r, 0);

  bm.Fill(Color64{7, 7, 7, 7});
  EXPECT_EQ(bm.GetPixel(3, 1), (Color64{7, 7, 7, 7}));
}

TEST(BitmapTest, PngRoundTripsOpaquePixelsExactly) {
  Bitmap bm(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // The largest factor is 40*2 + 70*1 + 3 = 153, so every sample is 257 times a byte and
      // survives 8-bit output exactly.
      const auto v = static_cast<std::uint16_t>(257 * (40 * x + 70 * y + 3));  // exact in 8 bits too
      bm.PutPixel(x, y,
                  Color64{v, static_cast<std::uint16_t>(65535 - v), static_cast<std::uint16_t>(v / 257 * 257), 65535});
    }
  }
  // At 8 bits, 12345 / 257 ≈ 48.03 gives 48, 54321 / 257 ≈ 211.4 gives 211, and 1 gives 0.
  bm.PutPixel(2, 1, Color64{12345, 54321, 1, 65535});  // not a multiple of 257: only 16 bits keep it

  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const Bytes png = Encode(bm, depth);
    DecodedPng img;
    ASSERT_TRUE(DecodePng(png, img));
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.bitDepth, depth);
    ASSERT_EQ(img.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const Color64 p = bm.GetPixel(x, y);
        const std::uint16_t* s = &img.samples[static_cast<std::size_t>(y * 3 + x) * 4];
        const Color64 got =
            depth == 16 ? Color64{s[0], s[1], s[2], s[3]}
                        : Color64{static_cast<std::uint16_t>(s[0] * 257), static_cast<std::uint16_t>(s[1] * 257),
                                  static_cast<std::uint16_t>(s[2] * 257), static_cast<std::uint16_t>(s[3] * 257)};
        if (depth == 8 && x == 2 && y == 1) {
          EXPECT_EQ((std::vector<int>{s[0], s[1], s[2]}), (std::vector<int>{48, 211, 0}));  // 12345 / 257 rounded
          continue;
        }
        EXPECT_EQ(got, p) << x << ", " << y;
      }
    }
    EXPECT_EQ((ChunkTypes(png)), (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << "no time, text or other chunk";
    // Encoding is deterministic: the same bitmap gives identical bytes.
    EXPECT_EQ(Encode(bm, depth), png) << "the same pixels give the same bytes";
  }
}

// Pixels are premultiplied by default, and the file gets straight colour. For example, red 16384
// under alpha 32768 gives 16384 * 65535 / 32768 ≈ 32767.5, so 32768, which is 128 at 8 bits. Alpha
// 0 gives all-zero samples, and green 100 under alpha 13107 (= 65535 / 5) gives 500, or 2 at 8
// bits.
TEST(BitmapTest, PngHoldsStraightColour) {
  Bitmap bm(3, 1);
  bm.PutPixel(0, 0, Color64{16384, 0, 8192, 32768});  // half-covered (0.5, 0, 0.25)
  bm.PutPixel(1, 0, Color64{900, 900, 900, 0});       // fully transparent: its colour means nothing
  bm.PutPixel(2, 0, Color64{65535, 100, 0, 13107});   // colour above alpha (out of gamut): clamped at 1
  struct Case {
    int depth;
    std::vector<int> samples;
  };
  const Case cases[] = {
      {16, {32768, 0, 16384, 32768, 0, 0, 0, 0, 65535, 500, 0, 13107}},
      {8, {128, 0, 64, 128, 0, 0, 0, 0, 255, 2, 0, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    DecodedPng img;
    ASSERT_TRUE(DecodePng(Encode(bm, c.depth), img));
    EXPECT_EQ(std::vector<int>(img.samples.begin(), img.samples.end()), c.samples);
  }
}

TEST(BitmapTest, PngOfColourOverABackgroundKeepsItsColourAndItsMatte) {
  // Lines laid over a pale background: the colour channels already hold the mix, alpha only the lines' coverage.
  Bitmap bm(3, 1);
  // With the flag off, channels are written as stored, and colour under alpha 0 is kept: 62258 /
  // 257 ≈ 242.2 gives 242, and 40000 / 257 ≈ 155.6 gives 156.
  bm.SetPremultiplied(false);
  bm.PutPixel(0, 0, Color64{65535, 62258, 55705, 0});  // the background alone
  bm.PutPixel(1, 0, Color64{40000, 20000, 10000, 32768});
  bm.PutPixel(2, 0, Color64{6554, 13107, 52428, 65535});
  Bitmap copy = bm;
  EXPECT_FALSE(copy.IsPremultiplied()) << "a copy keeps the flag";
  DecodedPng img;
  ASSERT_TRUE(DecodePng(Encode(copy, 8), img));
  EXPECT_EQ(std::vector<int>(img.samples.begin(), img.samples.end()),
            (std::vector<int>{255, 242, 217, 0, 156, 78, 39, 128, 26, 51, 204, 255}));
  DecodedPng deep;
  ASSERT_TRUE(DecodePng(Encode(copy, 16), deep));
  EXPECT_EQ(std::vector<int>(deep.samples.begin(), deep.samples.begin() + 8),
            (std::vector<int>{65535, 62258, 55705, 0, 40000, 20000, 10000, 32768}));
}

// Pixels of every kind for an 8-bit file: alpha 0 under colour, alphas that round to 0 or 1 at 8 bits, partial
// and full cover, colour above alpha; the rest pseudo-random.
Bitmap VariedPixels(int w, int h, bool premultiplied, bool eightBits) {
  Bitmap bm;
  EXPECT_TRUE(eightBits ? bm.AllocateAtEightBits(w, h) : bm.Allocate(w, h));
  bm.SetPremultiplied(premultiplied);
  // The first 40 pixels cycle through these alphas; 128 / 257 rounds to 0 at 8 bits, while 129 /
  // 257 rounds to 1.
  const std::uint16_t alphas[] = {0, 1, 100, 128, 129, 257, 300, 32768, 65534, 65535};
  std::uint32_t seed = 12345;
  // A linear congruential generator with 32-bit wraparound and a fixed seed, taking the high 16
  // bits, so every call builds the same pixels.
  auto next = [&] { return static_cast<std::uint16_t>((seed = seed * 1664525u + 1013904223u) >> 16); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      const std::uint16_t a = i < 40 ? alphas[i % 10] : next();
      const Color64 c{next(), next(), next(), a};
      if (eightBits) {
        // StorePixel keeps the image at 8 bits per channel, while PutPixel widens it, as the test
        // below checks.
        bm.StorePixel(x, y, c);
      } else {
        bm.PutPixel(x, y, c);
      }
    }
  }
  return bm;
}

// The decoded 8-bit samples of two images, pixel by pixel, leaving out those skip names.
void ExpectSameEightBitFile(const Bitmap& a, const Bitmap& b, const std::function<bool(int pixel)>& skip) {
  DecodedPng da, db;
  ASSERT_TRUE(DecodePng(Encode(a, 8), da));
  ASSERT_TRUE(DecodePng(Encode(b, 8), db));
  ASSERT_EQ(da.samples.size(), db.samples.size());
  // Steps one pixel (four samples) at a time.
  for (std::size_t p = 0; p * 4 < da.samples.size(); ++p) {
    if (skip(static_cast<int>(p))) continue;
    for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(da.samples[p * 4 + k], db.samples[p * 4 + k]) << "pixel " << p;
  }
}

TEST(BitmapTest, AnImageKeptAtEightBitsWritesTheFileItsSixteenBitPixelsWouldAndWidensWhenDrawnInto) {
  constexpr int w = 37, h = 23;
  for (const bool premultiplied : {true, false}) {
    SCOPED_TRACE(premultiplied ? "premultiplied" : "over a background");
    const Bitmap wide = VariedPixels(w, h, premultiplied, false);
    Bitmap narrow = VariedPixels(w, h, premultiplied, true);
    EXPECT_TRUE(narrow.KeptAtEightBits());
    EXPECT_EQ(narrow.PixelBytes(), std::size_t{w * h * 4});
    EXPECT_EQ(wide.PixelBytes(), std::size_t{w * h * 8});
    // Storing at 8 bits loses nothing that an 8-bit file would keep.
    EXPECT_EQ(Encode(narrow, 8), Encode(wide, 8)) << "the same file, byte for byte";

    // What reads give packs back to the same file; only colour under an alpha of 0 is not kept.
    DecodedPng file;
    ASSERT_TRUE(DecodePng(Encode(wide, 8), file));
    // Pixels whose 8-bit alpha is 0: premultiplied storage cannot give back their colour, so they
    // are skipped; over a background their colour is kept, so nothing is skipped.
    auto transparent = [&](int p) { return file.samples[static_cast<std::size_t>(p) * 4 + 3] == 0; };
    Bitmap read(w, h);
    read.SetPremultiplied(premultiplied);
    std::vector<Color64> row(w);
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(narrow.ReadRow64(y, 0, w, row.data()), w);
      EXPECT_EQ(row[5], narrow.GetPixel(5, y));
      read.WriteRow64(y, 0, w, row.data());
    }
    ExpectSameEightBitFile(read, wide, premultiplied ? std::function<bool(int)>(transparent) : [](int) { return false; });

    // Drawing into it widens it first: the pixel drawn is exact, the others keep what they read as.
    const Color64 drawn{1000, 2000, 3000, 4000};
    // One write widens the whole image to 8 bytes a pixel, and every other pixel keeps the value
    // that reading gave for it.
    narrow.PutPixel(3, 2, drawn);
    EXPECT_FALSE(narrow.KeptAtEightBits());
    EXPECT_EQ(narrow.PixelBytes(), std::size_t{w * h * 8});
    EXPECT_EQ(narrow.GetPixel(3, 2), drawn);
    read.PutPixel(3, 2, drawn);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ASSERT_EQ(narrow.GetPixel(x, y), read.GetPixel(x, y)) << x << ", " << y;
    }
  }

  // Every other write widens too; changing the flag widens only pixels made under the old one.
  const Color64 grey{30000, 30000, 30000, 65535};
  // Fill, PutColor and WriteRow64 each put grey at (1,1); only Fill also overwrites (0,0), and
  // changing the flag widens the image because (0,0) was stored under the old flag.
  std::vector<std::function<void(Bitmap&)>> writes = {
      [&](Bitmap& bm) { bm.Fill(grey); },
      [&](Bitmap& bm) { bm.PutColor(1, 1, Bitmap::ToAColor(grey)); },
      [&](Bitmap& bm) { bm.WriteRow64(1, 1, 1, &grey); },
      [&](Bitmap& bm) { bm.SetPremultiplied(false); },
  };
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap bm;
    ASSERT_TRUE(bm.AllocateAtEightBits(4, 3));
    bm.StorePixel(0, 0, Color64{65535, 0, 0, 65535});
    writes[i](bm);
    EXPECT_FALSE(bm.KeptAtEightBits());
    EXPECT_EQ(bm.GetPixel(1, 1), i < 3 ? grey : Color64{});
    EXPECT_EQ(bm.GetPixel(0, 0), i == 0 ? grey : Color64({65535, 0, 0, 65535}));
  }
  Bitmap blank;
  ASSERT_TRUE(blank.AllocateAtEightBits(4, 3));
  blank.SetPremultiplied(false);
  // Changing the flag on an image of transparent black only leaves it at 8 bits.
  EXPECT_TRUE(blank.KeptAtEightBits()) << "it holds transparent black only";
  blank.StorePixel(9, 9, grey);  // outside: nothing
  EXPECT_EQ(blank.GetPixel(3, 2), Color64{});
}

class BitmapFileTest : public testfiles::TempDirTest {};

TEST_F(BitmapFileTest, WritesTheFileAndAFailedWriteLeavesTheOldOne) {
  Bitmap bm(5, 4);
  bm.Fill(Color64{65535, 32768, 0, 65535});
  const auto path = dir / "frame.png";
  std::string error;
  ASSERT_TRUE(bm.WritePngFile(path.string(), 16, &error)) << error;
  DecodedPng img;
  ASSERT_TRUE(DecodePng(FileBytes(path), img));
  EXPECT_EQ(img.width, 5);
  // Sample 1 is green, 32768 as written at 16 bits.
  EXPECT_EQ(img.samples[1], 32768);

  const Bytes old = {'o', 'l', 'd'};
  const Bitmap empty;
  struct Case {
    const char* name;
    std::function<bool(std::string*)> write;
  };
  // Each case fails in its own way. Afterwards the file must still hold the three old bytes and be
  // the only entry, so a failed write never replaces the file and leaves nothing behind.
  const Case cases[] = {
      {"the disk fills part way",
       [&](std::string* e) {
         FileSink file(path.string());
         FailingSink sink(file, 40);
         return bm.WritePng(sink, 8, e);
       }},
      {"the disk is full at once",
       [&](std::string* e) {
         FileSink file(path.string());
         FailingSink sink(file, 0);
         return bm.WritePng(sink, 16, e);
       }},
      {"an empty image", [&](std::string* e) { return empty.WritePngFile(path.string(), 8, e); }},
      {"an unknown bit depth", [&](std::string* e) { return bm.WritePngFile(path.string(), 12, e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the old bytes first, so every case starts from the same file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 3);
    std::string why;
    EXPECT_FALSE(c.write(&why));
    EXPECT_NE(why, "");
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"frame.png"}) << "no temporary file is left";
  }

  // A missing parent directory fails the write, and the error text names the path.
  EXPECT_FALSE(bm.WritePngFile((dir / "missing" / "frame.png").string(), 8, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
