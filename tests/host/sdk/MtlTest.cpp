// Materials, material lists, the standard multi-material and a node's material.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/MtlList.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/Texmap.h"
#include "tests/host/sdk/TestObjects.h"

using testobj::Alive;

namespace {

// A concrete material with a fixed class name, so a test can predict the "(Named)" part of its
// full name; the constructor sets the instance name through SetName.
class NamedMtl : public Mtl {
 public:
  explicit NamedMtl(const char* name) { SetName(name); }
  void GetClassName(CStr& s) override { s = "Named"; }
};

class MtlTest : public ::testing::Test {
 protected:
  // Records the live object count before each case. TearDown resets the hold before comparing, so
  // objects kept only for undo are freed first.
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  void TearDown() override {
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }
  int liveBefore = 0;
};

// GetFullName puts the class name in parentheses after the instance name, both for a plain
// material and for a two-slot MultiMtl.
TEST_F(MtlTest, FullNameShowsTheClassAfterTheName) {
  NamedMtl m("Skin");
  EXPECT_STREQ(m.GetFullName(), "Skin (Named)");
  MultiMtl multi(2);
  multi.SetName("Body");
  EXPECT_STREQ(multi.GetFullName(), "Body (Multi Material)");
}

// Editors that show a material's or map's name retitle themselves when they hear that it changed.
TEST_F(MtlTest, ANewNameIsToldToTheDependentsOnce) {
  auto* m = new NamedMtl("Ink");
  auto* user = new testobj::Node(1);
  // Reference 0 makes the node a dependent of m, so it records the messages m sends.
  user->ReplaceReference(0, m);
  // Counts only name-change messages that come from m; any other message the node records is
  // ignored.
  auto names = [&] {
    int n = 0;
    for (const auto& h : user->heard) n += h.message == REFMSG_NAME_CHANGED && h.from == m ? 1 : 0;
    return n;
  };
  m->SetName("Pencil");
  EXPECT_EQ(names(), 1);
  m->SetName("Pencil");
  EXPECT_EQ(names(), 1) << "the same name again tells nobody";
  // A null name reads back as empty. Because it differs from "Pencil", it is one more change, so
  // the count goes from 1 to 2.
  m->SetName(nullptr);
  EXPECT_EQ(m->GetName(), "");
  EXPECT_EQ(names(), 2);
  // m is never deleted directly. TearDown's count requires it to go when its only referrer does.
  user->DeleteMe();
}

TEST_F(MtlTest, MtlListAddsOnceWhenAskedAndNeverANull) {
  NamedMtl a("A"), b("B");
  MtlList list;
  // AddMtl returns the index the material ends up at: 0 for A, 1 for B.
  EXPECT_EQ(list.AddMtl(&a), 0);
  EXPECT_EQ(list.AddMtl(&b), 1);
  EXPECT_EQ(list.AddMtl(&a, TRUE), 0) << "already held: its index, nothing appended";
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.AddMtl(&a, FALSE), 2) << "without the check, appended again";
  // A null is refused with -1 whether or not the check is asked for. Count stays 3: A, B, and A
  // appended again.
  EXPECT_EQ(list.AddMtl(nullptr), -1);
  EXPECT_EQ(list.AddMtl(nullptr, FALSE), -1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.FindMtl(&b), 1);
  EXPECT_EQ(list.FindMtl(nullptr), -1);
}

