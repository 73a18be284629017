// The saved-scene reader's fuzz target: the plug-in in process, set up once, so that files reach its classes.
//
// Its seeds are the demo scenes saved as scene files: run with KORVO3_FUZZ_WRITE_SEEDS=<folder> it writes them there
// (knob byte 0, a merge, and 1, an open, for each scene) and ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/SceneFileFuzz.h"
#include "host/app/SceneDescription.h"
#include "plugin/InProcessHost.h"

namespace {

InProcessHost& Host() {
  static InProcessHost* host = new InProcessHost("korvo3-scenefile-fuzz", true);  // lives as long as the process
  return *host;
}

// Each demo scene that loads, saved as a scene file into folder; the number written.
int WriteSeeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  int written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVO3_SCENES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Scene scene(Host().directory);
    RenderSettings settings;
    std::string error;
    MemorySink sink;
    if (!LoadSceneDescriptionText(text, entry.path().string(), KORVO3_SCENES_DIR, Host().directory, scene, settings,
                                  &error) ||
        !scene.Save(sink, &error)) {
      std::fprintf(stderr, "%s: %s\n", entry.path().filename().c_str(), error.c_str());
      continue;
    }
    for (const char knob : {'\0', '\1'}) {
      std::ofstream out(folder / (entry.path().stem().string() + (knob ? ".open" : ".merge")), std::ios::binary);
      out.put(knob);
      out.write(reinterpret_cast<const char*>(sink.Bytes().data()), static_cast<std::streamsize>(sink.Bytes().size()));
    }
    ++written;
  }
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("KORVO3_FUZZ_WRITE_SEEDS")) {
    const int n = WriteSeeds(folder);
    std::fprintf(stderr, "%d scene files written to %s\n", n, folder);
    std::exit(n > 0 ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzSceneFile(Host().core, data, size);
}
