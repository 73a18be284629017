// korvo3-peak-rss: runs a command and says how much memory it held at most. The memory tests bound commands by
// what they hold, not by a limit on their address space: the sanitizers reserve terabytes of address space up
// front, so RLIMIT_AS cannot tell a leak from a sanitized start-up, while the peak resident set can.
//
//   korvo3-peak-rss COMMAND [ARGS...]
//
// Runs COMMAND with its output passed through, then writes "peak-rss-kb N" (the child's largest resident set, in
// KiB) as the last line on stderr and exits with the child's exit code (128 + the signal when it was killed).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvo3-peak-rss COMMAND [ARGS...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "korvo3-peak-rss: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "korvo3-peak-rss: %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "korvo3-peak-rss: wait: %s\n", std::strerror(errno));
      return 2;
    }
  }
  std::fprintf(stderr, "peak-rss-kb %ld\n", usage.ru_maxrss);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
