// Far-reaching strokes sampled through tiles: the tile cache's slots, when tiles are used, the bound that leaves a
// stroke out of a tile (rounding included), and samples through tiles against a plain visit of every cell, bit for
// bit, across settings changes, frame steps and threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "material/stroke/StrokeRandom.h"
#include "material/stroke/StrokeTileCache.h"
#include "tests/material/StrokeFixture.h"

namespace {

using K = Kvo3Stroke;

std::uint32_t CellSeed(int j, int i, int frameStep) {
  const std::uint32_t ta = StrokeTableA(StrokeTableIndex(j));
  return ((ta + 1u) * StrokeTableB(StrokeTableIndex(i)) +
          StrokeTableA(static_cast<std::uint32_t>(frameStep) & 0xFFFFu) + ta) &
         0xFFFFu;
}

bool SameBits(const AColor& a, const AColor& b) {
  return std::memcmp(&a, &b, sizeof(AColor)) == 0;
}

// Every cell of a block wider than any stroke reaches, in the order a sample visits its cells and with the same
// arithmetic, so the answer is the one a sample gives without tiles, to the bit. RGB colour jitter only.
AColor Direct(Kvo3Stroke* s, Point2 p, int step) {
  const StrokeSettings& st = s->Settings();
  const float reach =
      (1.0f + st.lengthRnd * 0.01f) * st.length * 0.5f + (st.widthRnd * 0.01f + st.widthFactor) * st.width;
  const int j0 = static_cast<int>(std::floor((p.x - reach) / st.cellW)) - 2;
  const int j1 = static_cast<int>(std::floor((p.x + reach) / st.cellW)) + 2;
  const int i0 = static_cast<int>(std::floor((p.y - reach) / st.cellH)) - 2;
  const int i1 = static_cast<int>(std::floor((p.y + reach) / st.cellH)) + 2;
  float r = 0, g = 0, b = 0, sum = 0, cover = 0;
  for (int j = j0; j <= j1; ++j) {
    for (int i = i0; i <= i1; ++i) {
      const std::uint32_t seed = CellSeed(j, i, step);
      const float a = s->StrokeCoverage(0, p, j, i, seed);
      if (!(a > 0.0f)) continue;
      Color c = st.baseColor;
      if (st.colorJitter) {
        const std::uint32_t q1 = StrokeRandomStep(seed + 900u), q2 = StrokeRandomStep(q1), q3 = StrokeRandomStep(q2);
        c = Color(c.r + (static_cast<float>(q3) / 32768.0f - 1.0f) * st.colorModR,
                  c.g + (static_cast<float>(q2) / 32768.0f - 1.0f) * st.colorModG,
                  c.b + (static_cast<float>(q1) / 32768.0f - 1.0f) * st.colorModB);
        c.ClampMinMax();
      }
      r += c.r * a;
      g += c.g * a;
      b += c.b * a;
      sum += a;
      cover = 1.0f - (1.0f - a) * (1.0f - cover);
    }
  }
  if (sum > 0.0f && sum != 1.0f) return AColor(r / sum, g / sum, b / sum, cover);
  return AColor(r, g, b, cover);
}

class StrokeTileTest : public stroketest::StrokeFixture {
 protected:
  shadetest::TestShadeContext sc;

  // Long thin strokes at any angle with no vertical space, each a colour of its own.
  Kvo3Stroke* FarReaching(float length, float width, float angleRnd) {
    Kvo3Stroke* s = NewStroke();
    SetBasic(s, K::kLength, length);
    SetBasic(s, K::kWidth, width);
    SetBasic(s, K::kAngleRnd, angleRnd);
    SetBasic(s, K::kVSpace, 0);
    SetBasic(s, K::kLengthRnd, 40);
    SetBasic(s, K::kWidthRnd, 30);
    SetBasic(s, K::kHRnd, 60);
    SetBasic(s, K::kVRnd, 40);
    SetBasic(s, K::kAnti, 60);
    SetColor(s, Color(0.5f, 0.5f, 0.5f));
    Set(s, K::kColorModBlock, K::kColorModR, 90);
    Set(s, K::kColorModBlock, K::kColorModG, 60);
    Set(s, K::kColorModBlock, K::kColorModB, 30);
    Updated(s);
    return s;
  }

