#include "launcher/ProcessStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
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

}  // namespace

StartOutcome StartAndWait(const LaunchCommand& command, const std::string& commandLine) {
  CStringList arguments;
  for (const std::string& argument : command.arguments) arguments.Add(argument);
  CStringList environment = ChildEnvironment(commandLine);

  // The started program inherits no open file beyond its standard streams.
  posix_spawn_file_actions_t fileActions;
  posix_spawn_file_actions_init(&fileActions);
  posix_spawn_file_actions_addclosefrom_np(&fileActions, 3);

  StartOutcome outcome;
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the name is a path as written, never looked up on PATH.
  const int spawnError = posix_spawn(&pid, command.programName.c_str(), &fileActions, nullptr, arguments.Terminated(),
                                     environment.Terminated());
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
