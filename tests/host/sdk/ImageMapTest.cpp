// The bitmap texture map: PNG files written here with libpng read back exactly at texel centres, filtered
// lookups average, and files that cannot be read give a clear error once and a black map, never a crash.
#include "host/sdk/ImageMap.h"

#include "host/sdk/Hold.h"
#include "tests/host/sdk/MapTestContext.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using maptest::MapTestContext;

// The libpng calls, apart from the caller's objects: a libpng error jumps back here.
bool Encode(png_structp png, png_infop info, std::FILE* f, int width, int height, int colorType, int depth,
            png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// Writes a PNG of the given colour type (RGB, RGBA or grey) and depth (8 or 16) from rows of channel values.
bool WritePng(const std::string& path, int width, int height, int colorType, int depth,
              const std::vector<std::uint16_t>& values) {
  const int channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : (colorType == PNG_COLOR_TYPE_RGB ? 3 : 1);
  const int bytes = depth / 8;
  std::vector<png_byte> data(static_cast<size_t>(width * height * channels * bytes));
  for (size_t i = 0; i < values.size(); ++i) {
    if (bytes == 2) {
      data[2 * i] = static_cast<png_byte>(values[i] >> 8);
      data[2 * i + 1] = static_cast<png_byte>(values[i] & 0xFF);
    } else {
      data[i] = static_cast<png_byte>(values[i]);
    }
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = &data[static_cast<size_t>(y * width * channels * bytes)];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = Encode(png, info, f, width, height, colorType, depth, rows.data());
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

class ImageMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    liveBefore = Animatable::LiveCount();
    dir = testing::TempDir() + "imagemap_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
  }
  void TearDown() override {
    for (const std::string& f : files) std::remove(f.c_str());
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }
  std::string Path(const char* name) {
    files.push_back(dir + name);
    return files.back();
  }
  static void Name(ImageMap& m, const std::string& path) {
    ASSERT_TRUE(
        m.GetParamBlock()->SetValue(m.GetParamBlock()->GetDesc()->FindParamByName("fileName")->id, 0, path.c_str()));
    Interval iv = FOREVER;
    m.Update(0, iv);
  }
  // The map's colour at the centre of texel (x, y) of a width x height picture, through channel 1.
  static AColor AtTexel(ImageMap& m, int x, int y, int width, int height) {
    MapTestContext sc;
    sc.uvw[1] = Point3((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                       1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height), 0.0f);
    return m.EvalColor(sc);
  }
  int liveBefore = 0;
  std::string dir;
  std::vector<std::string> files;
};

TEST_F(ImageMapTest, EightBitRgbaReadsBackExactlyAtTexelCentres) {
  // 4 x 2 texels, row 0 at the top; texel (3, 1) is half transparent.
  std::vector<std::uint16_t> px;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool half = x == 3 && y == 1;
      px.insert(px.end(), {static_cast<std::uint16_t>(10 + 60 * x), static_cast<std::uint16_t>(200 - 90 * y),
                           static_cast<std::uint16_t>(7 * x + 100 * y), static_cast<std::uint16_t>(half ? 51 : 255)});
    }
  }
  const std::string path = Path("rgba8.png");
  ASSERT_TRUE(WritePng(path, 4, 2, PNG_COLOR_TYPE_RGBA, 8, px));
  ImageMap m;
  Name(m, path);
  ASSERT_NE(m.GetImage(), nullptr) << m.LoadError();
  EXPECT_EQ(m.GetImage()->Width(), 4);
  EXPECT_EQ(m.GetImage()->Height(), 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << "texel " << x << ", " << y);
      const AColor c = AtTexel(m, x, y, 4, 2);
      const float r = static_cast<float>(10 + 60 * x) / 255.0f, g = static_cast<float>(200 - 90 * y) / 255.0f,
                  b = static_cast<float>(7 * x + 100 * y) / 255.0f;
      if (x == 3 && y == 1) {
        // Premultiplied by alpha 51/255 = 0.2, kept to 16 bits.
        EXPECT_NEAR(c.a, 0.2f, 1e-7f);
        EXPECT_NEAR(c.r, r * 0.2f, 1.0f / 65535.0f);
        EXPECT_NEAR(c.g, g * 0.2f, 1.0f / 65535.0f);
        EXPECT_NEAR(c.b, b * 0.2f, 1.0f / 65535.0f);
      } else {
        EXPECT_EQ(c, AColor(r, g, b, 1.0f));
      }
    }
  }
  // Halfway between two texel centres of the top row: their mean.
  MapTestContext between;
  between.uvw[1] = Point3(0.25f, 0.75f, 0.0f);
  const AColor mid = m.EvalColor(between);
  EXPECT_NEAR(mid.r, (10.0f + 70.0f) / 2.0f / 255.0f, 1e-6f);
}