  // Points of tiles (tx, ty) for tx, ty in -2..1: corners, points on the edges and one float short of them, and
  // random points inside.
  static std::vector<Point2> TilePoints(float side, std::mt19937& rng, int inside) {
    std::vector<Point2> points;
    std::uniform_real_distribution<float> in(0.0f, 1.0f);
    for (int tx = -2; tx <= 1; ++tx) {
      for (int ty = -2; ty <= 1; ++ty) {
        const float x0 = static_cast<float>(tx) * side, y0 = static_cast<float>(ty) * side;
        points.emplace_back(x0, y0);
        points.emplace_back(std::nextafter(x0 + side, x0), y0 + 0.5f * side);
        points.emplace_back(x0 + 0.25f * side, std::nextafter(y0 + side, y0));
        for (int k = 0; k < inside; ++k) points.emplace_back(x0 + in(rng)*side, y0 + in(rng)*side);
      }
    }
    return points;
  }
};

TEST_F(StrokeTileTest, TheCacheGivesBackWhatWasStoredUnderItsKeyAndForgetsOnReset) {
  StrokeTileCache cache;
  const StrokeCellRef cells[3] = {{-5, 70000}, {2147483647, -2147483647 - 1}, {0, -1}};
  const std::uint64_t key = StrokeTileCache::Key(-3, 8, 7);
  StrokeCellRef out[StrokeTileCache::kSlotCells];
  EXPECT_EQ(cache.Find(key, out), StrokeTileCache::kMiss);
  cache.Store(key, cells, 3);
  ASSERT_EQ(cache.Find(key, out), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k].j, cells[k].j);
    EXPECT_EQ(out[k].i, cells[k].i);
  }
  // Only the frame step's low 16 bits count; tile numbers and steps are not mixed up with one another.
  EXPECT_EQ(StrokeTileCache::Key(-3, 8, 7 + 65536), key);
  EXPECT_NE(StrokeTileCache::Key(-3, 8, 8), key);
  EXPECT_NE(StrokeTileCache::Key(8, -3, 7), key);
  EXPECT_NE(StrokeTileCache::Key(-3, 9, 7), key);
  EXPECT_NE(StrokeTileCache::Key(0, 0, 0), 0u);
  EXPECT_NE(StrokeTileCache::Key(-StrokeTileCache::kMaxTile, -StrokeTileCache::kMaxTile, 0), 0u);

  // A tile seen once or with too many cells is remembered as such; a slot taken by another tile answers a miss.
  const std::uint64_t crowded = StrokeTileCache::Key(100, 100, 0);
  cache.Store(crowded, nullptr, StrokeTileCache::kSeen);
  EXPECT_EQ(cache.Find(crowded, out), StrokeTileCache::kSeen);
  cache.Store(crowded, nullptr, StrokeTileCache::kTooMany);
  EXPECT_EQ(cache.Find(crowded, out), StrokeTileCache::kTooMany);
  bool replaced = false;
  for (int t = 0; t < 16 * StrokeTileCache::kSlots && !replaced; ++t) {
    cache.Store(StrokeTileCache::Key(t, -t, 1), cells, 1);
    replaced = cache.Find(key, out) == StrokeTileCache::kMiss;
  }
  EXPECT_TRUE(replaced);

  cache.Store(key, cells, 2);
  ASSERT_EQ(cache.Find(key, out), 2);
  cache.Reset();
  EXPECT_EQ(cache.Find(key, out), StrokeTileCache::kMiss);
}

