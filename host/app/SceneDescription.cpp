#include "host/app/SceneDescription.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory_resource>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "host/app/ClassParams.h"
#include "host/app/ConsoleText.h"
#include "host/app/HostModifiers.h"
#include "host/app/MapFiles.h"
#include "host/app/NameSuggest.h"
#include "host/app/ObjMeshObject.h"
#include "host/app/SceneFile.h"
#include "host/app/Scene.h"
#include "host/app/SceneCamera.h"
#include "host/sdk/FileKind.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Hold.h"
#include "host/sdk/HostLog.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Object.h"
#include "host/sdk/Texmap.h"

// Objects keep their keys in the order written: parameters are set in that order (a line set's "save" writes what the
// keys before it set, its "load" is overridden by the keys after it).
using json = nlohmann::ordered_json;

namespace {

constexpr float kDegToRad = 0.017453292519943f;
constexpr float kRadToDeg = 57.295779513f;

// A reading error: where in the scene it happened and why. Caught at the top and turned into the error text, which
// it carries whole (a NUL from a file included, which what() would cut it at).
struct SceneError : std::runtime_error {
  explicit SceneError(const std::string& text) : std::runtime_error("scene error"), message(text) {}
  std::string message;
};

// The place is cut in its middle when it is long (objects nested deep, a huge name), and so is the reason: the
// message says where it starts and ends and why.
[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  throw SceneError(Abridged(where) + ": " + Abridged(why));
}

// Holds everything made while reading, so that a failure lets it all go and a success hands it over.
class Holder : public ReferenceMaker {
 public:
  // Last first: each release is then one step, where the first would move every other entry of a long list.
  ~Holder() override {
    for (int i = NumRefs() - 1; i >= 0; --i) {
      if (GetReference(i)) ReplaceReference(i, nullptr);
    }
  }
  void Hold(ReferenceTarget* t) {
    refs_.push_back(nullptr);
    ReplaceReference(NumRefs() - 1, t);
  }
  int NumRefs() override { return static_cast<int>(refs_.size()); }
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < NumRefs() ? refs_[static_cast<size_t>(i)] : nullptr;
  }

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < NumRefs()) refs_[static_cast<size_t>(i)] = t;
  }

 private:
  std::vector<ReferenceTarget*> refs_;
};

struct PathStep {
  std::string name;
  int index = -1;  // -1: no index given
};

struct ParamRef {
  IParamBlock2* block = nullptr;
  ParamID id = -1;
  int index = -1;
};

class Reader {
 public:
  Reader(const std::string& source, const std::string& baseDir, const ClassDirectory& directory, Holder& holder,
         const LoadProgress& progress)
      : source_(source), baseDir_(baseDir), directory_(directory), holder_(holder), progress_(progress) {}

  void Read(const json& doc, INode* root, std::vector<ReferenceTarget*>& objects, RenderSettings& settings);

 private:
  struct Pending {
    ReferenceTarget* object;
    const json* spec;
    std::string_view where;  // kept in arena_
  };

  ReferenceTarget* Create(const json& spec, const std::string& where, SClass_ID want);
  void CreateNamed(const json& list, const char* kind, SClass_ID want, std::map<std::string, ReferenceTarget*>& names,
                   std::vector<ReferenceTarget*>& objects);
  INode* CreateNode(const json& spec, const std::string& where, INode* parent, int depth = 0);
  void Configure(ReferenceTarget* object, const json& spec, const std::string& where);
  void ConfigureNode(INode* node, const json& spec, const std::string& where);

  ParamRef Resolve(ReferenceTarget* object, const std::string& path, const std::string& where);
  void SetParam(const ParamRef& p, const json& value, const std::string& where);
  void SetElement(const ParamRef& p, int index, const json& value, const std::string& where);
  void SetKeys(const ParamRef& p, const json& keys, const std::string& where);
  // The value brought into the parameter's range, as `params` shows it; a value outside it is a warning.
  float InRange(const ParamRef& p, float value, const std::string& where);
  int InRange(const ParamRef& p, int value, const std::string& where);
  void Call(ReferenceTarget* object, const json& call, const std::string& where);
  // The arguments of a call of f, checked against its definition; lists go into tables, which must outlive them.
  FPParams Arguments(const FPFunctionDef& f, const json& call, std::deque<Tab<ReferenceTarget*>>& tables,
                     const std::string& where);
  void ClassCalls(const json& calls);

  ReferenceTarget* RefValue(const json& value, int type, const std::string& where);
  std::string FileName(const std::string& name) const;
  void LoadFiles(TimeValue t);

  // What the reader keeps of every object and node while it reads (where each was made, the nodes by name) is freed
  // with it. Kept in the main heap, it would lie between the scene's objects, and the holes it left (some 170 bytes
  // a node, in pieces too small for anything the render makes later) would stay for as long as the scene does.
  std::pmr::monotonic_buffer_resource arena_{std::size_t{1} << 20};
  // A copy of s in arena_.
  std::string_view Keep(std::string_view s) {
    if (s.empty()) return {};
    auto* at = static_cast<char*>(arena_.allocate(s.size(), 1));
    std::copy(s.begin(), s.end(), at);
    return {at, s.size()};
  }

  std::string source_;  // the scene's name in warnings
  std::string baseDir_;
  const ClassDirectory& directory_;
  Holder& holder_;  // keeps every object made until the scene takes what it uses
  std::map<std::string, ReferenceTarget*> materials_, maps_;
  std::pmr::map<std::string_view, INode*, std::less<>> nodes_{&arena_};  // by name, the names kept in arena_
  std::vector<Pending> pending_;
  std::vector<std::pair<ReferenceTarget*, std::string_view>> created_;  // every object made, with where it was made
  int inlineDepth_ = 0;
  // Chains of objects by name. Deleting a chain, telling its objects of a change and walking it cost a stack frame
  // or more per link, so a name that would make a chain longer than kMaxChain objects is refused: that leaves room
  // for objects nested inline to their own limit below and above it, and stays within what a saved scene may hold.
  static constexpr int kMaxChain = 1024;
  void CheckChain(ReferenceTarget* named, const std::string& name, const std::string& where);
  ReferenceTarget* configuring_ = nullptr;  // the top-level object or node being configured
  int chainAbove_ = -1;                     // the longest chain of objects that hold it; -1: not yet walked
  bool settled_ = false;                    // every material and map is configured: chains below them stay
  std::unordered_map<ReferenceTarget*, int> chainBelow_;  // kept once settled
  const LoadProgress& progress_;
  // Each node's modifiers in the order they apply, and whether each is on; they go into the stacks once every
  // object has its parameters.
  struct NodeModifiers {
    INode* node;
    std::vector<std::pair<Modifier*, bool>> mods;
    std::string where;
  };
  std::vector<NodeModifiers> modifiers_;
  void BuildStacks(TimeValue t);
  // Modifiers named by an "id", and modifiers whose "references" name them.
  std::map<std::string, Modifier*> modifierIds_;
  std::vector<Pending> modifierRefs_;
  void SetModifierReferences();
};

const json& Member(const json& spec, const char* key) {
  static const json kNull;
  auto it = spec.find(key);
  return it == spec.end() ? kNull : *it;
}

std::string Text(const json& v, const std::string& where) {
  if (!v.is_string()) Fail(where, "expected a text");
  return v.get<std::string>();
}

