// korvo3-host: the stand-in host's command line.

#include <unistd.h>

#include <csignal>

#include "host/app/ClassDirectory.h"
#include "host/app/ClassParams.h"
#include "host/app/ConsoleText.h"
#include "host/app/HostAllocator.h"
#include "host/app/HostClasses.h"
#include "host/app/NameSuggest.h"
#include "host/app/OutputFolder.h"
#include "host/app/HostCore.h"
#include "host/app/PluginLoader.h"
#include "host/app/RenderInterrupt.h"
#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/app/SceneFile.h"
#include "host/app/SceneMerge.h"
#include "host/app/UiCommand.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/HostLog.h"
#include "host/sdk/Interval.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/Version.h"
#include "host/win/Window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

int Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: korvo3-host COMMAND\n"
               "commands:\n"
               "  version                  the SDK version this host loads plug-ins for\n"
               "  classes [--plugins DIR]  load every .dlt module of DIR and list their classes\n"
               "                           (default DIR: %s)\n"
               "  params CLASS [--plugins DIR]\n"
               "                           list the parameters a scene can set on a class of the host or of\n"
               "                           the plug-ins: name, block, type, default, range, whether it takes keys;\n"
               "                           then the objects inside a new one that scenes reach by path\n"
               "                           (\"zone[0].color\", \"sub[10].color\") and the functions it publishes\n"
               "  render SCENE --out DIR [--frames A-B] [--threads N] [--size WxH] [--samples N]\n"
               "         [--depth 8|16] [--plugins DIR]\n"
               "                           render the JSON scene's frames into DIR/frame_NNNN.png (and each\n"
               "                           enabled render element into DIR/frame_NNNN_ELEMENT.png); the options\n"
               "                           override the scene's render settings (threads: default one per core);\n"
               "                           effects that write files of their own take DIR for relative names\n"
               "                           and, when more than one frame is rendered, number them by frame;\n"
               "                           Ctrl-C aborts the render: the frame in progress writes nothing\n"
               "         [--merge FILE [--clash keep|skip|replace|rename]]\n"
               "                           first merge the nodes of the saved scene file FILE into the scene (plug-ins'\n"
               "                           questions get only the answers the scene's calls gave them); a merged node\n"
               "                           named like a node of the scene is kept beside it\n"
               "                           (keep, the default), left out (skip), put in its place (replace) or\n"
               "                           renamed with a number (rename)\n"
               "  save SCENE --out FILE [--plugins DIR]\n"
               "                           write the JSON scene as a saved scene file, for --merge\n"
               "  ui CLASS|OBJECT [--scene S] [--script ACTIONS.json] --out DIR [--plugins DIR]\n"
               "                           open the rollouts of a new object of CLASS (or of the scene's OBJECT:\n"
               "                           material:NAME, map:NAME, node:NAME, modifier:NODE[:N], effect:N,\n"
               "                           element:N), run the script's user actions on them, and write\n"
               "                           DIR/rollout_NN_TITLE.png for each rollout and DIR/values.json\n"
               "  help                     this text\n",
               KORVO3_PLUGIN_DIR);
  return out == stdout ? 0 : 2;
}

// Text from a scene or a file, as messages print it: escaped, and cut in the middle when it is huge.
std::string Shown(const std::string& text) { return Abridged(Escaped(text), 1024); }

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
      std::fprintf(stderr, "korvo3-host classes: unexpected argument: %s%s\n", Escaped(argv[i]).c_str(),
                   Escaped(DidYouMean(argv[i], {"--plugins"})).c_str());
      return Usage(stderr);
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "korvo3-host: plug-in folder not found: %s\n", Escaped(dir).c_str());
    return 1;
  }

  // Plug-ins reach the core from the moment they load, and may hold on to it until they are unloaded.
  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  SetCOREInterface(&core);
  {
    PluginLoader loader(directory);
    LoadPluginFolderReportingErrors(loader, dir);
    PrintClasses(loader);
    DrainPostedMessages();
    loader.UnloadAll();
  }
  SetCOREInterface(nullptr);
  return 0;
}

