// The library's load and unload: its static objects are built in their fixed order before the host calls the
// entry point, and destroyed in reverse when the library is unloaded.

#include "core/LibraryStatics.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() {
  ConstructLibraryStatics();
}
__attribute__((destructor)) void OnLibraryUnload() {
  DestroyLibraryStatics();
}

}  // namespace
