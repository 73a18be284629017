// The library's entry point and the five exports of the host's plug-in protocol. The host calls them on its main
// thread: DllMain on load, then LibVersion, LibInitialize, and the class queries.

#include "core/LibMain.h"

#include "core/ClassRegistration.h"
#include "core/LibInstance.h"
#include "core/Settings.h"
#include "host/sdk/Version.h"
#include "host/win/Module.h"
#include "resources/resource.h"

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetLibInstance(instance);
    DisableThreadLibraryCalls(instance);
  }
  // Process detach does no work: the library's statics clean up after themselves.
  return TRUE;
}

const char* LibDescription() {
  return LoadResString(IDS_LIB_DESCRIPTION);
}

int LibNumberClasses() {
  return NumRegisteredClasses();
}

ClassDesc* LibClassDesc(int i) {
  return RegisteredClassDesc(i);
}

ULONG LibVersion() {
  return HOST_SDK_VERSION;
}

int LibInitialize() {
  return RegisterClassDescs();
}
