#include "lines/engine/LineBucketIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "core/util/WorkerPool.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineBucketIndexStrip.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineSceneObject.h"
#include "lines/engine/LineVisibility.h"
#include "lines/engine/MortonOrder.h"

using bucketstrip::ForStripCells;
using bucketstrip::Strip;
using bucketstrip::StripMeetsCells;

namespace {

// Cells are about as wide as the faces are on average, so that a point looks at a few faces and a face is filed in
// a few cells (each face is passed by on its own box, so a point pays for every face of its cell); within these
// bounds.
constexpr float kMinCellPixels = 1.0f;
constexpr float kMaxCellPixels = 64.0f;
constexpr int kMaxCellsPerAxis = 1024;
// A face whose filing box touches more cells than this goes to the coarse grid, whose cells are kCoarseFactor times
// as wide; one that touches more than kMaxCellsPerFace of those to the list every point looks at. That keeps the
// index small when large near-clipped polygons or long buckets cover the image.
constexpr long kMaxCellsPerFace = 64;
constexpr float kCoarseFactor = 8.0f;
// A sliver's filing box may span the image while the strip it can hold points in crosses few of its cells (a
// face seen edge-on in a bucket that spans the object): such a face is filed in the cells its strip meets, when
// they are at most this many, in the fine grid and else in the coarse one, rather than going coarser by its box.
constexpr long kMaxStripCells = 256;
// A group whose fine cells fit this many is gathered in a dense table rather than sorted.
constexpr int kDenseCells = 256;
// Buckets whose boxes reach on average no farther than this many times the extent of their faces are compact: their
// faces are filed in their order.
constexpr double kCompactSpan = 24.0;
// A cell with at least this many entries (groups of faces over it) and kDeepFaces faces in them, or as many groups
// and faces filed everywhere, is looked at for two faces of one object with the same corners; with them, the scene's
// objects look for copies of faces spread over their buckets (LineSceneObject::FoldAcrossBuckets). (A silhouette
// of a fine mesh piles hundreds of faces seen edge-on into a cell too.)
constexpr std::uint32_t kDeepEntries = 16;
constexpr int kDeepFaces = 256;
// A group of faces keeps bounds on their planes (GroupPlanes) when their boxes' areas sum to this many times the area
// of the box of them all: faces over one another, as in a fan of faces about one axis.
constexpr float kPlaneDepth = 8.0f;
// The largest spread of the normals of a group that keeps its plane bounds.
constexpr double kMaxPlaneSpread = 0.5;
// Plane bounds keep an axis only when the normals' parts along it differ by at most this part of their spread.
constexpr double kAxisTilt = 0.25;
// Buckets (and groups) per range of the shared loops.
constexpr std::size_t kBucketsPerRange = 512;
static_assert(kBucketsPerRange % 8 == 0, "a range of groups files whole blocks");

// The next float below (above) f, for f not a NaN and not -infinity (+infinity): std::nextafter without the call.
float NextDown(float f) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  if (f == 0.0f) return -std::numeric_limits<float>::denorm_min();
  return std::bit_cast<float>(f > 0.0f ? bits - 1 : bits + 1);
}
float NextUp(float f) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  if (f == 0.0f) return std::numeric_limits<float>::denorm_min();
  return std::bit_cast<float>(f > 0.0f ? bits + 1 : bits - 1);
}

// The greatest float at most v, and the least at least v.
float Down(double v) {
  const float f = static_cast<float>(v);
  return double(f) <= v ? f : NextDown(f);
}
float Up(double v) {
  const float f = static_cast<float>(v);
  return double(f) >= v ? f : NextUp(f);
}

// How far beyond its box a triangle of the point-in-triangle test may take a point, when that is shown small.
// Its three signed areas, say (a - p) x (b - p), are computed with an error below 4u (|a.x - p.x| |b.y - p.y| +
// |a.y - p.y| |b.x - p.x|) (u = 2^-24: four rounded steps on each product), which is below B = kMarginBound rho^2
// when every corner lies within rho of p on both axes; for a point whose distance from the triangle's box is D on
// the farther axis, rho <= D + w, w the box's larger side. The test takes p only when all three computed areas are
// above zero or all at most zero, so only where all exact areas are at least -B or all at most B. Let h be the
// altitude onto the longest side L (h = 2 |area| / L, and no side is shorter). A point outside at distance d lies
// beyond the line of some side by at least d sin(t / 2) >= d sin(t) / 2, t the angle of its nearest corner (by d
// when its nearest point is on a side; when it is a corner, by the larger of the distances to the lines of its two
// sides, whose normals are pi - t apart), and as sin(t) = 2 |area| / (the product of those sides), that side's area
// is below -d h / 2; the three areas sum to twice the triangle's, so another is then above d h / 4. Either way the
// test takes p only when d <= 4B / h, and as d >= D, only when D <= k (D + w)^2 with k = 4 kMarginBound / h. That
// holds for D up to the smaller root D1 = 2 k w^2 / (1 - 2kw + sqrt(1 - 4kw)) <= k w^2 / (1 - 3kw) and again from
// the larger root on; when the farthest point of the bucket's box lies before the larger root (k (R + w)^2 < R at
// the reach R), every point the test takes lies within D1 of the box. Answers false when that is not shown (a
// sliver, a face tiny beside its bucket's box, not a number), for MayHoldBox to bound.
constexpr double kMarginBound = 9.0 / 16777216.0;  // above 8u (1 + 4u)
constexpr double kRoundingBound = 32.0 / 16777216.0;
constexpr double kClipSlack = 1.0e-6;
// Below this box size, the rounding of products near the smallest floats could matter; such faces go to MayHoldBox.
constexpr double kSmallestSide = 1.0e-6;

// The margin of triangle (a, b, c) in bucketBox (see above), or -1 when it is not shown; minX .. maxY the corners'
// bounds. Every point of bucketBox that the test takes lies within the margin of the triangle, as a distance too: such
// a point has D <= D1, so rho <= D1 + w and its distance d from the triangle is at most 4B / h <= k (D1 + w)^2, which
// is at most near, as (1 + D1 / w)^2 <= ((1 - 2kw) / (1 - 3kw))^2 <= 1 / (1 - 3kw) for kw <= 1/4.
[[gnu::always_inline]] inline double MarginOf(const FBox2& bucketBox, const Point2& a, const Point2& b, const Point2& c,
                                              double& minX, double& maxX, double& minY, double& maxY) {
  minX = std::min({double(a.x), double(b.x), double(c.x)});
  maxX = std::max({double(a.x), double(b.x), double(c.x)});
  minY = std::min({double(a.y), double(b.y), double(c.y)});
  maxY = std::max({double(a.y), double(b.y), double(c.y)});
  const double w = std::max(maxX - minX, maxY - minY);
  if (!(w >= kSmallestSide) || !std::isfinite(w)) return -1.0;
  const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
  const double acx = double(c.x) - a.x, acy = double(c.y) - a.y;
  const double bcx = double(c.x) - b.x, bcy = double(c.y) - b.y;
  const double longest = std::sqrt(std::max({abx * abx + aby * aby, acx * acx + acy * acy, bcx * bcx + bcy * bcy}));
  // Shrunk by a thousandth for the rounding of these double steps.
  const double h = std::fabs(abx * acy - aby * acx) / longest * 0.999;
  if (!(h > 0.0) || !std::isfinite(h)) return -1.0;
  const double k = 4.0 * kMarginBound / h;
  if (!(4.0 * k * w < 1.0)) return -1.0;
  const double near = k * w * w / (1.0 - 3.0 * k * w);
  const double reach = std::max({0.0, minX - bucketBox.pmin.x, minY - bucketBox.pmin.y, double(bucketBox.pmax.x) - maxX,
                                 double(bucketBox.pmax.y) - maxY});
  if (!(reach <= near || k * (reach + w) * (reach + w) < reach)) return -1.0;
  return near * (1.0 + kClipSlack) + kClipSlack * w;
}

double TriangleMarginOf(const FBox2& bucketBox, const Point2& a, const Point2& b, const Point2& c) {
  double minX, maxX, minY, maxY;
  return MarginOf(bucketBox, a, b, c, minX, maxX, minY, maxY);
}

bool TriangleMargin(const FBox2& bucketBox, const Point2& a, const Point2& b, const Point2& c, double lo[2],
                    double hi[2]) {
  double minX, maxX, minY, maxY;
  const double margin = MarginOf(bucketBox, a, b, c, minX, maxX, minY, maxY);
  if (margin < 0.0) return false;
  lo[0] = std::min(lo[0], minX - margin);
  lo[1] = std::min(lo[1], minY - margin);
  hi[0] = std::max(hi[0], maxX + margin);
  hi[1] = std::max(hi[1], maxY + margin);
  return true;
}

