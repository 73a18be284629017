// The standard coordinates generator's rollout in the material editor: "Texture" or "Environ" slot, the mapping
// list of that slot, offsets, tilings, the W angle and the blur. Every edit is one undo step; the rollout reads the
// generator again on ReloadDialog and when it is shown another generator.

#include <cmath>
#include <iterator>

#include "host/sdk/CustCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/StdUVGen.h"
#include "host/win/ComboBox.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/Windows.h"

namespace {

// Builds the generator's rollout from an in-memory dialog template. The dialog procedure finds its
// StdUVGenDlg through the window's DWLP_USER slot, which is set on WM_INITDIALOG and cleared on
// WM_DESTROY and in the destructor. The dialog keeps an animation handle rather than a generator
// pointer, so each message looks the generator up again and stops once it is gone. ReloadDialog
// copies settings into the controls under the loading_ guard, and Message turns control
// notifications into setter calls wrapped by Edit.
enum : int {
  kTexture = 2001,
  kEnviron,
  kMapping,
  kOffU = 2010, kOffUSpin, kOffV, kOffVSpin,
  kTileU, kTileUSpin, kTileV, kTileVSpin,
  kAngW, kAngWSpin, kBlur, kBlurSpin,
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLabel = kChild | SS_LEFT | SS_NOPREFIX;
constexpr DWORD kEdit = kChild | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;

const ResDialogItem kItems[] = {
    {kTexture, "BUTTON", kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 6, 5, 44, 10, "Texture"},
    {kEnviron, "BUTTON", kChild | BS_AUTORADIOBUTTON, 6, 17, 44, 10, "Environ"},
    {-1, "STATIC", kLabel, 56, 11, 30, 8, "Mapping:"},
    {kMapping, "COMBOBOX", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 88, 9, 123, 80, ""},
    {-1, "STATIC", kLabel, 40, 33, 30, 8, "Offset"},
    {-1, "STATIC", kLabel, 90, 33, 30, 8, "Tiling"},
    {-1, "STATIC", kLabel, 6, 45, 10, 8, "U:"},
    {kOffU, kCustEditClass, kEdit, 20, 44, 44, 10, ""},
    {kOffUSpin, kSpinnerClass, kChild, 65, 44, 7, 10, ""},
    {kTileU, kCustEditClass, kEdit, 80, 44, 44, 10, ""},
    {kTileUSpin, kSpinnerClass, kChild, 125, 44, 7, 10, ""},
    {-1, "STATIC", kLabel, 6, 58, 10, 8, "V:"},
    {kOffV, kCustEditClass, kEdit, 20, 57, 44, 10, ""},
    {kOffVSpin, kSpinnerClass, kChild, 65, 57, 7, 10, ""},
    {kTileV, kCustEditClass, kEdit, 80, 57, 44, 10, ""},
    {kTileVSpin, kSpinnerClass, kChild, 125, 57, 7, 10, ""},
    {-1, "STATIC", kLabel, 142, 45, 20, 8, "W:"},
    {kAngW, kCustEditClass, kEdit, 160, 44, 40, 10, ""},
    {kAngWSpin, kSpinnerClass, kChild, 201, 44, 7, 10, ""},
    {-1, "STATIC", kLabel, 142, 58, 20, 8, "Blur:"},
    {kBlur, kCustEditClass, kEdit, 160, 57, 40, 10, ""},
    {kBlurSpin, kSpinnerClass, kChild, 201, 57, 7, 10, ""},
};
const ResDialog kTemplate = {0, DS_CONTROL | WS_CHILD, 0, 0, 217, 72, "", kItems, std::size(kItems)};

// The mapping list of each slot: the coordinate mapping and, for explicit coordinates, their source.
struct MappingChoice {
  const char* text;
  int mapping;
  int source;
};
// The order of the entries is their index in the combo box. A slot switch in Message sets the
// mapping of the first entry in each list.
const MappingChoice kTextureChoices[] = {
    {"Explicit Map Channel", kUVMapExplicit, kUVWSourceChannel},
    {"Vertex Color Channel", kUVMapExplicit, kUVWSourceVertexColor},
    {"Object XYZ", kUVMapExplicit, kUVWSourceObjectXYZ},
    {"World XYZ", kUVMapExplicit, kUVWSourceWorldXYZ},
};
const MappingChoice kEnvironChoices[] = {
    {"Spherical Environment", kUVMapSphereEnv, 0},
    {"Cylindrical Environment", kUVMapCylinderEnv, 0},
    {"Shrink-wrap Environment", kUVMapShrinkEnv, 0},
    {"Screen", kUVMapScreenEnv, 0},
};

// Used to convert between the spinner's degrees and the generator's radians for the W angle.
constexpr float kPi = 3.14159265358979f;

class StdUVGenDlg : public ParamDlg {
 public:
  // Keeps a handle, not the pointer, so that a deleted generator is noticed in Gen() instead of
  // being used.
  StdUVGenDlg(StdUVGen* gen, IMtlParams* imp) : gen_(gen->GetHandle()), imp_(imp) {}
  bool Build() {
    IRollupWindow* r = GetIRollup(imp_->GetRollupWindow());
    if (!r) return false;
    // this travels as the init parameter and reaches Proc on WM_INITDIALOG. Returns false when
    // there is no rollup window or no panel, and CreateParamDlg then deletes the dialog.
    const int index = r->AppendRollup(nullptr, &kTemplate, &StdUVGenDlg::Proc, "Coordinates",
                                      reinterpret_cast<LPARAM>(this));
    window_ = index >= 0 ? r->GetPanelDlg(index) : nullptr;
    ReleaseIRollup(r);
    return window_ != nullptr;
  }
  ~StdUVGenDlg() override {
    if (window_ && IsWindow(window_)) {
      // Cleared before the page is deleted, so messages sent while the window is destroyed find no
      // instance to call into.
      SetWindowLongPtrA(window_, DWLP_USER, 0);
      imp_->DeleteRollupPage(window_);
    }
  }

