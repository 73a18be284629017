/*
 * Saves a graph of reference targets as a chunked binary scene file and rebuilds it. Saving walks
 * from the roots so that each reachable object is met once and gets an index; each object becomes
 * a record of its class ids (for a parameter block, its owner class and block id), a node's name
 * and child indices, the object's own saved bytes, and the indices of its references, weak
 * references and indirect references, with -1 for none. Loading takes two calls on
 * SceneFileContents in this order: Read parses and checks every record without creating anything,
 * then Create makes the objects, lets each load its own bytes, and wires references and children,
 * deleting everything it made if any step fails. LoadSceneFile runs both.
 */
#include "host/app/SceneFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "host/sdk/FileNameFolder.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/RefTargMonitor.h"
#include "host/sdk/WeakRefMaker.h"

namespace {

// The header comes first, then the object table holding one object chunk per object (each made of
// the sub-chunks below), then the root list.
constexpr USHORT kHeaderChunk = 0x5300;
constexpr USHORT kObjectsChunk = 0x5310;
constexpr USHORT kObjectChunk = 0x5320;
constexpr USHORT kClassChunk = 0x5321;
constexpr USHORT kBlockChunk = 0x5322;
constexpr USHORT kNodeChunk = 0x5323;
constexpr USHORT kDataChunk = 0x5324;
constexpr USHORT kRefsChunk = 0x5325;
constexpr USHORT kWeakRefsChunk = 0x5326;
constexpr USHORT kIndirectRefsChunk = 0x5327;
constexpr USHORT kRootsChunk = 0x5330;
constexpr std::uint32_t kMagic = 0x4353334B;  // "K3SC"
constexpr std::uint32_t kVersion = 1;

bool IsBlock(ReferenceTarget* t) { return t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID; }
bool IsNode(ReferenceTarget* t) { return t->SuperClassID() == BASENODE_CLASS_ID; }

// ---- saving ----

struct Collector {
  // Objects in the order they were first reached, depth first, references before node children;
  // index maps each to its position there, which the file stores in place of pointers.
  std::vector<ReferenceTarget*> order;
  std::map<ReferenceTarget*, std::int32_t> index;

  void Visit(ReferenceTarget* t) {
    // Null and already seen objects end the walk, so shared targets and loops are written once.
    // For example, root A referencing B then C, with B referencing C, gives A 0, B 1, C 2.
    if (!t || index.count(t)) return;
    index[t] = static_cast<std::int32_t>(order.size());
    order.push_back(t);
    for (int i = 0; i < t->NumRefs(); ++i) Visit(t->GetReference(i));
    if (IsNode(t)) {
      auto* node = static_cast<INode*>(t);
      for (int i = 0; i < node->NumberOfChildren(); ++i) Visit(node->GetChildNode(i));
    }
  }
  std::int32_t IndexOf(ReferenceTarget* t) const {
    auto it = index.find(t);
    // -1 stands for no object: an empty slot, or a weak or indirect target that no root reaches.
    return it == index.end() ? -1 : it->second;
  }
};

void WriteIds(ISave* s, SClass_ID sclass, Class_ID cid) {
  // Three 32-bit values: the superclass id, then parts A and B of the class id; ReadIds reads them
  // in the same order.
  WriteValue(s, static_cast<std::uint32_t>(sclass));
  WriteValue(s, static_cast<std::uint32_t>(cid.PartA()));
  WriteValue(s, static_cast<std::uint32_t>(cid.PartB()));
}

}  // namespace