// Where a face that the margin above does not cover (a sliver, a face tiny beside the reach of its bucket's box)
// may be taken by the point-in-triangle test. For a point p of the bucket's box, each of the test's three signed
// areas, say (a - p) x (b - p), is the linear e(p) = (a.y - b.y) p.x + (b.x - a.x) p.y + a x b, computed with an
// error below 4u (|a.x - p.x| |b.y - p.y| + |a.y - p.y| |b.x - p.x|) (u = 2^-24: four rounded steps on each
// product), which is below 8u r^2 when no corner lies more than r from an end of the box on either axis.
// kRoundingBound allows four times that. A point where one area is below -bound and another above +bound has one
// computed area at most zero and another above zero, so the test refuses it: the test can only take points where
// all three areas are at least -bound or all at most +bound, two triangles that clipping the box by the three
// lines of each gives. Their box (grown by kClipSlack for the double arithmetic of the clipping) files the face.

// Adds to lo and hi the box of the points of `box` where PointInTriangle2D(p, a, b, c) may hold (see above).
void AddMayHoldBounds(const FBox2& box, const Point2& a, const Point2& b, const Point2& c, double lo[2], double hi[2]) {
  double r = 0.0;
  for (const Point2* v : {&a, &b, &c})
    r = std::max({r, double(v->x) - box.pmin.x, double(box.pmax.x) - v->x, double(v->y) - box.pmin.y,
                  double(box.pmax.y) - v->y});
  const double bound = kRoundingBound * r * r;
  struct Line {
    double nx, ny, k;
  };
  auto side = [](const Point2& s, const Point2& e) {
    return Line{double(s.y) - e.y, double(e.x) - s.x, double(s.x) * e.y - double(s.y) * e.x};
  };
  const Line lines[3] = {side(a, b), side(b, c), side(c, a)};
  for (const double sign : {1.0, -1.0}) {
    // The box's corners clipped to sign e(p) + bound >= 0 for each line; a convex polygon gains at most one corner
    // at each clip.
    double px[8] = {box.pmin.x, box.pmax.x, box.pmax.x, box.pmin.x};
    double py[8] = {box.pmin.y, box.pmin.y, box.pmax.y, box.pmax.y};
    int n = 4;
    for (const Line& l : lines) {
      double qx[8], qy[8];
      int m = 0;
      for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const double si = sign * (l.nx * px[i] + l.ny * py[i] + l.k) + bound;
        const double sj = sign * (l.nx * px[j] + l.ny * py[j] + l.k) + bound;
        if (si >= 0.0) {
          qx[m] = px[i];
          qy[m++] = py[i];
        }
        if ((si >= 0.0) != (sj >= 0.0)) {
          const double t = si / (si - sj);
          qx[m] = px[i] + (px[j] - px[i]) * t;
          qy[m++] = py[i] + (py[j] - py[i]) * t;
        }
      }
      n = m;
      std::copy(qx, qx + m, px);
      std::copy(qy, qy + m, py);
      if (n == 0) break;
    }
    for (int i = 0; i < n; ++i) {
      lo[0] = std::min(lo[0], px[i]);
      lo[1] = std::min(lo[1], py[i]);
      hi[0] = std::max(hi[0], px[i]);
      hi[1] = std::max(hi[1], py[i]);
    }
  }
}

// The strip along the longest side of triangle (a, b, c) that holds every point of `box` where the test may take
// it (see above): with B the bound there and A the triangle's signed area, those points have all three areas at
// least -B (and then the side's area, twice A less the other two, is at most 2A + 2B) or all at most B (and then
// it is at least 2A - 2B). The strip's ends are widened by more than the rounding of the normal to floats (and of
// a float sum nx p.x + ny p.y for a point of the box). All of the box when there is no side to go by.
Strip StripOf(const FBox2& box, const Point2& a, const Point2& b, const Point2& c) {
  const Point2* v[3] = {&a, &b, &c};
  double r = 0.0;
  for (const Point2* q : v)
    r = std::max({r, double(q->x) - box.pmin.x, double(box.pmax.x) - q->x, double(q->y) - box.pmin.y,
                  double(box.pmax.y) - q->y});
  const double bound = kRoundingBound * r * r;
  // The area of side (s, e) at p: (s.y - e.y) p.x + (e.x - s.x) p.y + s x e.
  double twiceArea = 0.0, longest = -1.0;
  int side = 0;
  for (int i = 0; i < 3; ++i) {
    const Point2& s = *v[i];
    const Point2& e = *v[(i + 1) % 3];
    twiceArea += double(s.x) * e.y - double(s.y) * e.x;
    const double ex = double(e.x) - s.x, ey = double(e.y) - s.y, len = std::sqrt(ex * ex + ey * ey);
    if (len > longest) {
      longest = len;
      side = i;
    }
  }
  const Point2& s = *v[side];
  const Point2& e = *v[(side + 1) % 3];
  const double nx = (double(s.y) - e.y) / longest, ny = (double(e.x) - s.x) / longest;
  const double k = (double(s.x) * e.y - double(s.y) * e.x) / longest;
  const double low = (std::min(-bound, twiceArea - 2.0 * bound) / longest) - k;
  const double high = (std::max(bound, twiceArea + 2.0 * bound) / longest) - k;
  const double extent = std::max(std::fabs(double(box.pmin.x)), std::fabs(double(box.pmax.x))) +
                        std::max(std::fabs(double(box.pmin.y)), std::fabs(double(box.pmax.y)));
  const double pad =
      8.0 / 16777216.0 * extent + 1.0e-9 * (std::fabs(k) + std::fabs(low + k) + std::fabs(high + k)) + 1.0e-6;
  Strip strip;
  if (!(longest > 0.0) || !std::isfinite(low - pad) || !std::isfinite(high + pad) || !std::isfinite(extent))
    return strip;
  strip.nx = static_cast<float>(nx);
  strip.ny = static_cast<float>(ny);
  strip.lo = Down(low - pad);
  strip.hi = Up(high + pad);
  return strip;
}

// The filing box, within bucket's box, of a face whose polygon p[0 .. points) the margin does not cover, and for a
// triangle its strip.
void MayHoldBox(const FaceBucket& bucket, const Point2* p, int points, FBox2& box, Strip& strip) {
  if (points == 3) strip = StripOf(bucket.screenBox, p[0], p[1], p[2]);
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  AddMayHoldBounds(bucket.screenBox, p[0], p[1], p[2], lo, hi);
  if (points == 4) AddMayHoldBounds(bucket.screenBox, p[0], p[2], p[3], lo, hi);
  box = bucket.screenBox;
  // The region holds the corners, so it is never empty; were it so, the bucket's box stays.
  if (!(lo[0] <= hi[0] && lo[1] <= hi[1])) return;
  const double slackX = kClipSlack * (1.0 + double(box.pmax.x) - box.pmin.x);
  const double slackY = kClipSlack * (1.0 + double(box.pmax.y) - box.pmin.y);
  box.pmin = Point2(std::max(box.pmin.x, Down(lo[0] - slackX)), std::max(box.pmin.y, Down(lo[1] - slackY)));
  box.pmax = Point2(std::min(box.pmax.x, Up(hi[0] + slackX)), std::min(box.pmax.y, Up(hi[1] + slackY)));
}

// The filing box of a face whose clipped polygon is p[0 .. points) in bucket: false when there is none to give (a
// point or the bucket's box is not a finite number). open: whether the box reaches over a region where the test's
// answer is open (see Filing), which it is taken to do when there is none.
bool FilingBox(const FaceBucket& bucket, const Point2* p, int points, FBox2& box, Strip& strip, bool& open) {
  strip = Strip();
  open = true;
  for (int i = 0; i < points; ++i)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
  box = bucket.screenBox;
  if (!std::isfinite(box.pmin.x) || !std::isfinite(box.pmin.y) || !std::isfinite(box.pmax.x) ||
      !std::isfinite(box.pmax.y))
    return false;

  // The test looks at (p0, p1, p2), and for a quad at (p0, p2, p3) too.
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  if (!TriangleMargin(box, p[0], p[1], p[2], lo, hi) ||
      (points == 4 && !TriangleMargin(box, p[0], p[2], p[3], lo, hi))) {
    MayHoldBox(bucket, p, points, box, strip);
    return true;
  }
  box.pmin = Point2(std::max(box.pmin.x, Down(lo[0])), std::max(box.pmin.y, Down(lo[1])));
  box.pmax = Point2(std::min(box.pmax.x, Up(hi[0])), std::min(box.pmax.y, Up(hi[1])));
  open = false;
  return true;
}

}  // namespace

