/*
 * Builds an in-memory resource module holding four rollout templates and their titles, defines
 * four parameter blocks on a test texture map class, and sets up a fixture that opens such a map
 * in the material editor. DefineBlocks must run before any map is built, because the constructor
 * asks the class descriptor to make the blocks; its function-local static turns every later call
 * into a no-op. CreateParamDlg picks a user procedure for each rollout by its block ID. SetUp
 * points the globals at a fresh defaults file and preset store, and TearDown clears them and
 * deletes both files so each test starts from empty settings.
 */
#include "tests/core/ui/RolloutFixture.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Interface.h"
#include "host/sdk/ParamDlg.h"
#include "host/win/Windows.h"
#include "resources/RolloutLayouts.h"
#include "tests/core/TestEnvironment.h"

namespace rollouttest {

namespace {

// Template IDs run on from 9001 in this order, and Dialogs lists its entries in the same order.
enum : int {
  kBasicTemplate = 9001,
  kColorModTemplate,
  kDampSizeTemplate,
  kDampAlphaTemplate,
};
// kParamName serves as the local name of every block and parameter defined below.
enum : int { kBasicTitle = 9101, kColorModTitle, kDampSizeTitle, kDampAlphaTitle, kParamName };

const ResString kStrings[] = {
    {kBasicTitle, "Presets and Amount"}, {kColorModTitle, "Color Range"}, {kDampSizeTitle, "Size Reduction"},
    {kDampAlphaTitle, "Alpha Reduction"}, {kParamName, "PARAM"},
};

using rollout_layout::kChild;
using rollout_layout::kEdit;
using rollout_layout::kLabel;
using rollout_layout::kPush;

// The preset rollout: the shared preset row, one spinner, and the three buttons the base turns into calls.
const ResDialogItem kBasicOwnItems[] = {
    {IDC_STATIC, "STATIC", kLabel, 6, 23, 40, 8, "Amount"},
    {kAmountEdit, kCustEditClass, kEdit, 62, 22, 34, 10, ""},
    {kAmountSpin, kSpinnerClass, kChild, 97, 22, 7, 10, ""},
    {IDC_MAKE_DEFAULT, "BUTTON", kPush, 6, 38, 69, 12, "Make Default"},
    {IDC_COPY, "BUTTON", kPush, 111, 38, 48, 12, "Copy"},
    {IDC_PASTE, "BUTTON", kPush, 163, 38, 48, 12, "Paste"},
};

// Gives a's items followed by b's, so the shared row comes first and keeps the positions the
// shared layouts give it.
template <std::size_t A, std::size_t B>
std::vector<ResDialogItem> Join(const ResDialogItem (&a)[A], const ResDialogItem (&b)[B]) {
  std::vector<ResDialogItem> v(std::begin(a), std::end(a));
  v.insert(v.end(), std::begin(b), std::end(b));
  return v;
}

// Kept static because the dialog table stores only data() and size(); the vector has to outlive
// every use of that pointer.
const std::vector<ResDialogItem>& BasicItems() {
  static const std::vector<ResDialogItem> items = Join(kPresetRowItems, kBasicOwnItems);
  return items;
}
// Both reduction templates point at this one list, so the size and alpha rollouts carry the same
// control IDs.
const std::vector<ResDialogItem>& DampItems() {
  static const std::vector<ResDialogItem> items = Join(kDampCurvePanelItems, kDampCurveRandomItems);
  return items;
}

// The array is static for the same reason. TestModule passes its count as the literal 4, so adding
// a template means changing both places.
const ResDialog* Dialogs() {
  static const ResDialog dialogs[] = {
      {kBasicTemplate, kRolloutStyle, 0, 0, kRolloutWidth, 54, "", BasicItems().data(), BasicItems().size()},
      {kColorModTemplate, kRolloutStyle, 0, 0, kRolloutWidth, kColorRangePanelHeight, "", kColorRangePanelItems,
       std::size(kColorRangePanelItems)},
      {kDampSizeTemplate, kRolloutStyle, 0, 0, kRolloutWidth, kDampCurvePanelHeight, "", DampItems().data(),
       DampItems().size()},
      {kDampAlphaTemplate, kRolloutStyle, 0, 0, kRolloutWidth, kDampCurvePanelHeight, "", DampItems().data(),
       DampItems().size()},
  };
  return dialogs;
}

class RolloutTestDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  // The cast fixes the ReferenceTarget base as the pointer carried in the void*.
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new RolloutTestMap); }
  const char* ClassName() override { return "Rollout Test Map"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0B01); }
  const char* Category() override { return ""; }
  HINSTANCE HInstance() override { return TestModule(); }
};