// The plug-in folder a command uses: the one given, which must exist, else the build's when there is one (without
// it the host's own classes are all there is). False, with the message printed, for a given folder that is none.
bool ResolvePluginFolder(bool given, std::string& dir) {
  std::error_code ec;
  if (!given) {
    dir = KORVO3_PLUGIN_DIR;
    if (!std::filesystem::is_directory(dir, ec)) dir.clear();
    return true;
  }
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::fprintf(stderr, "korvo3-host: plug-in folder not found: %s\n", Escaped(dir).c_str());
  return false;
}

int Params(int argc, char** argv) {
  std::string className, dir;
  bool dirGiven = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugins") == 0) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "korvo3-host params: --plugins needs a folder\n");
        return Usage(stderr);
      }
      dir = argv[++i];
      dirGiven = true;
    } else if (className.empty() && argv[i][0] != '-') {
      className = argv[i];
    } else {
      std::fprintf(stderr, "korvo3-host params: unexpected argument: %s%s\n", Escaped(argv[i]).c_str(),
                   Escaped(DidYouMean(argv[i], {"--plugins"})).c_str());
      return Usage(stderr);
    }
  }
  if (className.empty()) {
    std::fprintf(stderr, "korvo3-host params: name a class (as scenes name it: \"Sphere\", \"StdMat\", ...)\n");
    return Usage(stderr);
  }
  if (!ResolvePluginFolder(dirGiven, dir)) return 1;

  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  core.SetQuietMode(true);
  SetCOREInterface(&core);
  int status = 0;
  {
    PluginLoader loader(directory);
    LoadPluginFolderReportingErrors(loader, dir);
    if (ClassDesc* cd = directory.FindByInternalName(className.c_str())) {
      std::string origin = "the host";
      for (int m = 0; m < loader.NumModules(); ++m) {
        const auto& classes = loader.GetModule(m)->classes;
        if (std::find(classes.begin(), classes.end(), cd) != classes.end())
          origin = std::filesystem::path(loader.GetModule(m)->path).filename().string();
      }
      // A new object shows what a scene starts from (tables a constructor fills, the objects it makes inside).
      auto* fresh = static_cast<ReferenceTarget*>(cd->Create(FALSE));
      if (fresh) fresh->LockAutoDelete();
      std::fputs(DescribeParameters(cd, origin, fresh, &directory).c_str(), stdout);
      if (fresh) {
        fresh->UnlockAutoDelete(false);
        if (!fresh->HasDependents()) fresh->DeleteMe();
      }
    } else {
      std::vector<std::string> known;
      for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* c = directory.Get(i);
        if (c->IsPublic() && c->InternalName()) known.push_back(c->InternalName());
      }
      std::fprintf(stderr, "korvo3-host: no class \"%s\"%s\n", Escaped(className).c_str(),
                   Escaped(DidYouMean(className, known)).c_str());
      status = 1;
    }
    DrainPostedMessages();
    loader.UnloadAll();
  }
  SetCOREInterface(nullptr);
  return status;
}