void LineBucketIndex::Grid::Cover(float width, float height, float cellPixels, int maxCells) {
  cellsX = std::clamp(static_cast<int>(std::ceil(width / cellPixels)), 1, maxCells);
  cellsY = std::clamp(static_cast<int>(std::ceil(height / cellPixels)), 1, maxCells);
  cellWidth = width / static_cast<float>(cellsX);
  cellHeight = height / static_cast<float>(cellsY);
}

void LineBucketIndex::Clear() {
  built_ = false;
  groupWalk_ = false;
  anyHiddenMask_ = false;
  soleOwner_ = nullptr;
  std::vector<const FaceBucket*>().swap(buckets_);
  groupFaces_.Reset();
  groupBoxes_.Reset();
  std::vector<std::uint32_t>().swap(groupStart_);
  std::vector<std::pair<float, float>>().swap(groupDepths_);
  std::vector<GroupPlanes>().swap(groupPlanes_);
  std::vector<std::uint8_t>().swap(groupKeeps_);
  anyKept_ = false;
  std::vector<GroupOutline>().swap(groupOutlines_);
  std::vector<std::uint32_t>().swap(groupOutlineAt_);
  std::vector<BlockBounds>().swap(blockBounds_);
  std::vector<std::uint32_t>().swap(blockAt_);
  std::vector<std::vector<BlockBounds>>().swap(levelBounds_);
  std::vector<BlockRun>().swap(fineRuns_);
  std::vector<BlockRun>().swap(coarseRuns_);
  std::vector<std::uint32_t>().swap(fineStart_);
  std::vector<Entry>().swap(fineEntries_);
  std::vector<std::uint32_t>().swap(coarseStart_);
  std::vector<Entry>().swap(coarseEntries_);
  std::vector<Entry>().swap(everywhere_);
  fine_ = Grid();
  coarse_ = Grid();
}

namespace {

// v clamped to [0, top], a value that is not a number taken to 0.
float ToCell(float v, float top) {
  return v > 0.0f ? std::min(v, top) : 0.0f;
}

// The indices 0..keys.size()-1 in the order of their keys, all below `ranks`, equal keys in index order, into order.
// Keys that are places in face orders are distinct: each index goes to its key's slot, and the slots are read in
// order.
void OrderByRank(const std::vector<std::uint32_t>& keys, std::size_t ranks, std::vector<std::uint32_t>& order) {
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> slots(ranks, kNone);
  bool distinct = true;
  for (std::size_t i = 0; i < keys.size() && distinct; ++i) {
    std::uint32_t& slot = slots[keys[i]];
    distinct = slot == kNone;
    slot = static_cast<std::uint32_t>(i);
  }
  order.clear();
  order.reserve(keys.size());
  if (distinct) {
    for (const std::uint32_t i : slots)
      if (i != kNone) order.push_back(i);
    return;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) order.push_back(static_cast<std::uint32_t>(i));
  std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
}

}  // namespace

struct LineBucketIndex::Filing {
  FBox2 box;
  Strip strip;
  bool everywhere = false;  // no filing box could be had
  // The box is not the face's polygon grown by a margin: it reaches over a region of its bucket's box where the
  // rounding of the test leaves the answer open (a sliver, a face tiny beside its bucket's box), or everywhere.
  bool open = false;
};

void LineBucketIndex::GroupFaces(int width, int height, bool spatial, WorkerPool* workers, CacheArray<Filing>& filing,
                                 const CheckAbortCallback* abort) {
  // Where each bucket's faces go in bucket order.
  std::vector<std::uint32_t> first(buckets_.size() + 1, 0);
  std::size_t count = 0;
  for (std::size_t i = 0; i < buckets_.size(); ++i) {
    count += static_cast<std::size_t>(std::popcount(buckets_[i]->maskingFaces));
    if (count >= 0x7FFFFFFFu) throw std::bad_alloc();
    first[i + 1] = static_cast<std::uint32_t>(count);
  }
  // In bucket order, where the faces' data lie in order: each face's filing, its entry, and its key: its place in the
  // spatial order of its mesh's faces (LineScene::SpatialFaceOrder) after the faces of the objects before it, when
  // every object has that order, else the Morton code of its polygon's box centre over 2048 x 2048 cells of the
  // image. Faces that stay in bucket order go straight to their places.
  std::vector<std::uint32_t> keys(spatial ? count : 0);
  // Per bucket, its object's places and the key of its object's first face (the same for the buckets of one object,
  // which come together).
  std::vector<const std::uint32_t*> bucketPlaces;
  std::vector<std::uint32_t> bucketBase;
  std::size_t ranks = 0;
  if (spatial) {
    bucketPlaces.resize(buckets_.size());
    bucketBase.resize(buckets_.size());
    const LineSceneObject* owner = nullptr;
    std::span<const std::uint32_t> place;
    std::uint32_t base = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
      const LineSceneObject* o = buckets_[i]->owner;
      if (o != owner) {
        base = static_cast<std::uint32_t>(ranks);
        owner = o;
        const Mesh* mesh = o->Instance() ? o->Instance()->mesh : nullptr;
        place = mesh && o->Scene() ? o->Scene()->SpatialFaceOrder(*mesh).place : std::span<const std::uint32_t>();
        ranks += place.size();
        if (place.empty() || ranks >= 0xFFFFFFFFu) {
          bucketPlaces.clear();
          ranks = 0;
          break;
        }
      }
      bucketPlaces[i] = place.data();
      bucketBase[i] = base;
    }
  }
  const bool ranked = !bucketPlaces.empty();
  // Every value of these is written by the filing below before it is read, so the storage is not filled first:
  // the workers share its first touch, which on a large mesh's first frame would otherwise be page faults taken one
  // by one on the calling thread.
  CacheArray<GroupFace> bucketOrderFaces;
  CacheArray<Filing> bucketOrderFiling;
  auto room = [count](auto& a) {
    if (!a.Allocate(count)) throw std::bad_alloc();
  };
  if (spatial) {
    room(bucketOrderFaces);
    room(bucketOrderFiling);
  } else {
    room(groupFaces_);
    room(groupBoxes_);
    room(filing);
  }
  GroupFace* faces = spatial ? bucketOrderFaces.data() : groupFaces_.data();
  Filing* filings = spatial ? bucketOrderFiling.data() : filing.data();
  const float sx = 2047.0f / static_cast<float>(std::max(width, 1));
  const float sy = 2047.0f / static_cast<float>(std::max(height, 1));
  const bool screenKeys = spatial && !ranked;
  auto file = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (i % kBucketsPerRange == 0 && AbortRaised(abort)) return;
      const FaceBucket& b = *buckets_[i];
      const Point2* polygons = b.owner->ClippedPolygons().data();
      const std::int32_t* starts = b.owner->PolygonStarts().data();
      const std::uint8_t* flags = b.owner->FaceFlags().data();
      std::size_t at = first[i];
      for (std::uint32_t m = b.maskingFaces; m != 0; m &= m - 1, ++at) {
        const int k = std::countr_zero(m);
        const std::size_t f = static_cast<std::size_t>(b.firstFace + k);
        const Point2* p = polygons + starts[f];
        const int points = ClippedPointCount(flags[f]);
        if (screenKeys) {
          const float cx = 0.5f * (std::min({p[0].x, p[1].x, p[2].x}) + std::max({p[0].x, p[1].x, p[2].x}));
          const float cy = 0.5f * (std::min({p[0].y, p[1].y, p[2].y}) + std::max({p[0].y, p[1].y, p[2].y}));
          const float x = ToCell(cx * sx, 2047.0f), y = ToCell(cy * sy, 2047.0f);
          keys[at] =
              SpreadBits2D(static_cast<std::uint32_t>(x), 11) | (SpreadBits2D(static_cast<std::uint32_t>(y), 11) << 1);
        }
        Filing& filed = filings[at];
        filed.everywhere = !FilingBox(b, p, points, filed.box, filed.strip, filed.open);
        // The scan answers none of a bucket's faces for a point outside the bucket's box.
        if (filed.everywhere) filed.box = b.screenBox;
        GroupFace& g = faces[at];
        g.bucketFace = static_cast<std::uint32_t>(i << 5) | static_cast<std::uint32_t>(k);
        if (points == 3) {
          g.corners[0] = p[0];
          g.corners[1] = p[1];
          g.corners[2] = p[2];
          g.bucketFace |= kTriangleBit;
        } else {
          g.corners[0] = g.corners[1] = g.corners[2] = Point2(0.0f, 0.0f);
        }
      }
    }
  };
  // The keys of places in face orders, in a pass of their own (the filing's loop stays as it is for the other keys).
  auto rank = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const FaceBucket& b = *buckets_[i];
      const std::uint32_t* places = bucketPlaces[i] + b.firstFace;
      std::size_t at = first[i];
      for (std::uint32_t m = b.maskingFaces; m != 0; m &= m - 1, ++at)
        keys[at] = bucketBase[i] + places[std::countr_zero(m)];
    }
  };
  if (workers) {
    workers->ForRange(buckets_.size(), kBucketsPerRange, file);
    if (ranked) workers->ForRange(buckets_.size(), kBucketsPerRange, rank);
  } else {
    file(0, buckets_.size());
    if (ranked) rank(0, buckets_.size());
  }
  if (!spatial || AbortRaised(abort)) {
    // A group is a bucket.
    groupStart_ = std::move(first);
    return;
  }
  std::vector<std::uint32_t> order, sorted;
  if (ranked)
    OrderByRank(keys, ranks, order);
  else
    SortByMortonKey(keys, 11, order, sorted, workers);
  room(groupFaces_);
  room(groupBoxes_);
  room(filing);
  // The faces whose filing box reaches over a region where the test's answer is open (slivers seen edge-on in a
  // bucket that spans the object, along an outline where the samples crowd) go last, in groups of their own: in a
  // group of faces filed by their margins, one of them would widen the group's entry in every cell it is filed in,
  // and every point there would look at the whole group. The order is otherwise kept.
  // The flags are read in bucket order first: in a mesh without spatial order, order jumps all over the filings.
  std::vector<std::uint8_t> open(count);
  std::size_t tight = 0;
  for (std::size_t i = 0; i < count; ++i) {
    open[i] = bucketOrderFiling[i].open ? 1 : 0;
    tight += open[i] ^ 1u;
  }
  sorted.resize(order.size());
  for (std::size_t i = 0, at = 0, late = tight; i < order.size(); ++i) {
    const std::uint32_t face = order[i];
    sorted[open[face] ? late++ : at++] = face;
  }
  order.swap(sorted);
  // Each run of kBucketFaces faces of that order is a group, the open faces' runs starting afresh, its faces in
  // bucket order (the order of their places in the bucket-order arrays), so that the faces of one bucket go together.
  const std::size_t tightGroups = (tight + kBucketFaces - 1) / kBucketFaces;
  const std::size_t groups = tightGroups + (count - tight + kBucketFaces - 1) / kBucketFaces;
  groupStart_.resize(groups + 1);
  for (std::size_t g = 0; g < groups; ++g)
    groupStart_[g] = static_cast<std::uint32_t>(
        g < tightGroups ? g * kBucketFaces : tight + (g - tightGroups) * kBucketFaces);
  groupStart_[groups] = static_cast<std::uint32_t>(count);
  // The places of a group are sorted, and its faces' data (far apart in a mesh without spatial order) asked for,
  // while the group before it is copied.
  auto prepare = [&](std::size_t g) {
    const std::size_t from = groupStart_[g], to = groupStart_[g + 1], n = to - from;
    // The places are distinct (order is a permutation): each goes to where the number of places below it says, with
    // no branch to mispredict (a comparison sort of places in no order mispredicts about every other step).
    std::uint32_t places[kBucketFaces];
    std::copy(order.begin() + static_cast<std::ptrdiff_t>(from), order.begin() + static_cast<std::ptrdiff_t>(to),
              places);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t below = 0;
      for (std::size_t j = 0; j < n; ++j) below += places[j] < places[i] ? 1u : 0u;
      order[from + below] = places[i];
    }
    for (std::size_t i = from; i < to; ++i) {
      const char* face = reinterpret_cast<const char*>(&bucketOrderFaces[order[i]]);
      const char* filed = reinterpret_cast<const char*>(&bucketOrderFiling[order[i]]);
      __builtin_prefetch(face);
      __builtin_prefetch(face + sizeof(GroupFace) - 1);
      __builtin_prefetch(filed);
      __builtin_prefetch(filed + sizeof(Filing) - 1);
    }
  };
  auto gather = [&](std::size_t begin, std::size_t end) {
    if (begin < end) prepare(begin);
    for (std::size_t g = begin; g < end; ++g) {
      if (g + 1 < end) prepare(g + 1);
      const std::size_t from = groupStart_[g], to = groupStart_[g + 1];
      for (std::size_t i = from; i < to; ++i) {
        groupFaces_[i] = bucketOrderFaces[order[i]];
        filing[i] = bucketOrderFiling[order[i]];
      }
    }
  };
  if (workers)
    workers->ForRange(groups, 16384 / kBucketFaces, gather);
  else
    gather(0, groups);
}

