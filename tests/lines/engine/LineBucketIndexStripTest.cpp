// The cells a face's strip is filed in are exactly the cells of its rectangle that the strip meets one by one
// (StripMeetsCells of the single cell), whatever the strip's direction (each sign of either component, along an
// axis, -0), its width, and the rectangle (a grid's first and last cells, whose padding reaches out to the filing
// box, a box reaching beyond the grid, one row or column); and the limit on their number holds exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "lines/engine/LineBucketIndexStrip.h"

namespace {

using bucketstrip::ForStripCells;
using bucketstrip::Strip;
using bucketstrip::StripMeetsCells;

struct TestGrid {
  float cellWidth = 1.0f;
  float cellHeight = 1.0f;
  int cellsX = 0;
  int cellsY = 0;
};

using Cells = std::vector<std::pair<int, int>>;

TEST(LineBucketIndexStrip, GivesTheCellsThatTheStripMeetsOneByOneAndHoldsTheLimit) {
  std::mt19937 gen(20261215);
  auto uniform = [&gen](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
  auto integer = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  long given = 0, overLimit = 0, falling = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    TestGrid g;
    g.cellsX = integer(1, trial % 4 == 0 ? 3 : 200);
    g.cellsY = integer(1, trial % 5 == 0 ? 3 : 200);
    g.cellWidth = uniform(0.5f, 64.0f);
    g.cellHeight = uniform(0.5f, 64.0f);
    const float width = g.cellWidth * static_cast<float>(g.cellsX);
    const float height = g.cellHeight * static_cast<float>(g.cellsY);
    // A filing box over part of the grid, at times reaching beyond it on any side.
    FBox2 within;
    within.pmin = Point2(uniform(-0.2f * width, 0.9f * width), uniform(-0.2f * height, 0.9f * height));
    within.pmax = Point2(uniform(within.pmin.x, 1.2f * width), uniform(within.pmin.y, 1.2f * height));
    auto cellOf = [](float v, float size, int cells) {
      return std::clamp(static_cast<int>(std::floor(v / size)), 0, cells - 1);
    };
    const int x0 = cellOf(within.pmin.x, g.cellWidth, g.cellsX), x1 = cellOf(within.pmax.x, g.cellWidth, g.cellsX);
    const int y0 = cellOf(within.pmin.y, g.cellHeight, g.cellsY), y1 = cellOf(within.pmax.y, g.cellHeight, g.cellsY);

    // A strip through a point of the box, at any angle, along an axis, or with a -0 component; thin or wide.
    Strip strip;
    const int kind = trial % 8;
    const float angle = uniform(-3.14159265f, 3.14159265f);
    strip.nx = kind == 0 ? 0.0f : kind == 1 ? -0.0f : kind == 2 ? (trial % 16 < 8 ? 1.0f : -1.0f) : std::cos(angle);
    strip.ny = kind == 0 || kind == 1 ? (trial % 16 < 8 ? 1.0f : -1.0f) : kind == 2 ? 0.0f : std::sin(angle);
    const Point2 through(uniform(within.pmin.x, within.pmax.x), uniform(within.pmin.y, within.pmax.y));
    const float at = strip.nx * through.x + strip.ny * through.y;
    const float half =
        trial % 3 == 0 ? uniform(0.0f, 0.01f) : uniform(0.0f, 3.0f * std::max(g.cellWidth, g.cellHeight));
    strip.lo = at - half;
    strip.hi = at + half;
    if (trial % 50 == 0) strip.lo = -INFINITY;  // bounded on one side only
    if (strip.nx < 0.0f) ++falling;

    Cells expected;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (StripMeetsCells(strip, g, x, y, x, y, within)) expected.emplace_back(x, y);
    std::sort(expected.begin(), expected.end());
    const long n = static_cast<long>(expected.size());
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", cells " << x0 << ".." << x1 << " x " << y0 << ".." << y1
                                    << ", strip (" << strip.nx << ", " << strip.ny << ") [" << strip.lo << ", "
                                    << strip.hi << "], " << n << " cells");

    for (const long limit : {n + 5, n, n - 1}) {
      if (limit < 0) continue;
      Cells cells;
      long found = 0;
      const bool few = ForStripCells(strip, g, x0, y0, x1, y1, within, limit, found,
                                     [&](int x, int y) { cells.emplace_back(x, y); });
      if (limit < n) {
        EXPECT_FALSE(few) << "more cells than the limit";
        ++overLimit;
        continue;
      }
      ASSERT_TRUE(few);
      EXPECT_EQ(found, n);
      std::sort(cells.begin(), cells.end());
      ASSERT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end()) << "a cell given twice";
      ASSERT_EQ(cells, expected);
    }
    given += n;
  }
  EXPECT_GT(given, 100000);  // the strips do cross the boxes
  EXPECT_GT(overLimit, 1000);
  EXPECT_GT(falling, 1000);
}

