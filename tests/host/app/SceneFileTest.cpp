/*
 * Tests the scene file: a built scene saves to bytes, opens into an equal graph of nodes and
 * objects, and saves again to the same bytes. Unregistered classes, damaged or hand-built faulty
 * files and over-deep chains must fail without changing the open scene or leaving objects alive.
 * Thing is a test object with its block in reference 0 and a chunk of its own that records how
 * many references it holds, so Load can size its list before the references come back. FileBuilder
 * writes files record by record, and TearDown checks that the live count is back at its SetUp
 * value.
 */
#include <gtest/gtest.h>

#include "host/app/HostClasses.h"
#include "host/app/Scene.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Notify.h"

namespace {

// The enum numbers these 0, 1 and 2 in order; ThingBlock and the tests use them as the block's
// parameter ids.
enum : ParamID { pAmount, pIds, pTint };
constexpr Class_ID kThingID(0x77, 0x01);

class ThingDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL loading) override;
  const char* ClassName() override { return "Thing"; }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return kThingID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "Thing"; }
};
ThingDesc gThingDesc;

// The descriptor is built once, on the first call; SetUp calls this so it exists before any Thing
// constructor asks gThingDesc for its automatic blocks.
ParamBlockDesc2& ThingBlock() {
  static ParamBlockDesc2* d = [] {
    auto* b = new ParamBlockDesc2(0, "params", 0, &gThingDesc, P_AUTO_CONSTRUCT, 0);
    b->AddParam(pAmount, "amount", TYPE_FLOAT, P_ANIMATABLE, 0).Default(1.0f).Range(0.0f, 10.0f);
    // The table starts with one entry, and Build appends three, so a loaded t1 must count 4
    // entries with the value 5 at index 3.
    b->AddParam(pIds, "ids", TYPE_INT_TAB, P_VARIABLE_SIZE, 0).TableSize(1);
    b->AddParam(pTint, "tint", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1, 0, 0));
    return b;
  }();
  return *d;
}

// A host object with a block (reference 0), a variable number of further references, and a chunk of its own.
class Thing : public ReferenceTarget {
 public:
  // refs starts with one null slot, and block() reads refs[0] as the parameter block.
  Thing() : refs(1, nullptr) { gThingDesc.MakeAutoParamBlocks(this); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return kThingID; }
  int NumRefs() override { return static_cast<int>(refs.size()); }
  // An index out of range gives null instead of reading past the vector.
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? refs[i] : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return id == 0 ? block() : nullptr; }
  IParamBlock2* block() { return static_cast<IParamBlock2*>(refs[0]); }
  // The slot is pushed before ReplaceReference so that SetReference's range check lets the new
  // index through. A null target leaves an empty slot, which the round trip expects to find at
  // t1's index 2.
  void AddSlot(ReferenceTarget* t) {
    refs.push_back(nullptr);
    ReplaceReference(NumRefs() - 1, t);
  }
  // Only extra and the reference count go into this chunk; Load uses the count to size refs before
  // the references are restored.
  IOResult Save(ISave* s) override {
    s->BeginChunk(0x10);
    WriteValue(s, static_cast<std::int32_t>(extra));
    WriteValue(s, static_cast<std::uint32_t>(refs.size()));
    s->EndChunk();
    return IO_OK;
  }
  IOResult Load(ILoad* l) override {
    IOResult r;
    while ((r = l->OpenChunk()) == IO_OK) {
      if (l->CurChunkID() == 0x10) {
        std::int32_t e = 0;
        std::uint32_t n = 0;
        // The count must be from 1 to 64: at least the block's slot, and a bound on how large a
        // damaged count can make the list.
        if (ReadValue(l, &e) != IO_OK || ReadValue(l, &n) != IO_OK || n < 1 || n > 64) return IO_ERROR;
        extra = e;
        // Slots past the block are cleared through DeleteReference before the resize, not just
        // dropped with the vector's old entries.
        for (int i = 1; i < NumRefs(); ++i) DeleteReference(i);
        refs.resize(n, nullptr);
      }
      l->CloseChunk();
    }
    // The loop stops on the first result other than IO_OK; only IO_END, the end of the chunks,
    // counts as success.
    return r == IO_END ? IO_OK : IO_ERROR;
  }
  std::vector<ReferenceTarget*> refs;
  int extra = 0;

 protected:
  // Out-of-range indices are ignored, so refs must be sized first, as AddSlot and Load do.
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < NumRefs()) refs[i] = t;
  }
};