void LineBucketIndex::GroupDepths(WorkerPool* workers) {
  const std::size_t groups = groupStart_.size() - 1;
  groupDepths_.resize(groups);
  groupPlanes_.assign(groups, GroupPlanes());
  groupKeeps_.assign(groups, 0);
  // A group's faces come by bucket: a group of one bucket (the first and last face's) takes the bucket's range, else
  // a bound that is not a number leaves it open, as MissesDepthRange passes it.
  auto depths = [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      const GroupFace* gf = groupFaces_.data() + groupStart_[g];
      const std::size_t n = groupStart_[g + 1] - groupStart_[g];
      // A bucket without masking faces makes a group of none, which no entry names.
      if (n == 0) {
        groupDepths_[g] = {-INFINITY, INFINITY};
        continue;
      }
      std::uint32_t last = gf[0].BucketFace() >> 5;
      const Box3& first = buckets_[last]->camBox;
      float zmin = first.pmin.z, zmax = first.pmax.z;
      if ((gf[n - 1].BucketFace() >> 5) != last) {
        zmin = std::isnan(zmin) ? -INFINITY : zmin;
        zmax = std::isnan(zmax) ? INFINITY : zmax;
        for (std::size_t k = 1; k < n; ++k) {
          const std::uint32_t b = gf[k].BucketFace() >> 5;
          if (b == last) continue;
          last = b;
          const Box3& box = buckets_[b]->camBox;
          zmin = std::isnan(box.pmin.z) ? -INFINITY : std::min(zmin, box.pmin.z);
          zmax = std::isnan(box.pmax.z) ? INFINITY : std::max(zmax, box.pmax.z);
        }
      }
      groupDepths_[g] = {zmin, zmax};
    }
  };
  if (workers)
    workers->ForRange(groups, 16384 / kBucketFaces, depths);
  else
    depths(0, groups);
}

