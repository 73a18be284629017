/*
 * Tests the ini serialisers, which copy a parameter block, a block descriptor's defaults, a curve
 * and a standard coordinates generator to and from an ini store, under a section and an optional
 * key prefix. Each case builds blocks from a fresh descriptor holding one parameter of each kind.
 * It writes them into a MemIniHandler (in one case a file store), then checks the keys in order or
 * loads them into other objects. Loads return 0 when a key they want is missing or refused, and
 * bring values into range. The fixture installs its own HostCore so that node parameters resolve
 * by name in its scene, and it compares live Animatable counts to catch leaks.
 */
#include "core/ini/IniSerializers.h"

#include "core/ini/MemIniHandler.h"
#include "host/app/HostCore.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/StdUVGen.h"
#include "tests/core/ini/IniTestFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Parameter IDs 0 to 9 in the order MakeDesc adds them.
enum : ParamID { pSize, pGrooveNum, pColor, pEnable, pNode, pLinesetID, pIds, pMap, pAngle, pOffset };

// A block descriptor with one parameter of each kind the serialisers meet; made anew for each test, so stored
// defaults never leak from one test into another.
std::unique_ptr<ParamBlockDesc2> MakeDesc() {
  auto d = std::make_unique<ParamBlockDesc2>(0, "params", 0, nullptr, 0, 0);
  // These ranges are what the clamping tests hit: size to 0..100, grooveNum to 0..10, and each ids
  // element to 0..7.
  d->AddParam(pSize, "size", TYPE_FLOAT, P_ANIMATABLE, 0).Default(16.0f).Range(0.0f, 100.0f);
  d->AddParam(pGrooveNum, "grooveNum", TYPE_INT, 0, 0).Default(5).Range(0, 10);
  d->AddParam(pColor, "color", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(0, 0.5f, 1));
  d->AddParam(pEnable, "enable", TYPE_BOOL, 0, 0).Default(true);
  d->AddParam(pNode, "node", TYPE_INODE, 0, 0);
  // linesetID is a fixed table of three booleans. ids changes size and starts empty, so a fresh
  // block saves only its count of 0.
  d->AddParam(pLinesetID, "linesetID", TYPE_BOOL_TAB, 0, 0).TableSize(3);
  d->AddParam(pIds, "ids", TYPE_INT_TAB, P_VARIABLE_SIZE, 0).Range(0, 7);
  d->AddParam(pMap, "map", TYPE_TEXMAP, 0, 0);
  d->AddParam(pAngle, "angle", TYPE_ANGLE, 0, 0).Default(0.5f);
  d->AddParam(pOffset, "offset", TYPE_POINT3, 0, 0);
  return d;
}

// The deleter calls DeleteThis on the block, so Block can own blocks inside a vector.
struct BlockDeleter {
  void operator()(IParamBlock2* b) const { b->DeleteThis(); }
};
using Block = std::unique_ptr<IParamBlock2, BlockDeleter>;

class IniSerializersTest : public ::testing::Test {
 protected:
  // Installs the fixture's core, keeping the previous interface, and records the live Animatable
  // count that TearDown compares against.
  void SetUp() override {
    previous = GetCOREInterface7();
    SetCOREInterface(&core);
    liveBefore = Animatable::LiveCount();
  }
  Interface7* previous = nullptr;
  // The steps run in order. The blocks go first, since they may reference nodes the scene holds,
  // and then the scene is reset. Next the interface is restored and the undo hold reset. Only
  // after all that is the live count compared, so everything the case made must be gone by then.
  void TearDown() override {
    blocks.clear();
    core.GetScene().Reset();
    SetCOREInterface(previous);
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }

  // Creates a block from the shared descriptor, keeps ownership in blocks and returns the raw
  // pointer.
  IParamBlock2* NewBlock() {
    blocks.emplace_back(CreateParameterBlock2(desc.get(), nullptr));
    return blocks.back().get();
  }
  // Nodes are attached under core's root so the name lookup made while loading can find them.
  INode* AddNode(const char* name) {
    auto* n = new INode;
    n->SetName(name);
    core.GetRootNode()->AttachChild(n);
    return n;
  }
  // The section's keys and values in order.
  std::vector<std::pair<std::string, std::string>> Keys(const char* section) {
    std::vector<std::pair<std::string, std::string>> keys;
    // A missing section yields an empty list.
    if (const IniSection* s = store.FindSection(section, false)) {
      for (const auto& e : s->entries) keys.emplace_back(e->key, e->value);
    }
    return keys;
  }
  std::string Value(const char* section, const char* key) {
    char out[kIniTextSize];
    store.Read(section, key, out, sizeof out);
    return out;
  }

