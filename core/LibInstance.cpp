/*
 * Stores the module handle DllMain records for later resource loads.
 */
#include "core/LibInstance.h"

namespace {
HINSTANCE gLibInstance = nullptr;
}

HINSTANCE GetLibInstance() {
  return gLibInstance;
}
void SetLibInstance(HINSTANCE instance) {
  gLibInstance = instance;
}
