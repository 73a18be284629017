// Welding a draw brush's segments into strokes: which pieces join (distance, angle, depth, objects, fold-back), the
// stroke records and links a walk reads, the orientation of open and closed strokes, the weld cache, abort and
// progress, and strokes that depend neither on the thread count nor on the segments' order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/util/WorkerPool.h"
#include "host/app/HostCore.h"
#include "host/sdk/Effect.h"
#include "lines/engine/StrokeWelder.h"
#include "tests/lines/engine/LineEngineFixture.h"
#include "tests/lines/engine/SyntheticSegments.h"

namespace enginetest {
namespace {

using D = Kvo3BrushDetail;

// One stroke as a walk from `first` through nextSegment sees it.
struct Walked {
  std::vector<Point2> from, to;  // per segment, in walking order
  bool closed = false;
  float length = 0.0f;

  // Twice the signed area; positive for a loop that runs clockwise on screen (y points down).
  double Area() const {
    double sum = 0.0;
    for (std::size_t k = 0; k < from.size(); ++k) sum += double(from[k].x) * to[k].y - double(from[k].y) * to[k].x;
    return sum;
  }
  // Orders strokes by their points, to compare sets of strokes whatever order they were stored in.
  bool operator<(const Walked& o) const {
    return std::lexicographical_compare(from.begin(), from.end(), o.from.begin(), o.from.end(), Before) ||
           (from == o.from && std::lexicographical_compare(to.begin(), to.end(), o.to.begin(), o.to.end(), Before));
  }
  static bool Before(Point2 a, Point2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
  bool operator==(const Walked& o) const { return from == o.from && to == o.to && closed == o.closed; }
};

// Walks stroke k and checks that the walk agrees with the stroke's own count, `last` and (with checkLength)
// length.
Walked Walk(Kvo3DrawBrush& db, int k, bool checkLength = true) {
  const WeldedStroke& s = db.strokes[static_cast<std::size_t>(k)];
  Walked w;
  w.closed = s.closed != 0;
  std::uint32_t step = s.first;
  std::uint32_t seg = 0;
  bool backwards = false;
  for (int n = 0; n <= s.segmentCount; ++n) {
    seg = step & 0x7FFFFFFFu;
    backwards = (step & 0x80000000u) != 0;
    const LineSegment& segment = *db.GetSegment(seg);
    w.from.push_back(backwards ? segment.end : segment.start);
    w.to.push_back(backwards ? segment.start : segment.end);
    w.length += Length(segment.end - segment.start);
    step = db.nextSegment[seg];
    if (step == 0xFFFFFFFFu) break;
  }
  EXPECT_EQ(static_cast<int>(w.from.size()), s.segmentCount) << "stroke " << k;
  if (checkLength) {
    EXPECT_NEAR(w.length, s.length, 1e-5f * s.length) << "stroke " << k;
  }
  EXPECT_EQ(s.last & 0x7FFFFFFFu, seg) << "stroke " << k;
  // `last` carries bit 31 when the stroke ends at that segment's end, i.e. when it is walked forwards.
  EXPECT_EQ((s.last & 0x80000000u) != 0, !backwards) << "stroke " << k;
  for (std::size_t n = 1; n < w.from.size() && !w.closed; ++n)
    EXPECT_LE(Length(w.from[n] - w.to[n - 1]), 3.0f) << "stroke " << k << " jumps at " << n;
  return w;
}

// A closed stroke as a ring: the same segments the same way round, from its least segment. Where a ring begins
// depends on the order its segments were joined in; which segments it holds and which way it turns do not.
Walked AsRing(Walked w) {
  if (!w.closed || w.from.empty()) return w;
  std::size_t least = 0;
  for (std::size_t k = 1; k < w.from.size(); ++k) {
    if (Walked::Before(w.from[k], w.from[least]) ||
        (w.from[k] == w.from[least] && Walked::Before(w.to[k], w.to[least])))
      least = k;
  }
  std::rotate(w.from.begin(), w.from.begin() + static_cast<std::ptrdiff_t>(least), w.from.end());
  std::rotate(w.to.begin(), w.to.begin() + static_cast<std::ptrdiff_t>(least), w.to.end());
  return w;
}

std::vector<Walked> WalkAll(Kvo3DrawBrush& db) {
  std::vector<Walked> all;
  for (int k = 0; k < db.strokeCount; ++k) all.push_back(Walk(db, k));
  return all;
}

// Answers Check with true from call abortAt on (0: never) and records the progress reports.
class ScriptedAbort : public CheckAbortCallback {
 public:
  explicit ScriptedAbort(int abortAt = 0) : abortAt_(abortAt) {}
  BOOL Check() override { return ++checks == abortAt_ || (abortAt_ > 0 && checks > abortAt_); }
  BOOL Progress(int done, int total) override {
    reports.emplace_back(done, total);
    return FALSE;
  }
  void SetTitle(const char*) override {}
  int checks = 0;
  std::vector<std::pair<int, int>> reports;

