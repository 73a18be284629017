#pragma once
// The renderer's core operation: one view of a built frame shaded into a bitmap. A frame's picture is one call
// with the frame's camera view; other views of the same frame (maps built from inside the frame) are further
// calls with views of their own.
//
// Each pixel is covered by n x n samples on a regular grid; each sample's camera ray finds its closest hit, whose
// material (the frame's default material where the node has none) shades it on a SampleContext; the pixel is
// the average of its samples. A sample that hits nothing adds nothing: the bitmap holds colour premultiplied by
// coverage, and alpha 0 where nothing was hit. A shaded sample adds its premultiplied colour and an alpha of
// 1 - mean(transparency).
//
// The image is cut into tiles that the calling thread and threads - 1 worker threads take in turn. Every thread
// shades with the same floating-point mode (set in one place, SetRenderFloatMode), and a sample depends on
// nothing but the frame and its own position, so the image is the same for any number of threads. No material
// is updated here: the frame's update pass must have run.

#include <functional>

#include "host/app/RenderFrame.h"
#include "host/sdk/Bitmap.h"

struct RenderOptions {
  int samples = 1;  // n: n x n samples per pixel, 1 to kMaxSamples
  int threads = 0;  // 0: one per core
  // Called on the calling thread as tiles finish: tiles done, tiles in all. Empty: no progress.
  std::function<void(int done, int total)> progress;

  static constexpr int kMaxSamples = 16;
};

// Flush-to-zero and denormals-are-zero on, rounding to nearest: the mode every shading thread uses. Returns the
// mode it replaced, for RestoreFloatMode.
unsigned SetRenderFloatMode();
void RestoreFloatMode(unsigned mode);

class Renderer {
 public:
  // Shades view of frame into bitmap, which is made the view's size. False (bitmap unspecified) when the view has
  // no size the bitmap can take or the options are out of range.
  static bool Render(const RenderFrame& frame, const RenderView& view, Bitmap& bitmap, const RenderOptions& options);

  static constexpr int kTileSize = 32;
};