bool SaveSceneFile(const std::vector<ReferenceTarget*>& roots, const ClassDirectory& directory, ByteSink& sink,
                   std::string* error, const std::string& fileFolder) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  Collector c;
  // Everything is collected before writing, so each index is known by the time a reference to it
  // is written.
  for (ReferenceTarget* r : roots) c.Visit(r);

  FolderChunkWriter w(fileFolder);
  w.BeginChunk(kHeaderChunk);
  WriteValue(&w, kMagic);
  WriteValue(&w, kVersion);
  w.EndChunk();

  w.BeginChunk(kObjectsChunk);
  WriteValue(&w, static_cast<std::uint32_t>(c.order.size()));
  for (ReferenceTarget* t : c.order) {
    CStr name;
    t->GetClassName(name);
    w.BeginChunk(kObjectChunk);
    w.BeginChunk(kClassChunk);
    WriteIds(&w, t->SuperClassID(), t->ClassID());
    w.EndChunk();
    // A parameter block is rebuilt on loading from its owner class's block description, so the
    // owner's ids and block id are written, and a block whose owner class the directory cannot
    // find is refused here rather than when read back.
    if (IsBlock(t)) {
      ParamBlockDesc2* pbd = static_cast<IParamBlock2*>(t)->GetDesc();
      if (!pbd->cd || !directory.Find(pbd->cd->SuperClassID(), pbd->cd->ClassID()))
        return fail("cannot save parameter block \"" + std::string(pbd->intName) + "\": its class is not registered");
      w.BeginChunk(kBlockChunk);
      WriteIds(&w, pbd->cd->SuperClassID(), pbd->cd->ClassID());
      WriteValue(&w, static_cast<std::int32_t>(pbd->ID));
      w.EndChunk();
    } else if (!directory.Find(t->SuperClassID(), t->ClassID())) {
      return fail("cannot save an object of class \"" + std::string(name) + "\": the class is not registered");
    }
    // Children were also visited by the collector, so their indices are never -1.
    if (IsNode(t)) {
      auto* node = static_cast<INode*>(t);
      w.BeginChunk(kNodeChunk);
      w.WriteCString(node->GetName());
      WriteValue(&w, static_cast<std::uint32_t>(node->NumberOfChildren()));
      for (int i = 0; i < node->NumberOfChildren(); ++i) WriteValue(&w, c.IndexOf(node->GetChildNode(i)));
      w.EndChunk();
    }
    // The object's own bytes go in a chunk of their own; loading hands each object back only these
    // bytes.
    w.BeginChunk(kDataChunk);
    if (t->Save(&w) != IO_OK) return fail("saving an object of class \"" + std::string(name) + "\" failed");
    w.EndChunk();
    w.BeginChunk(kRefsChunk);
    WriteValue(&w, static_cast<std::uint32_t>(t->NumRefs()));
    // One index per reference slot, so the count matches NumRefs at saving and an empty slot is
    // -1.
    for (int i = 0; i < t->NumRefs(); ++i) WriteValue(&w, c.IndexOf(t->GetReference(i)));
    w.EndChunk();
    if (auto* weak = dynamic_cast<WeakRefMaker*>(t)) {
      // A target that is not in the file anyway is written as none.
      w.BeginChunk(kWeakRefsChunk);
      WriteValue(&w, static_cast<std::uint32_t>(weak->NumWeakRefs()));
      for (int i = 0; i < weak->NumWeakRefs(); ++i) WriteValue(&w, c.IndexOf(weak->GetWeakRef(i)));
      w.EndChunk();
    }
    if (IIndirectReferenceMaker* indirect = GetIndirectReferenceMaker(t)) {
      // As weak references: a target that is not in the file anyway is written as none.
      w.BeginChunk(kIndirectRefsChunk);
      WriteValue(&w, static_cast<std::uint32_t>(indirect->NumIndirectRefs()));
      for (int i = 0; i < indirect->NumIndirectRefs(); ++i) WriteValue(&w, c.IndexOf(indirect->GetIndirectReference(i)));
      w.EndChunk();
    }
    w.EndChunk();
  }
  w.EndChunk();

  w.BeginChunk(kRootsChunk);
  WriteValue(&w, static_cast<std::uint32_t>(roots.size()));
  // The roots list lets loading return the same objects in the same order as given here.
  for (ReferenceTarget* r : roots) WriteValue(&w, c.IndexOf(r));
  w.EndChunk();

  if (!w.Finish(sink)) {
    // A file sink's own error is preferred when it has one, then the writer's, then a general
    // message.
    if (auto* file = dynamic_cast<FileSink*>(&sink); file && !file->Error().empty()) return fail(file->Error());
    return fail(w.Error().empty() ? "the scene could not be written" : w.Error());
  }
  return true;
}

// ---- loading ----

