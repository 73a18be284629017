#pragma once
// Kvo3DrawBrush: the unit of work of the line engine between extraction and drawing. For one frame every line set
// has one draw brush per side (0 visible, 1 hidden) and per distinct brush that its edge kinds use on that side
// (LinesetRecord builds them). Extraction appends the edge runs it finds as segments, welding joins them into
// strokes, drawing paints the strokes with the brush, any number of times. The brush previews derive from it and
// fill it with a fixed path instead.
//
// The draw brush names its Kvo3Brush but does not keep it alive: the user may delete the brush while the frame's
// lines are still held. LiveBrush answers the brush only while it exists, and the renderer hands a draw brush to
// welding and drawing only while its brush is still one of its line set's brushes.
//
// Touched only under its line renderer's lock (or by the preview that owns it, under the preview's lock).

#include <cfloat>
#include <cstdint>
#include <vector>

#include "host/sdk/Animatable.h"
#include "host/sdk/Interval.h"
#include "lines/engine/LineSegment.h"
#include "lines/engine/PagedRecordArray.h"

class BrushCanvas;
class BrushTileCache;
class CheckAbortCallback;
class FragmentBuffer;
class Kvo3Brush;
class Kvo3BrushDetail;
class LatticeNoise;
class PartialRenderParamInstance;
class UVWInstance;
class WorkerPool;
struct Kvo3BrushDrawParams;
struct LineRenderOptions;
struct LinesetRecord;

// The frame's per-instance data that drawing reads, indexed by a segment's instance: map coordinates along lines
// and Line Functions overrides. Either array may be null; both hold `count` entries when present.
struct DrawInstances {
  UVWInstance* uvw = nullptr;
  PartialRenderParamInstance* overrides = nullptr;
  int count = 0;
};

class Kvo3DrawBrush {
 public:
  // weldCache[0] holding this value marks the cache stale.
  static constexpr float kStaleWeldCache = FLT_MAX;
  static constexpr int kWeldCacheSize = 8;

  Kvo3DrawBrush() = default;
  virtual ~Kvo3DrawBrush();
  Kvo3DrawBrush(const Kvo3DrawBrush&) = delete;
  Kvo3DrawBrush& operator=(const Kvo3DrawBrush&) = delete;

  // Binds the draw brush to record's line set for edge kind `kind` of `side` at t: its brush is the line set's
  // brush for (side, kind) at t. False, with the draw brush cleared, when the record, its line set or that brush
  // is missing, or when the segment pages cannot be prepared.
  bool Init(LinesetRecord* record, int side, int kind, TimeValue t);
  // Prepares an empty draw brush for a preview (no record, no brush, side 0, kind 0; the preview sets its detail).
  bool InitForPreview();
  // Back to the empty state: no record, brush or preview detail, no segments (the page table is kept), no strokes
  // or links, the weld cache stale.
  virtual void Clear();

  // Copies segment into the next slot; false, with the segment dropped, when no page can be had. Extraction that
  // chains segments appends through `segments` itself and sets the continuation bits.
  bool AppendSegment(const LineSegment& segment);
  // The segment at i, null at or beyond the count.
  LineSegment* GetSegment(std::uint32_t i) { return segments.Get(i); }
  std::uint32_t NumSegments() const { return segments.Count(); }

  // Joins the segments into strokes (StrokeWelder) and orders them (OrientStrokes), filling `strokes`,
  // `strokeCount` and `nextSegment`. scale multiplies the combine length and the coincidence tolerance (the
  // resolution factor when line sizes are relative, else 1). Welding again with unchanged settings keeps the strokes;
  // when only the stroke direction or the loop direction changed, the strokes are re-oriented, not rebuilt.
  // False, with no strokes and the cache stale, when a table cannot be had or abort asked to stop before the strokes
  // were built; an abort while orienting answers true and leaves the cache as it was. workers share the pair search
  // (null: the caller's thread alone); the strokes are the same for any number of threads.
  bool Weld(TimeValue t, CheckAbortCallback* abort, float scale, WorkerPool* workers = nullptr);
  // The eight weld settings at t (StrokeWelder.h names them): the brush's detail (or the preview detail) gives all
  // but value 2, the line set gives value 2; value 1 is multiplied by scale. Zeros where there is no detail or
  // line set.
  void GetWeldSettings(TimeValue t, float scale, float* settings);

