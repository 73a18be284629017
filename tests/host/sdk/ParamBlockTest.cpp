/*
 * Exercises parameter blocks through one descriptor, built once by BlockDesc and tied to
 * TestClassDesc, that holds a parameter of each type. Each ParamBlockTest makes an Owner, whose
 * constructor has the class descriptor build the block into the owner's reference slot kBlockRef.
 * The block tells the owner of each change through NotifyRefChanged, which Owner logs as message
 * and parameter-id pairs. The tests drive values, tables, keys, references, undo through theHold,
 * quiet mode, accessors, cloning and storage shared between blocks. TearDown compares
 * Animatable::LiveCount with its value before the owner was made, so an object a test leaves
 * behind shows up as a failure. Tests outside the fixture build their own descriptor or ParamDef.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/sdk/Animate.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"

namespace {

// Ids run from 0 in declaration order, and BlockDesc adds the parameters in that same order, so
// each id equals its index. The lookups test relies on this: IndextoID(1) is pInt and
// IDtoIndex(pColor) is 2.
enum : ParamID {
  pFloat,
  pInt,
  pColor,
  pBool,
  pNode,
  pIntTab,
  pBoolTab,
  pPoint3,
  pFloatTab,
  pPoint3Tab,
  pTexmap,
  pMtl,
  pBitmap,
  pRefTarg,
  pNodeTab,
  pMtlTab,
  pString,
  pFilename,
  pWorld,
  pPercent,
  pAngle,
  pOwnerMap,
};

constexpr int kBlockRef = 2;  // the block is the owner's reference 2: reference indices are not block ids
// Owner slot that holds pOwnerMap's value. The value is kept there rather than in the block.
constexpr int kOwnerMapRef = 0;

// Class descriptor of Owner: Create returns a new Owner, and the block descriptor is registered
// against this object.
class TestClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const char* ClassName() override { return "Test Owner"; }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
  const char* Category() override { return ""; }
};

// A global, because the descriptor built in BlockDesc keeps a pointer to it for the whole run.
TestClassDesc gDesc;

// One parameter of every type.
ParamBlockDesc2& BlockDesc() {
  // Built on the first call and never freed, so every Owner in every test shares it. A test that
  // changes it (defaults, accessor, names, an added parameter) must put it back before ending.
  static ParamBlockDesc2* desc = [] {
    // Block id 7, built automatically for each new owner and stored at the owner's reference
    // kBlockRef.
    auto* d = new ParamBlockDesc2(7, "params", 0, &gDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, kBlockRef);
    d->AddParam(pFloat, "amount", TYPE_FLOAT, P_ANIMATABLE, 10).Default(0.5f).Range(0.0f, 1.0f);
    d->AddParam(pInt, "count", TYPE_INT, 0, 11).Default(3).Range(0, 10);
    d->AddParam(pColor, "tint", TYPE_RGBA, P_ANIMATABLE, 12).Default(Color(0.5f, 0.25f, 1.0f));
    d->AddParam(pBool, "enable", TYPE_BOOL, 0, 13).Default(true);
    d->AddParam(pNode, "target", TYPE_INODE, 0, 14);
    // Variable-size table that starts with two entries, each 4. Append, Insert, Delete and
    // SetCount are tried on the variable-size tables.
    d->AddParam(pIntTab, "ids", TYPE_INT_TAB, P_VARIABLE_SIZE, 15).TableSize(2).Default(4);
    // Fixed at eight entries; the block reports a Count of 8.
    d->AddParam(pBoolTab, "flags", TYPE_BOOL_TAB, 0, 16).TableSize(8);
    d->AddParam(pPoint3, "offset", TYPE_POINT3, P_ANIMATABLE, 17).Default(Point3(1, 2, 3));
    d->AddParam(pFloatTab, "radii", TYPE_FLOAT_TAB, P_VARIABLE_SIZE, 18);
    d->AddParam(pPoint3Tab, "handles", TYPE_POINT3_TAB, P_VARIABLE_SIZE, 19);
    d->AddParam(pTexmap, "map", TYPE_TEXMAP, 0, 20);
    d->AddParam(pMtl, "mtl", TYPE_MTL, 0, 21);
    d->AddParam(pBitmap, "bitmap", TYPE_BITMAP, 0, 22);
    d->AddParam(pRefTarg, "ref", TYPE_REFTARG, 0, 23);
    d->AddParam(pNodeTab, "nodes", TYPE_INODE_TAB, P_VARIABLE_SIZE, 24);
    d->AddParam(pMtlTab, "mtls", TYPE_MTL_TAB, P_VARIABLE_SIZE, 25);
    d->AddParam(pString, "label", TYPE_STRING, 0, 26).Default("none");
    d->AddParam(pFilename, "file", TYPE_FILENAME, 0, 27);
    d->AddParam(pWorld, "width", TYPE_WORLD, 0, 28).Default(2.0f);
    d->AddParam(pPercent, "blend", TYPE_PCNT_FRAC, 0, 29).Default(0.25f);
    d->AddParam(pAngle, "angle", TYPE_ANGLE, 0, 30).Default(0.1f);
    // OwnersRef sends this map's storage to the owner's slot kOwnerMapRef instead of the block.
    d->AddParam(pOwnerMap, "ownerMap", TYPE_TEXMAP, 0, 31).OwnersRef(kOwnerMapRef);
    return d;
  }();
  return *desc;
}

// The owner: references 0 (its own map slot), 1 (unused) and 2 (the block); records the messages it hears.
class Owner : public ReferenceTarget {
 public:
  // Building the automatic block calls SetReference from inside this constructor. The member
  // initializer of refs has already zeroed the slots by then.
  Owner() { gDesc.MakeAutoParamBlocks(this); }
  int NumRefs() override { return 3; }
  // Indices outside 0..2 give null instead of reading past refs.
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < 3 ? refs[i] : nullptr; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock() : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return id == 7 ? pblock() : nullptr; }
  // Only messages from its own block are logged, each with the id the block reports as last
  // changed. -1 there means the message concerns every parameter, as quiet mode and reset show.
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle h, PartID&, RefMessage m, BOOL) override {
    if (h == pblock()) heard.push_back({m, pblock()->LastNotifyParamID()});
    return REF_SUCCEED;
  }
  // The block sits in slot kBlockRef, not slot 0, so its block index 0 and its reference index
  // differ.
  IParamBlock2* pblock() { return static_cast<IParamBlock2*>(refs[kBlockRef]); }

  // Slot 0 holds pOwnerMap's map. Slot 1 is spare; one test shares the block through it. Slot 2
  // holds the block.
  ReferenceTarget* refs[3] = {};
  std::vector<std::pair<RefMessage, ParamID>> heard;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < 3) refs[i] = t;
  }
};

void* TestClassDesc::Create(BOOL) { return new Owner; }

// Bare subclasses, enough to be stored in map and material parameters and told apart by type.
class TestTexmap : public Texmap {};
class TestMtl : public Mtl {};

class ParamBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds the descriptor before the live count is read and before any Owner asks for its block.
    BlockDesc();
    liveBefore = Animatable::LiveCount();
    owner = new Owner;
    pb = owner->pblock();
  }
  void TearDown() override {
    // Undo records can keep deleted objects alive, as the material test shows. Dropping them first
    // lets the live count return to its baseline. AnimateOff undoes any animate mode a test left
    // on.
    theHold.Reset();
    AnimateOff();
    owner->DeleteThis();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore);
  }
  int liveBefore = 0;
  Owner* owner = nullptr;
  IParamBlock2* pb = nullptr;
  // Validity argument for GetValue calls whose interval is not checked.
  Interval iv = FOREVER;
};

TEST_F(ParamBlockTest, AutoBlockIsOwnersReferenceAtItsIndexWithDefaults) {
  ASSERT_NE(pb, nullptr);
  // Slot 0 stays empty until pOwnerMap is given a map.
  EXPECT_EQ(owner->refs[0], nullptr);
  EXPECT_EQ(pb->ID(), 7);
  EXPECT_EQ(pb->GetOwner(), owner);
  // 22 parameters, one per enum value.
  EXPECT_EQ(pb->NumParams(), 22);
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloat), 0.5f);
  EXPECT_EQ(pb->GetInt(pInt), 3);
  EXPECT_EQ(pb->GetColor(pColor), Color(0.5f, 0.25f, 1.0f));
  // A bool reads through GetInt as 1.
  EXPECT_EQ(pb->GetInt(pBool), 1);
  EXPECT_EQ(pb->GetINode(pNode), nullptr);
  EXPECT_EQ(pb->Count(pIntTab), 2);
  // The arguments are id, time, then table index, so this reads entry 1 at time 0.
  EXPECT_EQ(pb->GetInt(pIntTab, 0, 1), 4);
  EXPECT_EQ(pb->Count(pBoolTab), 8);
  EXPECT_EQ(pb->GetPoint3(pPoint3), Point3(1, 2, 3));
  EXPECT_STREQ(pb->GetStr(pString), "none");
  EXPECT_FLOAT_EQ(pb->GetFloat(pWorld), 2.0f);
  EXPECT_FLOAT_EQ(pb->GetFloat(pPercent), 0.25f);
  EXPECT_FLOAT_EQ(pb->GetFloat(pAngle), 0.1f);
  EXPECT_EQ(pb->GetParameterType(pBoolTab), 0x804);
  EXPECT_EQ(pb->GetParameterType(pIntTab), 0x801);
  EXPECT_EQ(pb->GetParameterType(pNode), 17);
}

TEST_F(ParamBlockTest, SetValueNotifiesOwnerWithTheIdAndIsUndoable) {
  theHold.Begin();
  // The arguments are id, time and value. The owner hears exactly one REFMSG_CHANGE naming pInt.
  ASSERT_TRUE(pb->SetValue(pInt, 0, 9));
  theHold.Accept("Param Change");
  ASSERT_EQ(owner->heard.size(), 1u);
  EXPECT_EQ(owner->heard[0].first, REFMSG_CHANGE);
  EXPECT_EQ(owner->heard[0].second, pInt);
  EXPECT_EQ(pb->GetInt(pInt), 9);
  EXPECT_EQ(pb->SetValue(pInt, 0, 99), TRUE) << "writes do not clamp";
  EXPECT_EQ(pb->GetInt(pInt), 99);
  // These writes come after Accept, so they are not recorded. The only step is the one from 3, and
  // undo goes back to 3.
  pb->SetValue(pInt, 0, 9);

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb->GetInt(pInt), 3);
  EXPECT_EQ(owner->heard.back().second, pInt) << "undo tells the owner too";
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(pb->GetInt(pInt), 9);
}

// A write of the value an entry holds already is still a write: recorded, told, undone.
TEST_F(ParamBlockTest, WritingTheValueHeldIsAChangeLikeAnyOther) {
  auto* other = new Owner;  // shares the defaults' storage with pb
  theHold.Begin();
  // 3 and "none" are what the block already holds. Both writes still land in the one undo step and
  // both reach the owner.
  ASSERT_TRUE(pb->SetValue(pInt, 0, 3));
  ASSERT_TRUE(pb->SetValue(pString, 0, "none"));
  theHold.Accept("same");
  EXPECT_EQ(theHold.NumUndoSteps(), 1);
  ASSERT_EQ(owner->heard.size(), 2u);
  EXPECT_EQ(owner->heard[1].second, pString);
  // Bits, not numbers, decide: -0 is another value than 0, and so written.
  ASSERT_TRUE(pb->SetValue(pFloat, 0, -0.0f));
  ASSERT_TRUE(pb->SetValue(pFloat, 0, 0.0f));
  EXPECT_FALSE(std::signbit(pb->GetFloat(pFloat)));
  ASSERT_TRUE(pb->SetValue(pFloat, 0, -0.0f));
  EXPECT_TRUE(std::signbit(pb->GetFloat(pFloat)));
  // Writing pb gives it storage of its own. The other block, made from the same defaults, still
  // reads 3 and 0.5.
  pb->SetValue(pInt, 0, 5);
  EXPECT_EQ(other->pblock()->GetInt(pInt), 3) << "the block that shared the storage keeps its value";
  EXPECT_FLOAT_EQ(other->pblock()->GetFloat(pFloat), 0.5f);
  other->DeleteThis();
}

// A block filled quietly tells its owner once, at the end, of every parameter; undo still records each value.
TEST_F(ParamBlockTest, AQuietBlockTellsOnceWhenFilledAndStillRecordsUndo) {
  theHold.Begin();
  // Quiet calls nest as a count. Messages are held until the count is back to zero, and then a
  // single change naming every parameter is sent.
  pb->BeginQuiet();
  pb->BeginQuiet();  // nests
  ASSERT_TRUE(pb->SetValue(pInt, 0, 7));
  ASSERT_TRUE(pb->SetValue(pFloat, 0, 0.25f));
  pb->EndQuiet();
  EXPECT_TRUE(owner->heard.empty()) << "an inner end tells nothing";
  pb->EndQuiet();
  theHold.Accept("fill");
  ASSERT_EQ(owner->heard.size(), 1u);
  EXPECT_EQ(owner->heard[0].first, REFMSG_CHANGE);
  EXPECT_EQ(owner->heard[0].second, -1) << "every parameter";

  owner->heard.clear();
  pb->BeginQuiet();
  pb->EndQuiet();
  pb->EndQuiet();  // one too many does nothing
  EXPECT_TRUE(owner->heard.empty()) << "nothing changed, nothing told";
  pb->BeginQuiet();
  // SetCount changes a table's length. Ending quiet after it sends two messages, the second
  // REFMSG_SUBANIM_STRUCTURE_CHANGED.
  ASSERT_TRUE(pb->SetCount(pIntTab, 4));
  pb->EndQuiet();
  ASSERT_EQ(owner->heard.size(), 2u);
  EXPECT_EQ(owner->heard[1].first, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  ASSERT_TRUE(pb->SetValue(pInt, 0, 8));
  EXPECT_EQ(owner->heard.back().second, pInt) << "told one at a time again";

  // Undoes the "fill" step. Both writes made while quiet come back, so each was recorded although
  // only one message was sent. pInt's later 8 was not recorded, so it returns to 3.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(pb->GetInt(pInt), 3);
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloat), 0.5f);
}

TEST_F(ParamBlockTest, WrongIdIndexOrTypeIsRefused) {
  float f = 0;
  int i = 0;
  Point3 p;
  // Refused in turn: unknown id 99, an int read as a float, table index 2 of a two-entry table,
  // and a negative index.
  EXPECT_FALSE(pb->GetValue(99, 0, f, iv));
  EXPECT_FALSE(pb->GetValue(pInt, 0, f, iv)) << "an int is not read as a float";
  EXPECT_FALSE(pb->GetValue(pIntTab, 0, i, iv, 2));
  EXPECT_FALSE(pb->GetValue(pIntTab, 0, i, iv, -1));
  EXPECT_FALSE(pb->GetValue(pFloat, 0, p, iv));
  // An int literal given to a float parameter is refused: the value type must match the
  // parameter's.
  EXPECT_FALSE(pb->SetValue(pFloat, 0, 1));
  EXPECT_FALSE(pb->SetValue(99, 0, 1.0f));
  // Table index 5 is past the two entries.
  EXPECT_FALSE(pb->SetValue(pIntTab, 0, 1, 5));
  auto* mtl = new TestMtl;
  EXPECT_FALSE(pb->SetValue(pTexmap, 0, static_cast<ReferenceTarget*>(mtl))) << "a material is no map";
  delete mtl;
  // Count of a parameter that is not a table is 0.
  EXPECT_EQ(pb->Count(pFloat), 0);
  // Inserting at 3 into a two-entry table and deleting at -1 both return -1.
  EXPECT_EQ(pb->Insert(pIntTab, 3, 1, static_cast<const int*>(nullptr)), -1);
  EXPECT_EQ(pb->Delete(pIntTab, -1, 1), -1);
  EXPECT_FALSE(pb->SetCount(pIntTab, -1));
  EXPECT_TRUE(owner->heard.empty()) << "nothing refused was announced";
}

// Hears every set of its parameter before the block stores it, and may change what is stored.
class RecordingAccessor : public PBAccessor {
 public:
  // Gets the value before it is stored. It logs a copy of the string, then prefixes it, so the
  // block stores the prefixed text.
  void Set(PB2Value& v, ReferenceMaker* o, ParamID id, int tabIndex, TimeValue t) override {
    calls.push_back({v.s.data(), o, id, tabIndex, t});
    v.s = (CStr("checked/") + v.s);
  }
  // One Set call. The string is copied because the same PB2Value is changed right after logging.
  struct Call {
    std::string value;
    ReferenceMaker* owner;
    ParamID id;
    int tabIndex;
    TimeValue t;
  };
  std::vector<Call> calls;
};

TEST_F(ParamBlockTest, AnAccessorHearsEverySetBeforeTheValueIsStored) {
  RecordingAccessor accessor;
  // Set on the shared descriptor, so it affects every block of it until it is removed below.
  BlockDesc().GetParamDef(pFilename)->Accessor(&accessor);
  theHold.Begin();
  // The time 160 reaches the accessor unchanged.
  EXPECT_TRUE(pb->SetValue(pFilename, 160, "a.kv3"));
  theHold.Accept("Param Change");
  EXPECT_FALSE(pb->SetValue(pFilename, 0, 1)) << "a refused set reaches no accessor";
  // ResetAll runs while the accessor is still set, yet only one call is logged, so reset writes do
  // not go through it.
  pb->ResetAll();
  // Removed before the checks, so later tests see the descriptor with no accessor.
  BlockDesc().GetParamDef(pFilename)->Accessor(nullptr);

  ASSERT_EQ(accessor.calls.size(), 1u);
  EXPECT_EQ(accessor.calls[0].value, "a.kv3");
  EXPECT_EQ(accessor.calls[0].owner, owner);
  EXPECT_EQ(accessor.calls[0].id, pFilename);
  EXPECT_EQ(accessor.calls[0].tabIndex, 0);
  EXPECT_EQ(accessor.calls[0].t, 160);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Redo());
  EXPECT_STREQ(pb->GetStr(pFilename), "checked/a.kv3") << "the value the accessor gave is the one stored";
  EXPECT_EQ(accessor.calls.size(), 1u) << "undo and redo put values back without the accessor";
}

TEST_F(ParamBlockTest, ResetAllRestoresDefaultsChangedByCode) {
  pb->SetValue(pFloat, 0, 0.75f);
  pb->SetValue(pString, 0, "changed");
  pb->SetCount(pIntTab, 5);
  pb->SetKey(pPoint3, 100, Point3(0, 0, 0));
  auto* node = new INode;
  pb->SetValue(pNode, 0, node);

  // Reset through the class descriptor restores every default, the table length and the missing
  // node, and removes keys. The owner hears one change naming every parameter.
  gDesc.Reset(owner);
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloat), 0.5f);
  EXPECT_STREQ(pb->GetStr(pString), "none");
  EXPECT_EQ(pb->Count(pIntTab), 2);
  EXPECT_EQ(pb->NumKeys(pPoint3), 0);
  EXPECT_EQ(pb->GetINode(pNode), nullptr);  // and the node, referenced only here, is gone (TearDown counts)
  EXPECT_EQ(owner->heard.back().second, -1);
}

TEST_F(ParamBlockTest, DescriptorDefaultsReplacedApplyToNewBlocksNotOldOnes) {
  ParamDef* d = BlockDesc().GetParamDef(pFloat);
  ASSERT_NE(d, nullptr);
  // Kept so the shared descriptor can be restored for the tests that follow.
  PB2Value saved = d->def;
  // Sets def, msDefault and curDefault together. Only blocks made afterwards start from 0.9; pb
  // keeps 0.5.
  d->SetDefaults(PB2Value::Float(0.9f));
  auto* fresh = new Owner;
  EXPECT_FLOAT_EQ(fresh->pblock()->GetFloat(pFloat), 0.9f);
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloat), 0.5f);
  EXPECT_FLOAT_EQ(d->msDefault.f, 0.9f);
  EXPECT_FLOAT_EQ(d->curDefault.f, 0.9f);
  d->SetDefaults(saved);
  fresh->DeleteThis();
}

// Blocks of one descriptor start out sharing their defaults' storage: a change to one, of any kind, reaches no
// other block, nor a clone made before it.
TEST_F(ParamBlockTest, BlocksOfOneDescriptorChangeIndependently) {
  auto* second = new Owner;
  IParamBlock2* other = second->pblock();
  // Cloned before any edit, then given an owner by being placed in that owner's slot kBlockRef.
  auto* copy = static_cast<IParamBlock2*>(CloneRefHierarchy(pb));
  auto* third = new Owner;
  third->ReplaceReference(kBlockRef, copy);
  auto* node = new INode;
  theHold.Begin();
  pb->SetValue(pFloat, 0, 2.5f);
  pb->SetValue(pString, 0, "changed");
  pb->SetKey(pPoint3, 100, Point3(1, 2, 3));
  const int ids[] = {7};
  // Appending and then overwriting entry 0 tries both kinds of table edit against the shared
  // storage.
  pb->Append(pIntTab, 1, ids);
  pb->SetValue(pIntTab, 0, 11, 0);
  pb->SetValue(pNode, 0, node);
  theHold.Accept("edits");
  // The other block and the early clone still hold every default.
  for (IParamBlock2* b : {other, copy}) {
    EXPECT_FLOAT_EQ(b->GetFloat(pFloat), 0.5f);
    EXPECT_STREQ(b->GetStr(pString), "none");
    EXPECT_EQ(b->NumKeys(pPoint3), 0);
    EXPECT_EQ(b->Count(pIntTab), 2);
    EXPECT_EQ(b->GetInt(pIntTab, 0, 0), 4);
    EXPECT_EQ(b->GetINode(pNode), nullptr);
  }
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloat), 2.5f);
  EXPECT_EQ(pb->Count(pIntTab), 3);
  EXPECT_EQ(pb->GetInt(pIntTab, 0, 0), 11);
  EXPECT_EQ(pb->GetINode(pNode), node);
  // Undoing the single "edits" step brings back each value, including the table length and entry
  // 0.
  theHold.Undo();
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloat), 0.5f);
  EXPECT_STREQ(pb->GetStr(pString), "none");
  EXPECT_EQ(pb->Count(pIntTab), 2);
  EXPECT_EQ(pb->GetInt(pIntTab, 0, 0), 4);
  // A write through the other block reaches neither pb nor the clone.
  other->SetValue(pInt, 0, 42);
  EXPECT_NE(pb->GetInt(pInt), 42);
  EXPECT_NE(copy->GetInt(pInt), 42);
  second->DeleteThis();
  third->DeleteThis();
  theHold.Reset();
}

// Blocks given equal values one after another share the value's storage (a scene of many equal objects holds it
// once), yet the value each block reads is the one it was given, and every later change, of any kind, stays with
// the block it was made to.
TEST_F(ParamBlockTest, EqualValuesWrittenToSeveralBlocksStayEachBlocksOwn) {
  auto* second = new Owner;
  auto* third = new Owner;
  IParamBlock2* b = second->pblock();
  IParamBlock2* c = third->pblock();
  ASSERT_TRUE(pb->SetValue(pFloat, 0, 0.75f));
  // pb and b write 0.75 in turn, so b may take pb's storage. pb's move to 0.25 must still leave b
  // at 0.75.
  ASSERT_TRUE(b->SetValue(pFloat, 0, 0.75f));
  ASSERT_TRUE(pb->SetValue(pFloat, 0, 0.25f));
  EXPECT_FLOAT_EQ(b->GetFloat(pFloat), 0.75f) << "a change of the first block reached the second";
  // c writes 0.75 after pb has moved on, and must read its own 0.75, not whatever pb last wrote.
  ASSERT_TRUE(c->SetValue(pFloat, 0, 0.75f));
  EXPECT_FLOAT_EQ(c->GetFloat(pFloat), 0.75f) << "the third block took the value written last, not its own";
  ASSERT_TRUE(c->SetValue(pFloat, 0, 0.25f));
  // A key on pb gives c no keys, and c still reads its constant 0.25 at time 100.
  ASSERT_TRUE(pb->SetKey(pFloat, 100, 0.5f));
  EXPECT_EQ(c->NumKeys(pFloat), 0);
  EXPECT_FLOAT_EQ(c->GetFloat(pFloat, 100), 0.25f);
  // Bits decide here too: -0 does not take the storage of 0.
  ASSERT_TRUE(b->SetValue(pWorld, 0, 0.0f));
  ASSERT_TRUE(c->SetValue(pWorld, 0, -0.0f));
  EXPECT_TRUE(std::signbit(c->GetFloat(pWorld)));
  EXPECT_FALSE(std::signbit(b->GetFloat(pWorld)));

  // b and c now hold equal strings; only c's write is recorded.
  ASSERT_TRUE(b->SetValue(pString, 0, "shared"));
  theHold.Begin();
  ASSERT_TRUE(c->SetValue(pString, 0, "shared"));
  theHold.Accept("label");
  ASSERT_TRUE(b->SetValue(pString, 0, "changed"));
  EXPECT_STREQ(c->GetStr(pString), "shared");
  // Undo returns c to the default "none", and b keeps the change it made after sharing.
  theHold.Undo();
  EXPECT_STREQ(c->GetStr(pString), "none") << "undo gives the block the value it had before it shared one";
  EXPECT_STREQ(b->GetStr(pString), "changed");
  theHold.Redo();
  EXPECT_STREQ(c->GetStr(pString), "shared");
  second->DeleteThis();
  third->DeleteThis();
}

// However many parameters a block is given in turn, each lends its storage to the next block given the same value:
// none puts another out, so a file of many equal objects holds every value once.
TEST(ParamBlockSharingTest, EveryParameterWrittenInTurnLendsItsStorageToTheNextBlock) {
  constexpr int kParams = 96;
  // A descriptor with no class descriptor. Its blocks come from CreateParameterBlock2 with no
  // owner and are deleted at the end.
  ParamBlockDesc2 desc(0, "many", 0, nullptr, 0, 0);
  for (int i = 0; i < kParams; ++i) desc.AddParam(i, ("p" + std::to_string(i)).c_str(), TYPE_STRING, 0, 0).Default("none");
  auto value = [](int i) { return "value of parameter " + std::to_string(i); };
  std::vector<IParamBlock2*> blocks;
  for (int b = 0; b < 3; ++b) {
    blocks.push_back(CreateParameterBlock2(&desc, nullptr));
    // Each of three blocks is given the same 96 strings in parameter order.
    for (int i = 0; i < kParams; ++i) ASSERT_TRUE(blocks.back()->SetValue(i, 0, value(i).c_str()));
  }
  for (int i = 0; i < kParams; ++i) {
    EXPECT_STREQ(blocks[2]->GetStr(i), value(i).c_str());
    // Equal pointers mean the blocks share storage, not just equal text.
    EXPECT_EQ(blocks[1]->GetStr(i), blocks[0]->GetStr(i)) << "parameter " << i << " was copied, not shared";
    EXPECT_EQ(blocks[2]->GetStr(i), blocks[0]->GetStr(i)) << "parameter " << i << " was copied, not shared";
  }
  // Changing parameter 5 of the middle block must leave the first and last with the old text.
  ASSERT_TRUE(blocks[1]->SetValue(5, 0, "changed"));
  EXPECT_STREQ(blocks[0]->GetStr(5), value(5).c_str()) << "a change of a block reached the blocks it shared with";
  EXPECT_STREQ(blocks[2]->GetStr(5), value(5).c_str());
  for (IParamBlock2* b : blocks) b->DeleteThis();
}

TEST_F(ParamBlockTest, TablesInsertDeleteAndSetCount) {
  const float radii[] = {1, 2, 3};
  // Insert returns the new length: 1 goes in at index 1, so the table is 1, 9, 2, 3.
  EXPECT_EQ(pb->Append(pFloatTab, 3, radii), 3);
  const float mid = 9;
  EXPECT_EQ(pb->Insert(pFloatTab, 1, 1, &mid), 4);
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloatTab, 0, 1), 9);
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloatTab, 0, 3), 3);
  EXPECT_EQ(owner->heard.back().first, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  // Delete returns the number removed. Removing two from index 0 takes 1 and 9 and leaves 2, 3.
  EXPECT_EQ(pb->Delete(pFloatTab, 0, 2), 2);
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloatTab, 0, 0), 2);
  // From index 1 only one entry remains, so a request for 10 removes 1, leaving just 2.
  EXPECT_EQ(pb->Delete(pFloatTab, 1, 10), 1) << "clipped to the table";
  // Growing to 3 adds two zero entries, giving 2, 0, 0.
  EXPECT_TRUE(pb->SetCount(pFloatTab, 3));
  EXPECT_FLOAT_EQ(pb->GetFloat(pFloatTab, 0, 2), 0) << "new entries are zero";

  const Point3 handles[] = {{1, 1, 1}, {2, 2, 2}};
  pb->Append(pPoint3Tab, 2, handles);
  EXPECT_EQ(pb->GetPoint3(pPoint3Tab, 0, 1), Point3(2, 2, 2));
  // Sets entry 7 of the bool table, the last of its eight, to 1.
  pb->SetValue(pBoolTab, 0, 1, 7);
  EXPECT_EQ(pb->GetInt(pBoolTab, 0, 7), 1);
}

TEST_F(ParamBlockTest, TableEditsUndoTogetherWithTheirReferences) {
  auto* a = new TestMtl;
  auto* b = new TestMtl;
  ReferenceTarget* two[] = {a, b};
  // Appended outside a hold, so only the delete below is recorded.
  pb->Append(pMtlTab, 2, two);
  // The handle lets the check look the material up afterwards without touching a pointer that may
  // no longer be valid.
  AnimHandle ah = a->GetHandle();
  theHold.Begin();
  EXPECT_EQ(pb->Delete(pMtlTab, 0, 1), 1);
  theHold.Accept("Param Change");
  EXPECT_EQ(pb->GetMtl(pMtlTab, 0, 0), b);
  EXPECT_NE(Animatable::GetAnimByHandle(ah), nullptr) << "kept for undo";

  // Undo puts a back at index 0 with b after it; redo removes a again.
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(pb->Count(pMtlTab), 2);
  EXPECT_EQ(pb->GetMtl(pMtlTab, 0, 0), a);
  EXPECT_EQ(pb->GetMtl(pMtlTab, 0, 1), b);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(pb->Count(pMtlTab), 1);
  EXPECT_EQ(pb->GetMtl(pMtlTab, 0, 0), b);
}

TEST_F(ParamBlockTest, NodeAndMapParametersAreReferencesAndADeletedNodeReadsAsNone) {
  auto* node = new INode;
  auto* map = new TestTexmap;
  ASSERT_TRUE(pb->SetValue(pNode, 0, node));
  ASSERT_TRUE(pb->SetValue(pTexmap, 0, map));
  // DependsOn shows the block holds a reference to the node.
  EXPECT_TRUE(node->DependsOn(pb));
  EXPECT_EQ(pb->GetTexmap(pTexmap), map);
  // Deleting the node clears the parameter to null.
  node->DeleteMe();
  EXPECT_EQ(pb->GetINode(pNode), nullptr);

  // pOwnerMap writes into owner->refs[0] and reads back from there.
  ASSERT_TRUE(pb->SetValue(pOwnerMap, 0, static_cast<Texmap*>(map)));
  EXPECT_EQ(owner->refs[kOwnerMapRef], map) << "an owner's-reference parameter lives with the owner";
  EXPECT_EQ(pb->GetTexmap(pOwnerMap), map);
}

// A deleted target leaves an empty entry in each place a table held it; the owner hears each, with the entry named,
// and the table keeps its length (the owner decides whether holes stay).
TEST_F(ParamBlockTest, ADeletedTargetEmptiesItsTableEntriesAndTellsTheOwnerWhich) {
  auto* gone = new INode;
  auto* stays = new INode;
  // stays sits at indices 0 and 2, gone at 1 and 3.
  ReferenceTarget* nodes[] = {stays, gone, stays, gone};
  ASSERT_EQ(pb->Append(pNodeTab, 4, nodes), 4);
  std::vector<std::pair<ParamID, int>> emptied;
  // A second dependent of the block. It logs the parameter and table index the block reports for
  // each REFMSG_TAB_ELEMENT_EMPTIED.
  struct Spy : ReferenceMaker {
    explicit Spy(IParamBlock2* b, std::vector<std::pair<ParamID, int>>& log) : log_(log) { ReplaceReference(0, b); }
    // Drops its reference so the block no longer lists spy once spy leaves scope.
    ~Spy() override { DeleteAllRefs(); }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return block_; }
    void SetReference(int, RefTargetHandle t) override { block_ = static_cast<IParamBlock2*>(t); }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
      if (m == REFMSG_TAB_ELEMENT_EMPTIED) log_.emplace_back(block_->LastNotifyParamID(), block_->LastNotifyTabIndex());
      return REF_SUCCEED;
    }
    IParamBlock2* block_ = nullptr;
    std::vector<std::pair<ParamID, int>>& log_;
  } spy(pb, emptied);

  gone->DeleteMe();
  // One message per emptied entry, index 1 then 3, and the table stays four long.
  EXPECT_EQ(emptied, (std::vector<std::pair<ParamID, int>>{{pNodeTab, 1}, {pNodeTab, 3}}));
  ASSERT_EQ(pb->Count(pNodeTab), 4);
  EXPECT_EQ(pb->GetINode(pNodeTab, 0, 0), stays);
  EXPECT_EQ(pb->GetINode(pNodeTab, 0, 1), nullptr);
  EXPECT_EQ(pb->GetINode(pNodeTab, 0, 2), stays);
  EXPECT_EQ(pb->GetINode(pNodeTab, 0, 3), nullptr);
  // stays now also fills the plain node parameter. Its deletion yields emptied messages only for
  // table entries 0 and 2, and pNode reads null.
  ASSERT_TRUE(pb->SetValue(pNode, 0, stays));
  emptied.clear();
  stays->DeleteMe();
  EXPECT_EQ(emptied.size(), 2u) << "a plain node parameter is no table entry";
  EXPECT_EQ(pb->GetINode(pNode), nullptr);
}

// What happens to a target a parameter names reaches the owner as a change of that parameter: the target's own
// changes, and its deletion (after which the parameter reads as none).
TEST_F(ParamBlockTest, ChangesOfANamedTargetReachTheOwnerAsChangesOfItsParameter) {
  auto* node = new INode;
  auto* map = new TestTexmap;
  ASSERT_TRUE(pb->SetValue(pNode, 0, node));
  ASSERT_TRUE(pb->SetValue(pTexmap, 0, map));
  // pInt is set too, so a message about it would show up, yet none is expected after the clear.
  ASSERT_TRUE(pb->SetValue(pInt, 0, 4));
  owner->heard.clear();
  // Each target's change reaches the owner as REFMSG_CHANGE naming its parameter, and the node's
  // deletion adds one more pNode change.
  node->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  map->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  node->DeleteMe();
  const std::vector<std::pair<RefMessage, ParamID>> expected = {
      {REFMSG_CHANGE, pNode}, {REFMSG_CHANGE, pTexmap}, {REFMSG_CHANGE, pNode}};
  EXPECT_EQ(owner->heard, expected);
  EXPECT_EQ(pb->GetINode(pNode), nullptr);
}

TEST_F(ParamBlockTest, NodeOfTheSceneOutlivesTheParameterThatNamedIt) {
  // A node belongs to its parent in the scene; a parameter that stops naming it must not delete it.
  auto* root = new INode;
  auto* child = new INode;
  root->AttachChild(child);
  ASSERT_TRUE(pb->SetValue(pNode, 0, child));
  // Dropping the attached node leaves it as root's child and removes the block from its
  // dependents.
  ASSERT_TRUE(pb->SetValue(pNode, 0, static_cast<INode*>(nullptr)));
  EXPECT_EQ(root->GetChildNode(0), child);
  EXPECT_FALSE(child->DependsOn(pb));
  // Detached, it belongs to whoever took it; naming it and dropping it again deletes it as any target.
  root->DetachChild(child);
  ASSERT_TRUE(pb->SetValue(pNode, 0, child));
  ASSERT_TRUE(pb->SetValue(pNode, 0, static_cast<INode*>(nullptr)));
  EXPECT_EQ(root->NumberOfChildren(), 0);
  root->DeleteMe();
}

TEST_F(ParamBlockTest, KeyedFloatNarrowsValidity) {
  const TimeValue f = GetTicksPerFrame();
  // Keys 0 at frame 0 and 10 at frame 10. Frame 5 reads 5, halfway between them.
  ASSERT_TRUE(pb->SetKey(pFloat, 0, 0.0f));
  ASSERT_TRUE(pb->SetKey(pFloat, 10 * f, 10.0f));
  struct Case {
    TimeValue t;
    float value;
    Interval valid;
  };
  // Between keys the value holds for one instant only. Past the last key it stays constant to
  // positive infinity, and before the first key from negative infinity.
  const Case cases[] = {
      {5 * f, 5.0f, Interval(5 * f, 5 * f)},
      {12 * f, 10.0f, Interval(10 * f, TIME_PosInfinity)},
      {-3 * f, 0.0f, Interval(TIME_NegInfinity, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    // GetValue only narrows the interval it is given, so each case starts from FOREVER.
    Interval valid = FOREVER;
    float v = -1;
    ASSERT_TRUE(pb->GetValue(pFloat, c.t, v, valid));
    EXPECT_FLOAT_EQ(v, c.value);
    EXPECT_TRUE(valid == c.valid) << valid.Start() << ".." << valid.End();
  }

  // A cache built at frame 5 is stale at frame 6 and rereads.
  struct Cache {
    // NEVER contains no time, so the first Get always reads.
    Interval valid = NEVER;
    float value = 0;
    int reads = 0;
    float Get(IParamBlock2* b, TimeValue t) {
      if (!valid.InInterval(t)) {
        // Widened before each read so GetValue narrows from FOREVER, not from the stale interval.
        valid = FOREVER;
        b->GetValue(pFloat, t, value, valid);
        ++reads;
      }
      return value;
    }
  } cache;
  cache.Get(pb, 5 * f);
  cache.Get(pb, 5 * f);
  EXPECT_EQ(cache.reads, 1);
  // Frame 6 lies outside the instant [5f, 5f], so the cache reads again and gets 6.
  EXPECT_FLOAT_EQ(cache.Get(pb, 6 * f), 6.0f);
  EXPECT_EQ(cache.reads, 2);

  // Equal neighbouring keys give the span between them.
  pb->SetKey(pFloat, 20 * f, 10.0f);
  Interval valid = FOREVER;
  float v;
  pb->GetValue(pFloat, 15 * f, v, valid);
  EXPECT_TRUE(valid == Interval(10 * f, 20 * f));
  // A constant leaves validity alone.
  valid = Interval(3, 4);
  int n;
  pb->GetValue(pInt, 0, n, valid);
  EXPECT_TRUE(valid == Interval(3, 4));
}

TEST_F(ParamBlockTest, SetValueKeysInAnimateModeAndOffsetsKeysOutsideIt) {
  AnimateOn();
  // In animate mode each SetValue adds a key: black at 0 and white at 100, so time 50 reads 0.5
  // grey.
  pb->SetValue(pColor, 0, Color(0, 0, 0));
  pb->SetValue(pColor, 100, Color(1, 1, 1));
  AnimateOff();
  EXPECT_EQ(pb->NumKeys(pColor), 2);
  EXPECT_EQ(pb->GetColor(pColor, 50), Color(0.5f, 0.5f, 0.5f));
  // Outside animate mode a keyed value is moved by its difference from the current value. Here
  // that is 0.25 in red and 0 in green and blue, so the keys become (0.25, 0, 0) and (1.25, 1, 1).
  pb->SetValue(pColor, 50, Color(0.75f, 0.5f, 0.5f));
  EXPECT_EQ(pb->GetColor(pColor, 0), Color(0.25f, 0, 0));
  EXPECT_EQ(pb->GetColor(pColor, 100), Color(1.25f, 1, 1));
}

TEST_F(ParamBlockTest, CloneCopiesValuesTablesAndClonesOwnReferences) {
  class CloneableMap : public TestTexmap {
   public:
    // Makes a new map and copies into it through BaseClone, so the block's clone refers to a
    // different map.
    RefTargetHandle Clone(RemapDir& remap) override {
      auto* c = new CloneableMap;
      BaseClone(this, c, remap);
      return c;
    }
  };
  auto* map = new CloneableMap;
  pb->SetValue(pTexmap, 0, map);
  pb->SetValue(pInt, 0, 6);
  const int ids[] = {7, 8, 9};
  // Two default entries plus three appended make five, and index 4 is 9.
  pb->Append(pIntTab, 3, ids);
  pb->SetKey(pFloat, 10, 1.0f);

  // Clones the block together with the map it refers to. The copy gets an owner by being placed in
  // another Owner's slot kBlockRef.
  auto* copy = static_cast<IParamBlock2*>(CloneRefHierarchy(pb));
  ASSERT_NE(copy, nullptr);
  auto* other = new Owner;
  other->ReplaceReference(kBlockRef, copy);
  EXPECT_EQ(copy->GetOwner(), other);
  EXPECT_EQ(copy->GetInt(pInt), 6);
  EXPECT_EQ(copy->Count(pIntTab), 5);
  EXPECT_EQ(copy->GetInt(pIntTab, 0, 4), 9);
  EXPECT_EQ(copy->NumKeys(pFloat), 1);
  ASSERT_NE(copy->GetTexmap(pTexmap), nullptr);
  EXPECT_NE(copy->GetTexmap(pTexmap), map);
  copy->SetValue(pInt, 0, 1);
  EXPECT_EQ(pb->GetInt(pInt), 6) << "the copy is independent";
  other->DeleteThis();

  // A node is named, not copied: the copy names the same one, unless the node is copied with it.
  auto* node = new INode;
  ASSERT_TRUE(pb->SetValue(pNode, 0, node));
  // A remap directory with no entry for the node leaves the clone naming the same node. An entry
  // makes the clone name the copy instead.
  DefaultRemapDir remap;
  auto* named = static_cast<IParamBlock2*>(remap.CloneRef(pb));
  EXPECT_EQ(named->GetINode(pNode), node);
  auto* nodeCopy = new INode;
  DefaultRemapDir withNode;
  withNode.AddEntry(node, nodeCopy);
  auto* renamed = static_cast<IParamBlock2*>(withNode.CloneRef(pb));
  EXPECT_EQ(renamed->GetINode(pNode), nodeCopy);
  // These clones have no owner, so they are deleted directly.
  named->DeleteThis();
  renamed->DeleteThis();
  // Clears pb's node before TearDown counts live objects.
  pb->SetValue(pNode, 0, static_cast<INode*>(nullptr));
}

TEST_F(ParamBlockTest, DescriptorLookupsAndRenaming) {
  ParamBlockDesc2& d = BlockDesc();
  EXPECT_EQ(gDesc.GetParamBlockDescByID(7), &d);
  EXPECT_EQ(gDesc.GetParamBlockDescByID(8), nullptr);
  // GetParamBlockDesc takes an index, and the class has only the block at index 0.
  EXPECT_EQ(gDesc.GetParamBlockDesc(1), nullptr);
  EXPECT_EQ(d.IndextoID(1), pInt);
  EXPECT_EQ(d.IndextoID(99), -1);
  EXPECT_EQ(d.IDtoIndex(pColor), 2);
  EXPECT_EQ(d.GetParamDef(99), nullptr);
  // A second pInt comes back as a ParamDef with id -1, and the count stays at 22.
  ParamDef& dup = d.AddParam(pInt, "duplicate", TYPE_INT, 0, 0);
  EXPECT_EQ(dup.id, -1) << "a second parameter with a known id is refused";
  EXPECT_EQ(d.Count(), 22);
  ASSERT_TRUE(d.SetParamName(pFloat, "amount2"));
  EXPECT_EQ(d.FindParamByName("amount2"), d.GetParamDef(pFloat));
  // Name put back for the tests that follow.
  d.SetParamName(pFloat, "amount");
  // A block of another descriptor with the same id is not this descriptor's block.
  ParamBlockDesc2 other(7, "other", 0, nullptr, 0, kBlockRef);
  EXPECT_EQ(ClassDesc2::FindBlock(owner, &d), pb);
  EXPECT_EQ(ClassDesc2::FindBlock(owner, &other), nullptr);
}

}  // namespace

namespace {

TEST_F(ParamBlockTest, ResetAllUnderAHoldRecordsNothing) {
  auto* a = new TestMtl;
  ReferenceTarget* one[] = {a};
  // Appended outside the hold. ResetAll inside the hold adds no undo step, and the table returns
  // to its default of no entries.
  pb->Append(pMtlTab, 1, one);
  theHold.Begin();
  pb->ResetAll();
  theHold.Accept("Reset");
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
  EXPECT_EQ(pb->Count(pMtlTab), 0);
}

TEST_F(ParamBlockTest, SharedBlockOutlivingItsOwnerFindsNoDeletedOwner) {
  auto* other = new Owner;
  // Slot 1 is spare, so other becomes a second dependent of pb.
  other->ReplaceReference(1, pb);  // shared
  auto* map = new TestTexmap;
  pb->SetValue(pOwnerMap, 0, static_cast<Texmap*>(map));
  // Once the first owner is deleted, the block takes other as owner, and pOwnerMap reads other's
  // empty slot 0.
  owner->DeleteThis();
  owner = other;  // TearDown deletes this one
  EXPECT_EQ(pb->GetOwner(), other) << "the first remaining dependent";
  EXPECT_EQ(pb->GetTexmap(pOwnerMap), nullptr) << "reads the new owner's slot";
}

// A float default or bound beyond int (a far clip of 1e30) has a whole-number view saturated at int's ends, not a
// conversion the language leaves undefined.
TEST(ParamDefTest, FloatDefaultsAndRangesBeyondIntSaturateTheirWholeNumberView) {
  ParamDef d;
  // 1e30 lies past int's range, so the int views saturate: the default and high bound at max, the
  // low bound at min.
  d.Default(1.0e30f).Range(-1.0e30f, 1.0e30f);
  EXPECT_EQ(d.def.i, std::numeric_limits<int>::max());
  EXPECT_EQ(d.rangeLow.i, std::numeric_limits<int>::min());
  EXPECT_EQ(d.rangeHigh.i, std::numeric_limits<int>::max());
  // NaN gives 0 in the int view.
  d.Default(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(d.def.i, 0);
  // Finite values in range truncate toward zero, so -7.9 gives -7.
  d.Default(-7.9f);
  EXPECT_EQ(d.def.i, -7);
}

}  // namespace
