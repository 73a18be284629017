#pragma once
// LineBucketIndex: a screen grid over the faces of the line scene's buckets, so that the faces under a sample point
// of the visibility tests are found without scanning every bucket that lies near the sampled segment.
//
// What the visibility tests look at for a point m of a segment whose box is `query` is defined by the scan: every
// bucket of a bound, unskipped object whose object screen box and bucket screen box overlap query
// (ScreenBoxesOverlap) and whose screen box holds m, in object order and, within an object, in bucket order; of
// each, the faces that may mask (FaceBucket::maskingFaces) in face order, of which a test takes those whose clipped
// polygon holds m (PointInTriangle2D). The index answers (bucket, face mask) pairs in that order, each mask holding
// every masking face of its bucket whose polygon may hold m, and the tests put them through the scan's own checks:
//  - a face is filed under every grid cell its filing box touches, cell coordinates clamped to the grid (the map
//    from a coordinate to its clamped cell never decreases, so the cells of a box that holds m include m's cell);
//    every entry carries the box of its faces' filing boxes, or for one triangle the triangle itself, and a point
//    outside the box, or that the triangle's test refuses, passes the entry by;
//  - its filing box is the box of its polygon grown by the farthest that the rounding of the point-in-triangle test
//    can be shown to reach from each of its triangles, given their shape and how far its bucket's box reaches (for
//    a well-shaped face a tiny fraction of a pixel). A face for which that is not shown (a sliver, a face tiny
//    beside the reach of its bucket's box) is filed under the box, within its bucket's box (beyond which the scan
//    never looks), of the points where a bound on that rounding leaves the test's answer open: two triangles, each
//    cut from the bucket's box by the lines of the face's sides moved by the bound;
//  - such a triangle's open points also lie in a strip along its longest side (the areas sum to twice the
//    triangle's, so the one of that side is bounded both ways); it is filed only in the cells that the strip meets;
//  - a face whose filing box spans many cells is filed in a coarser grid instead, and one that spans the coarse
//    grid too, or whose polygon is not a number, in a list that every point looks at.
// So the grid only decides which faces are looked at, never which are answered.
//
// The index is built for the objects as they are when built (their skip flags included) and is dropped whenever
// they change (a new set-up, the end of a pass). Queries do not modify it: built, it may be read by any number of
// threads.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "host/sdk/Box2.h"
#include "lines/engine/LineSceneObject.h"

