// `korvo3-host render` interrupted with Ctrl-C, as a user does it: the real program with the real Korvo3.dlt,
// started on a long render of a demo scene and sent SIGINT once it has written its first frame. It exits with 130,
// every frame it reported is a whole PNG file, and nothing else is in the output folder: the frame in progress
// leaves neither a half file nor a temporary one.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A whole PNG file: the signature, and the IEND chunk at its very end.
bool WholePng(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
  static const std::string kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return bytes.size() > kSignature.size() + kEnd.size() && bytes.compare(0, kSignature.size(), kSignature) == 0 &&
         bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// Appends what fd brings until stop(buffer) holds, the writer closes it, or timeoutMs pass without data; whether
// stop(buffer) holds in the end.
template <class Stop>
bool ReadUntil(int fd, std::string& buffer, int timeoutMs, Stop stop) {
  while (!stop(buffer)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return stop(buffer);
    buffer.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

TEST(RenderInterruptTest, CtrlCExitsWith130AndLeavesOnlyTheWholeFramesItReported) {
  char pattern[] = "/tmp/korvo3-interrupt-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  const fs::path dir = made;
  const fs::path out = dir / "out";

  const std::string host = KORVO3_HOST;
  const std::string scene = KORVO3_SOURCE_DIR "/scenes/toon.json";
  const std::string plugins = fs::path(KORVO3_DLT).parent_path().string();
  std::vector<std::string> args = {host,      "render",  scene,     "--out",     out.string(), "--frames",
                                   "0-9999",  "--size",  "120x90",  "--samples", "2",          "--threads",
                                   "2",       "--plugins", plugins};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child's settings live in the scratch folder, not in the user's.
  std::vector<std::string> env = {"KORVO3_COMMON_DOCUMENTS=" + dir.string()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("KORVO3_COMMON_DOCUMENTS=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  const std::string errPath = (dir / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  ASSERT_EQ(spawned, 0) << host;

  std::string stdoutText;
  const bool firstFrame =
      ReadUntil(pipeFds[0], stdoutText, 120000, [](const std::string& b) { return b.find('\n') != std::string::npos; });
  kill(pid, SIGINT);
  ReadUntil(pipeFds[0], stdoutText, 120000, [](const std::string&) { return false; });  // to the program's end
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(firstFrame) << "no frame was reported";

  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::ifstream errFile(errPath);
  const std::string errText((std::istreambuf_iterator<char>(errFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(errText.find("aborted"), std::string::npos) << errText;

  std::set<std::string> reported;
  size_t start = 0;
  for (size_t end; (end = stdoutText.find('\n', start)) != std::string::npos; start = end + 1)
    reported.insert(fs::path(stdoutText.substr(start, end - start)).filename().string());
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out)) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, reported);
  EXPECT_GE(reported.size(), 1u);
  EXPECT_LT(reported.size(), 10000u) << "the render ran to its end";
  for (const std::string& name : written) EXPECT_TRUE(WholePng(out / name)) << name;
  fs::remove_all(dir);
}

}  // namespace