// Frames a scene may name: far more than any render, far from where frame times would overflow.
constexpr int kMaxSceneFrame = 1000000;

float Number(const json& v, const std::string& where) {
  if (!v.is_number()) Fail(where, "expected a number");
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) Fail(where, "expected a finite number");
  return static_cast<float>(d);
}

int Integer(const json& v, const std::string& where) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (!v.is_number_integer()) Fail(where, "expected a whole number");
  // Read wide, so that a number beyond int is refused rather than cut to a small one.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
      Fail(where, "number out of range");
  } else {
    const std::int64_t n = v.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) Fail(where, "number out of range");
  }
  return v.get<int>();
}

int Frame(const json& v, const std::string& where) {
  const int f = Integer(v, where);
  if (f < -kMaxSceneFrame || f > kMaxSceneFrame) Fail(where, "frames run from -1000000 to 1000000");
  return f;
}

Point3 Triple(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 3) Fail(where, "expected [x, y, z]");
  return Point3(Number(v[0], where), Number(v[1], where), Number(v[2], where));
}

TimeValue FrameTime(const json& v, const std::string& where) {
  const float frame = Number(v, where);
  if (std::fabs(frame) > static_cast<float>(kMaxSceneFrame)) Fail(where, "frames run from -1000000 to 1000000");
  return static_cast<TimeValue>(std::lround(frame * static_cast<float>(GetTicksPerFrame())));
}

// "a.b[2].c" into its steps.
std::vector<PathStep> ParsePath(const std::string& path, const std::string& where) {
  std::vector<PathStep> steps;
  // Split at each '.'; a final '.' ends the path without an empty step after it. Every parameter of every object
  // comes through here, so no stream is made for it.
  for (std::size_t begin = 0; begin < path.size();) {
    std::size_t end = path.find('.', begin);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(begin, end - begin);
    begin = end + 1;
    PathStep step;
    const size_t open = part.find('[');
    if (open == std::string::npos) {
      step.name = part;
    } else {
      if (part.back() != ']') Fail(where, "bad path \"" + path + "\"");
      step.name = part.substr(0, open);
      const std::string digits = part.substr(open + 1, part.size() - open - 2);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6)
        Fail(where, "bad index in \"" + path + "\"");
      step.index = std::stoi(digits);
    }
    if (step.name.empty()) Fail(where, "bad path \"" + path + "\"");
    steps.push_back(step);
  }
  if (steps.empty()) Fail(where, "empty parameter path");
  return steps;
}

// "; did you mean ..." for a name that is not one of the names (the keys) of the maps given.
template <typename... Maps>
std::string NamesNear(const std::string& name, const Maps&... maps) {
  std::vector<std::string> known;
  auto add = [&](const auto& m) {
    for (const auto& entry : m) known.emplace_back(entry.first);
  };
  (add(maps), ...);
  return DidYouMean(name, known);
}

template <class NodeMap>
std::string CamerasNear(const std::string& name, const NodeMap& nodes) {
  std::vector<std::string> known;
  for (const auto& [n, node] : nodes) {
    if (dynamic_cast<CameraObject*>(node->FindBaseObject())) known.emplace_back(n);
  }
  return DidYouMean(name, known);
}

// The public classes of a kind (any kind when want is 0), by the names scenes use.
std::vector<std::string> ClassNames(const ClassDirectory& directory, SClass_ID want) {
  std::vector<std::string> known;
  for (int i = 0; i < directory.Count(); ++i) {
    ClassDesc* c = directory.Get(i);
    if (c->IsPublic() && c->InternalName() && (!want || c->SuperClassID() == want)) known.push_back(c->InternalName());
  }
  return known;
}

std::string FunctionsNear(FPInterface* fpi, const std::string& name) {
  std::vector<std::string> known;
  for (const FPFunctionDef& f : fpi->GetDesc()->functions) known.push_back(f.internalName.data());
  return DidYouMean(name, known);
}

// Among the interfaces a class publishes on its objects (mixins) or of its own.
std::string InterfacesNear(ClassDesc* cd, const std::string& name, bool mixins) {
  std::vector<std::string> known;
  for (int i = 0; cd && i < cd->NumInterfaces(); ++i) {
    FPInterfaceDesc* desc = cd->GetInterfaceAt(i) ? cd->GetInterfaceAt(i)->GetDesc() : nullptr;
    if (desc && ((desc->flags & FP_MIXIN) != 0) == mixins) known.push_back(desc->internalName.data());
  }
  return DidYouMean(name, known);
}

bool NamesAParameter(ReferenceTarget* object, const std::string& name) {
  for (int b = 0; b < object->NumParamBlocks(); ++b) {
    IParamBlock2* pb = object->GetParamBlock(b);
    if (pb && pb->GetDesc()->FindParamByName(name.c_str())) return true;
  }
  return false;
}

ReferenceTarget* Reader::Create(const json& spec, const std::string& where, SClass_ID want) {
  if (!spec.is_object()) Fail(where, "expected an object {\"class\": ...}");
  const std::string cls = Text(Member(spec, "class"), where + ": class");
  ClassDesc* cd = directory_.FindByInternalName(cls.c_str());
  if (!cd) Fail(where, "unknown class \"" + cls + "\"" + DidYouMean(cls, ClassNames(directory_, want)));
  if (want && cd->SuperClassID() != want) Fail(where, "class \"" + cls + "\" does not fit here");
  auto* object = static_cast<ReferenceTarget*>(cd->Create(FALSE));
  if (!object) Fail(where, "class \"" + cls + "\" could not be created");
  holder_.Hold(object);
  created_.push_back({object, Keep(where)});
  return object;
}

void Reader::CreateNamed(const json& list, const char* kind, SClass_ID want,
                         std::map<std::string, ReferenceTarget*>& names, std::vector<ReferenceTarget*>& objects) {
  if (list.is_null()) return;
  if (!list.is_array()) Fail(kind, "expected a list");
  for (size_t i = 0; i < list.size(); ++i) {
    const json& spec = list[i];
    std::string where = std::string(kind) + "[" + std::to_string(i) + "]";
    const std::string name = Text(Member(spec, "name"), where + ": name");
    where += " \"" + name + "\"";
    if (names.count(name)) Fail(where, "a second " + std::string(kind) + " entry of that name");
    ReferenceTarget* object = Create(spec, where, want);
    objects.push_back(object);
    if (auto* m = dynamic_cast<MtlBase*>(object)) m->SetName(name.c_str());
    names[name] = object;
    pending_.push_back({object, &spec, Keep(where)});
  }
}

