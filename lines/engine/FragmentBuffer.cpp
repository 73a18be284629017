#include "lines/engine/FragmentBuffer.h"

#include <algorithm>

#include "core/util/BlendColor.h"
#include "lines/engine/BrushCanvas.h"

namespace {

float Channel(std::uint16_t v) {
  return static_cast<float>(v) / 65535.0f;
}

// Clamped to 0..1 (NaN as 0), times 65535, truncated.
std::uint16_t ToChannel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 65535;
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
  canvas.ResolveLayer(store_, static_cast<int>(layers_.size()) - 1);
}

void FragmentBuffer::Composite(Bitmap& bitmap) {
  if (store_.Empty()) return;
  const int x0 = store_.DirtyXMin(), x1 = std::min(store_.DirtyXMax(), bitmap.Width() - 1);
  const int y0 = store_.DirtyYMin(), y1 = std::min(store_.DirtyYMax(), bitmap.Height() - 1);
  if (x0 > x1) return;
  row_.resize(static_cast<std::size_t>(x1 - x0 + 1));
  for (int y = y0; y <= y1; ++y) {
    bool read = false;
    store_.ForMarkedInRow(y, [&](int x) {
      const std::int32_t head = store_.Head(x, y);
      if (x > x1 || head < 0) return;
      if (!read) {
        bitmap.ReadRow64(y, x0, x1 - x0 + 1, row_.data());
        read = true;
      }
      CompositePixel(row_[static_cast<std::size_t>(x - x0)], head);
    });
    if (read) bitmap.WriteRow64(y, x0, x1 - x0 + 1, row_.data());
  }
}

void FragmentBuffer::CompositePixel(Color64& pixel, std::int32_t head) {
  px_.clear();
  for (std::int32_t i = head; i >= 0;) {
    const LayerFragment* f = store_.Get(i);
    px_.push_back(f);
    i = f->next;
  }
  // Larger keys first, farther first within a key; earlier layers first where both agree.
  std::sort(px_.begin(), px_.end(), [](const LayerFragment* a, const LayerFragment* b) {
    if (a->key != b->key) return a->key > b->key;
    if (a->depth != b->depth) return a->depth > b->depth;
    return a->layer < b->layer;
  });

  auto blendRef = [&](const LayerFragment* f) {
    const std::size_t l = static_cast<std::size_t>(f->layer);
    return l < layers_.size() ? layers_[l] : nullptr;
  };

  Color color(Channel(pixel.r), Channel(pixel.g), Channel(pixel.b));
  float alpha = Channel(pixel.a);
  Color runColor;
  const std::size_t count = px_.size();
  for (std::size_t i = 0; i < count;) {
    const std::int32_t* ref = blendRef(px_[i]);
    // A new draw brush: its colour, averaged over its run of consecutive fragments.
    if (i == 0 || ref != blendRef(px_[i - 1])) {
      float sum[3] = {0.0f, 0.0f, 0.0f}, weight = 0.0f;
      for (std::size_t j = i; j < count && blendRef(px_[j]) == ref; ++j) {
        for (int c = 0; c < 3; ++c) sum[c] += px_[j]->colorSum[c];
        weight += px_[j]->weight;
      }
      runColor =
          weight > 0.0f ? Color(sum[0] / weight, sum[1] / weight, sum[2] / weight) : Color(sum[0], sum[1], sum[2]);
    }
    // One group: consecutive fragments of one layer, covering with their largest coverage.
    const std::int32_t layer = px_[i]->layer;
    float a = 0.0f;
    for (; i < count && px_[i]->layer == layer; ++i) a = std::max(a, px_[i]->coverage);
    Color blended = color;
    BlendColor(blended, runColor, BlendModeIds[ref ? *ref : 0]);
    color += (blended - color) * a;
    color.ClampMinMax();
    alpha = alpha * (1.0f - a) + a;
  }
  pixel.r = ToChannel(color.r);
  pixel.g = ToChannel(color.g);
  pixel.b = ToChannel(color.b);
  pixel.a = ToChannel(alpha);
}
