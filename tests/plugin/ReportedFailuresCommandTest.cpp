// What `korvo3-host` tells the user when the plug-in meets a failure in quiet mode: the real program with the real
// Korvo3.dlt. An output the scene asks for that cannot be written, or a file the scene names that cannot be read, is
// printed on stderr as it happens and makes the command exit 1 once the frames are rendered; a value skipped while
// reading is a warning and leaves the exit code alone. Outputs are written where their paths point and what the
// user set on them stays. A session that copied a brush ends cleanly when the plug-in is unloaded.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class ReportedFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvo3-reported-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "docs");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs korvo3-host with these arguments (the plug-in folder added) and the settings in the scratch folder.
  HostRun Host(std::vector<std::string> args) {
    args.insert(args.begin(), KORVO3_HOST);
    args.push_back("--plugins");
    args.push_back(fs::path(KORVO3_DLT).parent_path().string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"KORVO3_COMMON_DOCUMENTS=" + (dir_ / "docs").string()};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("KORVO3_COMMON_DOCUMENTS=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path outPath = dir_ / "stdout.txt";
    const fs::path errPath = dir_ / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    HostRun run;
    EXPECT_EQ(spawned, 0) << argv[0];
    if (spawned != 0) return run;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
  }

  // A small scene: a box under a camera, one line effect with one line set whose parameters are lineset, and the
  // effects after it.
  fs::path Scene(const std::string& name, const nlohmann::json& lineset, const nlohmann::json& moreEffects = {}) {
    nlohmann::json doc = nlohmann::json::parse(R"({
      "render": {"width": 64, "height": 48, "samples": 1, "camera": "Camera"},
      "nodes": [
        {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 45}},
         "position": [0, -150, 60], "target": [0, 0, 10]},
        {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-100, -200, 150]},
        {"name": "Block", "object": {"class": "Box", "params": {"width": 40, "length": 30, "height": 30}}}],
      "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
        "args": [[{"class": "Korvo3_LineSet", "params": {}}]]}]}]})");
    doc["effects"][0]["calls"][0]["args"][0][0]["params"] = lineset;
    if (moreEffects.is_array())
      for (const auto& e : moreEffects) doc["effects"].push_back(e);
    const fs::path path = dir_ / name;
    std::ofstream(path) << doc.dump(1);
    return path;
  }

  HostRun Render(const fs::path& scene, const std::string& frames = "0-0") {
    return Host({"render", scene.string(), "--out", (dir_ / "out").string(), "--frames", frames});
  }

  fs::path dir_;
};

TEST_F(ReportedFailuresTest, AnOutputThatCannotBeWrittenIsToldAndFailsTheCommandAfterTheFrames) {
  const fs::path eps = dir_ / "missing" / "lines.eps";
  const fs::path kv3 = dir_ / "gone" / "look.kv3";
  const struct {
    const char* name;
    nlohmann::json lineset;
    nlohmann::json effects;
    std::string told;
  } kCases[] = {
      {"a file output into a folder that does not exist", nlohmann::json::object(),
       nlohmann::json::array(
           {{{"class", "Korvo3_Fileout"}, {"params", {{"fileName", eps.string()}, {"fileType", 1}}}}}),
       "korvo3-host: error: Korvo 3: The lines of the frame were not written to \"" + eps.string() +
           "\": cannot create a file beside " + eps.string() + ": No such file or directory."},
      {"a line set's save into a folder that does not exist",
       {{"save", kv3.string()}},
       {},
       "korvo3-host: error: Korvo 3: Line settings were not saved to \"" + kv3.string() + "\": "},
      {"a line set's load of a file that is not there",
       {{"load", kv3.string()}},
       {},
       "korvo3-host: error: Korvo 3: Line settings were not loaded from \"" + kv3.string() +
           "\": it cannot be opened: No such file or directory."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    const HostRun run = Render(Scene("scene.json", c.lineset, c.effects));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "frame_0000.png")) << "the frame is still rendered";
    EXPECT_NE(run.out.find("frame_0000.png"), std::string::npos) << run.out;
  }
}

TEST_F(ReportedFailuresTest, AValueSkippedWhileReadingIsAWarningThatListsIt) {
  const fs::path kv3 = dir_ / "look.kv3";
  ASSERT_EQ(Render(Scene("save.json", {{"save", kv3.string()}})).exitCode, 0);
  std::string text = ReadText(kv3);
  const std::string size = "\r\nsize = ";
  ASSERT_NE(text.find(size), std::string::npos) << text;
  const size_t at = text.find(size) + size.size();
  text.replace(at, text.find('\r', at) - at, "banana");
  std::ofstream(kv3, std::ios::binary) << text;

  const HostRun run = Render(Scene("load.json", {{"load", kv3.string()}}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("korvo3-host: warning: Korvo 3: Line settings were loaded from \"" + kv3.string() +
                         "\" without these parts:\n  - [Instance"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" size = banana cannot be read; the value was left as it was"), std::string::npos) << run.err;
}

TEST_F(ReportedFailuresTest, OutputsAreWrittenWhereTheirPathsPointAndKeepWhatTheUserSet) {
  // A line file through a link; line settings onto a read-only file; line settings onto a link to a device.
  fs::create_directory(dir_ / "real");
  fs::create_symlink(dir_ / "real" / "lines.eps", dir_ / "lines.eps");
  const fs::path readOnly = dir_ / "kept.kv3";
  std::ofstream(readOnly) << "kept";
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const nlohmann::json fileout = nlohmann::json::array(
      {{{"class", "Korvo3_Fileout"}, {"params", {{"fileName", (dir_ / "lines.eps").string()}, {"fileType", 1}}}}});
  HostRun run = Render(Scene("link.json", nlohmann::json::object(), fileout));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "lines.eps"));
  EXPECT_EQ(ReadText(dir_ / "real" / "lines.eps").rfind("%!PS-Adobe", 0), 0u);

  run = Render(Scene("readonly.json", {{"save", readOnly.string()}}));
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("Line settings were not saved to \"" + readOnly.string() + "\": cannot replace " +
                         readOnly.string() + ": it is read-only."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadText(readOnly), "kept");
  EXPECT_EQ(fs::status(readOnly).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  fs::create_symlink("/dev/null", dir_ / "device.kv3");
  run = Render(Scene("device.json", {{"save", (dir_ / "device.kv3").string()}}));
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("it is a device, not a regular file"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "device.kv3"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ReportedFailuresTest, ASessionThatCopiedABrushEndsCleanly) {
  // The line effect's rollout shows its line set's edge rollout with the brushes on buttons; the first one's menu
  // copies its brush, which the clipboard still holds when the plug-in is unloaded. The sanitizer build reports any use
  // of a part of the library already torn down, and fails the command.
  const fs::path script = dir_ / "copy.json";
  std::ofstream(script)
      << R"([{"action": "menu", "choose": "Copy"}, {"action": "rightclick", "control": 1079, "rollout": "Line"}])";
  const HostRun run = Host({"ui", "effect:0", "--scene", Scene("lines.json", nlohmann::json::object()).string(),
                            "--script", script.string(), "--out", (dir_ / "ui").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
}

}  // namespace
