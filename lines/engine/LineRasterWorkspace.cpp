/*
 * Keeps one LineRasterWorkspace for the process behind a mutex. A lease takes it with try_lock, so
 * a second draw never waits but gets null, and it gives the workspace back when destroyed. Prepare
 * reuses the buffers while the bitmap size, oversampling and anti-alias size stay the same, and
 * reallocates them otherwise.
 */
#include "lines/engine/LineRasterWorkspace.h"

#include <mutex>

#include "core/LibStatic.h"
#include "host/sdk/Bitmap.h"

namespace {

struct SharedWorkspace {
  std::mutex taken;
  LineRasterWorkspace workspace;
};

constinit LibStatic<SharedWorkspace> theSharedWorkspace;

}  // namespace

void ConstructRasterWorkspaceStatics() {
  theSharedWorkspace.Construct("line raster workspace");
}

RasterWorkspaceLease::RasterWorkspaceLease() {
  SharedWorkspace* shared = theSharedWorkspace.get();
  // try_lock, not lock, so that a draw within a draw on the same thread gets null instead of
  // waiting on itself.
  if (shared && shared->taken.try_lock()) held_ = &shared->workspace;
}

RasterWorkspaceLease::~RasterWorkspaceLease() {
  if (held_) theSharedWorkspace->taken.unlock();
}

bool LineRasterWorkspace::Prepare(const Bitmap* bitmap, int overSampling, float antiAliasSize) {
  if (!tiles.Init()) return false;
  if (!bitmap) return true;
  const int w = bitmap->Width(), h = bitmap->Height();
  // Anti-alias sizes must match exactly; width_ 0 marks buffers never sized or freed after a
  // failure, and those are never reused.
  const bool same = width_ > 0 && w == width_ && h == height_ && overSampling == overSampling_ &&
                    antiAliasSize == antiAliasSize_;
  if (same) {
    canvas.ResetSpans();
    fragments.Reset();
    return true;
  }
  // Width is zeroed before allocating, so a failed allocation leaves the workspace unsized and the
  // next Prepare allocates again.
  width_ = 0;
  if (!canvas.Allocate(w, h, overSampling, antiAliasSize) || !fragments.Allocate(w, h)) {
    canvas.Free();
    fragments.Free();
    return false;
  }
  width_ = w;
  height_ = h;
  overSampling_ = overSampling;
  antiAliasSize_ = antiAliasSize;
  return true;
}
