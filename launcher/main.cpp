// Runvane: starts the program named on its command line, with the rest of the line as its arguments, and waits
// until that program has ended. Installers use it to run a step and go on only when the step is over.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "launcher/CommandLine.h"
#include "launcher/ProcessStart.h"

namespace {

constexpr int kExitUnwritableName = 2;
constexpr int kExitWaitFailed = 1;
// As a POSIX shell reports a command it cannot find, or finds and cannot run.
constexpr int kExitNotFound = 127;
constexpr int kExitNotStartable = 126;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  const std::optional<std::string> tail = BuildTail(words);
  if (!tail) {
    std::fprintf(stderr,
                 "Runvane: cannot pass on the program name \"%s\": a command line cannot carry a program name that "
                 "begins with a double quote, or holds one together with a blank\n",
                 words.front().c_str());
    return kExitUnwritableName;
  }
  if (tail->empty()) return 0;

  const LaunchCommand command = ParseTail(*tail);
  const StartOutcome outcome = StartAndWait(command, *tail);
  if (!outcome.started) {
    std::fprintf(stderr, "Runvane: cannot start \"%s\": %s\n", command.programName.c_str(),
                 std::strerror(outcome.error));
    return outcome.error == ENOENT || outcome.error == ENOTDIR ? kExitNotFound : kExitNotStartable;
  }
  if (outcome.error != 0) {
    std::fprintf(stderr, "Runvane: lost track of \"%s\" while waiting for it: %s\n", command.programName.c_str(),
                 std::strerror(outcome.error));
    return kExitWaitFailed;
  }
  // The program's own exit code is not passed on: an installer learns from Runvane only whether the program ran.
  return 0;
}