namespace {

// One object as read from the file, before anything is created; every index refers to a position
// in the record list, -1 meaning none.
struct Record {
  SClass_ID sclass = 0;
  Class_ID cid;
  bool block = false;
  SClass_ID ownerSclass = 0;
  Class_ID ownerCid;
  std::int32_t blockId = 0;
  bool node = false;
  CStr nodeName;
  std::vector<std::int32_t> children;
  std::vector<std::uint8_t> data;
  std::vector<std::int32_t> refs;
  std::vector<std::int32_t> weakRefs;
  std::vector<std::int32_t> indirectRefs;
};

// How many objects deep the file's references and node children reach. Deleting a chain, telling its objects of a
// change and walking it cost a stack frame or more per link, so a file is held to what scenes are made of (a scene
// of nodes and objects each nested to the limits of a JSON scene reaches about 800) with room to spare.
constexpr int kMaxNesting = 2048;

// The longest path along references and children, each object walked once and without recursion. A link that
// closes a loop is not followed: Create refuses the loop itself.
int NestingDepth(const std::vector<Record>& records) {
  const size_t n = records.size();
  std::vector<int> height(n, 0);  // 0: not reached yet; -1: on the path being walked
  struct Step {
    size_t at;
    size_t next;  // the next link of `at` to follow: refs first, then children
  };
  int deepest = 0;
  std::vector<Step> path;
  for (size_t start = 0; start < n; ++start) {
    // An iterative depth-first walk: each Step remembers which link of its object to follow next,
    // so deep chains cost heap memory, not stack.
    if (height[start] != 0) continue;
    height[start] = -1;
    path.push_back({start, 0});
    while (!path.empty()) {
      Step& step = path.back();
      const Record& rec = records[step.at];
      const size_t links = rec.refs.size() + rec.children.size();
      if (step.next < links) {
        const std::int32_t to = step.next < rec.refs.size() ? rec.refs[step.next]
                                                              : rec.children[step.next - rec.refs.size()];
        ++step.next;
        // Only unreached targets are entered; a target marked -1 is on the current path, so
        // following it would close a loop, and a finished target is counted below.
        if (to >= 0 && height[static_cast<size_t>(to)] == 0) {
          height[static_cast<size_t>(to)] = -1;
          path.push_back({static_cast<size_t>(to), 0});
        }
        continue;
      }
      // An object's height is one more than its highest target; a loop target still at -1 adds 0.
      // For example A→B→C gives C 1, B 2, A 3.
      int h = 1;
      for (size_t k = 0; k < links; ++k) {
        const std::int32_t to = k < rec.refs.size() ? rec.refs[k] : rec.children[k - rec.refs.size()];
        if (to >= 0) h = std::max(h, height[static_cast<size_t>(to)] + 1);
      }
      height[step.at] = h;
      deepest = std::max(deepest, h);
      path.pop_back();
      // Once past the limit the walk stops; the depth returned already exceeds it, which is all
      // the caller tests.
      if (deepest > kMaxNesting) return deepest;
    }
  }
  return deepest;
}

// Reads a count and then that many indices; counts are bounded by the bytes the chunk holds.
bool ReadIndices(ILoad* in, std::vector<std::int32_t>* out) {
  std::uint32_t n = 0;
  // Each index takes 4 bytes, so a count above a quarter of the chunk's length cannot be true and
  // is refused before resize allocates for it.
  if (ReadValue(in, &n) != IO_OK || n > in->CurChunkLength() / 4) return false;
  out->resize(n);
  for (auto& v : *out) {
    if (ReadValue(in, &v) != IO_OK) return false;
  }
  return true;
}

bool ReadIds(ILoad* in, SClass_ID* sclass, Class_ID* cid) {
  std::uint32_t s = 0, a = 0, b = 0;
  if (ReadValue(in, &s) != IO_OK || ReadValue(in, &a) != IO_OK || ReadValue(in, &b) != IO_OK) return false;
  *sclass = s;
  *cid = Class_ID(a, b);
  return true;
}

bool ReadRecord(ILoad* in, Record* rec, std::string* why) {
  // Class, data and references chunks must appear; block, node, weak and indirect chunks are
  // optional, and unknown chunk ids are skipped.
  bool sawClass = false, sawData = false, sawRefs = false;
  IOResult r;
  while ((r = in->OpenChunk()) == IO_OK) {
    bool ok = true;
    switch (in->CurChunkID()) {
      case kClassChunk:
        ok = ReadIds(in, &rec->sclass, &rec->cid);
        sawClass = true;
        break;
      case kBlockChunk:
        ok = ReadIds(in, &rec->ownerSclass, &rec->ownerCid) && ReadValue(in, &rec->blockId) == IO_OK;
        rec->block = true;
        break;
      case kNodeChunk:
        ok = in->ReadCString(&rec->nodeName) == IO_OK && ReadIndices(in, &rec->children);
        rec->node = true;
        break;
      case kDataChunk: {
        // The data chunk is copied raw and whole; an empty one is not read at all.
        rec->data.resize(in->CurChunkLength());
        ok = rec->data.empty() || in->Read(rec->data.data(), static_cast<ULONG>(rec->data.size()), nullptr) == IO_OK;
        sawData = true;
        break;
      }
      case kRefsChunk:
        ok = ReadIndices(in, &rec->refs);
        sawRefs = true;
        break;
      case kWeakRefsChunk:
        ok = ReadIndices(in, &rec->weakRefs);
        break;
      case kIndirectRefsChunk:
        ok = ReadIndices(in, &rec->indirectRefs);
        break;
      default:
        break;
    }
    if (!ok || in->CloseChunk() != IO_OK) {
      *why = "a damaged object record";
      return false;
    }
  }
  // Running out of chunks ends with IO_END; any other result is a read error.
  if (r != IO_END || !sawClass || !sawData || !sawRefs) {
    *why = "an incomplete object record";
    return false;
  }
  return true;
}

// Deletes what a failed load created. Objects are found by handle: deleting one may already have released others.
// A target is deleted as the host deletes one (DeleteMe): what still references it lets go while it is whole. Freed
// directly, it would be let go of only from its base class's destructor, and a maker that looks at what it lets go
// of (a stroke closing the rollout of its block) would call into a half-destroyed object.
void DeleteCreated(const std::vector<AnimHandle>& created) {
  // Newest first; an object already freed while deleting an earlier one no longer has a handle and
  // yields null.
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    Animatable* a = Animatable::GetAnimByHandle(*it);
    if (auto* target = dynamic_cast<ReferenceTarget*>(a))
      target->DeleteMe();
    else if (a)
      a->DeleteThis();
  }
}

}  // namespace

