/*
 * ForRange claims the pool through busy_, publishes the loop under mutex_ with a new generation_,
 * wakes the workers and takes ranges itself. It then waits until active_ falls to zero, closes the
 * loop and rethrows the first error.
 */
#include "core/util/WorkerPool.h"

#include <algorithm>

int HardwareThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

WorkerPool::WorkerPool(int threads)
    : threads_(threads > 0 ? threads : std::min(HardwareThreads(), kDefaultMaxThreads)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Start() {
  // A thread the system refuses leaves its share to the threads that did start (at the least the caller's).
  try {
    for (int i = 1; i < threads_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::exception&) {
  }
}

void WorkerPool::ForRange(std::size_t count, std::size_t grain,
                          const std::function<void(std::size_t, std::size_t)>& body) {
  grain = std::max<std::size_t>(grain, 1);
  bool idle = false;
  // The exchange fails while another loop holds busy_, so a nested or concurrent loop runs here
  // alone.
  const bool share = threads_ > 1 && count > grain && busy_.compare_exchange_strong(idle, true);
  if (!share) {
    for (std::size_t b = 0; b < count; b += grain) body(b, std::min(b + grain, count));
    return;
  }
  if (workers_.empty()) Start();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = &body;
    count_ = count;
    grain_ = grain;
    next_.store(0);
    error_ = nullptr;
    open_ = true;
    ++generation_;
  }
  wake_.notify_all();
  RunRanges();
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A joined worker still reads body_ and count_, so they are cleared only after every joined
    // worker has left. open_ goes false under the same lock, keeping latecomers out.
    left_.wait(lock, [this] { return active_ == 0; });
    open_ = false;
    body_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  busy_.store(false);
  if (error) std::rethrow_exception(error);
}

void WorkerPool::RunRanges() {
  for (;;) {
    // begin may pass count_: with count 10 and grain 4 the claims are 0, 4, 8, then 12, which ends
    // the loop.
    const std::size_t begin = next_.fetch_add(grain_);
    if (begin >= count_) return;
    try {
      (*body_)(begin, std::min(begin + grain_, count_));
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      // Pushes later claims to count_ or beyond, so every thread stops taking ranges.
      next_.store(count_);
    }
  }
}

void WorkerPool::WorkerLoop() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing with seen keeps a worker out of a loop it has already finished.
      wake_.wait(lock, [&] { return stop_ || (open_ && generation_ != seen); });
      if (stop_) return;
      seen = generation_;
      ++active_;
    }
    RunRanges();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--active_ == 0) left_.notify_one();
    }
  }
}
