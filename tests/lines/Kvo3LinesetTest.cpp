// The line set: a new set's blocks, brushes and curves; the engine's accessors; the object and material lists with
// deleted objects and undo; names; and scene files.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "host/sdk/INode.h"
#include "host/sdk/MacroRecorder.h"
#include "host/sdk/StdMat.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

using L = Kvo3Lineset;
using kvo3mtltest::TestMap;

// A material whose name is set when it is made, so the list tests can tell materials apart when
// they compare lists.
class NamedMtl : public Mtl {
 public:
  explicit NamedMtl(const char* name) { SetName(name); }
};

// Builds nodes under one shared root, wraps initializer lists in the Tab type that the line set's
// list edits take, and reads the set's lists back as vectors so whole lists can be compared with
// one equality.
class LinesetTest : public LinesFixture {
 protected:
  static IParamBlock2* Block(Kvo3Lineset* s, BlockID b) { return s->GetParamBlock(b); }
  // A scene root with named children, held for the case.
  INode* Root() {
    // The root is made on first use and passed to Keep. Later calls return the same node, and the
    // scene-file test saves it as the first root.
    if (!root_) root_ = Keep(new INode);
    return root_;
  }
  // Each call makes a new node hanging from the shared root. Names need not be unique.
  INode* Node(const char* name) {
    auto* n = new INode;
    n->SetName(name);
    Root()->AttachChild(n);
    return n;
  }
  // Appends one pointer per entry in list order and keeps duplicates, which the list-edit test
  // needs.
  static Tab<INode*> Nodes(std::initializer_list<INode*> list) {
    Tab<INode*> t;
    for (INode* n : list) t.Append(1, &n);
    return t;
  }
  static Tab<Mtl*> Mtls(std::initializer_list<Mtl*> list) {
    Tab<Mtl*> t;
    for (Mtl* m : list) t.Append(1, &m);
    return t;
  }
  static std::vector<INode*> Objects(Kvo3Lineset* s) {
    Tab<INode*> t;
    s->CollectObjects(t);
    return std::vector<INode*>(t.begin(), t.end());
  }
  static std::vector<Mtl*> Materials(Kvo3Lineset* s) {
    Tab<Mtl*> t;
    s->CollectMaterials(t);
    return std::vector<Mtl*>(t.begin(), t.end());
  }

 private:
  // Stays null until Root is first called. A case that never asks for nodes has no root.
  INode* root_ = nullptr;
};