void* ThingDesc::Create(BOOL) { return new Thing; }

// Counts the NOTIFY_FILE_POST_OPEN broadcasts; the round trip expects exactly one.
int gOpened = 0;
void OnOpened(void*, NotifyInfo*) { ++gOpened; }

class SceneFileTest : public ::testing::Test {
 protected:
  // Thing's descriptor is registered after the host classes so Open can recreate Things by class
  // id; liveBefore is taken last, after setup.
  void SetUp() override {
    ThingBlock();
    RegisterHostClasses(directory);
    directory.Register(&gThingDesc);
    liveBefore = Animatable::LiveCount();
  }
  void TearDown() override {
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }

  // Root with children A (child A1) and B; objects: two things sharing a third, one null reference, keys, tables.
  static void Build(Scene& s) {
    // Two subtrees under the root: A with A1, and B, whose wire colour is the only one set.
    INode* root = s.RootNode();
    auto* a = new INode;
    a->SetName("A");
    auto* a1 = new INode;
    a1->SetName("A1");
    auto* b = new INode;
    b->SetName("B");
    b->SetWireColor(0x00123456);
    root->AttachChild(a);
    a->AttachChild(a1);
    root->AttachChild(b);

    // shared is never added to the scene: it is reached only through references, twice from t1
    // (slots 1 and 3) and once from t2 (slot 1), with t1's slot 2 left null, so t1 has 4
    // references and t2 has 2.
    auto* shared = new Thing;
    shared->extra = 42;
    auto* t1 = new Thing;
    auto* t2 = new Thing;
    t1->AddSlot(shared);
    t1->AddSlot(nullptr);
    t1->AddSlot(shared);
    t2->AddSlot(shared);
    // Keys of 0 at time 0 and 5 at time 1600; the round trip expects 2.5 at time 800, halfway
    // between them.
    t1->block()->SetKey(pAmount, 0, 0.0f);
    t1->block()->SetKey(pAmount, 1600, 5.0f);
    const int ids[] = {3, 4, 5};
    t1->block()->Append(pIds, 3, ids);
    t2->block()->SetValue(pTint, 0, Color(0.1f, 0.2f, 0.3f));
    s.AddObject(t1);
    s.AddObject(t2);
  }

  // EXPECT rather than ASSERT, so a failed save still returns the sink's bytes and prints the
  // error.
  static std::vector<std::uint8_t> SaveBytes(Scene& s) {
    MemorySink sink;
    std::string error;
    EXPECT_TRUE(s.Save(sink, &error)) << error;
    return sink.Bytes();
  }

  ClassDirectory directory;
  int liveBefore = 0;
};