 private:
  int abortAt_;
};

class WeldTest : public LineEngineFixture {
 protected:
  void SetUp() override {
    LineEngineFixture::SetUp();
    detail = NewDetail();
    ASSERT_TRUE(db.InitForPreview());
    db.previewDetail = detail;
  }
  void TearDown() override {
    db.Clear();
    LineEngineFixture::TearDown();
  }

 public:  // for the cases of the tables
  // Limit angle and direction in degrees, combine length in pixels, loop direction 0 or 1.
  void Set(float limit, float combine, float direction = -30.0f, int loop = 1) {
    IParamBlock2* b = detail->GetParamBlock(D::kStrokeBlock);
    b->SetValue(D::kStrokeLimitAngle, 0, limit);
    b->SetValue(D::kStrokeCombineLength, 0, combine);
    b->SetValue(D::kStrokeDirectionAngle, 0, direction);
    b->SetValue(D::kStrokeLoopDirection, 0, loop);
  }
  void Seg(Point2 a, Point2 b, int instance = 0, float depthA = -10.0f, float depthB = -10.0f, int other = -2) {
    LineSegment s;
    s.kind = KindBit(1);
    s.start = a;
    s.end = b;
    s.startDepth = depthA;
    s.endDepth = depthB;
    s.instance = instance;
    s.otherInstance = other == -2 ? instance : other;
    ASSERT_TRUE(db.AppendSegment(s));
  }
  // One segment per side, each its own piece.
  void Poly(std::vector<Point2> p, bool close) {
    if (close) p.push_back(p.front());
    for (std::size_t k = 0; k + 1 < p.size(); ++k) Seg(p[k], p[k + 1]);
  }
  // (closed, segment count) of every stroke, sorted.
  std::vector<std::pair<int, int>> Shape() {
    std::vector<std::pair<int, int>> v;
    for (int k = 0; k < db.strokeCount; ++k) {
      Walk(db, k);
      v.emplace_back(db.strokes[k].closed, db.strokes[k].segmentCount);
    }
    std::sort(v.begin(), v.end());
    return v;
  }

