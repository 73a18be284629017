// The brush tile cache: which slot a selection takes and what it evicts, the bytes of a tile, bilinear sampling in
// fixed point, and tiles that keep to their draw's time while a preview updates the detail for another.

#include "lines/engine/BrushTileCache.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "host/sdk/Animate.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/FragmentBuffer.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/LatticeNoise.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineSegment.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

using Cache = BrushTileCache;

class BrushTileCacheTest : public LinesFixture {
 protected:
  Kvo3BrushDetail* Updated() {
    Kvo3BrushDetail* d = NewDetail();
    Interval valid = FOREVER;
    d->Update(0, valid);
    return d;
  }
};

TEST_F(BrushTileCacheTest, SelectionsMoveToFrontAndTheLeastRecentlyUsedIsEvicted) {
  Kvo3BrushDetail* a = Updated();
  Kvo3BrushDetail* b = Updated();
  Cache cache;
  EXPECT_EQ(cache.TileSize(), -1);
  ASSERT_TRUE(cache.Init());
  EXPECT_EQ(cache.TileSize(), 64);
  EXPECT_EQ(cache.TileCount(), 32);
  EXPECT_FALSE(cache.HasCurrentTile());

  // 32 indices of one detail fill the slots in order.
  for (int i = 0; i < 32; ++i) {
    cache.Select(a, i);
    EXPECT_EQ(cache.CurrentSlot(), i);
  }
  // Index 33 is index 1: a hit, which moves slot 1 to the front without filling anything.
  cache.Select(a, 33);
  EXPECT_EQ(cache.CurrentSlot(), 1);
  EXPECT_EQ(cache.SlotInUseOrder(0), 1);
  EXPECT_EQ(cache.SlotInUseOrder(1), 31);
  // A 33rd distinct pair takes the least recently used slot: index 0's.
  cache.Select(b, 0);
  EXPECT_EQ(cache.CurrentSlot(), 0);
  EXPECT_EQ(cache.SlotDetail(0), b);
  EXPECT_EQ(cache.SlotIndex(0), 0);
  // (a, 0) is gone: selecting it again evicts the next oldest, index 2's slot.
  cache.Select(a, 0);
  EXPECT_EQ(cache.CurrentSlot(), 2);
  EXPECT_EQ(cache.SlotIndex(2), 0);
  EXPECT_EQ(cache.SlotDetail(2), a);
  const int order[] = {2, 0, 1, 31, 30};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.SlotInUseOrder(i), order[i]) << i;

  // Negative indices count from the end; Init forgets every tile.
  cache.Select(b, -1);
  EXPECT_EQ(cache.SlotIndex(cache.CurrentSlot()), 31);
  ASSERT_TRUE(cache.Init());
  EXPECT_FALSE(cache.HasCurrentTile());
  cache.Select(a, 5);
  EXPECT_EQ(cache.CurrentSlot(), 0);
  cache.Select(nullptr, 5);
  EXPECT_EQ(cache.CurrentSlot(), 0);
}

