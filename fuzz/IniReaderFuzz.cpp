// Feeds arbitrary text to the readers of the settings folder's ini and preset files: the in-memory store the
// plug-in keeps them in, the host's profile functions that read such a file directly, and the readers that take a
// preset section into an object (parameter blocks, gradations, render-element presets). Besides crashes, sanitizer
// reports and time it checks the store's promises: what it holds writes out as text that reads back as the same
// store, and every section and key it lists can be found; the profile functions stay within their buffers and
// terminate what they write.
//
// The objects that take presets are made once and read every input's sections in turn.
//
// Run with KORVO3_FUZZ_WRITE_SEEDS=<folder> it writes what the plug-in's own writers make of new objects there as
// seeds (their blocks, a gradation, a render-element preset, a line set's settings), and ends.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ini/IniSerializers.h"
#include "core/ini/MemIniHandler.h"
#include "core/util/ReferenceHolder.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/IniStoreFuzz.h"
#include "host/sdk/Hold.h"
#include "host/win/Profile.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineSettingsFile.h"
#include "lineui/elements/Kvo3LineRendElem.h"
#include "lineui/elements/Kvo3RendElemBase.h"
#include "material/GradationFiles.h"
#include "material/Kvo3Mtl.h"
#include "plugin/InProcessHost.h"

namespace {

struct Readers {
  Readers() : fd(memfd_create("korvo3-ini-fuzz", 0)) {
    path = "/proc/self/fd/" + std::to_string(fd);
    material = static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(theKvo3MtlDesc->Create(FALSE)));
    detail = static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE));
    element = static_cast<ReferenceTarget*>(theKvo3LineRendElemDesc->Create(FALSE));
    heldMaterial.SetSingle(material);
    heldDetail.SetSingle(detail);
    heldElement.SetSingle(element);
  }
  InProcessHost host{"korvo3-ini-fuzz", true};
  int fd;
  std::string path;
  Kvo3Mtl* material;
  ReferenceTarget* detail;
  ReferenceTarget* element;
  ReferenceHolder heldMaterial, heldDetail, heldElement;
};

// Sections read into the objects per input: enough for every reader to meet what the input holds.
constexpr int kSectionsRead = 8;


Readers& TheReaders() {
  static Readers* r = new Readers;  // lives as long as the process
  return *r;
}

int WriteSeeds(const std::string& folder) {
  Readers& r = TheReaders();
  int written = 0;
  auto save = [&](const char* name, MemIniHandler& store) {
    written += store.SaveFile((folder + "/" + name).c_str()) ? 1 : 0;
  };
  MemIniHandler blocks;
  for (int b = 0; b < r.material->NumParamBlocks(); ++b)
    SaveParamBlockToIni(&blocks, ("Material" + std::to_string(b)).c_str(), r.material->GetParamBlock(b));
  for (int b = 0; b < r.detail->NumParamBlocks(); ++b)
    SaveParamBlockToIni(&blocks, ("Detail" + std::to_string(b)).c_str(), r.detail->GetParamBlock(b));
  save("blocks.ini", blocks);
  MemIniHandler gradation;
  WriteGradationSection(&gradation, r.material, "Default");
  save("gradation.txt", gradation);
  MemIniHandler element;
  SaveElementPreset(&element, "Preset", r.element->GetParamBlock(0));
  save("element.txt", element);
  ReferenceHolder held;
  auto* lineset = static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
  held.SetSingle(lineset);
  MemIniHandler settings;
  WriteLineSettings(lineset, settings);
  save("lineset.kv3", settings);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("KORVO3_FUZZ_WRITE_SEEDS")) {
    const int n = WriteSeeds(folder);
    std::fprintf(stderr, "%d stores written to %s\n", n, folder);
    std::exit(n > 0 ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Readers* r = &TheReaders();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  MemIniHandler store;
  FuzzIniStore(text, store);

  theHold.Reset();
  for (int s = 0; s < store.GetSectionCount() && s < kSectionsRead; ++s) {
    const char* name = store.GetSectionName(s);
    for (int b = 0; b < r->material->NumParamBlocks(); ++b)
      LoadParamBlockFromIni(&store, name, r->material->GetParamBlock(b));
    ReadGradationSection(&store, r->material, name, false);
    for (int b = 0; b < r->detail->NumParamBlocks(); ++b) LoadParamBlockFromIni(&store, name, r->detail->GetParamBlock(b));
    LoadElementPreset(&store, name, r->element->GetParamBlock(0));
  }
  theHold.Reset();

  // The host's profile functions read the same text as a file.
  if (ftruncate(r->fd, 0) != 0 || (size && pwrite(r->fd, data, size, 0) != static_cast<ssize_t>(size))) return 0;
  FuzzProfileFile(r->path.c_str());
  return 0;
}