class CheckAbortCallback;
class LineSceneObject;
class WorkerPool;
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
  // files their faces in a grid over the image of width x height pixels; workers, when given, share the work (the
  // index is the same either way). False when memory runs out, or when abort is given and the host's abort is
  // raised (looked at between the steps over every face); the index is then empty and answers nothing.
  bool Build(std::span<LineSceneObject> objects, int width, int height, WorkerPool* workers = nullptr,
             const CheckAbortCallback* abort = nullptr);
  void Clear();
  bool IsBuilt() const { return built_; }

  // Every indexed bucket, in scan order.
  std::span<const FaceBucket* const> Buckets() const { return buckets_; }
  // Whether a face of an indexed bucket has hidden-mask targets.
  bool AnyHiddenMaskTargets() const { return anyHiddenMask_; }

  // Calls visit(bucket, faces) for the pairs of point m (see above) in scan order, until visit answers true;
  // answers whether it did. faces has bit k for face firstFace + k.
  template <class Visit>
  bool ForEntriesAt(const Point2& m, Visit&& visit) const;

 private:
  struct Entry {
    std::uint32_t bucket;  // index into buckets_
    std::uint32_t faces;
  };
  static constexpr std::uint32_t kTriangleBit = 0x80000000u;
  // An entry with what no point outside it holds: the box of its faces' filing boxes (corners[0] its least corner,
  // corners[1] its greatest), or, for an entry of one triangle (kTriangleBit set in its bucket), the triangle's
  // corners, for the test itself.
  struct BoxedEntry {
    Point2 corners[3];
    Entry entry;

    static BoxedEntry Boxed(const FBox2& box, Entry e) { return BoxedEntry{{box.pmin, box.pmax, Point2()}, e}; }
    std::uint32_t Bucket() const { return entry.bucket & ~kTriangleBit; }
    bool Holds(const Point2& m) const {
      if (entry.bucket & kTriangleBit) return PointInTriangle2D(m, corners[0], corners[1], corners[2]);
      return m.x >= corners[0].x && m.x <= corners[1].x && m.y >= corners[0].y && m.y <= corners[1].y;
    }
  };
  // What a range of buckets files, in bucket order and, per bucket, in cell order.
  struct Filed {
    std::vector<std::pair<std::uint32_t, BoxedEntry>> fine;
    std::vector<std::pair<std::uint32_t, BoxedEntry>> coarse;
    std::vector<BoxedEntry> everywhere;
  };
  struct Grid {
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
    int cellsX = 0;
    int cellsY = 0;
    void Cover(float width, float height, float cellPixels, int maxCells);
    // Clamped before the conversion, so that no value (infinities included) overflows it. Every step is monotone.
    int CellX(float x) const {
      return static_cast<int>(std::fmin(std::fmax(x / cellWidth, 0.0f), static_cast<float>(cellsX - 1)));
    }
    int CellY(float y) const {
      return static_cast<int>(std::fmin(std::fmax(y / cellHeight, 0.0f), static_cast<float>(cellsY - 1)));
    }
    std::size_t CellAt(const Point2& m) const {
      return static_cast<std::size_t>(CellY(m.y)) * static_cast<std::size_t>(cellsX) +
             static_cast<std::size_t>(CellX(m.x));
    }
  };

  void FileBuckets(std::size_t begin, std::size_t end, Filed& out) const;

  bool built_ = false;
  bool anyHiddenMask_ = false;
  std::vector<const FaceBucket*> buckets_;  // every indexed bucket, in scan order
  Grid fine_;
  Grid coarse_;
  // Per cell (row-major), where its entries start; one more at the end.
  std::vector<std::uint32_t> fineStart_;
  std::vector<BoxedEntry> fineEntries_;
  std::vector<std::uint32_t> coarseStart_;
  std::vector<BoxedEntry> coarseEntries_;
  std::vector<BoxedEntry> everywhere_;  // in bucket order
};

template <class Visit>
bool LineBucketIndex::ForEntriesAt(const Point2& m, Visit&& visit) const {
  // No bucket's box holds a point that is not a number: the scan finds nothing for it.
  if (!built_ || std::isnan(m.x) || std::isnan(m.y)) return false;
  const std::size_t f = fine_.CellAt(m), c = coarse_.CellAt(m);
  const BoxedEntry* fine = fineEntries_.data() + fineStart_[f];
  const BoxedEntry* fineEnd = fineEntries_.data() + fineStart_[f + 1];
  const BoxedEntry* coarse = coarseEntries_.data() + coarseStart_[c];
  const BoxedEntry* coarseEnd = coarseEntries_.data() + coarseStart_[c + 1];
  const BoxedEntry* every = everywhere_.data();
  const BoxedEntry* everyEnd = every + everywhere_.size();
  // The three lists merged in bucket order; a bucket in several gives the union of its faces.
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  for (;;) {
    while (fine != fineEnd && !fine->Holds(m)) ++fine;
    while (coarse != coarseEnd && !coarse->Holds(m)) ++coarse;
    while (every != everyEnd && !every->Holds(m)) ++every;
    const std::uint32_t a = fine != fineEnd ? fine->Bucket() : kNone;
    const std::uint32_t b = coarse != coarseEnd ? coarse->Bucket() : kNone;
    const std::uint32_t d = every != everyEnd ? every->Bucket() : kNone;
    const std::uint32_t bucket = std::min(a, std::min(b, d));
    if (bucket == kNone) return false;
    std::uint32_t faces = 0;
    if (a == bucket) faces |= (fine++)->entry.faces;
    if (b == bucket) faces |= (coarse++)->entry.faces;
    if (d == bucket) faces |= (every++)->entry.faces;
    if (visit(*buckets_[bucket], faces)) return true;
  }
}
