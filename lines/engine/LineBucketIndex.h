#pragma once
// LineBucketIndex: a screen grid over the faces of the line scene's buckets, so that the faces under a sample point
// of the visibility tests are found without scanning every bucket that lies near the sampled segment.
//
// What the visibility tests look at for a point m of a segment whose box is `query` is defined by the scan: every
// bucket of a bound, unskipped object whose object screen box and bucket screen box overlap query
// (ScreenBoxesOverlap) and whose screen box holds m; of each, the faces that may mask (FaceBucket::maskingFaces), of
// which a test takes those whose clipped polygon holds m (PointInTriangle2D). The index answers (bucket, face mask)
// pairs, together holding every masking face whose polygon may hold m, each face once; the tests put them through
// the scan's own checks. Every test either asks whether some face does something or takes the nearest face, so the
// order of the pairs does not matter: the index answers them in its own order, and may answer a bucket more than
// once (with other faces).
//  - The faces are filed in groups of up to 32 that lie near each other on screen, whatever order the mesh gives
//    them, so that the faces under one spot of the screen share few entries: a group is a bucket when the buckets
//    are compact on screen, else a run of the Morton order of the faces' polygons' box centres over the image. Each
//    grouped face keeps its filing box, and a triangle its corners, and a point outside them passes the face by;
//    an entry carries the box of its faces' boxes.
//  - a face is filed under every grid cell its filing box touches, cell coordinates clamped to the grid (the map
//    from a coordinate to its clamped cell never decreases, so the cells of a box that holds m include m's cell);
//  - its filing box is the box of its polygon grown by the farthest that the rounding of the point-in-triangle test
//    can be shown to reach from each of its triangles, given their shape and how far its bucket's box reaches (for
//    a well-shaped face a tiny fraction of a pixel). A face for which that is not shown (a sliver, a face tiny
//    beside the reach of its bucket's box) is filed under the box, within its bucket's box (beyond which the scan
//    never looks), of the points where a bound on that rounding leaves the test's answer open: two triangles, each
//    cut from the bucket's box by the lines of the face's sides moved by the bound;
//  - such a triangle's open points also lie in a strip along its longest side (the areas sum to twice the
//    triangle's, so the one of that side is bounded both ways); it is filed only in the cells that the strip meets;
//  - a face whose filing box spans many cells is filed in a coarser grid instead (unless its strip meets few cells
//    of the finer one), and one that spans the coarse grid too (and whose strip meets many of its cells), or whose
//    polygon is not a number, in a list that every point looks at (with its bucket's box).
// So the grid only decides which faces are looked at, never which are answered.
//
// The index is built for the objects as they are when built (their skip flags included) and is dropped whenever
// they change (a new set-up, the end of a pass, or a pass of one extraction that skips other objects than the pass
// before it; see LineScene::KeepBucketIndex). Queries do not modify it: built, it may be read by any number of
// threads.

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/sdk/Box2.h"
#include "lines/engine/CacheArray.h"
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

// Where the planes of a group of faces of the index lie, for a pass that passes over faces whose plane leaves two
// points on one side (see LineBucketIndex::ForEntriesAt): with n' a face's normal or its opposite (whichever points
// nearer normal's way) and v0 its first corner, every face of the group has |n' - normal| <= spread and
// |n' . (v0 - center)| <= offset, and its normal and corners lie within `scale` and `reach` of the origin. Every
// value is a bound rounded outwards from the faces' floats; not numbers for a group that was not looked at (a pass
// then passes nothing).
struct GroupPlanes {
  Point3 center{NAN, NAN, NAN};
  Point3 normal{NAN, NAN, NAN};
  float spread = NAN;
  float offset = NAN;
  float scale = NAN;
  float reach = NAN;
  // For planes about one axis (as in a fan): a direction along which every face's n' and normal differ by at most
  // tilt, |n' . axis - normal . axis| <= tilt; not numbers when not kept.
  Point3 axis{NAN, NAN, NAN};
  float tilt = NAN;
  // The side of the planes the camera-space origin lies on, as PlanesMissRay's side test answers it for that point
  // (1, -1, or 0 when it lies within the bounds); kSideUnknown until NoteOriginSide has worked it out. A perspective
  // view's sight rays all start at the origin, so each sample would otherwise ask it of every group again.
  static constexpr std::int8_t kSideUnknown = 2;
  std::int8_t originSide = kSideUnknown;
};