TEST_F(SceneFileTest, RoundTripKeepsSharingNullsKeysTablesAndSavesTheSameBytes) {
  std::vector<std::uint8_t> first;
  {
    Scene s(directory);
    Build(s);
    first = SaveBytes(s);
  }
  EXPECT_EQ(Animatable::LiveCount(), liveBefore);

  // The handler is registered only around Open, so exactly one post-open broadcast is counted.
  RegisterNotification(OnOpened, nullptr, NOTIFY_FILE_POST_OPEN);
  gOpened = 0;
  Scene fresh(directory);
  MemorySource src(first);
  std::string error;
  ASSERT_TRUE(fresh.Open(src, &error)) << error;
  UnRegisterNotification(OnOpened, nullptr, NOTIFY_FILE_POST_OPEN);
  EXPECT_EQ(gOpened, 1);

  INode* root = fresh.RootNode();
  ASSERT_EQ(root->NumberOfChildren(), 2);
  EXPECT_STREQ(root->GetChildNode(0)->GetName(), "A");
  ASSERT_EQ(root->GetChildNode(0)->NumberOfChildren(), 1);
  EXPECT_STREQ(root->GetChildNode(0)->GetChildNode(0)->GetName(), "A1");
  EXPECT_STREQ(root->GetChildNode(1)->GetName(), "B");
  EXPECT_EQ(root->GetChildNode(1)->GetWireColor(), 0x00123456u);
  EXPECT_EQ(root->GetChildNode(0)->GetWireColor(), INode::kDefaultWireColor);

  ASSERT_EQ(fresh.NumObjects(), 2);
  // The objects come back in the order they were added, t1 then t2; shared is not among them.
  auto* t1 = dynamic_cast<Thing*>(fresh.GetObject(0));
  auto* t2 = dynamic_cast<Thing*>(fresh.GetObject(1));
  ASSERT_TRUE(t1 && t2);
  ASSERT_EQ(t1->NumRefs(), 4);
  EXPECT_EQ(t1->refs[2], nullptr);
  auto* shared = dynamic_cast<Thing*>(t1->refs[1]);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(t1->refs[3], shared);
  EXPECT_EQ(t2->refs[1], shared) << "one shared object, not copies";
  EXPECT_EQ(shared->extra, 42);
  EXPECT_EQ(t1->block()->GetOwner(), t1);
  EXPECT_EQ(t1->block()->NumKeys(pAmount), 2);
  EXPECT_FLOAT_EQ(t1->block()->GetFloat(pAmount, 800), 2.5f);
  ASSERT_EQ(t1->block()->Count(pIds), 4);
  EXPECT_EQ(t1->block()->GetInt(pIds, 0, 3), 5);
  EXPECT_EQ(t2->block()->GetColor(pTint), Color(0.1f, 0.2f, 0.3f));

  // Equal bytes show that loading restores everything saving writes, in the same order.
  EXPECT_EQ(SaveBytes(fresh), first) << "saving a loaded scene gives the same bytes";
}

TEST_F(SceneFileTest, UnregisteredClassCannotBeSaved) {
  // A local class that is never registered: Save must fail, say so in the error and write no
  // bytes.
  class Stranger : public ReferenceTarget {};
  Scene s(directory);
  s.AddObject(new Stranger);
  MemorySink sink;
  std::string error;
  EXPECT_FALSE(s.Save(sink, &error));
  EXPECT_NE(error.find("not registered"), std::string::npos) << error;
  EXPECT_TRUE(sink.Bytes().empty());
}

// Builds scene files record by record, so that each case can break one thing.
struct FileBuilder {
  ChunkWriter w;
  // The defaults are the values a good header holds; a test passes another magic to break only
  // that.
  void Header(std::uint32_t magic = 0x4353334B, std::uint32_t version = 1) {
    w.BeginChunk(0x5300);
    WriteValue(&w, magic);
    WriteValue(&w, version);
    w.EndChunk();
  }
  // One object record holds a class chunk, then an optional node chunk with a name and child
  // indices, a data chunk (with a Thing chunk when thingData is set), and a chunk of reference
  // indices into the object table.
  void Object(SClass_ID sc, Class_ID cid, std::vector<std::int32_t> refs, std::vector<std::int32_t> children = {},
              bool node = false, bool thingData = false) {
    w.BeginChunk(0x5320);
    w.BeginChunk(0x5321);
    WriteValue(&w, static_cast<std::uint32_t>(sc));
    WriteValue(&w, cid.PartA());
    WriteValue(&w, cid.PartB());
    w.EndChunk();
    if (node) {
      w.BeginChunk(0x5323);
      w.WriteCString("n");
      WriteValue(&w, static_cast<std::uint32_t>(children.size()));
      for (auto c : children) WriteValue(&w, c);
      w.EndChunk();
    }
    w.BeginChunk(0x5324);
    // The count written is refs.size(), so Thing::Load sizes its list to hold every reference the
    // record lists.
    if (thingData) {  // a Thing's own chunk, sizing its reference list
      w.BeginChunk(0x10);
      WriteValue(&w, std::int32_t{0});
      WriteValue(&w, static_cast<std::uint32_t>(refs.size()));
      w.EndChunk();
    }
    w.EndChunk();
    w.BeginChunk(0x5325);
    WriteValue(&w, static_cast<std::uint32_t>(refs.size()));
    for (auto r : refs) WriteValue(&w, r);
    w.EndChunk();
    w.EndChunk();
  }
  // Roots are indices into the object table; the roots chunk comes last, then the chunk stream is
  // written to memory.
  std::vector<std::uint8_t> Finish(std::vector<std::int32_t> roots) {
    w.BeginChunk(0x5330);
    WriteValue(&w, static_cast<std::uint32_t>(roots.size()));
    for (auto r : roots) WriteValue(&w, r);
    w.EndChunk();
    MemorySink sink;
    EXPECT_TRUE(w.Finish(sink));
    return sink.Bytes();
  }
};