TEST_F(ImageMapTest, SixteenBitAndGreyFilesKeepTheirValues) {
  const std::string rgb16 = Path("rgb16.png");
  ASSERT_TRUE(WritePng(rgb16, 2, 1, PNG_COLOR_TYPE_RGB, 16, {12345, 0, 65535, 1, 40000, 300}));
  ImageMap m;
  Name(m, rgb16);
  EXPECT_EQ(AtTexel(m, 0, 0, 2, 1), AColor(12345.0f / 65535.0f, 0.0f, 1.0f, 1.0f));
  EXPECT_EQ(AtTexel(m, 1, 0, 2, 1), AColor(1.0f / 65535.0f, 40000.0f / 65535.0f, 300.0f / 65535.0f, 1.0f));

  const std::string grey = Path("grey8.png");
  ASSERT_TRUE(WritePng(grey, 1, 2, PNG_COLOR_TYPE_GRAY, 8, {64, 192}));
  Name(m, grey);
  EXPECT_EQ(AtTexel(m, 0, 0, 1, 2), AColor(64.0f / 255.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f));
  EXPECT_EQ(AtTexel(m, 0, 1, 1, 2), AColor(192.0f / 255.0f, 192.0f / 255.0f, 192.0f / 255.0f, 1.0f));
}

TEST_F(ImageMapTest, AnEightBitFileKeepsFourBytesAPixelAndSamplesAsItsSixteenBitWidening) {
  // An odd-sized picture with every kind of alpha, written once with 8 bits and once widened exactly to 16
  // (k * 257): both must give the same texel at every mip level and the same filtered lookups, and the 8-bit one
  // must not hold the picture at 16 bits.
  const int w = 37, h = 21;
  std::vector<std::uint16_t> px8, px16;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int a = (x * 37 + y * 11) % 5 == 0 ? 0 : ((x + y) % 3 == 0 ? 255 : (x * 53 + y * 29) % 256);
      for (int v : {(x * 97 + y * 13) % 256, (x * 7 + y * 41) % 256, (x * y) % 256, a}) {
        px8.push_back(static_cast<std::uint16_t>(v));
        px16.push_back(static_cast<std::uint16_t>(v * 257));
      }
    }
  }
  const std::string p8 = Path("wide8.png"), p16 = Path("wide16.png");
  ASSERT_TRUE(WritePng(p8, w, h, PNG_COLOR_TYPE_RGBA, 8, px8));
  ASSERT_TRUE(WritePng(p16, w, h, PNG_COLOR_TYPE_RGBA, 16, px16));
  MapImage eight, sixteen;
  std::string error;
  ASSERT_TRUE(eight.ReadPng(p8.c_str(), &error)) << error;
  ASSERT_TRUE(sixteen.ReadPng(p16.c_str(), &error)) << error;
  ASSERT_EQ(eight.NumLevels(), sixteen.NumLevels());
  ASSERT_GT(eight.NumLevels(), 4);
  int differ = 0;
  for (int level = 0; level < eight.NumLevels(); ++level) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) differ += !(eight.Texel(x, y, level) == sixteen.Texel(x, y, level));
    }
  }
  for (float u = -0.1f; u < 1.1f; u += 0.037f) {
    for (float v = -0.1f; v < 1.1f; v += 0.041f) {
      differ += !(eight.Filtered(u, v, 0.13f, 0.07f) == sixteen.Filtered(u, v, 0.13f, 0.07f));
      differ += !(eight.Bilinear(u, v) == sixteen.Bilinear(u, v));
    }
  }
  EXPECT_EQ(differ, 0);

  // 4 bytes a pixel for the file's own level, 16-bit mips (about a third of the pixels at 8 bytes) on top; the
  // 16-bit file keeps 8 for its own.
  const double pixels = static_cast<double>(w) * h;
  EXPECT_LT(static_cast<double>(eight.MemoryBytes()) / pixels, 8.0);
  EXPECT_GT(static_cast<double>(sixteen.MemoryBytes()) / pixels, 10.0);
}

