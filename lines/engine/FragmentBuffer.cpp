/*
 * Composites per-pixel fragment lists, resolved from brush canvases layer by layer, onto a 64-bit
 * bitmap. PushLayer records each layer's blend-mode pointer and has the canvas write its fragments
 * into store_ under that layer number. Composite then walks the dirty rectangle, in parallel row
 * ranges when a worker pool is set, and blends each marked pixel's fragments into the bitmap.
 * Reset forgets fragments and layers but keeps the allocation; Free drops both.
 */
#include "lines/engine/FragmentBuffer.h"

#include <algorithm>

#include "core/util/BlendColor.h"
#include "core/util/WorkerPool.h"
#include "lines/engine/BrushCanvas.h"

namespace {

float Channel(std::uint16_t v) {
  // 65535 maps to exactly 1.0, and 0 to 0.
  return static_cast<float>(v) / 65535.0f;
}

// Clamped to 0..1 (NaN as 0), times 65535, truncated.
std::uint16_t ToChannel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 65535;
  // For example, 0.5 gives 32767.5, which truncates to 32767.
  return static_cast<std::uint16_t>(v * 65535.0f);
}

}  // namespace

FragmentBuffer::~FragmentBuffer() = default;

bool FragmentBuffer::Allocate(int width, int height) {
  Free();
  if (!store_.Allocate(width, height)) return false;
  width_ = width;
  height_ = height;
  return true;
}

void FragmentBuffer::Free() {
  store_.Free();
  layers_.clear();
  width_ = height_ = 0;
}

void FragmentBuffer::Reset() {
  store_.Reset();
  layers_.clear();
}

void FragmentBuffer::PushLayer(BrushCanvas& canvas, const std::int32_t* blendMode) {
  layers_.push_back(blendMode);
  // The pointer is pushed first, so layers_.size() - 1 is the number the canvas tags this layer's
  // fragments with, and the one blendRef later looks up.
  canvas.ResolveLayer(store_, static_cast<int>(layers_.size()) - 1);
}

// Rows composite independently (each reads and writes its own pixels), so any number of threads gives the same
// image.
void FragmentBuffer::Composite(Bitmap& bitmap) {
  if (store_.Empty()) return;
  // The dirty rectangle is clipped to the bitmap's right and bottom edges; an empty result returns
  // at once.
  const int x0 = store_.DirtyXMin(), x1 = std::min(store_.DirtyXMax(), bitmap.Width() - 1);
  const int y0 = store_.DirtyYMin(), y1 = std::min(store_.DirtyYMax(), bitmap.Height() - 1);
  if (x0 > x1 || y0 > y1) return;
  const std::size_t rows = static_cast<std::size_t>(y1 - y0 + 1);
  // Ceiling division gives one scratch slot per range of rows. slots_ grows before any worker
  // runs, so body never resizes it.
  const std::size_t ranges = (rows + kCompositeRowsPerRange - 1) / kCompositeRowsPerRange;
  if (slots_.size() < ranges) slots_.resize(ranges);
  auto body = [&](std::size_t begin, std::size_t end) {
    // A range starting at row b uses slot b / kCompositeRowsPerRange. Ranges that start at
    // multiples of the range length therefore each own a distinct scratch row and px vector.
    CompositeSlot& slot = slots_[begin / kCompositeRowsPerRange];
    slot.row.resize(static_cast<std::size_t>(x1 - x0 + 1));
    for (std::size_t r = begin; r < end; ++r) CompositeRow(bitmap, y0 + static_cast<int>(r), x0, x1, slot);
  };
  if (workers_)
    workers_->ForRange(rows, kCompositeRowsPerRange, body);
  else
    for (std::size_t b = 0; b < rows; b += kCompositeRowsPerRange) body(b, std::min(b + kCompositeRowsPerRange, rows));
}

void FragmentBuffer::CompositeRow(Bitmap& bitmap, int y, int x0, int x1, CompositeSlot& slot) const {
  // The bitmap row is read only at the first pixel that has fragments and written back only if it
  // was read. Rows without fragments are left untouched.
  bool read = false;
  store_.ForMarkedInRow(y, [&](int x) {
    const std::int32_t head = store_.Head(x, y);
    if (x > x1 || head < 0) return;
    if (!read) {
      bitmap.ReadRow64(y, x0, x1 - x0 + 1, slot.row.data());
      read = true;
    }
    CompositePixel(slot.row[static_cast<std::size_t>(x - x0)], head, slot.px);
  });
  if (read) bitmap.WriteRow64(y, x0, x1 - x0 + 1, slot.row.data());
}

void FragmentBuffer::CompositePixel(Color64& pixel, std::int32_t head, std::vector<const LayerFragment*>& px) const {
  px.clear();
  for (std::int32_t i = head; i >= 0;) {
    const LayerFragment* f = store_.Get(i);
    px.push_back(f);
    i = f->next;
  }
  // Larger keys first, farther first within a key; earlier layers first where both agree.
  std::sort(px.begin(), px.end(), [](const LayerFragment* a, const LayerFragment* b) {
    if (a->key != b->key) return a->key > b->key;
    if (a->depth != b->depth) return a->depth > b->depth;
    return a->layer < b->layer;
  });

  auto blendRef = [&](const LayerFragment* f) {
    const std::size_t l = static_cast<std::size_t>(f->layer);
    // A layer number past the pushed layers gets no blend pointer and falls back to
    // BlendModeIds[0].
    return l < layers_.size() ? layers_[l] : nullptr;
  };

  Color color(Channel(pixel.r), Channel(pixel.g), Channel(pixel.b));
  float alpha = Channel(pixel.a);
  Color runColor;
  const std::size_t count = px.size();
  for (std::size_t i = 0; i < count;) {
    const std::int32_t* ref = blendRef(px[i]);
    // A new draw brush: its colour, averaged over its run of consecutive fragments.
    if (i == 0 || ref != blendRef(px[i - 1])) {
      float sum[3] = {0.0f, 0.0f, 0.0f}, weight = 0.0f;
      for (std::size_t j = i; j < count && blendRef(px[j]) == ref; ++j) {
        for (int c = 0; c < 3; ++c) sum[c] += px[j]->colorSum[c];
        weight += px[j]->weight;
      }
      runColor =
          weight > 0.0f ? Color(sum[0] / weight, sum[1] / weight, sum[2] / weight) : Color(sum[0], sum[1], sum[2]);
    }
    // One group: consecutive fragments of one layer, covering with their largest coverage.
    const std::int32_t layer = px[i]->layer;
    float a = 0.0f;
    // The fragments of one layer count once, with their largest coverage, rather than adding up.
    for (; i < count && px[i]->layer == layer; ++i) a = std::max(a, px[i]->coverage);
    Color blended = color;
    BlendColor(blended, runColor, BlendModeIds[ref ? *ref : 0]);
    // The blended colour is mixed in by coverage, and alpha composites over what is there: alpha
    // 0.5 under coverage 0.5 becomes 0.75.
    color += (blended - color) * a;
    color.ClampMinMax();
    alpha = alpha * (1.0f - a) + a;
  }
  pixel.r = ToChannel(color.r);
  pixel.g = ToChannel(color.g);
  pixel.b = ToChannel(color.b);
  pixel.a = ToChannel(alpha);
}