TEST_F(LinesetTest, ANewLineSetDrawsTheVisibleSideWithNumberedBrushes) {
  Kvo3Lineset* s = NewLineset();
  // Side 0 is the visible side and side 1 the hidden side.
  for (int side = 0; side < 2; ++side) {
    IParamBlock2* edge = Block(s, side == 0 ? L::kEdgeVisibleBlock : L::kEdgeInvisibleBlock);
    ASSERT_NE(edge, nullptr);
    // The loop assumes the IDs from kEdgeOutline to kEdgeMatID are contiguous. Those kinds start
    // on for the visible side and off for the hidden side.
    for (ParamID id = L::kEdgeOutline; id <= L::kEdgeMatID; ++id) EXPECT_EQ(edge->GetInt(id), side == 0 ? 1 : 0);
    EXPECT_EQ(edge->GetInt(L::kEdgeNormal), 0);
    EXPECT_EQ(edge->GetInt(L::kEdgeNormalWire), 0);
    EXPECT_EQ(edge->GetFloat(L::kEdgeNormalMax), 180.0f);
    EXPECT_EQ(edge->GetFloat(L::kEdgeNormalMin), 45.0f);
    // With every per-kind switch off, every edge kind that is on uses the common brush in slot 0.
    for (ParamID id = L::kRespectiveOutlineEnable; id <= L::kRespectiveNormalEnable; ++id)
      EXPECT_EQ(edge->GetInt(id), 0);
    // Each slot of both sides holds a brush, numbered from 1. For example, slot 0 is "Brush
    // Settings#1" and its detail is "BRUSH DETAILS#1".
    for (int slot = 0; slot < L::kSlotsPerSide; ++slot) {
      Kvo3Brush* b = s->GetBrush(side, slot);
      ASSERT_NE(b, nullptr);
      const std::string number = std::to_string(slot + 1);
      EXPECT_EQ(b->GetName(), ("Brush Settings#" + number).c_str());
      EXPECT_EQ(b->GetBrushDetail()->GetName(), ("BRUSH DETAILS#" + number).c_str());
    }
  }
  // The two sides do not share brush objects, even in the same slot.
  EXPECT_NE(s->GetBrush(0, 0), s->GetBrush(1, 0)) << "each slot its own brush";

  IParamBlock2* basic = Block(s, L::kBasicBlock);
  EXPECT_EQ(std::string(basic->GetStr(L::kName)), "");
  EXPECT_EQ(basic->GetInt(L::kEnable), 1);
  EXPECT_EQ(basic->GetInt(L::kCombineBetweemObjects), 0);
  EXPECT_EQ(basic->GetInt(L::kID), 1);
  EXPECT_EQ(basic->Count(L::kObjects), 0);
  EXPECT_EQ(Block(s, L::kDampRollBlock)->NumParams(), 0);
  IParamBlock2* damp = Block(s, L::kDampInvisibleBlock);
  EXPECT_EQ(damp->GetFloat(L::kZScaleMin), 100.0f);
  EXPECT_EQ(damp->GetFloat(L::kZAlphaMax), 1000.0f);
  // The alpha maximum starts at 1000, but its definition allows values up to 1000000.
  EXPECT_EQ(damp->GetDesc()->GetParamDef(L::kZAlphaMax)->rangeHigh.f, 1000000.0f);

  // Damping curves: full near the camera, falling to a tenth (size) or nothing (alpha).
  for (int i = 0; i < L::kNumCurves; ++i) {
    SCOPED_TRACE(i);
    ICurveCtl* ctl = s->GetCurveCtl(i);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->GetCCFlags(), 0x5FB77u);
    EXPECT_EQ(ctl->GetResourceMaker(), s);
    ICurve* c = ctl->GetControlCurve(0);
    ASSERT_EQ(c->GetNumPts(), 2);
    EXPECT_EQ(c->GetLookupTableSize(), 128);
    EXPECT_FLOAT_EQ(CurveAt(c, 0.0f), 1.0f);
    // Curves with even indices fall to 0.1 and curves with odd indices fall to 0. This matches
    // sub-anims 6 to 9 alternating between size and alpha, visible side first.
    EXPECT_FLOAT_EQ(CurveAt(c, 1.0f), i % 2 == 0 ? 0.1f : 0.0f);
    // A value below 1 at the midpoint shows the curve really falls between its two end points.
    EXPECT_LT(CurveAt(c, 0.5f), 1.0f);
    EXPECT_EQ(c->GetPoint(0, 0).flags & 0xB, 0xB);
  }
}

// Stored sections list the keys in descriptor order; scripts know the parameters by their suffixed names.
TEST_F(LinesetTest, BlocksNameTheirParametersPerSideInTheirStoredOrder) {
  Kvo3Lineset* s = NewLineset();
  // Reads the internal names by index, so the result follows the descriptor's stored order rather
  // than the parameter IDs.
  auto names = [&](BlockID b) {
    std::vector<std::string> n;
    ParamBlockDesc2* d = Block(s, b)->GetDesc();
    for (int i = 0; i < d->Count(); ++i) n.push_back(d->GetParamDefByIndex(i)->intName.data());
    return n;
  };
  EXPECT_EQ(names(L::kBasicBlock), (std::vector<std::string>{"name", "objects", "mtls", "enable",
                                                             "combineBetweemObjects", "load", "save", "ID"}));
  EXPECT_EQ(names(L::kDampVisibleBlock),
            (std::vector<std::string>{"zScaleMinVisible", "zScaleMaxVisible", "zScaleEnableVisible",
                                      "zScaleObjectEnableVisible", "zScaleObjectNodeVisible", "zAlphaMinVisible",
                                      "zAlphaMaxVisible", "zAlphaEnableVisible", "zAlphaObjectEnableVisible",
                                      "zAlphaObjectNodeVisible"}));
  // The edge block has 15 parameters. Index 9 onward holds the per-kind brush switches, after the
  // kind switches and the normal settings.
  const std::vector<std::string> edge = names(L::kEdgeInvisibleBlock);
  ASSERT_EQ(edge.size(), 15u);
  EXPECT_EQ(edge[0], "edgeOutlineInvisible");
  EXPECT_EQ(edge[4], "edgeMatIDInvisible");
  EXPECT_EQ(edge[7], "edgeNormalMinInvisible");
  EXPECT_EQ(edge[14], "respectiveNormalEnableInvisible");
  EXPECT_EQ(names(L::kEdgeVisibleBlock)[9], "respectiveOutlineEnableVisible");

  // A standalone descriptor with a single parameter tests SuffixParamNames on its own. The calls
  // with a null descriptor or a null suffix change nothing, so only "Left" is appended.
  ParamBlockDesc2 plain(9, "plain", 0, nullptr, 0, 0);
  plain.AddParam(0, "size", TYPE_FLOAT, 0, 0);
  SuffixParamNames(&plain, "Left");
  SuffixParamNames(&plain, nullptr);
  SuffixParamNames(nullptr, "Left");
  EXPECT_EQ(plain.GetParamDef(0)->intName, "sizeLeft");
}

