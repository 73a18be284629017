#include "host/app/UiCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/app/HostAllocator.h"
#include "host/app/HostClasses.h"
#include "host/app/ConsoleText.h"
#include "host/app/HostCore.h"
#include "host/app/NameSuggest.h"
#include "host/app/OutputFolder.h"
#include "host/app/PluginLoader.h"
#include "host/app/RenderInterrupt.h"
#include "host/app/SceneDescription.h"
#include "host/app/UiScript.h"
#include "host/app/UiSession.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/FileKind.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Object.h"
#include "host/sdk/PixelImagePng.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/Texmap.h"
#include "host/win/Window.h"

using json = nlohmann::ordered_json;

namespace {

constexpr float kDegreesPerRadian = 57.29577951f;
// The largest action script read: scripts are hand-written lists of actions.
constexpr std::uint64_t kMaxUiScriptBytes = std::uint64_t{16} << 20;

// Text from a scene, a script or the command line as messages print it: control characters escaped, and cut in
// the middle when it is huge.
std::string Shown(const std::string& text) {
  return Abridged(Escaped(text), 1024);
}

int Bad(const std::string& why) {
  std::fprintf(stderr,
               "korvo3-host ui: %s\n"
               "usage: korvo3-host ui CLASS|OBJECT [--scene S] [--script ACTIONS.json] --out DIR [--plugins DIR]\n",
               Shown(why).c_str());
  return 2;
}

std::string NameOf(ReferenceTarget* obj) {
  if (!obj) return "";
  const SClass_ID sc = obj->SuperClassID();
  if (sc == MATERIAL_CLASS_ID || sc == TEXMAP_CLASS_ID) return static_cast<MtlBase*>(obj)->GetFullName().data();
  if (sc == BASENODE_CLASS_ID) return static_cast<INode*>(obj)->GetName();
  CStr s;
  obj->GetClassName(s);
  return s.data() ? s.data() : "";
}

json ValueOf(IParamBlock2* pb, const ParamDef& d, TimeValue t, int tab) {
  const int type = BaseType(d.type);
  if (IsFloatType(type)) {
    const float v = pb->GetFloat(d.id, t, tab);
    return type == TYPE_ANGLE ? v * kDegreesPerRadian : v;
  }
  if (type == TYPE_BOOL) return pb->GetInt(d.id, t, tab) != 0;
  if (type == TYPE_INT) return pb->GetInt(d.id, t, tab);
  if (IsPoint3Type(type)) {
    const Point3 p = pb->GetPoint3(d.id, t, tab);
    return json::array({p.x, p.y, p.z});
  }
  if (IsStringType(type)) {
    const char* s = pb->GetStr(d.id, t, tab);
    return s ? s : "";
  }
  if (IsRefType(type)) {
    ReferenceTarget* r = pb->GetReferenceTarget(d.id, t, tab);
    return r ? json(NameOf(r)) : json(nullptr);
  }
  return nullptr;
}

// Files take their names from titles: letters, digits, '-' and '_' kept, anything else '_'.
std::string FilePart(const std::string& title) {
  std::string out;
  for (char c : title) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += keep ? c : '_';
  }
  return out.empty() ? "untitled" : out.substr(0, 48);
}

std::string NumberedFile(const std::string& prefix, const char* kind, int index, const std::string& title) {
  char num[16];
  std::snprintf(num, sizeof num, "%02d", index);
  return prefix + kind + "_" + num + "_" + FilePart(title) + ".png";
}

std::string RolloutFile(const std::string& prefix, int index, const std::string& title) {
  return NumberedFile(prefix, "rollout", index, title);
}

std::string WindowFile(const std::string& prefix, int index, const std::string& title) {
  return NumberedFile(prefix, "window", index, title);
}

std::string WindowTitle(HWND h) {
  char text[256] = "";
  GetWindowTextA(h, text, sizeof text);
  return text;
}

