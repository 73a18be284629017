#include "host/app/UiSession.h"

#include <algorithm>
#include <cctype>

#include "host/app/HostCore.h"
#include "host/app/HostPanels.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Effect.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Object.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/Paint.h"
#include "host/win/Timer.h"
#include "host/win/WindowState.h"

UiSession::UiSession(HostCore& core) : core_(core) {}

UiSession::~UiSession() { Close(); }

ReferenceTarget* UiSession::Object() const {
  return object_ ? static_cast<ReferenceTarget*>(Animatable::GetAnimByHandle(object_)) : nullptr;
}

ReferenceTarget* UiSession::Shown() const {
  if (mtlEditor_ && mtlEditor_->Shown()) return mtlEditor_->Shown();
  if (editing_) {
    if (auto* edited = dynamic_cast<ReferenceTarget*>(core_.GetCurEditObject())) return edited;
  }
  return Object();
}

bool UiSession::Open(ReferenceTarget* obj, std::string* error) {
  Close();
  if (!obj) {
    if (error) *error = "no object to show";
    return false;
  }
  object_ = obj->GetHandle();
  const SClass_ID sc = obj->SuperClassID();
  if (sc == MATERIAL_CLASS_ID || sc == TEXMAP_CLASS_ID) {
    mtlEditor_ = std::make_unique<MtlEditor>(core_, core_.Directory(), core_.GetMAXHWnd());
    mtlEditor_->Open(static_cast<MtlBase*>(obj));
    rollup_ = mtlEditor_->GetRollupWindow();
  } else if (sc == RENDER_EFFECT_CLASS_ID || sc == RENDER_ELEMENT_CLASS_ID) {
    effects_ = std::make_unique<EffectsPanel>(core_, core_.Directory(), core_.GetMAXHWnd());
    effects_->Open(static_cast<SpecialFX*>(obj));
    rollup_ = effects_->GetRollupWindow();
  } else {
    IRollupHost* panel = core_.GetModifyPanel();
    rollup_ = panel->GetRollupWindow();
    if (auto* mod = dynamic_cast<Modifier*>(obj)) {
      // The modify panel edits a modifier of the selected node: the node that carries it is selected first.
      INode* carrier = core_.FindNodeWithModifier(mod);
      if (carrier) core_.SelectNode(carrier);
      core_.SetCurEditObject(obj, carrier);
      editing_ = true;
    }
    IRollupWindow* r = GetIRollup(rollup_);
    const bool empty = !r || r->GetNumPanels() == 0;
    if (r) ReleaseIRollup(r);
    if (empty) {
      // The class opens nothing of its own here: the host shows its blocks' rollouts.
      fallback_ = dynamic_cast<ClassDesc2*>(core_.Directory().Find(sc, obj->ClassID()));
      if (fallback_) fallback_->BeginEditParams(&core_, obj, BEGIN_EDIT_CREATE, nullptr);
    }
  }
  PumpMessages();
  hostWindows_ = TopLevelWindows();
  return true;
}

void UiSession::Close() {
  if (mtlEditor_) mtlEditor_->Close();
  if (effects_) effects_->Close();
  ReferenceTarget* obj = Object();
  if (fallback_) {
    fallback_->EndEditParams(&core_, obj, END_EDIT_REMOVEUI, nullptr);
    fallback_ = nullptr;
  }
  if (editing_) {
    core_.SetCurEditObject(nullptr);
    editing_ = false;
  }
  mtlEditor_.reset();
  effects_.reset();
  rollup_ = nullptr;
  object_ = 0;
  hostWindows_.clear();
  PumpMessages();
}

std::vector<UiSession::Rollout> UiSession::Rollouts() const { return RolloutsOf(rollup_); }

std::vector<UiSession::Rollout> UiSession::RolloutsOf(HWND rollup) {
  std::vector<Rollout> out;
  IRollupWindow* r = rollup ? GetIRollup(rollup) : nullptr;
  if (!r) return out;
  for (int i = 0; i < r->GetNumPanels(); ++i) {
    out.push_back({r->GetPanelTitle(i), r->GetPanelWindow(i), r->GetPanelDlg(i), r->IsPanelOpen(i) != FALSE});
  }
  ReleaseIRollup(r);
  return out;
}

namespace {

// The first window below parent (depth first) with the control id; child dialogs are searched too.
HWND FindBelow(HWND parent, int id) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
  }
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (HWND found = FindBelow(c, id)) return found;
  }
  return nullptr;
}

