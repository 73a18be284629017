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
// Determinism: the candidates of each group are found, sorted into that order and scored by the workers, each group
// into its own slot, and the offers are then made by one thread group by group, so the matches are the
// same for any thread count.

#include <cfloat>
#include <cstdint>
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
  // Throws WeldAborted when the abort callback asks to stop.
  void JoinEnds();
  // Fills brush.strokes, strokeCount and nextSegment (one entry per segment). Throws std::bad_alloc.
  void AssembleStrokes(Kvo3DrawBrush& brush, const PagedRecordArray<LineSegment>& segments);

  int PieceCount() const { return static_cast<int>(first_.size()); }
  // The end (piece * 2 + e) that end x is matched to, or -1.
  int MatchedEnd(int x) const {
    const int y = partner_[static_cast<std::size_t>(x)];
    return y >= 0 && partner_[static_cast<std::size_t>(y)] == x && score_[static_cast<std::size_t>(x)] <= 1.0f ? y : -1;
  }
  // The piece at the other end of piece's chain after the last chain check, or -1 (for tests of the fold-back check).
  int Link(int piece) const { return link_[static_cast<std::size_t>(piece)]; }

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
  // Sorts the ends whose box is not empty into grid cells at least as wide as the widest box.
  void BuildEndGrid();
  // The offers of the pieces of group i, appended to out in (j, g, m) order; candidates is scratch.
  void ScoreGroup(std::size_t i, float b, float a, float c, std::vector<Candidate>& candidates,
                  std::vector<Offer>& out) const;
  // The best of the four pairings of pieces g < m; false when none is within the boxes and the depth limit.
  bool ScorePieces(int g, int m, float b, float a, float c, Offer& best) const;
  void TakeOffer(int x, int y, float q);
  // Counts group pairs as a plain loop over i <= j would have visited them and reports progress.
  void CountVisited(std::int64_t visitedInPass);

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
  // Per task of the running pass.
  std::vector<std::vector<Candidate>> candidates_;
  std::vector<std::vector<Offer>> offers_;

  std::int64_t visitedBefore_ = 0;  // group pairs of the finished passes
  std::int64_t progressMarks_ = 0;
  int progressTotal_ = 0;
};