  Kvo3BrushDetail* detail = nullptr;
  Kvo3DrawBrush db;
};

// Arms 15 pixels apart whose ends point the same way, so that they would join in line but for the fold-back test:
// the U spreads 27 pixels along the gap, not more than twice the gap.
const std::vector<Point2> kU = {{0, 0}, {-6, 0}, {-6, -40}, {21, -40}, {21, 0}, {15, 0}};

// Where the pieces of a stroke could come apart or fail to, one case per rule.
TEST_F(WeldTest, WhichPiecesJoin) {
  struct Case {
    const char* name;
    std::function<void(WeldTest&)> build;
    std::vector<std::pair<int, int>> strokes;  // (closed, segment count), sorted
  };
  const float turn100 = 100.0f * 0.017453292f, turn60 = 60.0f * 0.017453292f;
  const Case cases[] = {
      {"a ring whose last segment ends where its first begins closes in the first pass",
       [](WeldTest& t) {
         t.Set(120, 0);
         t.Poly({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
       },
       {{1, 4}}},
      {"a ring with a gap narrower than the combine length closes in a later stage",
       [](WeldTest& t) {
         t.Set(120, 2);
         t.Poly({{10, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {9, 0}}, false);
       },
       {{1, 5}}},
      {"the same ring without a combine length stays open",
       [](WeldTest& t) {
         t.Set(120, 0);
         t.Poly({{10, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {9, 0}}, false);
       },
       {{0, 5}}},
      {"a U whose arm ends lie within the combine length folds back and stays open",
       [](WeldTest& t) {
         t.Set(120, 20);
         t.Poly(kU, false);
       },
       {{0, 5}}},
      {"collinear pieces within the combine length join",
       [](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({0, 0}, {10, 0});
         t.Seg({11, 0}, {20, 0});
       },
       {{0, 2}}},
      {"pieces further apart than the combine length stay apart",
       [](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({0, 0}, {10, 0});
         t.Seg({13, 0}, {20, 0});
       },
       {{0, 1}, {0, 1}}},
      {"a turn sharper than the limit angle stays apart",
       [turn100](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({0, 0}, {10, 0});
         t.Seg({10, 0}, {10 + 10 * std::cos(turn100), 10 * std::sin(turn100)});
       },
       {{0, 1}, {0, 1}}},
      {"a turn gentler than the limit angle joins",
       [turn60](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({0, 0}, {10, 0});
         t.Seg({10, 0}, {10 + 10 * std::cos(turn60), 10 * std::sin(turn60)});
       },
       {{0, 2}}},
      {"coincident ends at depths further apart than 0.01 do not join without a combine length",
       [](WeldTest& t) {
         t.Set(90, 0);
         t.Seg({0, 0}, {10, 0}, 0, -10.0f, -10.0f);
         t.Seg({10, 0}, {20, 0}, 0, -10.5f, -10.5f);
       },
       {{0, 1}, {0, 1}}},
      {"they join in a later stage with a combine length",
       [](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({0, 0}, {10, 0}, 0, -10.0f, -10.0f);
         t.Seg({10, 0}, {20, 0}, 0, -10.5f, -10.5f);
       },
       {{0, 2}}},
      {"ends of two objects stay apart while objects are kept apart",
       [](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({0, 0}, {10, 0}, 0);
         t.Seg({10, 0}, {20, 0}, 1);
       },
       {{0, 1}, {0, 1}}},
      {"an intersection segment joins the pieces of either of its objects",
       [](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({0, 0}, {10, 0}, 0);
         t.Seg({10, 0}, {20, 0}, 0, -10.0f, -10.0f, 1);
         t.Seg({20, 0}, {30, 0}, 1);
       },
       {{0, 3}}},
      {"a piece of length 0 gives no stroke",
       [](WeldTest& t) {
         t.Set(90, 2);
         t.Seg({5, 5}, {5, 5});
         t.Seg({0, 0}, {10, 0});
       },
       {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db.InitForPreview());
    db.previewDetail = detail;
    c.build(*this);
    ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
    EXPECT_EQ(Shape(), c.strokes);
  }
  // The zero-length piece of the last case: no link leads to it or away from it.
  EXPECT_EQ(db.nextSegment[0], kNoNextSegment);
  EXPECT_EQ(db.strokes[0].first & 0x7FFFFFFFu, 1u);
}

TEST_F(WeldTest, TheUsEndPiecesAreLinkedAndTheRingsAreNot) {
  const float settings[kWeldSettingCount] = {std::cos(120.0f * 0.017453292f), 20, 0, 1, 0, 0, -1, 1};
  Poly(kU, false);
  StrokeWelder u(settings, 1.0f, nullptr, nullptr);
  u.BuildPieces(db.segments);
  u.JoinEnds();
  EXPECT_EQ(u.Link(0), 4);
  EXPECT_EQ(u.Link(4), 0);
  EXPECT_EQ(u.MatchedEnd(0), -1) << "the arm ends stay free";

  ASSERT_TRUE(db.InitForPreview());
  Poly({{10, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {9, 0}}, false);
  StrokeWelder ring(settings, 1.0f, nullptr, nullptr);
  ring.BuildPieces(db.segments);
  ring.JoinEnds();
  EXPECT_EQ(ring.MatchedEnd(0), 9) << "the gap's ends joined";
  for (int p = 0; p < 5; ++p) EXPECT_EQ(ring.Link(p), -1);
}

// The scores a pair pass gives, worked out by hand from the pieces (combine length b, limit angle 90 degrees, so the
// angle factor is 1): Q = distance / b, times 1 + 8 x (|D x dir_g| len_g + |D x dir_m| len_m) / ((len_g + len_m) |D|)
// with D running between the two other ends, then raised towards 1 by the turn between the pieces.
TEST_F(WeldTest, PairScoresWeighPiecesLyingSideBySide) {
  struct Case {
    const char* name;
    float combine;
    Point2 g0, g1, m0, m1;
    std::vector<float> scores;  // of the ends g0, g1, m0, m1 (FLT_MAX: no offer)
    bool joined;                // g1 with m0
  };
  const float none = FLT_MAX;
  const Case cases[] = {
      // sqrt 5 / 3 = 0.745356 from the gap; D = (-18, -1): 1 + 8 x 20 / (20 x sqrt 325) = 1.443760.
      {"overlapping side by side: their near ends do not join", 3, {0, 0}, {10, 0}, {8, 1}, {18, 1},
       {none, 1.076115f, 1.076115f, none}, false},
      // sqrt 2 / 3 = 0.471405; D = (-21, -1): 1 + 8 x 20 / (20 x sqrt 442) = 1.380521.
      {"the same offset in line: they join", 3, {0, 0}, {10, 0}, {11, 1}, {21, 1},
       {none, 0.650784f, 0.650784f, none}, true},
      // Both end pairings score 1 / 2 x (1 + 8 x 20 / 20) = 4.5; the first in order (end 0 with end 0) is offered.
      {"fully side by side: equal pairings, the earlier one is offered", 2, {0, 0}, {10, 0}, {0, 1}, {10, 1},
       {4.5f, none, 4.5f, none}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db.InitForPreview());
    Seg(c.g0, c.g1);
    Seg(c.m0, c.m1);
    const float settings[kWeldSettingCount] = {0.0f, c.combine, 1, 1, 0, 0, -1, 1};
    StrokeWelder w(settings, 1.0f, nullptr, nullptr);
    // The plain passes find every end's lowest score above 1 too (the others leave out a pass that would repeat).
    w.SetPairSearch(StrokeWelder::PairSearch::kEveryPair);
    w.BuildPieces(db.segments);
    w.JoinEnds();
    for (int x = 0; x < 4; ++x) {
      if (c.scores[x] == none) {
        EXPECT_EQ(w.Score(x), none) << "end " << x;
      } else {
        EXPECT_NEAR(w.Score(x), c.scores[x], 1e-5f) << "end " << x;
      }
    }
    EXPECT_EQ(w.MatchedEnd(1), c.joined ? 2 : -1);
  }
}

// A short piece with one free end is aimed from that end to a point 5 pixels' worth of chain away: the walk adds the
// lengths of the pieces it enters to its own, and once the sum first exceeds 5 the point lies (sum - 5) into the
// last piece from where the walk entered it; a walk that ends first takes the far end of the last piece. Limit angle
// 120 degrees and combine length 2, so the corners below join and nothing else does.
TEST_F(WeldTest, ShortPiecesAreReAimedAlongTheirChain) {
  struct Aimed {
    int piece;
    Point2 direction;
    float length;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<Point2, Point2>> segments;
    std::vector<Aimed> aimed;
  };
  const float r53 = std::sqrt(53.0f), r65 = std::sqrt(65.0f);
  const Case cases[] = {
      {"the sum 2 + 10 passes 5 in the next piece: 7 into it",
       {{{0, 0}, {2, 0}}, {{2, 0}, {2, 10}}},
       {{0, {2 / r53, 7 / r53}, r53}, {1, {0, 1}, 10}}},
      {"the free end is end 1, the next piece entered at its end 1",
       {{{0, 10}, {2, 10}}, {{0, 0}, {0, 10}}},
       {{0, {2 / r53, 7 / r53}, r53}, {1, {0, 1}, 10}}},
      {"two short pieces: each walk ends at the other's far end, 2 + 1.5 and later 2.5 + 2.5, never more than 5",
       {{{0, 0}, {2, 0}}, {{2, 0}, {2, 1.5f}}},
       {{0, {0.8f, 0.6f}, 2.5f}, {1, {0.8f, 0.6f}, 2.5f}}},
      {"a piece matched at both ends keeps its direction; the walk passes it: 2 + 2 + 8, 7 into the third",
       {{{0, 0}, {2, 0}}, {{2, 0}, {4, 0}}, {{4, 0}, {4, 8}}},
       {{0, {4 / r65, 7 / r65}, r65}, {1, {1, 0}, 2}, {2, {0, 1}, 8}}},
      {"a piece 5 long is not short",
       {{{0, 0}, {5, 0}}, {{5, 0}, {5, 10}}},
       {{0, {1, 0}, 5}}},
  };
  const float settings[kWeldSettingCount] = {std::cos(120.0f * 0.017453292f), 2, 1, 1, 0, 0, -1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db.InitForPreview());
    for (const auto& [a, b] : c.segments) Seg(a, b);
    StrokeWelder w(settings, 1.0f, nullptr, nullptr);
    w.BuildPieces(db.segments);
    w.JoinEnds();
    for (const Aimed& a : c.aimed) {
      SCOPED_TRACE(a.piece);
      EXPECT_NEAR(w.Direction(a.piece).x, a.direction.x, 1e-5f);
      EXPECT_NEAR(w.Direction(a.piece).y, a.direction.y, 1e-5f);
      EXPECT_NEAR(w.PieceLength(a.piece), a.length, 1e-5f);
    }
  }
}

// Which segments end up in one stroke, where the first re-boxing radius and the rule for equal offers decide it.
TEST_F(WeldTest, TheFirstReboxingAndEqualOffersDecideWhichEndsJoin) {
  struct Case {
    const char* name;
    float combine;
    std::vector<std::pair<Point2, Point2>> segments;
    std::vector<std::vector<int>> strokes;  // segment indices of each stroke
  };
  const float h = 8.660254f;  // 10 x sin 60 degrees
  const Case cases[] = {
      // Segment 0 ends at (10, 0), where 1 turns off by 120 degrees; segment 2 starts at (12.6, 0), where 3 comes in
      // turning by 120 degrees. Both corners score 1.5 in the first pass, so both ends get a box of half-size
      // sqrt 1.5 = 1.2247 in the first stage: 2.6 apart, the boxes miss, though in line the two would score
      // 2.6 / 6 = 0.433. Segment 4 ends at (11, -2.2), below and before (12.6, 0), without a first score, so its box
      // is 6 wide: it takes segment 2 with 0.839 in the first stage and keeps it.
      {"an end with a first score looks only as far as the root of its score in the first stage", 6,
       {{{0, 0}, {10, 0}}, {{10, 0}, {5, h}}, {{12.6f, 0}, {22.6f, 0}}, {{17.6f, -h}, {12.6f, 0}},
        {{2, -2.2f}, {11, -2.2f}}},
       {{0}, {1, 3}, {2, 4}}},
      // Segments 1 and 2 leave the end of 0 at (10, 0) turned by the same angle either way: equal scores, 0.2. The
      // end of 0 is offered 1 first and keeps it, as 1 names it back.
      {"an equal offer does not take an end from a partner that names it back", 0,
       {{{0, 0}, {10, 0}}, {{10, 0}, {18, 6}}, {{10, 0}, {18, -6}}},
       {{0, 1}, {2}}},
      // The end of 1 at (10, 0) is offered 0 (0.2), then 0 leaves it for 3, which runs in line into it (0), then 2
      // offers it 0.2 again: its partner no longer names it, so it takes 2.
      {"an equal offer takes an end whose partner has left it", 0,
       {{{10, 0}, {18, 6}}, {{0, 0}, {10, 0}}, {{10, 0}, {18, -6}}, {{2, -6}, {10, 0}}},
       {{0, 3}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db.InitForPreview());
    db.previewDetail = detail;
    Set(90, c.combine);
    for (const auto& [a, b] : c.segments) Seg(a, b);
    ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
    std::vector<std::vector<int>> strokes;
    for (int k = 0; k < db.strokeCount; ++k) {
      std::vector<int> segments;
      std::uint32_t step = db.strokes[static_cast<std::size_t>(k)].first;
      for (std::size_t n = 0; n < db.NumSegments(); ++n) {
        segments.push_back(static_cast<int>(step & 0x7FFFFFFFu));
        step = db.nextSegment[step & 0x7FFFFFFFu];
        if (step == kNoNextSegment) break;
      }
      std::sort(segments.begin(), segments.end());
      strokes.push_back(segments);
    }
    std::sort(strokes.begin(), strokes.end());
    EXPECT_EQ(strokes, c.strokes);
  }
}

TEST_F(WeldTest, ScaleWidensTheCombineLength) {
  Set(90, 2);
  Seg({0, 0}, {10, 0});
  Seg({13, 0}, {20, 0});
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  EXPECT_EQ(db.strokeCount, 2);
  ASSERT_TRUE(db.Weld(0, nullptr, 2.0f));
  EXPECT_EQ(db.strokeCount, 1);
  EXPECT_EQ(db.weldCache[kWeldCombineLength], 4.0f);
}

// A square drawn counter-clockwise on screen, from any corner, its sides pointing either way. Direction -30 degrees
// stretched by the box points right and up: the line through the centre meets the left side first. The ring starts
// where that side starts as the ring was assembled (walking its first segment backwards), and keeps that point
// whichever way it turns, in a fresh weld and when only the loop direction changes between welds.
TEST_F(WeldTest, ClosedStrokesTurnAsAskedAndKeepTheirStart) {
  const std::vector<Point2> ccw = {{0, 0}, {0, 20}, {30, 20}, {30, 0}};
  for (int rotate = 0; rotate < 4; ++rotate) {
    for (int flips = 0; flips < 16; flips += 5) {
      // Segment 0 stored counter-clockwise: the ring is assembled clockwise and meets the left side at its bottom.
      const Point2 start = (flips & 1) ? Point2(0, 0) : Point2(0, 20);
      for (int loop = 0; loop < 2; ++loop) {
        SCOPED_TRACE("loop " + std::to_string(loop) + " rotate " + std::to_string(rotate) + " flips " +
                     std::to_string(flips));
        ASSERT_TRUE(db.InitForPreview());
        db.previewDetail = detail;
        Set(120, 2, -30.0f, loop);
        for (int k = 0; k < 4; ++k) {
          const Point2 a = ccw[(k + rotate) % 4], b = ccw[(k + rotate + 1) % 4];
          if (flips & (1 << k))
            Seg(b, a);
          else
            Seg(a, b);
        }
        // A fresh weld, then the loop direction flipped three times over the kept strokes.
        for (int turn = loop; turn < loop + 4; ++turn) {
          SCOPED_TRACE("weld with loop direction " + std::to_string(turn % 2));
          Set(120, 2, -30.0f, turn % 2);
          ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
          ASSERT_EQ(db.strokeCount, 1);
          const Walked w = Walk(db, 0);
          ASSERT_TRUE(w.closed);
          EXPECT_EQ(w.Area() > 0.0, turn % 2 == 0) << "0 runs clockwise on screen, 1 counter-clockwise";
          EXPECT_EQ(w.from[0], start);
          EXPECT_EQ(w.to.back(), start);
        }
      }
    }
  }
}

TEST_F(WeldTest, OpenStrokesRunAlongTheStrokeDirection) {
  struct Case {
    float direction;
    Point2 a, b;
    Point2 start;
  };
  const Case cases[] = {
      {0, {10, 0}, {0, 0}, {0, 0}},    {180, {0, 0}, {10, 0}, {10, 0}}, {90, {0, 10}, {0, 0}, {0, 0}},
      {-90, {0, 0}, {0, 10}, {0, 10}}, {-30, {10, 5}, {0, 5}, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    ASSERT_TRUE(db.InitForPreview());
    db.previewDetail = detail;
    Set(90, 2, c.direction);
    Seg(c.a, (c.a + c.b) * 0.5f);
    Seg((c.a + c.b) * 0.5f, c.b);
    ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
    ASSERT_EQ(db.strokeCount, 1);
    EXPECT_EQ(Walk(db, 0).from[0], c.start);
  }
}

// A stroke's length is rewritten only when the strokes are rebuilt: a marked length shows which welds rebuilt.
TEST_F(WeldTest, OnlyTheLimitAngleTheCombineLengthAndTheObjectsRebuild) {
  Set(120, 2, 0.0f, 0);
  Poly({{0, 0}, {0, 20}, {30, 20}, {30, 0}}, true);
  Seg({50, 0}, {60, 0});
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  ASSERT_EQ(db.strokeCount, 2);
  const int ring = db.strokes[0].closed ? 0 : 1, line = 1 - ring;
  auto mark = [&] {
    for (WeldedStroke& s : db.strokes) s.length = -1.0f;
  };
  auto rebuilt = [&] { return db.strokes[0].length != -1.0f; };
  const Walked ring0 = Walk(db, ring), line0 = Walk(db, line);
  mark();

  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  EXPECT_FALSE(rebuilt()) << "unchanged settings";

  Set(120, 2, 0.0f, 1);
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  EXPECT_FALSE(rebuilt()) << "loop direction";
  EXPECT_EQ(Walk(db, ring, false).Area() < 0.0, ring0.Area() > 0.0) << "the ring turns the other way";
  EXPECT_EQ(Walk(db, line, false).from, line0.from) << "open strokes stay as they were";
  mark();

  Set(120, 2, 180.0f, 1);
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  EXPECT_FALSE(rebuilt()) << "direction angle";
  EXPECT_EQ(Walk(db, line, false).from[0], Point2(60, 0)) << "the open stroke runs the other way";
  mark();

  for (auto change :
       std::vector<std::function<void()>>{[&] { Set(60, 2, 180.0f, 1); }, [&] { Set(60, 3, 180.0f, 1); }}) {
    change();
    ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
    EXPECT_TRUE(rebuilt());
    mark();
  }
  EXPECT_TRUE(db.Weld(0, nullptr, 1.5f));
  EXPECT_TRUE(rebuilt()) << "scale changes the combine length";

  db.Clear();
  EXPECT_TRUE(db.WeldCacheStale());
  EXPECT_TRUE(db.Weld(0, nullptr, 1.0f)) << "an empty brush welds to nothing";
  EXPECT_EQ(db.strokeCount, 0);
}

TEST_F(WeldTest, WithoutDetailOnlyCoincidentEndsJoin) {
  db.previewDetail = nullptr;
  Seg({0, 0}, {10, 0});
  Seg({10, 0}, {20, 0});
  Seg({20.5f, 0}, {30, 0});
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  EXPECT_EQ(Shape(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}));
  for (int k = 0; k < kWeldSettingCount; ++k) EXPECT_EQ(db.weldCache[k], 0.0f) << k;
}

// 9600 short segments 10 pixels apart: 600 groups, 180300 group pairs per pass, three passes.
class WeldAbortTest : public WeldTest {
 protected:
  void Fill() {
    Set(90, 2);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) Seg({x * 10.0f, y * 10.0f}, {x * 10.0f + 3.0f, y * 10.0f + 1.0f});
  }
};

TEST_F(WeldAbortTest, ProgressAndAbortAtEveryPlace) {
  Fill();
  ScriptedAbort watch;
  ASSERT_TRUE(db.Weld(0, &watch, 1.0f));
  ASSERT_EQ(db.strokeCount, 9600);
  // ((600 + 1) div 256) x (600 div 256) div 2 x 3 = 6; one report per 65536 of the 3 x 180300 group pairs.
  const std::vector<std::pair<int, int>> reports = {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}, {8, 6}};
  EXPECT_EQ(watch.reports, reports);
  // Before welding, 8 progress reports, after each of the two stages, every 4096 oriented strokes (twice).
  ASSERT_EQ(watch.checks, 1 + 8 + 2 + 2);

  for (int abortAt : {1, 2, 9, 11}) {
    SCOPED_TRACE(abortAt);
    db.Clear();
    ASSERT_TRUE(db.InitForPreview());
    db.previewDetail = detail;
    Fill();
    ScriptedAbort stop(abortAt);
    EXPECT_FALSE(db.Weld(0, &stop, 1.0f));
    EXPECT_EQ(db.strokeCount, 0);
    EXPECT_TRUE(db.strokes.empty());
    EXPECT_TRUE(db.nextSegment.empty());
    EXPECT_TRUE(db.WeldCacheStale());
  }

  // While orienting: the strokes stay, the cache does not take the settings, so the next weld builds again.
  ScriptedAbort whileOrienting(13);
  db.Clear();
  ASSERT_TRUE(db.InitForPreview());
  db.previewDetail = detail;
  Fill();
  EXPECT_TRUE(db.Weld(0, &whileOrienting, 1.0f));
  EXPECT_EQ(db.strokeCount, 9600);
  EXPECT_TRUE(db.WeldCacheStale());
  WalkAll(db);
}

// The host's abort, read directly, stops the joining between its sorts and passes even where the callback's own
// checks (which answer no here) are not due; the next weld is whole.
TEST_F(WeldAbortTest, TheHostsAbortStopsTheJoiningBetweenItsSteps) {
  HostCore& core = *static_cast<HostCore*>(GetCOREInterface());
  Fill();
  ScriptedAbort never;
  core.AbortRender();
  EXPECT_FALSE(db.Weld(0, &never, 1.0f));
  core.ClearRenderAbort();
  EXPECT_EQ(db.strokeCount, 0);
  EXPECT_TRUE(db.strokes.empty());
  EXPECT_TRUE(db.WeldCacheStale());
  ASSERT_TRUE(db.Weld(0, &never, 1.0f));
  EXPECT_EQ(db.strokeCount, 9600);
}

TEST_F(WeldTest, StrokesAreTheSameForAnyThreadCountAndSegmentOrder) {
  Set(90, 2);
  synthetic::Options o;
  o.segments = 20000;
  synthetic::Fill(db, o);
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f));
  const std::vector<WeldedStroke> strokes = db.strokes;
  const std::vector<std::uint32_t> links = db.nextSegment;
  std::vector<Walked> walked = WalkAll(db);
  std::sort(walked.begin(), walked.end());
  // The welding did something worth comparing.
  const auto closed = std::count_if(strokes.begin(), strokes.end(), [](const WeldedStroke& s) { return s.closed; });
  EXPECT_GT(closed, 50);
  EXPECT_LT(db.strokeCount, static_cast<int>(db.NumSegments() / 8));

  WorkerPool eight(8);
  db.weldCache[0] = Kvo3DrawBrush::kStaleWeldCache;
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f, &eight));
  ASSERT_EQ(db.strokes.size(), strokes.size());
  EXPECT_EQ(0, std::memcmp(db.strokes.data(), strokes.data(), strokes.size() * sizeof(WeldedStroke)));
  EXPECT_EQ(db.nextSegment, links);

  ASSERT_TRUE(db.InitForPreview());
  db.previewDetail = detail;
  o.shuffle = true;
  synthetic::Fill(db, o);
  ASSERT_TRUE(db.Weld(0, nullptr, 1.0f, &eight));
  // In another segment order the strokes are the same, but a closed one may begin at the other end of the part it
  // begins at: the end where that part began as its ring was joined.
  std::vector<Walked> shuffled = WalkAll(db);
  for (Walked& w : shuffled) w = AsRing(w);
  for (Walked& w : walked) w = AsRing(w);
  std::sort(shuffled.begin(), shuffled.end());
  std::sort(walked.begin(), walked.end());
  ASSERT_EQ(shuffled.size(), walked.size());
  EXPECT_TRUE(shuffled == walked);
}

// Value 2 comes from the line set of the draw brush's record, the rest from its brush's detail.
TEST_F(WeldTest, TheLineSetDecidesWhetherObjectsJoin) {
  for (int between : {0, 1}) {
    SCOPED_TRACE(between);
    Kvo3Lineset* set = NamedLineset("welded");
    set->GetParamBlock(Kvo3Lineset::kBasicBlock)->SetValue(Kvo3Lineset::kCombineBetweemObjects, 0, between);
    HandFrame frame;
    frame.Add(nullptr, nullptr);
    LineRenderer renderer;
    ASSERT_EQ(renderer.Extract(NewLine({set}), 0, &frame.context, nullptr, nullptr), 1);
    LinesetRecord record;
    ASSERT_EQ(record.Build(&renderer, 0, 0), 1);
    ASSERT_GE(record.drawBrushCount, 1);
    Kvo3DrawBrush& brush = record.drawBrushes[0];
    brush.LiveBrush()->GetBrushDetail()->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeCombineLength, 0, 3.0f);
    for (int k = 0; k < 2; ++k) {
      LineSegment s;
      s.kind = KindBit(1);
      s.start = Point2(10.0f * k, 0);
      s.end = Point2(10.0f * k + 9.0f, 0);
      s.instance = s.otherInstance = k;
      ASSERT_TRUE(brush.AppendSegment(s));
    }
    ASSERT_TRUE(brush.Weld(0, nullptr, 1.0f));
    EXPECT_EQ(brush.strokeCount, between ? 1 : 2);
    EXPECT_EQ(brush.weldCache[kWeldBetweenObjects], static_cast<float>(between));
    EXPECT_EQ(brush.weldCache[kWeldCombineLength], 3.0f);
  }
}

// The renderer's own weld stage welds: stages that only fill every draw brush with a square ring.
TEST_F(WeldTest, TheRenderersWeldStageWeldsEveryDrawBrush) {
  class RingStages : public LineStages {
   public:
    RingStages() { LineStages::Install(this); }
    ~RingStages() override { LineStages::Install(nullptr); }
    void ExtractObjectEdges(const LineExtractionPass& pass) override {
      const Point2 corners[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
      for (int i = 0; i < pass.renderer->NumRecords(); ++i) {
        LinesetRecord* r = pass.renderer->GetRecord(i);
        for (int k = 0; k < r->drawBrushCount; ++k) {
          for (int c = 0; c < 4; ++c) {
            LineSegment seg;
            seg.kind = KindBit(r->drawBrushes[k].edgeKind);
            seg.start = corners[c];
            seg.end = corners[(c + 1) % 4];
            seg.instance = seg.otherInstance = 0;
            r->drawBrushes[k].AppendSegment(seg);
          }
        }
      }
    }
  } stages;
  Kvo3Lineset* set = NamedLineset("rings");
  SetKind(set, 1, 1, true);  // a hidden side too
  HandFrame frame;
  frame.Add(nullptr, nullptr);
  LineRenderer renderer;
  ASSERT_EQ(renderer.Extract(NewLine({set}), 0, &frame.context, nullptr, nullptr), 1);
  ASSERT_EQ(renderer.Weld(0, nullptr), 1);
  LinesetRecord* record = renderer.GetRecord(0);
  ASSERT_GE(record->drawBrushCount, 2);
  for (int k = 0; k < record->drawBrushCount; ++k) {
    SCOPED_TRACE(k);
    Kvo3DrawBrush& brush = record->drawBrushes[k];
    ASSERT_EQ(brush.strokeCount, 1);
    EXPECT_EQ(brush.strokes[0].closed, 1);
    EXPECT_EQ(brush.strokes[0].segmentCount, 4);
    EXPECT_FALSE(brush.WeldCacheStale());
  }
}

}  // namespace
}  // namespace enginetest
