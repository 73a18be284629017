// Welding ends that coincide by the thousand: the pair passes meet each class of pieces they cannot tell apart as
// one stream of offers and pass over the offers that change nothing. They must leave every end as the plain passes
// do, which offer every candidate pair in turn: compared here end by end and stroke by stroke on random contours,
// on inputs made of coinciding ends, ties and scores of exactly 1, and with objects that may or may not join; and
// the offers they make must stay about linear in the ends where the plain passes make one per pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/util/WorkerPool.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/StrokeWelder.h"
#include "tests/lines/engine/CoincidentSegments.h"
#include "tests/lines/engine/SyntheticSegments.h"

namespace {

struct Settings {
  float limitDegrees, combine, between;
};

void MakeSettings(const Settings& s, float* out) {
  const float pi = 3.14159265f, direction = -30.0f * pi / 180.0f;
  out[kWeldCosLimitAngle] = std::cos(s.limitDegrees * pi / 180.0f);
  out[kWeldCombineLength] = s.combine;
  out[kWeldBetweenObjects] = s.between;
  out[kWeldDirectionCos] = std::cos(direction);
  out[kWeldDirectionSin] = std::sin(direction);
  out[kWeldDirectionSin2] = std::sin(direction);
  out[kWeldDirectionNegCos] = -std::cos(direction);
  out[kWeldLoopDirection] = 1.0f;
}

// What one weld leaves: every end's score and match, and the strokes with their links.
struct Outcome {
  std::vector<float> scores;
  std::vector<int> matches;
  std::vector<WeldedStroke> strokes;
  std::vector<std::uint32_t> links;
  std::int64_t offers = 0;
  int byBestOffers = 0;  // passes decided by each end's best offer
  int repeated = 0;      // stage passes left out as repeats
};

using Search = StrokeWelder::PairSearch;

Outcome Weld(Kvo3DrawBrush& db, const float* settings, Search search, WorkerPool* workers = nullptr) {
  StrokeWelder welder(settings, 1.0f, nullptr, workers);
  welder.SetPairSearch(search);
  welder.BuildPieces(db.segments);
  welder.JoinEnds();
  Outcome o;
  for (int x = 0; x < 2 * welder.PieceCount(); ++x) {
    o.scores.push_back(welder.Score(x));
    o.matches.push_back(welder.MatchedEnd(x));
  }
  welder.AssembleStrokes(db, db.segments);
  o.strokes = db.strokes;
  o.links = db.nextSegment;
  o.offers = welder.OffersMade();
  o.byBestOffers = welder.PassesByBestOffers();
  o.repeated = welder.PassesRepeated();
  return o;
}

// Every end's score bit for bit, or, with upToOne, those of at most 1 (on either side): a stage's pass need not find
// an end's lowest score above 1, which nothing reads after it (only whether an end is matched, and at what score).
void ExpectScoresAgree(const Outcome& plain, const Outcome& other, bool upToOne) {
  ASSERT_EQ(plain.scores.size(), other.scores.size());
  for (std::size_t x = 0; x < plain.scores.size(); ++x) {
    if (upToOne && plain.scores[x] > 1.0f && other.scores[x] > 1.0f) continue;
    ASSERT_EQ(std::memcmp(&plain.scores[x], &other.scores[x], sizeof(float)), 0)
        << "end " << x << ": " << plain.scores[x] << " vs " << other.scores[x];
  }
}

// The streams and the best-offer search against the plain passes. The streams find every score above 1 too, unless
// they leave out a stage's pass that repeats the one before it (the plain passes run it).
void ExpectSame(Kvo3DrawBrush& db, const float* settings, const std::string& what) {
  const Outcome plain = Weld(db, settings, Search::kEveryPair);
  ASSERT_EQ(plain.repeated, 0);
  for (const Search search : {Search::kStreams, Search::kNearest}) {
    SCOPED_TRACE(what + (search == Search::kStreams ? " (streams)" : " (best offers)"));
    const Outcome other = Weld(db, settings, search);
    ExpectScoresAgree(plain, other, search == Search::kNearest || other.repeated > 0);
    ASSERT_EQ(plain.matches, other.matches);
    ASSERT_EQ(plain.strokes.size(), other.strokes.size());
    EXPECT_EQ(0, std::memcmp(plain.strokes.data(), other.strokes.data(), plain.strokes.size() * sizeof(WeldedStroke)));
    EXPECT_EQ(plain.links, other.links);
    if (search == Search::kStreams) {
      EXPECT_LE(other.offers, plain.offers);
    }
  }
}

// The widths of the searches' vector steps, widest first (StrokeWelder::SetVectorWidth): where the processor lacks
// one, the next narrower is taken.
constexpr int kVectorWidths[] = {512, 256, 128, 0};
struct VectorWidthRestored {
  ~VectorWidthRestored() { StrokeWelder::SetVectorWidth(512); }
};

// The best-offer search at every vector width of the side-by-side screen leaves the ends as the plain passes did.
void ExpectEveryWidthWeldsAs(Kvo3DrawBrush& db, const float* settings, const Outcome& plain) {
  for (const int bits : kVectorWidths) {
    SCOPED_TRACE(bits);
    StrokeWelder::SetVectorWidth(bits);
    const Outcome nearest = Weld(db, settings, Search::kNearest);
    EXPECT_GT(nearest.byBestOffers, 0);
    ExpectScoresAgree(plain, nearest, true);
    EXPECT_EQ(plain.matches, nearest.matches);
    EXPECT_EQ(plain.links, nearest.links);
  }
}

class WeldCoincideTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.InitForPreview()); }
  void TearDown() override { db.Clear(); }
  void Refill() {
    db.Clear();
    ASSERT_TRUE(db.InitForPreview());
  }
  Kvo3DrawBrush db;
};

// Limit angles of 180 degrees make the score of two ends that turn back on each other exactly 1; a narrow limit
// with a long combine length gives many scores above 1 that stay the ends' best.
const Settings kSettings[] = {{90, 2, 0},  {90, 12, 1}, {30, 0, 0},   {180, 6, 0},
                              {180, 6, 1}, {180, 0, 0}, {120, 12, 1}, {30, 12, 0}};

