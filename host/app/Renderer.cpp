#include "host/app/Renderer.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

#include "host/app/SampleContext.h"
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

// One camera sample: the closest hit along the ray through pScreen, shaded by its material, as premultiplied colour
// and coverage; transparent black where nothing is hit.
AColor ShadeSample(const SampleView& sv, const Point2& pScreen, const IPoint2& pixel) {
  Point3 org, dir, dirView;
  float tnear = 0.0f, tfar = 0.0f;
  sv.CameraRay(pScreen, org, dir, tnear, tfar, dirView);
  const RayHit hit = sv.frame.Rays().Intersect(org, dir, tnear, tfar, sv.filter);
  if (!hit.Hit()) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  SampleContext sc(sv);
  sc.Setup(hit, dirView, pScreen, pixel);
  const RenderInstance* inst = sv.frame.Instance(hit.instance);
  Mtl* mtl = inst->mtl ? inst->mtl : sv.frame.DefaultMtl();
  mtl->Shade(sc);
  const float alpha = std::clamp(1.0f - sc.out.t.Intens(), 0.0f, 1.0f);
  return AColor(sc.out.c.r, sc.out.c.g, sc.out.c.b, alpha);
}

// Shades the pixels of tile `tile`, each the average of its n x n samples.
void RenderTile(const SampleView& sv, const Tiles& tiles, int tile, int n, Bitmap& bitmap) {
  const int x0 = (tile % tiles.across) * Renderer::kTileSize;
  const int y0 = (tile / tiles.across) * Renderer::kTileSize;
  const int x1 = std::min(x0 + Renderer::kTileSize, tiles.width);
  const int y1 = std::min(y0 + Renderer::kTileSize, tiles.height);
  const float step = 1.0f / static_cast<float>(n);
  const float weight = 1.0f / static_cast<float>(n * n);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      AColor sum(0.0f, 0.0f, 0.0f, 0.0f);
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          const Point2 screen(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) * step,
                              static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) * step);
          sum += ShadeSample(sv, screen, IPoint2(x, y));
        }
      }
      bitmap.PutColor(x, y, sum * weight);
    }
  }
}

}  // namespace

bool Renderer::Render(const RenderFrame& frame, const RenderView& view, Bitmap& bitmap, const RenderOptions& options) {
  const int n = options.samples;
  if (n < 1 || n > RenderOptions::kMaxSamples || options.threads < 0) return false;
  // Every pixel is written below, so a bitmap of the right size is used as it is.
  if ((bitmap.Width() != view.context.devWidth || bitmap.Height() != view.context.devHeight) &&
      !bitmap.Allocate(view.context.devWidth, view.context.devHeight))
    return false;
  const SampleView sv(frame, view);
  Tiles tiles;
  tiles.width = bitmap.Width();
  tiles.height = bitmap.Height();
  tiles.across = (tiles.width + kTileSize - 1) / kTileSize;
  tiles.total = tiles.across * ((tiles.height + kTileSize - 1) / kTileSize);

  int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, tiles.total);
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  auto work = [&](bool caller) {
    const unsigned mode = SetRenderFloatMode();
    for (int tile = next++; tile < tiles.total; tile = next++) {
      RenderTile(sv, tiles, tile, n, bitmap);
      const int finished = ++done;
      if (caller && options.progress) options.progress(finished, tiles.total);
    }
    RestoreFloatMode(mode);
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) {
    try {
      workers.emplace_back(work, false);
    } catch (const std::system_error&) {
      break;  // the threads that started share the tiles
    }
  }
  work(true);
  for (std::thread& w : workers) w.join();
  if (options.progress) options.progress(tiles.total, tiles.total);
  return true;
}
