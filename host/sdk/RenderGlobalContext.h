#pragma once
// RenderGlobalContext: what a render shares with plug-ins for one frame (or one map build inside it). It is a
// copyable value: the frame owns the render instances, and every copy of the context points at the same list, so
// a copy must not be used after the frame that made it. The renderer passes the context of the frame in progress
// with the frame-start and frame-end notifications.

#include <cstddef>
#include <span>

#include "host/sdk/RenderInstance.h"

class RenderGlobalContext {
 public:
  RenderGlobalContext() = default;

  // Points the context at the frame's instances (the list is not copied).
  void SetRenderInstances(std::span<RenderInstance* const> instances) { instances_ = instances; }

  int NumRenderInstances() const { return static_cast<int>(instances_.size()); }
  // Instance i of the frame, or null outside 0..NumRenderInstances()-1 (an entry of the list may be null, too).
  RenderInstance* GetRenderInstance(int i) const {
    return i >= 0 && i < NumRenderInstances() ? instances_[static_cast<std::size_t>(i)] : nullptr;
  }

 private:
  std::span<RenderInstance* const> instances_;
};
