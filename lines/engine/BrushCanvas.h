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
// Owned by one draw call (or one preview) on one thread; resolving a layer may share its rows with worker threads.

#include <cstdint>
#include <vector>

#include "host/sdk/Color.h"
#include "host/sdk/Point.h"
#include "lines/engine/PixelFragmentBuffer.h"

struct Kvo3BrushDrawParams;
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
  // Threads that resolve a layer's pixel rows (null: the caller's alone). The result is the same for any number.
  void SetWorkers(WorkerPool* workers) { workers_ = workers; }
  // Empties both layers and the stroke's touched rows: the start of a layer.
  void ResetSpans();
  // A stroke begins: no stamp yet; direction is the unit direction of its first segment.
  void BeginStroke(Point2 direction);

  // Stamps the tip along a span, about every half pixel (tip types other than Simple).
  void RasterizeStampSpan(const SpanPoint& p0, const SpanPoint& p1, int key, const Kvo3BrushDrawParams& rec);
  // Sweeps the flat (Simple) tip's ellipse along a span.
  void RasterizeFlatSpan(const SpanPoint& p0, const SpanPoint& p1, int key, const Kvo3BrushDrawParams& rec);
  // One stamp of the current tip tile at centre (samples) with the given radius (samples), alpha factor and
  // distance; rotation (cos, sin) turns the tile and the ellipse with the stroke.
  void Stamp(Point2 centre, float radius, float alpha, float depth, int key, const Kvo3BrushDrawParams& rec,
             const TipFrame& frame, float sx, float sy, Point2 rotation);
  // One contribution to the stroke layer at sample (x, y), which must lie in the grid.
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
  void ResetRowRanges();
  void Blur();
  // What one range of pixel rows resolves, before it joins the store in row order; and the marks of the pixels of
  // the row being resolved.
  struct ResolvedFragment {
    int x, y;
    LayerFragment fragment;
  };
  struct ResolveSlot {
    std::vector<ResolvedFragment> out;
    std::vector<std::uint64_t> pixelMarks;
  };
  static constexpr std::size_t kResolveRowsPerRange = 8;
  void Downsample(PixelFragmentBuffer<LayerFragment>& store, int layer);
  void DownsampleRow(int py, int px1, int layer, ResolveSlot& slot);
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
  // Per sample row, the columns the current stroke touched; and the rows it touched.
  std::vector<int> rowXMin_, rowXMax_;
  int rowsMin_ = 0, rowsMax_ = -1;  // empty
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
  std::vector<ResolveSlot> resolveSlots_;  // one per range of pixel rows, reused from layer to layer
};

// Coverage of the tip ellipse at (u, v) of the tip frame: radius r along u scaled by sx and along v by sy, an edge
// ramp of slope k from the rim inwards, at most 1.
float EllipseCoverage(float u, float v, float r, float k, float sx, float sy);

// Shifts colour by shift in RGB (mode 0) or HSV (mode 1: hue by 0.75 of the first value, wrapping); channels clamped
// to 0..1. Nothing happens when the shift is 0.
void ShiftColor(Color& color, const float shift[3], int mode);
