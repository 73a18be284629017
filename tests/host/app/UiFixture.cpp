/*
 * Builds the shared pieces behind the UI fixture: a resource module holding the parameters' string
 * table, single descriptors for the test material and map, and one parameter block description
 * that ties each parameter to a control id. Each is a function-local static made on first call, so
 * every caller gets the same object whatever the call order. Block must have run before a UiMtl
 * makes its blocks, which both the constructor and SetUp ensure by calling it first. SetUp then
 * opens a material held by a scene node in the material editor; TearDown undoes those steps in
 * reverse.
 */
#include "UiFixture.h"

#include <iterator>

namespace uitest {

namespace {

// Ids 10 to 19 are the name ids passed to AddParam below; id 20 is given both to the block's
// constructor and to SetRollout, and the tests expect the rollout titled "Test Parameters".
const ResString kStrings[] = {
    {10, "Amount"}, {11, "Count"}, {12, "Blend"}, {13, "On"},     {14, "Mode"},  {15, "Tint"},
    {16, "Map"},    {17, "Target"}, {18, "Label"}, {19, "Flags"}, {20, "Test Parameters"},
};
// Only the string table is filled; the three other resource lists are null with a count of zero.
const ModuleResources kResources{kStrings, std::size(kStrings), nullptr, 0, nullptr, 0, nullptr, 0};

}  // namespace

HINSTANCE TestModule() {
  // Registered on first use only; later calls return the same handle.
  static HINSTANCE module = RegisterModule("ui-test", &kResources);
  return module;
}

UiMtlDesc& Desc() {
  static UiMtlDesc desc;
  return desc;
}

UiMapDesc& MapDesc() {
  static UiMapDesc desc;
  return desc;
}

ParamBlockDesc2& Block() {
  static ParamBlockDesc2* d = [] {
    // Template 300 is not in the module: the map lays the panel out from the block.
    auto* b = new ParamBlockDesc2(0, "params", 20, &Desc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
    b->SetRollout(300, 20);
    // Amount is a float from 0 to 100, default 10, with a spinner step of 0.5; its edit and
    // spinner ids are the consecutive pair from the header.
    b->AddParam(pAmount, "amount", TYPE_FLOAT, P_ANIMATABLE, 10)
        .Default(10.0f)
        .Range(0.0f, 100.0f)
        .Spinner(SpinnerKind::Float, kAmountEdit, kAmountSpin, 0.5f);
    b->AddParam(pCount, "count", TYPE_INT, 0, 11).Default(3).Range(0, 10).Spinner(SpinnerKind::Int, kCountEdit,
                                                                                   kCountSpin, 1.0f);
    // The script test sets this spinner to 50 and reads back 0.5, so the fraction is shown as a
    // percent.
    b->AddParam(pBlend, "blend", TYPE_PCNT_FRAC, 0, 12)
        .Default(0.25f)
        .Range(0.0f, 1.0f)
        .Spinner(SpinnerKind::Float, kBlendEdit, kBlendSpin, 0.1f);
    b->AddParam(pOn, "on", TYPE_BOOL, 0, 13).Default(false).CheckBox(kOnCheck);
    b->AddParam(pMode, "mode", TYPE_INT, 0, 14).Default(0).RadioButtons({kMode0, kMode1, kMode2});
    b->AddParam(pTint, "tint", TYPE_RGBA, P_ANIMATABLE, 15).Default(Color(1.0f, 0.5f, 0.0f)).ColorSwatch(kTintSwatch);
    b->AddParam(pMap, "map", TYPE_TEXMAP, 0, 16).Button(ParamControl::MapButton, kMapButton);
    b->AddParam(pTarget, "target", TYPE_INODE, 0, 17).Button(ParamControl::NodeButton, kTargetButton);
    b->AddParam(pLabel, "label", TYPE_STRING, 0, 18).Default("first").EditBox(kLabelEdit);
    // CheckBox is given kFlag0; controlIds is then set to both ids, so entry 1 is bound to kFlag1,
    // which the scroll test clicks and reads back as index 1.
    ParamDef& flags = b->AddParam(pFlags, "flags", TYPE_BOOL_TAB, 0, 19).TableSize(2).Default(false).CheckBox(kFlag0);
    flags.controlIds = {kFlag0, kFlag1};
    // Attaching the description to the material's descriptor is what lets MakeAutoParamBlocks in
    // UiMtl's constructor build this block.
    Desc().AddParamBlockDesc(b);
    return b;
  }();
  return *d;
}

UiMtl::UiMtl() {
  // Block comes first so the description is attached before the descriptor makes the blocks.
  Block();
  Desc().MakeAutoParamBlocks(this);
}

void UiTest::SetUp() {
  Block();
  directory.Register(&Desc());
  directory.Register(&MapDesc());
  // The core becomes the global interface before the material, node and editor are made; TearDown
  // removes it last.
  SetCOREInterface(&core);
  // Clears undo history so Steps counts from zero in each test.
  theHold.Reset();
  mtl = new UiMtl;
  holder = core.AddNode("holder", nullptr);
  holder->SetMtl(mtl);
  editor = std::make_unique<MtlEditor>(core, directory, core.GetMAXHWnd());
  ASSERT_TRUE(editor->Open(mtl));
  // Map reads mtl->block, so this also checks that the editor built the parameter map for block 0.
  ASSERT_NE(Map(), nullptr);
  // Lets the editor's windows handle their pending messages before the test acts on them.
  PumpMessages();
}

void UiTest::TearDown() {
  // The editor is destroyed first, while the scene and core it was given still exist.
  editor.reset();
  core.ClearPickMode();
  core.GetScene().Reset();
  theHold.Reset();
  SetCOREInterface(nullptr);
}

std::string UiTest::Text(HWND h) {
  char buf[256] = "";
  // Text longer than 255 characters is cut to fit the buffer.
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

}  // namespace uitest
