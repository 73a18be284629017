#pragma once
// LineWorkers: the threads that share the line engine's per-element loops (vertices, faces, buckets). A loop is
// cut into chunks that the calling thread and the workers take in any order; every element is handled exactly
// once and writes only what belongs to it, so the result is the same for any number of threads and any order.
//
// The workers start on the first loop large enough to share and wait between loops; they end with the object.
// One loop runs at a time (the line pipeline runs on one thread), and a loop's body must not throw.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LineWorkers {
 public:
  // threads: how many threads share a loop, the caller's included (0: one per core, at most 8).
  explicit LineWorkers(int threads = 0);
  ~LineWorkers();
  LineWorkers(const LineWorkers&) = delete;
  LineWorkers& operator=(const LineWorkers&) = delete;

  int Threads() const { return threads_; }
  // Calls body(begin, end) for consecutive ranges of at most grain elements that together cover [0, count), and
  // returns when every range is done. A loop of at most grain elements runs on the caller's thread alone.
  void ForRange(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

 private:
  void Start();
  void WorkerLoop();
  void RunChunks();

  int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stop_ = false;
  unsigned long generation_ = 0;
  int busy_ = 0;  // workers still in the current loop
  // The current loop, set under the mutex before the workers are woken.
  const std::function<void(std::size_t, std::size_t)>* body_ = nullptr;
  std::size_t count_ = 0;
  std::size_t grain_ = 1;
  std::size_t next_ = 0;  // the first element no thread has taken yet, under the mutex
};