  Class_ID ClassID() override { return STDUV_GEN_CLASS_ID; }
  void SetThing(ReferenceTarget* m) override {
    if (auto* gen = dynamic_cast<StdUVGen*>(m)) {
      gen_ = gen->GetHandle();
      ReloadDialog();
    }
  }
  ReferenceTarget* GetThing() override { return Gen(); }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override;
  void DeleteThis() override { delete this; }

 private:
  static INT_PTR Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  INT_PTR Message(UINT msg, WPARAM wParam);
  void FillMappings(StdUVGen* gen);
  void SetSpin(int spin, float v);
  float Spin(int spin);
  // One undo step around a change of the generator.
  template <class F>
  void Edit(F change) {
    // Begin comes before the change so the setters' undo records go into this hold. MtlChanged
    // then tells the editor that the material changed.
    theHold.Begin();
    change();
    theHold.Accept("Parameter Change");
    imp_->MtlChanged();
  }

  // The generator shown, or null once it was deleted (the rollout may outlive it until the editor closes).
  StdUVGen* Gen() const { return dynamic_cast<StdUVGen*>(Animatable::GetAnimByHandle(gen_)); }

  AnimHandle gen_;
  IMtlParams* imp_;
  HWND window_ = nullptr;
  bool loading_ = false;
};

INT_PTR StdUVGenDlg::Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* self = reinterpret_cast<StdUVGenDlg*>(lParam);
    // window_ is set here, during AppendRollup, because the ReloadDialog below returns early while
    // window_ is null.
    SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
    self->window_ = hWnd;
    const int spins[][2] = {{kOffUSpin, kOffU}, {kOffVSpin, kOffV}, {kTileUSpin, kTileU},
                            {kTileVSpin, kTileV}, {kAngWSpin, kAngW}, {kBlurSpin, kBlur}};
    // Minimum and maximum in the same order as spins: only the blur is limited, to 0 through 100.
    const float lim[][2] = {{-1e6f, 1e6f}, {-1e6f, 1e6f}, {-1e6f, 1e6f}, {-1e6f, 1e6f}, {-1e6f, 1e6f}, {0.0f, 100.0f}};
    for (int i = 0; i < 6; ++i) ReleaseISpinner(SetupFloatSpinner(hWnd, spins[i][0], spins[i][1], lim[i][0], lim[i][1], 0.0f, 0.01f));
    self->ReloadDialog();
    return TRUE;
  }
  auto* self = reinterpret_cast<StdUVGenDlg*>(GetWindowLongPtrA(hWnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG or after the slot is cleared go unhandled.
  if (!self) return FALSE;
  if (msg == WM_DESTROY) {
    SetWindowLongPtrA(hWnd, DWLP_USER, 0);
    // A null window_ makes the destructor skip DeleteRollupPage for a page that is already gone.
    self->window_ = nullptr;
    return FALSE;
  }
  return self->Message(msg, wParam);
}

void StdUVGenDlg::SetSpin(int spin, float v) {
  if (ISpinnerControl* s = GetISpinner(GetDlgItem(window_, spin))) {
    s->SetValue(v, FALSE);
    ReleaseISpinner(s);
  }
}

float StdUVGenDlg::Spin(int spin) {
  ISpinnerControl* s = GetISpinner(GetDlgItem(window_, spin));
  // A control that cannot be found reads as 0.
  const float v = s ? s->GetFVal() : 0.0f;
  ReleaseISpinner(s);
  return v;
}

void StdUVGenDlg::FillMappings(StdUVGen* gen) {
  HWND combo = GetDlgItem(window_, kMapping);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  const bool env = gen->GetSlotType() == kMapSlotEnvironment;
  const auto* choices = env ? kEnvironChoices : kTextureChoices;
  const int n = env ? static_cast<int>(std::size(kEnvironChoices)) : static_cast<int>(std::size(kTextureChoices));
  int selected = 0;
  for (int i = 0; i < n; ++i) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices[i].text));
    // An environment entry matches on the mapping alone, and a texture entry also needs the UVW
    // source. For example, explicit mapping with the World XYZ source selects index 3. If nothing
    // matches, the first entry is shown and the generator is not changed.
    const bool match = choices[i].mapping == gen->GetCoordMapping() &&
                       (env || choices[i].source == gen->GetUVWSource());
    if (match) selected = i;
  }
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void StdUVGenDlg::ReloadDialog() {
  StdUVGen* gen = Gen();
  if (!window_ || !gen) return;
  // While set, Message ignores the notifications that the control updates below may raise, so
  // reloading never records an edit.
  loading_ = true;
  const bool env = gen->GetSlotType() == kMapSlotEnvironment;
  CheckRadioButton(window_, kTexture, kEnviron, env ? kEnviron : kTexture);
  FillMappings(gen);
  const TimeValue t = imp_->GetTime();
  SetSpin(kOffUSpin, gen->GetUOffs(t));
  SetSpin(kOffVSpin, gen->GetVOffs(t));
  SetSpin(kTileUSpin, gen->GetUScl(t));
  SetSpin(kTileVSpin, gen->GetVScl(t));
  // Radians are shown as degrees: pi/2 shows as 90.
  SetSpin(kAngWSpin, gen->GetWAng(t) * 180.0f / kPi);
  SetSpin(kBlurSpin, gen->GetBlur(t));
  loading_ = false;
}

