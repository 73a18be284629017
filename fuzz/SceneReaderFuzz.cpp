// The scene reader's fuzz target: the plug-in in process with the host's classes and its own, so that scenes reach
// the line effects, materials and maps of both; file names are taken in the demo scenes' folder, whose scenes seed
// the corpus.
//
// Run with KORVO3_FUZZ_WRITE_DICT=<file> it writes there, as a dictionary, the names a scene may use for every
// registered class: the class's own name, its blocks' and parameters' names and its published functions' names,
// and ends. The demo scenes use only some of the plug-in's classes and parameters; with these words a mutation can
// name the others.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "fuzz/SceneReaderFuzz.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "plugin/InProcessHost.h"

namespace {

InProcessHost& Host() {
  static InProcessHost* host = new InProcessHost("korvo3-scene-fuzz", true);  // every input meets the same classes
  return *host;
}

// Each name as a JSON string, one dictionary entry a line; the number written.
int WriteDictionary(const char* path) {
  std::set<std::string> names;
  const ClassDirectory& directory = Host().directory;
  for (int c = 0; c < directory.Count(); ++c) {
    ClassDesc* cd = directory.Get(c);
    if (!cd) continue;
    if (const char* name = cd->InternalName()) names.insert(name);
    if (auto* cd2 = dynamic_cast<ClassDesc2*>(cd)) {
      for (int b = 0; b < cd2->NumParamBlockDescs(); ++b) {
        ParamBlockDesc2* pbd = cd2->GetParamBlockDesc(b);
        if (!pbd) continue;
        names.insert(pbd->intName.data());
        for (int p = 0; p < pbd->Count(); ++p) {
          if (const ParamDef* def = pbd->GetParamDefByIndex(p)) names.insert(def->intName.data());
        }
      }
    }
    for (int i = 0; i < cd->NumInterfaces(); ++i) {
      FPInterface* fpi = cd->GetInterfaceAt(i);
      FPInterfaceDesc* desc = fpi ? fpi->GetDesc() : nullptr;
      if (!desc) continue;
      for (const FPFunctionDef& f : desc->functions) names.insert(f.internalName.data());
    }
  }
  std::ofstream out(path);
  int written = 0;
  for (const std::string& name : names) {
    // Only plain names: a dictionary entry is a quoted string with its own escapes.
    if (name.empty() || name.find_first_of("\"\\") != std::string::npos) continue;
    bool printable = true;
    for (const char ch : name) printable = printable && ch > ' ' && ch < 127;
    if (!printable) continue;
    out << "\"\\\"" << name << "\\\"\"\n";
    ++written;
  }
  return out ? written : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* path = std::getenv("KORVO3_FUZZ_WRITE_DICT")) {
    const int n = WriteDictionary(path);
    std::fprintf(stderr, "%d names written to %s\n", n, path);
    std::exit(n > 0 ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzSceneReader(Host().directory, KORVO3_SCENES_DIR, data, size);
}