// Where on screen the faces of a group of faces over one another can be taken at all (see LineBucketIndex::GiveGroup):
// for each direction u = (ux, uy), every point p of a face's filing box that the point-in-triangle test takes for the
// face has u.x p.x + u.y p.y, computed in float, at least lo and at most hi. Not numbers for a group without them.
struct GroupOutline {
  static constexpr int kDirections = 8;
  float ux[kDirections], uy[kDirections], lo[kDirections], hi[kDirections];
};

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
  // The object that owns every indexed bucket, when one does (a scene of one object); else null.
  const LineSceneObject* SoleOwner() const { return soleOwner_; }
  // How many blocks of groups keep bounds of their own (faces over one another in thousands, as in a fan).
  std::size_t KeptBlocks() const { return blockBounds_.size(); }
  // How many runs of blocks keep bounds of their own (see levelBounds_), over all levels.
  std::size_t KeptRuns() const;
  // The width in pixels of a cell of the fine grid: about the mean extent of the indexed faces on screen.
  float CellWidth() const { return fine_.cellWidth; }

  // The pass of a query that passes over no bucket (see ForEntriesAt below).
  struct PassNone {
    static constexpr bool Depths(float, float) { return false; }
  };

  // Calls visit(bucket, faces) for the pairs of point m (see above), until visit answers true; answers whether it
  // did. faces has bit k for face firstFace + k. A visit that takes a third mask, inside, gets there the faces of
  // `faces` whose clipped polygon is a triangle already shown to hold m by PointInTriangle2D (on the same corners).
  template <class Visit>
  bool ForEntriesAt(const Point2& m, Visit&& visit) const {
    return ForEntriesAt(m, visit, PassNone());
  }
  // The same for a visit that would pass over the buckets of some camera z ranges whatever faces it got:
  // pass.Depths(zmin, zmax) answers whether it would pass over every bucket whose camera z range lies in
  // [zmin, zmax]; it is asked for each group of faces before their boxes are looked at, with a range that holds those
  // of the group's buckets, and a group it answers true for is passed over. A pass may also have
  // Planes(const GroupPlanes&), which answers whether it would pass over every face whose plane the bounds hold; it
  // is asked next, for a group of which at least kPlaneFaces faces are filed at m (groups of fewer are left to their
  // faces), and a group it answers true for is passed over too. Whatever the pass, a group of faces over one another
  // is passed over at a point outside its GroupOutline, where the point-in-triangle test takes none of its faces.
  // Blocks of such groups (BlockBounds) are put to the same questions first, with bounds that hold all their groups'
  // (whatever the number of their faces filed at m), and a block passed over gives none of its groups.
  template <class Visit, class Pass>
  bool ForEntriesAt(const Point2& m, Visit&& visit, const Pass& pass) const;

  // Only a group of at least this many faces keeps its GroupPlanes and GroupOutline (when they lie over one another,
  // as in a fan of faces about one axis; see LineBucketIndex.cpp), and the planes are asked for at a point under this
  // many of them.
  static constexpr int kPlaneFaces = 16;

  // Whether m lies outside the outline (o's float expressions, with m's coordinates in `probe` as Probe gives them):
  // then the point-in-triangle test takes none of the group's faces at m.
  static bool OutsideOutline(const GroupOutline& o, __m128 probe) {
    const __m128 mx = _mm_shuffle_ps(probe, probe, 0x00), my = _mm_shuffle_ps(probe, probe, 0x55);
    for (int k = 0; k < GroupOutline::kDirections; k += 4) {
      const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(o.ux + k), mx), _mm_mul_ps(_mm_loadu_ps(o.uy + k), my));
      if (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(t, _mm_loadu_ps(o.hi + k)), _mm_cmplt_ps(t, _mm_loadu_ps(o.lo + k)))))
        return true;
    }
    return false;
  }

 private:
  static constexpr std::uint32_t kTriangleBit = 0x80000000u;
  // A face of a group: its bucket (index into buckets_) times 32 plus its place in the bucket, and, for a triangle
  // (kTriangleBit set), its corners, for the test itself. What no point outside it holds is its filing box (its
  // bucket's box for a face filed everywhere), kept apart in groupBoxes_ so that the boxes of a group, which every
  // point looks at first, lie together.
  struct GroupFace {
    Point2 corners[3];
    std::uint32_t bucketFace;
    std::uint32_t BucketFace() const { return bucketFace & ~kTriangleBit; }
    bool IsTriangle() const { return (bucketFace & kTriangleBit) != 0; }
  };
  // A box as four lower bounds: pmin.x, pmin.y, -pmax.x, -pmax.y. It holds m when each is at most the same lane
  // of (m.x, m.y, -m.x, -m.y): the comparisons of FBox2::Contains (negation is exact, and a bound that is not a
  // number holds nothing), in one instruction.
  struct LowerBounds {
    float v[4];
    static LowerBounds Of(const FBox2& b) { return {{b.pmin.x, b.pmin.y, -b.pmax.x, -b.pmax.y}}; }
  };
  // m as the four upper bounds that a box's lower bounds are compared with.
  static __m128 Probe(const Point2& m) { return _mm_setr_ps(m.x, m.y, -m.x, -m.y); }
  static bool Holds(const LowerBounds& box, __m128 probe) {
    return _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(box.v), probe)) == 15;
  }
  // Bit k for each face k of mask whose box holds m: each test without a branch, as most of them fail and none
  // can be foretold.
  static std::uint32_t BoxesHolding(const LowerBounds* boxes, std::uint32_t mask, __m128 probe) {
    std::uint32_t hold = 0;
    for (; mask != 0; mask &= mask - 1) {
      const int k = std::countr_zero(mask);
      hold |= static_cast<std::uint32_t>(Holds(boxes[k], probe)) << k;
    }
    return hold;
  }
  // Calls found(group, faces) for each group with entries whose box holds m (the faces of its entries that do), in
  // group order, until it answers true; answers whether it did. For an index whose blocks keep no bounds.
  template <class Found>
  bool ForGroupsAt(const Point2& m, __m128 probe, Found&& found) const;
  // ForEntriesAt for an index whose blocks keep bounds (or one not built), out of line, so that the walk of an index
  // without them, inlined into its callers, is no larger for them: the groups with entries whose box holds m, in
  // group order, each block of them first put to its bounds; a block passed over gives none of its groups.
  template <class Visit, class Pass>
  [[gnu::noinline]] bool ForEntriesInBlocks(const Point2& m, Visit& visit, const Pass& pass) const;
  // Gives visit the faces of group (some of `faces`) that may lie under m, bucket by bucket, unless pass passes over
  // the group or m lies outside its outline (asked when kept, that is when some group keeps bounds); whether visit
  // answered true. kInBlocks: for the walk with blocks (which some group keeps bounds for, so kept is true), an
  // instantiation of its own, so that each walk has its own to inline.
  template <bool kInBlocks, class Visit, class Pass>
  bool GiveGroup(std::uint32_t group, std::uint32_t faces, const Point2& m, __m128 probe, bool kept, Visit& visit,
                 const Pass& pass) const;
  // Bounds over a block of kBlockGroups consecutive groups whose every group keeps its outline (faces over one
  // another, as in a fan): the range of their groups' depths (a group's bound that is not a number taken as the
  // widest), the outline of all their faces and, when their normals lie near one another, the bounds of all their
  // planes. A block passed over by one of them holds no group that the pass, or the outline, would not pass over
  // face by face, so a point under a fan of thousands of faces looks at a few blocks rather than every group.
  struct BlockBounds {
    float zmin, zmax;
    bool planesKept;
    GroupPlanes planes;
    GroupOutline outline;
  };
  static constexpr std::uint32_t kBlockGroups = 8;
  // Bounds over runs of blocks, level by level: level L (from 0) has one for each run of 2^(L+1) blocks that starts at
  // a multiple of 2^(L+1), made as a block's are from all the faces of the run. A run is kept when every one of its
  // blocks keeps bounds and the planes of all its faces lie near one another (planesKept), as the blocks of a fan of
  // thousands of faces about one axis do over a narrow range of angles; one that is not is never put to them. A run
  // passed over gives none of its blocks, so that a point under such a fan puts a few runs of each level to their
  // bounds rather than every block.
  std::vector<std::vector<BlockBounds>> levelBounds_;
  static constexpr std::size_t kMaxLevels = 32;
  // Makes levelBounds_ once the blocks keep their bounds.
  void MakeLevels(WorkerPool* workers);
  // Whether the block's bounds pass it over at m (in probe), for pass.
  template <class Pass>
  [[gnu::noinline]] static bool BlockPassed(const BlockBounds& b, __m128 probe, const Pass& pass) {
    if constexpr (!std::is_same_v<Pass, PassNone>)
      if (pass.Depths(b.zmin, b.zmax)) return true;
    if (OutsideOutline(b.outline, probe)) return true;
    if constexpr (requires { pass.Planes(b.planes); }) return b.planesKept && pass.Planes(b.planes);
    return false;
  }
  // Whether the group's bounds (keeps: which it has) pass it over: m (in probe) lies outside its outline, or pass
  // passes over every face whose plane its plane bounds hold.
  template <class Pass>
  [[gnu::noinline]] bool PassedByBounds(std::uint8_t keeps, std::uint32_t group, std::uint32_t faces, __m128 probe,
                                        const Pass& pass) const;
  // How a face is filed (defined where it is used).
  struct Filing;
  // Faces of group `group`: bit k for face groupStart_[group] + k, with the box of their boxes.
  struct Entry {
    LowerBounds box;
    std::uint32_t group;
    std::uint32_t faces;
  };
  // What a range of groups files, in group order and, per group, in cell order.
  struct Filed {
    std::vector<std::pair<std::uint32_t, Entry>> fine;
    std::vector<std::pair<std::uint32_t, Entry>> coarse;
    std::vector<Entry> everywhere;
    std::vector<std::pair<std::uint32_t, GroupOutline>> outlines;
    std::vector<std::pair<std::uint32_t, BlockBounds>> blocks;
  };
  struct Grid {
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
    int cellsX = 0;
    int cellsY = 0;
    void Cover(float width, float height, float cellPixels, int maxCells);
    // Clamped before the conversion, so that no value (infinities included) overflows it; a value that is not a
    // number goes to 0. Every step is monotone.
    static int Clamped(float v, int cells) {
      const float top = static_cast<float>(cells - 1);
      return static_cast<int>(v > 0.0f ? (v < top ? v : top) : 0.0f);
    }
    int CellX(float x) const { return Clamped(x / cellWidth, cellsX); }
    int CellY(float y) const { return Clamped(y / cellHeight, cellsY); }
    std::size_t CellAt(const Point2& m) const {
      return static_cast<std::size_t>(CellY(m.y)) * static_cast<std::size_t>(cellsX) +
             static_cast<std::size_t>(CellX(m.x));
    }
  };

  // Build, once: deep is set when some spot of the screen has many faces over it, two of one object with the same
  // corners among them.
  bool BuildOnce(std::span<LineSceneObject> objects, int width, int height, WorkerPool* workers,
                 const CheckAbortCallback* abort, bool& deep);
  // Given abort, the faces left once the host's abort is raised are not filed: the caller then abandons the index.
  void GroupFaces(int width, int height, bool spatial, WorkerPool* workers, CacheArray<Filing>& filing,
                  const CheckAbortCallback* abort = nullptr);
  // Whether entries [first, last) name two faces of one object with the same corners (keys: room to work in).
  bool CopiesAmong(const Entry* first, const Entry* last,
                   std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys) const;
  void FileGroups(std::size_t begin, std::size_t end, CacheArray<Filing>& filing, Filed& out);
  // Fills groupDepths_ once the groups are made.
  void GroupDepths(WorkerPool* workers);
  // The plane bounds of the faces groupFaces_[begin, end), at most kBlockGroups * kBucketFaces of them (open when a
  // face lacks its normal or corners).
  GroupPlanes MakePlanes(std::size_t begin, std::size_t end) const;
  // The outline of the faces groupFaces_[begin, end), at most kBlockGroups * kBucketFaces triangles (open when a value
  // is not a finite number or too large); their filing boxes must be in groupBoxes_.
  GroupOutline MakeOutline(std::size_t begin, std::size_t end) const;
  // The bounds of block b, once its groups are filed; false when it keeps none.
  bool MakeBlock(std::size_t b, BlockBounds& out) const;

  bool built_ = false;
  // Built, and no block keeps bounds: ForEntriesAt walks the cells' lists group by group.
  bool groupWalk_ = false;
  bool anyHiddenMask_ = false;
  const LineSceneObject* soleOwner_ = nullptr;
  std::vector<const FaceBucket*> buckets_;  // every indexed bucket, in scan order
  Grid fine_;
  Grid coarse_;
  CacheArray<GroupFace> groupFaces_;       // every masking face of the indexed buckets, group by group
  CacheArray<LowerBounds> groupBoxes_;     // their filing boxes, in the same order
  std::vector<std::uint32_t> groupStart_;  // group g holds groupFaces_[groupStart_[g], groupStart_[g + 1])
  // Per group, the least camBox.pmin.z and the greatest camBox.pmax.z of its faces' buckets (of several, -inf and inf
  // when one of them is not a number).
  std::vector<std::pair<float, float>> groupDepths_;
  // Per group, its plane bounds: made for the groups of triangles over one another whose normals lie near one another
  // (FileGroups, MakePlanes), else left open.
  std::vector<GroupPlanes> groupPlanes_;
  // Per group, which of those it keeps (kKeepsPlanes, kKeepsOutline).
  std::vector<std::uint8_t> groupKeeps_;
  bool anyKept_ = false;  // whether some group keeps one
  static constexpr std::uint8_t kKeepsPlanes = 1;
  static constexpr std::uint8_t kKeepsOutline = 2;
  // The outlines of the groups that keep one, and per group where its outline is (only when some group keeps one).
  std::vector<GroupOutline> groupOutlines_;
  std::vector<std::uint32_t> groupOutlineAt_;
  // The bounds of the blocks that keep them, and per block where they are (kNoBlock for none; empty when no block
  // keeps them).
  static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
  std::vector<BlockBounds> blockBounds_;
  std::vector<std::uint32_t> blockAt_;
  // Per entry of a cell's list (when blocks keep bounds), the end of the run of the list's entries of its block and the
  // box of the boxes of the run from it on (a box that is not a number adds nothing).
  struct BlockRun {
    LowerBounds box;
    std::uint32_t end;
  };
  std::vector<BlockRun> fineRuns_;
  std::vector<BlockRun> coarseRuns_;
  void MakeRuns(const std::vector<std::uint32_t>& start, const std::vector<Entry>& entries,
                std::vector<BlockRun>& runs) const;
  // Per cell (row-major), where its entries start; one more at the end.
  std::vector<std::uint32_t> fineStart_;
  std::vector<Entry> fineEntries_;
  std::vector<std::uint32_t> coarseStart_;
  std::vector<Entry> coarseEntries_;
  std::vector<Entry> everywhere_;  // in group order
};

