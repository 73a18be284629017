#include "core/util/MotionCache.h"

#include <new>

#include "core/util/CritSectLock.h"
#include "host/sdk/Mesh.h"

namespace {

constexpr int kNotifications[] = {NOTIFY_PRE_RENDER, NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME,
                                  NOTIFY_POST_RENDER};

// Positions closer than this fraction of the bounding radius count as unchanged: transforming the same vertex by
// an equal matrix gives the same float, but a matrix rebuilt from the same animation may differ in its last bits.
constexpr float kMoveTolerance = 1e-6f;

std::atomic<MotionCache*> gMotionCache{nullptr};

}  // namespace

MotionCache* GetMotionCache() { return gMotionCache.load(std::memory_order_acquire); }
void SetMotionCache(MotionCache* cache) { gMotionCache.store(cache, std::memory_order_release); }

// ---- Bits ----

bool MotionCache::Bits::Resize(int n) {
  Free();
  const int words = (n + 63) / 64;
  if (words <= 0) return true;
  words_.reset(new (std::nothrow) std::atomic<std::uint64_t>[static_cast<size_t>(words)]);
  if (!words_) return false;
  numWords_ = words;
  ClearAll();
  return true;
}

void MotionCache::Bits::Free() {
  words_.reset();
  numWords_ = 0;
}

void MotionCache::Bits::ClearAll() {
  for (int w = 0; w < numWords_; ++w) words_[w].store(0, std::memory_order_relaxed);
}

// ---- MotionCache ----

MotionCache::MotionCache() {
  InitializeCriticalSection(&evaluationLock_);
  InitializeCriticalSection(&frameLock_);
  for (int code : kNotifications) RegisterNotification(OnNotify, this, code);
}

MotionCache::~MotionCache() {
  for (int code : kNotifications) UnRegisterNotification(OnNotify, this, code);
  MotionCache* self = this;
  gMotionCache.compare_exchange_strong(self, nullptr);  // never leave the accessor pointing at a dead cache
  ReleaseAll();
  DeleteCriticalSection(&frameLock_);
  DeleteCriticalSection(&evaluationLock_);
}

void MotionCache::OnNotify(void* param, NotifyInfo* info) {
  auto* cache = static_cast<MotionCache*>(param);
  if (!cache || !info) return;
  switch (info->intcode) {
    case NOTIFY_PRE_RENDER:
      // A render that ended without its last frame end leaves no stale frame behind.
      cache->frameContext_.store(nullptr, std::memory_order_release);
      cache->firstFrame_.store(true, std::memory_order_relaxed);
      break;
    case NOTIFY_PRE_RENDERFRAME:
      cache->BeginFrame(static_cast<RenderGlobalContext*>(info->callParam));
      break;
    case NOTIFY_POST_RENDERFRAME:
      // No query runs between frames, so no lock.
      cache->frameContext_.store(nullptr, std::memory_order_release);
      cache->firstFrame_.store(false, std::memory_order_relaxed);
      break;
    case NOTIFY_POST_RENDER: {
      CritSectLock lock(&cache->frameLock_);
      cache->frameContext_.store(nullptr, std::memory_order_release);
      cache->ReleaseAll();
      break;
    }
    default:
      break;
  }
}

void MotionCache::ReleaseAll() {
  records_.reset();
  stillCounts_.reset();
  moved_.Free();
  evaluated_.Free();
  instanceCount_.store(0, std::memory_order_release);
  firstFrame_.store(true, std::memory_order_relaxed);
}

void MotionCache::BeginFrame(RenderGlobalContext* context) {
  if (!context) return;
  CritSectLock lock(&frameLock_);
  if (frameContext_.load(std::memory_order_acquire)) return;
  const int n = context->NumRenderInstances();
  if (n != instanceCount_.load(std::memory_order_relaxed)) ReleaseAll();
  if (n > 0 && !records_) {
    records_.reset(new (std::nothrow) MotionRecord[static_cast<size_t>(n)]);
    stillCounts_.reset(new (std::nothrow) std::uint32_t[static_cast<size_t>(n)]());
    if (!records_ || !stillCounts_ || !moved_.Resize(n) || !evaluated_.Resize(n)) {
      // Every query of this frame answers false or 0; the next frame tries again.
      ReleaseAll();
      frameContext_.store(context, std::memory_order_release);
      return;
    }
  }
  instanceCount_.store(n, std::memory_order_relaxed);
  moved_.ClearAll();
  evaluated_.ClearAll();
  // Published last: a query that sees the context sees the cache sized for it.
  frameContext_.store(context, std::memory_order_release);
}

bool MotionCache::EnsureExamined(int i) {
  RenderGlobalContext* context = frameContext_.load(std::memory_order_acquire);
  if (!context || i < 0 || i >= instanceCount_.load(std::memory_order_relaxed)) return false;
  // Tested without the lock first: once an instance is examined, queries only read. The acquire pairs with the
  // release below, so the moved bit and still count written before it are seen.
  if (evaluated_.Test(i, std::memory_order_acquire)) return true;

  CritSectLock lock(&evaluationLock_);
  if (evaluated_.Test(i, std::memory_order_relaxed)) return true;
  const RenderInstance* instance = context->GetRenderInstance(i);
  const bool moved = instance && CompareAndStore(records_[i], *instance);  // a missing instance stands still
  if (firstFrame_.load(std::memory_order_relaxed)) {
    moved_.Clear(i);
    stillCounts_[i] = 0;
  } else if (moved) {
    moved_.Set(i, std::memory_order_relaxed);
  } else {
    ++stillCounts_[i];
  }
  evaluated_.Set(i, std::memory_order_release);
  return true;
}

bool MotionCache::CompareAndStore(MotionRecord& record, const RenderInstance& instance) {
  const Mesh* mesh = instance.mesh;
  if (!mesh) return true;
  const int n = mesh->getNumVerts();
  if (n != record.vertexCount) record.positions.reset();
  bool moved = false;
  if (!record.positions) {
    record.positions.reset(new (std::nothrow) Point3[static_cast<size_t>(n)]);
    // Without room for the positions the record stays empty and the instance counts as moved.
    if (!record.positions) return true;
    record.vertexCount = n;
    moved = true;
  }
  const float eps = kMoveTolerance * instance.radius;
  Point3* stored = record.positions.get();
  for (int j = 0; j < n; ++j) {
    const Point3 p = instance.objToWorld.PointTransform(mesh->getVert(j));
    // After the first difference the rest are only stored, so the record holds this frame's positions.
    if (!moved && !p.Equals(stored[j], eps)) moved = true;
    stored[j] = p;
  }
  return moved;
}

bool MotionCache::HasMoved(int i) { return EnsureExamined(i) && moved_.Test(i, std::memory_order_relaxed); }

std::uint32_t MotionCache::StillFrameCount(int i) { return EnsureExamined(i) ? stillCounts_[i] : 0; }