// The part of an output file name that a render element's name gives: letters, digits, '-', '_' and '.' kept,
// anything else (path separators included) turned into '_', no leading dot; "element" plus its index when nothing
// is left or an earlier element of the frame took the same name.
std::string ElementFileName(const char* name, int index, std::vector<std::string>& taken) {
  std::string out;
  for (const char* p = name ? name : ""; *p && out.size() < 64; ++p) {
    const char c = *p;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || (c == '.' && !out.empty());
    out += keep ? c : '_';
  }
  auto isTaken = [&](const std::string& n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
  // The fallback may itself be taken (an element named "element1"): count on until a name is free.
  for (int k = index; out.empty() || isTaken(out); ++k) out = "element" + std::to_string(k);
  taken.push_back(out);
  return out;
}

bool ParseClash(const std::string& text, MergeClash& clash) {
  static const std::pair<const char*, MergeClash> kNames[] = {
      {"keep", MergeClash::kKeepBoth}, {"skip", MergeClash::kSkip}, {"replace", MergeClash::kReplace},
      {"rename", MergeClash::kRename}};
  for (const auto& [name, value] : kNames) {
    if (text == name) {
      clash = value;
      return true;
    }
  }
  return false;
}

// A whole decimal number in [low, high] from text; false for anything else.
bool ParseInt(const char* text, int low, int high, int& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// "A-B" or "A" (negative frame numbers are allowed: "-3--1").
bool ParseFrames(const std::string& text, int& first, int& last) {
  const size_t dash = text.find('-', 1);
  const std::string a = text.substr(0, dash);
  const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
  return ParseInt(a.c_str(), -1000000, 1000000, first) && ParseInt(b.c_str(), -1000000, 1000000, last) && first <= last;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return ParseInt(text.substr(0, x).c_str(), 1, 16384, width) && ParseInt(text.substr(x + 1).c_str(), 1, 16384, height);
}

int RenderCommand(int argc, char** argv) {
  std::string scenePath, outDir, pluginDir, mergePath;
  MergeClash clash = MergeClash::kKeepBoth;
  bool clashGiven = false;
  bool pluginDirGiven = false;
  int threads = 0, depth = 8;
  int first = 0, last = 0, width = 0, height = 0, samples = 0;
  bool framesGiven = false, sizeGiven = false, samplesGiven = false;
  auto bad = [](const std::string& why) {
    std::fprintf(stderr, "korvo3-host render: %s\n", Abridged(Escaped(why)).c_str());
    return Usage(stderr);
  };
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      if (i + 1 == argc) return bad(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--out") {
        outDir = value;
      } else if (arg == "--plugins") {
        pluginDir = value;
        pluginDirGiven = true;
      } else if (arg == "--frames") {
        if (!ParseFrames(value, first, last))
          return bad("--frames takes A-B with A <= B, or one frame A, each from -1000000 to 1000000 (\"-3--1\" for "
                     "negative frames): " + value);
        framesGiven = true;
      } else if (arg == "--threads") {
        if (!ParseInt(value.c_str(), 1, 1024, threads)) return bad("--threads takes 1 to 1024: " + value);
      } else if (arg == "--size") {
        if (!ParseSize(value, width, height)) return bad("--size takes WxH, each 1 to 16384: " + value);
        sizeGiven = true;
      } else if (arg == "--samples") {
        if (!ParseInt(value.c_str(), 1, RenderOptions::kMaxSamples, samples))
          return bad("--samples takes 1 to 16: " + value);
        samplesGiven = true;
      } else if (arg == "--merge") {
        mergePath = value;
      } else if (arg == "--clash") {
        if (!ParseClash(value, clash)) return bad("--clash takes keep, skip, replace or rename: " + value);
        clashGiven = true;
      } else if (arg == "--depth") {
        if (value != "8" && value != "16") return bad("--depth takes 8 or 16: " + value);
        depth = value == "8" ? 8 : 16;
      } else {
        return bad("unknown option: " + arg +
                   DidYouMean(arg, {"--out", "--plugins", "--frames", "--threads", "--size", "--samples", "--merge",
                                    "--clash", "--depth"}));
      }
    } else if (scenePath.empty()) {
      scenePath = arg;
    } else {
      return bad("unexpected argument: " + arg);
    }
  }
  if (scenePath.empty()) return bad("no scene file given");
  if (outDir.empty()) return bad("no output folder given (--out DIR)");
  if (clashGiven && mergePath.empty()) return bad("--clash needs --merge FILE");
  if (!ResolvePluginFolder(pluginDirGiven, pluginDir)) return 1;

  const bool tty = isatty(STDERR_FILENO) != 0;
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastShown{};
  std::string lastLine;
  // A progress line is redrawn at most ten times a second, and not when it would not change; the line goes before
  // anything else is printed.
  auto show = [&](const std::string& line, bool always) {
    if (!tty) return;
    const Clock::time_point now = Clock::now();
    if ((!always && now - lastShown < std::chrono::milliseconds(100)) || line == lastLine) return;
    lastShown = now;
    lastLine = line;
    std::fprintf(stderr, "\r\033[Kkorvo3-host: %s", line.c_str());
    std::fflush(stderr);
  };
  auto clearLine = [&] {
    if (tty) std::fprintf(stderr, "\r\033[K");
    lastLine.clear();
  };

  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  core.SetQuietMode(true);
  SetCOREInterface(&core);
  int status = 0;
  {
    PluginLoader loader(directory);
    LoadPluginFolderReportingErrors(loader, pluginDir);
    RenderSettings settings;
    std::string error;
    MergeOptions merge;
    // No one sits at a command-line render, but plug-ins may have been told what to answer (the scene's "calls"):
    // they ask, and questions nothing answers stay unanswered.
    merge.noQuestions = false;
    merge.onClash = [clash](INode*, INode*) { return clash; };
    const LoadProgress loading = [&](const std::string& what, const std::string& file, std::uint64_t done,
                                     std::uint64_t total) {
      // A step shows as it begins, and so does the end of a file's reading: the next step may take a while.
      show(LoadProgressText(what, file, done, total), what != "reading" || (total > 0 && done == total));
    };
    // Ctrl-C while the scene is read (and merged) ends the command at once: nothing is made yet.
    std::optional<RenderInterrupt> interrupt;
    interrupt.emplace(core.RenderAbortFlag(), std::string(tty ? "\r\033[K" : "") + "korvo3-host: " +
                                                  Escaped(scenePath) + ": interrupted while the scene was read\n");
    const bool loaded = LoadSceneDescription(scenePath, directory, core.GetScene(), settings, &error, loading);
    const bool merged = !loaded || mergePath.empty() || MergeSceneFile(core, mergePath, merge, &error);
    ReturnFreedMemory();  // the scene's text and what reading it held
    interrupt->AbortTheRender();
    clearLine();
    OutputFolder folder;
    if (!loaded) {
      std::fprintf(stderr, "korvo3-host: %s\n", Shown(error).c_str());
      status = 1;
    } else if (!merged) {
      std::fprintf(stderr, "korvo3-host: %s: %s\n", Shown(mergePath).c_str(), Shown(error).c_str());
      status = 1;
    } else if (!folder.Make(outDir, &error)) {
      std::fprintf(stderr, "korvo3-host: %s\n", Shown(error).c_str());
      status = 1;
    } else {
      if (framesGiven) {
        settings.firstFrame = first;
        settings.lastFrame = last;
      }
      if (sizeGiven) {
        settings.width = width;
        settings.height = height;
      }
      if (samplesGiven) settings.samples = samples;
      const int numFrames = settings.lastFrame - settings.firstFrame + 1;
      const Clock::time_point began = Clock::now();
      auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
      int written = 0;
      RoadOptions options;
      options.threads = threads;
      options.outputFolder = outDir;
      options.elementBits = depth;
      // Every step of a frame shows as it begins; the time left comes from the work done (RenderEstimate).
      RenderEstimate estimate(numFrames);
      int shownFrame = INT_MIN;
      std::string phase;
      double phaseDone = -1.0, shadeDone = 0.0;
      auto showFrame = [&](int frame, bool always) {
        const double now = seconds();
        show(RenderProgress(frame, frame - settings.firstFrame + 1, numFrames, phase, phaseDone, now,
                            estimate.Left(now, shadeDone)),
             always);
      };
      options.phase = [&](int frame, const std::string& what, int done, int total) {
        if (frame != shownFrame) {
          estimate.FrameStarted(seconds());
          shownFrame = frame;
        }
        const bool begins = what != phase || total == 0;
        if (what == "shading" && begins) {
          estimate.ShadingStarted(seconds());
          shadeDone = 0.0;
        }
        phase = what;
        phaseDone = total > 0 ? static_cast<double>(done) / total : -1.0;
        showFrame(frame, begins);
      };
      options.progress = [&](int frame, int done, int total) {
        shadeDone = phaseDone = total > 0 ? static_cast<double>(done) / total : 1.0;
        showFrame(frame, done == total);
      };
      auto listWritten = [&](const std::string& path) {
        clearLine();  // the progress line gives way to the list of files
        std::printf("%s\n", Escaped(path).c_str());
        std::fflush(stdout);
        ++written;
      };
      auto writePng = [&](const std::string& path, const Bitmap& bitmap, std::string* why) {
        if (!bitmap.WritePngFile(path, depth, why)) return false;
        listWritten(path);
        return true;
      };
      // The road writes the element files itself, most of them as they are shaded; the names are given as the
      // frame begins, in list order.
      std::vector<std::string> elementNames;
      std::set<int> renamedTold;
      int elementFrame = INT_MIN;
      options.elementFile = [&](int frame, IRenderElement* element, int index) {
        if (frame != elementFrame) elementNames.clear();
        elementFrame = frame;
        const char* name = element->ElementName() ? element->ElementName() : "";
        const std::string fileName = ElementFileName(name, index, elementNames);
        if (fileName != name && renamedTold.insert(index).second) {
          clearLine();
          std::fprintf(stderr, "korvo3-host: render element %d \"%s\" is written as frame_NNNN_%s.png\n", index + 1,
                       Shown(name).c_str(), fileName.c_str());
        }
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "frame_%04d_", frame);
        return (std::filesystem::path(outDir) / (prefix + fileName + ".png")).string();
      };
      options.elementWritten = [&](int, IRenderElement*, int, const std::string& path) { listWritten(path); };
      options.sink = [&](int frame, const Bitmap& bitmap, std::string* why) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", frame);
        const bool ok = writePng((std::filesystem::path(outDir) / name).string(), bitmap, why);
        estimate.FrameFinished(seconds());
        return ok;
      };
      RenderRoad road(core);
      const bool ok = road.Run(settings, options, &error);
      const bool interrupted = interrupt->Interrupted();
      interrupt.reset();
      clearLine();
      if (!ok) {
        std::fprintf(stderr, "korvo3-host: %s: %s\n", Escaped(scenePath).c_str(), Shown(error).c_str());
        status = road.Aborted() || interrupted ? 130 : 1;
      } else if (interrupted) {
        // Every frame was written, but whoever pressed Ctrl-C is told that the command did not run its course.
        std::fprintf(stderr, "korvo3-host: %s: interrupted after the last frame was written\n",
                     Escaped(scenePath).c_str());
        status = 130;
      }
      if (written == 0) folder.RemoveMade();
    }
    interrupt.reset();
    // The scene's objects may be of the plug-ins' classes: they go before the plug-ins do.
    core.GetScene().Reset();
    DrainPostedMessages();
    loader.UnloadAll();
  }
  SetCOREInterface(nullptr);
  return status;
}