TEST_F(LinesetTest, EdgeBrushFollowsTheSwitches) {
  // Edge kinds run from 1 to 6. The switch that gives kind k its own brush is
  // kRespectiveOutlineEnable + (k - 1), and that brush lives in slot k. For example, smoothing is
  // kind 4, its switch is +3 and its brush is slot 4.
  struct Case {
    const char* what;
    int side, kind;
    std::function<void(Kvo3Lineset*)> set;
    int wantSlot;  // -1: none
  } cases[] = {
      {"outline: the common brush", 0, 1, nullptr, 0},
      {"material ID: the common brush", 0, 5, nullptr, 0},
      {"normal: off in a new set", 0, 6, nullptr, -1},
      {"normal switched on", 0, 6,
       [](Kvo3Lineset* s) { Block(s, L::kEdgeVisibleBlock)->SetValue(L::kEdgeNormal, 0, 1); }, 0},
      {"outline with its own brush", 0, 1,
       [](Kvo3Lineset* s) { Block(s, L::kEdgeVisibleBlock)->SetValue(L::kRespectiveOutlineEnable, 0, 1); }, 1},
      {"its own brush missing: none, not the common one", 0, 1,
       [](Kvo3Lineset* s) {
         // Slot 1 is emptied after its switch is turned on. The lookup then returns null rather
         // than falling back to slot 0.
         Block(s, L::kEdgeVisibleBlock)->SetValue(L::kRespectiveOutlineEnable, 0, 1);
         s->SetBrush(0, 1, nullptr);
       },
       -1},
      {"own brush switched on for a kind that is off", 0, 2,
       [](Kvo3Lineset* s) {
         // Kind 2 is turned off, so its own-brush switch at +1 has no effect. The kind's own
         // switch is checked first.
         Block(s, L::kEdgeVisibleBlock)->SetValue(L::kEdgeObject, 0, 0);
         Block(s, L::kEdgeVisibleBlock)->SetValue(static_cast<ParamID>(L::kRespectiveOutlineEnable + 1), 0, 1);
       },
       -1},
      {"hidden side: off in a new set", 1, 1, nullptr, -1},
      {"hidden intersection switched on", 1, 3,
       [](Kvo3Lineset* s) { Block(s, L::kEdgeInvisibleBlock)->SetValue(L::kEdgeIsect, 0, 1); }, 0},
      {"hidden smoothing with its own brush", 1, 4,
       [](Kvo3Lineset* s) {
         Block(s, L::kEdgeInvisibleBlock)->SetValue(L::kEdgeSmooth, 0, 1);
         Block(s, L::kEdgeInvisibleBlock)->SetValue(static_cast<ParamID>(L::kRespectiveOutlineEnable + 3), 0, 1);
       },
       4},
      {"kind 0", 0, 0, nullptr, -1},
      {"kind 7", 0, 7, nullptr, -1},
      {"side 2", 2, 1, nullptr, -1},
      {"side -1", -1, 1, nullptr, -1},
  };
  // Each case uses a fresh set, so no case inherits another case's edits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Lineset* s = NewLineset();
    if (c.set) c.set(s);
    // The expected brush is read after the case's edits, so it is whatever the slot now holds.
    // Cases with -1 expect null.
    Kvo3Brush* want = c.wantSlot < 0 ? nullptr : s->GetBrush(c.side, c.wantSlot);
    EXPECT_EQ(s->GetEdgeBrush(c.side, c.kind, 0), want);
    // This guard keeps a case from passing trivially because both sides are null.
    if (c.wantSlot >= 0) {
      EXPECT_NE(want, nullptr);
    }
  }
}