template <class Pass>
bool LineBucketIndex::PassedByBounds(std::uint8_t keeps, std::uint32_t group, std::uint32_t faces, __m128 probe,
                                     const Pass& pass) const {
  if ((keeps & kKeepsOutline) && OutsideOutline(groupOutlines_[groupOutlineAt_[group]], probe)) return true;
  if constexpr (requires { pass.Planes(groupPlanes_[group]); })
    return (keeps & kKeepsPlanes) && std::popcount(faces) >= kPlaneFaces && pass.Planes(groupPlanes_[group]);
  return false;
}

template <bool kInBlocks, class Visit, class Pass>
bool LineBucketIndex::GiveGroup(std::uint32_t group, std::uint32_t faces, const Point2& m, __m128 probe, bool kept,
                                Visit& visit, const Pass& pass) const {
  if constexpr (!std::is_same_v<Pass, PassNone>) {
    const auto& [zmin, zmax] = groupDepths_[group];
    if (pass.Depths(zmin, zmax)) return false;
  }
  if (kInBlocks || kept)
    if (const std::uint8_t keeps = groupKeeps_[group]; keeps != 0 && PassedByBounds(keeps, group, faces, probe, pass))
      return false;
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // A group's faces come by bucket, so that the faces of one bucket go together.
  const std::size_t at = groupStart_[group];
  const GroupFace* gf = groupFaces_.data() + at;
  std::uint32_t bucket = kNone, bits = 0, inside = 0;
  auto give = [&] {
    if constexpr (std::is_invocable_v<Visit&, const FaceBucket&, std::uint32_t, std::uint32_t>)
      return visit(*buckets_[bucket], bits, inside);
    else
      return visit(*buckets_[bucket], bits);
  };
  for (faces = BoxesHolding(groupBoxes_.data() + at, faces, probe); faces != 0; faces &= faces - 1) {
    const GroupFace& face = gf[std::countr_zero(faces)];
    const bool triangle = face.IsTriangle();
    if (triangle && !PointInTriangle2D(m, face.corners[0], face.corners[1], face.corners[2])) continue;
    const std::uint32_t bf = face.BucketFace();
    if ((bf >> 5) != bucket) {
      if (bits != 0 && give()) return true;
      bucket = bf >> 5;
      bits = inside = 0;
    }
    bits |= 1u << (bf & 31u);
    if (triangle) inside |= 1u << (bf & 31u);
  }
  return bits != 0 && give();
}