TEST_F(ImageMapTest, WideFootprintsAverageAndNearestLookupsDoNot) {
  // Grey values 0, 40, ..., 280 (clamped to 255 at the end) in a 4 x 2 picture.
  std::vector<std::uint16_t> px = {0, 40, 80, 120, 160, 200, 240, 255};
  const std::string path = Path("grey_ramp.png");
  ASSERT_TRUE(WritePng(path, 4, 2, PNG_COLOR_TYPE_GRAY, 8, px));
  ImageMap m;
  Name(m, path);
  float mean = 0.0f;
  for (std::uint16_t v : px) mean += static_cast<float>(v) / 255.0f / 8.0f;
  MapTestContext wide;
  wide.uvw[1] = Point3(0.5f, 0.5f, 0.0f);
  wide.duvw[1] = Point3(1.0f, 1.0f, 0.0f);  // one pixel covers the whole picture
  EXPECT_NEAR(m.EvalColor(wide).r, mean, 2.0f / 65535.0f);

  // Filtering off: the texel the point falls in, even off its centre and with a wide footprint.
  ASSERT_TRUE(m.GetParamBlock()->SetValue(ImageMap::kFiltering, 0, 0));
  Interval iv = FOREVER;
  m.Update(0, iv);
  MapTestContext off;
  off.uvw[1] = Point3(0.3f, 0.9f, 0.0f);  // texel (1, 0)
  off.duvw[1] = Point3(1.0f, 1.0f, 0.0f);
  EXPECT_EQ(m.EvalColor(off).r, 40.0f / 255.0f);
}

