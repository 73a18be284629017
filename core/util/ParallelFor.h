#pragma once
// ParallelFor: runs task(0) .. task(count - 1) on up to `threads` threads (the caller is one of them) and returns
// when all are done. Tasks are handed out one at a time in index order, so callers that write each task's result
// into its own slot and merge the slots in index order get the same answer for any thread count.
//
// threads <= 0 means one per hardware thread. The first exception a task throws is rethrown in the caller after
// every thread has stopped; tasks not yet started are then skipped.

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

inline int HardwareThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

template <class Task>
void ParallelFor(int count, int threads, Task&& task) {
  if (count <= 0) return;
  if (threads <= 0) threads = HardwareThreads();
  threads = std::min(threads, count);
  if (threads == 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }

  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorLock;
  auto work = [&] {
    for (int i = next.fetch_add(1); i < count && !failed.load(); i = next.fetch_add(1)) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> guard(errorLock);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  try {
    for (int k = 1; k < threads; ++k) pool.emplace_back(work);
  } catch (...) {
    // Fewer threads than asked for: the ones that started and the caller share the work.
  }
  work();
  for (std::thread& th : pool) th.join();
  if (error) std::rethrow_exception(error);
}
