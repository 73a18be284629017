#pragma once
// WorkerPool: threads that share loops of independent work. A loop over [0, count) is cut into ranges of at most
// `grain` elements, handed out in index order to the calling thread and the workers; every element is handled exactly
// once. A body that writes only what belongs to its elements (or to its range's own slot, merged in index order once
// the loop returns) gives the same result for any number of threads.
//
// The workers start on the first loop large enough to share, sleep between loops and end with the pool. A loop
// returns as soon as its ranges are done: a worker that wakes too late for it stays out of it, so a loaded machine
// costs a loop only the threads that actually ran.
//
// One loop runs at a time. A loop started while another runs (from another thread, or from inside a body) runs on
// its caller's thread alone. The first exception a body throws is rethrown in the caller once every thread has left
// the loop; the ranges not yet handed out are then skipped.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // The most threads a default pool takes.
  static constexpr int kDefaultMaxThreads = 16;

  // threads: how many threads share a loop, the caller's included (<= 0: one per hardware thread, at most
  // kDefaultMaxThreads).
  explicit WorkerPool(int threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Threads() const { return threads_; }

  // Calls body(begin, end) for consecutive ranges of at most grain elements that together cover [0, count) and
  // returns when every range is done. A loop of at most grain elements runs on the caller's thread alone.
  void ForRange(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

  // task(0) .. task(count - 1), one task per range.
  template <class Task>
  void ForEach(int count, Task&& task) {
    if (count <= 0) return;
    ForRange(static_cast<std::size_t>(count), 1, [&task](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) task(static_cast<int>(i));
    });
  }

 private:
  void Start();
  void WorkerLoop();
  // Takes ranges of the running loop until none is left.
  void RunRanges();

  const int threads_;
  std::vector<std::thread> workers_;  // started by the first shared loop, under busy_
  std::atomic<bool> busy_{false};  // a loop is running

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable left_;
  bool stop_ = false;
  bool open_ = false;  // workers may still join the running loop
  unsigned long generation_ = 0;
  int active_ = 0;  // workers in the running loop
  std::exception_ptr error_;

  // The running loop, set before it opens.
  const std::function<void(std::size_t, std::size_t)>* body_ = nullptr;
  std::size_t count_ = 0;
  std::size_t grain_ = 1;
  std::atomic<std::size_t> next_{0};  // the first element not yet handed out
};

// The number of hardware threads (at least 1).
int HardwareThreads();