template <class Found>
bool LineBucketIndex::ForGroupsAt(const Point2& m, __m128 probe, Found&& found) const {
  // No bucket's box holds a point that is not a number: the scan finds nothing for it.
  if (std::isnan(m.x) || std::isnan(m.y)) return false;
  const std::size_t f = fine_.CellAt(m), c = coarse_.CellAt(m);
  const Entry* fine = fineEntries_.data() + fineStart_[f];
  const Entry* fineEnd = fineEntries_.data() + fineStart_[f + 1];
  const Entry* coarse = coarseEntries_.data() + coarseStart_[c];
  const Entry* coarseEnd = coarseEntries_.data() + coarseStart_[c + 1];
  const Entry* every = everywhere_.data();
  const Entry* everyEnd = every + everywhere_.size();
  // The three lists merged in group order; a group in several gives the union of its faces.
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  for (;;) {
    while (fine != fineEnd && !Holds(fine->box, probe)) ++fine;
    while (coarse != coarseEnd && !Holds(coarse->box, probe)) ++coarse;
    while (every != everyEnd && !Holds(every->box, probe)) ++every;
    const std::uint32_t a = fine != fineEnd ? fine->group : kNone;
    const std::uint32_t b = coarse != coarseEnd ? coarse->group : kNone;
    const std::uint32_t d = every != everyEnd ? every->group : kNone;
    const std::uint32_t group = std::min(a, std::min(b, d));
    if (group == kNone) return false;
    std::uint32_t faces = 0;
    if (a == group) faces |= (fine++)->faces;
    if (b == group) faces |= (coarse++)->faces;
    if (d == group) faces |= (every++)->faces;
    if (found(group, faces)) return true;
  }
}

