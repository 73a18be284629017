// korvo3-host: the stand-in host's command line.

#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/app/PluginLoader.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Version.h"
#include "host/win/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: korvo3-host COMMAND\n"
               "commands:\n"
               "  version                  the SDK version this host loads plug-ins for\n"
               "  classes [--plugins DIR]  load every .dlt module of DIR and list their classes\n"
               "                           (default DIR: %s)\n",
               KORVO3_PLUGIN_DIR);
  return out == stdout ? 0 : 2;
}

int Version() {
  std::printf("korvo3-host: SDK version 0x%08X (release %u, API %u), %d ticks per second, %d frames per second\n",
              static_cast<unsigned>(HOST_SDK_VERSION), static_cast<unsigned>(HOST_SDK_VERSION >> 16),
              static_cast<unsigned>((HOST_SDK_VERSION >> 8) & 0xFF), TIME_TICKSPERSEC, GetFrameRate());
  return 0;
}

// Characters of a UTF-8 text (names may carry non-ASCII characters), for aligning columns.
int Utf8Length(const std::string& s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Pads a column to width characters.
std::string Padded(const std::string& s, int width) {
  return s + std::string(std::max(0, width - Utf8Length(s)), ' ');
}

// One line per class, in load order, columns aligned.
void PrintClasses(const PluginLoader& loader) {
  struct Row {
    std::string index, internalName, displayName, superID, classID;
  };
  std::vector<Row> rows;
  for (int m = 0; m < loader.NumModules(); ++m) {
    for (ClassDesc* cd : loader.GetModule(m)->classes) {
      const char* internalName = cd->InternalName();
      const char* displayName = cd->ClassName();
      char superID[16];
      char classID[32];
      std::snprintf(superID, sizeof superID, "0x%X", static_cast<unsigned>(cd->SuperClassID()));
      std::snprintf(classID, sizeof classID, "(0x%08X, 0x%08X)", static_cast<unsigned>(cd->ClassID().PartA()),
                    static_cast<unsigned>(cd->ClassID().PartB()));
      rows.push_back({std::to_string(rows.size()), internalName ? internalName : "(none)",
                      displayName ? displayName : "(none)", superID, classID});
    }
  }
  int wIndex = 0, wInternal = 0, wDisplay = 0, wSuper = 0;
  for (const Row& r : rows) {
    wIndex = std::max(wIndex, Utf8Length(r.index));
    wInternal = std::max(wInternal, Utf8Length(r.internalName));
    wDisplay = std::max(wDisplay, Utf8Length(r.displayName));
    wSuper = std::max(wSuper, Utf8Length(r.superID));
  }
  for (const Row& r : rows) {
    std::printf("%s  %s  %s  %s  %s\n", Padded(r.index, wIndex).c_str(), Padded(r.internalName, wInternal).c_str(),
                Padded(r.displayName, wDisplay).c_str(), Padded(r.superID, wSuper).c_str(), r.classID.c_str());
  }
}

// Runs what was posted to windows (a plug-in's deferred calls) before the plug-ins are unloaded. A handler may post
// again; the passes are bounded so that one which always does cannot keep the host from exiting.
void DrainPostedMessages() {
  constexpr int kMaxPasses = 64;
  for (int pass = 0; pass < kMaxPasses && NumPostedMessages() > 0; ++pass) PumpMessages();
}

int Classes(int argc, char** argv) {
  std::string dir = KORVO3_PLUGIN_DIR;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugins") == 0) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "korvo3-host classes: --plugins needs a folder\n");
        return Usage(stderr);
      }
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "korvo3-host classes: unexpected argument: %s\n", argv[i]);
      return Usage(stderr);
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "korvo3-host: plug-in folder not found: %s\n", dir.c_str());
    return 1;
  }

  // Plug-ins reach the core from the moment they load, and may hold on to it until they are unloaded.
  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  SetCOREInterface(&core);
  {
    PluginLoader loader(directory);
    std::vector<std::string> errors;
    loader.LoadFolder(dir, &errors);
    for (const std::string& e : errors) std::fprintf(stderr, "korvo3-host: %s\n", e.c_str());
    PrintClasses(loader);
    DrainPostedMessages();
    loader.UnloadAll();
  }
  SetCOREInterface(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (std::strcmp(argv[1], "version") == 0 && argc == 2) return Version();
  if (std::strcmp(argv[1], "classes") == 0) return Classes(argc, argv);
  if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) return Usage(stdout);
  std::fprintf(stderr, "korvo3-host: unknown command or arguments: %s\n", argv[1]);
  return Usage(stderr);
}
