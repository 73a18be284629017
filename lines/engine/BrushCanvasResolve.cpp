// BrushCanvas::ResolveLayer: the canvas layer filtered down to image pixels — an optional Gaussian blur over the
// samples, then the sub-sample weights per key — into the fragment buffer's store as one layer.

#include <algorithm>
#include <bit>
#include <cfloat>

#include "lines/engine/BrushCanvas.h"
#include "core/util/WorkerPool.h"

namespace {

void AddKey(std::uint64_t keys[4], int key) {
  const int k = key & 255;
  keys[k >> 6] |= std::uint64_t{1} << (k & 63);
}

}  // namespace

void BrushCanvas::ResolveLayer(PixelFragmentBuffer<LayerFragment>& store, int layer) {
  Flush();
  // The layer's strokes are finished: their rows' deferred ops were worked in, and the lists can go.
  ReleaseRowOps();
  if (canvas_.Empty()) return;
  if (blurHalf_ > 0) Blur();
  Downsample(store, layer);
}

// The blur scatters: every sample with fragments sends its summed value (largest coverage, summed colour and
// weight, smallest depth, all its keys) to each neighbour within R, weighted; its own fragments keep the centre
// weight. What a sample received is added to every fragment it has, and each received key it lacks becomes a new
// fragment with the received values, so neighbouring keys bleed into each other's fragments. Rows are finished
// (scaled and given what they received) only once no later source row can reach them, so every sample is read
// before it changes.
void BrushCanvas::Blur() {
  const int R = blurHalf_, side = 2 * R + 1;
  const int x0 = canvas_.DirtyXMin(), x1 = canvas_.DirtyXMax();
  const int y0 = canvas_.DirtyYMin(), y1 = canvas_.DirtyYMax();
  const int cx0 = std::max(x0 - R, 0), cx1 = std::min(x1 + R, sampleWidth_ - 1);
  const std::size_t rowCells = static_cast<std::size_t>(sampleWidth_);
  blurRows_.assign(rowCells * static_cast<std::size_t>(side), BlurCell{});
  const float centre = BlurWeight(0, 0);

  auto cellRow = [&](int y) { return blurRows_.data() + static_cast<std::size_t>(y % side) * rowCells; };

  auto scatter = [&](int y) {
    for (int x = x0; x <= x1; ++x) {
      std::int32_t i = canvas_.Head(x, y);
      if (i < 0) continue;
      BlurCell sum;
      sum.depth = FLT_MAX;
      for (; i >= 0;) {
        const StrokeFragment* f = canvas_.Get(i);
        sum.coverage = std::max(sum.coverage, f->coverage);
        for (int c = 0; c < 3; ++c) sum.colorSum[c] += f->colorSum[c];
        sum.weight += f->weight;
        sum.depth = std::min(sum.depth, f->depth);
        AddKey(sum.keys, f->key);
        i = f->next;
      }
      for (int dy = -R; dy <= R; ++dy) {
        const int ry = y + dy;
        if (ry < 0 || ry >= sampleHeight_) continue;
        BlurCell* row = cellRow(ry);
        for (int dx = -R; dx <= R; ++dx) {
          const int rx = x + dx;
          if ((dx == 0 && dy == 0) || rx < 0 || rx >= sampleWidth_) continue;
          const float w = BlurWeight(dx, dy);
          BlurCell& cell = row[rx];
          cell.coverage += w * sum.coverage;
          for (int c = 0; c < 3; ++c) cell.colorSum[c] += w * sum.colorSum[c];
          cell.weight += w * sum.weight;
          cell.depth = cell.any ? std::min(cell.depth, sum.depth) : sum.depth;
          for (int k = 0; k < 4; ++k) cell.keys[k] |= sum.keys[k];
          cell.any = true;
        }
      }
    }
  };

  auto finish = [&](int y) {
    BlurCell* row = cellRow(y);
    for (int x = cx0; x <= cx1; ++x) {
      BlurCell& cell = row[x];
      std::uint64_t have[4] = {0, 0, 0, 0};
      for (std::int32_t i = canvas_.Head(x, y); i >= 0;) {
        StrokeFragment* f = canvas_.Get(i);
        f->coverage = f->coverage * centre + cell.coverage;
        for (int c = 0; c < 3; ++c) f->colorSum[c] = f->colorSum[c] * centre + cell.colorSum[c];
        f->weight = f->weight * centre + cell.weight;
        if (cell.any) f->depth = std::min(f->depth, cell.depth);
        AddKey(have, f->key);
        i = f->next;
      }
      if (cell.any) {
        for (int k = 0; k < 256; ++k) {
          const std::uint64_t bit = std::uint64_t{1} << (k & 63);
          if (!(cell.keys[k >> 6] & bit) || (have[k >> 6] & bit)) continue;
          StrokeFragment f;
          f.coverage = cell.coverage;
          f.depth = cell.depth;
          f.key = k;
          for (int c = 0; c < 3; ++c) f.colorSum[c] = cell.colorSum[c];
          f.weight = cell.weight;
          canvas_.Append(x, y, f);
        }
      }
      cell = BlurCell{};
    }
  };

  int next = y0;
  const int last = std::min(y1 + R, sampleHeight_ - 1);
  for (int f = std::max(y0 - R, 0); f <= last; ++f) {
    for (; next <= y1 && next <= f + R; ++next) scatter(next);
    finish(f);
  }
}

