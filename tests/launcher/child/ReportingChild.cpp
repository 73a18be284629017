// A program for Runvane to start: it reports what it received (argument vector, the command-line variable, working
// directory, open files) into the file $RUNVANE_TEST_REPORT, after sleeping $RUNVANE_TEST_SLEEP_MS milliseconds,
// then ends with exit code $RUNVANE_TEST_EXIT or by signal $RUNVANE_TEST_SIGNAL. It is steered only through its
// environment, so its argument vector stays exactly what Runvane made of the tail.
//
// The report is a sequence of key, value pairs, each string ended by a zero byte (no argument can hold one). It is
// written under a temporary name and renamed, so it exists only once the child is done.

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

void Put(std::string& report, const char* key, const std::string& value) {
  report += key;
  report += '\0';
  report += value;
  report += '\0';
}

}  // namespace

int main(int argc, char** argv) {
  const char* reportPath = std::getenv("RUNVANE_TEST_REPORT");
  if (reportPath == nullptr) return 90;
  if (const char* sleepMs = std::getenv("RUNVANE_TEST_SLEEP_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleepMs)));
  }

  std::string report;
  for (int i = 0; i < argc; ++i) Put(report, "arg", argv[i]);
  const char kVariable[] = "RUNVANE_COMMAND_LINE=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kVariable, sizeof kVariable - 1) == 0)
      Put(report, "commandLine", *entry + sizeof kVariable - 1);
  }
  char cwd[4096];
  Put(report, "cwd", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(fds)) Put(report, "fd", entry->d_name);
    }
    closedir(fds);
  }

  const std::string partial = std::string(reportPath) + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return 91;
  const bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
  if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), reportPath) != 0) return 92;

  if (const char* signal = std::getenv("RUNVANE_TEST_SIGNAL")) std::raise(std::atoi(signal));
  const char* exitCode = std::getenv("RUNVANE_TEST_EXIT");
  return exitCode != nullptr ? std::atoi(exitCode) : 0;
}