  ClassDirectory directory;
  HostCore core{directory};
  std::unique_ptr<ParamBlockDesc2> desc = MakeDesc();
  std::vector<Block> blocks;  // destroyed before the scene, which holds the nodes they may reference
  MemIniHandler store;
  int liveBefore = 0;
};

// ---- parameter blocks ----

TEST_F(IniSerializersTest, BlockSavesHandledTypesWithPrefixAndSkipsTheRest) {
  IParamBlock2* b = NewBlock();
  // Sets element 1 of the three-entry boolean table, so the saved table reads 0, 1, 0.
  b->SetValue(pLinesetID, 0, 1, 1);
  // Keys follow the descriptor's order with the prefix in front. A table writes a _tabnum count
  // and then one _tabN key per element.
  SaveParamBlockToIni(&store, "S", b, nullptr, "X_");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"X_size", "16.000000"},   {"X_grooveNum", "5"},        {"X_color", "0.000000 0.500000 1.000000"},
      {"X_enable", "1"},         {"X_linesetID_tabnum", "3"}, {"X_linesetID_tab0", "0"},
      {"X_linesetID_tab1", "1"}, {"X_linesetID_tab2", "0"},   {"X_ids_tabnum", "0"}};
  EXPECT_EQ(Keys("S"), expected) << "no node, map, angle or point keys";

  // The filter lets only linesetID through, which gives its count plus three elements, four keys
  // in all, without a prefix.
  SaveParamBlockToIni(&store, "NoPrefix", b, [](ParamID id) { return id == pLinesetID; });
  EXPECT_EQ(Keys("NoPrefix").size(), 4u);
  EXPECT_EQ(Value("NoPrefix", "linesetID_tabnum"), "3");
  // A null block writes nothing, not even the section.
  SaveParamBlockToIni(&store, "Null", nullptr);
  EXPECT_EQ(store.FindSection("Null", false), nullptr);
}