GroupPlanes LineBucketIndex::MakePlanes(std::size_t begin, std::size_t end) const {
  // Sums and bounds in double from the faces' floats; each bound is then widened by far more than the rounding of
  // the double steps (a few units of 2^-53 of the magnitudes involved) and rounded outwards to a float.
  const GroupFace* gf = groupFaces_.data() + begin;
  const std::size_t n = end - begin;
  struct Corners {
    const Point3* normal;
    const Point3* v[3];
  };
  // Room on the stack for a block's faces; a run of blocks takes room of its own.
  Corners room[kBlockGroups * kBucketFaces];
  std::vector<Corners> more;
  if (n == 0) return GroupPlanes();
  if (n > std::size(room)) more.resize(n);
  Corners* const faces = n > std::size(room) ? more.data() : room;
  for (std::size_t k = 0; k < n; ++k) {
    const FaceBucket& b = *buckets_[gf[k].BucketFace() >> 5];
    const RenderInstance* inst = b.owner->Instance();
    const std::span<const Point3> normals = b.owner->FaceNormals();
    const std::span<const Point3> verts = inst->CamVerts();
    const std::size_t f = static_cast<std::size_t>(b.firstFace) + (gf[k].BucketFace() & 31u);
    if (f >= normals.size()) return GroupPlanes();
    // Every value a finite number (std::max below would pass over one that is not).
    auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    faces[k].normal = &normals[f];
    if (!finite(normals[f])) return GroupPlanes();
    const Face& face = inst->mesh->faces()[f];
    for (int i = 0; i < 3; ++i) {
      if (face.v[i] >= verts.size() || !finite(verts[face.v[i]])) return GroupPlanes();
      faces[k].v[i] = &verts[face.v[i]];
    }
  }
  auto dot = [](const Point3& a, double x, double y, double z) { return a.x * x + a.y * y + a.z * z; };
  auto norm = [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); };
  // The normals turned to the first one's side, summed; the corners' centre; the largest magnitudes.
  const Point3& n0 = *faces[0].normal;
  double sx = 0.0, sy = 0.0, sz = 0.0, cx = 0.0, cy = 0.0, cz = 0.0, scale = 0.0, reach = 0.0;
  for (const Corners& c : std::span(faces, n)) {
    const Point3& nf = *c.normal;
    const double sign = dot(nf, n0.x, n0.y, n0.z) < 0.0 ? -1.0 : 1.0;
    sx += sign * nf.x;
    sy += sign * nf.y;
    sz += sign * nf.z;
    scale = std::max(scale, norm(nf.x, nf.y, nf.z));
    for (const Point3* v : c.v) {
      cx += v->x;
      cy += v->y;
      cz += v->z;
      reach = std::max(reach, norm(v->x, v->y, v->z));
    }
  }
  const double len = norm(sx, sy, sz);
  if (!(len > 0.0) || !std::isfinite(len) || !std::isfinite(scale) || !std::isfinite(reach)) return GroupPlanes();
  GroupPlanes planes;
  planes.normal = Point3(static_cast<float>(sx / len), static_cast<float>(sy / len), static_cast<float>(sz / len));
  const double corners = 3.0 * static_cast<double>(n);
  planes.center =
      Point3(static_cast<float>(cx / corners), static_cast<float>(cy / corners), static_cast<float>(cz / corners));
  const Point3& ng = planes.normal;
  const Point3& c = planes.center;
  double spread = 0.0, offset = 0.0;
  for (const Corners& f : std::span(faces, n)) {
    const Point3& nf = *f.normal;
    const double sign = dot(nf, ng.x, ng.y, ng.z) < 0.0 ? -1.0 : 1.0;
    spread = std::max(spread, norm(sign * nf.x - ng.x, sign * nf.y - ng.y, sign * nf.z - ng.z));
    const Point3& v0 = *f.v[0];
    offset = std::max(offset, std::fabs(dot(nf, double(v0.x) - c.x, double(v0.y) - c.y, double(v0.z) - c.z)));
  }
  // Normals this far apart leave few points clear of every plane: such a group is left to its faces.
  if (spread > kMaxPlaneSpread) return GroupPlanes();
  constexpr double kSlack = 0x1p-38;
  planes.spread = Up(spread + kSlack * (1.0 + scale));
  planes.offset = Up(offset + kSlack * (1.0 + scale) * (1.0 + reach));
  planes.scale = Up(scale * (1.0 + kSlack));
  planes.reach = Up(reach * (1.0 + kSlack));
  // Normals that all lie across one direction (planes about one axis, as in a fan): that direction, when the normals'
  // parts along it differ by far less than their spread.
  double fx = ng.x, fy = ng.y, fz = ng.z, farthest = -1.0;
  for (const Corners& f : std::span(faces, n)) {
    const Point3& nf = *f.normal;
    const double sign = dot(nf, ng.x, ng.y, ng.z) < 0.0 ? -1.0 : 1.0;
    const double apart = norm(sign * nf.x - ng.x, sign * nf.y - ng.y, sign * nf.z - ng.z);
    if (apart > farthest) {
      farthest = apart;
      fx = sign * nf.x;
      fy = sign * nf.y;
      fz = sign * nf.z;
    }
  }
  const double ax = ng.y * fz - ng.z * fy, ay = ng.z * fx - ng.x * fz, az = ng.x * fy - ng.y * fx;
  const double alen = norm(ax, ay, az);
  if (alen > 0.0 && std::isfinite(alen)) {
    const Point3 axis(static_cast<float>(ax / alen), static_cast<float>(ay / alen), static_cast<float>(az / alen));
    const double across = dot(ng, axis.x, axis.y, axis.z);
    double tilt = 0.0;
    for (const Corners& f : std::span(faces, n)) {
      const Point3& nf = *f.normal;
      const double sign = dot(nf, ng.x, ng.y, ng.z) < 0.0 ? -1.0 : 1.0;
      tilt = std::max(tilt, std::fabs(sign * dot(nf, axis.x, axis.y, axis.z) - across));
    }
    tilt += kSlack * (1.0 + scale);
    if (tilt <= kAxisTilt * planes.spread) {
      planes.axis = axis;
      planes.tilt = Up(tilt);
    }
  }
  NoteOriginSide(planes);
  return planes;
}

GroupOutline LineBucketIndex::MakeOutline(std::size_t begin, std::size_t end) const {
  // A face's points that the test takes lie in its filing box and, when its margin is shown (TriangleMarginOf),
  // within the margin of the triangle; so u . p is at most the least of the two sets' supports in u, and the greatest
  // of those over the faces bounds every face's (the same for lo with -u). Sums in double from floats, the products
  // exact. Each bound is widened for the query's float steps, u.x m.x + u.y m.y, which lie within 2^-22 (|u.x| |m.x| +
  // |u.y| |m.y|) of the exact value (two products and a sum rounded, u = 2^-24), where m lies in the group's filing
  // boxes (an entry's box holds it): |m.x| <= X and |m.y| <= Y, the largest magnitudes of those boxes and of the
  // corners. 2^-21 of that covers the query's rounding and the double steps here (a few 2^-53 of the same
  // magnitudes), and 2^-120 the products below the normal floats. Coordinates lie within 1e30 of the origin, so that
  // no float step overflows.
  GroupOutline o;
  for (float* v : {o.ux, o.uy, o.lo, o.hi}) std::fill(v, v + GroupOutline::kDirections, NAN);
  const GroupFace* gf = groupFaces_.data() + begin;
  const LowerBounds* boxes = groupBoxes_.data() + begin;
  const std::size_t n = end - begin;
  double room[kBlockGroups * kBucketFaces];
  std::vector<double> more;
  if (n == 0) return o;
  if (n > std::size(room)) more.resize(n);
  double* const margin = n > std::size(room) ? more.data() : room;
  double bx = 0.0, by = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!gf[k].IsTriangle()) return o;
    const LowerBounds& b = boxes[k];
    for (int i = 0; i < 4; ++i)
      if (!(std::fabs(b.v[i]) < 1.0e30f)) return o;
    bx = std::max({bx, std::fabs(double(b.v[0])), std::fabs(double(b.v[2]))});
    by = std::max({by, std::fabs(double(b.v[1])), std::fabs(double(b.v[3]))});
    const Point2* c = gf[k].corners;
    for (int i = 0; i < 3; ++i) {
      if (!(std::fabs(c[i].x) < 1.0e30f && std::fabs(c[i].y) < 1.0e30f)) return o;
      bx = std::max(bx, std::fabs(double(c[i].x)));
      by = std::max(by, std::fabs(double(c[i].y)));
    }
    margin[k] = TriangleMarginOf(buckets_[gf[k].BucketFace() >> 5]->screenBox, c[0], c[1], c[2]);
  }
  // The directions across the sides of the first, the last and the middle face.
  const Point2* sides[3] = {gf[0].corners, gf[n - 1].corners, gf[n / 2].corners};
  for (int d = 0; d < GroupOutline::kDirections; ++d) {
    const Point2* c = sides[d / 3];
    const Point2& a = c[d % 3];
    const Point2& b = c[(d + 1) % 3];
    const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, len = std::sqrt(ex * ex + ey * ey);
    if (!(len > 0.0) || !std::isfinite(len)) return o;
    o.ux[d] = static_cast<float>(-ey / len);
    o.uy[d] = static_cast<float>(ex / len);
  }
  for (int d = 0; d < GroupOutline::kDirections; ++d) {
    const double ux = o.ux[d], uy = o.uy[d], len = std::sqrt(ux * ux + uy * uy);
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t k = 0; k < n; ++k) {
      // The box's supports: lower bounds pmin.x, pmin.y, -pmax.x, -pmax.y.
      const LowerBounds& b = boxes[k];
      double boxHi = (ux > 0.0 ? -ux * b.v[2] : ux * b.v[0]) + (uy > 0.0 ? -uy * b.v[3] : uy * b.v[1]);
      double boxLo = (ux > 0.0 ? ux * b.v[0] : -ux * b.v[2]) + (uy > 0.0 ? uy * b.v[1] : -uy * b.v[3]);
      if (margin[k] >= 0.0) {
        double cornerLo = INFINITY, cornerHi = -INFINITY;
        for (const Point2& c : gf[k].corners) {
          const double t = ux * c.x + uy * c.y;
          cornerLo = std::min(cornerLo, t);
          cornerHi = std::max(cornerHi, t);
        }
        boxHi = std::min(boxHi, cornerHi + margin[k] * len);
        boxLo = std::max(boxLo, cornerLo - margin[k] * len);
      }
      lo = std::min(lo, boxLo);
      hi = std::max(hi, boxHi);
    }
    const double pad = 0x1p-21 * (std::fabs(ux) * bx + std::fabs(uy) * by) + 0x1p-120;
    o.lo[d] = Down(lo - pad);
    o.hi[d] = Up(hi + pad);
  }
  return o;
}