void CollectMtls(MtlBase* m, std::vector<MtlBase*>& out) {
  if (!m || std::find(out.begin(), out.end(), m) != out.end()) return;
  out.push_back(m);
  for (int i = 0; i < m->NumSubTexmaps(); ++i) CollectMtls(m->GetSubTexmap(i), out);
  if (m->SuperClassID() == MATERIAL_CLASS_ID) {
    auto* mtl = static_cast<Mtl*>(m);
    for (int i = 0; i < mtl->NumSubMtls(); ++i) CollectMtls(mtl->GetSubMtl(i), out);
  }
}

// The object a scene path names; null (with the reason) when there is none.
ReferenceTarget* FindSceneObject(HostCore& core, const std::string& path, std::string* why) {
  const size_t colon = path.find(':');
  const std::string kind = path.substr(0, colon);
  const std::string rest = path.substr(colon + 1);
  std::vector<INode*> nodes;
  CollectTree(core.GetRootNode(), nodes);
  auto noNode = [&](const std::string& name) {
    std::vector<std::string> names;
    for (INode* n : nodes) {
      if (n->GetName()) names.push_back(n->GetName());
    }
    return "the scene has no node \"" + name + "\"" + DidYouMean(name, names);
  };
  if (kind == "material" || kind == "map") {
    std::vector<MtlBase*> all;
    for (INode* n : nodes) CollectMtls(n->GetMtl(), all);
    Scene& scene = core.GetScene();
    for (int i = 0; i < scene.NumObjects(); ++i) {
      if (auto* m = dynamic_cast<MtlBase*>(scene.GetObject(i))) CollectMtls(m, all);
    }
    const SClass_ID want = kind == "material" ? MATERIAL_CLASS_ID : TEXMAP_CLASS_ID;
    std::vector<std::string> names;
    for (MtlBase* m : all) {
      if (m->SuperClassID() != want) continue;
      if (rest == m->GetName().data()) return m;
      names.push_back(m->GetName().data());
    }
    *why = "the scene has no " + kind + " \"" + rest + "\"" + DidYouMean(rest, names);
    return nullptr;
  }
  if (kind == "node") {
    INode* node = core.GetINodeByName(rest.c_str());
    if (node && node->GetMtl()) return node->GetMtl();
    *why = node ? "node \"" + rest + "\" has no material" : noNode(rest);
    return nullptr;
  }
  if (kind == "modifier") {
    const size_t second = rest.find(':');
    const std::string nodeName = rest.substr(0, second);
    int index = 0;
    if (second != std::string::npos) {
      try {
        index = std::stoi(rest.substr(second + 1));
      } catch (...) {
        index = -1;
      }
    }
    INode* node = core.GetINodeByName(nodeName.c_str());
    if (!node) {
      *why = noNode(nodeName);
      return nullptr;
    }
    int k = 0;
    for (IDerivedObject* stack : NodeStacks(node)) {
      for (int i = stack->NumModifiers() - 1; i >= 0; --i, ++k) {
        if (k == index) return stack->GetModifier(i);
      }
    }
    *why = "node \"" + nodeName + "\" has no modifier " + std::to_string(index);
    return nullptr;
  }
  if (kind == "effect" || kind == "element") {
    const SClass_ID want = kind == "effect" ? RENDER_EFFECT_CLASS_ID : RENDER_ELEMENT_CLASS_ID;
    int index = -1;
    try {
      index = std::stoi(rest);
    } catch (...) {
    }
    Scene& scene = core.GetScene();
    int k = 0;
    for (int i = 0; i < scene.NumObjects(); ++i) {
      ReferenceTarget* o = scene.GetObject(i);
      if (o && o->SuperClassID() == want && k++ == index) return o;
    }
    *why = "the scene has no " + kind + " " + rest;
    return nullptr;
  }
  *why = "unknown kind of object \"" + kind + "\" (material, map, node, modifier, effect or element)" +
         DidYouMean(kind, {"material", "map", "node", "modifier", "effect", "element"});
  return nullptr;
}