TEST_F(BrushTileCacheTest, TipValuesBecomeTileBytes) {
  struct Case {
    float value;
    std::uint8_t byte;
  } cases[] = {{1.2f, 255}, {-0.1f, 0}, {0.5f, 127},
               {1.0f, 255}, {0.0f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(TipValueToByte(c.value), c.byte) << c.value;

  // The default (Simple) tip: a disc of radius 1 over the unit tip square, row 0 at the top.
  Cache cache;
  ASSERT_TRUE(cache.Init());
  cache.Select(Updated(), 0);
  const std::uint8_t* t = cache.CurrentTile();
  EXPECT_EQ(t[32 * 64 + 32], 255);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[63 * 64 + 63], 0);
  EXPECT_EQ(t[32 * 64 + 0], 255);  // the rim reaches the middle of each edge
  int covered = 0;
  for (int i = 0; i < Cache::kTileBytes; ++i) covered += t[i] == 255;
  EXPECT_NEAR(covered, 3.14159 * 32 * 32, 3.14159 * 64 * 0.6);
}

TEST_F(BrushTileCacheTest, SamplingIsBilinearInFixedPointAndZeroOutsideTheTile) {
  Kvo3BrushDetail* d = NewDetail();
  // A Normal tip whose falloff runs from the centre to the rim: no two neighbouring texels alike.
  IParamBlock2* basic = d->GetParamBlock(Kvo3BrushDetail::kBasicBlock);
  ASSERT_TRUE(basic->SetValue(Kvo3BrushDetail::kType, 0, 0));
  ASSERT_TRUE(basic->SetValue(Kvo3BrushDetail::kDampStart, 0, 0.0f));
  Cache cache;
  ASSERT_TRUE(cache.Init());
  Interval valid = FOREVER;
  d->Update(0, valid);
  cache.Select(d, 0);
  const std::uint8_t* t = cache.CurrentTile();

  // Half a texel right and down of texel (30, 30): the mean of the four.
  cache.SetStart(30.5f / 63.0f, 30.5f / 63.0f);
  cache.SetStep(1.0f / 63.0f, 0.0f);
  const int p00 = t[30 * 64 + 30], p01 = t[30 * 64 + 31], p10 = t[31 * 64 + 30], p11 = t[31 * 64 + 31];
  const int top = p00 + (((p01 - p00) * 128) >> 8), bottom = p10 + (((p11 - p10) * 128) >> 8);
  EXPECT_EQ(cache.Sample(), static_cast<float>(top + (((bottom - top) * 128) >> 8)) / 255.0f);
  // The position moved one texel right.
  const int q00 = t[30 * 64 + 31], q01 = t[30 * 64 + 32], q10 = t[31 * 64 + 31], q11 = t[31 * 64 + 32];
  const int qtop = q00 + (((q01 - q00) * 128) >> 8), qbottom = q10 + (((q11 - q10) * 128) >> 8);
  EXPECT_EQ(cache.Sample(), static_cast<float>(qtop + (((qbottom - qtop) * 128) >> 8)) / 255.0f);
  // Every byte's fraction is the float division's, to the bit (the pictures depend on it).
  volatile float byteMax = 255.0f;
  for (int b = 0; b < 256; ++b)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(kByteFractions[static_cast<std::size_t>(b)]),
              std::bit_cast<std::uint32_t>(static_cast<float>(b) / byteMax))
        << "byte " << b;

  // Outside [0, 63) texels on either axis: 0, and the position still advances into the tile.
  cache.SetStart(-1.0f / 63.0f, 32.0f / 63.0f);
  EXPECT_EQ(cache.Sample(), 0.0f);
  EXPECT_GT(cache.Sample(), 0.0f);  // now at texel 0 of row 32, inside the disc's rim
  cache.SetStart(1.0f, 0.5f);
  EXPECT_EQ(cache.Sample(), 0.0f);
  // Without a current tile nothing is sampled.
  Cache empty;
  ASSERT_TRUE(empty.Init());
  empty.SetStart(0.5f, 0.5f);
  EXPECT_EQ(empty.Sample(), 0.0f);
}