void LineBucketIndex::FileGroups(std::size_t begin, std::size_t end, CacheArray<Filing>& filing, Filed& out) {
  out.fine.clear();
  out.coarse.clear();
  out.everywhere.clear();
  out.outlines.clear();
  out.blocks.clear();
  std::uint32_t dense[kDenseCells];
  std::vector<std::uint64_t> sorted;  // (cell << 5) | face, for groups too wide for the dense table
  std::vector<std::uint64_t> merged;  // scratch of MergeRuns
  std::uint32_t runStart[33];         // where each face's keys start in sorted, and their end
  struct Rect {
    int x0, y0, x1, y1;
  };
  Rect rect[32];
  // Faces filed in the cells their strips meet: per face, where its cells start in stripCells (and end at the next).
  std::vector<std::uint32_t> stripCells;
  std::uint32_t stripStart[33];
  std::uint32_t walked = 0;
  for (std::size_t g = begin; g < end; ++g) {
    // A group's faces are in bucket order already (GroupFaces).
    const Filing* fl = filing.data() + groupStart_[g];
    const int n = static_cast<int>(groupStart_[g + 1] - groupStart_[g]);
    LowerBounds* boxes = groupBoxes_.data() + groupStart_[g];
    for (int k = 0; k < n; ++k) boxes[k] = LowerBounds::Of(fl[k].box);
    const std::uint32_t group = static_cast<std::uint32_t>(g);
    std::uint32_t fineFaces = 0, coarseFaces = 0, everywhere = 0;
    Rect all{kMaxCellsPerAxis, kMaxCellsPerAxis, -1, -1};
    stripCells.clear();
    walked = 0;
    // The cells of grid that face k's strip meets, kept when they are few enough.
    auto walk = [&](const Grid& grid, int k, const Rect& r) {
      const Strip& strip = fl[k].strip;
      if (!strip.Bounded()) return false;
      const std::size_t from = stripCells.size();
      long found = 0;
      const bool few =
          ForStripCells(strip, grid, r.x0, r.y0, r.x1, r.y1, fl[k].box, kMaxStripCells, found,
                        [&](int x, int y) { stripCells.push_back(static_cast<std::uint32_t>(y * grid.cellsX + x)); });
      if (!few) {
        stripCells.resize(from);
        return false;
      }
      stripStart[k] = static_cast<std::uint32_t>(from);
      stripStart[k + 1] = static_cast<std::uint32_t>(stripCells.size());
      walked |= 1u << k;
      return true;
    };
    for (int k = 0; k < n; ++k) {
      const std::uint32_t bit = 1u << k;
      const FBox2& box = fl[k].box;
      if (fl[k].everywhere) {
        everywhere |= bit;
        continue;
      }
      Rect& r = rect[k];
      r = Rect{fine_.CellX(box.pmin.x), fine_.CellY(box.pmin.y), fine_.CellX(box.pmax.x), fine_.CellY(box.pmax.y)};
      if (static_cast<long>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) <= kMaxCellsPerFace) {
        fineFaces |= bit;
        all = Rect{std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1), std::max(all.y1, r.y1)};
        continue;
      }
      if (walk(fine_, k, r)) {
        fineFaces |= bit;
        continue;
      }
      r = Rect{coarse_.CellX(box.pmin.x), coarse_.CellY(box.pmin.y), coarse_.CellX(box.pmax.x),
               coarse_.CellY(box.pmax.y)};
      if (static_cast<long>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) <= kMaxCellsPerFace || walk(coarse_, k, r)) {
        coarseFaces |= bit;
      } else {
        everywhere |= bit;
      }
    }

    // An entry of the faces of mask, with the box of their boxes (a box that is not a number holds nothing, and
    // adds nothing): as lower bounds, the least of each, which minps gives as (face < box ? face : box), keeping
    // the box where the face's bound is not a number.
    auto entryOf = [&](std::uint32_t mask) {
      __m128 box = _mm_set1_ps(INFINITY);
      for (std::uint32_t m = mask; m != 0; m &= m - 1)
        box = _mm_min_ps(_mm_loadu_ps(boxes[std::countr_zero(m)].v), box);
      Entry e{{}, group, mask};
      _mm_storeu_ps(e.box.v, box);
      return e;
    };
    // The cells of `grid` that the faces of `mask` are filed in (their rectangles, where their strips meet them),
    // each with its faces, in cell order.
    auto fileSorted = [&](const Grid& grid, std::uint32_t mask, std::vector<std::pair<std::uint32_t, Entry>>& to) {
      sorted.clear();
      std::uint32_t runs = 0;
      for (std::uint32_t faces = mask; faces != 0; faces &= faces - 1) {
        const int k = std::countr_zero(faces);
        runStart[runs++] = static_cast<std::uint32_t>(sorted.size());
        if (walked >> k & 1u) {
          for (std::uint32_t i = stripStart[k]; i < stripStart[k + 1]; ++i)
            sorted.push_back((static_cast<std::uint64_t>(stripCells[i]) << 5) | static_cast<std::uint64_t>(k));
          continue;
        }
        const Rect& r = rect[k];
        const bool bounded = fl[k].strip.Bounded();
        for (int y = r.y0; y <= r.y1; ++y)
          for (int x = r.x0; x <= r.x1; ++x)
            if (!bounded || StripMeetsCells(fl[k].strip, grid, x, y, x, y, fl[k].box))
              sorted.push_back((static_cast<std::uint64_t>(y * grid.cellsX + x) << 5) | static_cast<std::uint64_t>(k));
      }
      runStart[runs] = static_cast<std::uint32_t>(sorted.size());
      bucketstrip::MergeRuns(sorted, merged, runStart, runs);
      for (std::size_t j = 0; j < sorted.size();) {
        const std::uint32_t cell = static_cast<std::uint32_t>(sorted[j] >> 5);
        std::uint32_t faces = 0;
        for (; j < sorted.size() && (sorted[j] >> 5) == cell; ++j) faces |= 1u << (sorted[j] & 31u);
        to.emplace_back(cell, entryOf(faces));
      }
    };
    if (fineFaces != 0) {
      const int w = all.x1 - all.x0 + 1, h = all.y1 - all.y0 + 1;
      if ((fineFaces & walked) == 0 && w * h <= kDenseCells) {
        std::fill(dense, dense + w * h, 0u);
        for (std::uint32_t faces = fineFaces; faces != 0; faces &= faces - 1) {
          const int k = std::countr_zero(faces);
          const Rect& r = rect[k];
          const bool bounded = fl[k].strip.Bounded();
          for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
              if (!bounded || StripMeetsCells(fl[k].strip, fine_, x, y, x, y, fl[k].box))
                dense[(y - all.y0) * w + (x - all.x0)] |= 1u << k;
        }
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            if (const std::uint32_t mask = dense[y * w + x])
              out.fine.emplace_back(static_cast<std::uint32_t>((all.y0 + y) * fine_.cellsX + all.x0 + x),
                                    entryOf(mask));
      } else {
        fileSorted(fine_, fineFaces, out.fine);
      }
    }
    if (coarseFaces != 0) fileSorted(coarse_, coarseFaces, out.coarse);
    if (everywhere != 0) out.everywhere.push_back(entryOf(everywhere));
    // The plane bounds of a group of triangles that lie over one another: the areas of their corners' boxes sum to
    // kPlaneDepth times the area of the box of them all, or more (a box that is not a number makes no sum). Most
    // groups are told at once by their first and last faces, which then lie apart.
    if (n >= kPlaneFaces) {
      const GroupFace* gf = groupFaces_.data() + groupStart_[g];
      struct Box {
        float x0, y0, x1, y1;
      };
      auto boxOf = [](const GroupFace& f) {
        const Point2* c = f.corners;
        return Box{std::min(std::min(c[0].x, c[1].x), c[2].x), std::min(std::min(c[0].y, c[1].y), c[2].y),
                   std::max(std::max(c[0].x, c[1].x), c[2].x), std::max(std::max(c[0].y, c[1].y), c[2].y)};
      };
      auto area = [](const Box& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); };
      const Box first = boxOf(gf[0]), last = boxOf(gf[n - 1]);
      const Box both{std::max(first.x0, last.x0), std::max(first.y0, last.y0), std::min(first.x1, last.x1),
                     std::min(first.y1, last.y1)};
      if (gf[0].IsTriangle() && gf[n - 1].IsTriangle() && both.x0 < both.x1 && both.y0 < both.y1 &&
          2.0f * area(both) >= std::min(area(first), area(last))) {
        Box all = first;
        float areas = 0.0f;
        bool triangles = true;
        for (int k = 0; k < n && triangles; ++k) {
          triangles = gf[k].IsTriangle();
          const Box b = boxOf(gf[k]);
          all = Box{std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
          areas += area(b);
        }
        if (triangles && areas >= kPlaneDepth * area(all)) {
          groupPlanes_[g] = MakePlanes(groupStart_[g], groupStart_[g + 1]);
          if (!std::isnan(groupPlanes_[g].spread)) groupKeeps_[g] |= kKeepsPlanes;
          const GroupOutline outline = MakeOutline(groupStart_[g], groupStart_[g + 1]);
          if (!std::isnan(outline.lo[0])) {
            groupKeeps_[g] |= kKeepsOutline;
            out.outlines.emplace_back(group, outline);
          }
        }
      }
    }
  }
  // The blocks of the range (a range's groups are whole blocks, but for the last range's), once their groups keep
  // what they keep.
  for (std::size_t b = begin / kBlockGroups; b * kBlockGroups < end; ++b) {
    BlockBounds bounds;
    if (MakeBlock(b, bounds)) out.blocks.emplace_back(static_cast<std::uint32_t>(b), bounds);
  }
}