TEST_F(LinesetTest, NormalCosinesAreExactAtTheEnds) {
  struct Case {
    float degrees;
    float want;
  } cases[] = {{0.0f, 1.0f}, {180.0f, -1.0f}, {45.0f, std::cos(45.0f * 0.017453292f)}, {120.0f, -0.5f}};
  Kvo3Lineset* s = NewLineset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // Min and max are set together on the hidden block only. The visible block keeps its defaults
    // of 45 and 180.
    Block(s, L::kEdgeInvisibleBlock)->SetValue(L::kEdgeNormalMin, 0, c.degrees);
    Block(s, L::kEdgeInvisibleBlock)->SetValue(L::kEdgeNormalMax, 0, c.degrees);
    // At 0 and 180 degrees the result is compared exactly. The accessor must return exactly 1 and
    // -1, not the slightly inexact cosine of pi.
    if (c.degrees == 0.0f || c.degrees == 180.0f) {
      EXPECT_EQ(s->GetNormalMinCos(0, 1), c.want);
      EXPECT_EQ(s->GetNormalMaxCos(0, 5), c.want) << "a side other than 0 is the hidden side";
    } else {
      EXPECT_FLOAT_EQ(s->GetNormalMinCos(0, 1), c.want);
      EXPECT_FLOAT_EQ(s->GetNormalMaxCos(0, 1), c.want);
    }
  }
  // The default 45 degrees gives cos 45 degrees, which is about 0.7071.
  EXPECT_FLOAT_EQ(s->GetNormalMinCos(0, 0), 0.70710677f) << "the visible side keeps its 45 degrees";
  EXPECT_EQ(s->GetNormalMaxCos(0, 0), -1.0f);
  EXPECT_FALSE(s->GetNormalWire(0, 0));
  // The wire switch is per side, so turning it on for the hidden side leaves the visible side
  // false.
  Block(s, L::kEdgeInvisibleBlock)->SetValue(L::kEdgeNormalWire, 0, 1);
  EXPECT_TRUE(s->GetNormalWire(0, 1));
  EXPECT_FALSE(s->GetNormalWire(0, 0));
}

