#pragma once
// The brush and brush-detail rollouts opened standalone in a rollup column, as the brush editor window and the
// line-set rollouts open them: the brush rollout on the brush's block (map 0, or 1 inside a line set) and the six
// detail rollouts on the detail's blocks (map 0). The fixture keeps every object it makes alive until it ends,
// empties the preset stores and the defaults file, and scripts the host's map browser.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "core/ui/CurveClipboard.h"
#include "core/util/ReferenceHolder.h"
#include "host/app/HostCore.h"
#include "host/app/HostPanels.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/ParamDlg.h"
#include "host/win/UserInput.h"
#include "host/win/Window.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lineui/brush/Kvo3BrushDetailDlgProcs.h"
#include "lineui/brush/Kvo3BrushDlgProc.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"

namespace brushrollouttest {

using D = Kvo3BrushDetail;
using B = Kvo3Brush;

class ColumnHost : public IRollupHost {
 public:
  ColumnHost() : column("Brush rollouts", GetCOREInterface()->GetMAXHWnd(), 360, 720) {}
  HWND GetRollupWindow() override { return column.Rollup(); }
  TimeValue GetTime() override { return GetCOREInterfaceTime(); }
  RollupColumn column;
};

inline std::string BrushIniPath() {
  return std::string(GetSettingsFolder()) + "/korvo3_brush.ini";
}

// Keeps the detail descriptors' defaults and puts them back, so a case that makes defaults leaves none behind.
class DetailDefaultsGuard {
 public:
  DetailDefaultsGuard() {
    for (int b = 0; b < D::kNumBlocks; ++b) {
      ParamBlockDesc2* d = theKvo3BrushDetailBlockDescs[b].get();
      for (int i = 0; i < d->Count(); ++i) saved_[b].push_back(d->GetParamDefByIndex(i)->def);
    }
  }
  ~DetailDefaultsGuard() { PutBack(); }
  // As the library finds them when it starts again: compiled defaults, then the defaults file.
  void Restart() {
    PutBack();
    LoadBrushDetailIniDefaults();
  }

 private:
  void PutBack() {
    for (int b = 0; b < D::kNumBlocks; ++b) {
      ParamBlockDesc2* d = theKvo3BrushDetailBlockDescs[b].get();
      for (int i = 0; i < d->Count(); ++i) {
        d->GetParamDefByIndex(i)->SetDefaults(saved_[b][static_cast<std::size_t>(i)]);
      }
    }
  }
  std::vector<PB2Value> saved_[D::kNumBlocks];
};

class BrushRolloutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCustomControls();
    RemoveIni();
    lineBrushPresetIni->Clear();
    lineStrokePresetIni->Clear();
    CopyToCurveClipboard(kClipboardEmpty, nullptr, nullptr);
    host = std::make_unique<ColumnHost>();
  }
  void TearDown() override {
    Core().SetBrowseUser(nullptr);
    for (auto it = maps.rbegin(); it != maps.rend(); ++it) DestroyParamMap2(*it);
    maps.clear();
    host.reset();
    PumpMessages();
    theHold.Reset();
    CopyToCurveClipboard(kClipboardEmpty, nullptr, nullptr);
    keep.clear();
    lineBrushPresetIni->Clear();
    lineStrokePresetIni->Clear();
    RemoveIni();
  }
  static void RemoveIni() {
    std::error_code ec;
    std::filesystem::remove(BrushIniPath(), ec);
  }
  static HostCore& Core() { return *static_cast<HostCore*>(GetCOREInterface7()); }

  template <class T>
  T* Keep(T* made) {
    keep.emplace_back(std::make_unique<ReferenceHolder>())->SetSingle(made);
    return made;
  }
  Kvo3Brush* NewBrush() {
    return Keep(static_cast<Kvo3Brush*>(static_cast<ReferenceTarget*>(theKvo3BrushDesc->Create(FALSE))));
  }
  Kvo3BrushDetail* NewDetail() {
    return Keep(static_cast<Kvo3BrushDetail*>(static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE))));
  }

  IParamMap2* Track(IParamMap2* map) {
    EXPECT_NE(map, nullptr);
    if (map) maps.push_back(map);
    PumpMessages();
    return map;
  }
  // The brush rollout of the editor window.
  IParamMap2* OpenBrush(Kvo3Brush* brush) {
    return Track(CreateParamMap2InRollup(brush->GetParamBlock(0), host.get(), GetLibInstance(), IDD_KVO3BRUSH,
                                         LoadResText(IDS_KVO3BRUSH_CLASS_NAME).data(), 0, new Kvo3BrushDlgProc(brush),
                                         nullptr, ROLLUP_CAT_STANDARD, B::kEditorMapId));
  }
  // The six detail rollouts, in block order.
  void OpenDetail(Kvo3BrushDetail* detail) {
    for (int b = 0; b < D::kNumBlocks; ++b) {
      IParamBlock2* pb = detail->GetParamBlock(b);
      const ParamBlockDesc2* d = pb->GetDesc();
      Track(CreateParamMap2InRollup(
          pb, host.get(), GetLibInstance(), d->dlgTemplate, LoadResText(static_cast<UINT>(d->title)).data(), 0,
          NewBrushDetailDlgProc(detail, static_cast<BlockID>(b)), nullptr, ROLLUP_CAT_STANDARD, 0));
    }
  }
  void Close(IParamMap2* map) {
    std::erase(maps, map);
    DestroyParamMap2(map);
    PumpMessages();
  }
  // Scrolls the column so that the dialog is in view, as a user must before clicking in it.
  void ScrollTo(HWND dialog) {
    IRollupWindow* r = GetIRollup(host->column.Rollup());
    ASSERT_NE(r, nullptr);
    const int panel = r->GetPanelIndex(dialog);
    ASSERT_GE(panel, 0);
    RECT p{}, top{};
    GetWindowRect(r->GetPanelWindow(panel), &p);
    GetWindowRect(host->column.Rollup(), &top);
    r->SetScrollPos(r->GetScrollPos() + (p.top - top.top));
    ReleaseIRollup(r);
    PumpMessages();
  }

  static HWND DetailDialog(Kvo3BrushDetail* d, BlockID b) { return d->GetParamBlock(b)->GetMap(0)->GetHWnd(); }
  static IParamMap2* DetailMap(Kvo3BrushDetail* d, BlockID b) { return d->GetParamBlock(b)->GetMap(0); }
  // Whether the control of a parameter of the detail's rollout is enabled.
  static bool ParamEnabled(Kvo3BrushDetail* d, BlockID b, ParamID id) {
    return IsWindowEnabled(DetailMap(d, b)->GetControl(id)) != 0;
  }
  static int Steps() { return theHold.NumUndoSteps(); }

  std::unique_ptr<ColumnHost> host;
  std::vector<IParamMap2*> maps;
  std::vector<std::unique_ptr<ReferenceHolder>> keep;
};

}  // namespace brushrollouttest