// Record 0 is a node with one child and record 1 an object of class second with one reference;
// each case changes one value, e.g. reference 7 past a table of 2, child 1 pointing at the Thing,
// or child 0 making the node its own child.
std::vector<std::uint8_t> TwoObjectFile(Class_ID second, std::int32_t ref, std::int32_t child, std::int32_t root) {
  FileBuilder b;
  b.Header();
  b.w.BeginChunk(0x5310);
  WriteValue(&b.w, std::uint32_t{2});
  b.Object(BASENODE_CLASS_ID, NODE_CLASS_ID, {}, {child}, true);
  b.Object(REF_TARGET_CLASS_ID, second, {ref});
  b.w.EndChunk();
  return b.Finish({root});
}

// s keeps the built scene throughout; each failed Open must leave its root, its first object and
// the live count unchanged.
TEST_F(SceneFileTest, CorruptFilesFailAndLeaveTheOpenSceneAsItWas) {
  Scene s(directory);
  Build(s);
  const std::vector<std::uint8_t> good = SaveBytes(s);
  INode* rootBefore = s.RootNode();
  ReferenceTarget* objectBefore = s.GetObject(0);
  const int live = Animatable::LiveCount();

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"truncated header", std::vector<std::uint8_t>(good.begin(), good.begin() + 3)},
      {"truncated middle", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"truncated end", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"unknown class", TwoObjectFile(Class_ID(0xDEAD, 0xBEEF), -1, 0, 0)},
      {"reference past the table", TwoObjectFile(kThingID, 7, 0, 0)},
      {"child that is no node", TwoObjectFile(kThingID, -1, 1, 0)},
      {"root past the table", TwoObjectFile(kThingID, -1, 0, 5)},
      {"node inside its own subtree", TwoObjectFile(kThingID, -1, 0, 0)},
  };
  // Objects nothing uses: deleting them would take roots along.
  auto orphanFile = [](std::vector<std::vector<std::int32_t>> refs, std::vector<std::vector<std::int32_t>> children,
                       std::vector<bool> nodes, std::vector<std::int32_t> roots) {
    FileBuilder b;
    b.Header();
    b.w.BeginChunk(0x5310);
    WriteValue(&b.w, static_cast<std::uint32_t>(refs.size()));
    for (size_t i = 0; i < refs.size(); ++i) {
      if (nodes[i])
        b.Object(BASENODE_CLASS_ID, NODE_CLASS_ID, refs[i], children[i], true);
      else
        b.Object(REF_TARGET_CLASS_ID, kThingID, refs[i], {}, false, true);
    }
    b.w.EndChunk();
    return b.Finish(roots);
  };
  // Record 0 is a node and a root, record 1 a Thing referencing record 2, record 2 a Thing and a
  // root; nothing uses record 1, yet it references a root.
  cases.push_back({"orphan referencing a root", orphanFile({{}, {-1, 2}, {-1}}, {{}, {}, {}}, {true, false, false}, {0, 2})});
  // Three nodes with node 1 the parent of node 2, and roots 0 and 2: root 2 sits below node 1,
  // which is neither a root nor anyone's child.
  cases.push_back({"root below an orphan node", orphanFile({{}, {}, {}}, {{}, {2}, {}}, {true, true, true}, {0, 2})});
  // Nodes 0 to 2 with node 1 the parent of node 2, and a Thing at 3 referencing both; only 0 is a
  // root, so the Thing holds a node and its child.
  cases.push_back(
      {"orphan holding a node and its child", orphanFile({{}, {}, {}, {-1, 1, 2}}, {{}, {2}, {}, {}}, {true, true, true, false}, {0})});

  // A flipped byte inside the object table (the first record's class id) and a bad magic number.
  std::vector<std::uint8_t> flipped = good;
  // XOR with 0xFF changes the byte whatever it held.
  flipped[6 + 8 + 6 + 4 + 6 + 6 + 4] ^= 0xFF;
  cases.push_back({"flipped class id", flipped});
  FileBuilder magic;
  magic.Header(0x12345678);
  // A file with only a header, holding the bad magic, no object table and an empty roots chunk.
  cases.push_back({"bad magic", magic.Finish({})});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource src(c.bytes);
    std::string error;
    EXPECT_FALSE(s.Open(src, &error));
    EXPECT_FALSE(error.empty());
    // Pointer equality shows the scene kept its old root and objects, not a rebuilt copy of them.
    EXPECT_EQ(s.RootNode(), rootBefore);
    EXPECT_EQ(s.GetObject(0), objectBefore);
    EXPECT_EQ(Animatable::LiveCount(), live) << "nothing created by the failed load is left";
  }
  EXPECT_EQ(SaveBytes(s), good);

  // Every truncation fails cleanly.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
    MemorySource src(part);
    std::string error;
    ASSERT_FALSE(s.Open(src, &error)) << "cut at " << cut;
  }
  EXPECT_EQ(Animatable::LiveCount(), live);
}