TEST_F(StrokeTileTest, TilesAreUsedOnlyWhereStrokesReachAcrossManyCells) {
  struct Case {
    const char* what;
    float length, width, angleRnd, vSpace;
    bool tiles;
  };
  const Case cases[] = {
      {"defaults", 0, 5, 0, 10, false},
      {"the demo's cross-hatching", 36, 2.2f, 12, 4, false},
      {"long thin, no angle randomness", 1000, 0.1f, 0, 0, false},
      {"long thin at any angle", 1000, 0.1f, 180, 0, true},
      {"long thin at any angle, vertical space", 1000, 0.1f, 180, 10, true},
      {"short at any angle", 36, 2.2f, 180, 4, false},
      {"shorter", 100, 0.1f, 180, 0, true},
      {"wider", 1000, 1, 180, 0, true},
      {"solid", 1000, 100, 180, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Stroke* s = NewStroke();
    SetBasic(s, K::kLength, c.length);
    SetBasic(s, K::kWidth, c.width);
    SetBasic(s, K::kAngleRnd, c.angleRnd);
    SetBasic(s, K::kVSpace, c.vSpace);
    Updated(s);
    EXPECT_EQ(s->TileSize() > 0.0f, c.tiles) << s->TileSize();
    if (s->TileSize() > 0.0f) {
      int e = 0;
      EXPECT_EQ(std::frexp(s->TileSize(), &e), 0.5f) << "a power of two";
    }
  }
}

TEST_F(StrokeTileTest, TheBoundKeepsEveryStrokeAtEveryPointItCoversRoundingIncluded) {
  // Half-width 0.1 or so, reaching 700 from the centre: at the far end of the side of such a stroke the float
  // distance across is off its exact value by more than the stroke's own softness, so points just inside by the
  // floats lie outside by exact arithmetic. Every point a stroke covers must be kept, one point at a time (half-side
  // 0) and with squares around it.
  for (float angleRnd : {180.0f, 24.0f}) {
    SCOPED_TRACE(angleRnd);
    Kvo3Stroke* s = FarReaching(1000, 0.1f, angleRnd);
    const StrokeSettings& st = s->Settings();
    std::mt19937 rng(7);
    int edgePoints = 0, roundedOut = 0;
    for (int n = 0; n < 400; ++n) {
      const int j = static_cast<int>(rng() % 200) - 100, i = static_cast<int>(rng() % 20000) - 10000;
      const std::uint32_t seed = CellSeed(j, i, 3);
      // The stroke's frame, computed apart: centre, direction, half-width and half-length as the generator draws them.
      auto centred = [](std::uint32_t r) { return StrokeRandomFraction(r) - 0.5f; };
      const std::uint32_t s1 = StrokeRandomStep(seed), s2 = StrokeRandomStep(s1), s3 = StrokeRandomStep(s2),
                          s4 = StrokeRandomStep(s3), s5 = StrokeRandomStep(s4);
      const float cx = (centred(s1) * st.hRnd * 0.01f + static_cast<float>(j) + 0.5f) * st.cellW;
      const float cy = (centred(s2) * st.vRnd * 0.01f + static_cast<float>(i) + 0.5f) * st.cellH;
      const float theta = centred(s3) * st.angleRnd * 0.99f * kStrokeDegToRad;
      const float h = (centred(s4) * st.widthRnd * 0.02f + st.widthFactor) * st.width;
      const float l = (centred(s5) * st.lengthRnd * 0.02f + 1.0f) * st.length * 0.5f;
      const double ct = std::cos(theta), sn = std::sin(theta);
      for (double along : {0.999 * l, 0.9 * l, -0.95 * l}) {
        for (double side : {1.0, -1.0}) {
          // Walk out across the stroke to its last covered float point.
          for (double f = 0.99; f < 1.01; f += 0.0002) {
            const double across = side * f * h;
            const Point2 p(static_cast<float>(cx + along * ct - across * sn),
                           static_cast<float>(cy + along * sn + across * ct));
            if (!(s->StrokeCoverage(0, p, j, i, seed) > 0.0f)) continue;
            ++edgePoints;
            const long double qx = static_cast<long double>(p.x) - cx, qy = static_cast<long double>(p.y) - cy;
            const long double exact = std::fabs(qy * static_cast<long double>(std::cos(theta)) -
                                                qx * static_cast<long double>(std::sin(theta)));
            if (exact > h) ++roundedOut;
            ASSERT_TRUE(StrokeMayCoverSquare(st, j, i, seed, p.x, p.y, 0.0))
                << j << ", " << i << " at " << p.x << ", " << p.y;
            ASSERT_TRUE(StrokeMayCoverSquare(st, j, i, seed, p.x + 0.5, p.y - 0.5, 0.5));
            ASSERT_TRUE(StrokeMayCoverSquare(st, j, i, seed, p.x - 8.0, p.y + 8.0, 8.0));
          }
        }
      }
    }
    EXPECT_GT(edgePoints, 1000);
    EXPECT_GT(roundedOut, 10) << "the case the room for rounding is there for";
  }
}

TEST_F(StrokeTileTest, ATileKeepsEveryCellThatCoversAnyOfItsPointsInVisitingOrder) {
  Kvo3Stroke* s = FarReaching(1000, 0.1f, 180);
  const float side = s->TileSize();
  ASSERT_GT(side, 0.0f);
  const StrokeSettings& st = s->Settings();
  std::mt19937 rng(11);
  std::vector<StrokeCellRef> cells(StrokeTileCache::kSlotCells);
  int covering = 0;
  for (int step : {0, 5}) {
    for (const Point2& p : TilePoints(side, rng, 6)) {
      const auto tx = static_cast<std::int32_t>(std::floor(p.x / side)),
                 ty = static_cast<std::int32_t>(std::floor(p.y / side));
      const int n = s->TileCells(tx, ty, step, cells.data());
      ASSERT_GE(n, 0);
      for (int k = 1; k < n; ++k) {
        const bool ordered =
            cells[k - 1].j < cells[k].j || (cells[k - 1].j == cells[k].j && cells[k - 1].i < cells[k].i);
        ASSERT_TRUE(ordered) << k;
      }
      const float reach = 0.7f * st.length + 1.0f;
      for (int j = static_cast<int>(std::floor((p.x - reach) / st.cellW)) - 1;
           j <= static_cast<int>(std::floor((p.x + reach) / st.cellW)) + 1; ++j) {
        for (int i = static_cast<int>(std::floor((p.y - reach) / st.cellH)) - 1;
             i <= static_cast<int>(std::floor((p.y + reach) / st.cellH)) + 1; ++i) {
          if (!(s->StrokeCoverage(0, p, j, i, CellSeed(j, i, step)) > 0.0f)) continue;
          ++covering;
          bool kept = false;
          for (int k = 0; k < n && !kept; ++k) kept = cells[k].j == j && cells[k].i == i;
          ASSERT_TRUE(kept) << "cell " << j << ", " << i << " covers " << p.x << ", " << p.y << " of tile " << tx
                            << ", " << ty << " (step " << step << ")";
        }
      }
    }
  }
  EXPECT_GT(covering, 50);
}

TEST_F(StrokeTileTest, SamplesThroughTilesMatchAVisitOfEveryCellBitForBit) {
  // Overlapping strokes of different colours: a change in the order of the mix shows in the low bits. The cache
  // outlives frame steps and must forget tiles when the settings change.
  Kvo3Stroke* s = FarReaching(100, 0.1f, 180);
  std::mt19937 rng(5);
  int covered = 0, overlapped = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      SetBasic(s, K::kAngle, 35);
      SetBasic(s, K::kLength, 140);
      Updated(s);
    } else if (round == 2) {
      SetBasic(s, K::kWidth, 1);
      SetBasic(s, K::kLength, 1000);
      Updated(s);
    }
    const float side = s->TileSize();
    ASSERT_GT(side, 0.0f);
    for (int step : {0, 1, 65537}) {
      for (const Point2& p : TilePoints(side, rng, 3)) {
        const AColor got = s->SampleCells(0, sc, p, step), want = Direct(s, p, step);
        ASSERT_TRUE(SameBits(got, want)) << p.x << ", " << p.y << " step " << step << ": " << got.r << " " << got.a
                                         << " against " << want.r << " " << want.a;
        covered += want.a > 0.0f ? 1 : 0;
        overlapped += want.a > 0.0f && want.a < 1.0f ? 1 : 0;
      }
    }
  }
  EXPECT_GT(covered, 30);
  EXPECT_GT(overlapped, 10);
}