// The names `ui` takes for classes: internal and shown.
std::vector<std::string> ClassNamesOf(const ClassDirectory& directory) {
  std::vector<std::string> names;
  for (int i = 0; i < directory.Count(); ++i) {
    ClassDesc* cd = directory.Get(i);
    if (!cd->IsPublic()) continue;
    if (cd->InternalName()) names.push_back(cd->InternalName());
    if (cd->ClassName()) names.push_back(cd->ClassName());
  }
  return names;
}

ClassDesc* FindClass(const ClassDirectory& directory, const std::string& name) {
  for (int i = 0; i < directory.Count(); ++i) {
    ClassDesc* cd = directory.Get(i);
    if ((cd->InternalName() && name == cd->InternalName()) || (cd->ClassName() && name == cd->ClassName())) return cd;
  }
  return nullptr;
}

bool WriteText(const std::string& path, const std::string& text, std::string* why) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
    if (!out.good()) {
      *why = "cannot write " + temp + ": " + std::strerror(errno);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) *why = "cannot write " + path + ": " + ec.message();
  return !ec;
}

// Everything a run writes goes first into a folder of its own inside the output folder: the script's pictures as
// they are taken, so that only one is ever held in memory, then the session's own pictures and values.json. They
// move into the output folder once all of them are written, and go with their folder otherwise, so a failed or
// interrupted run writes nothing and no file it would have replaced is lost. The session's own files wait in a
// folder below, so that no name a script gives its pictures can meet theirs there.
class StagedFiles {
 public:
  explicit StagedFiles(const std::string& outDir)
      : outDir_(outDir), stage_(std::filesystem::path(outDir) / (".ui-pictures-" + std::to_string(getpid()))) {}
  ~StagedFiles() {
    std::error_code ec;
    std::filesystem::remove_all(stage_, ec);
  }
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // The pictures a script's action asked for.
  bool WriteSnapshot(const UiScript::Snapshot& s, std::string* why) {
    if (!MakeFolder(stage_, why)) return false;
    auto write = [&](const std::string& file, const PixelImage& image) {
      if (!WritePixelImagePng(image, (stage_ / file).string(), why)) return false;
      // A name taken again (two pictures of one name) is written over and listed once, where it came first.
      if (std::find(pictures_.begin(), pictures_.end(), file) == pictures_.end()) pictures_.push_back(file);
      return true;
    };
    for (std::size_t i = 0; i < s.pictures.size(); ++i) {
      const std::string title = i < s.titles.size() ? s.titles[i] : "";
      if (!write(RolloutFile(FilePart(s.name) + "_", static_cast<int>(i), title), s.pictures[i])) return false;
    }
    for (std::size_t i = 0; i < s.windowPictures.size(); ++i) {
      const std::string title = i < s.windowTitles.size() ? s.windowTitles[i] : "";
      if (!write(WindowFile(FilePart(s.name) + "_", static_cast<int>(i), title), s.windowPictures[i])) return false;
    }
    return true;
  }

  // The session's own pictures, which go into the output folder before the script's.
  bool WriteOwnPicture(const std::string& file, const PixelImage& image, std::string* why) {
    if (!MakeFolder(stage_, why) || !MakeFolder(stage_ / kOwn, why)) return false;
    if (!WritePixelImagePng(image, (stage_ / kOwn / file).string(), why)) return false;
    ownPictures_.push_back(file);
    return true;
  }

  // A text file of the session's own, which goes into the output folder after every picture.
  bool WriteOwnText(const std::string& file, const std::string& text, std::string* why) {
    if (!MakeFolder(stage_, why) || !MakeFolder(stage_ / kOwn, why)) return false;
    if (!WriteText((stage_ / kOwn / file).string(), text, why)) return false;
    ownTexts_.push_back(file);
    return true;
  }

  // Moves every file into the output folder, printing its path.
  bool Publish(std::string* why) {
    auto move = [&](const std::filesystem::path& from, const std::string& file) {
      const std::filesystem::path to = std::filesystem::path(outDir_) / file;
      std::error_code ec;
      std::filesystem::rename(from, to, ec);
      if (ec) {
        *why = "cannot write " + to.string() + ": " + ec.message();
        return false;
      }
      std::printf("%s\n", to.string().c_str());
      return true;
    };
    for (const std::string& file : ownPictures_) {
      if (!move(stage_ / kOwn / file, file)) return false;
    }
    for (const std::string& file : pictures_) {
      if (!move(stage_ / file, file)) return false;
    }
    for (const std::string& file : ownTexts_) {
      if (!move(stage_ / kOwn / file, file)) return false;
    }
    return true;
  }