  // Draws the strokes with the brush (or the preview detail) at t: every repeat of the brush detail reseeds noise
  // from seed, the draw brush's side and edge kind, draws each stroke into canvas and, with a brush and a fragment
  // buffer and without the options' vector sink, pushes the repeat to fragments as one layer. With a vector sink the
  // strokes become its paths instead and canvas is not drawn on. cellSize is the lattice cell of the per-stroke
  // randoms (noise's origin is the caller's). False when there is neither brush nor preview detail, or when the
  // noise tables cannot be had; true otherwise, also after an abort (checked every 16 strokes and after each
  // repeat; the layer of an interrupted repeat is not pushed).
  bool Draw(BrushCanvas& canvas, FragmentBuffer* fragments, const DrawInstances& instances, std::uint16_t seed,
            float cellSize, LatticeNoise& noise, BrushTileCache& tiles, TimeValue t, const LineRenderOptions& options,
            CheckAbortCallback* abort);
  // One welded stroke with the settings of rec: its randoms, overshoot, normals and dash start, then its segments
  // in walking order. optional: drawn only where the stroke's random of (314, 222) is not negative.
  void DrawStroke(const WeldedStroke& stroke, BrushCanvas& canvas, const DrawInstances& instances,
                  Kvo3BrushDrawParams& rec, bool optional, float cellSize);
  // One segment of a stroke, walked from its end to its start when backwards, as sampled and merged spans (or one
  // sink segment). drawnLength: the stroke's length with its overshoots; distance: how far along it the segment
  // starts, advanced by the segment's length; n0, n1: the stroke's normals at the segment's two ends in walking
  // order; emitted is set when the segment reached the vector sink.
  void DrawSpan(const LineSegment& segment, bool backwards, BrushCanvas& canvas, const DrawInstances& instances,
                Kvo3BrushDrawParams& rec, float drawnLength, float& distance, Point2 n0, Point2 n1, bool& emitted);

  // The brush, or null once it has been destroyed (or when there is none).
  Kvo3Brush* LiveBrush() const;
  bool WeldCacheStale() const { return weldCache[0] == kStaleWeldCache; }

  // ---- data, in the order the engine's stages share it ----
  LinesetRecord* record = nullptr;            // none for a preview
  Kvo3Brush* brush = nullptr;                 // read through LiveBrush
  Kvo3BrushDetail* previewDetail = nullptr;   // a preview's detail when it has no brush
  std::int32_t side = 0;                      // 0 visible, 1 hidden
  std::int32_t edgeKind = 0;                  // the kind (1..6) through which the brush was chosen
  PagedRecordArray<LineSegment> segments;
  // Welding fills these: the strokes, and per segment the one that follows it in its stroke (MakeNextSegment;
  // kNoNextSegment after a stroke's last). Empty before welding.
  std::vector<WeldedStroke> strokes;
  std::int32_t strokeCount = 0;
  std::vector<std::uint32_t> nextSegment;
  std::int32_t blendMode = 0;  // set by drawing for the draw in progress
  float weldCache[kWeldCacheSize] = {};

 private:
  // A stroke's segments in walking order, refilled per stroke.
  struct WalkedSegment {
    const LineSegment* segment = nullptr;
    bool backwards = false;
    Point2 direction;  // unit, in walking order
  };
  std::vector<WalkedSegment> walk_;
  // While an overshoot extension is drawn: the place along the stroke's end segment whose map coordinates it takes
  // (0 its start, 1 its end); -1 otherwise.
  float pinnedAlong_ = -1.0f;

  AnimHandle brushHandle_ = 0;
};