TEST_F(LinesetTest, DepthDampingFillsItsFieldsPerSide) {
  // Marked() fills the draw parameters with this marker. Any field still equal to it was not
  // written by FillDepthDamping.
  const float u = LinesFixture::kUnwritten;
  struct Case {
    const char* what;
    int side;
    std::function<void(Kvo3Lineset*, INode*)> set;
    int wantSizeCurve;  // index of the expected curve control, -1: none
    float sizeMin, sizeMax, sizeInv;
    int wantAlphaCurve;
    float alphaInv;
    int sizeByObject;
    Point3 sizePos;
  } cases[] = {
      {"nothing on", 0, nullptr, -1, 100, 1000, u, -1, u, 0, Point3(u, u, u)},
      {"size on", 0, [](Kvo3Lineset* s, INode*) { Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleEnable, 0, 1); },
       0, 100, 1000, 1.0f / 900.0f, -1, u, 0, Point3(u, u, u)},
      {"size on with equal ends: no curve, no range", 0,
       [](Kvo3Lineset* s, INode*) {
         // With equal ends (100 to 100) the range is zero. The size curve and inverse range are
         // left unset, while min and max are still copied.
         Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleEnable, 0, 1);
         Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleMax, 0, 100.0f);
       },
       -1, 100, 100, u, -1, u, 0, Point3(u, u, u)},
      {"ends the other way round: a negative range", 0,
       [](Kvo3Lineset* s, INode*) {
         // With reversed ends the range is negative: 1 / (100 - 500) = -1/400. The curve is still
         // set.
         Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleEnable, 0, 1);
         Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleMin, 0, 500.0f);
         Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleMax, 0, 100.0f);
       },
       0, 500, 100, -1.0f / 400.0f, -1, u, 0, Point3(u, u, u)},
      {"hidden side, alpha on", 1,
       [](Kvo3Lineset* s, INode*) { Block(s, L::kDampInvisibleBlock)->SetValue(L::kZAlphaEnable, 0, 1); }, -1, 100,
       1000, u, 3, 1.0f / 900.0f, 0, Point3(u, u, u)},
      {"the visible side's switches do not reach the hidden side", 1,
       [](Kvo3Lineset* s, INode*) { Block(s, L::kDampVisibleBlock)->SetValue(L::kZAlphaEnable, 0, 1); }, -1, 100, 1000,
       u, -1, u, 0, Point3(u, u, u)},
      {"measured from an object", 0,
       [](Kvo3Lineset* s, INode* n) {
         // Distance is measured from the target node. Its world position is the parent's
         // (10,20,30) plus its own (1,2,3), giving (11,22,33). No curve is set because size
         // damping itself stays off.
         Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleObjectEnable, 0, 1);
         Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleObjectNode, 0, n);
       },
       -1, 100, 1000, u, -1, u, 1, Point3(11, 22, 33)},
      {"measured from no object", 0,
       [](Kvo3Lineset* s, INode*) { Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleObjectEnable, 0, 1); }, -1, 100,
       1000, u, -1, u, 0, Point3(u, u, u)},
  };
  // The target hangs from a parent rather than from the root, so its world position must add the
  // parent's offset.
  INode* parent = Node("parent");
  parent->PositionTrack().SetValue(Point3(10, 20, 30));
  auto* target = new INode;
  parent->AttachChild(target);
  target->PositionTrack().SetValue(Point3(1, 2, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Lineset* s = NewLineset();
    if (c.set) c.set(s, target);
    Kvo3BrushDrawParams p = Marked();
    s->FillDepthDamping(0, c.side, p);
    // Maps an expected curve index to the first curve of that control, or to null for -1.
    auto curve = [&](int i) { return i < 0 ? nullptr : s->GetCurveCtl(i)->GetControlCurve(0); };
    EXPECT_EQ(p.depthSizeCurve, curve(c.wantSizeCurve));
    EXPECT_EQ(p.depthSizeMin, c.sizeMin);
    EXPECT_EQ(p.depthSizeMax, c.sizeMax);
    EXPECT_FLOAT_EQ(p.depthSizeInvRange, c.sizeInv);
    EXPECT_EQ(p.depthAlphaCurve, curve(c.wantAlphaCurve));
    EXPECT_FLOAT_EQ(p.depthAlphaInvRange, c.alphaInv);
    EXPECT_EQ(p.depthSizeByObject, c.sizeByObject);
    EXPECT_EQ(p.depthSizeObjectPos, c.sizePos);
  }

  // Outside the sides, or without a curve control of the side, nothing is written.
  Kvo3Lineset* s = NewLineset();
  Kvo3BrushDrawParams p = Marked();
  // Side 2 is outside both sides, so this call writes nothing.
  s->FillDepthDamping(0, 2, p);
  // Removes the hidden side's alpha curve control. After that the hidden side writes nothing, not
  // even its size fields.
  s->ReplaceReference(L::kCurveRef + 3, nullptr);
  s->FillDepthDamping(0, 1, p);
  // Neither call above changed the minimum or the inverse range.
  EXPECT_EQ(p.depthSizeMin, 0.0f);
  EXPECT_EQ(p.depthSizeInvRange, u);
  s->FillDepthDamping(0, 0, p);
  // The visible side still has both of its curve controls, so it fills its fields.
  EXPECT_EQ(p.depthSizeMin, 100.0f) << "the visible side is whole";
}

