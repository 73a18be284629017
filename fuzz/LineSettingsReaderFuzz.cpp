// The line-settings reader's fuzz target: the plug-in in process, as the host sets itself up before it loads a
// plug-in, in quiet mode so that no message box waits for a user.
//
// Run with KORVO3_FUZZ_WRITE_SEEDS=<folder> it writes there, as seeds, the settings of every line set of the demo
// scenes as `save` writes them (each text once), and ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz/LineSettingsReaderFuzz.h"
#include "host/app/Scene.h"
#include "host/app/SceneDescription.h"
#include "plugin/InProcessHost.h"

namespace {

InProcessHost& Host() {
  static InProcessHost* host = new InProcessHost("korvo3-kv3-fuzz", true);  // lives as long as the process
  return *host;
}

// Every line set reachable from target, once each.
void CollectLinesets(ReferenceTarget* target, std::set<ReferenceTarget*>& seen, std::vector<Kvo3Lineset*>& found) {
  if (!target || !seen.insert(target).second) return;
  if (auto* set = dynamic_cast<Kvo3Lineset*>(target)) found.push_back(set);
  for (int i = 0; i < target->NumRefs(); ++i) CollectLinesets(target->GetReference(i), seen, found);
}

int WriteSeeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  int written = 0;
  std::set<std::string> texts;  // a line set left as new, as many are, is written once
  for (const auto& entry : std::filesystem::directory_iterator(KORVO3_SCENES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    Scene scene(Host().directory);
    RenderSettings settings;
    std::string error;
    if (!LoadSceneDescription(entry.path().string(), Host().directory, scene, settings, &error)) {
      std::fprintf(stderr, "%s: %s\n", entry.path().filename().c_str(), error.c_str());
      continue;
    }
    std::set<ReferenceTarget*> seen;
    std::vector<Kvo3Lineset*> found;
    for (int i = 0; i < scene.NumRefs(); ++i) CollectLinesets(scene.GetReference(i), seen, found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      const std::string name = entry.path().stem().string() + "-" + std::to_string(i) + ".kv3";
      MemIniHandler ini;
      WriteLineSettings(found[i], ini);
      if (texts.insert(ini.SaveText()).second) written += ini.SaveFile((folder / name).c_str()) ? 1 : 0;
    }
  }
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("KORVO3_FUZZ_WRITE_SEEDS")) {
    const int n = WriteSeeds(folder);
    std::fprintf(stderr, "%d line sets' settings written to %s\n", n, folder);
    std::exit(n > 0 ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Lives as long as the process: every input meets the same plug-in and the same line set.
  static LineSettingsFuzzTarget* target = (static_cast<void>(Host()), new LineSettingsFuzzTarget);
  return target->Run(data, size);
}
