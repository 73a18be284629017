#include "host/app/Renderer.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

#include "host/app/SampleContext.h"
#include "host/sdk/Atmospheric.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"

unsigned SetRenderFloatMode() {
#if defined(__SSE2__)
  const unsigned old = _mm_getcsr();
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
  _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
  return old;
#else
  return 0;
#endif
}

void RestoreFloatMode(unsigned mode) {
#if defined(__SSE2__)
  _mm_setcsr(mode);
#else
  (void)mode;
#endif
}

namespace {

struct Tiles {
  int width;
  int height;
  int across;
  int total;
};

// A camera ray goes on behind a surface from this far beyond it (relative to the distance, at least 1), so that it
// does not meet the same surface again through rounding.
constexpr float kContinueBias = 1e-4f;

// The slots of the view's render elements that are written, each into a bitmap or (where that is null) a stream.
struct ElementSums {
  std::vector<int> slots;
  std::vector<Bitmap*> bitmaps;
  std::vector<ElementTileSink*> streams;
};

constexpr std::size_t kTilePixels = static_cast<std::size_t>(Renderer::kTileSize) * Renderer::kTileSize;

// One camera sample as premultiplied colour and coverage (transparent black where nothing is hit); the first
// surface's element values are added to sums (one per slot of `elements`).
AColor ShadeSample(const SampleView& sv, const Point2& pScreen, const IPoint2& pixel, const ElementSums& elements,
                   AColor* sums) {
  Point3 org, dir, dirView;
  float tnear = 0.0f, tfar = 0.0f;
  sv.CameraRay(pScreen, org, dir, tnear, tfar, dirView);
  Atmospheric* atmos = sv.view.context.atmos;
  Point3 segmentStart = sv.sameCamera ? org : sv.frameToView.PointTransform(org);  // the view's space
  if (sv.wholeAxis) segmentStart.z = 0.0f;  // the atmosphere starts at the camera's plane, not where the ray does
  Color sum;
  Color through(1.0f, 1.0f, 1.0f);
  for (int depth = 0; depth < Renderer::kMaxDepth; ++depth) {
    const RayHit hit = sv.frame.Rays().Intersect(org, dir, tnear, tfar, sv.filter);
    if (!hit.Hit()) break;
    SampleContext sc(sv);
    sc.Setup(hit, dirView, pScreen, pixel);
    const RenderInstance* inst = sv.frame.Instance(hit.instance);
    Mtl* mtl = inst->mtl ? inst->mtl : sv.frame.DefaultMtl();
    mtl->Shade(sc);
    if (depth == 0) {
      for (std::size_t k = 0; k < elements.slots.size(); ++k) {
        if (elements.slots[k] < sc.out.nElements) sums[k] += sc.out.elementVals[elements.slots[k]];
      }
    }
    Color c = sc.out.c;
    Color t = sc.out.t;
    const ULONG req = mtl->Requirements(sc.mtlNum);
    if (atmos && !(req & MTLREQ_NOATMOS) && (!inst->node || inst->node->WantsAtmospherics()))
      atmos->Shade(sc, segmentStart, sc.P(), c, t, FALSE);
    sum += through * c;
    through *= t;
    if (!(req & MTLREQ_TRANSP) || !(through.Intens() > 0.0f)) break;
    segmentStart = sc.P();
    tnear = hit.t + kContinueBias * std::max(1.0f, hit.t);
  }
  const float alpha = std::clamp(1.0f - through.Intens(), 0.0f, 1.0f);
  return AColor(sum.r, sum.g, sum.b, alpha);
}

// Asked before every pixel, so that a render stops within a pixel's time of being aborted, however large a tile
// and however many samples a pixel takes. Once one thread sees the abort, the others stop at their next pixel.
struct AbortCheck {
  const std::function<bool()>& ask;
  std::atomic<bool>& stop;
  bool operator()() const {
    if (stop.load(std::memory_order_relaxed)) return true;
    if (!ask || !ask()) return false;
    stop.store(true);
    return true;
  }
};

// Gives a finished tile to the streamed elements, and then does what work the streams have that no other thread is
// doing (the shading threads share the encoding). A stream that holds all it may gets the tile once work made room:
// until then the thread works, and waits only when there is none. Tiles start at the streams in turn, so that the
// threads take up different streams' work instead of queueing at the first.
void GiveTile(const ElementSums& elements, int tile, int x0, int y0, int w, int h, const Color64* tilePixels) {
  const std::size_t numElements = elements.slots.size();
  bool pending[N_MAX_RENDER_ELEMENTS] = {};
  std::size_t left = 0;
  for (std::size_t k = 0; k < numElements; ++k) {
    pending[k] = elements.streams[k] != nullptr;
    left += pending[k] ? 1 : 0;
  }
  if (left == 0) return;
  for (;;) {
    ElementTileSink* full = nullptr;
    for (std::size_t i = 0; i < numElements; ++i) {
      const std::size_t k = (static_cast<std::size_t>(tile) + i) % numElements;
      if (!pending[k]) continue;
      if (elements.streams[k]->TakeTile(x0, y0, w, h, tilePixels + k * kTilePixels)) {
        pending[k] = false;
        --left;
      } else if (!full) {
        full = elements.streams[k];
      }
    }
    bool worked = false;
    for (std::size_t i = 0; i < numElements; ++i) {
      const std::size_t k = (static_cast<std::size_t>(tile) + i) % numElements;
      if (elements.streams[k] && elements.streams[k]->Work()) worked = true;
    }
    if (left == 0) return;
    if (!worked) full->WaitForRoom(y0);
  }
}

// Shades the pixels of tile `tile`, each the average of its n x n samples, until aborted. Streamed elements gather
// the tile in `tilePixels` (kTilePixels per element) and take it once it is whole.
void RenderTile(const SampleView& sv, const Tiles& tiles, int tile, int n, Bitmap& bitmap, const ElementSums& elements,
                Color64* tilePixels, const AbortCheck& aborted) {
  const int x0 = (tile % tiles.across) * Renderer::kTileSize;
  const int y0 = (tile / tiles.across) * Renderer::kTileSize;
  const int x1 = std::min(x0 + Renderer::kTileSize, tiles.width);
  const int y1 = std::min(y0 + Renderer::kTileSize, tiles.height);
  const float step = 1.0f / static_cast<float>(n);
  const float weight = 1.0f / static_cast<float>(n * n);
  AColor sums[N_MAX_RENDER_ELEMENTS];
  const std::size_t numElements = elements.slots.size();
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (aborted()) return;
      AColor sum(0.0f, 0.0f, 0.0f, 0.0f);
      for (std::size_t k = 0; k < numElements; ++k) sums[k] = AColor(0.0f, 0.0f, 0.0f, 0.0f);
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          const Point2 screen(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) * step,
                              static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) * step);
          sum += ShadeSample(sv, screen, IPoint2(x, y), elements, sums);
        }
      }
      bitmap.PutColor(x, y, sum * weight);
      // Stored, not put: an element image kept at the precision of its file stays so.
      const std::size_t inTile =
          static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(x1 - x0) + static_cast<std::size_t>(x - x0);
      for (std::size_t k = 0; k < numElements; ++k) {
        const Color64 p = Bitmap::ToColor64(sums[k] * weight);
        if (elements.bitmaps[k]) {
          elements.bitmaps[k]->StorePixel(x, y, p);
        } else {
          tilePixels[k * kTilePixels + inTile] = p;
        }
      }
    }
  }
  GiveTile(elements, tile, x0, y0, x1 - x0, y1 - y0, tilePixels);
}

}  // namespace