TEST_F(MtlTest, MultiMtlSlotsCarryIdsAndLetGoOfDroppedMaterials) {
  auto* multi = new MultiMtl;
  // The other checks assume this default: slot 7 must exist, and index 10 must not.
  ASSERT_EQ(multi->NumSubMtls(), MultiMtl::kDefaultSlots);
  EXPECT_TRUE(multi->IsMultiMtl());
  EXPECT_EQ(multi->SuperClassID(), MATERIAL_CLASS_ID);
  for (int i = 0; i < multi->NumSubMtls(); ++i) EXPECT_EQ(multi->GetSubMtlID(i), i) << "a new slot's id is its index";

  auto* kept = new NamedMtl("Kept");
  auto* dropped = new NamedMtl("Dropped");
  AnimHandle keptH = kept->GetHandle(), droppedH = dropped->GetHandle();
  multi->SetSubMtl(1, kept);
  multi->SetSubMtl(7, dropped);
  EXPECT_EQ(multi->GetSubMtl(7), dropped);
  // An empty slot, a negative index and an index past the slots all read as nullptr.
  EXPECT_EQ(multi->GetSubMtl(2), nullptr);
  EXPECT_EQ(multi->GetSubMtl(-1), nullptr);
  EXPECT_EQ(multi->GetSubMtl(10), nullptr);

  // An id is accepted only within 0..kMaxMtlID and only for an existing slot. Every refused call
  // leaves slot 1 at 42, and an id read from a missing slot is -1.
  EXPECT_TRUE(multi->SetSubMtlID(1, 42));
  EXPECT_FALSE(multi->SetSubMtlID(1, -1));
  EXPECT_FALSE(multi->SetSubMtlID(1, MultiMtl::kMaxMtlID + 1));
  EXPECT_FALSE(multi->SetSubMtlID(10, 3));
  EXPECT_EQ(multi->GetSubMtlID(1), 42);
  EXPECT_EQ(multi->GetSubMtlID(10), -1);
  // FindSlotOfID searches by id, not by index. Slot 1 now carries 42, so no slot carries id 1.
  EXPECT_EQ(multi->FindSlotOfID(42), 1);
  EXPECT_EQ(multi->FindSlotOfID(1), -1);

  // Shrinking to 3 removes slots 3 onward together with their references. The material in slot 7
  // had no other referrer, so it is freed.
  multi->SetNumSubMtls(3);
  EXPECT_EQ(multi->NumSubMtls(), 3);
  EXPECT_EQ(multi->NumRefs(), 3);
  EXPECT_FALSE(Alive(droppedH)) << "its last reference went with the slot";
  EXPECT_EQ(multi->GetSubMtl(1), kept);
  // Growing adds empty slots whose id is their index (slot 4 gets 4). A surviving slot keeps the
  // id it was given.
  multi->SetNumSubMtls(5);
  EXPECT_EQ(multi->GetSubMtl(4), nullptr);
  EXPECT_EQ(multi->GetSubMtlID(4), 4);
  EXPECT_EQ(multi->GetSubMtlID(1), 42);

  // A negative count clamps to 0, which releases kept. A count past kMaxSlots clamps to kMaxSlots.
  multi->SetNumSubMtls(-3);
  EXPECT_EQ(multi->NumSubMtls(), 0);
  EXPECT_FALSE(Alive(keptH));
  multi->SetNumSubMtls(MultiMtl::kMaxSlots + 1);
  EXPECT_EQ(multi->NumSubMtls(), MultiMtl::kMaxSlots);

  // A slot that holds something other than a material reads as empty.
  multi->ReplaceReference(0, new Texmap);
  EXPECT_EQ(multi->GetSubMtl(0), nullptr);
  // Deleting multi must also free the Texmap in slot 0, or TearDown reports a leak.
  multi->DeleteThis();
}

// One inner material sits in slots 0 and 2. The clone must give both copied slots one new clone of
// it, not two, and must carry slot 2's id of 9.
TEST_F(MtlTest, MultiMtlCloneCopiesIdsAndClonesASharedMaterialOnce) {
  auto* multi = new MultiMtl(3);
  multi->SetName("Outer");
  auto* inner = new MultiMtl(1);
  multi->SetSubMtl(0, inner);
  multi->SetSubMtl(2, inner);
  multi->SetSubMtlID(2, 9);

  auto* copy = static_cast<MultiMtl*>(CloneRefHierarchy(multi));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "Outer");
  ASSERT_EQ(copy->NumSubMtls(), 3);
  EXPECT_EQ(copy->GetSubMtlID(2), 9);
  EXPECT_NE(copy->GetSubMtl(0), inner);
  EXPECT_NE(copy->GetSubMtl(0), nullptr);
  EXPECT_EQ(copy->GetSubMtl(0), copy->GetSubMtl(2));
  EXPECT_EQ(copy->GetSubMtl(1), nullptr);
  copy->DeleteThis();
  multi->DeleteThis();
}

