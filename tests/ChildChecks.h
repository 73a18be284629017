#pragma once
// ChildChecks: the checks of a test body that runs in a child process (EXPECT_EXIT), told to the parent. A death
// test's child reports nothing to gtest's printers, and its parent shows only the exit code and what the child wrote
// on stderr; so the checks made while this object lives are caught here and Report writes each failed one, with its
// file, line, message and traces, on stderr, where the parent's failure shows it under "Actual msg".
//
//   EXPECT_EXIT({ ChildChecks checks; body(); std::exit(checks.Report()); }, testing::ExitedWithCode(0), "");

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

class ChildChecks {
 public:
  ChildChecks() : reporter_(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results_) {}
  ChildChecks(const ChildChecks&) = delete;
  ChildChecks& operator=(const ChildChecks&) = delete;

  // Writes every failed check on stderr; the exit code for the child: 0 when none failed, 1 otherwise.
  int Report() const {
    int failed = 0;
    for (int i = 0; i < results_.size(); ++i) {
      const testing::TestPartResult& r = results_.GetTestPartResult(i);
      if (!r.failed()) continue;
      ++failed;
      std::fprintf(stderr, "%s:%d: Failure\n%s\n", r.file_name() ? r.file_name() : "(unknown file)", r.line_number(),
                   r.message());
    }
    if (failed) std::fprintf(stderr, "%d check(s) failed in the child process\n", failed);
    std::fflush(stderr);
    return failed ? 1 : 0;
  }

 private:
  testing::TestPartResultArray results_;
  testing::ScopedFakeTestPartResultReporter reporter_;
};

// Runs body in a child process (EXPECT_EXIT) that may spend cpuSeconds of CPU time (RLIMIT_CPU: past it the child is
// killed, and the test fails) and whose peak resident set may grow by less than growthKiB while body runs.
template <class Body>
void ExpectWithinLimitsInChild(rlim_t cpuSeconds, long growthKiB, Body&& body) {
  auto child = [&] {
    ChildChecks checks;
    const rlimit cpu{cpuSeconds, cpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    body();
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - before, growthKiB) << "KiB";
    std::exit(checks.Report());
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
