#pragma once
// Kvo3MtlGradDlgProc: the procedure of the toon material's "Gradations" rollout (block "grad"). It hosts the
// gradation control in the rollout's frame, offers named gradation presets (the store "korvo3_preset_gradation.txt"),
// "Make Default" (the "Default" section of "korvo3_gradation.ini", which new and reset toon materials receive), and
// Copy and Paste of the zone positions between gradations of any materials.
//
// Paste of a different zone count asks how to fit the table: add or delete zones on the right or on the left. The
// dialog opens with the option last confirmed in any gradation rollout.
//
// The clipboard, the remembered option and the list of open rollouts are library statics shared by every rollout.
// User-interface thread only.

#include <vector>

#include "core/LibStatic.h"
#include "core/ui/PresetDlgProc.h"
#include "host/sdk/Interface.h"
#include "material/GradCtrl.h"

class IMtlParams;
class Kvo3Mtl;

// One copied zone position.
struct ZonePositionRecord {
  float posMin = 0.0f;  // percent
  float posMax = 0.0f;
  int ID = 1;  // 1 to 8
};

// What the zone-count dialog (dialog 119) shows.
struct ZoneCountDlgData {
  const char* title;
  const char* firstOption;
  const char* secondOption;
  int currentCount;
  int newCount;
};

// The dialog's procedure: ends with 0 for the first option, 1 for the second, -1 when cancelled.
INT_PTR ZoneCountDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

class Kvo3MtlGradDlgProc : public PresetDlgProc {
 public:
  // Tells the rollout's control when the host's time changes: zone colours may be animated.
  class GradTimeChangeCallback : public TimeChangeCallback {
   public:
    explicit GradTimeChangeCallback(Kvo3MtlGradDlgProc* p) : proc(p) {}
    void TimeChanged(TimeValue t) override;
    Kvo3MtlGradDlgProc* proc;
  };

  // imp: the material editor, told whenever an edit of the control ends.
  Kvo3MtlGradDlgProc(Kvo3Mtl* material, IMtlParams* imp);
  ~Kvo3MtlGradDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override;

  // The zone positions and IDs (at time 0) into the clipboard; an empty zone entry leaves the clipboard empty.
  void Copy() override;
  // The clipboard's positions and IDs onto the material's zones, one undo step "Zone Change"; a different zone
  // count asks how to fit it (new zones get a colour ramp). An empty clipboard only beeps.
  void Paste(TimeValue t, IParamMap2* map) override;
  // The material's gradation becomes the store's only section "Default", and the file is rewritten.
  void MakeDefault() override;
  void LoadPreset(const char* name) override;
  void SavePreset(const char* name) override;

  Kvo3Mtl* Material() const { return material; }
  GradCtrl& Control() { return control; }
  HWND RollupWindow() const { return rollupWindow; }
  // The material was deleted: the rollout and its control forget it.
  void MaterialDeleted();

 private:
  HWND rollupWindow = nullptr;
  Kvo3Mtl* material = nullptr;
  GradCtrl control;
  GradTimeChangeCallback timeCallback{this};
};

// The shared clipboard of zone positions and the option last confirmed in the zone-count dialog (0 first, 1
// second); both live until the library is unloaded and are never saved.
std::vector<ZonePositionRecord>& ZonePositionClipboard();
int& LastZoneCountOption();

// Builds the clipboard, the remembered option and the list of open rollouts, and installs the material's link to
// its gradation editors (one step of the library's start-up).
void ConstructGradationEditorStatics();