int SaveCommand(int argc, char** argv) {
  std::string scenePath, outPath, pluginDir;
  bool pluginDirGiven = false;
  auto bad = [](const std::string& why) {
    std::fprintf(stderr, "korvo3-host save: %s\n", Abridged(Escaped(why)).c_str());
    return Usage(stderr);
  };
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" || arg == "--plugins") {
      if (i + 1 == argc) return bad(arg + " needs a value");
      (arg == "--out" ? outPath : pluginDir) = argv[++i];
      pluginDirGiven = pluginDirGiven || arg == "--plugins";
    } else if (arg.compare(0, 2, "--") == 0) {
      return bad("unknown option: " + arg + DidYouMean(arg, {"--out", "--plugins"}));
    } else if (scenePath.empty()) {
      scenePath = arg;
    } else {
      return bad("unexpected argument: " + arg);
    }
  }
  if (scenePath.empty()) return bad("no scene file given");
  if (outPath.empty()) return bad("no file to write given (--out FILE)");
  if (!ResolvePluginFolder(pluginDirGiven, pluginDir)) return 1;
  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  core.SetQuietMode(true);
  SetCOREInterface(&core);
  int status = 0;
  {
    PluginLoader loader(directory);
    LoadPluginFolderReportingErrors(loader, pluginDir);
    RenderSettings settings;
    std::string error;
    std::optional<RenderInterrupt> interrupt;
    interrupt.emplace(core.RenderAbortFlag(),
                      "korvo3-host: " + Escaped(scenePath) + ": interrupted while the scene was read\n");
    const bool loaded = LoadSceneDescription(scenePath, directory, core.GetScene(), settings, &error);
    ReturnFreedMemory();  // what reading held: the file's writer need not find room beside it
    // From here SIGINT is only noted until the temporary file is named; then it removes that file and quits, so the
    // file being replaced stays whole and nothing is left behind.
    interrupt->AbortTheRender();
    bool tried = false, saved = false;
    const std::string leftAsItWas = "korvo3-host: " + Escaped(outPath) + ": interrupted; the file was left as it was\n";
    if (loaded) {
      FileSink sink(outPath);
      interrupt->QuitRemoving(sink.TempPath(), leftAsItWas);
      // A signal before the file was named: the sink removes its temporary file as it goes.
      tried = !interrupt->Interrupted();
      if (tried) saved = core.GetScene().Save(sink, &error, FileFolder(outPath));
      interrupt->AbortTheRender();
    }
    const bool interrupted = interrupt->Interrupted();
    interrupt.reset();
    if (!saved) {
      if (!loaded || tried) std::fprintf(stderr, "korvo3-host: %s\n", Shown(error).c_str());
      if (loaded && interrupted) std::fputs(leftAsItWas.c_str(), stderr);
      status = loaded && interrupted ? 130 : 1;
    } else {
      std::printf("%s\n", outPath.c_str());
      if (interrupted) {
        std::fprintf(stderr, "korvo3-host: %s: interrupted after the file was written\n", Escaped(outPath).c_str());
        status = 130;
      }
    }
    core.GetScene().Reset();
    DrainPostedMessages();
    loader.UnloadAll();
  }
  SetCOREInterface(nullptr);
  return status;
}