TEST_F(StrokeTileTest, SamplesFromManyThreadsAtOnceGiveWhatOneThreadGives) {
  Kvo3Stroke* s = FarReaching(300, 0.1f, 180);
  ASSERT_GT(s->TileSize(), 0.0f);
  std::vector<Point2> points;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> at(-120.0f, 120.0f);
  for (int k = 0; k < 600; ++k) points.emplace_back(at(rng), at(rng));

  // One thread, every cell visited (no tiles kept yet), then eight threads through a cache they fill together, each
  // from a different start so they meet on the same tiles.
  std::vector<AColor> want;
  for (const Point2& p : points) want.push_back(Direct(s, p, 2));
  constexpr int kThreads = 8;
  std::vector<std::vector<AColor>> got(kThreads, std::vector<AColor>(points.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      shadetest::TestShadeContext local;
      for (std::size_t k = 0; k < points.size(); ++k) {
        const std::size_t n = (k + static_cast<std::size_t>(t) * 37) % points.size();
        got[static_cast<std::size_t>(t)][n] = s->SampleCells(0, local, points[n], 2);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  int covered = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t k = 0; k < points.size(); ++k)
      ASSERT_TRUE(SameBits(got[static_cast<std::size_t>(t)][k], want[k])) << t << " " << k;
  }
  for (const AColor& c : want) covered += c.a > 0.0f ? 1 : 0;
  EXPECT_GT(covered, 20);
}

}  // namespace