TEST_F(WeldCoincideTest, RandomContoursWeldAsThePlainPassesDo) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    for (bool shuffle : {false, true}) {
      Refill();
      synthetic::Options o;
      o.segments = 3000;
      o.seed = seed;
      o.shuffle = shuffle;
      o.width = 200;  // crowded, so that contours cross and touch
      o.height = 150;
      synthetic::Fill(db, o);
      for (const Settings& s : kSettings) {
        float settings[kWeldSettingCount];
        MakeSettings(s, settings);
        ExpectSame(db, settings, "seed " + std::to_string(seed) + (shuffle ? " shuffled" : "") + " limit " +
                                     std::to_string(s.limitDegrees) + " combine " + std::to_string(s.combine));
      }
    }
  }
}

// Segments between the points of a small lattice of nx by ny points, a share dup of them repeats of earlier ones,
// pointing either way, at two depths and on a few objects: ends coincide in crowds, with ties of every kind.
void FillLattice(Kvo3DrawBrush& db, std::uint32_t seed, int count, int nx = 5, int ny = 4, float dup = 0.4f) {
  synthetic::Random rnd(seed);
  std::vector<LineSegment> made;
  for (int k = 0; k < count; ++k) {
    if (!made.empty() && rnd.Chance(dup)) {
      db.AppendSegment(made[rnd.Next() % made.size()]);
      continue;
    }
    auto point = [&] {
      return Point2(4.0f * static_cast<float>(rnd.Next() % static_cast<std::uint32_t>(nx)),
                    4.0f * static_cast<float>(rnd.Next() % static_cast<std::uint32_t>(ny)));
    };
    const Point2 a = point(), b = point();
    const std::int32_t instance = static_cast<std::int32_t>(rnd.Next() % 3);
    const std::int32_t other = rnd.Chance(0.3f) ? static_cast<std::int32_t>(rnd.Next() % 3) : instance;
    LineSegment s = coincident::Segment(a, b, instance, other, rnd.Chance(0.2f) ? -100.5f : -100.0f);
    db.AppendSegment(s);
    made.push_back(s);
  }
}

// `bundles` bundles of segments side by side, each in one direction turned a little per segment, pointing either
// way, of lengths from a fraction of a pixel (re-aimed along their chains) to a dozen, their ends scattered across
// a pixel or two, some continued by a segment from the same end point, on a few objects: crowds of ends in nearly
// one direction with every kind of gap, side and turn, ties at scores of 1 with wide limits among them.
void FillBundles(Kvo3DrawBrush& db, std::uint32_t seed, int bundles, int each) {
  synthetic::Random rnd(seed);
  for (int k = 0; k < bundles; ++k) {
    const float angle = rnd.Uniform(0.0f, 6.2831853f);
    const Point2 at(rnd.Uniform(20.0f, 60.0f), rnd.Uniform(20.0f, 60.0f));
    const float spread = rnd.Uniform(0.2f, 2.5f), turn = rnd.Uniform(0.0f, 0.05f);
    for (int s = 0; s < each; ++s) {
      const float a = angle + rnd.Uniform(-turn, turn);
      const Point2 d(std::cos(a), std::sin(a)), across(-std::sin(angle), std::cos(angle));
      const float side = rnd.Uniform(0.0f, spread), along = rnd.Uniform(0.0f, 0.6f);
      const float length = rnd.Chance(0.3f) ? rnd.Uniform(0.3f, 3.0f) : rnd.Uniform(3.0f, 12.0f);
      const Point2 p0(at.x + across.x * side + d.x * along, at.y + across.y * side + d.y * along);
      const Point2 p1(p0.x + d.x * length, p0.y + d.y * length);
      const std::int32_t instance = static_cast<std::int32_t>(rnd.Next() % 3);
      db.AppendSegment(rnd.Chance(0.5f) ? coincident::Segment(p0, p1, instance, instance, -100.0f)
                                        : coincident::Segment(p1, p0, instance, instance, -100.0f));
      if (rnd.Chance(0.15f)) {
        const Point2 p2(p1.x + d.x * length, p1.y + d.y * length);
        db.AppendSegment(coincident::Segment(p1, p2, instance, instance, -100.0f));
      }
    }
  }
}