// Chains of nodes (each the child of the one before) and of objects (each referencing the next), as a hostile file
// may hold them: a chain of tens of thousands overflowed the stack when the scene was deleted again. Chains up to
// the limit load; one link more is refused before anything is made.
TEST_F(SceneFileTest, NestingIsBoundedAndChainsWithinTheBoundLoad) {
  // Nodes are records 0 to nodes-1, each the child of the one before; Things follow, each
  // referencing the next through slot 1. For chainFile(2, 3): node 0 has child 1; Things 2, 3 and
  // 4 hold {-1, 3}, {-1, 4} and {-1}; roots are {0, 2}.
  auto chainFile = [](int nodes, int things) {
    FileBuilder b;
    b.Header();
    b.w.BeginChunk(0x5310);
    WriteValue(&b.w, static_cast<std::uint32_t>(nodes + things));
    for (int i = 0; i < nodes; ++i) {
      b.Object(BASENODE_CLASS_ID, NODE_CLASS_ID, {}, i + 1 < nodes ? std::vector<std::int32_t>{i + 1} : std::vector<std::int32_t>{},
               true);
    }
    for (int i = 0; i < things; ++i) {
      const std::int32_t next = nodes + i + 1;
      b.Object(REF_TARGET_CLASS_ID, kThingID, i + 1 < things ? std::vector<std::int32_t>{-1, next} : std::vector<std::int32_t>{-1},
               {}, false, true);
    }
    b.w.EndChunk();
    std::vector<std::int32_t> roots;
    // Only the first node and the first Thing are roots; every other record is reached through its
    // chain.
    if (nodes > 0) roots.push_back(0);
    if (things > 0) roots.push_back(nodes);
    return b.Finish(roots);
  };
  Scene s(directory);
  struct Case {
    const char* name;
    int nodes, things;  // the first node is the root
    bool loads;
  };
  // 2048 links load and 2049 are refused; the object cases still include one node, which becomes
  // the root.
  for (const Case& c : {Case{"nodes at the limit", 2048, 0, true}, Case{"objects at the limit", 1, 2048, true},
                        Case{"nodes past the limit", 2049, 0, false}, Case{"objects past the limit", 1, 2049, false},
                        Case{"a long chain of objects", 1, 60000, false}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = chainFile(c.nodes, c.things);
    MemorySource src(bytes);
    std::string error;
    // Taken for each case, because a successful Open leaves the loaded chain alive in s.
    const int live = Animatable::LiveCount();
    EXPECT_EQ(s.Open(src, &error), c.loads) << error;
    if (!c.loads) {
      EXPECT_NE(error.find("nested too deeply (more than 2048 levels)"), std::string::npos) << error;
      EXPECT_EQ(Animatable::LiveCount(), live) << "nothing was made";
    }
  }
}

}  // namespace