 private:
  static constexpr const char* kOwn = "session";

  static bool MakeFolder(const std::filesystem::path& folder, std::string* why) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec) || std::filesystem::create_directory(folder, ec)) return true;
    *why = "cannot make the folder " + folder.string() + ": " + ec.message();
    return false;
  }

  std::string outDir_;
  std::filesystem::path stage_;
  std::vector<std::string> pictures_;  // the script's, in the order they were first written
  std::vector<std::string> ownPictures_;
  std::vector<std::string> ownTexts_;
};

// Stages the session's outputs once its script has run: a picture of each rollout and open window, and values.json.
bool StageUiOutputs(HostCore& core, UiSession& session, StagedFiles& staged, std::string* why) {
  ReferenceTarget* shown = session.Shown();
  const std::vector<UiSession::Rollout> rollouts = session.Rollouts();
  const std::vector<PixelImage> pictures = session.Pictures();
  const std::vector<HWND> windows = session.OpenWindows();
  const std::vector<PixelImage> windowPictures = session.WindowPictures();
  json listed = json::array();
  for (std::size_t i = 0; i < rollouts.size() && i < pictures.size(); ++i) {
    const std::string file = RolloutFile("", static_cast<int>(i), rollouts[i].title);
    if (!staged.WriteOwnPicture(file, pictures[i], why)) return false;
    json controls = json::array();
    for (const UiSession::Control& c : UiSession::ControlsOf(rollouts[i].dialog))
      controls.push_back({{"id", c.id}, {"kind", c.kind}, {"caption", c.caption}});
    listed.push_back(
        {{"title", rollouts[i].title}, {"open", rollouts[i].open}, {"file", file}, {"controls", controls}});
  }
  json openWindows = json::array();
  for (std::size_t i = 0; i < windows.size() && i < windowPictures.size(); ++i) {
    const std::string title = WindowTitle(windows[i]);
    const std::string file = WindowFile("", static_cast<int>(i), title);
    if (!staged.WriteOwnPicture(file, windowPictures[i], why)) return false;
    openWindows.push_back({{"title", title}, {"file", file}});
  }
  json values;
  values["object"] = json::parse(ParameterValuesJson(shown, core.Directory(), core.GetTime()));
  values["rollouts"] = listed;
  values["windows"] = openWindows;
  if (rollouts.empty() && windows.empty()) {
    // Line sets, zones' polygons, switch points and the like are edited inside their owner's rollouts: say so
    // rather than leave an empty folder to be puzzled over.
    const std::string note = "\"" + values["object"]["class"].get<std::string>() +
                             "\" shows no rollouts of its own: a user edits it inside the rollouts of the object "
                             "that holds it";
    std::fprintf(stderr, "korvo3-host ui: %s\n", note.c_str());
    values["note"] = note;
  }
  return staged.WriteOwnText("values.json", values.dump(2) + "\n", why);
}

