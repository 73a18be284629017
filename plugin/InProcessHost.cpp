/*
 * Sets up the host in this process in the order the host itself uses, and tears it down in
 * reverse. ready_ records that setup finished and gates the teardown.
 */
#include "plugin/InProcessHost.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/LibMain.h"
#include "core/LibraryStatics.h"
#include "host/app/HostClasses.h"
#include "host/win/Module.h"

extern "C" const ModuleResources ModuleResourceTable;

InProcessHost::InProcessHost(const char* tempPrefix, bool quiet) {
  if (!std::getenv("KORVO3_COMMON_DOCUMENTS")) {
    std::string pattern = std::string("/tmp/") + tempPrefix + "-XXXXXX";
    // If mkdtemp fails, construction stops here with ready_ still false, and the destructor skips
    // the teardown.
    if (!mkdtemp(pattern.data())) return;
    freshFolder_ = pattern;
    setenv("KORVO3_COMMON_DOCUMENTS", freshFolder_.c_str(), 1);
  }
  RegisterHostClasses(directory);
  core.SetQuietMode(quiet);
  SetCOREInterface(&core);
  ConstructLibraryStatics();
  module_ = RegisterModule("Korvo3.dlt", &ModuleResourceTable);
  DllMain(module_, DLL_PROCESS_ATTACH, nullptr);
  LibInitialize();
  for (int i = 0; i < LibNumberClasses(); ++i) directory.Register(LibClassDesc(i));
  ready_ = true;
}

InProcessHost::~InProcessHost() {
  if (ready_) {
    // The scene is reset while the library's classes are still registered and its statics are
    // alive.
    core.GetScene().Reset();
    directory.UnregisterModule(module_);
    directory.Clear();
    DestroyLibraryStatics();
    UnregisterModule(module_);
    SetCOREInterface(nullptr);
  }
  if (!freshFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(freshFolder_, ec);
  }
}