// A render draws a wave with a detail whose tip stretch is animated (round at frame 0, six times as long one way at
// frame 100) while a brush preview, on the interface's thread, keeps updating the same detail for frame 100 and
// sampling its tip. Every draw of the render must give the picture of its own frame, and the two threads must not
// race on the detail (ThreadSanitizer).
TEST_F(BrushTileCacheTest, ADrawKeepsToItsTimeWhileAPreviewUpdatesTheDetailForAnother) {
  Kvo3BrushDetail* d = NewDetail();
  IParamBlock2* basic = d->GetParamBlock(Kvo3BrushDetail::kBasicBlock);
  ASSERT_TRUE(basic->SetValue(Kvo3BrushDetail::kType, 0, Kvo3BrushDetail::kTipNormal));
  AnimateOn();
  basic->SetValue(Kvo3BrushDetail::kStretch, 0, 0.0f);
  basic->SetValue(Kvo3BrushDetail::kStretch, 100, 100.0f);
  AnimateOff();

  constexpr int kW = 96, kH = 48;
  Kvo3DrawBrush db;
  ASSERT_TRUE(db.InitForPreview());
  for (int i = 0; i < 6; ++i) {
    LineSegment s;
    s.start = Point2(8.0f + 13.0f * i, i % 2 ? 30.0f : 18.0f);
    s.end = Point2(21.0f + 13.0f * i, i % 2 ? 18.0f : 30.0f);
    s.uvwIndex = -1;
    ASSERT_TRUE(db.AppendSegment(s));
  }
  db.previewDetail = d;
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  BrushCanvas canvas;
  FragmentBuffer fragments;
  LatticeNoise noise;
  ASSERT_TRUE(canvas.Allocate(kW, kH, 1, 1.0f));
  ASSERT_TRUE(fragments.Allocate(kW, kH));
  ASSERT_TRUE(noise.Init(0));
  LineRenderOptions options;
  options.sizeScale = 1.0f;
  options.blendAlpha = 1.0f;
  options.excludedInstance = -1;
  Cache tiles;
  auto draw = [&](TimeValue t) {
    std::vector<std::uint8_t> coverage(kW * kH, 0);
    EXPECT_TRUE(tiles.Init());
    canvas.ResetSpans();
    EXPECT_TRUE(db.Draw(canvas, &fragments, DrawInstances{}, 0, 4.0f, noise, tiles, t, options, nullptr));
    canvas.ExportAlpha8(coverage.data(), kW, kH);
    return coverage;
  };
  const std::vector<std::uint8_t> frame0 = draw(0), frame100 = draw(100);
  ASSERT_NE(frame0, frame100) << "the stretch shows in the picture";

  std::atomic<bool> stop{false};
  std::atomic<int> previews{0};
  std::thread preview([&] {
    while (!stop.load()) {
      Interval valid = FOREVER;
      d->Update(100, valid);
      d->EvalTipShape(0.5f, 0.5f, 0);
      previews.fetch_add(1);
    }
  });
  int wrong = 0;
  for (int k = 0; k < 40 || previews.load() < 40; ++k) wrong += draw(0) != frame0;
  stop.store(true);
  preview.join();
  EXPECT_EQ(wrong, 0) << "draws of frame 0 that took tiles of another time";
}

