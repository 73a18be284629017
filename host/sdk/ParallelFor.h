#pragma once
// The host's builders (normals, render instances) split their loops over threads with ParallelFor: [0, n) is cut
// into contiguous ranges, each run by one thread (the calling one among them), and the call returns when every
// range is done. A loop body that writes nothing but the outputs of its own indices therefore gives the same result
// for any number of threads.
//
// How many threads the builders use is one setting of the process (0: one per core, the default); set it before a
// build, not while one runs on another thread.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

// The threads a ParallelFor uses at most (at least 1).
int BuildThreads();
void SetBuildThreads(int threads);

// Runs body(begin, end) over ranges that together cover [0, n) once, giving each thread at least minPerThread
// indices (so that small loops stay on the calling thread). Ranges a thread cannot be started for run on the calling
// thread.
void ParallelFor(std::size_t n, std::size_t minPerThread, const std::function<void(std::size_t, std::size_t)>& body);

// Indices a stoppable ParallelFor runs between two askings of its stop: a few milliseconds of a builder's work.
inline constexpr std::size_t kStopPiece = 1 << 16;
// The same, each thread's range run in pieces of at most `piece` indices, asking stop (from any of the threads)
// before each: once it answers true, no further piece begins. True when every piece ran; false leaves the outputs of
// the skipped pieces unwritten. Without a stop, the plain ParallelFor.
bool ParallelFor(std::size_t n, std::size_t minPerThread, const std::function<void(std::size_t, std::size_t)>& body,
                 const std::function<bool()>& stop, std::size_t piece = kStopPiece);

// Makes v hold n value-initialised elements, kStopPiece at a time, asking stop before each piece: filling a vector of
// millions of points takes a noticeable time of its own (most of it the first touch of its memory). False when the
// stop answered yes; v then holds fewer. Without a stop, one resize.
template <class T>
bool ResizeStoppable(std::vector<T>& v, std::size_t n, const std::function<bool()>& stop) {
  if (!stop) {
    v.resize(n);
    return true;
  }
  v.reserve(n);
  while (v.size() < n) {
    if (stop()) return false;
    v.resize(v.size() + std::min(kStopPiece, n - v.size()));
  }
  v.resize(n);
  return true;
}