struct SceneFileContents::Data {
  std::vector<Record> records;
  std::vector<std::int32_t> rootIndices;
  std::string fileFolder;
};

void SceneFileContents::SetFileFolder(const std::string& folder) { data_->fileFolder = folder; }

SceneFileContents::SceneFileContents() : data_(std::make_unique<Data>()) {}
SceneFileContents::~SceneFileContents() = default;

bool SceneFileContents::Read(ByteSource& source, std::string* error) {
  // The folder survives while everything else is reset, so a failed Read leaves empty contents and
  // a folder set before Read still counts.
  const std::string folder = data_->fileFolder;
  data_ = std::make_unique<Data>();
  data_->fileFolder = folder;
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  ChunkReader in(source);
  auto corrupt = [&](const std::string& what) {
    return fail("not a readable scene file: " + (in.Error().empty() ? what : in.Error()));
  };

  // 1. Read every record before anything is created.
  std::uint32_t magic = 0, version = 0;
  // The header must open the file with the right magic number; the version is tested separately so
  // an unknown version gets its own message.
  if (in.OpenChunk() != IO_OK || in.CurChunkID() != kHeaderChunk || ReadValue(&in, &magic) != IO_OK ||
      ReadValue(&in, &version) != IO_OK || magic != kMagic || in.CloseChunk() != IO_OK)
    return corrupt("no scene header");
  if (version != kVersion) return fail("unsupported scene file version " + std::to_string(version));

  std::vector<Record>& records = data_->records;
  std::vector<std::int32_t>& rootIndices = data_->rootIndices;
  if (in.OpenChunk() != IO_OK || in.CurChunkID() != kObjectsChunk) return corrupt("no object table");
  std::uint32_t count = 0;
  // Each record needs at least 6 bytes, so a count above the table's length divided by 6 is
  // refused.
  if (ReadValue(&in, &count) != IO_OK || count > in.CurChunkLength() / 6) return corrupt("a bad object count");
  records.reserve(std::min<std::uint32_t>(count, 1024));  // grown as records are read, not from the claim
  for (std::uint32_t i = 0; i < count; ++i) {
    Record& rec = records.emplace_back();
    std::string why;
    if (in.OpenChunk() != IO_OK || in.CurChunkID() != kObjectChunk) return corrupt("a missing object record");
    if (!ReadRecord(&in, &rec, &why)) return corrupt(why);
    if (in.CloseChunk() != IO_OK) return corrupt("a damaged object record");
  }
  if (in.CloseChunk() != IO_OK) return corrupt("a damaged object table");
  if (in.OpenChunk() != IO_OK || in.CurChunkID() != kRootsChunk || !ReadIndices(&in, &rootIndices) ||
      in.CloseChunk() != IO_OK)
    return corrupt("no root list");

  const auto n = static_cast<std::int32_t>(records.size());
  // Reference indices run from -1 (none) to the last record.
  auto valid = [n](std::int32_t i) { return i >= -1 && i < n; };
  for (const Record& rec : records) {
    if (!std::all_of(rec.refs.begin(), rec.refs.end(), valid) ||
        !std::all_of(rec.weakRefs.begin(), rec.weakRefs.end(), valid) ||
        !std::all_of(rec.indirectRefs.begin(), rec.indirectRefs.end(), valid))
      return fail("a reference to an object that is not there");
    for (std::int32_t c : rec.children) {
      // Children must be real records of nodes; -1 is not allowed here.
      if (c < 0 || c >= n || !records[static_cast<size_t>(c)].node) return fail("a child that is not a node");
    }
  }
  for (std::int32_t r : rootIndices) {
    if (r < 0 || r >= n) return fail("a root that is not there");
  }
  // Tested before Create, whose reference, deletion and notification work grows per link along
  // these chains.
  if (NestingDepth(records) > kMaxNesting)
    return fail("objects or nodes nested too deeply (more than " + std::to_string(kMaxNesting) + " levels)");
  return true;
}

