// korvo3-host: the stand-in host's command line.

#include <cstdio>
#include <cstring>

#include "host/sdk/Interval.h"
#include "host/sdk/Version.h"

namespace {

int Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: korvo3-host COMMAND\n"
               "commands:\n"
               "  version    the SDK version this host loads plug-ins for\n");
  return out == stdout ? 0 : 2;
}

int Version() {
  std::printf("korvo3-host: SDK version 0x%08X (release %u, API %u), %d ticks per second, %d frames per second\n",
              static_cast<unsigned>(HOST_SDK_VERSION), static_cast<unsigned>(HOST_SDK_VERSION >> 16),
              static_cast<unsigned>((HOST_SDK_VERSION >> 8) & 0xFF), TIME_TICKSPERSEC, GetFrameRate());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (std::strcmp(argv[1], "version") == 0 && argc == 2) return Version();
  if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) return Usage(stdout);
  std::fprintf(stderr, "korvo3-host: unknown command or arguments: %s\n", argv[1]);
  return Usage(stderr);
}
