#pragma once
// StrokeWelder: the working tables of one weld and the steps that fill them. Kvo3DrawBrush::Weld is the recipe:
//   BuildPieces     runs of continued segments become pieces (zero-length ones are dropped);
//   JoinEnds        the first pair pass joins coincident ends, then two stages each check chains for fold-back,
//                   re-box the free ends, re-aim short pieces and run a pair pass within the combine length;
//   AssembleStrokes matched pieces become the draw brush's strokes and segment links;
// and OrientStrokes (StrokeOrientation.h) orders them afterwards.
//
// An end is matched to another when each names the other and its score is at most 1. Matches are mutual, so the
// pieces and their matches form chains and rings; every walk over them is capped at the piece count.
//
// A pair pass offers every candidate pairing to its two ends in the order (group i, group j, piece g, piece m),
// groups being runs of kGroupSize pieces in index order: the order in which a plain loop over the pairs of groups
// with overlapping boxes, and within them over the pieces with overlapping boxes, would meet them. Only pieces with
// overlapping end boxes can be offered anything, so the candidates are found through a grid of the end boxes rather
// than by testing boxes group pair by group pair.
//
// Ends that coincide by the thousand (stacked duplicate faces, many faces crossing on one axis) would make that
// quadratic, so pieces that a pass cannot tell apart by their geometry (the same ends, boxes, depths and direction)
// form one class, and every piece g meets a class as one stream of offers, all with the same score,
// to its members above g (when objects do not join, to those that share an object with g: the class keeps a list
// of members per object). Most of those offers change nothing an end is judged by (its score, and whom it is matched
// with): an end takes an offer only when it scores better, or as well while the end is not matched. A stream
// therefore jumps over the members whose offer is known to change nothing, and is looked at again when its own
// end changes, or when a member it may have passed becomes free again. The ends then come out as a plain loop over
// every pair would leave them (the tests compare the two on random and degenerate inputs), with work about linear in
// the ends.
//
// Scores above 1 never make a match, and only an end's lowest one is read after a pass (by the re-boxing, and as
// its score), and only after the first pass: the stages' re-boxing reads only whether an end is matched. An offer
// above 1 can change who an end with a score above 1 names, but never a decision on an offer of at most 1: that
// end takes any such offer, and the ends an end of score at most 1 is matched with were named by offers of at most
// 1 too. So a pass makes, in pair order, only the offers of at most 1, and gives each end the lowest score above 1
// it is offered at the end of the pass (a stage's pass by best offers need not: see below).
//
// A stream's score depends on the two classes alone, so a pass scores each pair of classes that meet once (with
// their first pieces), not each piece with each class: where rounding splits one crowd of ends into many small
// classes (as on faces fanned around one axis) the pieces are many times the classes, and almost every stream is
// above 1. Only the streams of at most 1 are made piece by piece. Those above 1 are folded class by class into the
// lowest score each end is offered: g's ends take a class's score while the class has a member above g other than
// the far end of g's chain, and a member's ends while the class below has a piece below it other than that member's
// chain end; the two highest (or lowest) pieces of a member list and the two lowest scores of distinct pieces tell
// that. This work grows with the pairs of classes that meet (times the pairs of objects of a class's pieces, when
// objects do not join), not with the pieces times the classes they meet. The streams of at most 1 are planned per
// class too: for each of a class's member lists, the classes it meets at most 1 that have members on that list's
// object, with their lists; a piece then makes its streams from the plans of its one or two objects. What is left
// per piece is the streams of at most 1 it makes, which the skip lists then pass over.
//
// Streams pay where classes are few next to the pieces whose ends crowd: with a class of more than a few pieces, or
// where the ends crowd so that the candidate pairs are many times the pieces while the pairs of classes are fewer
// still (both counted on the grid of the ends: the sum over its cells of their ends, or of the classes with ends
// there, squared). Where the ends are apart, the pass offers each candidate pair as it is.
//
// Where they crowd with nearly every piece a class of its own (spokes through one hub, each end there apart from
// the others by rounding), the pass starts from each end's best offer instead, also where a few classes of more
// than a few pieces are among them (spokes alike to the last bit), which would otherwise be streamed. An end whose lowest offer comes from
// one piece alone ends up named by it and scored by it, whatever the order of the offers: that offer is below all
// earlier ones, and every later one is above it. Ties are common there (rounding steps the scores), and they are
// kept in pair order: an end's state as far as offers up to r go is made by those offers alone, and reads another
// end's only on a tie at r, that of the end it names, as far as offers up to r go. So each end gets a level, at
// first its lowest score, raised to s where an end it offers s (up to that end's level) is offered s by another
// piece too; the offers of at most 1 up to the level of one of their ends are then made in pair order, and the rest
// give only the lowest scores. Of a raised end's offers only those it may take are kept (those no higher than every
// one before them in pair order), and the raises go highest first, so that each end is searched again at most once:
// where thousands of ends meet at one joint with many ties, an end no longer lists the joint again at each raise. An offer's score is at least its turn term,
// which grows with the angle between the one piece's direction away from the joint and the opposite of the
// other's (and, above 1, falls short of it by at most the gap term, bounded by how far apart the ends can be): the
// ends of a crowded cell are sorted by direction, and an end looks at them outward from the direction that would
// continue it straight, until the bound is above its best (or its level). Where a good share of a cell's ends point
// in nearly one direction (strokes side by side), that order tells them apart little, and the cell's ends go into a
// tree split by their points, their pieces' other end points and their directions instead: a node bounds the score
// of any of its ends from the range of their gaps, of the side factor their other ends allow and of the turn, and an
// end visits the nodes lowest bound first, passing over those above its best (or its level), and in a leaf bounds
// each end's pairing alone the same way before it scores the pieces. In a stage's pass an end looks only for offers
// of at most 1: where the turn term is above 1 (ends turning back on each other), a pairing scores at most 1 only
// with a gap term within a few floats of 1, so the bounds pass over every node and end whose gap terms are not.
// Where the search looks at more ends than the plain pass would scan, the pass offers each candidate pair after all.
//
// Determinism: the pairs of classes are scored and folded by the workers, each class by one task, and the streams
// of each group are found by the workers, each group into its own slot; the offers are then made by one thread
// group by group, so the matches are the same for any thread count. A pass goes through the groups in batches of a
// few tasks per thread, each batch found and then offered, so that it holds the streams (or offers) of one batch at
// a time: where every end meets thousands of others, those grow with the pieces times the classes (or pieces) each
// meets.