TEST_F(LinesetTest, ListEditsKeepDuplicatesOnAppendAndRemoveEveryCopy) {
  Kvo3Lineset* s = NewLineset();
  INode* a = Node("a");
  INode* b = Node("b");
  INode* c = Node("c");
  // Appending keeps duplicates: `a` appears twice in the first list and once more from the second
  // append.
  s->AppendObjects(Nodes({a, b, a, c}));
  s->AppendObjects(Nodes({a}));
  EXPECT_EQ(Objects(s), (std::vector<INode*>{a, b, a, c, a}));
  // Removing `a` drops every copy of it, not just the first. The same holds for `c`.
  s->RemoveObjects(Nodes({a, c}));
  EXPECT_EQ(Objects(s), (std::vector<INode*>{b}));
  s->RemoveObjects(Nodes({}));
  EXPECT_EQ(s->GetObject(0), b);
  // Indices past the end, or below zero, give null rather than failing.
  EXPECT_EQ(s->GetObject(1), nullptr);
  EXPECT_EQ(s->GetObject(-1), nullptr);

  auto* m1 = Keep(new NamedMtl("m1"));
  auto* m2 = Keep(new NamedMtl("m2"));
  s->AppendMaterials(Mtls({m1, m2, m1}));
  // The Tab already holds m2, so the set's three materials are added after it.
  Tab<Mtl*> collected = Mtls({m2});
  s->CollectMaterials(collected);
  EXPECT_EQ(std::vector<Mtl*>(collected.begin(), collected.end()), (std::vector<Mtl*>{m2, m1, m2, m1}))
      << "collecting appends";
  // Every copy of m1 goes, leaving only m2.
  s->RemoveMaterials(Mtls({m1}));
  EXPECT_EQ(Materials(s), (std::vector<Mtl*>{m2}));
  EXPECT_EQ(s->GetMaterial(0), m2);
  EXPECT_EQ(s->GetMaterial(1), nullptr);

  // The caller's undo step holds the edits.
  theHold.Begin();
  // Both edits happen inside one hold and are accepted as one step.
  s->AppendObjects(Nodes({c, c}));
  s->RemoveObjects(Nodes({b}));
  theHold.Accept("Param Change");
  EXPECT_EQ(Objects(s), (std::vector<INode*>{c, c}));
  // A single undo takes the list back to {b}, so both edits were recorded in that one step.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Objects(s), (std::vector<INode*>{b}));
  // The macro recorder is still enabled after the edits and the undo.
  EXPECT_TRUE(macroRecorder->Enabled());
}

// A deleted object leaves the object list; undoing the deletion puts it back where it was.
TEST_F(LinesetTest, ADeletedObjectLeavesTheListAndUndoBringsItBack) {
  Kvo3Lineset* s = NewLineset();
  INode* a = Node("a");
  INode* gone = Node("gone");
  INode* c = Node("c");
  // `gone` appears twice and is also set as the size-damping object below, so its deletion must
  // clear all three references.
  s->AppendObjects(Nodes({a, gone, c, gone}));
  Block(s, L::kDampVisibleBlock)->SetValue(L::kZScaleObjectNode, 0, gone);
  auto* mtl = new NamedMtl("ink");
  s->AppendMaterials(Mtls({mtl}));

  theHold.Begin();
  // Deleting under a hold removes both list copies and clears the node parameter.
  gone->Delete();
  theHold.Accept("Delete");
  EXPECT_EQ(Objects(s), (std::vector<INode*>{a, c}));
  EXPECT_EQ(Block(s, L::kDampVisibleBlock)->GetINode(L::kZScaleObjectNode), nullptr);

  // Undo puts both copies back at their old positions and restores the node parameter.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Objects(s), (std::vector<INode*>{a, gone, c, gone}));
  EXPECT_EQ(Block(s, L::kDampVisibleBlock)->GetINode(L::kZScaleObjectNode), gone);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Objects(s), (std::vector<INode*>{a, c}));

  // Without a hold the object goes for good; a deleted material leaves an empty entry.
  a->Delete();
  // Without a hold the deletion is not recorded, and `a` is simply dropped from the list.
  EXPECT_EQ(Objects(s), (std::vector<INode*>{c}));
  // A deleted material leaves a null entry instead of shortening the list, unlike a deleted
  // object.
  mtl->DeleteMe();
  EXPECT_EQ(Materials(s), (std::vector<Mtl*>{nullptr}));
}

