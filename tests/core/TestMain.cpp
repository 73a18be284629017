// The in-process plug-in tests run in a process set up as the host sets itself up before it loads the plug-in:
// a settings folder of their own (a fresh temporary Common Documents folder, unless the environment names one),
// the host's core interface with its own classes, the library's statics, the module handle with the plug-in's
// resources, and the registered classes in the host's class directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/LibMain.h"
#include "core/LibraryStatics.h"
#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/win/Module.h"
#include "tests/core/TestEnvironment.h"

extern "C" const ModuleResources ModuleResourceTable;

namespace {
HINSTANCE gTestInstance = nullptr;
ClassDirectory* gDirectory = nullptr;
}  // namespace

HINSTANCE TestLibInstance() {
  return gTestInstance;
}
ClassDirectory& TestClassDirectory() {
  return *gDirectory;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);

  std::string commonDocs;
  if (!std::getenv("KORVO3_COMMON_DOCUMENTS")) {
    char pattern[] = "/tmp/korvo3-core-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 1;
    commonDocs = made;
    setenv("KORVO3_COMMON_DOCUMENTS", made, 1);
  }

  int result;
  {
    ClassDirectory directory;
    gDirectory = &directory;
    RegisterHostClasses(directory);
    HostCore core(directory);
    SetCOREInterface(&core);
    ConstructLibraryStatics();
    gTestInstance = RegisterModule("Korvo3.dlt", &ModuleResourceTable);
    DllMain(gTestInstance, DLL_PROCESS_ATTACH, nullptr);
    LibInitialize();
    for (int i = 0; i < LibNumberClasses(); ++i) directory.Register(LibClassDesc(i));

    result = RUN_ALL_TESTS();

    directory.UnregisterModule(gTestInstance);
    directory.Clear();
    DestroyLibraryStatics();
    UnregisterModule(gTestInstance);
    SetCOREInterface(nullptr);
  }
  if (!commonDocs.empty()) std::filesystem::remove_all(commonDocs);
  return result;
}
