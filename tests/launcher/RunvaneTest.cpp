// Runvane through its real binary: it starts a reporting child of ours (see child/ReportingChild.cpp) from a
// fresh working folder, and the tests read what the child received.

#include <fcntl.h>
#include <spawn.h>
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

  // Runs Runvane with these words in the working folder; the environment is the test's own plus `extraEnv`
  // (NAME=value entries replacing those of the same name).
  RunResult Run(const Words& words, const Words& extraEnv = {}, bool inheritAFile = false) {
    Words argv{RUNVANE_BINARY};
    argv.insert(argv.end(), words.begin(), words.end());
    Words env = extraEnv;
    env.push_back("RUNVANE_TEST_REPORT=" + ReportPath().string());
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string name = std::string(*entry).substr(0, std::strcspn(*entry, "="));
      const bool replaced = std::any_of(
          env.begin(), env.end(), [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
      if (!replaced) env.push_back(*entry);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work_.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const fs::path errorsPath = root_ / "errors";
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int openFile = -1;
    if (inheritAFile) {
      openFile = open((root_ / "held-open").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      posix_spawn_file_actions_adddup2(&actions, openFile, kInheritedFd);  // dup2 clears close-on-exec
    }

    RunResult result;
    std::vector<char*> argvPointers, envPointers;
    for (std::string& s : argv) argvPointers.push_back(s.data());
    for (std::string& s : env) envPointers.push_back(s.data());
    argvPointers.push_back(nullptr);
    envPointers.push_back(nullptr);
    // Runvane and whatever it starts form a process group of their own, so a run that hangs can be ended whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawnError =
        posix_spawn(&pid, RUNVANE_BINARY, &actions, &attributes, argvPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (openFile >= 0) close(openFile);
    EXPECT_EQ(spawnError, 0) << std::strerror(spawnError);
    if (spawnError != 0) return result;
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

}  // namespace
