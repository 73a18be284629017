// Runvane through its real binary: it starts a reporting child of ours (see child/ReportingChild.cpp) from a
// fresh working folder, and the tests read what the child received.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// What the child reported.
struct Report {
  Words arguments;
  Words commandLines;  // every RUNVANE_COMMAND_LINE entry of its environment
  std::string cwd;
  std::vector<int> fds;
  std::string blocked;  // the signal masks as /proc/self/status gives them, in hexadecimal
  std::string ignored;
  int trapped = 0;  // SIGINT and SIGQUIT the child caught
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Report> ReadReport(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  const std::string bytes = ReadFile(path);
  Report report;
  std::size_t at = 0;
  auto next = [&]() {
    const std::size_t end = bytes.find('\0', at);
    std::string field = bytes.substr(at, end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    return field;
  };
  while (at < bytes.size()) {
    const std::string key = next();
    const std::string value = next();
    if (key == "arg") report.arguments.push_back(value);
    if (key == "commandLine") report.commandLines.push_back(value);
    if (key == "cwd") report.cwd = value;
    if (key == "fd") report.fds.push_back(std::atoi(value.c_str()));
    if (key == "blocked") report.blocked = value;
    if (key == "ignored") report.ignored = value;
    if (key == "trapped") report.trapped = std::atoi(value.c_str());
  }
  return report;
}

struct RunResult {
  int exitCode = -1;  // the negated signal when Runvane itself was killed
  std::string errors;
  std::chrono::steady_clock::duration elapsed{};
};

// Runvane's file descriptor that a careless launcher would hand on to the program.
constexpr int kInheritedFd = 9;
// Far beyond any run here; it only keeps a broken launcher (one that starts an interactive program) from hanging.
constexpr std::chrono::seconds kHangLimit{60};

class RunvaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "runvane-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    work_ = root_ / "work";
    fs::create_directory(work_);
    LinkChild("child");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Puts the reporting child at a path relative to the working folder.
  void LinkChild(const fs::path& relative) {
    fs::create_directories((work_ / relative).parent_path());
    fs::create_symlink(REPORTING_CHILD, work_ / relative);
  }

  // How Runvane is started, beyond its words.
  struct Start {
    Words env;  // NAME=value entries replacing those of the same name in the test's own environment
    bool inheritAFile = false;
    std::vector<int> ignored;  // signals Runvane inherits as ignored
    std::vector<int> blocked;  // signals Runvane inherits as blocked
    // Called with Runvane's process (the leader of its own group) while it runs; may signal it.
    std::function<void(pid_t)> whileRunning;
  };

  RunResult Run(const Words& words, const Words& extraEnv = {}, bool inheritAFile = false) {
    Start start;
    start.env = extraEnv;
    start.inheritAFile = inheritAFile;
    return Run(words, start);
  }

  // Runs Runvane with these words in the working folder.
  RunResult Run(const Words& words, const Start& how) {
    Words argv{RUNVANE_BINARY};
    argv.insert(argv.end(), words.begin(), words.end());
    Words env = how.env;
    env.push_back("RUNVANE_TEST_REPORT=" + ReportPath().string());
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string name = std::string(*entry).substr(0, std::strcspn(*entry, "="));
      const bool replaced = std::any_of(
          env.begin(), env.end(), [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
      if (!replaced) env.push_back(*entry);
    }
    std::vector<char*> argvPointers, envPointers;
    for (std::string& s : argv) argvPointers.push_back(s.data());
    for (std::string& s : env) envPointers.push_back(s.data());
    argvPointers.push_back(nullptr);
    envPointers.push_back(nullptr);

    // Everything the started process needs is opened here; between fork and exec it only calls what is safe there.
    const fs::path errorsPath = root_ / "errors";
    const int nullIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int nullOut = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int openFile =
        how.inheritAFile ? open((root_ / "held-open").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : how.blocked) sigaddset(&blocked, signal);

    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      // Runvane and whatever it starts form a process group of their own, so a run that hangs can be ended whole,
      // and a Ctrl-C can be sent to the group as a terminal sends it.
      setpgid(0, 0);
      if (chdir(work_.c_str()) != 0) _exit(120);
      dup2(nullIn, 0);
      dup2(nullOut, 1);
      dup2(errors, 2);
      if (openFile >= 0) dup2(openFile, kInheritedFd);  // dup2 clears close-on-exec
      for (int signal : how.ignored) std::signal(signal, SIG_IGN);
      sigprocmask(SIG_SETMASK, &blocked, nullptr);
      execve(RUNVANE_BINARY, argvPointers.data(), envPointers.data());
      _exit(121);
    }
    for (int fd : {nullIn, nullOut, errors, openFile}) {
      if (fd >= 0) close(fd);
    }
    EXPECT_GT(pid, 0) << std::strerror(errno);
    if (pid <= 0) return result;
    setpgid(pid, pid);  // also here, so that the group exists before whileRunning signals it
    if (how.whileRunning) how.whileRunning(pid);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > kHangLimit) {
        ADD_FAILURE() << "Runvane still runs after " << kHangLimit.count() << " s; ended it";
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.elapsed = std::chrono::steady_clock::now() - start;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.errors = ReadFile(errorsPath);
    return result;
  }

  // Waits until the child made its ".started" file (false after kHangLimit).
  bool WaitForChildStart() const {
    const auto start = std::chrono::steady_clock::now();
    while (!fs::exists(ReportPath().string() + ".started")) {
      if (std::chrono::steady_clock::now() - start > kHangLimit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  fs::path ReportPath() const { return root_ / "report"; }
  std::optional<Report> ChildReport() const { return ReadReport(ReportPath()); }

  fs::path root_;
  fs::path work_;
};

TEST_F(RunvaneTest, ArgumentsReachTheProgramUnchangedAndTheTailIsItsCommandLine) {
  struct Case {
    const char* name;
    Words words;  // the program, relative to the working folder, and its arguments
    std::string tail;
  };
  const Case cases[] = {
      {"plain arguments", {"child", "-x", "y z"}, R"(child -x "y z")"},
      {"a path with spaces is quoted", {"dir with space/child", "a"}, R"("dir with space/child" a)"},
      {"a tab in the path", {"tab\tname", "b"}, "\"tab\tname\" b"},
      {"a quote inside a name needs no quoting", {R"(quote"in)", "c"}, R"(quote"in c)"},
      {"empty arguments", {"child", "", "x", ""}, R"(child "" x "")"},
      {"quotes and backslashes",
       {"child", R"(say "hi")", R"(a\b)", R"(dir with\)", R"(q\")"},
       R"(child "say \"hi\"" a\b "dir with\\" "q\\\"")"},
      {"a path through a folder", {"./sub/child", "unicode é ✓"}, R"(./sub/child "unicode é ✓")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(fs::symlink_status(work_ / c.words.front()))) LinkChild(c.words.front());
    fs::remove(ReportPath());
    const RunResult run = Run(c.words);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::optional<Report> report = ChildReport();
    ASSERT_TRUE(report.has_value()) << "the child did not run";
    EXPECT_EQ(report->arguments, c.words);
    EXPECT_EQ(report->commandLines, Words{c.tail});
    EXPECT_EQ(fs::path(report->cwd), fs::canonical(work_));
  }
}

TEST_F(RunvaneTest, ShellMetacharactersReachTheProgramAndRunNothing) {
  const Words words{"child",
                    "; touch ran1",
                    "$(touch ran2)",
                    "`touch ran3`",
                    "| touch ran4",
                    "&& touch ran5",
                    "> ran6",
                    "*",
                    "~",
                    "$HOME",
                    "'",
                    "a\nb"};
  const RunResult run = Run(words);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::optional<Report> report = ChildReport();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->arguments, words);
  Words made;
  for (const fs::directory_entry& entry : fs::directory_iterator(work_)) made.push_back(entry.path().filename());
  EXPECT_EQ(made, Words{"child"});
}

TEST_F(RunvaneTest, WaitsUntilTheProgramHasEnded) {
  // The child writes its report only after its sleep, so the report proves the order, the clock the duration.
  const auto sleep = std::chrono::milliseconds(700);
  const RunResult run = Run({"child"}, {"RUNVANE_TEST_SLEEP_MS=" + std::to_string(sleep.count())});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(ChildReport().has_value()) << "Runvane returned before the program ended";
  EXPECT_GE(run.elapsed, sleep);
}

TEST_F(RunvaneTest, ExitsZeroWhateverTheProgramEndsWith) {
  const Words endings[] = {{"RUNVANE_TEST_EXIT=3"},
                           {"RUNVANE_TEST_EXIT=255"},
                           {"RUNVANE_TEST_SIGNAL=" + std::to_string(SIGTERM)},
                           {"RUNVANE_TEST_SIGNAL=" + std::to_string(SIGKILL)}};
  for (const Words& ending : endings) {
    SCOPED_TRACE(ending.front());
    fs::remove(ReportPath());
    const RunResult run = Run({"child"}, ending);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(ChildReport().has_value());
  }
}

TEST_F(RunvaneTest, NoArgumentsStartNothingAndExitZero) {
  const RunResult run = Run({});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
}

TEST_F(RunvaneTest, AProgramThatCannotStartGivesANonZeroExitAndAMessage) {
  fs::create_directories(root_ / "bin");
  fs::create_symlink(REPORTING_CHILD, root_ / "bin" / "onpath");
  std::ofstream(work_ / "notes.txt") << "not a program\n";
  fs::create_directory(work_ / "folder");
  // Executable, but no program: only a shell would run it (and create "ran").
  std::ofstream(work_ / "setup-step") << "touch ran\n";
  fs::permissions(work_ / "setup-step", fs::perms::owner_all);

  struct Case {
    const char* name;
    std::string program;
    Words env;
    int exitCode;
  };
  const Case cases[] = {
      {"missing", "missing", {}, 127},
      {"empty name", "", {}, 127},
      {"a bare name found only on the search path", "onpath", {"PATH=" + (root_ / "bin").string()}, 127},
      {"a missing folder", "nowhere/child", {}, 127},
      {"not executable", "notes.txt", {}, 126},
      {"a folder", "folder", {}, 126},
      {"a script without an interpreter line", "setup-step", {}, 126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run({c.program, "arg"}, c.env);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_NE(run.errors.find("Runvane: cannot start \"" + c.program + "\""), std::string::npos) << run.errors;
    EXPECT_FALSE(ChildReport().has_value());
  }
  EXPECT_FALSE(fs::exists(work_ / "ran")) << "the script ran through a shell";
}

TEST_F(RunvaneTest, RefusesAProgramNameItCannotPassOn) {
  // Read back from the tail these names would be "x" and "a ": both exist and must not start.
  LinkChild("x");
  LinkChild("a ");
  for (const std::string name : {R"("x)", R"(a "b)"}) {
    SCOPED_TRACE(name);
    const RunResult run = Run({name, "arg"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("cannot pass on the program name"), std::string::npos) << run.errors;
    EXPECT_FALSE(ChildReport().has_value());
  }
}

TEST_F(RunvaneTest, TheProgramGetsTheStandardStreamsAndAFreshCommandLineButNoOtherOpenFile) {
  const RunResult run = Run({"child", "x"}, {"RUNVANE_COMMAND_LINE=stale"}, /*inheritAFile=*/true);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::optional<Report> report = ChildReport();
  ASSERT_TRUE(report.has_value());
  std::vector<int> fds = report->fds;
  std::sort(fds.begin(), fds.end());
  EXPECT_TRUE(fds.size() >= 3 && fds[0] == 0 && fds[1] == 1 && fds[2] == 2) << ::testing::PrintToString(fds);
  EXPECT_EQ(std::count(fds.begin(), fds.end(), kInheritedFd), 0) << ::testing::PrintToString(fds);
  EXPECT_EQ(report->commandLines, Words{"child x"});
}

TEST_F(RunvaneTest, ACtrlCToTheProcessGroupIsLeftToTheProgramAndRunvaneWaitsForItsEnd) {
  // A terminal sends Ctrl-C (and the quit key) to the whole foreground group: Runvane and the program it started.
  const auto sleep = std::chrono::milliseconds(700);
  struct Case {
    const char* sigint;
    bool programRunsToItsEnd;
  };
  const Case cases[] = {{"ignore", true}, {"trap", true}, {"default", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigint);
    fs::remove(ReportPath());
    fs::remove(ReportPath().string() + ".started");
    Start start;
    start.env = {"RUNVANE_TEST_SLEEP_MS=" + std::to_string(sleep.count()),
                 std::string("RUNVANE_TEST_SIGINT=") + c.sigint};
    start.whileRunning = [&](pid_t group) {
      ASSERT_TRUE(WaitForChildStart()) << "the program did not start";
      kill(-group, SIGINT);
      kill(-group, SIGQUIT);
    };
    const RunResult run = Run({"child"}, start);
    EXPECT_EQ(run.exitCode, 0) << "Runvane did not wait out the program; " << run.errors;
    const std::optional<Report> report = ChildReport();
    EXPECT_EQ(report.has_value(), c.programRunsToItsEnd);
    if (c.programRunsToItsEnd) {
      EXPECT_GE(run.elapsed, sleep);
    }
    if (report && std::string(c.sigint) == "trap") {
      EXPECT_EQ(report->trapped, 2);
    }
  }
}

TEST_F(RunvaneTest, TheProgramStartsWithDefaultSignalsWhateverRunvaneInherited) {
  // An installer may start Runvane with SIGCHLD ignored (the system would then reap the program unseen) and with
  // signals ignored or blocked that the program must not inherit.
  Start start;
  start.ignored = {SIGCHLD, SIGINT, SIGQUIT, SIGUSR1};
  start.blocked = {SIGTERM, SIGUSR2};
  const RunResult run = Run({"child"}, start);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::optional<Report> report = ChildReport();
  ASSERT_TRUE(report.has_value());
  // Signals 1 to 31; the C library keeps the real-time signals just above them for itself.
  auto standard = [](const std::string& hex) { return std::stoull(hex, nullptr, 16) & 0x7FFFFFFFull; };
  EXPECT_EQ(standard(report->blocked), 0u) << report->blocked;
  EXPECT_EQ(standard(report->ignored), 0u) << report->ignored;
}

}  // namespace
