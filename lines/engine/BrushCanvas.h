#pragma once
// BrushCanvas: the oversampled raster that brush marks are drawn on before they reach an image. Each image pixel is
// n x n samples (n the line effect's oversampling); every sample keeps one fragment per edge-kind key.
//
// Two layers at sample resolution: the stroke layer receives the tip stamps of the stroke being drawn, where
// overlapping stamps keep the largest coverage (so a stroke never darkens where it overlaps itself); FinishStroke
// merges it into the canvas layer with the brush alpha, strokes combining by largest coverage per key and by
// coverage-weighted colour. ResolveLayer filters the canvas layer (an optional Gaussian blur, then the sub-sample
// weights) down to image pixels, as one layer of a fragment buffer.
//
// Geometry: span points and stamp centres are in image pixels on input and in samples inside; sample (x, y) covers
// [x, x + 1) x [y, y + 1), its centre at (x + 0.5, y + 0.5). Depths are camera z (negative in front of the eye);
// fragments keep the distance -z. Keys are kind bytes (0..255).
//
// The edge ramp: coverage rises over min(antiAliasSize, 1) pixels from a tip's rim inwards (a hard edge at 0);
// antiAliasSize above 1 adds a Gaussian blur of radius antiAliasSize - 1 pixels.
//
// Wide stamps: a stamp's rows are laid only where its tip can reach (the circle around its centre that holds the
// tip ellipse). In a stroke begun as black (its drawer's word that everything laid until it is finished has a colour
// of +0), each sample row keeps the run of samples where the stroke already holds the stamps' key at a coverage no
// stamp of a smaller or equal alpha can beat (or only tie at a depth no nearer than the run's), which a later stamp
// of that key passes over. Black makes that exact: a stamp there would
// add only to the stroke's colour sums and weights, and with colour sums of 0 the weights never reach a picture.
// A nearer stamp that ties passes over the part of the run where it surely gives its whole alpha (the middle of its
// tile's full texels and of its ellipse) and leaves the row a note of its depth there; the notes are worked into
// the stroke layer's depths when the stroke is finished (the smallest depth on a tie wins whenever it is taken).
// So a wide black stroke costs about the samples it covers, not its stamps' squares.
//
// A stroke not begun as black keeps full runs too, but a stamp passes only over the part of the run where it surely
// gives its whole alpha (as for a note), and only when its colour and alpha are those of the stroke's wide stamp
// before it (one with new values lays all it covers, so a colour that changes from segment to segment, or an alpha
// that changes over parts of the stroke, counts again from the next stamp on): every sample it passes would add the
// same alpha x colour to its colour sums and alpha to its weight. The row counts the passes per sample instead
// (passCounts_), and the sums take them in, as that many float additions one after
// another, the next time anything is added to the sample and when the stroke is finished (RepeatedSum does k
// additions of one value in a few steps per binade). So every sum is the same float, from the same additions in the
// same order, as when every stamp is laid, and the picture is the same to the bit; a wide stroke of one colour costs
// about what a black one does, plus a count per sample it passes and the rims of its stamps' tiles, which it lays.
//
// Owned by one draw call (or one preview) on one thread. With workers, laying the marks and resolving a layer share
// the sample rows among threads: a span is worked out on the calling thread (where it lies, its joint with the span
// before, a stamp's size, colour, tile and map values) and laid later, when the layer is resolved or Flush is
// called, by the threads that own the bands of rows it reaches; every band lays its spans, and finishes its strokes,
// in the order they were drawn, so every sample receives the same contributions in the same order as on one thread
// and the picture is the same for any number of threads. A flat span whose brush reads maps per sample is laid at
// once on the calling thread (the map context is the line scene's one), after everything before it.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/sdk/Color.h"
#include "host/sdk/Point.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/PixelFragmentBuffer.h"

class LineScene;
class SCLine3D;
class WorkerPool;

// Stroke types of a brush detail as the rasterisers read them: Rake turns the tip with the stroke, Random takes a
// new tip tile for every stamp.
enum BrushStrokeType { kStrokeNormal = 0, kStrokeRake = 1, kStrokeRandom = 2 };

// One end of a span: screen position in pixels, camera z, the stroke parameter u (0 at the stroke's start, 1 at
// its end), and the point's place s along the segment it was cut from, as a fraction of that segment's screen
// length (s below 0 on either end: the span's ends are its segment's own). Maps read the segment's coordinates at
// the camera-space fraction that s gives between the record's span depths.
struct SpanPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float u = 0.0f;
  float s = -1.0f;
};