#include <cfloat>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "host/sdk/Point.h"
#include "lines/engine/LineSegment.h"
#include "lines/engine/PagedRecordArray.h"

class CheckAbortCallback;
class Kvo3DrawBrush;
class WorkerPool;

// The eight weld settings, in the order of Kvo3DrawBrush::weldCache.
enum WeldSetting {
  kWeldCosLimitAngle = 0,
  kWeldCombineLength = 1,  // pixels, the weld's scale applied
  kWeldBetweenObjects = 2,
  kWeldDirectionCos = 3,
  kWeldDirectionSin = 4,
  kWeldDirectionSin2 = 5,    // stored, not compared
  kWeldDirectionNegCos = 6,  // stored, not compared
  kWeldLoopDirection = 7,    // 0 closed strokes run clockwise on screen, 1 counter-clockwise
  kWeldSettingCount = 8,
};

// Thrown out of a pass when the abort callback asks to stop; Kvo3DrawBrush::Weld catches it.
struct WeldAborted {};

class StrokeWelder {
 public:
  static constexpr int kGroupSize = 16;
  // Pair passes look at progress and abort once per this many group pairs.
  static constexpr std::int64_t kProgressStep = 65536;
  // Short pieces are re-aimed over this many pixels of their chain (not scaled: a screen-space reach).
  static constexpr float kShortPiece = 5.0f;

  // settings: the eight values; scale: the weld's scale; workers: share the pair search (null: the caller's thread).
  StrokeWelder(const float* settings, float scale, CheckAbortCallback* abort, WorkerPool* workers);

  // Throws std::bad_alloc when a table cannot be had.
  void BuildPieces(const PagedRecordArray<LineSegment>& segments);
  // Throws WeldAborted when the abort callback asks to stop, or the host's abort is raised between its steps.
  void JoinEnds();
  // Fills brush.strokes, strokeCount and nextSegment (one entry per segment). Throws std::bad_alloc.
  void AssembleStrokes(Kvo3DrawBrush& brush, const PagedRecordArray<LineSegment>& segments);

