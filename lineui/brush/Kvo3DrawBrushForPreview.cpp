/*
 * Renders a brush detail's sample stroke into an 8-bit coverage image. Render builds a fixed wave
 * of segments and allocates the canvas, fragment buffer and noise once per size. Each call then
 * welds the wave at t, draws it with neutral options and exports the canvas alpha into coverage_.
 * Clear drops every buffer and the size, so the next Render rebuilds everything.
 */
#include "lineui/brush/Kvo3DrawBrushForPreview.h"

#include <algorithm>
#include <cmath>

#include "lines/Kvo3BrushDetail.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineSegment.h"

// The qualified call runs this class's Clear, which releases the base's state and this class's
// buffers together.
Kvo3DrawBrushForPreview::~Kvo3DrawBrushForPreview() { Kvo3DrawBrushForPreview::Clear(); }

void Kvo3DrawBrushForPreview::Clear() {
  Kvo3DrawBrush::Clear();
  coverage_.clear();
  // Frees the memory itself, not just the size.
  coverage_.shrink_to_fit();
  canvas_.Free();
  fragments_.Free();
  noise_.Free();
  tiles_.Free();
  // A zero size makes the next Render see a mismatch and rebuild.
  width_ = height_ = 0;
}

// Example for w = 200: a = 0 gives x = 20, and a = 15/16 gives x = (0.75 + 0.1) * 200 = 170.
Point2 Kvo3DrawBrushForPreview::WavePoint(float a, int w, int h) {
  return Point2((0.8f * a + 0.1f) * static_cast<float>(w),
                (0.5f - 0.3f * std::sin(7.539823f * a)) * static_cast<float>(h));
}

bool Kvo3DrawBrushForPreview::Render(Kvo3BrushDetail* detail, TimeValue t, int w, int h) {
  if (!detail || w < 1 || h < 1) return false;
  // The coverage size is checked too, so an image left empty by a failed build or by Clear forces
  // a rebuild.
  if (width_ != w || height_ != h || coverage_.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
    // A new size: the wave and the canvas are built for it once.
    Clear();
    if (!InitForPreview()) return false;
    coverage_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int i = 0; i < kWaveSegments; ++i) {
      LineSegment s;
      s.kind = 0;
      s.mtlLineIndex = 0;
      // Segment i runs from i/16 to (i+1)/16, so the last one ends at 15/16 of the curve.
      s.start = WavePoint(static_cast<float>(i) / 16.0f, w, h);
      s.end = WavePoint(static_cast<float>(i + 1) / 16.0f, w, h);
      s.uvwIndex = -1;
      s.instance = s.otherInstance = 0;
      if (!AppendSegment(s)) {
        Clear();
        return false;
      }
    }
    if (!canvas_.Allocate(w, h, 1, 1.0f) || !fragments_.Allocate(w, h) || !noise_.Init(0)) {
      Clear();
      return false;
    }
    // The size is stored only after every step succeeded, so a failed build is retried on the next
    // call.
    width_ = w;
    height_ = h;
  }
  if (!tiles_.Init() || coverage_.empty()) return false;
  // Cleared on every call, so no stroke from the previous call is carried over.
  std::fill(coverage_.begin(), coverage_.end(), std::uint8_t{0});

  // Every switch off, scale 1: the stroke as the detail alone draws it.
  LineRenderOptions options;
  options.sizeScale = 1.0f;
  options.blendAlpha = 1.0f;
  options.excludedInstance = -1;

  // The detail is handed over through the base's previewDetail before the wave is welded.
  previewDetail = detail;
  Weld(t, nullptr, 1.0f);
  canvas_.ResetSpans();
  // The spacing is max(w, h) / 24; for example, 240 x 120 gives 10.
  const float step = static_cast<float>(std::max(w, h)) * 0.041666668f;
  Draw(canvas_, &fragments_, DrawInstances{}, 0, step, noise_, tiles_, t, options, nullptr);
  canvas_.ExportAlpha8(coverage_.data(), w, h);
  return true;
}
