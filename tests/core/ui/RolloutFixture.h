#pragma once
// A map whose rollouts use the shared rollout bases, laid out as the plug-in's classes lay theirs out: a preset
// rollout over its basic block, a "Color Range" rollout, and size and alpha reduction rollouts over two blocks
// and two curve controls (the stroke texture's reference layout). Its rollouts open in the host's material editor.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ini/IniHandler.h"
#include "core/ini/MemIniHandler.h"
#include "core/ui/ColorModDlgProc.h"
#include "core/ui/CurveCapDlgProc.h"
#include "core/ui/CurveClipboard.h"
#include "core/ui/PresetDlgProc.h"
#include "core/util/ReferenceHolder.h"
#include "host/app/HostCore.h"
#include "host/app/HostPanels.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/Texmap.h"
#include "resources/resource.h"

namespace rollouttest {

// Blocks, at references of the same numbers; the curve controls follow.
enum : BlockID { kBasicBlock = 0, kColorModBlock = 1, kDampSizeBlock = 2, kDampAlphaBlock = 3 };
enum : int { kSizeCurveRef = 4, kAlphaCurveRef = 5, kNumRefs = 6 };
enum : ParamID { pAmount = 0, pColor = 1 };
enum : ParamID { pColorModType = 0, pColorModR = 1, pColorModG = 2, pColorModB = 3 };
enum : ParamID { pDampEnable = 0, pDampRandom = 1 };
constexpr int kAmountEdit = 2001, kAmountSpin = 2002;

HINSTANCE TestModule();
// The defaults file of the class ("rollout_test.ini" in the settings folder) and its preset store
// ("rollout_test_presets.txt"), which the fixture makes and drops.
IniHandler* TestDefaults();
MemIniHandler* TestPresets();
void SetTestPresets(MemIniHandler* store);

class RolloutTestMap : public Texmap {
 public:
  RolloutTestMap();
  ~RolloutTestMap() override;
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = "RolloutTestMap"; }
  int NumRefs() override { return kNumRefs; }
  RefTargetHandle GetReference(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

  IParamBlock2* Block(BlockID id) { return GetParamBlockByID(id); }
  ICurveCtl* Curve(int ref) { return static_cast<ICurveCtl*>(GetReference(ref)); }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  RefTargetHandle refs_[kNumRefs] = {};
};

ClassDesc2& Desc();

// The preset rollout's procedure: a preset is the basic block's values.
class TestPresetProc : public PresetDlgProc {
 public:
  explicit TestPresetProc(RolloutTestMap* m) : map(m) { presetStore = TestPresets(); }
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override { map = static_cast<RolloutTestMap*>(m); }
  void SavePreset(const char* name) override;
  void LoadPreset(const char* name) override;
  RolloutTestMap* map;
};

class TestColorModProc : public ColorModDlgProc {
 public:
  explicit TestColorModProc(RolloutTestMap* m) : ColorModDlgProc(m) {}
  Color GetColor(TimeValue t) override;
  Point3 GetRange(TimeValue t) override;
  int GetMode(TimeValue t) override;
  void SetMode(int mode, TimeValue t) override;
  IParamBlock2* GetParamBlock() override;
  const char* GetIniSection() override { return "TestColorRange"; }
  IniHandler* GetIniHandler() override { return TestDefaults(); }

 private:
  RolloutTestMap* Map() { return static_cast<RolloutTestMap*>(GetOwner()); }
};

class TestDampProc : public CurveCapDlgProc {
 public:
  using CurveCapDlgProc::CurveCapDlgProc;
  IniHandler* GetIniHandler() override { return TestDefaults(); }
};

// The four reduction rollouts' settings: the stroke texture's size and alpha (types 6 and 7) and the brush
// detail's (4 and 5), all over this map's references.
CurveCapConfig SizeConfig();
CurveCapConfig AlphaConfig();
CurveCapConfig BrushSizeConfig();
CurveCapConfig BrushAlphaConfig();

// A test map shown in the material editor, with a settings folder of its own for the defaults and presets.
class RolloutTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new map, kept alive by the fixture until it ends.
  RolloutTestMap* NewMap();
  // Shows the map's rollouts in the editor (in place of what it showed).
  void Show(RolloutTestMap* m);
  IParamMap2* MapOf(RolloutTestMap* m, BlockID id) { return m->Block(id)->GetMap(0); }
  HWND Dialog(RolloutTestMap* m, BlockID id) { return MapOf(m, id)->GetHWnd(); }
  HWND Item(RolloutTestMap* m, BlockID id, int control) { return GetDlgItem(Dialog(m, id), control); }
  int Steps() const { return theHold.NumUndoSteps(); }
  HostCore& Core() { return *static_cast<HostCore*>(GetCOREInterface7()); }

  std::unique_ptr<MtlEditor> editor;
  RolloutTestMap* map = nullptr;

 private:
  std::unique_ptr<MemIniHandler> presets_;
  std::unique_ptr<ReferenceHolder> keeper_;
};

}  // namespace rollouttest