INode* Reader::CreateNode(const json& spec, const std::string& where, INode* parent, int depth) {
  // Each level costs stack here and in ConfigureNode, and its path in every message below it.
  constexpr int kMaxNodeDepth = 256;
  if (depth > kMaxNodeDepth) Fail(where, "nodes nested too deeply (more than 256 levels)");
  if (!spec.is_object()) Fail(where, "expected a node object");
  const std::string name = Text(Member(spec, "name"), where + ": name");
  const std::string here = where + " \"" + name + "\"";
  if (nodes_.count(name)) Fail(here, "a second node of that name");
  static const std::vector<std::string> kKeys = {
      "name",       "object",       "material", "position", "rotation", "scale",         "target",
      "gbufferId",  "renderable",   "atmospherics", "keys", "children", "group", "cameraVisible", "reflectionVisible",
      "modifiers"};
  for (auto it = spec.begin(); it != spec.end(); ++it) {
    if (std::find(kKeys.begin(), kKeys.end(), it.key()) == kKeys.end())
      Fail(here + ": " + it.key(), "unknown node key" + DidYouMean(it.key(), kKeys));
  }
  auto* node = new INode;
  parent->AttachChild(node);  // owned by the tree from here on
  node->SetName(name.c_str());
  nodes_[Keep(name)] = node;
  if (const json& obj = Member(spec, "object"); !obj.is_null()) {
    auto* object = dynamic_cast<Object*>(Create(obj, here + ": object", 0));
    if (!object) Fail(here + ": object", "class \"" + obj["class"].get<std::string>() + "\" is not a scene object");
    node->SetObjectRef(object);
    pending_.push_back({object, &obj, Keep(here + ": object")});
  }
  if (const json& mods = Member(spec, "modifiers"); !mods.is_null()) {
    if (!mods.is_array()) Fail(here + ": modifiers", "expected a list");
    if (!node->GetObjectRef()) Fail(here + ": modifiers", "a node without an object takes no modifiers");
    NodeModifiers entry{node, {}, here + ": modifiers"};
    for (size_t i = 0; i < mods.size(); ++i) {
      const std::string at = here + ": modifiers[" + std::to_string(i) + "]";
      auto* mod = dynamic_cast<Modifier*>(Create(mods[i], at, 0));
      if (!mod || (mod->SuperClassID() != OSM_CLASS_ID && mod->SuperClassID() != WSM_CLASS_ID))
        Fail(at, "class \"" + mods[i]["class"].get<std::string>() + "\" is not a modifier");
      static const std::vector<std::string> kModifierKeys = {"class", "params", "keys",      "calls",
                                                             "enabled", "id",   "references"};
      for (auto it = mods[i].begin(); it != mods[i].end(); ++it) {
        if (std::find(kModifierKeys.begin(), kModifierKeys.end(), it.key()) == kModifierKeys.end())
          Fail(at + ": " + it.key(), "unknown modifier key" + DidYouMean(it.key(), kModifierKeys));
      }
      const json& enabled = Member(mods[i], "enabled");
      entry.mods.emplace_back(mod, enabled.is_null() || Integer(enabled, at + ": enabled") != 0);
      pending_.push_back({mod, &mods[i], Keep(at)});
      if (const json& id = Member(mods[i], "id"); !id.is_null()) {
        const std::string name = Text(id, at + ": id");
        if (!modifierIds_.emplace(name, mod).second) Fail(at + ": id", "a second modifier with id \"" + name + "\"");
      }
      if (const json& refs = Member(mods[i], "references"); !refs.is_null()) {
        if (!refs.is_object()) Fail(at + ": references", "expected {\"index\": \"modifier id\", ...}");
        modifierRefs_.push_back({mod, &refs, Keep(at + ": references")});
      }
    }
    modifiers_.push_back(entry);
  }
  if (const json& children = Member(spec, "children"); !children.is_null()) {
    if (!children.is_array()) Fail(here + ": children", "expected a list");
    for (size_t i = 0; i < children.size(); ++i)
      CreateNode(children[i], here + ": children[" + std::to_string(i) + "]", node, depth + 1);
  }
  return node;
}

void TargetDistance(INode* node, const json& spec);

void Reader::ConfigureNode(INode* node, const json& spec, const std::string& where) {
  if (const json& v = Member(spec, "position"); !v.is_null())
    node->PositionTrack().SetValue(Triple(v, where + ": position"));
  if (const json& v = Member(spec, "rotation"); !v.is_null())
    node->RotationTrack().SetValue(Triple(v, where + ": rotation") * kDegToRad);
  if (const json& v = Member(spec, "scale"); !v.is_null()) node->ScaleTrack().SetValue(Triple(v, where + ": scale"));
  if (const json& v = Member(spec, "target"); !v.is_null()) {
    node->TargetTrack().SetValue(Triple(v, where + ": target"));
    node->SetHasTarget(true);
  }
  if (const json& v = Member(spec, "gbufferId"); !v.is_null()) {
    const int id = Integer(v, where + ": gbufferId");
    if (id < 0 || id > 65535) Fail(where + ": gbufferId", "expected 0 to 65535");
    node->SetGBufID(static_cast<ULONG>(id));
  }
  if (const json& v = Member(spec, "renderable"); !v.is_null()) node->SetRenderable(Integer(v, where + ": renderable"));
  if (const json& v = Member(spec, "atmospherics"); !v.is_null())
    node->SetWantsAtmospherics(Integer(v, where + ": atmospherics"));
  if (const json& v = Member(spec, "cameraVisible"); !v.is_null())
    node->SetPrimaryVisibility(Integer(v, where + ": cameraVisible"));
  if (const json& v = Member(spec, "reflectionVisible"); !v.is_null())
    node->SetSecondaryVisibility(Integer(v, where + ": reflectionVisible"));
  if (const json& v = Member(spec, "group"); !v.is_null()) {
    // A group: this node is its head, its children the members.
    const bool on = Integer(v, where + ": group") != 0;
    node->SetGroupHead(on);
    for (int i = 0; i < node->NumberOfChildren(); ++i) node->GetChildNode(i)->SetGroupMember(on);
  }
  if (const json& v = Member(spec, "material"); !v.is_null()) {
    auto* m = dynamic_cast<Mtl*>(RefValue(v, TYPE_MTL, where + ": material"));
    if (!node->SetMtl(m)) Fail(where + ": material", "the material cannot be assigned to this node");
  }
  if (const json& keys = Member(spec, "keys"); !keys.is_null()) {
    if (!keys.is_object()) Fail(where + ": keys", "expected {\"position\": [[frame, [x, y, z]], ...], ...}");
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      const std::string here = where + ": keys: " + it.key();
      LinearTrack<Point3>* track = it.key() == "position"   ? &node->PositionTrack()
                                   : it.key() == "rotation" ? &node->RotationTrack()
                                   : it.key() == "scale"    ? &node->ScaleTrack()
                                   : it.key() == "target"   ? &node->TargetTrack()
                                                            : nullptr;
      if (!track)
        Fail(here, "a node has keys for position, rotation, scale and target" +
                       DidYouMean(it.key(), {"position", "rotation", "scale", "target"}));
      if (it.key() == "target") node->SetHasTarget(true);
      if (!it->is_array() || it->empty()) Fail(here, "expected [[frame, [x, y, z]], ...]");
      for (const json& key : *it) {
        if (!key.is_array() || key.size() != 2) Fail(here, "expected [frame, [x, y, z]]");
        Point3 v = Triple(key[1], here);
        if (it.key() == "rotation") v = v * kDegToRad;
        track->SetKey(FrameTime(key[0], here), v);
      }
    }
  }
  if (node->HasTarget()) TargetDistance(node, spec);
  if (const json& children = Member(spec, "children"); children.is_array()) {
    for (size_t i = 0; i < children.size(); ++i) {
      const json& c = children[i];
      ConfigureNode(nodes_.at(c["name"].get<std::string>()), c,
                    where + ": children[" + std::to_string(i) + "] \"" + c["name"].get<std::string>() + "\"");
    }
  }
}

