// The in-process plug-in tests run in a process set up as the host sets itself up before it loads the plug-in, with
// a settings folder of their own.

#include <gtest/gtest.h>

#include "plugin/InProcessHost.h"
#include "tests/core/TestEnvironment.h"

namespace {
InProcessHost* gHost = nullptr;
}  // namespace

HINSTANCE TestLibInstance() {
  return gHost->Module();
}
ClassDirectory& TestClassDirectory() {
  return gHost->directory;
}
HostCore& TestHostCore() {
  return gHost->core;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  InProcessHost host("korvo3-core");
  if (!host.Ready()) return 1;
  gHost = &host;
  return RUN_ALL_TESTS();
}