  // How a pair pass finds its offers: each candidate pair of pieces in turn, or by streams of classes, or by each
  // end's best offer, or (the default) by streams or best offers only where the ends crowd so that pairs are costly.
  // The choice changes only the time and memory a pass takes; tests compare the two ways. kNearest: by each end's best
  // offer, or each candidate pair where that cannot tell (ties, no crowd to pay). kEveryPair is the reference: it
  // also runs every stage's pass and finds every end's lowest score, where the others leave out what is not read.
  enum class PairSearch { kAuto, kEveryPair, kStreams, kNearest };
  void SetPairSearch(PairSearch search) { search_ = search; }
  // The widest vector steps the searches may take, in bits: 512 (the default, where the processor has them), 256,
  // 128 or 0 (none). Every width gives the same result; tests compare them. For the whole process, not one welder.
  static void SetVectorWidth(int bits);
  // Offers looked at by the pair passes so far (each candidate pair in the reference passes).
  std::int64_t OffersMade() const { return offersMade_; }
  // Pair passes decided by each end's best offer so far.
  int PassesByBestOffers() const { return passesByBestOffers_; }
  // Stage passes left out because they would make no offer of at most 1.
  int PassesRepeated() const { return passesRepeated_; }
  // The most streams and scored pairs of classes (or, in passes that offer each pair or go by best offers, offers)
  // that a pass has held at once so far.
  std::size_t MostHeld() const { return mostHeld_; }

  int PieceCount() const { return static_cast<int>(first_.size()); }
  // End x's best score (FLT_MAX when none).
  float Score(int x) const { return score_[static_cast<std::size_t>(x)]; }
  // The end (piece * 2 + e) that end x is matched to, or -1.
  int MatchedEnd(int x) const {
    const int y = partner_[static_cast<std::size_t>(x)];
    return y >= 0 && partner_[static_cast<std::size_t>(y)] == x && score_[static_cast<std::size_t>(x)] <= 1.0f ? y : -1;
  }
  // The piece at the other end of piece's chain after the last chain check, or -1 (for tests of the fold-back check).
  int Link(int piece) const { return link_[static_cast<std::size_t>(piece)]; }
  // A piece's unit direction and length as the pair passes weigh them (short pieces re-aimed along their chain).
  Point2 Direction(int piece) const { return dir_[static_cast<std::size_t>(piece)]; }
  float PieceLength(int piece) const { return length_[static_cast<std::size_t>(piece)]; }

  // Axis-aligned boxes; empty when min > max.
  struct Box {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    bool Empty() const { return minX > maxX; }
    bool Overlaps(const Box& o) const { return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY; }
    void Add(const Box& o) {
      minX = o.minX < minX ? o.minX : minX;
      minY = o.minY < minY ? o.minY : minY;
      maxX = o.maxX > maxX ? o.maxX : maxX;
      maxY = o.maxY > maxY ? o.maxY : maxY;
    }
    static Box Around(Point2 p, float half) { return Box{p.x - half, p.y - half, p.x + half, p.y + half}; }
  };

  // A pair of pieces g < m with overlapping end boxes, m in group j.
  struct Candidate {
    std::uint32_t j, g, m;
    bool operator<(const Candidate& o) const { return j != o.j ? j < o.j : g != o.g ? g < o.g : m < o.m; }
    bool operator==(const Candidate& o) const { return j == o.j && g == o.g && m == o.m; }
  };
  // Piece g's offers to the members above it of one or two member lists of class cls: end ge of g with end me of
  // each, score q. list1 is -1 when there is one list.
  struct Stream {
    std::int32_t g;
    std::int32_t cls;
    std::int32_t list0, list1;
    float q;
    std::uint8_t ge;
    std::uint8_t me;
  };
  // Class cls as a pass meets it from another class: the best pairing of a piece of that class with a piece of
  // cls above it, end ge of the one with end me of the other, score q.
  struct Meeting {
    std::uint32_t cls : 30;
    std::uint32_t ge : 1, me : 1;
    float q;
  };
  // One offer of a pair pass: end ge of piece g and end me of piece m, with score q.
  struct Offer {
    std::int32_t g;
    std::int32_t m;
    float q;
    std::uint8_t ge;
    std::uint8_t me;
  };
  // The offers a raised end may take, by the other piece: each no higher than every offer to the end from a lower
  // piece (pair order, for one end, is the order of the other piece). Kept as a staircase by piece, its scores
  // never rising, so that an offer above the step before its piece is known to be dropped when it is made: an
  // offer is kept by Add only where Allowed lets it (offers may come in any order).
  struct Front {
    float level = 0.0f;                                 // no offer above it is kept
    std::vector<std::pair<std::int32_t, Offer>> steps;  // (other piece, offer), by piece
    // The highest score an offer from piece m may have and still be kept (NaN: m already has its offer).
    float Allowed(std::int32_t m) const;
    // The step before piece m: no offer from m or a later piece is kept above it.
    float Below(std::int32_t m) const;
    void Add(std::int32_t m, const Offer& o);
    // The first step of piece m or a later one.
    std::size_t StepOf(std::int32_t m) const;
  };