void LineBucketIndex::MakeRuns(const std::vector<std::uint32_t>& start, const std::vector<Entry>& entries,
                               std::vector<BlockRun>& runs) const {
  runs.resize(entries.size());
  // Backwards through each cell's list: the box as lower bounds, the least of each, which minps gives as
  // (entry < run ? entry : run), keeping the run's where the entry's bound is not a number.
  for (std::size_t c = 0; c + 1 < start.size(); ++c) {
    for (std::uint32_t i = start[c + 1]; i-- > start[c];) {
      const bool alone =
          i + 1 == start[c + 1] || entries[i + 1].group / kBlockGroups != entries[i].group / kBlockGroups;
      const __m128 after = alone ? _mm_set1_ps(INFINITY) : _mm_loadu_ps(runs[i + 1].box.v);
      _mm_storeu_ps(runs[i].box.v, _mm_min_ps(_mm_loadu_ps(entries[i].box.v), after));
      runs[i].end = alone ? i + 1 : runs[i + 1].end;
    }
  }
}

bool LineBucketIndex::MakeBlock(std::size_t b, BlockBounds& out) const {
  const std::size_t first = b * kBlockGroups, last = std::min(groupStart_.size() - 1, first + kBlockGroups);
  // A block of fewer groups than kBlockGroups (the last) is passed over as quickly by its groups.
  if (last - first < kBlockGroups) return false;
  out.zmin = INFINITY;
  out.zmax = -INFINITY;
  for (std::size_t g = first; g < last; ++g) {
    if (!(groupKeeps_[g] & kKeepsOutline)) return false;
    // The pass passes over a group whose range lies in one it passes over; a bound that is not a number passes
    // nothing on its side, as the widest does.
    const auto& [zmin, zmax] = groupDepths_[g];
    out.zmin = std::isnan(zmin) ? -INFINITY : std::min(out.zmin, zmin);
    out.zmax = std::isnan(zmax) ? INFINITY : std::max(out.zmax, zmax);
  }
  out.outline = MakeOutline(groupStart_[first], groupStart_[last]);
  if (std::isnan(out.outline.lo[0])) return false;
  out.planes = MakePlanes(groupStart_[first], groupStart_[last]);
  out.planesKept = !std::isnan(out.planes.spread);
  return true;
}

void LineBucketIndex::MakeLevels(WorkerPool* workers) {
  const std::size_t blocks = blockAt_.size();
  for (std::size_t level = 0; level < kMaxLevels && (std::size_t{2} << level) <= blocks; ++level) {
    const std::size_t span = std::size_t{2} << level, count = blocks / span;
    std::vector<BlockBounds> runs(count);
    // A run is made when both its halves are kept (the blocks, at the first level): a run whose halves' planes lie
    // apart lies wider still.
    auto make = [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        BlockBounds& out = runs[r];
        out.planesKept = false;
        const BlockBounds* halves[2];
        for (std::size_t h = 0; h < 2; ++h) {
          const std::size_t at = 2 * r + h;
          if (level == 0) {
            halves[h] = blockAt_[at] != kNoBlock ? &blockBounds_[blockAt_[at]] : nullptr;
          } else {
            halves[h] = &levelBounds_[level - 1][at];
            if (!halves[h]->planesKept) halves[h] = nullptr;
          }
        }
        if (!halves[0] || !halves[1]) continue;
        // The halves' depth ranges hold their groups' (a bound that is not a number is already the widest).
        out.zmin = std::min(halves[0]->zmin, halves[1]->zmin);
        out.zmax = std::max(halves[0]->zmax, halves[1]->zmax);
        const std::size_t first = r * span * kBlockGroups, last = (r + 1) * span * kBlockGroups;
        out.planes = MakePlanes(groupStart_[first], groupStart_[last]);
        if (std::isnan(out.planes.spread)) continue;
        out.outline = MakeOutline(groupStart_[first], groupStart_[last]);
        out.planesKept = true;
      }
    };
    if (workers)
      workers->ForRange(count, 1, make);
    else
      make(0, count);
    if (std::none_of(runs.begin(), runs.end(), [](const BlockBounds& b) { return b.planesKept; })) break;
    levelBounds_.push_back(std::move(runs));
  }
}

std::size_t LineBucketIndex::KeptRuns() const {
  std::size_t kept = 0;
  for (const std::vector<BlockBounds>& runs : levelBounds_)
    kept += static_cast<std::size_t>(
        std::count_if(runs.begin(), runs.end(), [](const BlockBounds& b) { return b.planesKept; }));
  return kept;
}

bool LineBucketIndex::CopiesAmong(const Entry* first, const Entry* last,
                                  std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys) const {
  keys.clear();
  auto corners = [this](std::uint32_t bucketFace, Point3 out[3]) {
    const FaceBucket& b = *buckets_[bucketFace >> 5];
    const RenderInstance* inst = b.owner->Instance();
    const Face& face = inst->mesh->faces()[static_cast<std::size_t>(b.firstFace) + (bucketFace & 31u)];
    for (int k = 0; k < 3; ++k) out[k] = inst->CamVerts()[face.v[k]];
    return b.owner;
  };
  // Keyed by the screen corners of a triangle, which the group keeps (copies have the same), else by the corners
  // in camera space; a key shared is then looked at in camera space.
  for (; first != last; ++first) {
    const GroupFace* faces = groupFaces_.data() + groupStart_[first->group];
    for (std::uint32_t m = first->faces; m != 0; m &= m - 1) {
      const GroupFace& g = faces[std::countr_zero(m)];
      std::uint64_t h = 0;
      auto mix = [&h](float v) { h = (h ^ std::bit_cast<std::uint32_t>(v)) * 0x9E3779B97F4A7C15ull; };
      if (g.IsTriangle()) {
        for (const Point2& q : g.corners) {
          mix(q.x);
          mix(q.y);
        }
      } else {
        Point3 p[3];
        corners(g.BucketFace(), p);
        for (const Point3& q : p) {
          mix(q.x);
          mix(q.y);
          mix(q.z);
        }
      }
      keys.emplace_back(h ^ (h >> 29), g.BucketFace());
    }
  }
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].first != keys[i - 1].first) continue;
    Point3 a[3], b[3];
    if (corners(keys[i].second, a) == corners(keys[i - 1].second, b) && std::memcmp(a, b, sizeof(a)) == 0) return true;
  }
  return false;
}

bool LineBucketIndex::Build(std::span<LineSceneObject> objects, int width, int height, WorkerPool* workers,
                            const CheckAbortCallback* abort) {
  bool deep = false;
  if (!BuildOnce(objects, width, height, workers, abort, deep)) return false;
  if (!deep) return true;
  // Many groups of faces lie over one spot: perhaps copies of a face spread over many buckets, which the objects
  // fold into buckets of their own. The index is built again over those.
  bool folded = false;
  for (LineSceneObject& obj : objects) {
    if (!obj.IsBound() || obj.skip) continue;
    if (!obj.FoldAcrossBuckets(abort, folded)) {
      Clear();
      return false;
    }
  }
  return !folded || BuildOnce(objects, width, height, workers, abort, deep);
}