// The tip frame of a stroke: screen offsets to tip coordinates through the rows (cos a, -sin a) and
// (-sin a, -cos a). With screen y pointing down this is the tip turned by a counter-clockwise on screen, its v axis
// pointing up as the tiles' rows do; the matrix is a reflection (its own inverse), which the tile layout relies on.
struct TipFrame {
  float c = 1.0f;
  float s = 0.0f;
  Point2 ToTip(float dx, float dy) const { return Point2(c * dx - s * dy, -s * dx - c * dy); }
};

class BrushCanvas {
 public:
  BrushCanvas() = default;
  ~BrushCanvas();
  BrushCanvas(const BrushCanvas&) = delete;
  BrushCanvas& operator=(const BrushCanvas&) = delete;

  // Frees, then sizes both layers, the sub-sample and blur weights for an image of width x height pixels with
  // n = max(overSampling, 1). False when memory fails or the sample grid would be too large (everything freed).
  bool Allocate(int width, int height, int overSampling, float antiAliasSize);
  void Free();
  // The line scene whose projection places stamps in depth (perspective-correct between a span's ends, linear in a
  // parallel view) and whose shade context evaluates the size and colour maps. Without one (the previews) depths
  // are linear and maps are not used.
  void SetLineScene(LineScene* scene);
  LineScene* Scene() const { return scene_; }
  // Threads that lay the marks and resolve a layer's pixel rows (null: everything is laid at once on the caller's
  // thread). The result is the same for any number.
  void SetWorkers(WorkerPool* workers);
  // Forgets the threads without laying the work that waits for them (that work is dropped): a canvas kept from
  // draw to draw must not hold on to a pool that may be gone by the next draw.
  void DropWorkers();
  // Lays every span drawn so far (with workers, spans wait for this, or for ResolveLayer). The canvas and stroke
  // layers, CoverageAt and ExportAlpha8 show only what is laid.
  void Flush();
  // Empties both layers and the stroke's touched rows: the start of a layer.
  void ResetSpans();
  // A stroke begins: no stamp yet; direction is the unit direction of its first segment. black: everything laid
  // until FinishStroke has a colour of +0 in every channel (StampsBlack of every record drawn with), which lets wide
  // stamps pass over what the stroke covers already; the first contribution that is not ends that for the stroke.
  void BeginStroke(Point2 direction, bool black = false);
  // Lays every sample of every stamp, passing over nothing and working the tip ellipse out at every sample (true:
  // the default, passing and taking the ellipse as full where that is exact). The picture is the same either way;
  // laying everything in full is the reference the passing is checked against.
  void SetPassing(bool passing) { passing_ = passing; }
  // The bytes a band's deferred ops (see LayStamp) may hold before it works in and frees the rows that hold the
  // most, down to half of it. The picture is the same for any budget; a smaller one costs more lookups of the rows'
  // fragments.
  void SetOpBudget(std::size_t bytes) { opBudget_ = bytes; }
  std::size_t OpBudget() const { return opBudget_; }
  // The bytes the rows' deferred ops hold now (their lists' capacity), all bands together.
  std::size_t HeldOpBytes() const;
  // Whether every stamp or sample drawn with rec has a colour of +0 in every channel: no colour map is read, and the
  // colour after replacement and shift is +0.
  bool StampsBlack(const Kvo3BrushDrawParams& rec) const;

  // Stamps the tip along a span, about every half pixel (tip types other than Simple).
  void RasterizeStampSpan(const SpanPoint& p0, const SpanPoint& p1, int key, const Kvo3BrushDrawParams& rec);
  // Sweeps the flat (Simple) tip's ellipse along a span.
  void RasterizeFlatSpan(const SpanPoint& p0, const SpanPoint& p1, int key, const Kvo3BrushDrawParams& rec);
  // One stamp of the current tip tile at centre (samples) with the given radius (samples), alpha factor and
  // distance; rotation (cos, sin) turns the tile and the ellipse with the stroke.
  void Stamp(Point2 centre, float radius, float alpha, float depth, int key, const Kvo3BrushDrawParams& rec,
             const TipFrame& frame, float sx, float sy, Point2 rotation);
  // One contribution to the stroke layer at sample (x, y), which must lie in the grid; laid at once.
  void AddSample(int x, int y, const Color& color, float value, float depth, int key);
  // Merges the stroke layer into the canvas layer with the brush alpha and empties it.
  void FinishStroke(float alpha);
  // Filters the canvas layer down to image pixels into store (image-sized) as layer `layer`. The canvas layer's
  // lists are used up.
  void ResolveLayer(PixelFragmentBuffer<LayerFragment>& store, int layer);