bool Renderer::Render(const RenderFrame& frame, const RenderView& view, Bitmap& bitmap, const RenderOptions& options) {
  const int n = options.samples;
  if (n < 1 || n > RenderOptions::kMaxSamples || options.threads < 0) return false;
  // Every pixel is written below (unless the render is aborted), so a bitmap of the right size is used as it is.
  if ((bitmap.Width() != view.context.devWidth || bitmap.Height() != view.context.devHeight) &&
      !bitmap.Allocate(view.context.devWidth, view.context.devHeight))
    return false;
  const SampleView sv(frame, view);
  ElementSums elements;
  const int numSlots = std::min(view.context.NumRenderElements(), N_MAX_RENDER_ELEMENTS);
  for (int j = 0; j < numSlots; ++j) {
    const auto at = static_cast<std::size_t>(j);
    Bitmap* bm = at < options.elementBitmaps.size() ? options.elementBitmaps[at] : nullptr;
    ElementTileSink* stream = !bm && at < options.elementStreams.size() ? options.elementStreams[at] : nullptr;
    if (bm && (bm->Width() != view.context.devWidth || bm->Height() != view.context.devHeight)) continue;
    if (!bm && !stream) continue;
    elements.slots.push_back(j);
    elements.bitmaps.push_back(bm);
    elements.streams.push_back(stream);
  }
  const bool streamed =
      std::any_of(elements.streams.begin(), elements.streams.end(), [](ElementTileSink* s) { return s != nullptr; });
  Tiles tiles;
  tiles.width = bitmap.Width();
  tiles.height = bitmap.Height();
  tiles.across = (tiles.width + kTileSize - 1) / kTileSize;
  tiles.total = tiles.across * ((tiles.height + kTileSize - 1) / kTileSize);

  int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, tiles.total);
  // Each thread's tile of every streamed element, made before any thread starts.
  std::vector<std::vector<Color64>> tilePixels(static_cast<std::size_t>(threads));
  if (streamed) {
    try {
      for (std::vector<Color64>& t : tilePixels) t.resize(elements.slots.size() * kTilePixels);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  const AbortCheck aborted{options.checkAbort, stop};
  auto work = [&](int index) {
    const bool caller = index == 0;
    Color64* own = tilePixels[static_cast<std::size_t>(index)].data();
    const unsigned mode = SetRenderFloatMode();
    while (!aborted()) {
      const int tile = next++;
      if (tile >= tiles.total) break;
      RenderTile(sv, tiles, tile, n, bitmap, elements, own, aborted);
      if (stop.load()) break;
      const int finished = ++done;
      if (caller && options.progress) options.progress(finished, tiles.total);
    }
    if (stop.load()) {
      for (ElementTileSink* s : elements.streams) {
        if (s) s->Abandon();
      }
    }
    RestoreFloatMode(mode);
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) {
    try {
      workers.emplace_back(work, i);
    } catch (const std::system_error&) {
      break;  // the threads that started share the tiles
    }
  }
  work(0);
  for (std::thread& w : workers) w.join();
  if (options.progress && !stop.load()) options.progress(tiles.total, tiles.total);
  return true;
}
