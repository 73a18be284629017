#pragma once
// LineBucketIndex: a screen grid over the face buckets of the line scene's objects, so that the buckets near a
// screen segment are found without scanning every object and every bucket.
//
// What a query answers is defined by that scan: every bucket of a bound, unskipped object whose object screen box
// and bucket screen box both overlap the query box (ScreenBoxesOverlap), in object order and, within an object, in
// bucket order. The index gives exactly that list:
//  - each bucket is filed under every grid cell its screen box touches, cell coordinates clamped to the grid. The
//    map from a coordinate to its clamped cell never decreases, so when two boxes overlap, the cell range of one
//    reaches the other's: the query's cells hold every overlapping bucket (and some that do not overlap);
//  - buckets whose box spans many cells, or is not a number, are kept in one list that every query looks at;
//  - a query whose box is not a number looks at every bucket;
//  - the candidates are then sorted into scan order, duplicates dropped, and put through the scan's own tests.
// So the grid only decides which buckets are looked at, never which are answered.
//
// The index is built for the objects as they are when built (their skip flags included) and is dropped whenever
// they change (a new set-up, the end of a pass). Queries do not modify it: built, it may be read by any number of
// threads.

#include <cstdint>
#include <span>
#include <vector>

#include "host/sdk/Box2.h"

class LineSceneObject;
struct FaceBucket;

// The overlap test of candidate search: the query's xmin is not above the box's xmax, its xmax is at least the
// box's xmin, and the same for y.
inline bool ScreenBoxesOverlap(const FBox2& query, const FBox2& box) {
  return !(query.pmin.x > box.pmax.x) && query.pmax.x >= box.pmin.x && !(query.pmin.y > box.pmax.y) &&
         query.pmax.y >= box.pmin.y;
}

class LineBucketIndex {
 public:
  // Builds the buckets of every bound, unskipped object (objects whose buckets cannot be built are left out) and
  // files them in a grid over the image of width x height pixels. False only when memory runs out; the index is
  // then empty and queries answer nothing.
  bool Build(std::span<LineSceneObject> objects, int width, int height);
  void Clear();
  bool IsBuilt() const { return built_; }

  // Replaces out with the answer for query (see above).
  void Collect(const FBox2& query, std::vector<const FaceBucket*>& out) const;

 private:
  int CellX(float x) const;
  int CellY(float y) const;

  bool built_ = false;
  std::vector<const FaceBucket*> buckets_;  // every indexed bucket, in scan order
  std::vector<std::uint32_t> cellStart_;    // per cell (row-major), its first entry in cellItems_; one more at the end
  std::vector<std::uint32_t> cellItems_;    // indices into buckets_
  std::vector<std::uint32_t> everywhere_;   // indices into buckets_ of buckets every query looks at
  float cellWidth_ = 1.0f;
  float cellHeight_ = 1.0f;
  int cellsX_ = 0;
  int cellsY_ = 0;
};
