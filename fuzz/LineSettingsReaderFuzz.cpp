// The line-settings reader's fuzz target: the plug-in in process, as the host sets itself up before it loads a
// plug-in, in quiet mode so that no message box waits for a user.

#include "fuzz/LineSettingsReaderFuzz.h"
#include "plugin/InProcessHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Lives as long as the process: every input meets the same plug-in.
  static InProcessHost* host = new InProcessHost("korvo3-kv3-fuzz", true);
  (void)host;
  return FuzzLineSettingsReader(data, size);
}
