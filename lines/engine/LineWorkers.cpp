/*
 * Shares a loop's chunks between the caller's thread and workers started on first need. ForRange
 * publishes the loop under the mutex and bumps generation_ to wake the workers. Every thread then
 * pulls chunks from next_ in RunChunks until count_ is reached. Each worker then decrements busy_,
 * and ForRange waits on done_ for zero before clearing body_.
 */
#include "lines/engine/LineWorkers.h"

#include <algorithm>
#include <exception>

namespace {

int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when unknown; the clamp turns that into 1.
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

}  // namespace

LineWorkers::LineWorkers(int threads) : threads_(threads > 0 ? threads : DefaultThreads()) {}

LineWorkers::~LineWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void LineWorkers::Start() {
  // A thread the system refuses leaves its share to the threads that did start (at the least the caller's).
  try {
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::exception&) {
  }
  // If no worker starts, threads_ becomes 1, so later loops run inline and Start is never retried.
  threads_ = static_cast<int>(workers_.size()) + 1;
}

void LineWorkers::ForRange(std::size_t count, std::size_t grain,
                           const std::function<void(std::size_t, std::size_t)>& body) {
  grain = std::max<std::size_t>(grain, 1);
  if (threads_ > 1 && count > grain && workers_.empty()) Start();
  if (threads_ <= 1 || count <= grain) {
    for (std::size_t b = 0; b < count; b += grain) body(b, std::min(b + grain, count));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = &body;
    count_ = count;
    grain_ = grain;
    next_ = 0;
    // Every worker wakes on the new generation and reports back, even when no chunk is left for
    // it.
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  RunChunks();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  body_ = nullptr;
}

void LineWorkers::RunChunks() {
  for (;;) {
    std::size_t begin, end;
    const std::function<void(std::size_t, std::size_t)>* body;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= count_) return;
      begin = next_;
      // With count 10 and grain 4, chunks are [0,4), [4,8), [8,10).
      end = std::min(begin + grain_, count_);
      next_ = end;
      body = body_;
    }
    (*body)(begin, end);
  }
}

void LineWorkers::WorkerLoop() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing against seen keeps a worker from rerunning a loop it already finished.
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    RunChunks();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
}