// The log's entries as they come, each line of a longer text indented under the first; a progress line on the
// terminal gives way.
void PrintLogEntry(const LogEntry& entry) {
  if (isatty(STDERR_FILENO)) std::fputs("\r\033[K", stderr);
  std::string text;
  std::size_t start = 0;
  while (start <= entry.text.size()) {
    const std::size_t end = std::min(entry.text.find('\n', start), entry.text.size());
    if (start > 0) text += "\n  ";
    text += Shown(entry.text.substr(start, end - start));
    start = end + 1;
  }
  std::fprintf(stderr, "korvo3-host: %s: %s: %s\n", LogLevelName(entry.level), Shown(entry.source).c_str(),
               text.c_str());
  std::fflush(stderr);
}

// A command that did what it was asked still fails when something it was asked for could not be done on the way (a
// file the scene names that cannot be read, an output it asks for that cannot be written): the log has an error.
int WithLoggedErrors(int status) {
  return status == 0 && GetHostLog().Count(LogLevel::Error) > 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  if (argc < 2) return Usage(stderr);
  GetHostLog().SetListener(PrintLogEntry);
  if (std::strcmp(argv[1], "version") == 0 && argc == 2) return Version();
  if (std::strcmp(argv[1], "classes") == 0) return WithLoggedErrors(Classes(argc, argv));
  if (std::strcmp(argv[1], "params") == 0) return WithLoggedErrors(Params(argc, argv));
  if (std::strcmp(argv[1], "render") == 0) return WithLoggedErrors(RenderCommand(argc, argv));
  if (std::strcmp(argv[1], "save") == 0) return WithLoggedErrors(SaveCommand(argc, argv));
  if (std::strcmp(argv[1], "ui") == 0) return WithLoggedErrors(UiCommand(argc, argv, KORVO3_PLUGIN_DIR));
  if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) return Usage(stdout);
  std::fprintf(stderr, "korvo3-host: unknown command or arguments: %s%s\n", Escaped(argv[1]).c_str(),
               DidYouMean(argv[1], {"version", "classes", "params", "render", "save", "ui", "help"}).c_str());
  return Usage(stderr);
}