bool LineBucketIndex::BuildOnce(std::span<LineSceneObject> objects, int width, int height, WorkerPool* workers,
                                const CheckAbortCallback* abort, bool& deep) {
  Clear();
  auto abandon = [this] {
    Clear();
    return false;
  };
  try {
    for (LineSceneObject& obj : objects) {
      if (AbortRaised(abort)) return abandon();
      if (!obj.IsBound() || obj.skip || !obj.BuildFaceBuckets(abort)) continue;
      for (const std::span<const FaceBucket> list : {std::span<const FaceBucket>(obj.Buckets()), obj.StackBuckets()}) {
        for (const FaceBucket& b : list) {
          // A grouped face keeps its bucket's number times 32.
          if (buckets_.size() >= (1u << 26)) throw std::bad_alloc();
          buckets_.push_back(&b);
          anyHiddenMask_ = anyHiddenMask_ || (b.orFlags & FF_HIDDEN_MASK_TARGETS);
        }
      }
    }
    soleOwner_ = buckets_.empty() ? nullptr : buckets_.front()->owner;
    for (const FaceBucket* b : buckets_) {
      if (b->owner == soleOwner_) continue;
      soleOwner_ = nullptr;
      break;
    }
    const std::size_t ranges = (buckets_.size() + kBucketsPerRange - 1) / kBucketsPerRange;
    auto forRanges = [&](const std::function<void(std::size_t, std::size_t)>& body) {
      if (workers)
        workers->ForRange(ranges, 1, body);
      else
        body(0, ranges);
    };

    // The mean extent of the faces, summed per range and then in range order, so that the grid is the same for any
    // number of threads.
    std::vector<double> extent(ranges, 0.0), span(ranges, 0.0);
    std::vector<std::size_t> counted(ranges, 0);
    forRanges([&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last; ++r) {
        // Summed in locals and written once: the ranges' sums lie side by side, and a thread writing its range's
        // sums face by face would take their cache line away from the threads summing the neighbouring ranges.
        double rangeExtent = 0.0, rangeSpan = 0.0;
        std::size_t rangeCounted = 0;
        const std::size_t end = std::min(buckets_.size(), (r + 1) * kBucketsPerRange);
        for (std::size_t i = r * kBucketsPerRange; i < end; ++i) {
          const FaceBucket& b = *buckets_[i];
          const Point2* polygons = b.owner->ClippedPolygons().data();
          const std::int32_t* starts = b.owner->PolygonStarts().data();
          const double reach = std::max(double(b.screenBox.pmax.x) - b.screenBox.pmin.x,
                                        double(b.screenBox.pmax.y) - b.screenBox.pmin.y);
          if (b.maskingFaces != 0 && std::isfinite(reach)) rangeSpan += reach * std::popcount(b.maskingFaces);
          for (std::uint32_t faces = b.maskingFaces; faces != 0; faces &= faces - 1) {
            const std::size_t f = static_cast<std::size_t>(b.firstFace + std::countr_zero(faces));
            const Point2* p = polygons + starts[f];
            const double e = std::max(std::max({p[0].x, p[1].x, p[2].x}) - double(std::min({p[0].x, p[1].x, p[2].x})),
                                      std::max({p[0].y, p[1].y, p[2].y}) - double(std::min({p[0].y, p[1].y, p[2].y})));
            if (!std::isfinite(e)) continue;
            rangeExtent += e;
            ++rangeCounted;
          }
        }
        extent[r] = rangeExtent;
        span[r] = rangeSpan;
        counted[r] = rangeCounted;
      }
    });
    if (AbortRaised(abort)) return abandon();
    double sum = 0.0, spans = 0.0;
    std::size_t faces = 0;
    for (std::size_t r = 0; r < ranges; ++r) {
      sum += extent[r];
      spans += span[r];
      faces += counted[r];
    }
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    const float cell = std::clamp(faces > 0 ? static_cast<float>(sum / double(faces)) : kMaxCellPixels, kMinCellPixels,
                                  kMaxCellPixels);
    fine_.Cover(w, h, cell, kMaxCellsPerAxis);
    coarse_.Cover(w, h, cell * kCoarseFactor, kMaxCellsPerAxis);

    // The faces in groups: by their places on screen, unless the buckets are compact already (a mesh in spatial
    // order: on average over the faces, a bucket reaches no farther than kCompactSpan times the faces' extent).
    // Each range of groups files its faces; the entries are then counted per cell and placed in range order, which
    // keeps every cell's entries in group order.
    CacheArray<Filing> filing;
    GroupFaces(width, height, !(spans <= kCompactSpan * sum), workers, filing, abort);
    if (AbortRaised(abort)) return abandon();
    const std::size_t groups = groupStart_.size() - 1;
    GroupDepths(workers);
    const std::size_t groupRanges = (groups + kBucketsPerRange - 1) / kBucketsPerRange;
    std::vector<Filed> filed(groupRanges);
    auto fileRanges = [&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last && !AbortRaised(abort); ++r)
        FileGroups(r * kBucketsPerRange, std::min(groups, (r + 1) * kBucketsPerRange), filing, filed[r]);
    };
    if (workers)
      workers->ForRange(groupRanges, 1, fileRanges);
    else
      fileRanges(0, groupRanges);
    if (AbortRaised(abort)) return abandon();
    // Whether the entries [first, last) hold kDeepFaces faces.
    auto deepAt = [](const Entry* first, const Entry* last) {
      int n = 0;
      for (; first != last && n < kDeepFaces; ++first) n += std::popcount(first->faces);
      return n >= kDeepFaces;
    };
    std::vector<std::uint32_t> crowded;  // cells with kDeepEntries entries
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    auto place = [&](const Grid& grid, auto member, std::vector<std::uint32_t>& start, auto& entries) {
      const std::size_t cells = static_cast<std::size_t>(grid.cellsX) * static_cast<std::size_t>(grid.cellsY);
      start.assign(cells + 1, 0);
      crowded.clear();
      for (const Filed& range : filed)
        for (const auto& [c, e] : range.*member)
          if (++start[c + 1] == kDeepEntries) crowded.push_back(c);
      for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
      entries.resize(start[cells]);
      std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
      for (const Filed& range : filed)
        for (const auto& [c, e] : range.*member) entries[cursor[c]++] = e;
      for (std::size_t i = 0; i < crowded.size() && !deep; ++i) {
        const Entry* first = entries.data() + start[crowded[i]];
        const Entry* last = entries.data() + start[crowded[i] + 1];
        deep = deepAt(first, last) && CopiesAmong(first, last, keys);
      }
    };
    place(fine_, &Filed::fine, fineStart_, fineEntries_);
    place(coarse_, &Filed::coarse, coarseStart_, coarseEntries_);
    for (const Filed& range : filed)
      everywhere_.insert(everywhere_.end(), range.everywhere.begin(), range.everywhere.end());
    anyKept_ = std::any_of(groupKeeps_.begin(), groupKeeps_.end(), [](std::uint8_t k) { return k != 0; });
    for (const Filed& range : filed) {
      if (!range.outlines.empty() && groupOutlineAt_.empty()) groupOutlineAt_.assign(groups, 0);
      for (const auto& [g, outline] : range.outlines) {
        groupOutlineAt_[g] = static_cast<std::uint32_t>(groupOutlines_.size());
        groupOutlines_.push_back(outline);
      }
    }
    for (const Filed& range : filed) {
      if (!range.blocks.empty() && blockAt_.empty())
        blockAt_.assign((groups + kBlockGroups - 1) / kBlockGroups, kNoBlock);
      for (const auto& [b, bounds] : range.blocks) {
        blockAt_[b] = static_cast<std::uint32_t>(blockBounds_.size());
        blockBounds_.push_back(bounds);
      }
    }
    if (!blockAt_.empty()) {
      MakeRuns(fineStart_, fineEntries_, fineRuns_);
      MakeRuns(coarseStart_, coarseEntries_, coarseRuns_);
      MakeLevels(workers);
    }
    const Entry* every = everywhere_.data();
    if (!deep && everywhere_.size() >= kDeepEntries)
      deep = deepAt(every, every + everywhere_.size()) && CopiesAmong(every, every + everywhere_.size(), keys);
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  built_ = true;
  groupWalk_ = blockAt_.empty();
  return true;
}