template <class Visit, class Pass>
bool LineBucketIndex::ForEntriesInBlocks(const Point2& m, Visit& visit, const Pass& pass) const {
  // No bucket's box holds a point that is not a number: the scan finds nothing for it.
  if (!built_ || std::isnan(m.x) || std::isnan(m.y)) return false;
  const __m128 probe = Probe(m);
  const std::size_t f = fine_.CellAt(m), c = coarse_.CellAt(m);
  const Entry* const fineBase = fineEntries_.data();
  const Entry* const coarseBase = coarseEntries_.data();
  const Entry* fine = fineBase + fineStart_[f];
  const Entry* fineEnd = fineBase + fineStart_[f + 1];
  const Entry* coarse = coarseBase + coarseStart_[c];
  const Entry* coarseEnd = coarseBase + coarseStart_[c + 1];
  const Entry* every = everywhere_.data();
  const Entry* everyEnd = every + everywhere_.size();
  // The next entry of a cell's list from e on whose box holds m; the rest of a block's run whose boxes none holds m
  // is passed over at once.
  auto nextHolding = [probe](const Entry*& e, const Entry* end, const Entry* base, const BlockRun* runs) {
    while (e != end) {
      const BlockRun& run = runs[e - base];
      if (!Holds(run.box, probe))
        e = base + run.end;
      else if (Holds(e->box, probe))
        return;
      else
        ++e;
    }
  };
  // The three lists merged in group order; a group in several gives the union of its faces.
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint32_t blockEnd = 0;  // the groups below it lie in blocks already put to their bounds
  // Per level, the last run put to its bounds (and not passed over: a run passed over is not come back to).
  std::uint32_t tried[kMaxLevels];
  std::fill(tried, tried + levelBounds_.size(), kNone);
  // The first entry from e on of a group at or above `group` (a cell's list is in group order).
  auto from = [](const Entry* e, const Entry* end, std::uint32_t group) {
    return std::partition_point(e, end, [group](const Entry& x) { return x.group < group; });
  };
  for (;;) {
    nextHolding(fine, fineEnd, fineBase, fineRuns_.data());
    nextHolding(coarse, coarseEnd, coarseBase, coarseRuns_.data());
    while (every != everyEnd && !Holds(every->box, probe)) ++every;
    const std::uint32_t a = fine != fineEnd ? fine->group : kNone;
    const std::uint32_t b = coarse != coarseEnd ? coarse->group : kNone;
    const std::uint32_t d = every != everyEnd ? every->group : kNone;
    const std::uint32_t group = std::min(a, std::min(b, d));
    if (group == kNone) return false;
    if (group >= blockEnd) {
      const std::uint32_t block = group / kBlockGroups;
      // The runs about the block, widest first, each put to its bounds once; the first passed over is passed over
      // whole, with what is left of its blocks.
      std::uint32_t runEnd = 0;
      for (std::size_t level = levelBounds_.size(); level-- > 0;) {
        const std::uint32_t run = block >> (level + 1);
        if (run == tried[level]) continue;
        tried[level] = run;
        const std::vector<BlockBounds>& runs = levelBounds_[level];
        if (run < runs.size() && runs[run].planesKept && BlockPassed(runs[run], probe, pass)) {
          runEnd = (run + 1) << (level + 1);
          break;
        }
      }
      if (runEnd != 0) {
        blockEnd = runEnd * kBlockGroups;
        fine = from(fine, fineEnd, blockEnd);
        coarse = from(coarse, coarseEnd, blockEnd);
        every = from(every, everyEnd, blockEnd);
        continue;
      }
      blockEnd = (block + 1) * kBlockGroups;
      if (const std::uint32_t at = blockAt_[block]; at != kNoBlock && BlockPassed(blockBounds_[at], probe, pass)) {
        // An entry of the block starts the rest of its run.
        if (fine != fineEnd && fine->group < blockEnd) fine = fineBase + fineRuns_[fine - fineBase].end;
        if (coarse != coarseEnd && coarse->group < blockEnd) coarse = coarseBase + coarseRuns_[coarse - coarseBase].end;
        while (every != everyEnd && every->group < blockEnd) ++every;
        continue;
      }
    }
    std::uint32_t faces = 0;
    if (a == group) faces |= (fine++)->faces;
    if (b == group) faces |= (coarse++)->faces;
    if (d == group) faces |= (every++)->faces;
    if (GiveGroup<true>(group, faces, m, probe, true, visit, pass)) return true;
  }
}

template <class Visit, class Pass>
bool LineBucketIndex::ForEntriesAt(const Point2& m, Visit&& visit, const Pass& pass) const {
  if (!groupWalk_) [[unlikely]]
    return ForEntriesInBlocks(m, visit, pass);
  const __m128 probe = Probe(m);
  const bool kept = anyKept_;
  return ForGroupsAt(m, probe, [&](std::uint32_t group, std::uint32_t faces) {
    return GiveGroup<false>(group, faces, m, probe, kept, visit, pass);
  });
}
