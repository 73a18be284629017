// Feeds arbitrary text to the reader of `ui` scripts, which reads and checks a script whole before anything runs.
// Besides crashes, sanitizer reports and time it checks the reader's promises: a script it refuses says why; one it
// accepts is read the same way again.

#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "host/app/UiScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::unique_ptr<UiScript> script = UiScript::Parse(text, &error);
  if (!script) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(script->NumActions() >= 0);
  std::string again;
  const std::unique_ptr<UiScript> reread = UiScript::Parse(text, &again);
  FUZZ_CHECK(reread && reread->NumActions() == script->NumActions());
  return 0;
}