TEST_F(WeldCoincideTest, CrowdsOfCoincidingEndsWeldAsThePlainPassesDo) {
  struct Case {
    const char* name;
    std::function<void(Kvo3DrawBrush&)> fill;
  };
  const Case cases[] = {
      {"stacked", [](Kvo3DrawBrush& d) { coincident::Stacked(d, 150); }},
      {"axis", [](Kvo3DrawBrush& d) { coincident::Axis(d, 400); }},
      {"star", [](Kvo3DrawBrush& d) { coincident::Star(d, 300); }},
      {"lattice 1", [](Kvo3DrawBrush& d) { FillLattice(d, 1, 600); }},
      {"lattice 2", [](Kvo3DrawBrush& d) { FillLattice(d, 2, 600); }},
      {"lattice 3", [](Kvo3DrawBrush& d) { FillLattice(d, 3, 1200); }},
      // Ends matched at a score and left by their partners for better ones, then free at that score again.
      {"lattice 39", [](Kvo3DrawBrush& d) { FillLattice(d, 39, 390, 5, 2, 0.8f); }},
      {"lattice 284", [](Kvo3DrawBrush& d) { FillLattice(d, 284, 390, 2, 4, 0.8f); }},
      // Classes that hold the far end of a chain, offered a score above 1 by the piece at its other end: every
      // member takes it but that end.
      {"lattice 92", [](Kvo3DrawBrush& d) { FillLattice(d, 92, 390, 5, 2, 0.8f); }},
      // Pieces whose streams reach the far end of their chain first, or the piece at its other end first, while
      // other members follow, so that neither stands for its whole class.
      {"lattice 1 narrow", [](Kvo3DrawBrush& d) { FillLattice(d, 1, 390, 5, 2, 0.8f); }},
      {"lattice 13", [](Kvo3DrawBrush& d) { FillLattice(d, 13, 390, 5, 2, 0.8f); }},
      // A chain of two pieces on the same two objects: the far end is the only member of its class above the
      // first piece, though it is on both of that piece's member lists; the free ends score 1.5 with combine 2.
      {"chain on two objects",
       [](Kvo3DrawBrush& d) {
         d.AppendSegment(coincident::Segment(Point2(10.0f, 10.0f), Point2(11.5f, 10.0f), 0, 1, -100.0f));
         d.AppendSegment(coincident::Segment(Point2(11.5f, 10.0f), Point2(13.0f, 10.0f), 0, 1, -100.0f));
       }},
      {"stacked and star",
       [](Kvo3DrawBrush& d) {
         coincident::Stacked(d, 60);
         coincident::Star(d, 200);
         coincident::Stacked(d, 60);
       }},
      // Ends that differ by rounding: many small classes, each end near every end at its point.
      {"near axis", [](Kvo3DrawBrush& d) { coincident::NearAxis(d, 400, 4, 6); }},
      // Each piece a class of its own, every end at the hub near every other: the best offers decide.
      {"hub", [](Kvo3DrawBrush& d) { coincident::Hub(d, 500); }},
      // Ends side by side in nearly one direction, each piece a class of its own: searched through a tree.
      {"parallel", [](Kvo3DrawBrush& d) { coincident::Parallel(d, 400); }},
      {"parallel scattered", [](Kvo3DrawBrush& d) { coincident::Parallel(d, 400, true); }},
      {"bundles 1", [](Kvo3DrawBrush& d) { FillBundles(d, 1, 3, 150); }},
      {"bundles 2", [](Kvo3DrawBrush& d) { FillBundles(d, 2, 2, 300); }},
      {"bundles 3", [](Kvo3DrawBrush& d) { FillBundles(d, 3, 6, 80); }},
  };
  for (const Case& c : cases) {
    Refill();
    c.fill(db);
    for (const Settings& s : kSettings) {
      float settings[kWeldSettingCount];
      MakeSettings(s, settings);
      ExpectSame(db, settings, std::string(c.name) + " limit " + std::to_string(s.limitDegrees) + " combine " +
                                   std::to_string(s.combine) + " between " + std::to_string(s.between));
    }
  }
}

