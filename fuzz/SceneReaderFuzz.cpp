// The scene reader's fuzz target: the plug-in in process with the host's classes and its own, so that scenes reach
// the line effects, materials and maps of both; file names are taken in the demo scenes' folder, whose scenes seed
// the corpus.

#include "fuzz/SceneReaderFuzz.h"

#include "plugin/InProcessHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InProcessHost* host = new InProcessHost("korvo3-scene-fuzz", true);  // every input meets the same classes
  return FuzzSceneReader(host->directory, KORVO3_SCENES_DIR, data, size);
}