// The multi-material's chunks, written by hand to damage them: a sound base chunk (name, effects channel 5)
// before the slot chunk.
std::vector<std::uint8_t> MultiChunk(const char* name, std::uint32_t count, std::vector<std::int32_t> ids) {
  ChunkWriter w;
  w.BeginChunk(MtlBase::MTLBASE_CHUNK);
  w.WriteCString(name);
  WriteValue(&w, std::uint32_t{5});
  w.EndChunk();
  // A slot count followed by one int32 for each entry in ids, whatever the count says, so the two
  // can disagree.
  w.BeginChunk(0x0101);
  WriteValue(&w, count);
  for (std::int32_t id : ids) WriteValue(&w, id);
  w.EndChunk();
  return w.Bytes();
}

// Reads the bytes through a ChunkReader over a MemorySource and returns whatever Load reports.
IOResult LoadFrom(ReferenceMaker& target, const std::vector<std::uint8_t>& bytes) {
  MemorySource src(bytes);
  ChunkReader r(src);
  return target.Load(&r);
}

TEST_F(MtlTest, MultiMtlSavesNameAndIdsAndRefusesDamagedData) {
  MultiMtl saved(3);
  saved.SetName("Body");
  saved.SetSubMtlID(0, 12);
  // Slot 1 is left at its default id of 1, so the round trip checks a set id, a default id and a
  // zero id.
  saved.SetSubMtlID(2, 0);
  ChunkWriter w;
  ASSERT_EQ(saved.Save(&w), IO_OK);
  ASSERT_TRUE(w.Complete());

  // Starts with no slots; the load must restore both the slot count and each id.
  MultiMtl loaded(0);
  ASSERT_EQ(LoadFrom(loaded, w.Bytes()), IO_OK);
  EXPECT_STREQ(loaded.GetName(), "Body");
  ASSERT_EQ(loaded.NumSubMtls(), 3);
  EXPECT_EQ(loaded.GetSubMtlID(0), 12);
  EXPECT_EQ(loaded.GetSubMtlID(1), 1);
  EXPECT_EQ(loaded.GetSubMtlID(2), 0);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Each case has a sound base chunk with name "X" and channel 5, so the checks below show the
  // load is refused as a whole. The base values read first are not applied either.
  const Case damaged[] = {
      {"too many slots", MultiChunk("X", MultiMtl::kMaxSlots + 1, {})},
      {"fewer ids than slots", MultiChunk("X", 3, {1, 2})},
      {"a negative id", MultiChunk("X", 2, {1, -4})},
      {"an id past the range", MultiChunk("X", 1, {MultiMtl::kMaxMtlID + 1})},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadFrom(loaded, c.bytes), IO_ERROR);
    EXPECT_STREQ(loaded.GetName(), "Body") << "nothing changed";
    EXPECT_EQ(loaded.GetGBufID(), 0u);
    EXPECT_EQ(loaded.NumSubMtls(), 3);
    EXPECT_EQ(loaded.GetSubMtlID(0), 12);
  }
}

