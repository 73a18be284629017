#pragma once

// The strip of a face filed in the screen index (the points where its rounded point-in-triangle test may hold lie
// in it) and the cells of a grid that it meets.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/sdk/Box2.h"

namespace bucketstrip {

// The points p with lo <= nx p.x + ny p.y <= hi; by default, every point.
struct Strip {
  float nx = 0.0f;
  float ny = 0.0f;
  float lo = -INFINITY;
  float hi = INFINITY;
  bool Bounded() const { return lo != -INFINITY || hi != INFINITY; }
};

// The padded extent [a, b] along one axis of cells c0 .. c1 of size `size` (of `cells`), within [lo, hi]: the cells'
// own extent widened for the rounding of the map from points to cells, and the grid's first and last cells reaching
// out to the ends of [lo, hi]. Both ends are nondecreasing in c0 and c1 for finite values.
inline void PaddedCells(int c0, int c1, int cells, double size, double lo, double hi, double& a, double& b) {
  const double pad = 1.0e-4 * size + 1.0e-6 * (c1 + 1) * size;
  a = c0 == 0 ? lo : std::max(lo, c0 * size - pad);
  b = c1 == cells - 1 ? hi : std::min(hi, (c1 + 1) * size + pad);
}

// Whether a point of the strip may lie in the cells [x0, x1] x [y0, y1] of grid g (within `within`, the face's
// filing box): the strip's value range over the cells' rectangle, widened for the rounding of the map from points
// to cells, meets the strip's ends.
template <class Grid>
bool StripMeetsCells(const Strip& strip, const Grid& g, int x0, int y0, int x1, int y1, const FBox2& within) {
  if (!strip.Bounded()) return true;
  double ax, bx, ay, by;
  PaddedCells(x0, x1, g.cellsX, g.cellWidth, within.pmin.x, within.pmax.x, ax, bx);
  PaddedCells(y0, y1, g.cellsY, g.cellHeight, within.pmin.y, within.pmax.y, ay, by);
  const double tx0 = strip.nx * ax, tx1 = strip.nx * bx, ty0 = strip.ny * ay, ty1 = strip.ny * by;
  const double tmin = std::min(tx0, tx1) + std::min(ty0, ty1);
  const double tmax = std::max(tx0, tx1) + std::max(ty0, ty1);
  return !(tmax < strip.lo) && !(tmin > strip.hi);
}

// ForStripCells over blocks: a block of cells is looked at as a whole first; its value range holds that of each of
// its cells (the padding grows with the block's last cell), so a block the strip misses holds no cell that it meets,
// and only blocks it meets are halved, across their longer side, down to single cells.
template <class Grid, class Cell>
bool ForStripBlocks(const Strip& strip, const Grid& g, int x0, int y0, int x1, int y1, const FBox2& within, long limit,
                    long& found, Cell&& cell) {
  // An empty block has no cell to give (and would not shrink when halved).
  if (x0 > x1 || y0 > y1 || !StripMeetsCells(strip, g, x0, y0, x1, y1, within)) return true;
  if (x0 == x1 && y0 == y1) {
    if (++found > limit) return false;
    cell(x0, y0);
    return true;
  }
  if (y1 - y0 > x1 - x0) {
    const int ym = y0 + (y1 - y0) / 2;
    return ForStripBlocks(strip, g, x0, y0, x1, ym, within, limit, found, cell) &&
           ForStripBlocks(strip, g, x0, ym + 1, x1, y1, within, limit, found, cell);
  }
  const int xm = x0 + (x1 - x0) / 2;
  return ForStripBlocks(strip, g, x0, y0, xm, y1, within, limit, found, cell) &&
         ForStripBlocks(strip, g, xm + 1, y0, x1, y1, within, limit, found, cell);
}

// Calls cell(x, y) for each cell of [x0, x1] x [y0, y1] that StripMeetsCells finds the strip to meet, alone, as long
// as there are at most `limit` of them; false when there are more (some may have been given).
// Row by row: along a row, a cell's padded extent (PaddedCells) only moves one way, and so do the strip's least
// and greatest values over it, each a rounded product by nx plus the row's own term (rounding keeps the order).
// The cells of a row that the strip meets, those whose greatest value reaches lo and whose least does not pass hi,
// are then one run, whose ends are walked to from the run of the row before: a strip across n cells and r rows costs
// about n + 2r tests. A row that StripMeetsCells finds missed as a whole costs one. With a value that is not finite
// the cells are found by blocks instead.
template <class Grid, class Cell>
bool ForStripCells(const Strip& strip, const Grid& g, int x0, int y0, int x1, int y1, const FBox2& within, long limit,
                   long& found, Cell&& cell) {
  if (x0 > x1 || y0 > y1) return true;
  if (!strip.Bounded() || !std::isfinite(strip.nx) || !std::isfinite(strip.ny) || !std::isfinite(within.pmin.x) ||
      !std::isfinite(within.pmax.x) || !std::isfinite(within.pmin.y) || !std::isfinite(within.pmax.y) ||
      !std::isfinite(g.cellWidth) || !std::isfinite(g.cellHeight))
    return ForStripBlocks(strip, g, x0, y0, x1, y1, within, limit, found, cell);
  // The strip's least and greatest values over column x's padded extent.
  auto columnRange = [&](int x, double& lo, double& hi) {
    double ax, bx;
    PaddedCells(x, x, g.cellsX, g.cellWidth, within.pmin.x, within.pmax.x, ax, bx);
    const double tx0 = strip.nx * ax, tx1 = strip.nx * bx;
    lo = std::min(tx0, tx1);
    hi = std::max(tx0, tx1);
  };
  // With nx >= 0 both grow with x: "reaches lo" holds from some cell on, "not past hi" up to some cell; else the
  // other way around.
  const bool rising = strip.nx >= 0.0f;
  int runA = x0, runB = x1;  // the run of the row before, when it had one
  bool haveRun = false;
  for (int y = y0; y <= y1; ++y) {
    if (!StripMeetsCells(strip, g, x0, y, x1, y, within)) {
      haveRun = false;
      continue;
    }
    double ay, by;
    PaddedCells(y, y, g.cellsY, g.cellHeight, within.pmin.y, within.pmax.y, ay, by);
    const double ty0 = strip.ny * ay, ty1 = strip.ny * by;
    const double tyMin = std::min(ty0, ty1), tyMax = std::max(ty0, ty1);
    // reaches(x): the cell's greatest value is not below lo; within(x): its least is not above hi.
    auto reaches = [&](int x) {
      double lo, hi;
      columnRange(x, lo, hi);
      return !(hi + tyMax < strip.lo);
    };
    auto notPast = [&](int x) {
      double lo, hi;
      columnRange(x, lo, hi);
      return !(lo + tyMin > strip.hi);
    };
    // The first cell of [x0, x1] where up(x) holds, up holding from some cell on (x1 + 1 when nowhere), and the last
    // where down(x) holds, down holding up to some cell (x0 - 1 when nowhere), each walked to from a guess.
    auto firstOf = [&](auto&& up, int guess) {
      int x = std::clamp(guess, x0, x1);
      if (up(x)) {
        while (x > x0 && up(x - 1)) --x;
        return x;
      }
      while (x < x1 && !up(x + 1)) ++x;
      return x + 1;
    };
    auto lastOf = [&](auto&& down, int guess) {
      int x = std::clamp(guess, x0, x1);
      if (down(x)) {
        while (x < x1 && down(x + 1)) ++x;
        return x;
      }
      while (x > x0 && !down(x - 1)) --x;
      return x - 1;
    };
    const int a = rising ? firstOf(reaches, haveRun ? runA : x0) : firstOf(notPast, haveRun ? runA : x0);
    const int b = rising ? lastOf(notPast, haveRun ? runB : x1) : lastOf(reaches, haveRun ? runB : x1);
    if (a > b) {
      haveRun = false;
      continue;
    }
    found += b - a + 1;
    if (found > limit) return false;
    for (int x = a; x <= b; ++x) cell(x, y);
    runA = a;
    runB = b;
    haveRun = true;
  }
  return true;
}

// Sorts keys given as runs, run r being [start[r], start[r + 1]) for r < runs; start is overwritten. The cells of a
// face in the screen index come in cell order, by rows or by its rectangle, so each run is mostly sorted already
// (the strip walk's fall-back, by blocks, gives its cells in another order, and such a run is sorted first), and
// merging the runs takes fewer steps than sorting the whole; the result is the same sorted sequence.
inline void MergeRuns(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch, std::uint32_t* start,
                      std::uint32_t runs) {
  for (std::uint32_t r = 0; r < runs; ++r)
    if (!std::is_sorted(keys.begin() + start[r], keys.begin() + start[r + 1]))
      std::sort(keys.begin() + start[r], keys.begin() + start[r + 1]);
  if (runs <= 1) return;
  scratch.resize(keys.size());
  while (runs > 1) {
    std::uint32_t merged = 0;
    for (std::uint32_t r = 0; r < runs; r += 2) {
      const auto from = keys.begin() + start[r], middle = keys.begin() + start[std::min(r + 1, runs)],
                 to = keys.begin() + start[std::min(r + 2, runs)];
      std::merge(from, middle, middle, to, scratch.begin() + start[r]);
      start[merged++] = start[r];
    }
    start[merged] = start[runs];
    runs = merged;
    keys.swap(scratch);
  }
}

}  // namespace bucketstrip