// The block descriptors live as long as the process, as the plug-in's own do.
ParamBlockDesc2* gBlockDescs[4] = {};

// The block ID is used three ways: as the block's reference index, as the slot in gBlockDescs, and
// through the template and title it is given. It must therefore lie in 0..3.
ParamBlockDesc2* NewBlock(BlockID id, const char* name, int dialog, int title) {
  auto* b = new ParamBlockDesc2(id, name, kParamName, &Desc(), P_AUTO_CONSTRUCT | P_AUTO_UI, id);
  gBlockDescs[id] = b;
  b->SetRollout(dialog, title);
  return b;
}

void DefineBlocks() {
  // The lambda runs once per process, on the first call, so the descriptor never gets the same
  // blocks added twice.
  static const bool defined = [] {
    ParamBlockDesc2* basic = NewBlock(kBasicBlock, "basic", kBasicTemplate, kBasicTitle);
    basic->AddParam(pAmount, "amount", TYPE_FLOAT, P_ANIMATABLE, kParamName)
        .Default(50.0f)
        .Range(0.0f, 100.0f)
        .Spinner(SpinnerKind::Float, kAmountEdit, kAmountSpin, 0.5f);
    basic->AddParam(pColor, "color", TYPE_RGBA, P_ANIMATABLE, kParamName).Default(Color(0.8f, 0.2f, 0.2f));
    ParamBlockDesc2* mod = NewBlock(kColorModBlock, "color_mod", kColorModTemplate, kColorModTitle);
    mod->AddParam(pColorModType, "colorModType", TYPE_INT, 0, kParamName).Default(0).Range(0, 1);
    // Edit and spinner IDs for R, G and B. The loop adds i to pColorModR, which relies on the R, G
    // and B IDs being consecutive (1, 2, 3).
    const int ids[3][2] = {{IDC_COLOR_RANGE_EDIT0, IDC_COLOR_RANGE_SPIN0},
                           {IDC_COLOR_RANGE_EDIT1, IDC_COLOR_RANGE_SPIN1},
                           {IDC_COLOR_RANGE_EDIT2, IDC_COLOR_RANGE_SPIN2}};
    const char* names[3] = {"colorModR", "colorModG", "colorModB"};
    for (int i = 0; i < 3; ++i) {
      mod->AddParam(static_cast<ParamID>(pColorModR + i), names[i], TYPE_FLOAT, P_ANIMATABLE, kParamName)
          .Default(0.0f)
          .Range(0.0f, 100.0f)
          .Spinner(SpinnerKind::Float, ids[i][0], ids[i][1], 0.1f);
    }
    Desc().AddParamBlockDesc(basic);
    Desc().AddParamBlockDesc(mod);
    // Both reduction blocks use the same parameter and control IDs; only their names and templates
    // differ.
    for (BlockID id : {kDampSizeBlock, kDampAlphaBlock}) {
      ParamBlockDesc2* damp = id == kDampSizeBlock ? NewBlock(id, "damp_size", kDampSizeTemplate, kDampSizeTitle)
                                                   : NewBlock(id, "damp_alpha", kDampAlphaTemplate, kDampAlphaTitle);
      damp->AddParam(pDampEnable, id == kDampSizeBlock ? "dampSizeEnable" : "dampAlphaEnable", TYPE_BOOL,
                     P_ANIMATABLE, kParamName)
          .Default(true)
          .CheckBox(IDC_DAMP_ENABLE);
      damp->AddParam(pDampRandom, id == kDampSizeBlock ? "dampSizeRandom" : "dampAlphaRandom", TYPE_FLOAT,
                     P_ANIMATABLE, kParamName)
          .Default(0.0f)
          .Range(0.0f, 100.0f)
          .Spinner(SpinnerKind::Float, 1020, 1021, 0.1f);
      Desc().AddParamBlockDesc(damp);
    }
    return true;
  }();
  (void)defined;
}