// Pixel rows resolve independently: each reads and unlinks only its own sample rows, and appends to the store's lane
// that holds it, so the lanes resolve on any threads. Every pixel receives its fragments in the same order whoever
// resolves it, so the store holds the same lists for any number of threads.
void BrushCanvas::Downsample(PixelFragmentBuffer<LayerFragment>& store, int layer) {
  const int n = n_;
  // A store smaller than the image keeps what fits.
  const int px1 = std::min(canvas_.DirtyXMax() / n, store.Width() - 1);
  const int py0 = canvas_.DirtyYMin() / n, py1 = std::min(canvas_.DirtyYMax() / n, store.Height() - 1);
  if (py0 > py1 || px1 < 0) return;
  const int lane0 = store.LaneOf(py0), lane1 = store.LaneOf(py1);
  const std::size_t lanes = static_cast<std::size_t>(lane1 - lane0 + 1);
  if (resolveSlots_.size() < lanes) resolveSlots_.resize(lanes);
  auto body = [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      ResolveSlot& slot = resolveSlots_[k];
      slot.pixelMarks.assign(static_cast<std::size_t>(px1) / 64 + 1, 0);
      slot.heads.resize(static_cast<std::size_t>(n * n));
      const int lane = lane0 + static_cast<int>(k);
      const int y0 = std::max(py0, lane * store.LaneRows());
      const int y1 = std::min(py1, (lane + 1) * store.LaneRows() - 1);
      for (int y = y0; y <= y1; ++y) DownsampleRow(store, y, px1, layer, slot);
    }
  };
  if (workers_)
    workers_->ForRange(lanes, 1, body);
  else
    body(0, lanes);
}

void BrushCanvas::DownsampleRow(PixelFragmentBuffer<LayerFragment>& store, int py, int px1, int layer,
                                ResolveSlot& slot) {
  const int n = n_;
  // The pixels of the row whose samples hold fragments, marked once each, visited in x order.
  std::uint64_t* marks = slot.pixelMarks.data();
  for (int s = 0; s < n; ++s)
    canvas_.ForMarkedInRow(py * n + s, [&](int x) {
      const int px = x / n;
      if (px <= px1) marks[px >> 6] |= std::uint64_t{1} << (px & 63);
    });
  for (std::size_t w = 0; w < slot.pixelMarks.size(); ++w) {
    for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
      const int px = static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      const int sx0 = px * n, sy0 = py * n;
      // The pixel's samples' lists are worked on through a copy of their heads, written back once they are used up.
      std::int32_t* heads = slot.heads.data();
      for (int s = 0; s < n * n; ++s) heads[s] = canvas_.Head(sx0 + s % n, sy0 + s / n);
      for (;;) {
        // The key of this round: the first fragment left, samples in row order.
        int key = 0;
        bool found = false;
        for (int s = 0; s < n * n && !found; ++s) {
          if (heads[s] >= 0) {
            key = canvas_.Get(heads[s])->key;
            found = true;
          }
        }
        if (!found) break;
        LayerFragment out;
        out.key = key;
        out.layer = layer;
        float best = -1.0f;
        for (int s = 0; s < n * n; ++s) {
          std::int32_t prev = -1;
          for (std::int32_t i = heads[s]; i >= 0;) {
            StrokeFragment* f = canvas_.Get(i);
            if (f->key != key) {
              prev = i;
              i = f->next;
              continue;
            }
            const float w = subWeights_[static_cast<std::size_t>(s)];
            out.coverage += w * f->coverage;
            for (int c = 0; c < 3; ++c) out.colorSum[c] += w * f->colorSum[c];
            out.weight += w * f->weight;
            if (f->coverage > best || (f->coverage == best && f->depth < out.depth)) {
              best = f->coverage;
              out.depth = f->depth;
            }
            if (prev < 0) {
              heads[s] = f->next;
            } else {
              canvas_.Get(prev)->next = f->next;
            }
            break;
          }
        }
        out.coverage = std::min(out.coverage, 1.0f);
        store.Append(px, py, out);
      }
      for (int s = 0; s < n * n; ++s)
        if (canvas_.Head(sx0 + s % n, sy0 + s / n) >= 0) canvas_.SetHead(sx0 + s % n, sy0 + s / n, -1);
    }
    marks[w] = 0;
  }
}