TEST_F(LinesetTest, BrushSlotsNamesAndSubAnims) {
  struct Slot {
    int side, slot, ref;
  } slots[] = {{0, 0, 10}, {0, 10, 20}, {1, 0, 21}, {1, 10, 31}, {2, 0, -1}, {0, 11, -1}, {-1, 3, -1}, {1, -1, -1}};
  for (const Slot& c : slots) EXPECT_EQ(Kvo3Lineset::BrushSlotIndex(c.side, c.slot), c.ref) << c.side << " " << c.slot;

  Kvo3Lineset* s = NewLineset();
  // There are 32 sub-anims, one per reference from 0 to 31. Index 32 is outside them, so it has no
  // name and no reference.
  EXPECT_EQ(s->NumSubs(), 32);
  EXPECT_EQ(s->SubAnimName(0), "");
  EXPECT_EQ(s->SubAnimName(6), "SizeDampCurve_Visible");
  EXPECT_EQ(s->SubAnimName(7), "AlphaDampCurve_Visible");
  EXPECT_EQ(s->SubAnimName(8), "SizeDampCurve_Invisible");
  EXPECT_EQ(s->SubAnimName(9), "AlphaDampCurve_Invisible");
  // Index 20 is the last visible slot, (0, 10), named #11. Index 21 is the first hidden slot,
  // named #1.
  EXPECT_EQ(s->SubAnimName(20), "Brush Settings#11");
  EXPECT_EQ(s->SubAnimName(21), "Brush Settings#1");
  EXPECT_EQ(s->SubAnimName(32), "");
  EXPECT_EQ(s->GetReference(32), nullptr);

  // One brush in two slots; a slot set under a hold undoes.
  Kvo3Brush* shared = s->GetBrush(0, 0);
  theHold.Begin();
  // The set is made under a hold, so the undo below can restore the old brush in the slot.
  s->SetBrush(1, 4, shared);
  theHold.Accept("Paste");
  EXPECT_EQ(s->GetBrush(1, 4), shared);
  // The sub-anim name comes from the brush in the slot, so the hidden slot 4 now shows the shared
  // brush's "#1".
  EXPECT_EQ(s->SubAnimName(L::BrushSlotIndex(1, 4)), "Brush Settings#1");
  ASSERT_TRUE(theHold.Undo());
  // After undo, slot 4 holds its own brush again, named #5 because slots are numbered from 1.
  EXPECT_EQ(s->GetBrush(1, 4)->GetName(), "Brush Settings#5");
  // Side 3 does not exist, so the set is ignored and the lookup gives null.
  s->SetBrush(3, 0, shared);
  EXPECT_EQ(s->GetBrush(3, 0), nullptr);

  // Slots hold only what fits them.
  s->ReplaceReference(L::BrushSlotIndex(0, 2), NewDetail());
  EXPECT_EQ(s->GetBrush(0, 2), nullptr);
  // A map placed in a curve slot reads back as no curve control.
  s->ReplaceReference(L::kCurveRef, new TestMap);
  EXPECT_EQ(s->GetCurveCtl(0), nullptr);
  // The hidden block placed in the visible block's slot makes the visible block read as null. The
  // accessors that depend on it then return no edge brush and a normal cosine of 1.
  s->ReplaceReference(L::kEdgeVisibleBlock, Block(s, L::kEdgeInvisibleBlock));
  EXPECT_EQ(Block(s, L::kEdgeVisibleBlock), nullptr);
  EXPECT_EQ(s->GetEdgeBrush(0, 1, 0), nullptr);
  EXPECT_EQ(s->GetNormalMinCos(0, 0), 1.0f);

  s->SetDefaultName(3);
  EXPECT_EQ(std::string(Block(s, L::kBasicBlock)->GetStr(L::kName)), "Set3");
}