// gDefaults owns its handler. gPresets only borrows the fixture's presets_ and is cleared before
// that is freed.
std::unique_ptr<IniHandler> gDefaults;
MemIniHandler* gPresets = nullptr;

}  // namespace

HINSTANCE TestModule() {
  // Strings and the four dialogs, with both remaining tables empty. Registration happens on the
  // first call, and later calls return the same module.
  static const ModuleResources resources{kStrings, std::size(kStrings), Dialogs(), 4, nullptr, 0, nullptr, 0};
  static HINSTANCE module = RegisterModule("rollout-test", &resources);
  return module;
}

ClassDesc2& Desc() {
  static RolloutTestDesc desc;
  return desc;
}

IniHandler* TestDefaults() { return gDefaults.get(); }
MemIniHandler* TestPresets() { return gPresets; }
void SetTestPresets(MemIniHandler* store) { gPresets = store; }

CurveCapConfig SizeConfig() {
  return {kClipboardStrokeDampSize, {5, 4, 7}, kSizeCurveRef, kDampSizeBlock, "TestDampSizeCurve", "TestDampSize"};
}
CurveCapConfig AlphaConfig() {
  return {7, {5, 4, 6}, kAlphaCurveRef, kDampAlphaBlock, "TestDampAlphaCurve", "TestDampAlpha"};
}
// The brush configurations reuse this map's curve references and reduction blocks but pass no
// names.
CurveCapConfig BrushSizeConfig() { return {4, {7, 6, 5}, kSizeCurveRef, kDampSizeBlock, nullptr, nullptr}; }
CurveCapConfig BrushAlphaConfig() { return {5, {7, 6, 4}, kAlphaCurveRef, kDampAlphaBlock, nullptr, nullptr}; }

// ---- the map ----

RolloutTestMap::RolloutTestMap() {
  // Blocks must exist in the descriptor before MakeAutoParamBlocks fills references 0..3 with
  // them.
  DefineBlocks();
  Desc().MakeAutoParamBlocks(this);
  // The hold stays suspended for the scope while the two curve controls are made.
  HoldSuspendedScope noUndo;
  for (int ref : {kSizeCurveRef, kAlphaCurveRef}) {
    auto* curve = static_cast<ICurveCtl*>(GetCOREInterface()->CreateInstance(REF_MAKER_CLASS_ID,
                                                                              CURVE_CONTROL_CLASS_ID));
    // Goes through SetReference, so the curves land in refs_[4] and refs_[5].
    ReplaceReference(ref, curve);
  }
}

RolloutTestMap::~RolloutTestMap() { DeleteAllRefs(); }

Class_ID RolloutTestMap::ClassID() { return Desc().ClassID(); }

// Any index outside 0..5 gives nullptr rather than reading past refs_.
RefTargetHandle RolloutTestMap::GetReference(int i) { return i >= 0 && i < kNumRefs ? refs_[i] : nullptr; }

void RolloutTestMap::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < kNumRefs) refs_[i] = target;
}

IParamBlock2* RolloutTestMap::GetParamBlockByID(BlockID id) {
  // Only references below kSizeCurveRef hold blocks, since each block sits at the reference equal
  // to its ID.
  return id >= 0 && id < kSizeCurveRef ? static_cast<IParamBlock2*>(refs_[id]) : nullptr;
}

ParamDlg* RolloutTestMap::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  // Gives nullptr when no dialog is made; otherwise there is one map per auto-UI block, each of
  // which gets its procedure below.
  IAutoMParamDlg* dlg = Desc().CreateParamDlgs(hwMtlEdit, imp, this);
  if (!dlg) return nullptr;
  for (int i = 0; i < dlg->NumMaps(); ++i) {
    IParamMap2* m = dlg->GetMap(i);
    // The default case serves kDampAlphaBlock and also any other ID.
    switch (m->GetParamBlock()->ID()) {
      case kBasicBlock:
        m->SetUserDlgProc(new TestPresetProc(this));
        break;
      case kColorModBlock:
        m->SetUserDlgProc(new TestColorModProc(this));
        break;
      case kDampSizeBlock:
        m->SetUserDlgProc(new TestDampProc(this, SizeConfig()));
        break;
      default:
        m->SetUserDlgProc(new TestDampProc(this, AlphaConfig()));
        break;
    }
  }
  return dlg;
}