  // The largest coverage of the canvas layer at sample (x, y); 0 outside the grid.
  float CoverageAt(int x, int y) const;
  // width x height bytes, row by row: CoverageAt x 255 rounded, clamped to 0..255.
  void ExportAlpha8(std::uint8_t* bytes, int width, int height) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int SampleWidth() const { return sampleWidth_; }
  int SampleHeight() const { return sampleHeight_; }
  int OverSampling() const { return n_; }
  float Edge() const { return edge_; }
  float EdgeFactor() const { return k_; }
  float SubSampleWeight(int sx, int sy) const { return subWeights_[static_cast<std::size_t>(sy * n_ + sx)]; }
  int BlurHalfSize() const { return blurHalf_; }
  float BlurRadius() const { return blurRadius_; }
  float BlurWeight(int dx, int dy) const {
    const int side = 2 * blurHalf_ + 1;
    return blurWeights_[static_cast<std::size_t>((dy + blurHalf_) * side + dx + blurHalf_)];
  }
  PixelFragmentBuffer<StrokeFragment>& StrokeLayer() { return stroke_; }
  PixelFragmentBuffer<StrokeFragment>& CanvasLayer() { return canvas_; }

 private:
  // A flat span worked out: the sweep's geometry and the box of samples it can reach.
  struct FlatJob {
    SpanPoint p0, p1;
    Point2 a, delta, b, T;
    TipFrame frame;
    float r0 = 0.0f, sx = 1.0f, sy = 1.0f, tLen = 0.0f, invDet = 0.0f, f = 1.0f, dbdx = 0.0f;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    int key = 0;
    bool joint = false;
    bool maps = false;
    bool needCamera = false;
    Color color;              // the span's colour (without maps)
    std::uint32_t rec = 0;    // the stroke's settings in recs_
  };
  // A stamp worked out: the square it covers, its tile, colour, alpha and depth.
  struct StampJob {
    Point2 centre;
    float radius = 0.0f, alpha = 0.0f, depth = 0.0f;
    int key = 0;
    TipFrame frame;
    float sx = 1.0f, sy = 1.0f;
    Point2 rotation;
    Color color;
    const std::uint8_t* tile = nullptr;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    // Beyond this distance (samples) from the centre the tip covers nothing; no clipping when not finite.
    double reach = HUGE_VAL;
    // The tile's full radius in texels (BrushTileCache::CurrentFullRadius); 0 unless the stamp may pass and leave
    // notes.
    float tileFull = 0.0f;
    // Within this distance (samples) of the centre the tip ellipse covers fully; 0 when stretched. ellipseFull is
    // the same when the stamp may pass or leave notes (and 0 otherwise), ellipseInside whenever the stamp is clipped.
    double ellipseFull = 0.0;
    double ellipseInside = 0.0;
    // The stroke was begun as black and is so far (or the stamp counts its passes), the stamp's alpha and depth are
    // finite and the brush alpha is not huge (so that coverage / weight stays finite in the finish): it may pass
    // over a row's full run.
    bool skips = false;
    // skips in a stroke of one colour: it passes only where it surely gives its whole alpha, and counts the passes;
    // passValue is alpha x colour, what a pass would add to each colour sum.
    bool counted = false;
    // The stamp lays nothing at once: each row's part goes into the row's deferred work (RowOps), the part where it
    // surely gives its whole alpha as one run of that value.
    bool defers = false;
    float passValue[3] = {0.0f, 0.0f, 0.0f};
    float passScale[3] = {0.0f, 0.0f, 0.0f};  // as FullRun::passScale
  };
  // Per sample row, while the current stroke is black: samples lo..hi all hold a fragment of key whose coverage is
  // above `coverage`, or equal to it at a depth no larger than `depth` (empty when lo > hi). Then the depth notes of
  // nearer tying stamps the row holds: the last of them, how many, and the key and coverage they all tie at.
  struct FullRun {
    int lo = 0, hi = -1;
    int key = 0;
    float coverage = 0.0f, depth = 0.0f;
    std::int32_t notes = -1;
    int noteCount = 0;
    int noteKey = 0;
    float noteCoverage = 0.0f;
    // Samples passLo..passHi may hold counted passes (passCounts_) of key passKey, each worth passValue to the
    // colour sums and passAlpha to the weight; passes counts them since they were last taken into the sums.
    int passLo = 0, passHi = -1;
    int passKey = 0;
    std::uint32_t passes = 0;
    float passValue[3] = {0.0f, 0.0f, 0.0f};
    float passAlpha = 0.0f;
    // Per channel, the colour when it is a power of two whose passValue is exactly passAlpha times it (else 0):
    // then a colour sum that is the weight times it stays so, pass after pass.
    float passScale[3] = {0.0f, 0.0f, 0.0f};
  };
  // A nearer tying stamp's note: its depth on samples lo..hi of a row, where it gave its whole alpha; next is the
  // row's note before it (-1: none).
  struct DepthNote {
    int lo = 0, hi = -1;
    float depth = 0.0f;
    std::int32_t next = -1;
  };
  // Deferred contributions to a row of the stroke layer, all of one key, in the order they were made: samples
  // lo..hi each receive `value` (vals < 0) or the row's values vals, vals + 1, ... (a value of 0 adds nothing), in
  // the colour and at the depth of the stamp that made them. They are worked in, one after another over a dense
  // copy of the row's sums, before anything else reads or adds to the row's fragments, so every sample receives the
  // same additions in the same order as when they are laid at once; each fragment is looked up once per batch
  // instead of once per stamp.
  struct RowOp {
    int lo = 0, hi = -1;
    std::int32_t vals = -1;
    float value = 0.0f;
    float depth = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
  };
  struct RowOps {
    std::vector<RowOp> ops;
    std::vector<float> vals;
    int key = 0;
    int lo = 0, hi = -1;    // the samples the ops reach
    std::size_t bytes = 0;  // the lists' capacity as the band last counted it
  };
  // A band of sample rows (a lane of both layers): the work waiting for it, in drawing order, and the rows of the
  // current stroke that it holds.
  struct Band {
    std::vector<std::uint32_t> work;  // kind in the top two bits, index below
    bool open = false;                // work queued since the band's last finish
    int rowsMin = 0, rowsMax = -1;
    bool runs = false;                   // the current stroke keeps full runs (or notes) in the band's rows
    std::vector<DepthNote> notes;        // of the current stroke's rows
    std::int32_t freeNotes = -1;         // notes worked in already, free to take again
    std::vector<DepthNote> noteScratch;  // one row's notes, while they are worked in
    std::vector<float> dense;                 // one row's sums, while its deferred ops are worked in
    std::vector<StrokeFragment*> denseFragments;
    std::size_t opBytes = 0;                  // what the band's rows' deferred ops hold (RowOps::bytes summed)
    std::vector<int> fullest;                 // the band's rows, while it keeps to the budget
  };
  static constexpr std::uint32_t kWorkFlat = 0u << 30, kWorkStamp = 1u << 30, kWorkFinish = 2u << 30;
  static constexpr std::uint32_t kWorkIndex = (1u << 30) - 1;
  static constexpr std::size_t kWorkBatch = 4096;

