// The line-settings reader's fuzz target: the plug-in in process, set up as the host sets itself up before it
// loads a plug-in (a settings folder of its own, the host core, the library's statics, the module handle with the
// plug-in's resources, the registered classes), in quiet mode so that no message box waits for a user.

#include <cstdlib>

#include "core/LibMain.h"
#include "core/LibraryStatics.h"
#include "fuzz/LineSettingsReaderFuzz.h"
#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/win/Module.h"

extern "C" const ModuleResources ModuleResourceTable;

namespace {

struct Host {
  Host() : core(directory) {
    char pattern[] = "/tmp/korvo3-kv3-fuzz-XXXXXX";
    if (const char* made = mkdtemp(pattern)) setenv("KORVO3_COMMON_DOCUMENTS", made, 1);
    RegisterHostClasses(directory);
    core.SetQuietMode(true);
    SetCOREInterface(&core);
    ConstructLibraryStatics();
    HINSTANCE instance = RegisterModule("Korvo3.dlt", &ModuleResourceTable);
    DllMain(instance, DLL_PROCESS_ATTACH, nullptr);
    LibInitialize();
    for (int i = 0; i < LibNumberClasses(); ++i) directory.Register(LibClassDesc(i));
  }
  ClassDirectory directory;
  HostCore core;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host* host = new Host;  // lives as long as the process: every input meets the same plug-in
  (void)host;
  return FuzzLineSettingsReader(data, size);
}