TEST_F(IniSerializersTest, BlockRoundTripsAtTheCurrentTime) {
  INode* light = AddNode("Light 01");
  IParamBlock2* b = NewBlock();
  // 4800 is made the current time and the values are set at 4800, so a save made at the current
  // time picks them up.
  core.SetTime(4800);
  b->SetValue(pSize, 4800, 42.5f);
  b->SetValue(pGrooveNum, 4800, 9);
  b->SetValue(pColor, 4800, Color(0.25f, 0.5f, 0.75f));
  b->SetValue(pEnable, 4800, 0);
  b->SetValue(pNode, 4800, light);
  const int ids[] = {7, 0, 3, 5};
  b->Append(pIds, 4, ids);
  SaveParamBlockToIni(&store, "Preset", b, nullptr, "3_");

  IParamBlock2* c = NewBlock();
  // With the same prefix, every key is found and the load returns 1.
  EXPECT_EQ(LoadParamBlockFromIni(&store, "Preset", c, nullptr, "3_"), 1);
  EXPECT_FLOAT_EQ(c->GetFloat(pSize), 42.5f);
  EXPECT_EQ(c->GetInt(pGrooveNum), 9);
  EXPECT_EQ(c->GetColor(pColor), Color(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(c->GetInt(pEnable), 0);
  EXPECT_EQ(c->GetINode(pNode), light);
  ASSERT_EQ(c->Count(pIds), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->GetInt(pIds, 0, i), ids[i]);
  EXPECT_EQ(LoadParamBlockFromIni(&store, "Preset", c, nullptr, nullptr), 0) << "keys carry their prefix";
  // A null block loads nothing and returns 0.
  EXPECT_EQ(LoadParamBlockFromIni(&store, "Preset", nullptr), 0);
}

TEST_F(IniSerializersTest, MissingCorruptAndOutOfRangeValues) {
  IParamBlock2* b = NewBlock();
  b->SetValue(pSize, 0, 30.0f);
  b->SetValue(pGrooveNum, 0, 2);
  const int ids[] = {1, 2};
  b->Append(pIds, 2, ids);
  // The section stores values out of range (size 1000, grooveNum -3) and malformed ones (a colour
  // of two numbers, a boolean of 7). It also has a table that stores only element 0 of two, and a
  // table count of 10^9.
  const struct {
    const char* key;
    const char* value;
  } section[] = {{"size", "1000"},          {"grooveNum", "-3"},     {"color", "0.1 0.2"},         {"enable", "7"},
                 {"linesetID_tabnum", "2"}, {"linesetID_tab0", "1"}, {"ids_tabnum", "1000000000"}, {"ids_tab0", "6"}};
  for (const auto& kv : section) store.Write("S", kv.key, kv.value);

  // The load returns 0 because of the refused and missing values, yet still applies what it can,
  // as the checks below show.
  EXPECT_EQ(LoadParamBlockFromIni(&store, "S", b), 0);
  EXPECT_FLOAT_EQ(b->GetFloat(pSize), 100.0f) << "clamped to the range";
  EXPECT_EQ(b->GetInt(pGrooveNum), 0) << "clamped to the range";
  EXPECT_EQ(b->GetColor(pColor), Color(0, 0.5f, 1)) << "a colour of two numbers is corrupt";
  EXPECT_EQ(b->GetInt(pEnable), 1) << "a boolean is 0 or 1";
  ASSERT_EQ(b->Count(pLinesetID), 2) << "the stored count is taken";
  EXPECT_EQ(b->GetInt(pLinesetID, 0, 0), 1);
  EXPECT_EQ(b->GetInt(pLinesetID, 0, 1), 0) << "the missing element keeps its value";
  EXPECT_EQ(b->Count(pIds), 2) << "a table of 10^9 entries is refused";
  EXPECT_EQ(b->GetInt(pIds, 0, 1), 2);

  // A negative count is refused as well and leaves ids at two elements.
  store.Write("S", "ids_tabnum", "-1");
  EXPECT_EQ(LoadParamBlockFromIni(&store, "S", b, [](ParamID id) { return id == pIds; }), 0);
  EXPECT_EQ(b->Count(pIds), 2);
  store.Write("S", "ids_tabnum", "1");
  store.Write("S", "ids_tab0", "99");
  EXPECT_EQ(LoadParamBlockFromIni(&store, "S", b, [](ParamID id) { return id == pIds; }), 1);
  ASSERT_EQ(b->Count(pIds), 1);
  EXPECT_EQ(b->GetInt(pIds, 0, 0), 7) << "elements are clamped like the parameter";

  store.Write("S", "size", "abc");
  EXPECT_EQ(LoadParamBlockFromIni(&store, "S", b, [](ParamID id) { return id == pSize; }), 0);
  EXPECT_FLOAT_EQ(b->GetFloat(pSize), 100.0f) << "a value that does not parse leaves the previous one";
}

TEST_F(IniSerializersTest, NodesAreFoundByNameAndAnUnknownNameClearsTheParameter) {
  INode* box = AddNode("Box");
  IParamBlock2* b = NewBlock();
  SaveParamBlockToIni(&store, "Empty", b);
  EXPECT_EQ(store.FindKey("Empty", "node", false), nullptr) << "no node, no key";
  // The node is set after the save, so the load finds no key for it, keeps the node and returns 0.
  b->SetValue(pNode, 0, box);
  EXPECT_EQ(LoadParamBlockFromIni(&store, "Empty", b), 0);
  EXPECT_EQ(b->GetINode(pNode), box) << "a missing key leaves the node";

  // Names longer than the other values still name their node.
  const std::string longName(200, 'n');
  INode* far = AddNode(longName.c_str());
  b->SetValue(pNode, 0, far);
  SaveParamBlockToIni(&store, "Long", b);
  IParamBlock2* c = NewBlock();
  EXPECT_EQ(LoadParamBlockFromIni(&store, "Long", c), 1);
  EXPECT_EQ(c->GetINode(pNode), far);

  store.Write("Gone", "node", "Nobody");
  c->SetValue(pNode, 0, far);
  LoadParamBlockFromIni(&store, "Gone", c, [](ParamID id) { return id == pNode; });
  EXPECT_EQ(c->GetINode(pNode), nullptr);
}

// A file store carries a block and its node name the same way as the memory store.
TEST_F(IniSerializersTest, FileBackedStoreCarriesABlockToo) {
  IniTestFolder folder;
  IniHandler file(folder.Folder().c_str(), "/korvo3_stroke.ini");
  IParamBlock2* b = NewBlock();
  b->SetValue(pSize, 0, 3.5f);
  b->SetValue(pNode, 0, AddNode("Box"));
  SaveParamBlockToIni(&file, "StrokeBasic", b);
  IParamBlock2* c = NewBlock();
  EXPECT_EQ(LoadParamBlockFromIni(&file, "StrokeBasic", c), 1);
  EXPECT_EQ(c->GetINode(pNode), b->GetINode(pNode));
  EXPECT_FLOAT_EQ(c->GetFloat(pSize), 3.5f);
}

// ---- stored defaults ----

TEST_F(IniSerializersTest, StoredDefaultsApplyToBlocksMadeAfterwards) {
  // before is made while the descriptor still has its built-in defaults.
  IParamBlock2* before = NewBlock();
  store.Write("X", "X_size", "50");  // prefixed keys are not defaults
  store.Write("StrokeColorRange", "size", "75.5");
  store.Write("StrokeColorRange", "grooveNum", "12");
  store.Write("StrokeColorRange", "color", "1 0 0");
  store.Write("StrokeColorRange", "enable", "0");
  store.Write("StrokeColorRange", "angle", "1.0");

  // Defaults are read from keys without a prefix, so a section holding only X_size leaves size's
  // default at 16.
  LoadParamDefaultsFromIni(&store, "X", desc.get());
  EXPECT_FLOAT_EQ(desc->GetParamDef(pSize)->def.f, 16.0f);

  // Loading defaults through a block changes that block's descriptor. Afterwards def, msDefault
  // and curDefault of each parameter agree, while before's own values stay.
  LoadParamDefaultsFromRef(&store, "StrokeColorRange", before);
  for (ParamID id : {pSize, pGrooveNum, pColor, pEnable, pAngle}) {
    const ParamDef* d = desc->GetParamDef(id);
    EXPECT_EQ(d->msDefault.f, d->def.f) << id;
    EXPECT_EQ(d->curDefault.i, d->def.i) << id;
    EXPECT_EQ(d->curDefault.p, d->def.p) << id;
  }
  EXPECT_FLOAT_EQ(before->GetFloat(pSize), 16.0f) << "an existing block keeps its values";

  // Blocks made afterwards start from the stored defaults. grooveNum's 12 is clamped to 10, and
  // the angle stays at 0.5.
  IParamBlock2* after = NewBlock();
  EXPECT_FLOAT_EQ(after->GetFloat(pSize), 75.5f);
  EXPECT_EQ(after->GetInt(pGrooveNum), 10) << "clamped to the range";
  EXPECT_EQ(after->GetColor(pColor), Color(1, 0, 0));
  EXPECT_EQ(after->GetInt(pEnable), 0);
  EXPECT_FLOAT_EQ(after->GetFloat(pAngle), 0.5f) << "angles are not stored";
  before->ResetAll();
  EXPECT_FLOAT_EQ(before->GetFloat(pSize), 75.5f) << "a reset takes the new defaults";
  // A null block is passed as well; the only check is that the call returns.
  LoadParamDefaultsFromRef(&store, "StrokeColorRange", nullptr);
}

// ---- curves ----

CurvePoint Pt(float x, float y, Point2 in = {}, Point2 out = {}, int flags = 0) {
  // Builds a curve point from a position, in and out tangents and flags. The tangents are zero by
  // default.
  return CurvePoint(Point2(x, y), in, out, flags);
}

TEST_F(IniSerializersTest, CurveKeysAndRoundTrip) {
  ICurveCtl ctl;
  ICurve* c = ctl.GetControlCurve(0);
  // Two Bezier points with locked x and non-zero tangents, so the saved out tangent and flags can
  // be checked.
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 1, {}, {0.05f, -1}, kCurvePointLockedX | kCurvePointBezier),
                               Pt(1, 0.1f, {-0.5f, 0.1f}, {}, kCurvePointLockedX | kCurvePointBezier)}));
  // Keys are num and then, for each point N, its position (Npx, Npy), in tangent (Nix, Niy), out
  // tangent (Nox, Noy) and flags (Nf), all behind the prefix.
  SaveCurveToIni(&store, "Preset", c, "size_curve_");
  const std::vector<std::string> names = {"num", "0px", "0py", "0ix", "0iy", "0ox", "0oy", "0f",
                                          "1px", "1py", "1ix", "1iy", "1ox", "1oy", "1f"};
  const auto keys = Keys("Preset");
  ASSERT_EQ(keys.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(keys[i].first, "size_curve_" + names[i]);
  EXPECT_EQ(Value("Preset", "size_curve_num"), "2");
  EXPECT_EQ(Value("Preset", "size_curve_0ox"), "0.050000");
  // Flags are written as a single decimal integer.
  EXPECT_EQ(Value("Preset", "size_curve_1f"), "9");

  // Locked points of the target do not keep the stored positions out.
  ICurveCtl other;
  ICurve* d = other.GetControlCurve(0);
  // The target starts with three locked-x points. The load replaces them with the two stored ones
  // exactly.
  ASSERT_TRUE(d->SetPoints(0, {Pt(0, 0, {}, {}, kCurvePointLockedX), Pt(0.2f, 0, {}, {}, kCurvePointLockedX),
                               Pt(1, 0, {}, {}, kCurvePointLockedX)}));
  EXPECT_EQ(LoadCurveFromIni(&store, "Preset", d, "size_curve_"), 1);
  EXPECT_EQ(d->Points(), c->Points());
  EXPECT_EQ(LoadCurveFromIni(&store, "Preset", d, nullptr), 0) << "the prefix is part of the keys";
}

