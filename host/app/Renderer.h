#pragma once
// The renderer's core operation: one view of a built frame shaded into a bitmap. A frame's picture is one call
// with the frame's camera view; other views of the same frame (maps built from inside the frame) are further
// calls with views of their own.
//
// Each pixel is covered by n x n samples on a regular grid; each sample's camera ray finds its closest hit (faces
// of one-sided materials only from their front, RayScene; the whole view axis in a parallel view without
// clipping, SampleView::CameraRay), whose
// material (the frame's default material where the node has none) shades it on a SampleContext; the pixel is
// the average of its samples. A sample that hits nothing adds nothing: the bitmap holds colour premultiplied by
// coverage, and alpha 0 where nothing was hit.
//
// A sample's road: where the hit's material requires transparency (MTLREQ_TRANSP for the face's material id) and
// lets something through (out.t), the ray goes on behind the surface, up to kMaxDepth surfaces, and the sample is
// c1 + t1 x (c2 + t2 x (...)); what lies behind the last surface (nothing, or more than kMaxDepth surfaces) adds
// nothing. A material without that requirement ends the ray: its out.c is the colour. The sample's alpha is
// 1 - mean(t1 x t2 x ...), the share of the background that would show through. Before it is added, each
// surface's (c, t) passes the view's atmosphere over the stretch of the ray in front of it (from the eye or the
// surface before), unless its node does not want atmospherics or its material asks for none (MTLREQ_NOATMOS).
// Render elements take the values the first surface's material wrote into out.elementVals.
//
// The image is cut into tiles that the calling thread and threads - 1 worker threads take in turn. Every thread
// shades with the same floating-point mode (set in one place, SetRenderFloatMode), and a sample depends on
// nothing but the frame and its own position, so the image is the same for any number of threads. No material
// is updated here: the frame's update pass must have run.

#include <functional>
#include <vector>

#include "host/app/RenderFrame.h"
#include "host/sdk/Bitmap.h"

// Takes the pixels of a render element's image tile by tile as the shading finishes them, in place of a bitmap, and
// may have work to do with them (a file to encode) that the shading threads share. Every call may come from any
// shading thread at any time.
class ElementTileSink {
 public:
  virtual ~ElementTileSink() = default;
  // Takes the w x h pixels (row after row) of the rectangle at x0, y0, each the average of its samples; every pixel
  // of the image comes once, in rectangles apart, unless the render is aborted, after which some never come. False,
  // taking nothing, while the sink holds all it may: Work by any thread makes room.
  virtual bool TakeTile(int x0, int y0, int w, int h, const Color64* pixels) = 0;
  // Does the sink's pending work that no other thread is doing; false when there was none.
  virtual bool Work() = 0;
  // Waits until the tile at row y0 that TakeTile refused may be given again (or the sink gave up or was abandoned).
  // Only after a Work of every sink found nothing to do, so that the work that makes room is under way.
  virtual void WaitForRoom(int y0) = 0;
  // The render stops before every pixel came (it was aborted): nothing waits any more, and tiles are refused no more.
  virtual void Abandon() = 0;
};

struct RenderOptions {
  int samples = 1;  // n: n x n samples per pixel, 1 to kMaxSamples
  int threads = 0;  // 0: one per core
  // Called on the calling thread as tiles finish: tiles done, tiles in all. Empty: no progress.
  std::function<void(int done, int total)> progress;
  // Asked by every shading thread before each pixel (so it must be safe to call from any thread, and cheap); once
  // it answers true no further pixel is shaded and the pixels not shaded keep what the bitmaps held.
  std::function<bool()> checkAbort;
  // The images of the view's render elements: entry j (element j of the view's list) gets, per pixel, the
  // average over the pixel's samples of what the first surface's material wrote into out.elementVals[j] (a
  // sample that hits nothing adds nothing). Entries that are null, lie beyond the list or the slots a sample
  // carries (N_MAX_RENDER_ELEMENTS), or whose size is not the view's are not written. The pixels go in through
  // StorePixel, so an image kept at 8 bits stays so.
  std::vector<Bitmap*> elementBitmaps;
  // Entry j takes element j's pixels where elementBitmaps has no bitmap for it, by the same rules, tile by tile.
  std::vector<ElementTileSink*> elementStreams;

  static constexpr int kMaxSamples = 16;
};

// Flush-to-zero and denormals-are-zero on, rounding to nearest: the mode every shading thread uses. Returns the
// mode it replaced, for RestoreFloatMode.
unsigned SetRenderFloatMode();
void RestoreFloatMode(unsigned mode);

class Renderer {
 public:
  // Shades view of frame into bitmap, which is made the view's size. False (bitmap unspecified) when the view has
  // no size the bitmap can take, the options are out of range or the threads' tiles of streamed elements cannot be
  // had.
  static bool Render(const RenderFrame& frame, const RenderView& view, Bitmap& bitmap, const RenderOptions& options);

  static constexpr int kTileSize = 32;
  static constexpr int kMaxDepth = 8;  // surfaces one camera ray passes through
};