TEST(LineBucketIndexStrip, AStripWithoutBoundsOrWithValuesThatAreNotNumbersGivesWhatTheCellTestsGive) {
  TestGrid g{4.0f, 4.0f, 10, 8};
  const FBox2 within(Point2(-3.0f, 1.0f), Point2(30.0f, 40.0f));
  Strip unbounded;
  Strip notANumber{NAN, 1.0f, 5.0f, 9.0f};
  for (const Strip& strip : {unbounded, notANumber}) {
    Cells expected, cells;
    for (int y = 0; y <= 7; ++y)
      for (int x = 0; x <= 9; ++x)
        if (StripMeetsCells(strip, g, x, y, x, y, within)) expected.emplace_back(x, y);
    long found = 0;
    EXPECT_TRUE(
        ForStripCells(strip, g, 0, 0, 9, 7, within, 1000, found, [&](int x, int y) { cells.emplace_back(x, y); }));
    std::sort(cells.begin(), cells.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cells, expected);
  }
  Cells all;
  long found = 0;
  EXPECT_TRUE(ForStripCells(unbounded, g, 2, 3, 4, 5, within, 9, found, [&](int x, int y) { all.emplace_back(x, y); }));
  EXPECT_EQ(all.size(), 9u);
  found = 0;
  EXPECT_FALSE(ForStripCells(unbounded, g, 2, 3, 4, 5, within, 8, found, [](int, int) {}));
}

}  // namespace

// Merging a group's runs of cell keys gives what sorting them all gives: any number of runs (odd, even, one, none),
// empty runs among them, runs given out of order (as the strip walk's fall-back gives its cells), keys shared
// between runs.
TEST(LineBucketIndexStrip, MergingTheRunsOfCellKeysSortsThem) {
  std::mt19937 gen(1215);
  auto integer = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  for (int trial = 0; trial < 2000; ++trial) {
    const std::uint32_t runs = static_cast<std::uint32_t>(trial % 33);
    std::vector<std::uint64_t> keys, scratch;
    std::uint32_t start[33];
    for (std::uint32_t r = 0; r < runs; ++r) {
      start[r] = static_cast<std::uint32_t>(keys.size());
      const int n = integer(0, 3) == 0 ? 0 : integer(1, 40);
      const std::size_t from = keys.size();
      for (int i = 0; i < n; ++i)
        keys.push_back((static_cast<std::uint64_t>(integer(0, 500)) << 5) | static_cast<std::uint64_t>(r));
      if (integer(0, 4) != 0) std::sort(keys.begin() + static_cast<long>(from), keys.end());
    }
    start[runs] = static_cast<std::uint32_t>(keys.size());
    std::vector<std::uint64_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    bucketstrip::MergeRuns(keys, scratch, start, runs);
    EXPECT_EQ(keys, expected) << "trial " << trial << ", " << runs << " runs";
  }
}