// ---- the procedures ----

void TestPresetProc::SavePreset(const char* name) { SaveParamBlockToIni(presetStore, name, map->Block(kBasicBlock)); }

void TestPresetProc::LoadPreset(const char* name) {
  // Begin and Accept wrap the load so that one preset load counts as a single undo step named
  // "Param Change".
  theHold.Begin();
  LoadParamBlockFromIni(presetStore, name, map->Block(kBasicBlock));
  theHold.Accept("Param Change");
}

Color TestColorModProc::GetColor(TimeValue t) { return Map()->Block(kBasicBlock)->GetColor(pColor, t); }

Point3 TestColorModProc::GetRange(TimeValue t) {
  IParamBlock2* pb = Map()->Block(kColorModBlock);
  // Stored values run from 0 to 100 and are scaled to 0..1; for example, 50, 20, 100 gives (0.5,
  // 0.2, 1.0).
  return Point3(pb->GetFloat(pColorModR, t), pb->GetFloat(pColorModG, t), pb->GetFloat(pColorModB, t)) * 0.01f;
}

int TestColorModProc::GetMode(TimeValue t) { return Map()->Block(kColorModBlock)->GetInt(pColorModType, t); }

void TestColorModProc::SetMode(int mode, TimeValue t) { Map()->Block(kColorModBlock)->SetValue(pColorModType, t, mode); }

// Checks Map() for null here, unlike the other getters, so that a procedure without an owner
// yields nullptr.
IParamBlock2* TestColorModProc::GetParamBlock() { return Map() ? Map()->Block(kColorModBlock) : nullptr; }

// ---- the fixture ----

void RolloutTest::SetUp() {
  DefineBlocks();
  // Clears undo steps left by an earlier test so Steps() counts from zero.
  theHold.Reset();
  Core().SetQuietMode(false);
  gDefaults = std::make_unique<IniHandler>(GetSettingsFolder(), "/rollout_test.ini");
  presets_ = std::make_unique<MemIniHandler>(GetSettingsFolder(), "/rollout_test_presets.txt");
  // Reads any file already at that path into the in-memory store.
  presets_->LoadFile(presets_->GetPath());
  // Set before Show, because each TestPresetProc takes TestPresets() in its constructor.
  gPresets = presets_.get();
  keeper_ = std::make_unique<ReferenceHolder>();
  editor = std::make_unique<MtlEditor>(*GetCOREInterface(), TestClassDirectory(), GetCOREInterface()->GetMAXHWnd());
  map = NewMap();
  Show(map);
}

void RolloutTest::TearDown() {
  // The editor closes first and queued messages are handled while the maps still live; only then
  // does the keeper release them. gPresets is cleared before presets_ is freed.
  editor.reset();
  PumpMessages();
  theHold.Reset();
  keeper_.reset();
  gPresets = nullptr;
  presets_.reset();
  // Both files are removed so the next test does not load this test's defaults or presets.
  for (const char* file : {"/rollout_test_presets.txt", "/rollout_test.ini"}) {
    std::remove((std::string(GetSettingsFolder()) + file).c_str());
  }
  gDefaults.reset();
  SetMessageBoxHook(nullptr);
  ClearMessageBoxLog();
}

RolloutTestMap* RolloutTest::NewMap() {
  auto* m = new RolloutTestMap;
  // Maps a test deleted are gone from the keeper already.
  Tab<ReferenceTarget*> all;
  // Skips empty slots, then appends the new map, so the holder keeps every live map until
  // TearDown.
  for (int i = 0; i < keeper_->NumRefs(); ++i) {
    if (ReferenceTarget* t = keeper_->GetReference(i)) all.Append(1, &t);
  }
  ReferenceTarget* added = m;
  all.Append(1, &added);
  keeper_->SetFromTab(all);
  return m;
}

void RolloutTest::Show(RolloutTestMap* m) {
  // A failed open ends Show at once, without pumping messages.
  ASSERT_TRUE(editor->Open(m));
  PumpMessages();
}

}  // namespace rollouttest