INT_PTR StdUVGenDlg::Message(UINT msg, WPARAM wParam) {
  StdUVGen* gen = Gen();
  if (loading_ || !gen) return FALSE;
  const TimeValue t = imp_->GetTime();
  const int id = LOWORD(wParam);
  if (msg == WM_COMMAND && (id == kTexture || id == kEnviron) && HIWORD(wParam) == BN_CLICKED) {
    const int slot = id == kEnviron ? kMapSlotEnvironment : kMapSlotTexture;
    // Clicking the radio button that is already selected makes no undo step.
    if (slot == gen->GetSlotType()) return TRUE;
    Edit([&] {
      gen->InitSlotType(slot);
      // Each slot has its own mappings: the new slot starts with its first.
      gen->SetCoordMapping(slot == kMapSlotEnvironment ? kUVMapSphereEnv : kUVMapExplicit);
    });
    // Refills the mapping list for the new slot and shows the reset mapping.
    ReloadDialog();
    return TRUE;
  }
  if (msg == WM_COMMAND && id == kMapping && HIWORD(wParam) == CBN_SELCHANGE) {
    const int i = static_cast<int>(SendDlgItemMessageA(window_, kMapping, CB_GETCURSEL, 0, 0));
    const bool env = gen->GetSlotType() == kMapSlotEnvironment;
    const int n = env ? static_cast<int>(std::size(kEnvironChoices)) : static_cast<int>(std::size(kTextureChoices));
    // CB_GETCURSEL gives -1 when nothing is selected, and that is ignored here.
    if (i < 0 || i >= n) return TRUE;
    const MappingChoice& c = (env ? kEnvironChoices : kTextureChoices)[i];
    Edit([&] {
      gen->SetCoordMapping(c.mapping);
      // The environment entries' source is not used, so the explicit source stays as it was.
      if (!env) gen->SetUVWSource(c.source);
    });
    return TRUE;
  }
  if (msg == CC_SPINNER_CHANGE) {
    // id is the spinner's own control id. Notifications from the edit fields fall to the default
    // case.
    const float v = Spin(id);
    switch (id) {
      case kOffUSpin: Edit([&] { gen->SetUOffs(v, t); }); break;
      case kOffVSpin: Edit([&] { gen->SetVOffs(v, t); }); break;
      case kTileUSpin: Edit([&] { gen->SetUScl(v, t); }); break;
      case kTileVSpin: Edit([&] { gen->SetVScl(v, t); }); break;
      // The spinner's degrees become radians: 90 becomes pi/2.
      case kAngWSpin: Edit([&] { gen->SetWAng(v * kPi / 180.0f, t); }); break;
      case kBlurSpin: Edit([&] { gen->SetBlur(v, t); }); break;
      default: return FALSE;
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

ParamDlg* StdUVGen::CreateParamDlg(HWND, IMtlParams* imp) {
  // The editor window argument is not used. Without editor parameters, or when the rollout cannot
  // be built, there is no dialog and null is returned.
  if (!imp) return nullptr;
  auto* dlg = new StdUVGenDlg(this, imp);
  if (!dlg->Build()) {
    delete dlg;
    return nullptr;
  }
  return dlg;
}
