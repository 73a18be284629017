// The per-frame records of a line effect: a line set's draw brushes by side and edge kind, the line set of every
// render instance and of its sub-material ids, the Line Functions overrides per sub-material id; and the draw
// brush container with its paged segments.

#include <gtest/gtest.h>

#include "core/util/ChunkPool.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace enginetest {
namespace {

using L = Kvo3Lineset;

class LinesetRecordTest : public LineEngineFixture {
 protected:
  // The record of line-set entry index of line at t = 0, built by a renderer that holds line as its effect.
  struct Built {
    int result = 0;
    LineRenderer renderer;
    LinesetRecord record;
  };
  // A renderer that extracted an effect of set and a default line set (so that it keeps the effect whatever set
  // draws), and a fresh record of set's entry.
  std::unique_ptr<Built> Build(Kvo3Lineset* set) {
    auto b = std::make_unique<Built>();
    HandFrame frame;
    frame.Add(nullptr, nullptr);
    EXPECT_EQ(b->renderer.Extract(NewLine({set, NewLineset()}), 0, &frame.context, nullptr, nullptr), 1);
    b->result = b->renderer.GetEffect() ? b->record.Build(&b->renderer, 0, 0) : -1;
    return b;
  }
  // "side:firstKind" per draw brush, in array order.
  static std::vector<std::string> Brushes(const LinesetRecord& r) {
    std::vector<std::string> v;
    for (int k = 0; k < r.drawBrushCount; ++k)
      v.push_back(std::to_string(r.drawBrushes[k].side) + ":" + std::to_string(r.drawBrushes[k].edgeKind));
    return v;
  }
};

TEST_F(LinesetRecordTest, DrawBrushesAreTheDistinctBrushesOfEachSide) {
  struct Case {
    const char* name;
    void (*setUp)(Kvo3Lineset*);
    std::vector<std::string> brushes;
    // Which draw brush (index, -1 none) each kind 0..6 of the visible and hidden side points at.
    std::vector<int> visible;
    std::vector<int> hidden;
  };
  const Case cases[] = {
      {"common brush for kinds 1-5", [](Kvo3Lineset*) {}, {"0:1"}, {-1, 0, 0, 0, 0, 0, -1}, {-1, -1, -1, -1, -1, -1, -1}},
      {"lowest kind on is the first kind",
       [](Kvo3Lineset* s) {
         SetKind(s, 0, 1, false);
         SetKind(s, 0, 2, false);
       },
       {"0:3"},
       {-1, -1, -1, 0, 0, 0, -1},
       {-1, -1, -1, -1, -1, -1, -1}},
      {"the same brush on both sides is one draw brush per side",
       [](Kvo3Lineset* s) {
         SetKind(s, 1, 2, true);
         s->SetBrush(1, 0, s->GetBrush(0, 0));
       },
       {"0:1", "1:2"},
       {-1, 0, 0, 0, 0, 0, -1},
       {-1, -1, 1, -1, -1, -1, -1}},
      {"a respective outline brush makes a second visible draw brush",
       [](Kvo3Lineset* s) { Edge(s, 0)->SetValue(L::kRespectiveOutlineEnable, 0, 1); },
       {"0:1", "0:2"},
       {-1, 0, 1, 1, 1, 1, -1},
       {-1, -1, -1, -1, -1, -1, -1}},
      {"a disabled line set has none",
       [](Kvo3Lineset* s) { s->GetParamBlock(L::kBasicBlock)->SetValue(L::kEnable, 0, 0); },
       {},
       {-1, -1, -1, -1, -1, -1, -1},
       {-1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3Lineset* s = NewLineset();
    c.setUp(s);
    auto b = Build(s);
    ASSERT_EQ(b->result, 1);
    EXPECT_EQ(b->record.LiveLineset(), s);
    EXPECT_EQ(Brushes(b->record), c.brushes);
    for (int kind = 0; kind <= 6; ++kind) {
      const int v = c.visible[kind], h = c.hidden[kind];
      EXPECT_EQ(b->record.BrushFor(0, kind), v < 0 ? nullptr : &b->record.drawBrushes[v]) << "visible kind " << kind;
      EXPECT_EQ(b->record.BrushFor(1, kind), h < 0 ? nullptr : &b->record.drawBrushes[h]) << "hidden kind " << kind;
    }
    for (int k = 0; k < b->record.drawBrushCount; ++k) {
      Kvo3DrawBrush& db = b->record.drawBrushes[k];
      EXPECT_EQ(db.record, &b->record);
      EXPECT_EQ(db.LiveBrush(), s->GetEdgeBrush(db.side, db.edgeKind, 0));
    }
  }
}

TEST_F(LinesetRecordTest, NormalAngleSettingsAreReadOncePerSide) {
  Kvo3Lineset* s = NewLineset();
  Edge(s, 0)->SetValue(L::kEdgeNormalMin, 0, 0.0f);
  Edge(s, 0)->SetValue(L::kEdgeNormalMax, 0, 180.0f);
  Edge(s, 1)->SetValue(L::kEdgeNormalMin, 0, 45.0f);
  Edge(s, 1)->SetValue(L::kEdgeNormalWire, 0, 1);
  auto b = Build(s);
  ASSERT_EQ(b->result, 1);
  EXPECT_EQ(b->record.cosNormalMin[0], 1.0f);
  EXPECT_EQ(b->record.cosNormalMax[0], -1.0f);
  EXPECT_FLOAT_EQ(b->record.cosNormalMin[1], 0.70710677f);
  EXPECT_EQ(b->record.normalWire[0], 0);
  EXPECT_EQ(b->record.normalWire[1], 1);
}

TEST_F(LinesetRecordTest, AnEmptyEntryOrAMissingEffectFailsTheBuildAndLeavesTheRecordCleared) {
  HandFrame frame;
  frame.Add(nullptr, nullptr);
  LineRenderer renderer;
  EXPECT_EQ(renderer.Extract(NewLine({NewLineset(), nullptr}), 0, &frame.context, nullptr, nullptr), 0);
  EXPECT_EQ(renderer.GetEffect(), nullptr) << "a failed extraction keeps no line data";

  LinesetRecord record;
  EXPECT_EQ(record.Build(&renderer, 0, 0), 0);
  EXPECT_EQ(record.Build(nullptr, 0, 0), 0);
  EXPECT_EQ(record.drawBrushCount, 0);
  EXPECT_EQ(record.LiveLineset(), nullptr);
}

TEST_F(LinesetRecordTest, ADrawBrushWhoseKindIsOffFailsToInitAndStaysEmpty) {
  Kvo3Lineset* s = NewLineset();
  auto b = Build(s);
  ASSERT_EQ(b->result, 1);
  Kvo3DrawBrush db;
  EXPECT_FALSE(db.Init(&b->record, 0, 6, 0)) << "normal edges are off";
  EXPECT_FALSE(db.Init(&b->record, 1, 1, 0)) << "the hidden side is off";
  EXPECT_FALSE(db.Init(nullptr, 0, 1, 0));
  EXPECT_EQ(db.record, nullptr);
  EXPECT_EQ(db.LiveBrush(), nullptr);
  EXPECT_FALSE(db.AppendSegment(LineSegment{})) << "no pages after a failed init";
  EXPECT_TRUE(db.WeldCacheStale());

  ASSERT_TRUE(db.Init(&b->record, 0, 2, 0));
  EXPECT_EQ(db.edgeKind, 2);
  EXPECT_TRUE(db.AppendSegment(LineSegment{}));
  db.Clear();
  EXPECT_EQ(db.NumSegments(), 0u);
  EXPECT_EQ(db.record, nullptr);
  EXPECT_TRUE(db.InitForPreview());
  EXPECT_EQ(db.side, 0);
  EXPECT_EQ(db.edgeKind, 0);
  EXPECT_TRUE(db.AppendSegment(LineSegment{}));
}

TEST_F(LinesetRecordTest, ADrawBrushForgetsItsBrushOnceTheBrushIsDestroyed) {
  Kvo3Lineset* s = NewLineset();
  auto b = Build(s);
  ASSERT_EQ(b->result, 1);
  Kvo3DrawBrush& db = b->record.drawBrushes[0];
  ASSERT_NE(db.LiveBrush(), nullptr);
  s->SetBrush(0, 0, nullptr);  // the line set held the brush's last reference
  EXPECT_EQ(db.LiveBrush(), nullptr);
}

// ---- paged segments ----

TEST(PagedRecordArrayTest, RecordsLieOnPagesOf1024AndNeverMove) {
  PagedRecordArray<LineSegment> a;
  EXPECT_FALSE(a.Append(LineSegment{})) << "nothing before Reset";
  ASSERT_TRUE(a.Reset());
  EXPECT_EQ(a.PageCount(), 0u) << "no page before the first record";
  LineSegment s;
  for (int i = 0; i < 1025; ++i) {
    s.instance = i;
    ASSERT_TRUE(a.Append(s));
  }
  EXPECT_EQ(a.Count(), 1025u);
  EXPECT_EQ(a.PageCount(), 2u);
  LineSegment* first = a.Get(0);
  ASSERT_NE(a.Get(1024), nullptr);
  EXPECT_EQ(a.Get(1024)->instance, 1024) << "the first record of the second page";
  EXPECT_EQ(a.Get(1023)->instance, 1023);
  EXPECT_EQ(a.Get(1025), nullptr);
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(a.Append(s));
  EXPECT_EQ(a.Get(0), first) << "appending never moves a record";
  EXPECT_EQ(first->instance, 0);
  a.Clear();
  EXPECT_EQ(a.Count(), 0u);
  EXPECT_EQ(a.Get(0), nullptr);
}

// Refuses every allocation after the first `allowed`.
class RationedAllocator : public ChunkAllocator {
 public:
  explicit RationedAllocator(int allowed) : left_(allowed) {}
  void* Allocate(std::size_t bytes) override { return left_-- > 0 ? std::malloc(bytes) : nullptr; }
  void Free(void* memory) override { std::free(memory); }

 private:
  int left_;
};

TEST(PagedRecordArrayTest, AnAppendWithoutAPageDropsTheRecordAndKeepsTheCount) {
  RationedAllocator twoAllocations(2);  // the page table and the first page
  PagedRecordArray<LineSegment> a(twoAllocations);
  ASSERT_TRUE(a.Reset());
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(a.Append(LineSegment{}));
  EXPECT_FALSE(a.Append(LineSegment{}));
  EXPECT_EQ(a.Count(), 1024u);

  // An array that is never given a record needs no memory at all; its first record needs a page.
  RationedAllocator none(0);
  PagedRecordArray<LineSegment> b(none);
  ASSERT_TRUE(b.Reset());
  EXPECT_FALSE(b.Append(LineSegment{}));
  EXPECT_EQ(b.Count(), 0u);
  EXPECT_EQ(b.Get(0), nullptr);
}

// ---- welded strokes ----

// The points a stroke passes through, walked through nextSegment from its first segment.
std::vector<float> Walk(Kvo3DrawBrush& db, const WeldedStroke& stroke) {
  std::vector<float> xs;
  std::uint32_t link = stroke.first;
  for (int n = 0; n < stroke.segmentCount; ++n) {
    const LineSegment* s = db.GetSegment(link & kStrokeIndexMask);
    const bool backwards = (link & kStrokeEndBit) != 0;
    if (n == 0) xs.push_back(backwards ? s->end.x : s->start.x);
    xs.push_back(backwards ? s->start.x : s->end.x);
    link = db.nextSegment[link & kStrokeIndexMask];
  }
  EXPECT_EQ(link, kNoNextSegment);
  return xs;
}

TEST(WeldedStrokeTest, BitThirtyOneOfFirstAndLastTellWhichEndTheStrokeTouches) {
  // Segments 0: 2->1, 1: 2->3, 2: 4->3; the stroke runs 1, 2, 3, 4.
  Kvo3DrawBrush db;
  ASSERT_TRUE(db.InitForPreview());
  const float ends[3][2] = {{2, 1}, {2, 3}, {4, 3}};
  for (const auto& e : ends) {
    LineSegment s;
    s.start = Point2(e[0], 0);
    s.end = Point2(e[1], 0);
    ASSERT_TRUE(db.AppendSegment(s));
  }
  WeldedStroke stroke;
  stroke.segmentCount = 3;
  stroke.first = WeldedStroke::MakeFirst(0, true);  // starts at segment 0's end
  stroke.last = WeldedStroke::MakeLast(2, true);    // ends at segment 2's start
  db.nextSegment = {MakeNextSegment(1, false), MakeNextSegment(2, true), kNoNextSegment};
  EXPECT_EQ(stroke.first, 0x80000000u);
  EXPECT_EQ(stroke.last, 2u) << "last: bit 31 clear when the stroke ends at the segment's start";
  EXPECT_TRUE(stroke.FirstWalkedBackwards());
  EXPECT_TRUE(stroke.LastWalkedBackwards());
  EXPECT_EQ(Walk(db, stroke), (std::vector<float>{1, 2, 3, 4}));

  WeldedStroke forward;
  forward.first = WeldedStroke::MakeFirst(1, false);
  forward.last = WeldedStroke::MakeLast(1, false);
  EXPECT_EQ(forward.first, 1u);
  EXPECT_EQ(forward.last, 0x80000001u) << "last: bit 31 set when the stroke ends at the segment's end";
  EXPECT_FALSE(forward.LastWalkedBackwards());
  EXPECT_EQ(forward.LastSegment(), 1u);
}

TEST(LineSegmentTest, TheLowestKindBitNamesTheSegmentsKind) {
  LineSegment s;
  s.kind = KindBit(5) | KindBit(3) | kContinuedByNext;
  EXPECT_EQ(s.LowestKind(), 3);
  EXPECT_TRUE(s.ContinuedByNext());
  EXPECT_FALSE(s.ContinuesPrevious());
  EXPECT_LT(static_cast<std::int16_t>(s.kind), 0) << "read as signed, a continued segment is negative";
  s.kind = kContinuesPrevious;
  EXPECT_EQ(s.LowestKind(), 0);
}

}  // namespace
}  // namespace enginetest
