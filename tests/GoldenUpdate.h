#pragma once
// Golden files and their update mode. KORVO3_UPDATE_GOLDEN=1 rewrites a golden file from what the test made and
// fails the case all the same, naming the file: a run that rewrote goldens never passes, so a broken rule cannot
// bless its own output. Look at the new file, then run again without the variable (.ci/run refuses to run with it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

inline bool GoldenUpdateMode() {
  const char* v = std::getenv("KORVO3_UPDATE_GOLDEN");
  return v && *v;
}

// In update mode: write() rewrites the golden file and the case fails; otherwise nothing happens.
template <class Write>
void UpdateGoldenIfAsked(const std::filesystem::path& golden, Write write) {
  if (!GoldenUpdateMode()) return;
  write();
  ADD_FAILURE() << "KORVO3_UPDATE_GOLDEN is set: rewrote " << golden.string()
                << "; look at it, then run again without the variable";
}
