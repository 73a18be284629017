// A program for Runvane to start: it reports what it received (argument vector, the command-line variable, working
// directory, open files) into the file $RUNVANE_TEST_REPORT, after sleeping $RUNVANE_TEST_SLEEP_MS milliseconds,
// then ends with exit code $RUNVANE_TEST_EXIT or by signal $RUNVANE_TEST_SIGNAL. With $RUNVANE_TEST_SIGINT set to
// "ignore" or "trap" it ignores or catches SIGINT and SIGQUIT ("default" leaves them), then creates
// $RUNVANE_TEST_REPORT.started, so a test knows when a Ctrl-C can reach it. It also reports its blocked and ignored
// signals as it found them. It is steered only through its environment, so its argument vector stays exactly what
// Runvane made of the tail.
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

volatile std::sig_atomic_t gTrapped = 0;

void Trap(int) {
  gTrapped = gTrapped + 1;
}

// A signal-set line of /proc/self/status ("SigBlk", "SigIgn"), as the hexadecimal text the kernel gives.
std::string StatusLine(const char* name) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return "?";
  char line[256];
  std::string value = "?";
  const std::size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      value = line + length + 1;
      value.erase(0, value.find_first_not_of(" \t"));
      value.erase(value.find_last_not_of(" \t\n") + 1);
    }
  }
  std::fclose(status);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const char* reportPath = std::getenv("RUNVANE_TEST_REPORT");
  if (reportPath == nullptr) return 90;
  // Read before anything here changes them.
  const std::string blocked = StatusLine("SigBlk");
  const std::string ignored = StatusLine("SigIgn");
  if (const char* sigint = std::getenv("RUNVANE_TEST_SIGINT")) {
    const bool trap = std::strcmp(sigint, "trap") == 0;
    if (trap || std::strcmp(sigint, "ignore") == 0) {
      std::signal(SIGINT, trap ? Trap : SIG_IGN);
      std::signal(SIGQUIT, trap ? Trap : SIG_IGN);
    }
    std::FILE* started = std::fopen((std::string(reportPath) + ".started").c_str(), "wb");
    if (started == nullptr) return 93;
    std::fclose(started);
  }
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
  Put(report, "blocked", blocked);
  Put(report, "ignored", ignored);
  Put(report, "trapped", std::to_string(gTrapped));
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
