#pragma once
// FragmentBuffer: the resolved layers of one side of a draw, per image pixel, until they are composited over the
// image. Every draw brush (and each of its repeats) pushes one layer from the brush canvas; Composite then sorts
// each pixel's fragments by kind and depth and lays them over the bitmap with each layer's blend mode.
//
// Order at a pixel: larger keys first, and within a key farther fragments first, so outlines (key 2) end on top of
// every other kind and, within a kind, nearer lines over farther ones. Fragments of consecutive layers of one draw
// brush (its repeats share its blend-mode reference) take one colour averaged over all of them; each layer still
// covers with its own largest coverage.
//
// Owned by one draw call on one thread; compositing may share the image's rows with worker threads.

#include <cstdint>
#include <vector>

#include "host/sdk/Bitmap.h"
#include "lines/engine/PixelFragmentBuffer.h"

class BrushCanvas;
class WorkerPool;

class FragmentBuffer {
 public:
  FragmentBuffer() = default;
  ~FragmentBuffer();
  FragmentBuffer(const FragmentBuffer&) = delete;
  FragmentBuffer& operator=(const FragmentBuffer&) = delete;

  // Sizes the buffer for an image of width x height. False when memory fails (everything freed).
  bool Allocate(int width, int height);
  void Free();
  // Empties the fragments and the layer list: the start of a side.
  void Reset();
  // Appends a layer whose blend mode (a position 0..15 of the blend-mode list) is read from blendMode when
  // compositing, and resolves the canvas's layer into it.
  void PushLayer(BrushCanvas& canvas, const std::int32_t* blendMode);
  // Lays the fragments over bitmap (premultiplied colour); pixels without fragments keep their value.
  void Composite(Bitmap& bitmap);
  // Threads that composite the image's rows (null: the caller's alone). The result is the same for any number.
  void SetWorkers(WorkerPool* workers) { workers_ = workers; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int NumLayers() const { return static_cast<int>(layers_.size()); }
  PixelFragmentBuffer<LayerFragment>& Store() { return store_; }

 private:
  // One range of rows' scratch: a bitmap row and one pixel's fragments.
  struct CompositeSlot {
    std::vector<Color64> row;
    std::vector<const LayerFragment*> px;
  };
  static constexpr std::size_t kCompositeRowsPerRange = 8;
  void CompositeRow(Bitmap& bitmap, int y, int x0, int x1, CompositeSlot& slot) const;
  void CompositePixel(Color64& pixel, std::int32_t head, std::vector<const LayerFragment*>& px) const;

  WorkerPool* workers_ = nullptr;
  std::vector<const std::int32_t*> layers_;
  PixelFragmentBuffer<LayerFragment> store_;
  int width_ = 0;
  int height_ = 0;
  std::vector<CompositeSlot> slots_;  // one per range of rows, reused
};
