// The scene reader's fuzz target: the host's own classes, file names taken in the demo scenes' folder.

#include "fuzz/SceneReaderFuzz.h"

#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"

namespace {

struct Host {
  Host() : core(directory) {
    RegisterHostClasses(directory);
    core.SetQuietMode(true);
    SetCOREInterface(&core);
  }
  ClassDirectory directory;
  HostCore core;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host* host = new Host;  // lives as long as the process: every input meets the same classes
  return FuzzSceneReader(host->directory, KORVO3_SCENES_DIR, data, size);
}
