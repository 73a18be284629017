#pragma once
// MotionCache: during a render, answers per render instance of the frame in progress whether it moved since the
// frame in which it was last examined, and in how many frames of this render it has stood still. Hatching strokes
// and lines keep their random pattern while their object stands still and change it when it moves.
//
// An instance has moved when a vertex of its mesh, taken to world space, differs from the position stored at its
// last examination by more than 1e-6 times its bounding radius in some coordinate, when its vertex count changed,
// or when it has no mesh. Deforming in place is moving. The still count grows by one for every frame in which the
// instance was examined and had not moved; a move leaves it as it was. In the first frame of a render (and the
// first frame after the number of instances changed) every examined instance answers "not moved" with count 0.
//
// Instances are examined lazily, at the first query of a frame, so one nobody asks about keeps the positions of
// the last frame in which it was examined. They are known by their index in the frame's instance list: a host that
// reorders the instances between frames without changing their number makes the cache compare one object with
// another's positions (a wrong answer, never a fault).
//
// The cache follows the render through the host's notifications, which it registers while it exists: render start
// marks the first frame, frame start sizes the cache for the frame's context (BeginFrame), frame end closes the
// frame, render end frees everything. Between frames every query answers false or 0.
//
// Threads: the notifications and BeginFrame run on the host's main thread while nobody queries; queries come from
// the render threads while they shade, and from the main thread at frame start. Each instance is examined at most
// once per frame, however many threads ask at once, and every asker gets the same answer.

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/sdk/Notify.h"
#include "host/sdk/Point.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/win/Sync.h"

class MotionCache {
 public:
  MotionCache();   // registers the render notifications
  ~MotionCache();  // unregisters them and frees everything
  MotionCache(const MotionCache&) = delete;
  MotionCache& operator=(const MotionCache&) = delete;

  // Sizes the cache for the frame of context. Only the first call of a frame does anything: the frame-start
  // notification calls it, and so may a frame-start handler of the cache's users that runs before it. A null
  // context does nothing.
  void BeginFrame(RenderGlobalContext* context);

  // Whether instance i moved; false outside 0..instances-1 and when no frame is in progress.
  bool HasMoved(int i);
  // In how many frames instance i stood still; 0 outside 0..instances-1 and when no frame is in progress.
  std::uint32_t StillFrameCount(int i);

 private:
  struct MotionRecord {
    std::int64_t vertexCount = 0;
    std::unique_ptr<Point3[]> positions;  // world space; null until the instance was first examined
  };

  // A bit per instance that queries test without a lock. Allocation never throws.
  class Bits {
   public:
    bool Resize(int n);  // all clear; false (and empty) when the words cannot be allocated
    void Free();
    void ClearAll();
    bool Test(int i, std::memory_order order) const {
      return (words_[i >> 6].load(order) >> (i & 63) & 1u) != 0;
    }
    void Set(int i, std::memory_order order) { words_[i >> 6].fetch_or(std::uint64_t{1} << (i & 63), order); }
    void Clear(int i) { words_[i >> 6].fetch_and(~(std::uint64_t{1} << (i & 63)), std::memory_order_relaxed); }

   private:
    std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
    int numWords_ = 0;
  };

  static void OnNotify(void* param, NotifyInfo* info);
  void ReleaseAll();
  // True once instance i has been examined in the frame in progress; false when there is none or i is outside.
  bool EnsureExamined(int i);
  // Compares instance i with its record and stores its positions; true when it moved.
  static bool CompareAndStore(MotionRecord& record, const RenderInstance& instance);

  std::unique_ptr<MotionRecord[]> records_;
  std::unique_ptr<std::uint32_t[]> stillCounts_;
  std::atomic<int> instanceCount_{0};
  std::atomic<RenderGlobalContext*> frameContext_{nullptr};
  std::atomic<bool> firstFrame_{true};
  Bits moved_;
  Bits evaluated_;
  CRITICAL_SECTION evaluationLock_;  // around the examination of one instance
  CRITICAL_SECTION frameLock_;       // around the sizing for a frame; never held together with evaluationLock_
};

// The library's motion cache, which the plug-in's code queries. The library's static construction creates it and
// installs it here (and takes it out before destroying it); null outside that span.
MotionCache* GetMotionCache();
void SetMotionCache(MotionCache* cache);