// Runs the session: opens the object, runs the script, writes the outputs. Once interrupted says yes, the run
// stops before its next action and writes nothing (exit 130); a signal that comes while the staged files are
// moved into place lets them all arrive, and the command still exits 130.
int RunUi(HostCore& core, ReferenceTarget* obj, UiScript* script, const std::string& outDir,
          const std::function<bool()>& interrupted) {
  auto stopped = [&] {
    std::fprintf(stderr, "korvo3-host: %s: interrupted; the output folder was left as it was\n", Shown(outDir).c_str());
    return 130;
  };
  if (interrupted()) return stopped();
  UiSession session(core);
  std::string why;
  if (!session.Open(obj, &why)) {
    std::fprintf(stderr, "korvo3-host ui: %s\n", Shown(why).c_str());
    return interrupted() ? stopped() : 1;
  }
  if (interrupted()) return stopped();
  OutputFolder folder;
  if (!folder.Make(outDir, &why)) {
    std::fprintf(stderr, "korvo3-host ui: %s\n", Shown(why).c_str());
    return 1;
  }
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "korvo3-host ui: %s\n", Shown(what).c_str());
    return 1;
  };
  int status = 0;
  {
    StagedFiles staged(outDir);
    const UiScript::SnapshotSink sink = [&staged](const UiScript::Snapshot& s, std::string* w) {
      return staged.WriteSnapshot(s, w);
    };
    if (script && !script->Run(core, session, sink, &why, interrupted)) {
      status = interrupted() ? stopped() : fail("script: " + why);
    } else if (interrupted()) {
      status = stopped();
    } else if (!session.Shown()) {
      status = fail("the object was deleted by the script");
    } else if (!StageUiOutputs(core, session, staged, &why)) {
      status = interrupted() ? stopped() : fail(why);
    } else if (interrupted()) {
      status = stopped();
    } else if (!staged.Publish(&why)) {
      status = fail(why);
    } else if (interrupted()) {
      std::fflush(stdout);
      std::fprintf(stderr, "korvo3-host: %s: interrupted after the pictures were written\n", Shown(outDir).c_str());
      return 130;
    }
  }
  if (status != 0) folder.RemoveMade();
  return status;
}

}  // namespace

std::string ParameterValuesJson(ReferenceTarget* obj, const ClassDirectory& directory, TimeValue t) {
  json out;
  if (!obj) return "null";
  ClassDesc* cd = directory.Find(obj->SuperClassID(), obj->ClassID());
  out["class"] = cd && cd->ClassName() ? cd->ClassName() : "";
  out["name"] = NameOf(obj);
  json blocks = json::object();
  if (auto* cd2 = dynamic_cast<ClassDesc2*>(cd)) {
    for (int b = 0; b < cd2->NumParamBlockDescs(); ++b) {
      ParamBlockDesc2* d = cd2->GetParamBlockDesc(b);
      IParamBlock2* pb = ClassDesc2::FindBlock(obj, d);
      if (!pb) continue;
      json params = json::object();
      for (int i = 0; i < d->Count(); ++i) {
        const ParamDef& def = *d->GetParamDefByIndex(i);
        if (IsTabType(def.type)) {
          json entries = json::array();
          for (int e = 0; e < pb->Count(def.id); ++e) entries.push_back(ValueOf(pb, def, t, e));
          params[def.intName.data()] = entries;
        } else {
          params[def.intName.data()] = ValueOf(pb, def, t, 0);
        }
      }
      blocks[d->intName.data()] = params;
    }
  }
  out["blocks"] = blocks;
  return out.dump();
}