// A row sampled at once gives what sampling one by one gives, to the bit, and leaves the position where it would:
// on the tile, across its edges either way, along its last row and column (whose texels right and down are the
// tile's last bytes: the tile ends at a page no read may touch), and with steps that reach the far bound. The
// tile's bytes differ from each neighbour's, so that a texel read from the wrong place shows.
TEST(TileSamplerTest, SamplingARowGivesWhatSamplingOneByOneGives) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = BrushTileCache::kTileBytes;
  const std::size_t span = (bytes + page - 1) / page * page + page;
  void* memory = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* base = static_cast<std::uint8_t*>(memory);
  ASSERT_EQ(mprotect(base + span - page, page, PROT_NONE), 0);
  std::uint8_t* tile = base + span - page - bytes;
  for (std::size_t i = 0; i < bytes; ++i) tile[i] = static_cast<std::uint8_t>((i * 37 + i / 64 * 11) & 255);
  const float t = 1.0f / 63.0f;  // a texel as a tile fraction
  struct Case {
    const char* name;
    float u, v, du, dv;
    int count;
  } cases[] = {
      {"across the tile, a fraction of a texel a sample", 0.3f * t, 0.6f * t, 0.37f * t, 0.21f * t, 200},
      {"in from the left edge and out at the right", -5.2f * t, 30.4f * t, 0.9f * t, 0.05f * t, 83},
      {"backwards, out at the top", 40.7f * t, 2.3f * t, -0.6f * t, -0.13f * t, 101},
      {"along the last row and column", 62.99f * t, 62.9f * t, -0.31f * t, 0.0f, 211},
      {"down the last column", 62.7f * t, 0.1f * t, 0.0f, 0.29f * t, 230},
      {"steps held at the far bound", 0.5f, 0.5f, 3.0e5f, -3.0e5f, 21},
      {"steps that end just short of the far bound", 0.5f, 0.5f, 6.7e7f / 16128.0f, 0.0f, 16},
      {"fewer than eight", 30.0f * t, 30.0f * t, 0.5f * t, 0.5f * t, 7},
      {"eight", 30.0f * t, 30.0f * t, 0.5f * t, -0.5f * t, 8},
      {"none", 30.0f * t, 30.0f * t, 0.5f * t, -0.5f * t, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileSampler row(tile), one(tile);
    for (TileSampler* s : {&row, &one}) {
      s->SetStart(c.u, c.v);
      s->SetStep(c.du, c.dv);
    }
    std::vector<float> got(static_cast<std::size_t>(c.count) + 1, -1.0f);
    row.SampleRow(got.data(), c.count);
    int differ = 0, nonzero = 0;
    for (int i = 0; i < c.count; ++i) {
      const float want = one.Sample();
      nonzero += want > 0.0f;
      differ += std::bit_cast<std::uint32_t>(got[static_cast<std::size_t>(i)]) != std::bit_cast<std::uint32_t>(want);
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(got.back(), -1.0f);  // nothing written past the row
    EXPECT_EQ(row.U(), one.U());
    EXPECT_EQ(row.V(), one.V());
    if (c.count > 0 && c.du < 1.0f) {
      EXPECT_GT(nonzero, 0);
    }
  }
  // Without a tile, zeros.
  TileSampler none;
  none.SetStart(0.5f, 0.5f);
  none.SetStep(t, 0.0f);
  std::vector<float> zeros(20, 1.0f);
  none.SampleRow(zeros.data(), 20);
  EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0.0f), 20);
  munmap(memory, span);
}

// Skipping samples leaves the position where sampling them would: on the tile, across its edge, and held at the far
// bound by a step far too large; and the full radius is the distance to the nearest texel below 255.
TEST(TileSamplerTest, SkippingMovesAsSamplingDoesAndTheFullRadiusFindsTheNearestTexelBelow255) {
  std::vector<std::uint8_t> tile(BrushTileCache::kTileBytes);
  for (int i = 0; i < BrushTileCache::kTileBytes; ++i) tile[static_cast<std::size_t>(i)] = (i * 37 + i / 64) & 255;
  struct Case {
    float u, v, du, dv;
    int count;
  } cases[] = {{0.1f, 0.2f, 0.01f, 0.003f, 40},
               {0.9f, 0.5f, -0.02f, 0.01f, 90},
               {0.5f, 0.5f, 1.0e6f, -1.0e6f, 5},
               {0.3f, 0.3f, 0.0f, 0.0f, 7},
               {0.5f, 0.5f, 0.01f, 0.01f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.du << " x " << c.count);
    TileSampler skipped(tile.data()), sampled(tile.data());
    for (TileSampler* s : {&skipped, &sampled}) {
      s->SetStart(c.u, c.v);
      s->SetStep(c.du, c.dv);
    }
    skipped.Skip(c.count);
    for (int i = 0; i < c.count; ++i) sampled.Sample();
    EXPECT_EQ(skipped.U(), sampled.U());
    EXPECT_EQ(skipped.V(), sampled.V());
    EXPECT_EQ(skipped.Sample(), sampled.Sample());
  }

  std::fill(tile.begin(), tile.end(), std::uint8_t{255});
  EXPECT_FLOAT_EQ(TileFullRadius(tile.data()), 31.5f);
  tile[20 * 64 + 40] = 254;  // column 40, row 20
  tile[63 * 64 + 0] = 0;
  EXPECT_FLOAT_EQ(TileFullRadius(tile.data()), std::sqrt(8.5f * 8.5f + 11.5f * 11.5f));
}

}  // namespace
}  // namespace linestest