TEST_F(WeldCoincideTest, OffersGrowAboutLinearlyWithCoincidingEnds) {
  float settings[kWeldSettingCount];
  MakeSettings({90, 2, 0}, settings);
  struct Case {
    const char* name;
    std::function<void(Kvo3DrawBrush&, int)> fill;
  };
  const Case cases[] = {
      {"stacked", [](Kvo3DrawBrush& d, int n) { coincident::Stacked(d, n / 3); }},
      {"axis", [](Kvo3DrawBrush& d, int n) { coincident::Axis(d, n); }},
      {"star", [](Kvo3DrawBrush& d, int n) { coincident::Star(d, n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t offers[2] = {};
    for (int k = 0; k < 2; ++k) {
      Refill();
      c.fill(db, k == 0 ? 3000 : 12000);
      offers[k] = Weld(db, settings, Search::kStreams).offers;
    }
    // Plain passes would make about 16 times as many offers for 4 times the ends.
    EXPECT_LT(offers[1], 6 * offers[0] + 1000) << offers[0] << " then " << offers[1];
    EXPECT_LT(offers[1], 40 * 12000);
  }
}

// The default choice of the pair passes: streams where ends crowd in classes of a few pieces (ends that differ by
// rounding, each near hundreds of others), each end's best offer where they crowd with nearly each piece a class of
// its own (a few large classes among them too), the plain passes where ends are apart. Either way the ends come out
// as the plain passes leave them.
TEST_F(WeldCoincideTest, CrowdsOfSmallClassesAreStreamedByDefault) {
  float settings[kWeldSettingCount];
  MakeSettings({90, 2, 0}, settings);
  struct Case {
    const char* name;
    std::function<void(Kvo3DrawBrush&)> fill;
    Search taken;
    int fewer = 4;  // by best offers, the offers are this many times fewer than the plain passes' at least
  };
  const Case cases[] = {
      {"near axis, classes of about 4", [](Kvo3DrawBrush& d) { coincident::NearAxis(d, 1500, 6, 40); },
       Search::kStreams},
      {"random contours",
       [](Kvo3DrawBrush& d) {
         synthetic::Options o;
         o.segments = 3000;
         synthetic::Fill(d, o);
       },
       Search::kEveryPair},
      // Every piece alike only to itself, all through one point: classes make no fewer pairs than pieces.
      {"spokes in distinct directions",
       [](Kvo3DrawBrush& d) {
         for (int k = 0; k < 600; ++k) {
           const float a = 0.0104719755f * static_cast<float>(k);
           d.AppendSegment(coincident::Segment(
               Point2(80.0f, 60.0f), Point2(80.0f + 30.0f * std::cos(a), 60.0f + 30.0f * std::sin(a)), 0, 0, -100.0f));
         }
       },
       Search::kNearest},
      // The same with one spoke repeated 24 times: one class too large to scan, among hundreds of one piece each.
      {"spokes, one of them repeated",
       [](Kvo3DrawBrush& d) {
         for (int k = 0; k < 624; ++k) {
           const float a = 0.0104719755f * static_cast<float>(k < 600 ? k : 7);
           d.AppendSegment(coincident::Segment(
               Point2(80.0f, 60.0f), Point2(80.0f + 30.0f * std::cos(a), 60.0f + 30.0f * std::sin(a)), 0, 0, -100.0f));
         }
       },
       Search::kNearest},
      {"hub", [](Kvo3DrawBrush& d) { coincident::Hub(d, 1500); }, Search::kNearest},
      // Side by side in nearly one direction: by angle every end would look at every other, twice the plain
      // passes' offers.
      {"parallel", [](Kvo3DrawBrush& d) { coincident::Parallel(d, 3000); }, Search::kNearest, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    c.fill(db);
    struct Done {
      std::int64_t offers;
      int byBestOffers;
      std::vector<int> matches;
    };
    auto weld = [&](Search search) {
      StrokeWelder welder(settings, 1.0f, nullptr, nullptr);
      welder.SetPairSearch(search);
      welder.BuildPieces(db.segments);
      welder.JoinEnds();
      Done done{welder.OffersMade(), welder.PassesByBestOffers(), {}};
      for (int x = 0; x < 2 * welder.PieceCount(); ++x) done.matches.push_back(welder.MatchedEnd(x));
      return done;
    };
    const Done byDefault = weld(Search::kAuto);
    const Done plain = weld(Search::kEveryPair);
    const Done streamed = weld(Search::kStreams);
    EXPECT_EQ(byDefault.matches, plain.matches);
    // The plain passes count every candidate pair as an offer, the streams only those they make; a pass by best
    // offers counts the pairs it scores.
    if (c.taken == Search::kNearest) {
      EXPECT_GT(byDefault.byBestOffers, 0);
      EXPECT_LT(byDefault.offers, plain.offers / c.fewer);
    } else {
      EXPECT_EQ(byDefault.byBestOffers, 0);
      EXPECT_EQ(byDefault.offers, (c.taken == Search::kStreams ? streamed : plain).offers);
      EXPECT_NE(streamed.offers, plain.offers);
    }
  }
}

TEST_F(WeldCoincideTest, ThreadsDoNotChangeTheStreamedPasses) {
  coincident::Stacked(db, 200);
  FillLattice(db, 4, 1500);
  float settings[kWeldSettingCount];
  MakeSettings({90, 2, 1}, settings);
  const Outcome one = Weld(db, settings, Search::kStreams);
  WorkerPool eight(8);
  const Outcome many = Weld(db, settings, Search::kStreams, &eight);
  EXPECT_EQ(one.matches, many.matches);
  EXPECT_EQ(one.links, many.links);
}

// With eight threads a pass finds and offers in batches of other sizes than with one, and the ends look for their
// best offers in tasks of their own: every way must leave the ends as the plain passes on one thread do, on ends
// that differ by rounding (more pieces than one batch, or one task, holds).
TEST_F(WeldCoincideTest, NearlyCoincidingEndsWeldAsThePlainPassesDoOnAnyThreads) {
  struct Case {
    const char* name;
    std::function<void(Kvo3DrawBrush&)> fill;
    Search search;
  };
  const Case cases[] = {
      {"near axis", [](Kvo3DrawBrush& d) { coincident::NearAxis(d, 2600, 9, 10); }, Search::kStreams},
      {"hub", [](Kvo3DrawBrush& d) { coincident::Hub(d, 2600); }, Search::kNearest},
      {"parallel", [](Kvo3DrawBrush& d) { coincident::Parallel(d, 2600); }, Search::kNearest},
  };
  WorkerPool eight(8);
  float settings[kWeldSettingCount];
  MakeSettings({90, 2, 1}, settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    c.fill(db);
    const Outcome plain = Weld(db, settings, Search::kEveryPair);
    for (WorkerPool* workers : {static_cast<WorkerPool*>(nullptr), &eight}) {
      SCOPED_TRACE(workers ? "eight threads" : "one thread");
      const Outcome other = Weld(db, settings, c.search, workers);
      ExpectScoresAgree(plain, other, c.search == Search::kNearest || other.repeated > 0);
      EXPECT_EQ(plain.matches, other.matches);
      EXPECT_EQ(plain.links, other.links);
      EXPECT_EQ(c.search == Search::kNearest, other.byBestOffers > 0);
    }
    EXPECT_EQ(plain.matches, Weld(db, settings, Search::kEveryPair, &eight).matches);
  }
}

// Ends that differ by rounding meet hundreds of classes each, of a few members. A pass holds the scores of the pairs
// of classes that meet (about 200,000 here) and the streams of one batch of pieces, never the streams of all pieces
// (about 1.2 million here), whose memory would grow with the pieces times the classes they meet.
TEST_F(WeldCoincideTest, NearlyCoincidingEndsAreOfferedBatchByBatch) {
  coincident::NearAxis(db, 3000, 3, 100);
  float settings[kWeldSettingCount];
  MakeSettings({90, 2, 1}, settings);
  StrokeWelder welder(settings, 1.0f, nullptr, nullptr);
  welder.SetPairSearch(StrokeWelder::PairSearch::kStreams);
  welder.BuildPieces(db.segments);
  welder.JoinEnds();
  EXPECT_GT(welder.MostHeld(), 10000u);
  EXPECT_LT(welder.MostHeld(), 400000u);
}

// Where the first stage's pass joins nothing, the second stage's pass is left out only if it would be given the
// same inputs with every pairing that may score at most 1 already scored. Two fixtures where it would not be, each
// joined only by the second pass: ends whose first boxes were narrowed below half the combine length by the first
// pass's scores (each end of the middle pair was offered 2/3 by a piece that took 0 instead), so that the two
// missed each other 1.8 apart; and two pieces joined by the first pass at exactly 1 (a U-turn at 180 degrees),
// which the first stage frees again but its chain check still links, so that only the second stage may pair them.
TEST_F(WeldCoincideTest, TheSecondStageIsLeftOutOnlyWhereItWouldRepeatTheFirst) {
  auto segment = [](Point2 a, Point2 b) { return coincident::Segment(a, b, 0, 0, -100.0f); };
  struct Case {
    const char* name;
    std::vector<LineSegment> segments;
    Settings settings;
    int end, matched;  // joined by the plain passes
  };
  const Case cases[] = {
      {"boxes narrowed by the first pass",
       {segment({-20, 0}, {0, 0}), segment({0, 0}, {0, -20}), segment({0, 20}, {0, 0}), segment({1.8f, 0}, {21.8f, 0}),
        segment({1.8f, 0}, {1.8f, -20}), segment({1.8f, 20}, {1.8f, 0})},
       {120, 2, 0},
       1,
       6},
      {"linked by the first stage",
       {segment({0, 0}, {10, 0}), segment({10, 0}, {6, 0})},
       {180, 1.5f, 0},
       1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refill();
    for (const LineSegment& s : c.segments) db.AppendSegment(s);
    float settings[kWeldSettingCount];
    MakeSettings(c.settings, settings);
    EXPECT_EQ(Weld(db, settings, Search::kEveryPair).matches[static_cast<std::size_t>(c.end)], c.matched);
    ExpectSame(db, settings, c.name);
  }
}

// Ends side by side in nearly one direction: each end's search through the tree looks at a share of the others
// that shrinks as they grow (by angle, every end looks at all of them, 16 times as many for 4 times the ends).
// Compared pass for pass: of 2,000 such strokes none is joined, so the second stage repeats the first and is left
// out; of 8,000 a few ends are offered exactly 1, and it is not.
TEST_F(WeldCoincideTest, OffersToEndsSideBySideGrowSlowerThanTheirPairs) {
  float settings[kWeldSettingCount];
  MakeSettings({90, 2, 0}, settings);
  std::int64_t offers[2] = {};
  for (int k = 0; k < 2; ++k) {
    Refill();
    coincident::Parallel(db, k == 0 ? 2000 : 8000);
    const Outcome o = Weld(db, settings, Search::kNearest);
    EXPECT_EQ(o.repeated, k == 0 ? 1 : 0);
    EXPECT_EQ(o.byBestOffers + o.repeated, 3);
    offers[k] = o.offers / o.byBestOffers;
  }
  EXPECT_LT(offers[1], 10 * offers[0]) << offers[0] << " then " << offers[1];
  EXPECT_LT(offers[1], 8000ll * 8000 / 12);
}

// Pairs of pieces side by side whose gap term is exactly 1 (each found among the floats), one pair to a crowd of
// pieces in the same direction, so that the search for their ends goes through a tree and bounds them with its
// rough screen of the gap term first. The pieces turn back on each other, and the pairing scores exactly 1 and is
// the ends' match; the best-offer search must offer it as the plain passes do, however the screen's estimates fall
// about 1.
TEST_F(WeldCoincideTest, PairingsSideBySideScoredExactlyOneAreFoundInACrowd) {
  const VectorWidthRestored restored;
  const float b = 2.0f, length = 10.0f;
  auto gapTerm = [&](float height, float other) {  // as the pair passes score two pieces along x, height apart
    const float dx = length - other;
    const float p = std::sqrt(dx * dx + height * height);
    const float q = std::sqrt(height * height) / b;
    return q * (1.0f + 8.0f * (height * length + height * other) / ((length + other) * p));
  };
  for (const float limit : {90.0f, 120.0f, 150.0f, 178.0f}) {
    SCOPED_TRACE(limit);
    Refill();
    std::vector<int> special;  // end 0 of each pair's first piece
    synthetic::Random r(5);
    for (int step = 1; step <= 200 && special.size() < 12; ++step) {
      // The term grows with the height: the floats about where it crosses 1. Not every length of the other piece
      // has a height that makes it exactly 1.
      const float other = length + 0.015625f * static_cast<float>(step);
      const float x = 64.0f * static_cast<float>(special.size());
      float lo = 0.0f, hi = b;
      for (int k = 0; k < 60; ++k) (gapTerm(0.5f * (lo + hi), other) < 1.0f ? lo : hi) = 0.5f * (lo + hi);
      float height = 0.0f;
      float h = std::nextafter(lo, 0.0f);
      for (int k = 0; k < 8 && height == 0.0f; ++k, h = std::nextafter(h, b))
        if (gapTerm(h, other) == 1.0f) height = h;
      if (height == 0.0f) continue;
      special.push_back(2 * static_cast<int>(db.NumSegments()));
      db.AppendSegment(coincident::Segment(Point2(x + 10.0f, 0.0f), Point2(x + 10.0f + length, 0.0f), 0, 0, -100.0f));
      db.AppendSegment(coincident::Segment(Point2(x + 10.0f + other, height), Point2(x + 10.0f, height), 0, 0, -100.0f));
      for (int k = 0; k < 60; ++k) {
        const Point2 a(x + 10.0f + r.Uniform(0.0f, 0.2f), height + r.Uniform(-0.05f, 0.05f));
        db.AppendSegment(coincident::Segment(a, Point2(a.x + r.Uniform(4.0f, 16.0f), a.y), 0, 0, -100.0f));
      }
    }
    ASSERT_EQ(special.size(), 12u);
    float settings[kWeldSettingCount];
    MakeSettings({limit, b, 0}, settings);
    const Outcome plain = Weld(db, settings, Search::kEveryPair);
    for (const int x : special) {
      EXPECT_EQ(plain.scores[static_cast<std::size_t>(x)], 1.0f) << x;
      EXPECT_EQ(plain.matches[static_cast<std::size_t>(x)], x + 3) << x;  // the other piece's end 1
    }
    ExpectEveryWidthWeldsAs(db, settings, plain);
  }
}

// Ends side by side staggered at random, searched through a tree, sixteen, eight or four ends at a time or one by
// one: at a limit of 180 degrees every pair that turns back on itself scores exactly 1, and at 90 degrees hardly any
// scores 1 or less. Every width leaves the ends as the plain passes do.
TEST_F(WeldCoincideTest, EndsSideBySideWeldAsThePlainPassesDoAtEveryVectorWidth) {
  const VectorWidthRestored restored;
  coincident::Parallel(db, 1500, true);
  for (const float limit : {180.0f, 90.0f}) {
    SCOPED_TRACE(limit);
    float settings[kWeldSettingCount];
    MakeSettings({limit, 2, 0}, settings);
    const Outcome plain = Weld(db, settings, Search::kEveryPair);
    ExpectEveryWidthWeldsAs(db, settings, plain);
  }
}

// Spokes of a fan and short pieces on their lines, all ending at one joint: a short piece's far end is offered
// one score by many spokes, and each of those, raised to it, is offered something up to it by much of the joint.
// The ends come out as the plain passes leave them (the raised ends keep only the offers they may take, in pair
// order, ties kept), and the offers the best-offer pass holds grow a little faster than the ends (about 4,000 at
// 2,000 segments, 21,000 at 6,000), not as the raised ends times the joint (when each raised end kept every offer
// up to its level, about 12,000 and 1.4 million).
TEST_F(WeldCoincideTest, EndsTiedAtOneJointWeldAsThePlainPassesDoAndHoldFewOffers) {
  for (const Settings& s : {Settings{90, 2, 0}, Settings{180, 2, 0}, Settings{60, 6, 0}}) {
    Refill();
    coincident::Joint(db, 600);
    float settings[kWeldSettingCount];
    MakeSettings(s, settings);
    ExpectSame(db, settings, "joint limit " + std::to_string(s.limitDegrees) + " combine " + std::to_string(s.combine));
  }
  float settings[kWeldSettingCount];
  MakeSettings({90, 2, 0}, settings);
  std::size_t held[2] = {};
  for (int k = 0; k < 2; ++k) {
    Refill();
    coincident::Joint(db, k == 0 ? 2000 : 6000);
    StrokeWelder welder(settings, 1.0f, nullptr, nullptr);
    welder.SetPairSearch(Search::kNearest);
    welder.BuildPieces(db.segments);
    welder.JoinEnds();
    EXPECT_EQ(welder.PassesByBestOffers(), 3);
    held[k] = welder.MostHeld();
  }
  EXPECT_LT(held[1], 8 * held[0]) << held[0] << " then " << held[1];
  EXPECT_LT(held[1], 10u * 6000u);
}

// Where a tie raises an end, the offers it keeps decide the weld in small joints too: the ends tied at one score must
// all be kept (two pieces that offer a raised end one score make it read the state of the first, whose own level
// must then be raised), and the offers must be kept as the pair order takes them, not as the search found them (by
// angle in a crowded cell, cell by cell in a sparse one). Spokes of crowded directions into one point with short
// pieces on their lines, and segments on a small lattice, each found by comparing many such random inputs with the
// plain passes and cut down to the segments that still show the difference.
TEST_F(WeldCoincideTest, RaisedEndsKeepTiedOffersInPairOrder) {
  struct Piece {
    float x0, y0, x1, y1;
    std::int32_t instance, otherInstance;
    float depth;
  };
  struct Case {
    const char* name;
    Settings settings;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"spokes at a joint",
       {30, 6, 0},
       {
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.520cdep+8f, 0x1.5232dp+7f, 0, 0, -0x1.92p+6f},
           {0x1.e182dcp+8f, 0x1.51f11p+5f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.92p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.0928e4p+9f, -0x1.d53cp-1f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.811d7ep+8f, 0x1.fded3cp+6f, 0, 0, -0x1.9p+6f},
           {0x1.cb57bcp+8f, 0x1.eec344p+5f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.3ea09p+8f, 0x1.748c6cp+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.407fd6p+8f, 0x1.713cdp+7f, 0, 0, -0x1.9p+6f},
           {0x1.4060dep+8f, 0x1.717394p+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.dcb74ap+8f, 0x1.73dcf8p+5f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.0a087cp+9f, -0x1.3b05p+1f, 0, 0, -0x1.9p+6f},
           {0x1.75b96p+8f, 0x1.131bd2p+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.3f802ap+8f, 0x1.7300fcp+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.ed7648p+8f, 0x1.facdp+4f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.cc7128p+8f, 0x1.e6fc74p+5f, 0, 0, -0x1.9p+6f},
           {0x1.ebb7f8p+8f, 0x1.09bbcp+5f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.6261acp+8f, 0x1.3550fep+7f, 0, 0, -0x1.9p+6f},
           {0x1.407fd6p+8f, 0x1.713cdp+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.b19dp+8f, 0x1.52632p+6f, 0, 0, -0x1.92p+6f},
           {0x1.40bffp+8f, 0x1.70cb76p+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.f300ap+8f, 0x1.ac6a1p+4f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.3f802ap+8f, 0x1.7300fcp+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.05d7dep+9f, 0x1.3cb94p+2f, 0, 0, -0x1.9p+6f},
           {0x1.deb734p+8f, 0x1.65b7ap+5f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.ed5ef8p+8f, 0x1.fc16dp+4f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.6d9d38p+8f, 0x1.21738ap+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.407fd6p+8f, 0x1.713cdp+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.41211ep+8f, 0x1.701f96p+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.569518p+8f, 0x1.4a2eeep+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.0e29fcp+9f, -0x1.3887ep+3f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.3ebf2ep+8f, 0x1.745644p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.407fd6p+8f, 0x1.713cdp+7f, 0, 0, -0x1.9p+6f},
           {0x1.3edf0cp+8f, 0x1.741decp+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.eda094p+8f, 0x1.f8769p+4f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.8fd76p+8f, 0x1.c9d7p+6f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.c81e74p+8f, 0x1.02c8bp+6f, 0, 0, -0x1.9p+6f},
           {0x1.4p+8f, 0x1.721ee6p+7f, 0x1.62acc6p+8f, 0x1.34cc2cp+7f, 0, 0, -0x1.9p+6f},
           {0x1.7736fp+8f, 0x1.107904p+7f, 0x1.4p+8f, 0x1.721ee6p+7f, 0, 0, -0x1.9p+6f},
       }},
      {"lattice",
       {120, 12, 1},
       {
           {0x0p+0f, 0x1.ea262p+0f, 0x1.6f9c98p+2f, 0x1.ea262p+1f, 2, 2, -0x1.92p+6f},
           {0x1.ea262p+1f, 0x1.ea262p+1f, 0x0p+0f, 0x1.ea262p+0f, 0, 0, -0x1.9p+6f},
           {0x1.ea262p+2f, 0x1.ea262p+0f, 0x1.3257d4p+3f, 0x0p+0f, 2, 2, -0x1.9p+6f},
           {0x0p+0f, 0x1.ea262p+0f, 0x1.ea262p+0f, 0x0p+0f, 0, 1, -0x1.9p+6f},
           {0x0p+0f, 0x1.ea262p+0f, 0x1.6f9c98p+2f, 0x1.ea262p+1f, 1, 1, -0x1.9p+6f},
           {0x1.ea262p+1f, 0x1.ea262p+1f, 0x1.3257d4p+3f, 0x1.ea262p+0f, 1, 1, -0x1.9p+6f},
           {0x1.3257d4p+3f, 0x1.ea262p+1f, 0x0p+0f, 0x1.ea262p+1f, 2, 2, -0x1.9p+6f},
           {0x0p+0f, 0x1.ea262p+0f, 0x1.3257d4p+3f, 0x1.ea262p+0f, 0, 0, -0x1.9p+6f},
           {0x1.ea262p+0f, 0x1.ea262p+1f, 0x0p+0f, 0x1.ea262p+0f, 0, 0, -0x1.9p+6f},
           {0x1.ea262p+1f, 0x1.ea262p+1f, 0x1.3257d4p+3f, 0x1.ea262p+0f, 2, 2, -0x1.9p+6f},
           {0x1.ea262p+1f, 0x0p+0f, 0x1.ea262p+0f, 0x1.ea262p+0f, 2, 2, -0x1.92p+6f},
           {0x1.3257d4p+3f, 0x0p+0f, 0x1.ea262p+1f, 0x1.ea262p+0f, 1, 1, -0x1.9p+6f},
           {0x0p+0f, 0x1.ea262p+0f, 0x1.ea262p+2f, 0x1.ea262p+1f, 2, 2, -0x1.9p+6f},
           {0x1.3257d4p+3f, 0x0p+0f, 0x1.6f9c98p+2f, 0x1.ea262p+0f, 0, 0, -0x1.9p+6f},
           {0x1.ea262p+1f, 0x0p+0f, 0x1.3257d4p+3f, 0x1.ea262p+0f, 0, 1, -0x1.9p+6f},
           {0x1.ea262p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0, 1, -0x1.92p+6f},
           {0x1.ea262p+0f, 0x1.ea262p+0f, 0x1.3257d4p+3f, 0x1.ea262p+0f, 1, 1, -0x1.9p+6f},
           {0x1.ea262p+2f, 0x0p+0f, 0x1.6f9c98p+2f, 0x1.ea262p+0f, 1, 1, -0x1.92p+6f},
           {0x1.ea262p+1f, 0x1.ea262p+0f, 0x1.ea262p+2f, 0x1.ea262p+0f, 2, 2, -0x1.9p+6f},
           {0x1.6f9c98p+2f, 0x0p+0f, 0x1.6f9c98p+2f, 0x1.ea262p+0f, 2, 2, -0x1.9p+6f},
           {0x1.6f9c98p+2f, 0x1.ea262p+1f, 0x0p+0f, 0x0p+0f, 1, 1, -0x1.9p+6f},
           {0x1.ea262p+1f, 0x1.ea262p+0f, 0x1.ea262p+0f, 0x1.ea262p+0f, 2, 0, -0x1.9p+6f},
           {0x1.6f9c98p+2f, 0x1.ea262p+0f, 0x1.ea262p+2f, 0x1.ea262p+1f, 2, 2, -0x1.9p+6f},
           {0x1.ea262p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0, 0, -0x1.9p+6f},
           {0x0p+0f, 0x1.ea262p+0f, 0x1.ea262p+0f, 0x0p+0f, 0, 0, -0x1.9p+6f},
           {0x1.6f9c98p+2f, 0x0p+0f, 0x0p+0f, 0x1.ea262p+1f, 2, 2, -0x1.9p+6f},
           {0x1.3257d4p+3f, 0x1.ea262p+0f, 0x1.6f9c98p+2f, 0x1.ea262p+0f, 1, 1, -0x1.9p+6f},
       }},
      // Pieces in line whose cosine rounds a little above 1, so that their score is a little below the gap term
      // (or below 0): the search's bounds must not pass over them.
      {"in line, tied below 0",
       {30, 1, 1},
       {
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.4c28bcp+5f, -0x1.25f204p+6f, 1, 1, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.9385bcp+5f, 0x1.088b5p+4f, 0, 0, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.6faf5cp+5f, -0x1.9e19ap+4f, 1, 1, -0x1.9p+6f},
           {0x1.00ca56p+6f, 0x1.861ee8p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 2, 1, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.00d71ep+6f, 0x1.8686dep+7f, 0, 0, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.f5774p+5f, 0x1.58ec4cp+7f, 2, 1, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.892868p+5f, 0x1.e36e6p+3f, 0, 0, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.4e6224p+5f, -0x1.18c6a4p+6f, 1, 2, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.00fd32p+6f, 0x1.879a4cp+7f, 2, 2, -0x1.9p+6f},
           {0x1.59ef5cp+5f, -0x1.f7c108p+5f, 0x1.00a2dp+6f, 0x1.853292p+7f, 1, 1, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.00dc4p+6f, 0x1.8686a8p+7f, 1, 1, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.00d2f2p+6f, 0x1.868706p+7f, 0, 0, -0x1.9p+6f},
           {0x1.00742p+6f, 0x1.83de12p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 1, 1, -0x1.9p+6f},
           {0x1.011844p+6f, 0x1.87ea76p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 0, 2, -0x1.9p+6f},
           {0x1.00d2b6p+6f, 0x1.868708p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 1, 1, -0x1.9p+6f},
           {0x1.007436p+6f, 0x1.83de12p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 2, 2, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.00361cp+6f, 0x1.826e32p+7f, 1, 1, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.00d71ep+6f, 0x1.8686dep+7f, 2, 2, -0x1.9p+6f},
           {0x1.007304p+6f, 0x1.83d464p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 2, 0, -0x1.9p+6f},
           {0x1.0060a4p+6f, 0x1.837abap+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 1, 1, -0x1.92p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.005a2p+6f, 0x1.831902p+7f, 0, 0, -0x1.9p+6f},
           {0x1.00d4c6p+6f, 0x1.8686f4p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 1, 1, -0x1.9p+6f},
           {0x1.0127dcp+6f, 0x1.88c106p+7f, 0x1.00a2dp+6f, 0x1.853292p+7f, 0, 0, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.df7268p+5f, 0x1.1cf28p+7f, 0, 2, -0x1.9p+6f},
           {0x1.00a2dp+6f, 0x1.853292p+7f, 0x1.c5e0b6p+5f, 0x1.8d21dcp+6f, 0, 0, -0x1.9p+6f},
       }},
      {"in line, below the gap term",
       {30, 12, 0},
       {
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.886fbcp+7f, 0x1.744b8ap+6f, 0, 0, -0x1.9p+6f},
           {0x1.b5057cp+7f, 0x1.62396cp+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c638bap+7f, 0x1.5b40bep+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {-0x1.9996p+4f, 0x1.140d78p+7f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {-0x1.5599f8p+5f, 0x1.2a12dp+4f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c12eeep+6f, 0x1.df461p+5f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.92p+6f},
           {0x1.10014cp+7f, 0x1.a51b78p+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, -0x1.7fae2p+4f, 0x1.136578p+7f, 0, 0, -0x1.9p+6f},
           {0x1.c12124p+7f, 0x1.5d943p+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.0dfa0ap+7f, 0x1.333beap+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.75647p+6f, 0x1.10fe38p+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.c13b3p+7f, 0x1.5d468ap+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.2c3e46p+8f, 0x1.394bcp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.e54c1p+8f, 0x1.2f0518p+7f, 0, 0, -0x1.9p+6f},
           {0x1.91f4c8p+7f, 0x1.4edf6ep+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.29251p+5f, 0x1.02a65cp+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.398106p+8f, 0x1.fb9438p+5f, 0, 0, -0x1.92p+6f},
           {0x1.a7fcccp+8f, 0x1.3e77cep+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.f4dd88p+5f, 0x1.8b63d4p+5f, 0, 0, -0x1.9p+6f},
           {0x1.298d58p+7f, 0x1.13a276p+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.8e803ep+7f, 0x1.4a5576p+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.dbacbp+7f, 0x1.4fe8d8p+6f, 0, 0, -0x1.92p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, -0x1.029c28p+5f, 0x1.4b1b8ep+5f, 0, 0, -0x1.92p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, -0x1.de00a8p+5f, 0x1.21e4fcp+7f, 0, 0, -0x1.9p+6f},
           {0x1.895f8cp+7f, 0x1.4a482ap+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {-0x1.3ce2e8p+5f, 0x1.19bb5p+7f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.2af70cp+6f, 0x1.d6c45ep+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.c1999ap+7f, 0x1.5d2046p+6f, 0, 0, -0x1.9p+6f},
           {0x1.ac9718p+5f, 0x1.e7ed08p+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {-0x1.d4f34p+4f, 0x1.158e72p+7f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c01e8ap+7f, 0x1.5e3226p+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c3b60ep+7f, 0x1.5c4538p+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
           {0x1.c2678ep+7f, 0x1.5cccccp+6f, 0x1.c0c6d6p+7f, 0x1.5cb734p+6f, 0, 0, -0x1.9p+6f},
           {-0x1.29fcap+3f, 0x1.298368p+6f, 0x1.c2678ep+7f, 0x1.5cccccp+6f, 0, 0, -0x1.9p+6f},
       }},
  };
  for (const Case& c : cases) {
    Refill();
    for (const Piece& p : c.pieces)
      db.AppendSegment(
          coincident::Segment(Point2(p.x0, p.y0), Point2(p.x1, p.y1), p.instance, p.otherInstance, p.depth));
    float settings[kWeldSettingCount];
    MakeSettings(c.settings, settings);
    ExpectSame(db, settings, c.name);
  }
}

// A raised end keeps, of the offers it is made in whatever order its search finds them, those no higher than every
// offer to it from a lower piece (ties kept, one per piece, none above its level): each table below, made in every
// order, leaves what the plain rule leaves after sorting the table by piece. The tables hold ties on either side of
// a lower offer, a low piece found after higher ones, offers that each pass over the one before, an offer above the
// level and one piece offered twice.
TEST(WeldFrontTest, KeepsTheOffersNoHigherThanAnyFromALowerPiece) {
  struct Made {
    std::int32_t piece;
    float q;
  };
  const std::vector<std::vector<Made>> tables = {
      {{5, 0.3f}, {2, 0.5f}, {9, 0.3f}, {1, 0.7f}, {7, 0.2f}, {3, 0.5f}},
      {{4, 0.1f}, {3, 0.2f}, {2, 0.3f}, {1, 0.4f}, {0, 0.5f}, {6, 0.05f}},
      {{0, 0.9f}, {6, 0.9f}, {6, 0.9f}, {3, 1.0f}, {8, 0.4f}, {2, 0.4f}},
  };
  const float level = 0.95f;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    std::vector<Made> sorted = tables[t];
    std::stable_sort(sorted.begin(), sorted.end(), [](const Made& l, const Made& r) { return l.piece < r.piece; });
    std::vector<std::pair<std::int32_t, float>> want;
    float least = level;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      if (k > 0 && sorted[k].piece == sorted[k - 1].piece) continue;
      if (sorted[k].q > least) continue;
      least = sorted[k].q;
      want.emplace_back(sorted[k].piece, sorted[k].q);
    }
    std::vector<std::size_t> order(tables[t].size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    do {
      StrokeWelder::Front front;
      front.level = level;
      for (const std::size_t k : order) {
        const Made& made = tables[t][k];
        const float allowed = front.Allowed(made.piece);
        if (std::isnan(allowed) || made.q > allowed) continue;
        front.Add(made.piece, StrokeWelder::Offer{0, made.piece, made.q, 0, 0});
      }
      std::vector<std::pair<std::int32_t, float>> kept;
      for (const auto& [piece, offer] : front.steps) kept.emplace_back(piece, offer.q);
      ASSERT_EQ(kept, want) << "table " << t;
      // What a later offer from a piece past the last kept one may reach.
      EXPECT_EQ(front.Below(100), want.back().second) << "table " << t;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

}  // namespace