int UiCommand(int argc, char** argv, const char* defaultPluginDir) {
  std::string target, scenePath, scriptPath, outDir, pluginDir;
  bool pluginDirGiven = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scene" || arg == "--script" || arg == "--out" || arg == "--plugins") {
      if (i + 1 == argc) return Bad(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--scene") scenePath = value;
      if (arg == "--script") scriptPath = value;
      if (arg == "--out") outDir = value;
      if (arg == "--plugins") {
        pluginDir = value;
        pluginDirGiven = true;
      }
    } else if (arg.compare(0, 2, "--") == 0) {
      return Bad("unknown option: " + arg + DidYouMean(arg, {"--scene", "--script", "--out", "--plugins"}));
    } else if (target.empty()) {
      target = arg;
    } else {
      return Bad("unexpected argument: " + arg);
    }
  }
  if (target.empty()) return Bad("no class or object given");
  if (outDir.empty()) return Bad("no output folder given (--out DIR)");
  const bool isPath = target.find(':') != std::string::npos;
  if (isPath && scenePath.empty()) return Bad("an object of a scene needs --scene: " + target);
  std::error_code ec;
  if (!pluginDirGiven) {
    pluginDir = defaultPluginDir ? defaultPluginDir : "";
    if (!std::filesystem::is_directory(pluginDir, ec)) pluginDir.clear();
  } else if (!std::filesystem::is_directory(pluginDir, ec)) {
    std::fprintf(stderr, "korvo3-host: plug-in folder not found: %s\n", Shown(pluginDir).c_str());
    return 1;
  }
  // The script is read and checked before anything is loaded.
  std::unique_ptr<UiScript> script;
  if (!scriptPath.empty()) {
    std::string text, why;
    if (ReadBoundedFile(scriptPath, kMaxUiScriptBytes, text, &why) != FileRead::kOk) {
      std::fprintf(stderr, "korvo3-host ui: cannot read the script %s: %s\n", Shown(scriptPath).c_str(),
                   Shown(why).c_str());
      return 1;
    }
    script = UiScript::Parse(text, &why);
    if (!script) {
      std::fprintf(stderr, "korvo3-host ui: %s: %s\n", Shown(scriptPath).c_str(), Shown(why).c_str());
      return 1;
    }
  }

  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  SetCOREInterface(&core);
  int status = 1;
  {
    PluginLoader loader(directory);
    LoadPluginFolderReportingErrors(loader, pluginDir);
    std::string why;
    RenderSettings settings;
    ReferenceTarget* obj = nullptr;
    bool made = false;
    bool loaded = true;
    // Ctrl-C while the scene is read ends the command at once, as render's does: nothing is made yet. After that it
    // is only noted, and the run stops at its next action (RunUi).
    std::optional<RenderInterrupt> interrupt;
    interrupt.emplace(core.RenderAbortFlag(), scenePath.empty() ? std::string()
                                                                : "korvo3-host: " + Escaped(scenePath) +
                                                                      ": interrupted while the scene was read\n");
    if (!scenePath.empty()) {
      loaded = LoadSceneDescription(scenePath, directory, core.GetScene(), settings, &why);
      ReturnFreedMemory();  // what reading held, before the rollouts and their pictures are made
    }
    interrupt->AbortTheRender();
    if (!loaded) {
      std::fprintf(stderr, "korvo3-host: %s\n", Shown(why).c_str());
    } else if (isPath) {
      obj = FindSceneObject(core, target, &why);
      if (!obj) std::fprintf(stderr, "korvo3-host ui: %s\n", Shown(why).c_str());
    } else if (ClassDesc* cd = FindClass(directory, target)) {
      obj = static_cast<ReferenceTarget*>(cd->Create(FALSE));
      made = obj != nullptr;
      if (!obj) std::fprintf(stderr, "korvo3-host ui: class \"%s\" made no object\n", Shown(target).c_str());
      // The material editor names the materials and maps it makes.
      if (obj && obj->SuperClassID() == MATERIAL_CLASS_ID) core.AssignNewName(static_cast<Mtl*>(obj));
      if (obj && obj->SuperClassID() == TEXMAP_CLASS_ID) core.AssignNewName(static_cast<Texmap*>(obj));
    } else {
      std::fprintf(stderr, "korvo3-host ui: no class \"%s\"%s (korvo3-host classes lists them)\n",
                   Shown(target).c_str(), Shown(DidYouMean(target, ClassNamesOf(directory))).c_str());
    }
    if (obj) {
      // A new object is held while it is shown, so that a script's edits cannot take it away.
      AnimHandle handle = obj->GetHandle();
      if (made) obj->LockAutoDelete();
      status = RunUi(core, obj, script.get(), outDir, [&interrupt] { return interrupt->Interrupted(); });
      if (made && Animatable::GetAnimByHandle(handle)) {
        obj->UnlockAutoDelete(false);
        if (!obj->HasDependents()) obj->DeleteMe();
      }
    }
    interrupt.reset();  // what is left is taking the scene down
    theHold.Reset();
    core.GetScene().Reset();
    for (int pass = 0; pass < 64 && NumPostedMessages() > 0; ++pass) PumpMessages();
    loader.UnloadAll();
  }
  SetCOREInterface(nullptr);
  return status;
}
