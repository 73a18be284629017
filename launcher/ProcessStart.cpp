#include "launcher/ProcessStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// posix_spawn wants mutable C strings; the copies live as long as the list.
class CStringList {
 public:
  void Add(std::string text) { strings_.push_back(std::move(text)); }
  char** Terminated() {
    pointers_.clear();
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

CStringList ChildEnvironment(const std::string& commandLine) {
  const std::string prefix = std::string(kCommandLineVariable) + "=";
  CStringList environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.Add(*entry);
  }
  environment.Add(prefix + commandLine);
  return environment;
}

// While Runvane waits, a Ctrl-C or a quit key sent to the whole process group is the program's to act on: the program
// may ignore or trap it and keep running, and the installer must not go on before it has ended. Runvane ignores
// both for the time it waits, as a shell's system() does, and puts its own handling back afterwards.
class WaitSignalsIgnored {
 public:
  WaitSignalsIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~WaitSignalsIgnored() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  WaitSignalsIgnored(const WaitSignalsIgnored&) = delete;
  WaitSignalsIgnored& operator=(const WaitSignalsIgnored&) = delete;

 private:
  struct sigaction savedInt_ = {};
  struct sigaction savedQuit_ = {};
};

// The program starts as a freshly started one does: every signal at its default handling and none blocked, whatever
// Runvane inherited or set for itself while it waits.
void CleanSignalState(posix_spawnattr_t& attributes) {
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

StartOutcome StartAndWait(const LaunchCommand& command, const std::string& commandLine) {
  CStringList arguments;
  for (const std::string& argument : command.arguments) arguments.Add(argument);
  CStringList environment = ChildEnvironment(commandLine);

  // The started program inherits no open file beyond its standard streams.
  posix_spawn_file_actions_t fileActions;
  posix_spawn_file_actions_init(&fileActions);
  posix_spawn_file_actions_addclosefrom_np(&fileActions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  CleanSignalState(attributes);

  // Started with SIGCHLD ignored, the system would reap the program itself and waitpid could never see it end.
  struct sigaction childDefault = {};
  childDefault.sa_handler = SIG_DFL;
  sigemptyset(&childDefault.sa_mask);
  sigaction(SIGCHLD, &childDefault, nullptr);

  // Ignored before the start, so that no Ctrl-C can fall between the start and the wait.
  WaitSignalsIgnored waiting;
  StartOutcome outcome;
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the name is a path as written, never looked up on PATH.
  const int spawnError = posix_spawn(&pid, command.programName.c_str(), &fileActions, &attributes,
                                     arguments.Terminated(), environment.Terminated());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&fileActions);
  if (spawnError != 0) {
    outcome.error = spawnError;
    return outcome;
  }
  outcome.started = true;

  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
    if (errno != EINTR) {
      outcome.error = errno;
      break;
    }
  }
  return outcome;
}
