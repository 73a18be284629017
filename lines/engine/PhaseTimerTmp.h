/*
 * Times a scope: a PhaseTimerTmp records wall-clock time, process CPU time and the hardware cycle
 * and instruction counters when it is built and, if the KPHASE environment variable is set, prints
 * their differences to stderr when it is destroyed, with the counters in millions. Eight global
 * counters bumped through CNT are printed the same way when the program's static objects are
 * destroyed.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <unistd.h>
inline double ProcCpuMsTmp() { rusage u{}; getrusage(RUSAGE_SELF, &u); return 1e3 * (u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-3 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec); }
/* Opens a hardware counter for the calling thread on any CPU, counting user space only; -1 when
   the system refuses, and PerfReadTmp turns that into readings of 0. */
inline int PerfFdTmp(unsigned long long config) {
  perf_event_attr a; std::memset(&a, 0, sizeof a); a.type = PERF_TYPE_HARDWARE; a.size = sizeof a; a.config = config; a.exclude_kernel = 1; a.exclude_hv = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
}
inline long long PerfReadTmp(int fd) { long long v = 0; if (fd >= 0 && read(fd, &v, sizeof v) != sizeof v) v = 0; return v; }
inline int gCycFd = PerfFdTmp(PERF_COUNT_HW_CPU_CYCLES);
inline int gInsFd = PerfFdTmp(PERF_COUNT_HW_INSTRUCTIONS);
struct PhaseTimerTmp {
  const char* name;
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  double c0 = ProcCpuMsTmp();
  long long cy0 = PerfReadTmp(gCycFd), in0 = PerfReadTmp(gInsFd);
  explicit PhaseTimerTmp(const char* n) : name(n) {}
  ~PhaseTimerTmp() {
    /* Static, so the environment is read once, on the first timer destroyed. */
    static const bool on = std::getenv("KPHASE") != nullptr;
    if (on) std::fprintf(stderr, "%s %.3f cpu %.3f cyc %.2f ins %.2f\n", name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), ProcCpuMsTmp() - c0, (PerfReadTmp(gCycFd) - cy0) * 1e-6, (PerfReadTmp(gInsFd) - in0) * 1e-6);
  }
};
#include <atomic>
inline std::atomic<long> gCnt[8];
struct CntDumpTmp { ~CntDumpTmp() { if (std::getenv("KPHASE")) std::fprintf(stderr, "cnt samples %ld entriesScanned %ld entriesHold %ld facesTested %ld facesHold %ld visits %ld pit2 %ld boxpass %ld\n", gCnt[0].load(), gCnt[1].load(), gCnt[2].load(), gCnt[3].load(), gCnt[4].load(), gCnt[5].load(), gCnt[6].load(), gCnt[7].load()); } };
inline CntDumpTmp gCntDump;
/* Relaxed ordering is enough because only the final totals are read. */
#define CNT(i) gCnt[i].fetch_add(1, std::memory_order_relaxed)
