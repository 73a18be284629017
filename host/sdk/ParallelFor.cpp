#include "host/sdk/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

std::atomic<int> gThreads{0};

}  // namespace

int BuildThreads() {
  const int set = gThreads.load(std::memory_order_relaxed);
  if (set > 0) return set;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void SetBuildThreads(int threads) { gThreads.store(std::max(0, threads), std::memory_order_relaxed); }

void ParallelFor(std::size_t n, std::size_t minPerThread, const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  const std::size_t most = minPerThread > 0 ? std::max<std::size_t>(1, n / minPerThread) : n;
  // Work too small to share is done at once: asking how many processors there are reads a file each time, which
  // costs more than a small mesh's whole loop.
  if (most <= 1) {
    body(0, n);
    return;
  }
  const std::size_t ranges = std::min<std::size_t>(static_cast<std::size_t>(BuildThreads()), most);
  if (ranges <= 1) {
    body(0, n);
    return;
  }
  auto range = [&](std::size_t r) { return std::make_pair(n * r / ranges, n * (r + 1) / ranges); };
  // A range that throws hands its exception to the caller, once every thread is done.
  std::vector<std::exception_ptr> failures(ranges);
  // The workers compute in the caller's floating-point mode, so that no result depends on which thread made it.
#if defined(__SSE2__)
  const unsigned mode = _mm_getcsr();
#endif
  auto run = [&](std::size_t r) {
#if defined(__SSE2__)
    _mm_setcsr(mode);
#endif
    try {
      body(range(r).first, range(r).second);
    } catch (...) {
      failures[r] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(ranges - 1);
  std::size_t started = 1;
  for (; started < ranges; ++started) {
    try {
      workers.emplace_back(run, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  run(0);
  // Ranges no thread could be started for.
  for (std::size_t r = started; r < ranges; ++r) run(r);
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

bool ParallelFor(std::size_t n, std::size_t minPerThread, const std::function<void(std::size_t, std::size_t)>& body,
                 const std::function<bool()>& stop, std::size_t piece) {
  if (!stop) {
    ParallelFor(n, minPerThread, body);
    return true;
  }
  piece = std::max<std::size_t>(1, piece);
  std::atomic<bool> stopped{false};
  ParallelFor(n, minPerThread, [&](std::size_t begin, std::size_t end) {
    for (std::size_t at = begin; at < end; at += std::min(piece, end - at)) {
      if (stopped.load(std::memory_order_relaxed)) return;
      if (stop()) {
        stopped.store(true, std::memory_order_relaxed);
        return;
      }
      body(at, at + std::min(piece, end - at));
    }
  });
  return !stopped.load();
}