// A camera aimed at a target is as far from it as the target is, unless its parameters say otherwise: the
// distance at each key of the node's position and target, linear between them.
void TargetDistance(INode* node, const json& spec) {
  auto* camera = dynamic_cast<SceneCamera*>(node->FindBaseObject());
  IParamBlock2* pb = camera ? camera->GetParamBlock(0) : nullptr;
  if (!pb || !Member(Member(Member(spec, "object"), "params"), "targetDistance").is_null()) return;
  std::vector<TimeValue> times;
  for (LinearTrack<Point3>* track : {&node->PositionTrack(), &node->TargetTrack()})
    for (const auto& key : track->Keys()) times.push_back(key.first);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  auto distance = [&](TimeValue t) {
    Interval ignored = FOREVER;
    return Length(node->TargetTrack().Eval(t, ignored) - node->GetNodeTM(t).GetTrans());
  };
  if (times.empty()) pb->SetValue(SceneCamera::kTargetDistance, 0, distance(0));
  for (TimeValue t : times) pb->SetKey(SceneCamera::kTargetDistance, t, distance(t));
}

void Reader::Configure(ReferenceTarget* object, const json& spec, const std::string& where) {
  for (const char* key : {"params", "keys"}) {
    const json& v = Member(spec, key);
    if (!v.is_null() && !v.is_object()) Fail(where + ": " + key, "expected {\"name\": value, ...}");
  }
  if (const json& params = Member(spec, "params"); params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it) {
      const std::string here = where + ": params: \"" + it.key() + "\"";
      SetParam(Resolve(object, it.key(), here), *it, here);
    }
  }
  if (const json& keys = Member(spec, "keys"); keys.is_object()) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      const std::string here = where + ": keys: \"" + it.key() + "\"";
      SetKeys(Resolve(object, it.key(), here), *it, here);
    }
  }
  if (const json& calls = Member(spec, "calls"); !calls.is_null()) {
    if (!calls.is_array()) Fail(where + ": calls", "expected a list");
    for (size_t i = 0; i < calls.size(); ++i) Call(object, calls[i], where + ": calls[" + std::to_string(i) + "]");
  }
}

ParamRef Reader::Resolve(ReferenceTarget* object, const std::string& path, const std::string& where) {
  const std::vector<PathStep> steps = ParsePath(path, where);
  ReferenceTarget* current = object;
  IParamBlock2* onlyBlock = nullptr;
  for (size_t s = 0; s < steps.size(); ++s) {
    const PathStep& step = steps[s];
    // A block's name qualifies the parameter that follows it.
    if (step.index < 0 && s + 1 < steps.size() && !onlyBlock) {
      IParamBlock2* named = nullptr;
      for (int b = 0; b < current->NumParamBlocks(); ++b) {
        IParamBlock2* pb = current->GetParamBlock(b);
        if (pb && pb->GetDesc()->intName == step.name.c_str()) named = pb;
      }
      if (named && !named->GetDesc()->FindParamByName(step.name.c_str())) {
        onlyBlock = named;
        continue;
      }
    }
    // "sub[N]" goes into sub-animatable N, for objects held outside any parameter (a line set's brushes).
    if (step.name == "sub" && step.index >= 0 && !onlyBlock && !NamesAParameter(current, step.name)) {
      const std::string sub = "\"sub[" + std::to_string(step.index) + "]\"";
      if (s + 1 == steps.size()) Fail(where, sub + " is an object, not a parameter");
      auto* next = dynamic_cast<ReferenceTarget*>(current->SubAnim(step.index));
      if (!next) Fail(where, "there is no object at " + sub);
      current = next;
      continue;
    }
    ParamRef found;
    int matches = 0;
    for (int b = 0; b < current->NumParamBlocks(); ++b) {
      IParamBlock2* pb = current->GetParamBlock(b);
      if (!pb || (onlyBlock && pb != onlyBlock)) continue;
      if (ParamDef* d = pb->GetDesc()->FindParamByName(step.name.c_str())) {
        found = {pb, d->id, step.index};
        ++matches;
      }
    }
    if (matches == 0) {
      std::vector<std::string> known;
      for (int b = 0; b < current->NumParamBlocks(); ++b) {
        IParamBlock2* pb = current->GetParamBlock(b);
        if (!pb || (onlyBlock && pb != onlyBlock)) continue;
        for (int i = 0; i < pb->GetDesc()->Count(); ++i) known.push_back(pb->GetDesc()->GetParamDefByIndex(i)->intName.data());
      }
      Fail(where, "no parameter \"" + step.name + "\"" + DidYouMean(step.name, known));
    }
    if (matches > 1)
      Fail(where, "\"" + step.name + "\" is in several blocks: name the block (\"block." + step.name + "\")");
    onlyBlock = nullptr;
    const int type = found.block->GetParameterType(found.id);
    if (step.index >= 0) {
      if (!IsTabType(type)) Fail(where, "\"" + step.name + "\" is not a table");
      if (const int count = found.block->Count(found.id); step.index >= count)
        Fail(where, "index " + std::to_string(step.index) + " is past the table's end (\"" + step.name + "\" has " +
                        std::to_string(count) + (count == 1 ? " entry" : " entries") + ")");
    }
    if (s + 1 == steps.size()) return found;
    if (!IsRefType(type)) Fail(where, "\"" + step.name + "\" holds no object to go into");
    ReferenceTarget* next = found.block->GetReferenceTarget(found.id, 0, step.index < 0 ? 0 : step.index);
    if (!next) Fail(where, "\"" + step.name + "\" holds no object");
    current = next;
  }
  Fail(where, "empty parameter path");
}

void Reader::SetParam(const ParamRef& p, const json& value, const std::string& where) {
  const int type = p.block->GetParameterType(p.id);
  if (IsTabType(type) && p.index < 0) {
    if (!value.is_array()) Fail(where, "a table takes a list of values");
    if (value.size() > 100000 || !p.block->SetCount(p.id, static_cast<int>(value.size())))
      Fail(where, "the table cannot take " + std::to_string(value.size()) + " entries");
    for (size_t i = 0; i < value.size(); ++i) SetElement(p, static_cast<int>(i), value[i], where);
    return;
  }
  SetElement(p, p.index < 0 ? 0 : p.index, value, where);
}

void Reader::SetElement(const ParamRef& p, int index, const json& value, const std::string& where) {
  const int type = BaseType(p.block->GetParameterType(p.id));
  BOOL ok = FALSE;
  switch (type) {
    case TYPE_ANGLE:
      ok = p.block->SetValue(p.id, 0, InRange(p, Number(value, where) * kDegToRad, where), index);
      break;
    case TYPE_FLOAT:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
      ok = p.block->SetValue(p.id, 0, InRange(p, Number(value, where), where), index);
      break;
    case TYPE_INT:
      ok = p.block->SetValue(p.id, 0, InRange(p, Integer(value, where), where), index);
      break;
    case TYPE_BOOL:
      ok = p.block->SetValue(p.id, 0, Integer(value, where), index);
      break;
    case TYPE_RGBA: {
      const Point3 c = Triple(value, where);
      ok = p.block->SetValue(p.id, 0, Color(c.x, c.y, c.z), index);
      break;
    }
    case TYPE_POINT3:
      ok = p.block->SetValue(p.id, 0, Triple(value, where), index);
      break;
    case TYPE_STRING:
      ok = p.block->SetValue(p.id, 0, Text(value, where).c_str(), index);
      break;
    case TYPE_FILENAME:
    case TYPE_BITMAP:
      ok = p.block->SetValue(p.id, 0, FileName(Text(value, where)).c_str(), index);
      break;
    case TYPE_INODE: {
      INode* node = nullptr;
      if (!value.is_null()) {
        auto it = nodes_.find(Text(value, where));
        if (it == nodes_.end())
          Fail(where, "no node \"" + value.get<std::string>() + "\"" + NamesNear(value.get<std::string>(), nodes_));
        node = it->second;
      }
      ok = p.block->SetValue(p.id, 0, node, index);
      break;
    }
    case TYPE_MTL:
    case TYPE_TEXMAP:
    case TYPE_REFTARG:
      ok = p.block->SetValue(p.id, 0, RefValue(value, type, where), index);
      break;
    default:
      Fail(where, "parameters of this type cannot be set from a scene");
  }
  if (!ok) Fail(where, "the value does not fit the parameter");
}