  void ResetRowRanges();
  void DiscardWork();
  // A copy of the current tile of tiles that stays put until the work is laid (the cache may move its tiles).
  // With fullRadius, also the tile's full radius (BrushTileCache::CurrentFullRadius) into it.
  const std::uint8_t* TileCopy(BrushTileCache& tiles, float* fullRadius);
  bool Deferred() const { return workers_ != nullptr && bands_.size() > 1; }
  // Queues work for the bands that rows y0..y1 reach.
  void Queue(std::uint32_t work, int y0, int y1);
  // Lays a flat span or a stamp on rows y0..y1 (a band's, or the grid's).
  void LayFlat(const FlatJob& job, const Kvo3BrushDrawParams& rec, int y0, int y1);
  void LayStamp(const StampJob& job, int y0, int y1);
  // Merges the stroke layer into the canvas layer on the current stroke's rows of band b, and empties them.
  void FinishBand(std::size_t b, float alpha);
  void AddSampleAt(int x, int y, const Color& color, float value, float depth, int key);
  // AddSampleAt in two: the row's touched columns x0..x1 and the band's rows take row y in, and the contribution
  // goes into the sample's fragment. Every sample added to must be touched before the stroke is finished.
  void Touch(int x0, int x1, int y);
  void AddToSample(int x, int y, const Color& color, float value, float depth, int key);
  // Every channel +0: what a stroke must be laid in for its stamps to pass over full runs.
  static bool Black(const Color& c);
  // Works in the band's depth notes and empties its full runs, if the current stroke kept any.
  void ClearFullRuns(Band& band);
  // Takes the counted passes of sample (x, y) into fragment f (of the row's pass key) and clears the count.
  void TakePasses(StrokeFragment& f, const FullRun& run, std::uint16_t& count) const;
  // Counts a pass of the stamp over samples lo..hi of row y.
  void CountPasses(int y, FullRun& run, const StampJob& job, int lo, int hi);
  // Takes every counted pass of row y into the stroke layer; the row holds none after.
  void TakeRowPasses(int y, FullRun& run);
  // Works row y's deferred ops into the stroke layer; the row holds none after.
  void FlushRowOps(int y);
  // A row flushes its deferred ops once it holds this many ops or values: that bounds their memory, and a batch
  // still spreads each fragment's lookup over many stamps.
  static constexpr std::size_t kRowOps = 192;
  static constexpr std::size_t kRowValues = 4096;
  // Counts what row y's deferred ops hold now; when its band holds more than the budget, works in the band's rows
  // that hold the most and frees their lists until it holds half. Any row may be worked in at any time: its ops
  // are older than anything that comes after.
  void KeepOpBudget(int y);
  // Frees the lists of every row without deferred ops (all of them at the end of a layer).
  void ReleaseRowOps();
  // What a band's deferred ops may hold by default: 1 MB, about 45 rows full to kRowOps and kRowValues. At 2560 x
  // 1920 with 2 x 2 samples a band has 64 rows, so only its busiest stretches are worked in early; with at most 64
  // bands, a canvas holds at most 64 MB of them whatever its size.
  static constexpr std::size_t kBandOpBytes = std::size_t{1} << 20;
  // Works the depth notes of row y into the stroke layer and frees them. Any time after a note is made will do: a
  // sample still at the note's coverage held it since the note, and on a tie the smallest depth wins in any order.
  void ApplyDepthNotes(Band& band, int y, FullRun& run);
  // A row holds at most this many notes: then they are worked in, which keeps their memory small and costs a sweep
  // of the row every so many stamps.
  static constexpr int kNotesPerRow = 32;
  // The radii (samples) from which a black stroke's stamps pass over what it holds, and any stamp is clipped to
  // its reach.
  static constexpr float kPassStamp = 8.0f;
  static constexpr float kClipStamp = 32.0f;
  // The radius (samples) of the part where a stamp surely gives its whole alpha from which a stamp of a stroke not
  // begun as black counts its passes: below, the counts and the rows' bookkeeping cost more than they save.
  static constexpr double kCountStamp = 16.0;
  // Below this share of its radius, the part a stamp would count is too small to pay: it defers its rows instead.
  static constexpr double kCountShare = 0.6;
  void Blur();
  // What resolving one lane of the store works with: the marks of the pixels of the row being resolved, and the
  // list heads of the pixel being resolved.
  struct ResolveSlot {
    std::vector<std::uint64_t> pixelMarks;
    std::vector<std::int32_t> heads;  // one pixel's samples' list heads
  };
  void Downsample(PixelFragmentBuffer<LayerFragment>& store, int layer);
  void DownsampleRow(PixelFragmentBuffer<LayerFragment>& store, int py, int px1, int layer, ResolveSlot& slot);
  // Camera z at the fraction t of a span, and the camera point of a sample at depth z.
  float DepthAt(float z0, float z1, float t) const;
  Point3 CameraPoint(Point2 sample, float z) const;
  static bool UsesCameraPoint(const Kvo3BrushDrawParams& rec);
  bool UsesMaps(const Kvo3BrushDrawParams& rec) const;
  // Depth and along-stroke size and alpha factors at a point of a span (dist = -z; cam only read when a depth
  // curve measures from an object).
  void Factors(const Kvo3BrushDrawParams& rec, float dist, const Point3& cam, float u, float& fs, float& fa) const;
  // Points the map context at a sample at the fraction t of the span from p0 to p1, depth z: its screen UV, its
  // camera point and its place along the segment whose map coordinates the drawing set up, the camera-space
  // fraction of that segment's way (see SpanPoint::s).
  void SetMapSample(Point2 sample, const SpanPoint& p0, const SpanPoint& p1, float t, float z,
                    const Kvo3BrushDrawParams& rec) const;
  // The size map's factor at the map context's sample (1 without one).
  float SizeMapFactor(const Kvo3BrushDrawParams& rec) const;
  // The brush colour of one sample or stamp: colour map, replacement and shift applied.
  Color StampColor(const Kvo3BrushDrawParams& rec) const;
  // The stamps of a Rake stroke's corner: at p0 (samples) again, turned from d towards the previous span
  // direction in steps of 8 degrees.
  void FillCorner(Point2 p0, Point2 d, float r0, const SpanPoint& at, int key, const Kvo3BrushDrawParams& rec,
                  const TipFrame& frame, float sx, float sy);