TEST_F(ImageMapTest, MissingFileFailsToLoadEvaluatesBlackAndIsRetriedBeforeARender) {
  const std::string path = Path("appears_later.png");
  ImageMap m;
  m.SetName("Wall");
  testing::internal::CaptureStderr();
  Name(m, path);
  Interval iv = FOREVER;
  m.Update(0, iv);
  EXPECT_EQ(m.LoadMapFiles(0), 0);
  // The host reports it (as an error of the scene or the frame); the map itself prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m.LoadError(), "cannot read \"" + path + "\": no such file");

  MapTestContext sc;
  sc.uvw[1] = Point3(0.5f, 0.5f, 0.0f);
  EXPECT_EQ(m.EvalColor(sc), AColor(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(m.EvalMono(sc), 0.0f);
  EXPECT_EQ(m.EvalNormalPerturb(sc), Point3(0.0f, 0.0f, 0.0f));

  // The file appears: the next pre-render load finds it.
  ASSERT_TRUE(WritePng(path, 1, 1, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0}));
  EXPECT_EQ(m.LoadMapFiles(0), 1);
  EXPECT_TRUE(m.LoadError().empty());
  EXPECT_EQ(m.EvalColor(sc), AColor(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(ImageMapTest, DamagedFilesGiveAnErrorNotACrash) {
  const std::string good = Path("good.png");
  ASSERT_TRUE(WritePng(good, 8, 8, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint16_t>(8 * 8 * 3, 128)));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 60u);

  struct Case {
    const char* name;
    std::string content;
    const char* reason;
  };
  const Case cases[] = {
      {"text.png", "this is not a picture\n", "not a PNG file"},
      {"cut.png", bytes.substr(0, bytes.size() / 2), ""},
      {"header_only.png", bytes.substr(0, 8), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    std::ofstream(path, std::ios::binary) << c.content;
    ImageMap m;
    Name(m, path);
    EXPECT_EQ(m.GetImage(), nullptr);
    EXPECT_NE(m.LoadError().find(c.reason), std::string::npos) << m.LoadError();
    EXPECT_NE(m.LoadError().find(path), std::string::npos);
    MapTestContext sc;
    EXPECT_EQ(m.EvalColor(sc), AColor(0.0f, 0.0f, 0.0f, 1.0f));
  }
}

TEST_F(ImageMapTest, ClonesShareThePictureTheyName) {
  const std::string path = Path("shared.png");
  ASSERT_TRUE(WritePng(path, 1, 1, PNG_COLOR_TYPE_RGB, 8, {0, 255, 0}));
  auto* m = new ImageMap;
  Name(*m, path);
  auto* copy = static_cast<ImageMap*>(CloneRefHierarchy(m));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetImage(), m->GetImage());
  Interval iv = FOREVER;
  copy->Update(0, iv);
  EXPECT_EQ(copy->GetImage(), m->GetImage()) << "the same name is not read again";
  MapTestContext sc;
  EXPECT_EQ(copy->EvalColor(sc), AColor(0.0f, 1.0f, 0.0f, 1.0f));
  copy->DeleteMe();
  m->DeleteMe();
}

// Six maps of one file hold one decoded picture, whatever path spelling names it; a file changed on disk is
// decoded afresh, and a picture goes when no map holds it.
TEST_F(ImageMapTest, MapsOfOneFileShareOneDecodedPicture) {
  const std::string path = Path("one.png");
  ASSERT_TRUE(WritePng(path, 2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint16_t>(12, 10)));
  const std::string spelledOtherwise = std::filesystem::path(path).parent_path().string() + "/./" +
                                       std::filesystem::path(path).filename().string();
  std::vector<std::unique_ptr<ImageMap>> maps;
  for (int i = 0; i < 6; ++i) {
    maps.push_back(std::make_unique<ImageMap>());
    Name(*maps.back(), i % 2 ? spelledOtherwise : path);
    ASSERT_NE(maps.back()->GetImage(), nullptr) << maps.back()->LoadError();
    EXPECT_EQ(maps.back()->GetImage(), maps.front()->GetImage()) << i;
  }
  std::weak_ptr<const MapImage> first = MapImage::Shared(path, nullptr);
  EXPECT_EQ(first.lock().get(), maps.front()->GetImage());

  // The file changes: a map that reads it now gets the new picture, the others keep theirs until they read again.
  ASSERT_TRUE(WritePng(path, 3, 1, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint16_t>(9, 200)));
  ImageMap fresh;
  Name(fresh, path);
  ASSERT_NE(fresh.GetImage(), nullptr);
  EXPECT_NE(fresh.GetImage(), maps.front()->GetImage());
  EXPECT_EQ(fresh.GetImage()->Width(), 3);
  EXPECT_EQ(maps.front()->GetImage()->Width(), 2);
  maps.clear();
  EXPECT_TRUE(first.expired());

  std::string error;
  EXPECT_EQ(MapImage::Shared(Path("none.png"), &error), nullptr);
  EXPECT_EQ(error, "no such file");
  const std::string fifo = Path("pipe.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(MapImage::Shared(fifo, &error), nullptr);  // refused, not waited on
  EXPECT_EQ(error, "is a FIFO, not a file");
}

}  // namespace