void Reader::SetKeys(const ParamRef& p, const json& keys, const std::string& where) {
  const int type = p.block->GetParameterType(p.id);
  if (!keys.is_array() || keys.empty()) Fail(where, "expected [[frame, value], ...]");
  const int index = p.index < 0 ? 0 : p.index;
  for (const json& key : keys) {
    if (!key.is_array() || key.size() != 2) Fail(where, "expected [frame, value]");
    const TimeValue t = FrameTime(key[0], where);
    BOOL ok = FALSE;
    switch (BaseType(type)) {
      case TYPE_ANGLE:
        ok = p.block->SetKey(p.id, t, InRange(p, Number(key[1], where) * kDegToRad, where), index);
        break;
      case TYPE_FLOAT:
      case TYPE_PCNT_FRAC:
      case TYPE_WORLD:
        ok = p.block->SetKey(p.id, t, InRange(p, Number(key[1], where), where), index);
        break;
      case TYPE_RGBA:
      case TYPE_POINT3:
        ok = p.block->SetKey(p.id, t, Triple(key[1], where), index);
        break;
      default:
        Fail(where, "only float, colour and point parameters take keys");
    }
    if (!ok) Fail(where, "the parameter takes no keys");
  }
}

std::string NumberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

float Reader::InRange(const ParamRef& p, float value, const std::string& where) {
  const ParamDef* d = p.block->GetDesc()->GetParamDef(p.id);
  if (!d || !d->hasRange) return value;
  const float low = std::min(d->rangeLow.f, d->rangeHigh.f), high = std::max(d->rangeLow.f, d->rangeHigh.f);
  if (value >= low && value <= high) return value;
  const float used = value < low ? low : high;
  // Degrees turned into radians may land a rounding step beyond a bound that was written exactly.
  if (std::fabs(value - used) <= 1e-6f * std::max(1.0f, std::fabs(used))) return used;
  const float scale = BaseType(d->type) == TYPE_ANGLE ? kRadToDeg : 1.0f;
  GetHostLog().Add(LogLevel::Warning, source_,
                   where + ": " + NumberText(value * scale) + " is outside " + NumberText(d->rangeLow.f * scale) +
                       " to " + NumberText(d->rangeHigh.f * scale) + "; " + NumberText(used * scale) + " is used");
  return used;
}

int Reader::InRange(const ParamRef& p, int value, const std::string& where) {
  const ParamDef* d = p.block->GetDesc()->GetParamDef(p.id);
  if (!d || !d->hasRange) return value;
  const int low = std::min(d->rangeLow.i, d->rangeHigh.i), high = std::max(d->rangeLow.i, d->rangeHigh.i);
  if (value >= low && value <= high) return value;
  const int used = value < low ? low : high;
  GetHostLog().Add(LogLevel::Warning, source_,
                   where + ": " + std::to_string(value) + " is outside " + std::to_string(d->rangeLow.i) + " to " +
                       std::to_string(d->rangeHigh.i) + "; " + std::to_string(used) + " is used");
  return used;
}

namespace {

// The longest chain of objects from t along `next` (t counted), each object walked once and without recursion; the
// walk ends early once a chain is longer than limit. References make no loops, so every walk ends.
template <typename Next>
int LongestChain(ReferenceTarget* t, int limit, Next next, std::unordered_map<ReferenceTarget*, int>* known) {
  std::unordered_map<ReferenceTarget*, int> local;
  std::unordered_map<ReferenceTarget*, int>& length = known ? *known : local;
  if (auto it = length.find(t); it != length.end()) return it->second;
  struct Step {
    ReferenceTarget* at;
    int i;
    int longest;
  };
  std::vector<Step> path{{t, 0, 0}};
  std::unordered_set<ReferenceTarget*> onPath{t};
  int result = 0;
  while (!path.empty()) {
    Step& step = path.back();
    if (static_cast<int>(path.size()) > limit) return static_cast<int>(path.size());
    ReferenceTarget* to = nullptr;
    bool more = false;
    while (!to && (more = next(step.at, step.i++, &to))) {
      if (!to) continue;
      if (auto it = length.find(to); it != length.end()) {
        step.longest = std::max(step.longest, it->second);
        to = nullptr;
      } else if (onPath.count(to)) {
        to = nullptr;  // not expected: references make no loops
      }
    }
    if (to) {
      onPath.insert(to);
      path.push_back({to, 0, 0});
      continue;
    }
    const int mine = step.longest + 1;
    length[step.at] = mine;
    onPath.erase(step.at);
    path.pop_back();
    if (path.empty()) result = mine;
    else path.back().longest = std::max(path.back().longest, mine);
  }
  return result;
}

bool NextBelow(ReferenceTarget* t, int i, ReferenceTarget** to) {
  if (i >= t->NumRefs()) return false;
  *to = t->GetReference(i);
  return true;
}

bool NextAbove(ReferenceTarget* t, int i, ReferenceTarget** to) {
  if (i >= t->NumDependents()) return false;
  *to = dynamic_cast<ReferenceTarget*>(t->GetDependent(i));
  return true;
}

}  // namespace

void Reader::CheckChain(ReferenceTarget* named, const std::string& name, const std::string& where) {
  if (chainAbove_ < 0)
    chainAbove_ = configuring_ ? LongestChain(configuring_, kMaxChain, NextAbove, nullptr) - 1 : 0;
  // Below the top-level object: the objects nested inline, each with its parameter block, then the reference.
  const int above = chainAbove_ + 1 + 2 * inlineDepth_ + 1;
  const int below = LongestChain(named, kMaxChain, NextBelow, settled_ ? &chainBelow_ : nullptr);
  if (above + below > kMaxChain)
    Fail(where, "\"" + name + "\" would make objects hold one another more than " + std::to_string(kMaxChain) +
                    " deep (a chain of objects naming one another)");
}