  LineScene* scene_ = nullptr;
  SCLine3D* mapContext_ = nullptr;
  WorkerPool* workers_ = nullptr;
  int width_ = 0, height_ = 0;
  int sampleWidth_ = 0, sampleHeight_ = 0;
  int n_ = 1;
  float invN_ = 1.0f;
  float edge_ = 0.0f;
  float k_ = 1.0f;
  Point2 lastStamp_;
  bool hasLastStamp_ = false;
  Point2 startDir_{1.0f, 0.0f};
  Point2 prevDir_{1.0f, 0.0f};
  PixelFragmentBuffer<StrokeFragment> stroke_;
  PixelFragmentBuffer<StrokeFragment> canvas_;
  // Per sample row, the columns the current stroke touched; per band, the rows it touched.
  std::vector<int> rowXMin_, rowXMax_;
  std::vector<FullRun> fullRuns_;
  std::vector<RowOps> rowOps_;  // per sample row
  std::size_t opBudget_ = kBandOpBytes;
  // The current stroke was begun as black, and nothing laid since had another colour.
  bool strokeBlack_ = false;
  // The current stroke was not begun as black and drew no flat span: its wide stamps may count their passes, those
  // whose colour and alpha are the wide stamp's before them (lastWideColor_, lastWideAlpha_; none yet unless
  // lastWideSet_).
  bool strokeCounts_ = false;
  bool lastWideSet_ = false;
  Color lastWideColor_;
  float lastWideAlpha_ = 0.0f;
  bool passing_ = true;
  // Per sample, the passes counted and not yet taken into its sums (empty until a stroke counts any).
  std::vector<std::uint16_t> passCounts_;
  std::vector<Band> bands_;
  int bandShift_ = 0;
  // Work waiting to be laid, and the settings of its strokes.
  std::vector<FlatJob> flatJobs_;
  std::vector<StampJob> stampJobs_;
  std::vector<float> finishJobs_;
  std::vector<Kvo3BrushDrawParams> recs_;
  struct TileCopyEntry {
    const Kvo3BrushDetail* detail = nullptr;
    int index = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    float fullRadius = -1.0f;  // not asked for yet
  };
  std::vector<TileCopyEntry> tileCopies_;
  bool needRec_ = true;  // the next flat span of the current stroke takes a copy of its settings
  std::size_t pending_ = 0;
  std::vector<float> subWeights_;
  float blurRadius_ = 0.0f;
  int blurHalf_ = 0;
  std::vector<float> blurWeights_;
  // What one sample receives from its neighbours through the blur: weighted sums of their summed fragments, the
  // smallest depth and the union of their keys. A window of 2R + 1 sample rows, reused from layer to layer.
  struct BlurCell {
    float coverage = 0.0f;
    float colorSum[3] = {0.0f, 0.0f, 0.0f};
    float weight = 0.0f;
    float depth = 0.0f;
    std::uint64_t keys[4] = {0, 0, 0, 0};
    bool any = false;
  };
  std::vector<BlurCell> blurRows_;
  std::vector<ResolveSlot> resolveSlots_;  // one per lane of the store, reused from layer to layer
};

// The float sum s + v + v + ... with k additions of v, each rounded as float addition rounds: the same bits as k
// additions one after another, in a few steps per binade the sum passes through.
float RepeatedSum(float s, float v, std::uint32_t k);

// Coverage of the tip ellipse at (u, v) of the tip frame: radius r along u scaled by sx and along v by sy, an edge
// ramp of slope k from the rim inwards, at most 1.
float EllipseCoverage(float u, float v, float r, float k, float sx, float sy);

// Shifts colour by shift in RGB (mode 0) or HSV (mode 1: hue by 0.75 of the first value, wrapping); channels clamped
// to 0..1. Nothing happens when the shift is 0.
void ShiftColor(Color& color, const float shift[3], int mode);