TEST_F(IniSerializersTest, PeakCurveFromAFileAndItsLookupTable) {
  // A peak through (0,0), (0.5,1) and (1,0) with zero tangents and flags, written key by key
  // without a prefix.
  store.Write("Peak", "num", "3");
  const float xs[] = {0, 0.5f, 1}, ys[] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    char key[kIniTextSize];
    for (const char* k : {"ix", "iy", "ox", "oy"}) {
      FormatText128(key, "%d%s", i, k);
      store.WriteFloat("Peak", key, 0.0f);
    }
    FormatText128(key, "%dpx", i);
    store.WriteFloat("Peak", key, xs[i]);
    FormatText128(key, "%dpy", i);
    store.WriteFloat("Peak", key, ys[i]);
    FormatText128(key, "%df", i);
    store.WriteInt("Peak", key, 0);
  }
  ICurveCtl ctl;
  ICurve* c = ctl.GetControlCurve(0);
  // A null prefix reads the bare keys.
  ASSERT_EQ(LoadCurveFromIni(&store, "Peak", c, nullptr), 1);
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(c->GetValue(0, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(c->GetValue(0, 1.0f), 0.0f);
  // After SetLookupTableSize(128), GetValue with TRUE must stay within 1e-3 of the call without it
  // at 257 points from 0 to 1.
  c->SetLookupTableSize(128);
  for (int i = 0; i <= 256; ++i) {
    const float x = static_cast<float>(i) / 256.0f;
    EXPECT_NEAR(c->GetValue(0, x, TRUE), c->GetValue(0, x), 1e-3f) << x;
  }
}

TEST_F(IniSerializersTest, DamagedCurveSectionsLeaveTheCurveAsItWas) {
  ICurveCtl ctl;
  ICurve* c = ctl.GetControlCurve(0);
  ASSERT_TRUE(c->SetPoints(0, {Pt(0, 0.3f), Pt(0.4f, 0.9f), Pt(1, 0.2f)}));
  SaveCurveToIni(&store, "Good", c, "alpha_curve_");
  const std::vector<CurvePoint> original = c->Points();
  ICurveCtl target;
  ICurve* t = target.GetControlCurve(0);
  const std::vector<CurvePoint> before = t->Points();

  // Each damage either replaces one key's value or, with a null value, drops the key, in a fresh
  // copy of the good section.
  struct Damage {
    const char* key;
    const char* value;  // null: the key is removed
  };
  // A count that is huge, too small for the three points, negative or missing; a missing tangent
  // or flag key; a NaN position; flags that do not parse. Each must make the load return 0 and
  // leave t's points as they were.
  for (const Damage& damage :
       {Damage{"alpha_curve_num", "1000000000"}, Damage{"alpha_curve_num", "1"}, Damage{"alpha_curve_num", "-4"},
        Damage{"alpha_curve_num", nullptr}, Damage{"alpha_curve_2oy", nullptr}, Damage{"alpha_curve_1f", nullptr},
        Damage{"alpha_curve_1px", "nan"}, Damage{"alpha_curve_0f", "x"}}) {
    MemIniHandler copy;
    for (const auto& [k, v] : Keys("Good")) {
      if (k == damage.key && !damage.value) continue;
      copy.Write("Good", k.c_str(), k == damage.key ? damage.value : v.c_str());
    }
    EXPECT_EQ(LoadCurveFromIni(&copy, "Good", t, "alpha_curve_"), 0) << damage.key;
    EXPECT_EQ(t->Points(), before) << damage.key;
  }
  // The undamaged section still loads into t and gives the saved points.
  EXPECT_EQ(LoadCurveFromIni(&store, "Good", t, "alpha_curve_"), 1);
  EXPECT_EQ(t->Points(), original);
}

// ---- the standard coordinates generator ----

TEST_F(IniSerializersTest, CoordinatesGeneratorKeysAndRoundTrip) {
  StdUVGen g;
  // Slot type, mapping, values at time 0, map channel, clip flag and noise-animate flag are set
  // away from their defaults, so each can be traced through the keys.
  g.InitSlotType(kMapSlotEnvironment);
  g.SetCoordMapping(kUVMapScreenEnv);
  g.SetUOffs(0.25f, 0);
  g.SetVScl(3, 0);
  g.SetWAng(1.5f, 0);
  g.SetNoiseLev(4, 0);
  g.SetMapChannel(12);
  g.SetClipFlag(FALSE);
  g.SetFlag(kUVGenNoiseAnimate, 1);
  SaveStdUVToIni(&store, "Preset", &g, "StdUV_");
  // 25 keys in this fixed order. The two noise flags are stored as Noize and NoizeAni.
  const std::vector<std::string> names = {
      "CoordMapping", "UOffs",    "VOffs",           "UScl",      "VScl",      "Ang",      "UAng",     "VAng",
      "WAng",         "Blur",     "BlurOffs",        "NoiseAmt",  "NoiseSize", "NoiseLev", "NoisePhs", "TextureTiling",
      "MapChannel",   "SymFlags", "HideMapBackFlag", "UVWSource", "SlotType",  "Axis",     "ClipFlag", "Noize",
      "NoizeAni"};
  const auto keys = Keys("Preset");
  ASSERT_EQ(keys.size(), 25u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(keys[i].first, "StdUV_" + names[i]);
  EXPECT_EQ(Value("Preset", "StdUV_CoordMapping"), "4");
  EXPECT_EQ(Value("Preset", "StdUV_UOffs"), "0.250000");
  EXPECT_EQ(Value("Preset", "StdUV_Noize"), "0");
  EXPECT_EQ(Value("Preset", "StdUV_NoizeAni"), "1");

  StdUVGen h;
  LoadStdUVFromIni(&store, "Preset", &h, "StdUV_");
  EXPECT_EQ(h.GetSlotType(), kMapSlotEnvironment);
  EXPECT_EQ(h.GetCoordMapping(), kUVMapScreenEnv);
  EXPECT_FLOAT_EQ(h.GetUOffs(0), 0.25f);
  EXPECT_FLOAT_EQ(h.GetVScl(0), 3.0f);
  EXPECT_FLOAT_EQ(h.GetWAng(0), 1.5f);
  EXPECT_EQ(h.GetNoiseLev(0), 4);
  EXPECT_EQ(h.GetMapChannel(), 12);
  EXPECT_EQ(h.GetClipFlag(), 0);
  // Noise itself stays off; only its animate flag was set.
  EXPECT_EQ(h.GetFlag(kUVGenNoise), 0);
  EXPECT_EQ(h.GetFlag(kUVGenNoiseAnimate), 1);
}

TEST_F(IniSerializersTest, CoordinatesGeneratorSkipsMissingAndBadKeysAndClampsTheRest) {
  // On load, channel 500 becomes kMaxMapChannel, an axis of -2 ends at kUVAxisXY, the unparsable
  // UScl leaves 2, an infinite blur gives 1.0, and the missing TextureTiling keeps U and V.
  store.Write("P", "StdUV_MapChannel", "500");
  store.Write("P", "StdUV_Axis", "-2");
  store.Write("P", "StdUV_UScl", "abc");
  store.Write("P", "StdUV_Blur", "inf");
  StdUVGen g;
  g.SetUScl(2, 0);
  // The load runs inside a hold that is accepted as one entry, so a single Undo puts the map
  // channel back to 1, its value before the load.
  theHold.Begin();
  LoadStdUVFromIni(&store, "P", &g, "StdUV_");
  theHold.Accept("Param Change");
  EXPECT_EQ(g.GetMapChannel(), StdUVGen::kMaxMapChannel);
  EXPECT_EQ(g.GetAxis(), kUVAxisXY);
  EXPECT_FLOAT_EQ(g.GetUScl(0), 2.0f);
  EXPECT_FLOAT_EQ(g.GetBlur(0), 1.0f);
  EXPECT_EQ(g.GetTextureTiling(), kUVTileU | kUVTileV) << "a missing key changes nothing";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(g.GetMapChannel(), 1) << "a preset load undoes as one step";
}

}  // namespace