ReferenceTarget* Reader::RefValue(const json& value, int type, const std::string& where) {
  if (value.is_null()) return nullptr;
  const SClass_ID want = type == TYPE_MTL ? MATERIAL_CLASS_ID : type == TYPE_TEXMAP ? TEXMAP_CLASS_ID : 0;
  if (value.is_object()) {
    // Objects inside objects cost stack as nodes inside nodes do, and are bounded alike.
    constexpr int kMaxInlineDepth = 256;
    if (inlineDepth_ >= kMaxInlineDepth) Fail(where, "objects nested too deeply (more than 256 levels)");
    ++inlineDepth_;
    ReferenceTarget* made = Create(value, where, want);
    Configure(made, value, where);
    --inlineDepth_;
    return made;
  }
  const std::string name = Text(value, where);
  ReferenceTarget* named = nullptr;
  if (type != TYPE_TEXMAP) {
    if (auto it = materials_.find(name); it != materials_.end()) named = it->second;
  }
  if (!named && type != TYPE_MTL) {
    if (auto it = maps_.find(name); it != maps_.end()) named = it->second;
  }
  if (!named && type == TYPE_REFTARG) {
    if (auto it = nodes_.find(name); it != nodes_.end()) named = it->second;
  }
  if (named) {
    CheckChain(named, name, where);
    return named;
  }
  Fail(where, "no " +
                  std::string(type == TYPE_MTL      ? "material"
                              : type == TYPE_TEXMAP ? "map"
                                                    : "object") +
                  " \"" + name + "\"" +
                  (type == TYPE_MTL      ? NamesNear(name, materials_)
                   : type == TYPE_TEXMAP ? NamesNear(name, maps_)
                                         : NamesNear(name, materials_, maps_, nodes_)));
}

void Reader::Call(ReferenceTarget* object, const json& call, const std::string& where) {
  if (!call.is_object()) Fail(where, "expected {\"interface\": ..., \"function\": ..., \"args\": [...]}");
  const std::string interfaceName = Text(Member(call, "interface"), where + ": interface");
  const std::string function = Text(Member(call, "function"), where + ": function");
  // "on" names an object the first one holds ("zone[0]"): the call goes to that one.
  if (const json& on = Member(call, "on"); !on.is_null()) {
    const ParamRef r = Resolve(object, Text(on, where + ": on"), where + ": on");
    const int type = r.block->GetParameterType(r.id);
    if (!IsRefType(type)) Fail(where + ": on", "the parameter holds no object");
    if (IsTabType(type) && r.index < 0) Fail(where + ": on", "name an element of the table (\"name[0]\")");
    object = r.block->GetReferenceTarget(r.id, 0, r.index < 0 ? 0 : r.index);
    if (!object) Fail(where + ": on", "the parameter holds no object");
  }
  ClassDesc* cd = directory_.Find(object->SuperClassID(), object->ClassID());
  FPInterface* desc = cd ? cd->GetInterface(interfaceName.c_str()) : nullptr;
  auto* fpi = desc ? dynamic_cast<FPInterface*>(object->GetInterface(desc->GetID())) : nullptr;
  if (!fpi)
    Fail(where,
         "the object publishes no interface \"" + interfaceName + "\"" + InterfacesNear(cd, interfaceName, true));
  const FPFunctionDef* f = fpi->GetDesc()->FindFunction(function.c_str());
  if (!f) Fail(where, "\"" + interfaceName + "\" has no function \"" + function + "\"" + FunctionsNear(fpi, function));
  std::deque<Tab<ReferenceTarget*>> tables;  // the lists the call's arguments point at
  FPParams params = Arguments(*f, call, tables, where);
  FPValue result;
  if (fpi->Invoke(function.c_str(), 0, result, &params) != FPS_OK) Fail(where, "\"" + function + "\" failed");
}

FPParams Reader::Arguments(const FPFunctionDef& f, const json& call, std::deque<Tab<ReferenceTarget*>>& tables,
                           const std::string& where) {
  const json& args = Member(call, "args");
  const size_t n = args.is_array() ? args.size() : 0;
  if (!args.is_null() && !args.is_array()) Fail(where + ": args", "expected a list");
  if (n != f.params.size()) {
    const std::size_t want = f.params.size();
    Fail(where, "\"" + std::string(f.internalName) + "\" takes " + std::to_string(want) +
                    (want == 1 ? " argument" : " arguments") + " (" + std::to_string(n) +
                    " given): " + FunctionSignature(Member(call, "interface").get<std::string>().c_str(), f));
  }
  FPParams params;
  for (size_t i = 0; i < n; ++i) {
    const std::string here = where + ": args[" + std::to_string(i) + "]";
    FPValue v;
    switch (f.params[i].type) {
      case TYPE_INT:
        v.LoadInt(Integer(args[i], here));
        break;
      case TYPE_BOOL:
        v.LoadBool(Integer(args[i], here) != 0);
        break;
      case TYPE_FLOAT:
        v.LoadFloat(Number(args[i], here));
        break;
      case TYPE_REFTARG:
      case TYPE_MTL:
      case TYPE_TEXMAP:
        v.LoadRefTarg(RefValue(args[i], TYPE_REFTARG, here));
        break;
      case TYPE_REFTARG_TAB_BR: {
        if (!args[i].is_array()) Fail(here, "expected a list of objects");
        if (args[i].size() > 100000) Fail(here, "too many objects");
        Tab<ReferenceTarget*>& list = tables.emplace_back();
        for (size_t k = 0; k < args[i].size(); ++k) {
          ReferenceTarget* r = RefValue(args[i][k], TYPE_REFTARG, here + "[" + std::to_string(k) + "]");
          list.Append(1, &r);
        }
        v.LoadRefTargTabBR(&list);
        break;
      }
      case TYPE_HWND:
        if (!args[i].is_null()) Fail(here, "a window cannot be given in a scene: use null");
        v.LoadHWND(nullptr);
        break;
      default:
        Fail(here, "arguments of this type cannot be given in a scene");
    }
    params.params.Append(1, &v);
  }
  return params;
}

// The scene's own "calls": functions that classes publish themselves (not on their objects), run in order once
// everything else of the scene has been read, so that a scene which cannot be read calls nothing. Every call is
// checked before the first one runs.
void Reader::ClassCalls(const json& calls) {
  if (calls.is_null()) return;
  if (!calls.is_array()) Fail("calls", "expected a list");
  struct Ready {
    FPInterface* fpi;
    std::string function;
    FPParams params;
    std::string where;
  };
  std::vector<Ready> ready;
  std::deque<Tab<ReferenceTarget*>> tables;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string where = "calls[" + std::to_string(i) + "]";
    const json& call = calls[i];
    if (!call.is_object()) Fail(where, "expected {\"class\": ..., \"interface\": ..., \"function\": ..., \"args\": [...]}");
    for (auto it = call.begin(); it != call.end(); ++it) {
      if (it.key() != "class" && it.key() != "interface" && it.key() != "function" && it.key() != "args")
        Fail(where + ": " + it.key(),
             "unknown call key" + DidYouMean(it.key(), {"class", "interface", "function", "args"}));
    }
    const std::string cls = Text(Member(call, "class"), where + ": class");
    ClassDesc* cd = directory_.FindByInternalName(cls.c_str());
    if (!cd) Fail(where + ": class", "unknown class \"" + cls + "\"" + DidYouMean(cls, ClassNames(directory_, 0)));
    const std::string interfaceName = Text(Member(call, "interface"), where + ": interface");
    FPInterface* fpi = cd->GetInterface(interfaceName.c_str());
    if (!fpi || (fpi->GetDesc()->flags & FP_MIXIN))
      Fail(where, "class \"" + cls + "\" publishes no interface \"" + interfaceName + "\" of its own" +
                      InterfacesNear(cd, interfaceName, false));
    const std::string function = Text(Member(call, "function"), where + ": function");
    const FPFunctionDef* f = fpi->GetDesc()->FindFunction(function.c_str());
    if (!f)
      Fail(where, "\"" + interfaceName + "\" has no function \"" + function + "\"" + FunctionsNear(fpi, function));
    ready.push_back({fpi, function, Arguments(*f, call, tables, where), where});
  }
  for (Ready& r : ready) {
    FPValue result;
    if (r.fpi->Invoke(r.function.c_str(), 0, result, &r.params) != FPS_OK) Fail(r.where, "\"" + r.function + "\" failed");
  }
}

