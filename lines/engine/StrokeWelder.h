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
// Determinism: a pair pass offers every candidate pairing to its two ends in the order (group i, group j, piece g,
// piece m). The candidates of the overlapping group pairs are found and scored on `threads` threads, each group pair
// into its own slot, and the offers are then made by one thread in that order, so the matches are the same for any
// thread count and whatever order the group pairs were found in.

#include <cfloat>
#include <cstdint>
#include <vector>

#include "host/sdk/Point.h"
#include "lines/engine/LineSegment.h"
#include "lines/engine/PagedRecordArray.h"

class CheckAbortCallback;
class Kvo3DrawBrush;

// The eight weld settings, in the order of Kvo3DrawBrush::weldCache.
enum WeldSetting {
  kWeldCosLimitAngle = 0,
  kWeldCombineLength = 1,  // pixels, the weld's scale applied
  kWeldBetweenObjects = 2,
  kWeldDirectionCos = 3,
  kWeldDirectionSin = 4,
  kWeldDirectionSin2 = 5,     // stored, not compared
  kWeldDirectionNegCos = 6,   // stored, not compared
  kWeldLoopDirection = 7,     // 0 closed strokes run clockwise on screen, 1 counter-clockwise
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

  // settings: the eight values; scale: the weld's scale; threads: for the pair search (<= 0 every core).
  StrokeWelder(const float* settings, float scale, CheckAbortCallback* abort, int threads);

  // Throws std::bad_alloc when a table cannot be had.
  void BuildPieces(const PagedRecordArray<LineSegment>& segments);
  // Throws WeldAborted when the abort callback asks to stop.
  void JoinEnds();
  // Fills brush.strokes, strokeCount and nextSegment (one entry per segment). Throws std::bad_alloc.
  void AssembleStrokes(Kvo3DrawBrush& brush, const PagedRecordArray<LineSegment>& segments);

  int PieceCount() const { return static_cast<int>(first_.size()); }
  // The end (piece * 2 + e) that end x is matched to, or -1.
  int MatchedEnd(int x) const {
    const int y = partner_[static_cast<std::size_t>(x)];
    return y >= 0 && partner_[static_cast<std::size_t>(y)] == x && score_[static_cast<std::size_t>(x)] <= 1.0f ? y
                                                                                                                : -1;
  }
  // The piece at the other end of x's chain, or -1 (for tests of the fold-back check).
  int Link(int piece) const { return link_[static_cast<std::size_t>(piece)]; }

  // Axis-aligned boxes; empty when min > max.
  struct Box {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    bool Empty() const { return minX > maxX; }
    bool Overlaps(const Box& o) const {
      return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
    }
    void Add(const Box& o) {
      minX = o.minX < minX ? o.minX : minX;
      minY = o.minY < minY ? o.minY : minY;
      maxX = o.maxX > maxX ? o.maxX : maxX;
      maxY = o.maxY > maxY ? o.maxY : maxY;
    }
    static Box Around(Point2 p, float half) { return Box{p.x - half, p.y - half, p.x + half, p.y + half}; }
  };

  // One offer of a pair pass: end ge of piece g and end me of piece m, with score q.
  struct Offer {
    std::int32_t g;
    std::int32_t m;
    float q;
    std::uint8_t ge;
    std::uint8_t me;
  };

 private:
  // Pair pass with tolerance b, angle factor a and depth limit c.
  void PairPass(float b, float a, float c);
  // Group pairs (i <= j) whose boxes overlap, sorted by (i, j), into pairs_.
  void FindGroupPairs();
  // The offers of one group pair, appended to out in (g, m) order.
  void ScoreGroupPair(std::uint64_t pair, float b, float a, float c, std::vector<Offer>& out) const;
  // The best of the four pairings of pieces g < m; false when none is within the boxes and the depth limit.
  bool ScorePieces(int g, int m, float b, float a, float c, Offer& best) const;
  void TakeOffer(int x, int y, float q);
  // Counts group pairs as a plain loop over i <= j would have visited them and reports progress.
  void CountVisited(std::int64_t visitedInPass);

  void CheckChains();
  void Rebox(int stage);
  void AimShortPieces();
  void BuildPieceAndGroupBoxes();

  // Walking helpers: the piece an end belongs to, the position of an end.
  static int PieceOf(int x) { return x >> 1; }
  Point2 EndPoint(int x) const { return point_[static_cast<std::size_t>(x)]; }

  float settings_[kWeldSettingCount];
  float scale_;
  CheckAbortCallback* abort_;
  int threads_;

  // Per piece.
  std::vector<std::uint32_t> first_, last_;  // segment indices
  std::vector<Point2> dir_;                  // unit, end 0 to end 1 (short pieces: re-aimed)
  std::vector<float> length_;
  std::vector<float> lengthBefore_;          // scratch of AimShortPieces
  std::vector<std::int32_t> instance_, otherInstance_;
  std::vector<std::uint8_t> flags_;
  std::vector<std::int32_t> link_;
  std::vector<Box> pieceBox_;
  // Per end (piece * 2 + e).
  std::vector<Point2> point_;
  std::vector<float> depth_;
  std::vector<float> score_;
  std::vector<std::int32_t> partner_;  // the end this end names, -1 none
  std::vector<Box> endBox_;
  // Per group of kGroupSize pieces.
  std::vector<Box> groupBox_;
  // The pair search of the running pass.
  std::vector<std::uint64_t> pairs_;  // (i << 32) | j
  std::vector<std::vector<Offer>> offers_;

  std::int64_t visitedBefore_ = 0;  // group pairs of the finished passes
  std::int64_t progressMarks_ = 0;
  int progressTotal_ = 0;
};