 private:
  // Pair pass with tolerance b, angle factor a and depth limit c. upToOne: the pass's scores above 1 are read by
  // nothing (a stage's pass: the re-boxing after it reads only whether an end is matched), so they need not be found.
  void PairPass(float b, float a, float c, bool upToOne);
  // gridBuilt: BuildEndGrid(false) has been run for this pass.
  void EveryPairPass(float b, float a, float c, bool gridBuilt = false);
  // With the grid of all ends built and the pieces' hashes found (BuildClasses): whether the ends are apart, or
  // crowd so that the pairs of classes are many times fewer than the candidate pairs of pieces (then builds the
  // classes, if built is false), or crowd otherwise.
  enum class Crowd { kApart, kInSmallClasses, kOfOwnClasses };
  Crowd CrowdOfEnds(bool built);
  // With the grid of all ends built: leaves every end as the plain pass would, from each end's lowest offers and,
  // where offers tie, those up to the levels the ties call for. Returns false, changing nothing, when the search
  // would look at more ends than the plain pass scans. With upToOne, an end offered nothing of at most 1 keeps its
  // score (the lowest above 1 is not looked for).
  bool NearestPass(float b, float a, float c, bool upToOne);
  // The offers to end x (as the plain pass scores them, the lower piece first) appended to out: with lowest, those
  // at its lowest score, else those at most cut; with front, instead, only those x may take, into front (whose
  // level is cut). Returns the ends it looked at.
  std::uint64_t OffersTo(std::size_t x, float cut, bool lowest, float b, float a, float c, std::vector<Offer>& out,
                         Front* front = nullptr) const {
    return front ? SearchOffers<true>(x, cut, lowest, b, a, c, out, front)
                 : SearchOffers<false>(x, cut, lowest, b, a, c, out, nullptr);
  }
  // OffersTo, made apart for raises (so that the other searches carry none of the front's steps).
  template <bool kRaise>
  std::uint64_t SearchOffers(std::size_t x, float cut, bool lowest, float b, float a, float c, std::vector<Offer>& out,
                             Front* front) const;
  // Sorts the ends whose box is not empty into grid cells at least as wide as the widest box; with classOnly, only
  // the ends of each class's first piece.
  void BuildEndGrid(bool classOnly);
  // Gives every piece with a box its class (classOf_, classStart_, classMembers_) and the classes their member
  // lists (one list per object the members belong to when objects do not join, else all members). With onlyLarge,
  // builds nothing and returns false when no class can have more than kSmallClass members.
  bool BuildClasses(bool onlyLarge);
  // The member list of class cls for object v (any when objects join); -1 when it has none.
  std::int32_t ListOf(std::int32_t cls, std::int32_t v) const;
  // Scores each pair of classes that meet, as a piece of the one with a piece of the other above it, keeps those of
  // at most 1 (lows_) and, by the class above, those above 1 (above_), and gives the pieces of the class below the
  // lowest score above 1 of their streams (aboveLowest_).
  void MeetClasses(float b, float a, float c);
  // A stream's score above 1 as it reaches the pieces past (or before) at: all of them when piece is -1, else all
  // but the piece linked to piece.
  struct Reach {
    std::uint32_t at;
    std::int32_t piece;
    float q;
    std::uint8_t end;
  };
  // Plans for each list of each class the meetings of lows_ on its object (planStart_, planned_); leaves none where
  // objects join, or where the plans would be large.
  void PlanLowLists();
  // For the pieces of class k, the lowest score above 1 of their streams to the classes it meets (meetings).
  void LowerBelow(std::size_t k, const std::vector<Meeting>& meetings, std::vector<std::uint32_t>& members,
                  std::vector<Reach>& reaches);
  // The streams of at most 1 of the pieces of group i, appended to out in piece order.
  void StreamsOfGroup(std::size_t i, std::vector<Stream>& out) const;
  // Gives the members of every class the lowest score above 1 of the streams that reach them (aboveLowest_).
  void LowerScoresAbove();
  // Makes the offers of group i's streams (streams[from, to)) in pair order.
  void OfferGroup(std::size_t i, const std::vector<Stream>& streams, std::size_t from, std::size_t to);
  // The end x is matched with, ignoring scores; -1 when none.
  int Partner(int x) const {
    const int y = partner_[static_cast<std::size_t>(x)];
    return y >= 0 && partner_[static_cast<std::size_t>(y)] == x ? y : -1;
  }
  // The offers of the pieces of group i, appended to out in (j, g, m) order; candidates is scratch.
  void ScoreGroup(std::size_t i, float b, float a, float c, std::vector<Candidate>& candidates,
                  std::vector<Offer>& out) const;
  // The best of the four pairings of pieces g < m; false when none is within the boxes and the depth limit.
  bool ScorePieces(int g, int m, float b, float a, float c, Offer& best) const;
  void TakeOffer(int x, int y, float q);
  // Counts group pairs as a plain loop over i <= j would have visited them and reports progress.
  void CountVisited(std::int64_t visitedInPass);
  // Throws WeldAborted once the host's abort is raised (read directly: the callback's own checks keep their
  // cadence). Between steps that sort or scan every piece, each a fraction of a second on millions of pieces.
  void StopIfAborted() const;