TEST_F(MtlTest, BaseDataKeepsNameAndEffectsChannel) {
  NamedMtl saved("Skin");
  saved.SetGBufID(11);
  ChunkWriter w;
  ASSERT_EQ(saved.Save(&w), IO_OK);
  NamedMtl loaded("");
  // Loading replaces the empty name and the default channel with the saved "Skin" and 11.
  ASSERT_EQ(LoadFrom(loaded, w.Bytes()), IO_OK);
  EXPECT_STREQ(loaded.GetName(), "Skin");
  EXPECT_EQ(loaded.GetGBufID(), 11u);

  ChunkWriter cut;  // the effects channel is missing
  cut.BeginChunk(MtlBase::MTLBASE_CHUNK);
  cut.WriteCString("Other");
  cut.EndChunk();
  // The name "Other" was read before the missing channel was found, yet the loaded node keeps
  // "Skin".
  EXPECT_EQ(LoadFrom(loaded, cut.Bytes()), IO_ERROR);
  EXPECT_STREQ(loaded.GetName(), "Skin") << "nothing changed";
  EXPECT_EQ(loaded.GetGBufID(), 11u);
}

TEST_F(MtlTest, NodeHoldsItsMaterialAsAReference) {
  auto* node = new INode;
  auto* first = new NamedMtl("First");
  auto* second = new NamedMtl("Second");
  AnimHandle firstH = first->GetHandle(), secondH = second->GetHandle();
  EXPECT_EQ(node->GetMtl(), nullptr);
  EXPECT_TRUE(node->SetMtl(first));
  EXPECT_EQ(node->GetMtl(), first);
  EXPECT_EQ(node->GetReference(INode::kMtlRef), first);
  // The node holds its material as reference kMtlRef, which makes the material a dependent target
  // of the node.
  EXPECT_TRUE(first->DependsOn(node));

  EXPECT_TRUE(node->SetMtl(second));
  EXPECT_FALSE(Alive(firstH)) << "the replaced material had no other user";

  // A material that already depends on the node would close a reference loop.
  auto* looping = new testobj::Node(1);
  auto* loopMtl = new MultiMtl(1);
  // looping references the node and loopMtl references looping, so loopMtl depends on the node
  // through looping.
  looping->ReplaceReference(0, node);
  loopMtl->ReplaceReference(0, looping);
  EXPECT_FALSE(node->SetMtl(loopMtl));
  EXPECT_EQ(node->GetMtl(), second);
  looping->ReplaceReference(0, nullptr, FALSE);  // the node stays this case's own
  // TearDown's count requires looping to be freed when loopMtl, its only referrer, is deleted.
  loopMtl->DeleteThis();

  // Something that is no material, put there by a damaged scene, reads as no material.
  node->ReplaceReference(INode::kMtlRef, new Texmap);
  EXPECT_EQ(node->GetMtl(), nullptr);
  EXPECT_FALSE(Alive(secondH));

  // Clearing the material is allowed and releases the Texmap.
  EXPECT_TRUE(node->SetMtl(nullptr));
  EXPECT_EQ(node->GetReference(INode::kMtlRef), nullptr);
  node->DeleteThis();
}

TEST_F(MtlTest, NodeSavesItsGBufferIdAndGroupFlags) {
  INode saved;
  saved.SetGBufID(7);
  saved.SetGroupHead(TRUE);
  INode member;
  member.SetGroupMember(TRUE);
  // Each node has a different flag set, so a round trip that swapped or lost a flag would show.
  for (INode* n : {&saved, &member}) {
    ChunkWriter w;
    ASSERT_EQ(n->Save(&w), IO_OK);
    INode loaded;
    ASSERT_EQ(LoadFrom(loaded, w.Bytes()), IO_OK);
    EXPECT_EQ(loaded.GetGBufID(), n->GetGBufID());
    EXPECT_EQ(loaded.IsGroupHead(), n->IsGroupHead());
    EXPECT_EQ(loaded.IsGroupMember(), n->IsGroupMember());
  }

  ChunkWriter cut;  // the flags word is missing
  // A chunk of this id holding only a uint32 of 9. The refused load must leave the GBuffer id at
  // 0, not 9.
  cut.BeginChunk(0x0100);
  WriteValue(&cut, std::uint32_t{9});
  cut.EndChunk();
  INode loaded;
  EXPECT_EQ(LoadFrom(loaded, cut.Bytes()), IO_ERROR);
  EXPECT_EQ(loaded.GetGBufID(), 0u);
}

}  // namespace