// The files of every map made, read now so that one that cannot be read is an error of the scene. Later objects
// are tried first: an object made inside another is found where it was written.
void Reader::LoadFiles(TimeValue t) {
  TargetSet seen;
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    Texmap* failed = nullptr;
    std::string why;
    if (LoadMapFilesUnder(it->first, t, seen, &failed, &why))
      continue;
    const std::string where(it->second);
    Fail(failed == it->first ? where : where + ": " + MapLabel(failed), why);
  }
}

std::string Reader::FileName(const std::string& name) const {
  std::filesystem::path p(name);
  if (p.is_absolute() || name.empty()) return name;
  return (std::filesystem::path(baseDir_) / p).lexically_normal().string();
}

void Reader::Read(const json& doc, INode* root, std::vector<ReferenceTarget*>& objects, RenderSettings& settings) {
  if (!doc.is_object()) Fail("scene", "expected a JSON object");
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    static const std::vector<std::string> kKnown = {"render", "materials", "maps", "nodes", "effects", "elements",
                                                    "calls"};
    if (std::find(kKnown.begin(), kKnown.end(), it.key()) == kKnown.end())
      Fail(it.key(), "unknown section" + DidYouMean(it.key(), kKnown));
  }

  if (const json& r = Member(doc, "render"); !r.is_null()) {
    if (!r.is_object()) Fail("render", "expected an object");
    for (auto it = r.begin(); it != r.end(); ++it) {
      const std::string where = "render: " + it.key();
      if (it.key() == "width" || it.key() == "height") {
        const int v = Integer(*it, where);
        if (v < 1 || v > 16384) Fail(where, "expected 1 to 16384 pixels");
        (it.key() == "width" ? settings.width : settings.height) = v;
      } else if (it.key() == "samples") {
        settings.samples = Integer(*it, where);
        if (settings.samples < 1 || settings.samples > 16) Fail(where, "expected 1 to 16");
      } else if (it.key() == "frames") {
        if (!it->is_array() || it->size() != 2) Fail(where, "expected [first, last]");
        settings.firstFrame = Frame((*it)[0], where);
        settings.lastFrame = Frame((*it)[1], where);
        if (settings.lastFrame < settings.firstFrame) Fail(where, "the last frame comes before the first");
      } else if (it.key() == "camera") {
        settings.camera = Text(*it, where);
      } else if (it.key() == "environment") {
        settings.environment = Text(*it, where);
      } else if (it.key() == "shadows") {
        settings.shadows = Integer(*it, where) != 0;
      } else if (it.key() == "forceTwoSided") {
        settings.forceTwoSided = Integer(*it, where) != 0;
      } else if (it.key() == "atmosphere") {
        ReferenceTarget* object = Create(*it, where, ATMOSPHERIC_CLASS_ID);
        objects.push_back(object);
        pending_.push_back({object, &*it, Keep(where)});
      } else if (it.key() == "background" || it.key() == "ambient") {
        const Point3 c = Triple(*it, where);
        (it.key() == "background" ? settings.background : settings.ambient) = Color(c.x, c.y, c.z);
      } else {
        Fail(where, "unknown render setting" +
                        DidYouMean(it.key(), {"width", "height", "frames", "samples", "camera", "background", "ambient",
                                              "environment", "shadows", "forceTwoSided", "atmosphere"}));
      }
    }
  }

  // First everything that can be named, so that any parameter may name it; then the parameters in file order.
  CreateNamed(Member(doc, "materials"), "materials", MATERIAL_CLASS_ID, materials_, objects);
  CreateNamed(Member(doc, "maps"), "maps", TEXMAP_CLASS_ID, maps_, objects);
  const json& nodes = Member(doc, "nodes");
  if (!nodes.is_null() && !nodes.is_array()) Fail("nodes", "expected a list");
  if (nodes.is_array())
    for (size_t i = 0; i < nodes.size(); ++i) CreateNode(nodes[i], "nodes[" + std::to_string(i) + "]", root);
  if (!settings.camera.empty()) {
    auto it = nodes_.find(settings.camera);
    if (it == nodes_.end())
      Fail("render: camera", "no node \"" + settings.camera + "\"" + CamerasNear(settings.camera, nodes_));
    if (!dynamic_cast<CameraObject*>(it->second->FindBaseObject()))
      Fail("render: camera", "node \"" + settings.camera + "\" is not a camera");
  }
  if (!settings.environment.empty() && !maps_.count(settings.environment))
    Fail("render: environment", "no map \"" + settings.environment + "\"" + NamesNear(settings.environment, maps_));

  for (const char* kind : {"effects", "elements"}) {
    const json& list = Member(doc, kind);
    if (list.is_null()) continue;
    if (!list.is_array()) Fail(kind, "expected a list");
    const SClass_ID want = std::string(kind) == "effects" ? RENDER_EFFECT_CLASS_ID : RENDER_ELEMENT_CLASS_ID;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string where = std::string(kind) + "[" + std::to_string(i) + "]";
      ReferenceTarget* object = Create(list[i], where, want);
      objects.push_back(object);
      pending_.push_back({object, &list[i], Keep(where)});
    }
  }

  for (const Pending& p : pending_) {
    configuring_ = p.object;
    chainAbove_ = -1;
    Configure(p.object, *p.spec, std::string(p.where));
  }
  settled_ = true;
  const TimeValue first = settings.firstFrame * GetTicksPerFrame();
  for (const Pending& p : pending_) {
    auto* geom = dynamic_cast<GeomObject*>(p.object);
    if (!geom) continue;
    Mesh mesh;
    Interval valid = FOREVER;
    std::string why;
    if (auto* obj = dynamic_cast<ObjMeshObject*>(geom); obj && !obj->Load(first, progress_, &why))
      Fail(std::string(p.where), why);
    if (!geom->EvalMesh(first, mesh, valid, &why)) Fail(std::string(p.where), why);
  }
  LoadFiles(first);
  if (nodes.is_array()) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      const std::string name = nodes[i]["name"].get<std::string>();
      configuring_ = nodes_.at(name);
      chainAbove_ = -1;
      ConfigureNode(nodes_.at(name), nodes[i], "nodes[" + std::to_string(i) + "] \"" + name + "\"");
    }
  }
  SetModifierReferences();
  BuildStacks(first);
  ClassCalls(Member(doc, "calls"));
}

