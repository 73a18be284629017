#pragma once
// A material with one block of every bound control kind, shown in the host's material editor, for the tests of
// parameter maps and the host's user-interface services.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/app/HostCore.h"
#include "host/app/HostPanels.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"
#include "host/win/Module.h"
#include "host/win/Window.h"

namespace uitest {

enum : ParamID { pAmount, pCount, pBlend, pOn, pMode, pTint, pMap, pTarget, pLabel, pFlags };

// Control ids: spinners as (edit, spinner).
enum : int {
  kAmountEdit = 1001,
  kAmountSpin,
  kCountEdit,
  kCountSpin,
  kBlendEdit,
  kBlendSpin,
  kOnCheck,
  kMode0,
  kMode1,
  kMode2,
  kTintSwatch,
  kMapButton,
  kTargetButton,
  kLabelEdit,
  kFlag0,
  kFlag1,
};

HINSTANCE TestModule();

class UiMtl : public Mtl {
 public:
  UiMtl();
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0001); }
  void GetClassName(CStr& s) override { s = "UiMtl"; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return block; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return id == 0 ? block : nullptr; }
  IParamBlock2* block = nullptr;

 protected:
  void SetReference(int, RefTargetHandle target) override { block = static_cast<IParamBlock2*>(target); }
};

class UiMtlDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new UiMtl); }
  const char* ClassName() override { return "UI Test Material"; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0001); }
  const char* Category() override { return ""; }
  HINSTANCE HInstance() override { return TestModule(); }
};

UiMtlDesc& Desc();
ParamBlockDesc2& Block();

// A map the browser can make.
class UiMap : public Texmap {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0002); }
};

class UiMapDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new UiMap); }
  const char* ClassName() override { return "UI Test Map"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0002); }
  const char* Category() override { return ""; }
};

UiMapDesc& MapDesc();

// A core with the two classes, and a material open in the material editor.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  IParamMap2* Map() { return mtl->block->GetMap(0); }
  HWND Control(ParamID id, int tab = 0) { return Map()->GetControl(id, tab); }
  std::string Text(HWND h);
  int Steps() const { return theHold.NumUndoSteps(); }

  ClassDirectory directory;
  HostCore core{directory};
  std::unique_ptr<MtlEditor> editor;
  UiMtl* mtl = nullptr;
  INode* holder = nullptr;  // keeps the material referenced
};

}  // namespace uitest