  void CheckChains();
  void Rebox(int stage);
  void AimShortPieces();

  // Walking helpers: the piece an end belongs to, the position of an end.
  static int PieceOf(int x) { return x >> 1; }
  Point2 EndPoint(int x) const { return point_[static_cast<std::size_t>(x)]; }

  float settings_[kWeldSettingCount];
  float scale_;
  CheckAbortCallback* abort_;
  WorkerPool* workers_;

  // Per piece.
  std::vector<std::uint32_t> first_, last_;  // segment indices
  std::vector<Point2> dir_;                  // unit, end 0 to end 1 (short pieces: re-aimed)
  std::vector<float> length_;
  std::vector<float> lengthBefore_;  // scratch of AimShortPieces
  std::vector<std::int32_t> instance_, otherInstance_;
  std::vector<std::uint8_t> flags_;
  std::vector<std::int32_t> link_;
  // Per end (piece * 2 + e).
  std::vector<Point2> point_;
  std::vector<float> depth_;
  std::vector<float> score_;
  std::vector<std::int32_t> partner_;  // the end this end names, -1 none
  std::vector<Box> endBox_;
  std::int64_t groupCount_ = 0;
  // The grid of end boxes of the running pass: the ends of cell k are cellEnds_[cellStart_[k] .. cellStart_[k+1]).
  float gridX_ = 0.0f, gridY_ = 0.0f, cellSize_ = 1.0f;
  float reach_ = 0.0f;  // half the widest end box
  // The grid column (or row) of coordinate v, clamped to the grid.
  int CellOf(float v, float origin, int cells) const {
    const float c = (v - origin) / cellSize_;
    return c <= 0.0f ? 0 : c >= static_cast<float>(cells - 1) ? cells - 1 : static_cast<int>(c);
  }
  int columns_ = 0, rows_ = 0;
  std::vector<std::uint32_t> cellStart_;
  std::vector<std::int32_t> cellEnds_;
  std::vector<Box> cellBoxes_;  // the boxes of cellEnds_
  std::vector<std::uint32_t> endCell_;
  // Classes of the running pass: the members of class k are classMembers_[classStart_[k] .. classStart_[k+1]),
  // in index order; classOf_ is -1 for a piece without a box.
  std::vector<std::int32_t> classOf_;
  std::vector<std::uint32_t> classStart_, classMembers_;
  // The member lists: list k holds listMembers_[listStart_[k] .. listStart_[k+1]) in index order and is the list of
  // object listObject_[k]; the lists of class c are classLists_[c] .. classLists_[c+1], ordered by object.
  std::vector<std::uint32_t> listStart_, listMembers_, classLists_;
  std::vector<std::int32_t> listObject_;
  // Skip lists over the members of a large class, one per (class, end, score, kind of skip): member k is known to
  // be skipped when next[k] != k (the skip conditions only ever become true during a pass).
  std::vector<std::vector<std::uint32_t>> skipLists_;
  struct SkipKey {
    std::int32_t list;
    std::uint32_t qBits;
    std::uint8_t me, open;
    bool operator==(const SkipKey& o) const {
      return list == o.list && qBits == o.qBits && me == o.me && open == o.open;
    }
  };
  struct SkipKeyHash {
    std::size_t operator()(const SkipKey& k) const {
      return (std::size_t(std::uint32_t(k.list)) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.qBits) << 2) ^
             (std::size_t(k.me) << 1) ^ k.open;
    }
  };
  std::unordered_map<SkipKey, std::uint32_t, SkipKeyHash> skipIndex_;
  std::vector<std::uint64_t> hashes_;  // scratch of BuildClasses
  std::vector<std::uint32_t> order_;
  std::vector<std::uint64_t> sortedHashes_;
  bool anyLargeList_ = false;  // some list has more than kSmallClass members
  // Scratch of OfferGroup.
  struct GroupEvent {
    std::uint32_t m, g, s, version;
  };
  std::vector<GroupEvent> fixedEvents_, heap_;
  std::vector<std::uint32_t> version_;
  std::vector<std::uint8_t> walked_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byList_;  // (list, score, end) packed, stream
  // Per (list, score, end) with open set: positions of members matched at that score that their partner has left
  // since, which the skip lists may have passed over.
  std::unordered_map<SkipKey, std::set<std::uint32_t>, SkipKeyHash> reopened_;
  // Per slot of the running batch (one task each).
  std::vector<std::vector<Stream>> streams_;
  // The classes of the running pass that meet: those class k meets scoring at most 1, by class, are
  // lows_[lowStart_[k] .. lowStart_[k + 1]); the classes that meet class k scoring above 1 (cls naming the class
  // below) are above_[aboveStart_[k] .. aboveStart_[k + 1]).
  std::vector<std::uint32_t> lowStart_, aboveStart_;
  std::vector<std::uint32_t> classOrder_;  // the classes by their first pieces
  std::vector<Meeting> lows_, above_;
  // The plan of list l of class k: the meetings e of lows_ from k whose class has a list on l's object, that list,
  // in meeting order: planned_[planStart_[l] .. planStart_[l + 1]). planStart_ is empty where there is no plan.
  struct Planned {
    std::uint32_t e;
    std::int32_t list;
  };
  std::vector<std::uint32_t> planStart_;
  std::vector<Planned> planned_;
  // The two lowest scores of a set of streams, from distinct pieces g0 and g1 (-1 none).
  struct Lowest {
    float q0 = FLT_MAX, q1 = FLT_MAX;
    std::int32_t g0 = -1, g1 = -1;
    void Add(float q, std::int32_t g);
    // The lowest but that of piece skip.
    float Without(std::int32_t skip) const { return g0 >= 0 && g0 == skip ? q1 : q0; }
  };
  // NearestPass: the ends of each crowded cell by the angle of their direction away from the joint, over the
  // cell's range of cellEnds_ (nearAngle_, nearEnds_; nearSlot_ per cell, -1: not sorted); per end its lowest
  // score, its level and where its lowest offers start in its task's list.
  std::vector<double> nearAngle_;
  std::vector<std::int32_t> nearEnds_, nearSlot_;
  // A cell sorted by angle is split by position first, into places (nodes as a tree's, below; places_, root
  // placeRoot_ per slot, -1 in a tree's cell): the ends of place k are nearEnds_[lo .. hi), by angle, and a place
  // that is not a leaf holds its children's ends. Where thousands of ends meet at one joint, an end looks only at
  // the places its box meets, of the lowest bound first and while that bound is not above its best offer, each by
  // angle within the limit the gaps to that place allow. Builds the places over nearEnds_[lo .. hi) (sorted by
  // angle, as nearAngle_), halving those of more than a scan's ends whose points spread wider than apart; a cell
  // left whole keeps only the boxes of its place, which is then never bounded. Returns the root (of depth 0).
  std::int32_t BuildPlaces(std::uint32_t lo, std::uint32_t hi, double apart,
                           std::vector<std::pair<double, std::int32_t>>& scratch, int depth = 0);
  // Crowded cells whose ends lie side by side in nearly one direction are searched through a tree of their ends
  // instead: the ends of node k are nearEnds_[lo .. hi), and its bounds hold for every one of them. nearRoot_ is
  // per slot, -1 where the cell is sorted by angle.
  struct NearNode {
    Box joint, far, boxes;               // the ends' points, their pieces' other end points, their boxes
    float exMin, exMax, eyMin, eyMax;    // their directions away from the joint
    float lengthMin, lengthMax;          // their pieces' lengths
    std::uint32_t lo, hi;
    std::int32_t left, right;            // children, -1 in a leaf
  };
  std::vector<NearNode> nearNodes_;
  std::vector<std::int32_t> nearRoot_;
  std::vector<NearNode> places_;
  std::vector<std::int32_t> placeRoot_;
  // The node over nearEnds_[lo .. hi), without children (as BuildNearTree makes them).
  NearNode NodeOver(std::uint32_t lo, std::uint32_t hi) const;
  // Builds the tree over nearEnds_[lo .. hi), scaling positions by posScale and directions by dirScale to choose
  // the splits; returns its root.
  std::int32_t BuildNearTree(std::uint32_t lo, std::uint32_t hi, double posScale, double dirScale);
  // The lowest score end x can be offered by an end of node k (as the plain pass scores the pair, less rounding);
  // hint: how far the middle of the node's gap terms lies from 1, to order nodes of equal bounds; across: whether 1
  // lies well inside their range.
  double NearBound(std::size_t x, const NearNode& node, float b, float a, double& hint, bool& across) const;
  // The ends of a tree's cells as its leaves read them, by position t in nearEnds_ (of size n): the point's x and
  // y, the piece's other end point's, the direction away from the joint's and the piece's length, at c * n + t for
  // c = 0 .. 6.
  std::vector<float> nearLeaf_;
  // For t in [lo, hi), the lowest score the pairing of end x with end nearEnds_[t] can have (as NearBound, of a
  // node of that end alone): the t whose bound is at most cut go into pass, in order, and their bounds into
  // passBound. Returns how many.
  std::uint32_t LeafBounds(std::size_t x, std::uint32_t lo, std::uint32_t hi, float b, float a, float cut,
                           std::uint32_t* pass, float* passBound) const;
  // The lowest piece of each run of kRunEnds ends of nearEnds_ (runs aligned on its start): a raise passes over
  // a run whose pieces all lie above the steps that would keep their offers at that angle.
  std::vector<std::int32_t> nearRunPiece_;
  std::vector<float> nearScore_, nearLevel_;
  std::vector<std::uint32_t> nearFirst_;
  std::vector<float> aboveLowest_;                      // per end, the lowest score above 1 of the running pass
  std::vector<std::vector<std::size_t>> groupStreams_;  // per slot: where each of its task's groups' streams start
  std::vector<std::vector<Candidate>> candidates_;
  std::vector<std::vector<Offer>> offers_;

  PairSearch search_ = PairSearch::kAuto;
  std::int64_t offersMade_ = 0;
  std::size_t mostHeld_ = 0;
  int passesByBestOffers_ = 0;
  int passesRepeated_ = 0;
  // Where not empty, the ends a stage's pass by best offers searches (1), or searches with the ends they may be
  // offered at most 1 by (2); every other end is known to be offered nothing of at most 1.
  std::vector<std::uint8_t> searchOnly_;
  std::int64_t visitedBefore_ = 0;  // group pairs of the finished passes
  std::int64_t progressMarks_ = 0;
  int progressTotal_ = 0;
};