bool SceneFileContents::Create(const ClassDirectory& directory, std::vector<ReferenceTarget*>* roots,
                               std::string* error) const {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::vector<Record>& records = data_->records;
  const std::vector<std::int32_t>& rootIndices = data_->rootIndices;
  // 2. Create every object; from here on a failure deletes what was made.
  theHold.SuspendAll();
  struct Resume {
    ~Resume() { theHold.ResumeAll(); }
  } resume;
  std::vector<ReferenceTarget*> objects(records.size(), nullptr);
  std::vector<AnimHandle> created;
  auto abandon = [&](const std::string& why) {
    DeleteCreated(created);
    return fail(why);
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& rec = records[i];
    ReferenceTarget* obj = nullptr;
    // A block is made from its owner class's description by block id, not by its own class ids.
    if (rec.block) {
      auto* owner = dynamic_cast<ClassDesc2*>(directory.Find(rec.ownerSclass, rec.ownerCid));
      ParamBlockDesc2* pbd = owner ? owner->GetParamBlockDescByID(static_cast<BlockID>(rec.blockId)) : nullptr;
      if (!pbd) return abandon("a parameter block of an unknown class or block id");
      obj = CreateParameterBlock2(pbd, nullptr);
    } else {
      if (!directory.Find(rec.sclass, rec.cid)) {
        char ids[64];
        std::snprintf(ids, sizeof ids, "0x%X (0x%08X, 0x%08X)", static_cast<unsigned>(rec.sclass),
                      static_cast<unsigned>(rec.cid.PartA()), static_cast<unsigned>(rec.cid.PartB()));
        return abandon(std::string("an object of unknown class ") + ids);
      }
      obj = static_cast<ReferenceTarget*>(directory.Create(rec.sclass, rec.cid, true));
      if (!obj) return abandon("an object could not be created");
    }
    // The handle is kept before the node check, so an object that fails it is deleted too.
    created.push_back(obj->GetHandle());
    objects[i] = obj;
    // Steps 3 and 4 cast node records to INode, so the flag must match the object's real class.
    if (rec.node != IsNode(obj)) return abandon("a node record of a class that is no node");
  }

  // 3. Each object reads its own chunks.
  for (size_t i = 0; i < records.size(); ++i) {
    // Each object reads from its own bytes only; both Load's result and the reader's failure flag
    // must be clean.
    MemorySource data(records[i].data);
    FolderChunkReader objIn(data, data_->fileFolder);
    if (objects[i]->Load(&objIn) != IO_OK || objIn.Failed()) return abandon("an object's data is damaged");
    if (records[i].node) static_cast<INode*>(objects[i])->SetName(records[i].nodeName);
  }

  // 4. References and node children, once every object exists.
  for (size_t i = 0; i < records.size(); ++i) {
    ReferenceTarget* obj = objects[i];
    const Record& rec = records[i];
    // A record may give fewer references than the object has slots; the remaining slots keep what
    // creation and loading left there.
    if (static_cast<int>(rec.refs.size()) > obj->NumRefs()) return abandon("more references than the object has");
    for (size_t j = 0; j < rec.refs.size(); ++j) {
      ReferenceTarget* target = rec.refs[j] < 0 ? nullptr : objects[static_cast<size_t>(rec.refs[j])];
      // A slot already holding its target is left alone rather than replaced with itself.
      if (obj->GetReference(static_cast<int>(j)) == target) continue;
      if (obj->ReplaceReference(static_cast<int>(j), target) != REF_SUCCEED)
        return abandon("a reference that cannot be made (a loop)");
    }
    if (!rec.weakRefs.empty()) {
      auto* weak = dynamic_cast<WeakRefMaker*>(obj);
      if (!weak || static_cast<int>(rec.weakRefs.size()) > weak->NumWeakRefs())
        return abandon("more weak references than the object has");
      for (size_t j = 0; j < rec.weakRefs.size(); ++j) {
        // -1 leaves that weak slot untouched, as it does for indirect slots below.
        if (rec.weakRefs[j] < 0) continue;
        weak->SetWeakRef(static_cast<int>(j), objects[static_cast<size_t>(rec.weakRefs[j])]);
      }
    }
    if (!rec.indirectRefs.empty()) {
      IIndirectReferenceMaker* indirect = GetIndirectReferenceMaker(obj);
      if (!indirect || static_cast<int>(rec.indirectRefs.size()) > indirect->NumIndirectRefs())
        return abandon("more indirect references than the object has");
      for (size_t j = 0; j < rec.indirectRefs.size(); ++j) {
        if (rec.indirectRefs[j] < 0) continue;
        indirect->SetIndirectReference(static_cast<int>(j), objects[static_cast<size_t>(rec.indirectRefs[j])]);
      }
    }
    for (std::int32_t c : rec.children) {
      auto* child = static_cast<INode*>(objects[static_cast<size_t>(c)]);
      // A child that already has a parent, or that AttachChild refuses, means a node with two
      // parents or a loop.
      if (child->GetParentNode() || !static_cast<INode*>(obj)->AttachChild(child))
        return abandon("a node with two parents or inside its own subtree");
    }
  }

  // A sound file holds only what its roots reach: an object that is neither a root, referenced nor attached is
  // damage (and deleting it could take roots with it).
  std::vector<bool> isRoot(objects.size(), false);
  for (std::int32_t r : rootIndices) isRoot[static_cast<size_t>(r)] = true;
  for (size_t i = 0; i < objects.size(); ++i) {
    ReferenceTarget* obj = objects[i];
    // An object counts as used when it has a parent node or something references it.
    bool attached = IsNode(obj) && static_cast<INode*>(obj)->GetParentNode();
    bool owned = attached || obj->HasDependents();
    if (!isRoot[i] && !owned) return abandon("an object that nothing uses");
  }
  // Roots are replaced only once everything has succeeded.
  roots->clear();
  for (std::int32_t r : rootIndices) roots->push_back(objects[static_cast<size_t>(r)]);
  return true;
}

bool IsSavedSceneFile(std::string_view start) {
  // The header chunk: its id and length, then the magic number, all little-endian.
  const char id[2] = {static_cast<char>(kHeaderChunk & 0xFF), static_cast<char>(kHeaderChunk >> 8)};
  const char magic[4] = {static_cast<char>(kMagic & 0xFF), static_cast<char>((kMagic >> 8) & 0xFF),
                         static_cast<char>((kMagic >> 16) & 0xFF), static_cast<char>(kMagic >> 24)};
  return start.size() >= kChunkHeaderSize + 4 && start.substr(0, 2) == std::string_view(id, 2) &&
         start.substr(kChunkHeaderSize, 4) == std::string_view(magic, 4);
}

std::string FileFolder(const std::string& path) {
  // The folder holding the file, or "." for a bare file name; for example "scenes/a.bin" gives
  // "scenes".
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

bool LoadSceneFile(ByteSource& source, const ClassDirectory& directory, std::vector<ReferenceTarget*>* roots,
                   std::string* error) {
  SceneFileContents contents;
  // Create runs only if Read succeeded; on failure error holds the reason from whichever step
  // failed.
  return contents.Read(source, error) && contents.Create(directory, roots, error);
}