TEST_F(LinesetTest, SceneFileRoundTripKeepsListsBrushesAndCurves) {
  INode* a = Node("a");
  INode* b = Node("b");
  StdMat* mtl = NewDefaultStdMat();
  mtl->SetName("ink");
  Kvo3Lineset* s = NewLineset();
  s->SetDefaultName(2);
  s->AppendObjects(Nodes({a, b}));
  s->AppendMaterials(Mtls({mtl}));
  // With hidden outline on, GetEdgeBrush(1, 1, …) resolves to hidden slot 0. The loaded copy is
  // checked for this.
  Block(s, L::kEdgeInvisibleBlock)->SetValue(L::kEdgeOutline, 0, 1);
  Block(s, L::kDampVisibleBlock)->SetValue(L::kZAlphaObjectNode, 0, b);
  s->GetBrush(1, 0)->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(0.5f, 0.5f, 1.0f));
  // Hidden slot 0's brush now also fills visible slot 3. The load must keep this as one shared
  // object.
  s->SetBrush(0, 3, s->GetBrush(1, 0));
  // The hidden size curve gets 4 points instead of 2, so the curve data must survive the round
  // trip.
  ASSERT_TRUE(s->GetCurveCtl(2)->GetControlCurve(0)->SetNumPts(4));

  MemorySink sink;
  std::string error;
  // The root goes first and the set second. The load returns them in the same order, which the
  // casts below rely on.
  ASSERT_TRUE(SaveSceneFile({Root(), s}, TestClassDirectory(), sink, &error)) << error;
  MemorySource source(sink.Bytes());
  std::vector<ReferenceTarget*> roots;
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
  ASSERT_EQ(roots.size(), 2u);
  // The loaded objects are kept by the fixture like any other object the case makes.
  Keep(roots[0]);
  auto* loaded = dynamic_cast<Kvo3Lineset*>(Keep(roots[1]));
  ASSERT_NE(loaded, nullptr);
  auto* root = static_cast<INode*>(roots[0]);

  EXPECT_EQ(std::string(Block(loaded, L::kBasicBlock)->GetStr(L::kName)), "Set2");
  ASSERT_EQ(Objects(loaded).size(), 2u);
  // The loaded list points to the loaded root's children, not to the original nodes.
  EXPECT_EQ(Objects(loaded)[0], root->GetChildNode(0));
  EXPECT_EQ(Objects(loaded)[1], root->GetChildNode(1));
  ASSERT_NE(loaded->GetMaterial(0), nullptr);
  EXPECT_EQ(loaded->GetMaterial(0)->GetName(), "ink");
  EXPECT_EQ(Block(loaded, L::kDampVisibleBlock)->GetINode(L::kZAlphaObjectNode), root->GetChildNode(1));
  EXPECT_EQ(loaded->GetEdgeBrush(1, 1, 0), loaded->GetBrush(1, 0));
  EXPECT_EQ(loaded->GetBrush(0, 3), loaded->GetBrush(1, 0)) << "a shared brush stays shared";
  EXPECT_EQ(loaded->GetBrush(1, 0)->GetParamBlock(0)->GetColor(Kvo3Brush::kColor), Color(0.5f, 0.5f, 1.0f));
  // A slot the case never touched keeps its default name through the round trip.
  EXPECT_EQ(loaded->GetBrush(0, 10)->GetName(), "Brush Settings#11");
  EXPECT_EQ(loaded->GetCurveCtl(2)->GetControlCurve(0)->GetNumPts(), 4);
  // The loaded curve control reports the loaded set as its resource maker, not the set that was
  // saved.
  EXPECT_EQ(loaded->GetCurveCtl(2)->GetResourceMaker(), loaded);

  MemorySink again;
  ASSERT_TRUE(SaveSceneFile({root, loaded}, TestClassDirectory(), again, &error)) << error;
  // Saving the loaded copy again gives byte-for-byte the same file.
  EXPECT_EQ(again.Bytes(), sink.Bytes());

  // Damage anywhere loads nothing and gives back what the load made.
  const std::vector<std::uint8_t>& bytes = sink.Bytes();
  // The cuts fall at byte 20, a quarter, a half, and one byte short of the whole file.
  for (size_t cut : {size_t{20}, bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    // The cast to long lets the cut count be used in iterator arithmetic.
    MemorySource shortened(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    std::vector<ReferenceTarget*> none;
    std::string why;
    EXPECT_FALSE(LoadSceneFile(shortened, TestClassDirectory(), &none, &why));
    // A failed load must also explain why.
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace linestest