void Reader::SetModifierReferences() {
  for (const Pending& p : modifierRefs_) {
    for (auto it = p.spec->begin(); it != p.spec->end(); ++it) {
      const std::string where = std::string(p.where) + ": " + it.key();
      const std::string& key = it.key();
      if (key.empty() || key.size() > 6 || key.find_first_not_of("0123456789") != std::string::npos)
        Fail(where, "expected a reference number");
      const int index = std::stoi(key);
      auto target = modifierIds_.find(Text(*it, where));
      if (target == modifierIds_.end()) Fail(where, "no modifier with id \"" + it->get<std::string>() + "\"");
      // A modifier's blocks are its own: a reference that holds one is not the scene's to replace.
      if (dynamic_cast<IParamBlock2*>(p.object->GetReference(index)))
        Fail(where, "reference " + key + " holds a parameter block");
      if (index >= p.object->NumRefs() || p.object->ReplaceReference(index, target->second) != REF_SUCCEED)
        Fail(where, "the modifier cannot reference that one there");
    }
  }
}

void Reader::BuildStacks(TimeValue t) {
  // The first modifier listed works on the object itself: each goes on top of those before it.
  for (const NodeModifiers& entry : modifiers_) {
    for (const auto& [mod, enabled] : entry.mods) {
      if (!AddNodeModifier(*entry.node, *mod, 0, t)) Fail(entry.where, "a modifier cannot go onto this node");
      if (!enabled) mod->DisableMod();
    }
  }
}

// Objects in a scene have at most this many keys: an ordered object finds a key by looking at each, so a hostile file
// with millions of keys in one object would take hours to read.
constexpr std::size_t kMaxObjectKeys = 10000;

// Builds the document with every object's keys in the order written. A key written twice in one object would leave
// only one of its values, and which one the author meant cannot be told: that is an error naming the key and where it
// is. The library's callback parser is not used: after every object or array it scans the whole enclosing array for
// values it was told to drop, which makes a scene of n nodes cost n * n.
class SceneSax {
 public:
  explicit SceneSax(json& root) : dom_(root) {}

  bool null() { return Value(dom_.null()); }
  bool boolean(bool v) { return Value(dom_.boolean(v)); }
  bool number_integer(json::number_integer_t v) { return Value(dom_.number_integer(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return Value(dom_.number_unsigned(v)); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return Value(dom_.number_float(v, s)); }
  bool string(json::string_t& v) { return Value(dom_.string(v)); }
  bool binary(json::binary_t& v) { return Value(dom_.binary(v)); }

  bool start_object(std::size_t n) {
    stack_.push_back(Level{true, {}, {}, 0});
    return dom_.start_object(n);
  }
  bool start_array(std::size_t n) {
    stack_.push_back(Level{false, {}, {}, 0});
    return dom_.start_array(n);
  }
  bool end_object() { return End(dom_.end_object()); }
  bool end_array() { return End(dom_.end_array()); }

  bool key(json::string_t& k) {
    Level& level = stack_.back();
    level.key = k;
    if (!level.keys.insert(level.key).second) Fail(Where(), "the key \"" + level.key + "\" is written twice");
    if (level.keys.size() > kMaxObjectKeys)
      Fail(Where(), "more than " + std::to_string(kMaxObjectKeys) + " keys in one object");
    return dom_.key(k);
  }

  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& ex) {
    return dom_.parse_error(at, token, ex);
  }

 private:
  struct Level {
    bool object = false;
    std::set<std::string> keys;
    std::string key;    // an object's current key
    std::size_t n = 0;  // an array's values read so far
  };

  bool Value(bool ok) {
    if (!stack_.empty() && !stack_.back().object) ++stack_.back().n;
    return ok;
  }
  bool End(bool ok) {
    stack_.pop_back();
    return Value(ok);
  }
  // Where the innermost open value sits, by the keys and indices of the values around it.
  std::string Where() const {
    std::string at;
    for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
      const Level& l = stack_[i];
      if (l.object)
        at += (at.empty() ? "" : ": ") + l.key;
      else
        at += "[" + std::to_string(l.n) + "]";
    }
    return at.empty() ? std::string("scene") : at;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<Level> stack_;
};

// The document is built on a thread of its own. Its many small values then come from a malloc arena apart from the
// main one, which takes the scene's objects as the document is read: freed once the scene is made, the document leaves
// no holes among them that the frame would have to fill, and its pages go back to the system (half a million boxes:
// a document of some 320 MB, 64 MB off the render's peak).
json ParseScene(const std::string& text) {
  json doc;
  std::exception_ptr failed;
  std::thread([&] {
    try {
      SceneSax sax(doc);
      json::sax_parse(text, &sax);
    } catch (...) {
      failed = std::current_exception();
    }
  }).join();
  if (failed) std::rethrow_exception(failed);
  return doc;
}

}  // namespace

bool LoadSceneDescriptionText(const std::string& text, const std::string& source, const std::string& baseDir,
                              const ClassDirectory& directory, Scene& scene, RenderSettings& settings,
                              std::string* error, const LoadProgress& progress) {
  auto fail = [&](const std::string& why) {
    if (error) *error = source + ": " + why;
    return false;
  };
  json doc;
  try {
    doc = ParseScene(text);
  } catch (const SceneError& e) {
    return fail(e.message);
  } catch (const json::exception& e) {  // syntax, and numbers beyond what a double holds
    if (IsSavedSceneFile(text))
      return fail("this is a saved scene file, not a JSON scene: merge it into a scene with --merge");
    return fail(std::string("not valid JSON: ") + e.what());
  } catch (const std::bad_alloc&) {
    return fail("out of memory while reading the JSON");
  }
  RenderSettings read;
  Holder holder;
  auto* root = new INode;
  holder.Hold(root);
  std::vector<ReferenceTarget*> objects;
  theHold.Suspend();
  std::string why;
  try {
    Reader(source, baseDir, directory, holder, progress).Read(doc, root, objects, read);
  } catch (const SceneError& e) {
    why = e.message;
  } catch (const json::exception& e) {
    why = e.what();
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  }
  if (!why.empty()) {
    theHold.Resume();
    return fail(why);
  }
  std::vector<ReferenceTarget*> contents{root};
  contents.insert(contents.end(), objects.begin(), objects.end());
  scene.SetContents(contents);
  theHold.Resume();
  settings = read;
  return true;
}

bool ReadSceneText(const std::string& path, std::string& text, const LoadProgress& progress, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // A pipe is read as a file is ("render <(make-scene)"); other things that are not files are refused before
  // they are opened, so that a device cannot feed the reader for ever.
  if (const std::string why = WhyNotAFile(path); !why.empty() && !IsFifo(path)) return fail(why);
  std::error_code ec;
  const std::uint64_t size = IsFifo(path) ? 0 : std::filesystem::file_size(path, ec);
  if (size > kMaxSceneBytes) return fail("the file is larger than a scene file may be (64 MiB)");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot be opened");
  text.clear();
  std::vector<char> buffer(1u << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxSceneBytes) return fail("the file is larger than a scene file may be (64 MiB)");
    if (progress) progress("reading", path, text.size(), size);
  }
  if (in.bad()) return fail("cannot be read to its end");
  return true;
}

bool LoadSceneDescription(const std::string& path, const ClassDirectory& directory, Scene& scene,
                          RenderSettings& settings, std::string* error, const LoadProgress& progress) {
  std::string text;
  if (!ReadSceneText(path, text, progress, error)) return false;
  if (progress) progress("making the scene of", path, 0, 0);
  const std::string baseDir = std::filesystem::path(path).parent_path().string();
  return LoadSceneDescriptionText(text, path, baseDir, directory, scene, settings, error, progress);
}