// What kind of control a window is, in the words of the user who sees it.
std::string ControlKind(HWND h) {
  char cls[64] = "";
  GetClassNameA(h, cls, sizeof cls);
  std::string name = cls;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "button") {
    switch (static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
        return "check box";
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return "radio button";
      case BS_GROUPBOX:
        return "group box";
      default:
        return "button";
    }
  }
  static const std::pair<const char*, const char*> kKinds[] = {{"static", "label"},
                                                               {"edit", "edit field"},
                                                               {"listbox", "list"},
                                                               {"combobox", "combo box"},
                                                               {"systabcontrol32", "tabs"},
                                                               {"scrollbar", "scroll bar"},
                                                               {"hostspinner", "spinner"},
                                                               {"hostedit", "edit field"},
                                                               {"hostbutton", "custom button"},
                                                               {"hostcolorswatch", "colour swatch"},
                                                               {"hostimage", "image"},
                                                               {"hostcurvecontrol", "curve control"},
                                                               {"msctls_progress32", "progress bar"},
                                                               {"#32770", "dialog"}};
  for (const auto& [cls2, kind] : kKinds) {
    if (name == cls2) return kind;
  }
  return cls;
}

void CollectControls(HWND parent, std::vector<UiSession::Control>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    const std::string kind = ControlKind(c);
    // Labels and frames without an id of their own (-1) cannot be named; a dialog inside is a container.
    if (id > 0 && id != 0xFFFF && kind != "dialog") {
      char text[256] = "";
      GetWindowTextA(c, text, sizeof text);
      std::string caption = text;
      // A custom button keeps its caption itself.
      if (ICustButton* button = caption.empty() ? GetICustButton(c) : nullptr) {
        caption = button->GetText();
        ReleaseICustButton(button);
      }
      out.push_back({id, kind, caption});
    }
    CollectControls(c, out);
  }
}

}  // namespace

std::vector<UiSession::Control> UiSession::ControlsOf(HWND dialog) {
  std::vector<Control> out;
  CollectControls(dialog, out);
  return out;
}

std::vector<UiSession::Rollout> UiSession::RolloutsIn(HWND window) {
  std::vector<HWND> rollups;
  EnumChildWindows(
      window,
      [](HWND h, LPARAM list) {
        if (IRollupWindow* r = GetIRollup(h)) {
          ReleaseIRollup(r);
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&rollups));
  std::vector<Rollout> out;
  for (HWND h : rollups) {
    for (const Rollout& r : RolloutsOf(h)) out.push_back(r);
  }
  return out;
}

HWND UiSession::FindControlIn(HWND window, int id, const std::string& rollout) {
  if (rollout.empty()) return FindBelow(window, id);
  for (const Rollout& r : RolloutsIn(window)) {
    if (r.title != rollout) continue;
    if (HWND found = FindBelow(r.dialog, id)) return found;
  }
  return nullptr;
}

std::vector<HWND> UiSession::OpenWindows() const {
  std::vector<HWND> out;
  for (HWND h : TopLevelWindows()) {
    if (IsWindowVisible(h) && std::find(hostWindows_.begin(), hostWindows_.end(), h) == hostWindows_.end()) {
      out.push_back(h);
    }
  }
  return out;
}

std::vector<PixelImage> UiSession::WindowPictures() {
  Pass(kLookDelay);
  for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
  PumpMessages();
  std::vector<PixelImage> out;
  for (HWND h : OpenWindows()) out.push_back(CaptureWindow(h));
  return out;
}

HWND UiSession::FindControl(int id, const std::string& rollout) const {
  for (const Rollout& r : Rollouts()) {
    if (!rollout.empty() && r.title != rollout) continue;
    if (HWND found = FindBelow(r.dialog, id)) return found;
  }
  return nullptr;
}

void UiSession::Pass(int milliseconds) {
  for (int gone = 0; gone < milliseconds; gone += kStep) {
    // A step in which nothing is posted, nothing waits for its paint and no timer comes due does nothing, nor do the
    // steps after it until a timer is due: the clock passes over them at once, so a long wait costs what happens in
    // it. The step that ends the wait is always taken.
    if (NumPostedMessages() == 0 && !AnyPaintPending()) {
      long long idle = (milliseconds - gone - 1) / kStep;
      if (const long long due = MillisecondsToNextTimer(); due >= 0) idle = std::min(idle, due > 0 ? (due - 1) / kStep : 0);
      if (idle > 0) {
        AdvanceTimerClock(static_cast<DWORD>(idle * kStep));
        gone += static_cast<int>(idle * kStep);
      }
    }
    AdvanceTimerClock(static_cast<DWORD>(std::min(kStep, milliseconds - gone)));
    for (int pass = 0; pass < 8; ++pass) {
      PumpMessages();
      if (NumPostedMessages() == 0) break;
    }
  }
}

std::vector<PixelImage> UiSession::Pictures() {
  // A person looks a moment after acting: what refreshes on a timer (previews) has refreshed by then.
  Pass(kLookDelay);
  for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
  // The viewports are drawn again before the user looks: every node is evaluated, as a redraw does, so that what
  // modifiers report from their evaluation (a status line) is current.
  std::vector<INode*> nodes;
  CollectTree(core_.GetRootNode(), nodes);
  for (INode* node : nodes) node->EvalWorldState(core_.GetTime());
  PumpMessages();  // the paints
  std::vector<PixelImage> out;
  for (const Rollout& r : Rollouts()) out.push_back(CaptureWindow(r.panel));
  return out;
}
