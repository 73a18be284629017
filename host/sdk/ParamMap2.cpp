// Parameter maps: binding a dialog's controls to a block, both ways.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/PickMode.h"
#include "host/sdk/Texmap.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/win/ComboBox.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/WindowState.h"

namespace {

// Posted to a map's dialog: run the user procedure's Update for the changes since.
constexpr UINT WM_PARAMMAP_UPDATE = WM_USER + 0x2B0;
constexpr const char* kChangeLabel = "Parameter Change";
constexpr float kPi = 3.14159265358979f;

// How the user reads a float parameter: fractions as percentages, radians as degrees.
float DisplayFactor(const ParamDef& def) {
  // For example, a fraction of 0.25 is shown as 25, and an angle of 1.5708 radians is shown as
  // about 90.
  switch (BaseType(def.type)) {
    case TYPE_PCNT_FRAC:
      return 100.0f;
    case TYPE_ANGLE:
      return 180.0f / kPi;
    default:
      return 1.0f;
  }
}

EditSpinnerType SpinnerType(const ParamDef& def) {
  // Integer parameter types always get an integer spinner, even when their spinner kind says
  // Float.
  if (IsIntType(def.type) || def.spinnerKind == SpinnerKind::Int) return EDITTYPE_INT;
  return def.spinnerKind == SpinnerKind::Universe ? EDITTYPE_UNIVERSE : EDITTYPE_FLOAT;
}

int IdsPerEntry(const ParamDef& def) {
  // Counts the control ids that one table entry uses. A radio group uses every listed id for one
  // entry, a spinner uses two (edit field, then spinner), and every other control uses one.
  if (def.control == ParamControl::RadioButtons) return static_cast<int>(def.controlIds.size());
  return def.control == ParamControl::Spinner ? 2 : 1;
}

bool HasKeyAt(IParamBlock2* pb, ParamID id, TimeValue t, int tab) {
  // This is a linear scan, and only a key exactly at t counts; a key one tick away does not.
  for (int k = 0; k < pb->NumKeys(id, tab); ++k) {
    if (pb->GetKeyTime(id, k, tab) == t) return true;
  }
  return false;
}

// Opens a hold for one change unless one is open already (a spinner drag, a caller's own step).
class OneStep {
 public:
  // own_ records whether this object opened the hold, so that a spinner drag or a caller's open
  // step is accepted only by whoever began it, not here.
  OneStep() : own_(!theHold.Holding()) {
    if (own_) theHold.Begin();
  }
  ~OneStep() {
    if (own_) theHold.Accept(kChangeLabel);
  }
  OneStep(const OneStep&) = delete;
  OneStep& operator=(const OneStep&) = delete;

 private:
  bool own_;
};

}  // namespace

// The state behind one IParamMap2. The block and the shown object are kept as animation handles
// and looked up again on each use. The bindings come from the descriptor through Bind. busy counts
// the MapDlgProc calls currently running, so that destroying the map waits until they return.
class ParamMapImpl : public TimeChangeCallback {
 public:
  // One bound parameter entry: tab is the table index, which is 0 for a parameter that is not a
  // table.
  struct Binding {
    ParamID id;
    int tab;
    const ParamDef* def;
    std::vector<HWND> controls;  // the main control first (the spinner of a spinner and its edit field)
  };

  // The pick mode of a node button: the node picked becomes the parameter's value.
  class NodePick : public PickModeCallback, public PickNodeCallback {
   public:
    explicit NodePick(ParamMapImpl* map) : map_(map) {}
    // HandleCommand sets id, tab and button each time a pick starts; there is one pick object per
    // map, so only one node button of a map picks at a time.
    ParamID id = -1;
    int tab = 0;
    HWND button = nullptr;
    // The interface does the hit test, with this object as the node filter.
    BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
      return ip && ip->PickNode(hWnd, m, this) ? TRUE : FALSE;
    }
    // The node is set only when something was hit; the call returns TRUE either way.
    BOOL Pick(IObjParam*, ViewExp* vpt) override {
      INode* node = vpt ? vpt->GetClosestHit() : nullptr;
      if (node) map_->SetNode(id, tab, node);
      return TRUE;
    }
    BOOL Filter(INode* node) override { return node ? TRUE : FALSE; }
    PickNodeCallback* GetFilter() override { return this; }
    // The button stays checked for as long as the pick mode is active.
    void EnterMode(IObjParam*) override { Check(TRUE); }
    void ExitMode(IObjParam*) override { Check(FALSE); }

   private:
    void Check(BOOL on) {
      if (ICustButton* b = GetICustButton(button)) {
        b->SetCheck(on);
        ReleaseICustButton(b);
      }
    }
    ParamMapImpl* map_;
  };

  ParamMapImpl() : pick_(this) {}
  ~ParamMapImpl() override;

  IParamMap2* owner = nullptr;
  AnimHandle block = 0;
  ParamBlockDesc2* desc = nullptr;
  HINSTANCE hInst = nullptr;
  MapID mapId = 0;
  ParamMap2UserDlgProc* proc = nullptr;
  AnimHandle thing = 0;
  IRollupHost* host = nullptr;
  HWND rollup = nullptr;  // the rollup window holding the map's panel, when it has one
  HWND hwnd = nullptr;
  std::unique_ptr<AutoLayoutTemplate> layout;
  std::vector<Binding> bindings;
  // True while this map holds the undo hold it opened at a spinner's button-down; the hold is
  // ended at button-up or in Close.
  bool spinnerHold = false;
  // At most one update message is queued at a time; it is cleared when the message is handled.
  bool updatePending = false;
  // Depth of nested MapDlgProc calls for this map.
  int busy = 0;
  // Close runs its body once; closed stops the user procedure from being called any more.
  bool closing = false;
  bool closed = false;
  bool deleteWhenIdle = false;
  bool fixedTime = false;  // a modal map shows the time it was opened at
  bool modal = false;      // OK and Cancel end the dialog, after the user procedure saw them
  TimeValue time = 0;
  bool timeRegistered = false;

  IParamBlock2* Block() const {
    return block ? static_cast<IParamBlock2*>(Animatable::GetAnimByHandle(block)) : nullptr;
  }
  ReferenceTarget* Thing() const {
    return thing ? static_cast<ReferenceTarget*>(Animatable::GetAnimByHandle(thing)) : nullptr;
  }
  // A modal map shows its fixed time. A map with no host (a child made without one) uses the core
  // interface's time.
  TimeValue Time() const {
    if (fixedTime) return time;
    return host ? host->GetTime() : GetCOREInterfaceTime();
  }

  // The update is posted rather than run here, so several time changes in a row collapse into one
  // refresh.
  void TimeChanged(TimeValue) override { PostUpdate(); }

  void Attach(IParamBlock2* pb) {
    // The old block's slot is cleared only when it still points at this map, so a map that has
    // since taken mapId stays attached. A null block keeps the old descriptor, so that Bind still
    // knows the controls.
    if (IParamBlock2* old = Block(); old && old->GetMap(mapId) == owner) old->SetMap(nullptr, mapId);
    block = pb ? pb->GetHandle() : 0;
    desc = pb ? pb->GetDesc() : desc;
    if (pb) pb->SetMap(owner, mapId);
  }

  void WatchTime() {
    // Registers once; Close unregisters.
    if (Interface* ip = GetCOREInterface(); ip && !timeRegistered) {
      ip->RegisterTimeChangeCallback(this);
      timeRegistered = true;
    }
  }

  const Binding* Find(HWND control) const {
    // Every control of a binding matches, whether the spinner or its edit field, or any button of
    // a radio group.
    for (const Binding& b : bindings) {
      if (std::find(b.controls.begin(), b.controls.end(), control) != b.controls.end()) return &b;
    }
    return nullptr;
  }

  void Bind();
  void Refresh(const Binding& b, TimeValue t);
  void RefreshAll(TimeValue t) {
    for (const Binding& b : bindings) Refresh(b, t);
  }
  void RunUserUpdate(TimeValue t) {
    if (!proc || !hwnd) return;
    // The interval starts as FOREVER and is dropped afterwards.
    Interval valid = FOREVER;
    proc->Update(t, valid, owner);
  }
  void PostUpdate() {
    if (hwnd && !updatePending) {
      updatePending = true;
      PostMessageA(hwnd, WM_PARAMMAP_UPDATE, 0, 0);
    }
  }
  INT_PTR Message(UINT msg, WPARAM wParam, LPARAM lParam);
  void HandleCommand(const Binding& b, int code);
  void SetNode(ParamID id, int tab, INode* node);
  void Browse(const Binding& b);
  void Close();

  static IParamMap2* Make(std::unique_ptr<ParamMapImpl> impl);
  static void Discard(IParamMap2* map);
  static ParamMapImpl* Of(IParamMap2* map) { return map->impl_.get(); }

 private:
  NodePick pick_;
};

namespace {

// Routes dialog messages to their map. The entry is added at WM_INITDIALOG and removed at
// WM_NCDESTROY or in Close.
std::map<HWND, ParamMapImpl*>& Maps() {
  static std::map<HWND, ParamMapImpl*> maps;
  return maps;
}

INT_PTR MapDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  ParamMapImpl* m = nullptr;
  // Messages that arrive before WM_INITDIALOG have no entry and return FALSE. At initialisation,
  // lParam is the implementation pointer that the creators pass in.
  if (msg == WM_INITDIALOG) {
    m = reinterpret_cast<ParamMapImpl*>(lParam);
    if (!m) return FALSE;
    Maps()[dlg] = m;
    m->hwnd = dlg;
  } else {
    auto it = Maps().find(dlg);
    if (it == Maps().end()) return FALSE;
    m = it->second;
  }
  // busy is counted around Message, so a DestroyParamMap2 called from inside (for example by the
  // user procedure) only marks the map. The owner is deleted below once the outermost call has
  // returned; deleting the owner also destroys m, which is not used afterwards.
  ++m->busy;
  const INT_PTR r = m->Message(msg, wParam, lParam);
  --m->busy;
  // WM_NCDESTROY is the window's last message, so the registry entry and the handle are dropped
  // here.
  if (msg == WM_NCDESTROY) {
    Maps().erase(dlg);
    m->hwnd = nullptr;
  }
  if (m->busy == 0 && m->deleteWhenIdle) delete m->owner;
  return r;
}

std::string ObjectName(ReferenceTarget* obj) {
  // The label of a map, material or node button: "None" when empty, the full name of a material or
  // map, a node's name, and otherwise the class name.
  if (!obj) return "None";
  const SClass_ID sc = obj->SuperClassID();
  if (sc == MATERIAL_CLASS_ID || sc == TEXMAP_CLASS_ID) return static_cast<MtlBase*>(obj)->GetFullName().data();
  if (sc == BASENODE_CLASS_ID) return static_cast<INode*>(obj)->GetName();
  CStr name;
  obj->GetClassName(name);
  return name.data();
}

}  // namespace

ParamMapImpl::~ParamMapImpl() { Close(); }

// Rebuilds every binding from the descriptor. A dialog and a descriptor are needed; the block is
// optional, and without it a table gets as many entries as its ids allow.
void ParamMapImpl::Bind() {
  bindings.clear();
  IParamBlock2* pb = Block();
  if (!hwnd || !desc) return;
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef* def = desc->GetParamDefByIndex(i);
    if (def->control == ParamControl::None || def->controlIds.empty()) continue;
    const int per = IdsPerEntry(*def);
    // A parameter with fewer ids than one entry needs is left unbound.
    if (per <= 0 || static_cast<int>(def->controlIds.size()) < per) continue;
    int entries = 1;
    // Example: a table spinner with 6 ids uses 2 per entry, which gives 3 entries; a block table
    // of length 2 cuts this to 2. Entry e uses ids e*2 and e*2+1.
    if (IsTabType(def->type)) {
      entries = static_cast<int>(def->controlIds.size()) / per;
      if (pb) entries = std::min(entries, pb->Count(def->id));
    }
    for (int e = 0; e < entries; ++e) {
      Binding b{def->id, e, def, {}};
      for (int k = 0; k < per; ++k) {
        HWND h = GetDlgItem(hwnd, def->controlIds[static_cast<std::size_t>(e * per + k)]);
        if (h) b.controls.push_back(h);
      }
      // When any control of an entry is missing from the dialog, the whole entry is dropped, so
      // controls[0] (and controls[1] for a spinner) can later be indexed without checks.
      if (b.controls.size() != static_cast<std::size_t>(per)) continue;
      if (def->control == ParamControl::Spinner) std::swap(b.controls[0], b.controls[1]);  // ids are edit, spinner
      HWND main = b.controls[0];
      switch (def->control) {
        case ParamControl::Spinner:
          if (ISpinnerControl* s = GetISpinner(main)) {
            const float f = DisplayFactor(*def);
            const bool isInt = SpinnerType(*def) == EDITTYPE_INT;
            // Limits and the reset value are in display units: float ranges are scaled by
            // DisplayFactor, and integer ranges are used as stored. Without a range the limits are
            // ±1e6. A fraction ranged 0..1 with default 0.5 gets limits 0..100 and a reset value
            // of 50.
            const float low = def->hasRange ? (isInt ? static_cast<float>(def->rangeLow.i) : def->rangeLow.f * f)
                                            : -1.0e6f;
            const float high = def->hasRange ? (isInt ? static_cast<float>(def->rangeHigh.i) : def->rangeHigh.f * f)
                                             : 1.0e6f;
            s->SetLimits(low, high, FALSE);
            s->SetScale(def->spinnerScale);
            s->SetResetValue(isInt ? static_cast<float>(def->def.i) : def->def.f * f);
            s->LinkToEdit(b.controls[1], SpinnerType(*def));
            ReleaseISpinner(s);
          }
          break;
        case ParamControl::CheckBox:
        // Node buttons are made check buttons so that they can show checked while a pick is
        // running.
        case ParamControl::NodeButton:
          if (ICustButton* cb = GetICustButton(main)) {
            cb->SetType(CBT_CHECK);
            ReleaseICustButton(cb);
          }
          break;
        case ParamControl::ComboBox:
        case ParamControl::ListBox:
          // An empty item list leaves the entries to the user procedure; otherwise the list is
          // cleared and filled in order, so an item's index is the value it stands for.
          if (!def->itemStringIds.empty()) {
            const bool combo = def->control == ParamControl::ComboBox;
            SendMessageA(main, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
            for (int id : def->itemStringIds) {
              // Each entry is cut to 255 characters; a string id that does not load adds empty
              // text.
              char text[256] = "";
              LoadStringA(hInst, static_cast<UINT>(id), text, sizeof text);
              SendMessageA(main, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            }
          }
          break;
        default:
          break;
      }
      bindings.push_back(std::move(b));
    }
  }
}

void ParamMapImpl::Refresh(const Binding& b, TimeValue t) {
  IParamBlock2* pb = Block();
  if (!pb || !hwnd) return;
  const ParamDef& def = *b.def;
  HWND main = b.controls[0];
  switch (def.control) {
    case ParamControl::Spinner:
      if (ISpinnerControl* s = GetISpinner(main)) {
        if (IsIntType(def.type)) {
          s->SetValue(pb->GetInt(b.id, t, b.tab), FALSE);
        } else {
          s->SetValue(pb->GetFloat(b.id, t, b.tab) * DisplayFactor(def), FALSE);
        }
        // Brackets show only for a key exactly at t.
        s->SetKeyBrackets(HasKeyAt(pb, b.id, t, b.tab));
        ReleaseISpinner(s);
      }
      break;
    case ParamControl::CheckBox: {
      const int v = pb->GetInt(b.id, t, b.tab);
      if (ICustButton* cb = GetICustButton(main)) {
        cb->SetCheck(v != 0);
        ReleaseICustButton(cb);
      } else {
        SendMessageA(main, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    }
    case ParamControl::RadioButtons: {
      const int v = pb->GetInt(b.id, t, b.tab);
      for (std::size_t k = 0; k < b.controls.size(); ++k) {
        // Button k is checked exactly when the value is k; a value outside 0..n-1 leaves every
        // button unchecked.
        SendMessageA(b.controls[k], BM_SETCHECK, static_cast<int>(k) == v ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    }
    case ParamControl::ColorSwatch:
      if (IColorSwatch* s = GetIColorSwatch(main)) {
        s->SetColor(pb->GetColor(b.id, t, b.tab), FALSE);
        s->SetKeyBrackets(HasKeyAt(pb, b.id, t, b.tab));
        ReleaseIColorSwatch(s);
      }
      break;
    case ParamControl::MapButton:
    case ParamControl::MtlButton:
    case ParamControl::NodeButton:
      // With P_NO_AUTO_LABELS the button's text is left to the owner.
      if (!(def.flags & P_NO_AUTO_LABELS)) {
        SetWindowTextA(main, ObjectName(pb->GetReferenceTarget(b.id, t, b.tab)).c_str());
      }
      break;
    case ParamControl::Edit:
      // A field with the focus is not overwritten, so a refresh does not replace text the user is
      // typing.
      if (GetFocus() != main) {
        std::string text;
        if (IsStringType(def.type)) {
          const char* s = pb->GetStr(b.id, t, b.tab);
          text = s ? s : "";
        } else if (IsIntType(def.type)) {
          text = std::to_string(pb->GetInt(b.id, t, b.tab));
        } else if (IsFloatType(def.type)) {
          char buf[64];
          // Floats are shown as stored, without DisplayFactor, to three decimals: 0.5 becomes
          // "0.500". A type that is none of string, int or float gets empty text.
          std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(pb->GetFloat(b.id, t, b.tab)));
          text = buf;
        }
        SetWindowTextA(main, text.c_str());
      }
      break;
    case ParamControl::ComboBox:
      // The selection is the integer value itself; a negative value clears the selection.
      SendMessageA(main, CB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(b.id, t, b.tab)), 0);
      break;
    case ParamControl::ListBox:
      SendMessageA(main, LB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(b.id, t, b.tab)), 0);
      break;
    case ParamControl::None:
      break;
  }
}

// The picked node is set at the map's time, as one undo step unless a hold is already open.
void ParamMapImpl::SetNode(ParamID id, int tab, INode* node) {
  IParamBlock2* pb = Block();
  if (!pb) return;
  OneStep step;
  pb->SetValue(id, Time(), node, tab);
}

void ParamMapImpl::Browse(const Binding& b) {
  Interface* ip = GetCOREInterface();
  IParamBlock2* pb = Block();
  if (!ip || !pb) return;
  const bool mtl = b.def->control == ParamControl::MtlButton;
  BOOL newMat = FALSE;
  BOOL cancel = FALSE;
  // The browser offers None as well. Cancelling changes nothing, and choosing None sets a null
  // reference.
  MtlBase* chosen = ip->DoMaterialBrowseDlg(hwnd, (mtl ? BROWSE_MATSONLY : BROWSE_MAPSONLY) | BROWSE_INCNONE,
                                            newMat, cancel);
  if (cancel) return;
  // The block may have gone while the browser was open.
  if ((pb = Block()) == nullptr) {
    // A material or map made in the browser that is not stored is deleted, both when the block has
    // gone and when SetValue refuses it.
    if (chosen && newMat) chosen->DeleteMe();
    return;
  }
  OneStep step;
  BOOL ok = mtl ? pb->SetValue(b.id, Time(), static_cast<Mtl*>(chosen), b.tab)
                : pb->SetValue(b.id, Time(), static_cast<Texmap*>(chosen), b.tab);
  if (!ok && chosen && newMat) chosen->DeleteMe();
}

void ParamMapImpl::HandleCommand(const Binding& b, int code) {
  IParamBlock2* pb = Block();
  HWND main = b.controls[0];
  if (!pb) return;
  const TimeValue t = Time();
  switch (b.def->control) {
    case ParamControl::CheckBox: {
      if (code != BN_CLICKED) return;
      int v;
      // A custom button reports its own state, and an auto check box has already toggled itself.
      // Any other button flips the stored value instead: a stored 1 becomes 0.
      if (ICustButton* cb = GetICustButton(main)) {
        v = cb->IsChecked() ? 1 : 0;
        ReleaseICustButton(cb);
      } else if ((GetWindowLongPtrA(main, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        v = SendMessageA(main, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
      } else {
        v = pb->GetInt(b.id, t, b.tab) ? 0 : 1;
      }
      OneStep step;
      pb->SetValue(b.id, t, v, b.tab);
      return;
    }
    case ParamControl::ComboBox:
    case ParamControl::ListBox: {
      const bool combo = b.def->control == ParamControl::ComboBox;
      if (code != (combo ? CBN_SELCHANGE : LBN_SELCHANGE)) return;
      const int v = static_cast<int>(SendMessageA(main, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
      // A negative index (no selection) and an unchanged selection record nothing.
      if (v < 0 || v == pb->GetInt(b.id, t, b.tab)) return;
      OneStep step;
      pb->SetValue(b.id, t, v, b.tab);
      return;
    }
    case ParamControl::MapButton:
    case ParamControl::MtlButton:
      if (code == BN_CLICKED) Browse(b);
      return;
    case ParamControl::NodeButton:
      if (code == BN_CLICKED) {
        Interface* ip = GetCOREInterface();
        if (!ip) return;
        // A click on the button of a running pick ends it; any other click starts a pick for this
        // entry, replacing the previous target.
        if (ip->GetCurPickMode() == &pick_) {
          ip->ClearPickMode();  // a second click on the button ends the pick
        } else {
          pick_.id = b.id;
          pick_.tab = b.tab;
          pick_.button = main;
          ip->SetPickMode(&pick_);
        }
      }
      return;
    default:
      return;
  }
}

// The map handles its own controls first; the user procedure then sees the message unless the map
// is closed, and its answer becomes the result. t is read once, and control is meaningful only for
// messages that carry a control window in lParam.
INT_PTR ParamMapImpl::Message(UINT msg, WPARAM wParam, LPARAM lParam) {
  const TimeValue t = Time();
  HWND control = reinterpret_cast<HWND>(lParam);
  switch (msg) {
    case WM_INITDIALOG: {
      // Order matters: the controls are bound and filled, time changes are watched, then the user
      // procedure sees WM_INITDIALOG and its Update runs. The early return keeps the generic call
      // below from passing WM_INITDIALOG to the procedure a second time.
      Bind();
      RefreshAll(t);
      WatchTime();
      if (proc) proc->DlgProc(t, owner, hwnd, msg, wParam, lParam);
      RunUserUpdate(t);
      return TRUE;
    }
    // This private message also returns early, so the user procedure never receives it and only
    // its Update runs.
    case WM_PARAMMAP_UPDATE:
      updatePending = false;
      RefreshAll(t);
      RunUserUpdate(t);
      return TRUE;
    case WM_COMMAND: {
      // Commands from disabled controls are ignored.
      if (const Binding* b = Find(control); b && IsWindowEnabled(control)) {
        // A radio button is its own choice within the group.
        if (b->def->control == ParamControl::RadioButtons) {
          IParamBlock2* pb = Block();
          // k is the clicked button's place in its group. The entry is refreshed even when the
          // value was unchanged or refused, so that the checks match the stored value.
          const int k = static_cast<int>(std::find(b->controls.begin(), b->controls.end(), control) -
                                         b->controls.begin());
          if (pb && HIWORD(wParam) == BN_CLICKED && k != pb->GetInt(b->id, t, b->tab)) {
            OneStep step;
            pb->SetValue(b->id, t, k, b->tab);
          }
          if (pb) Refresh(*b, t);
        } else {
          HandleCommand(*b, HIWORD(wParam));
        }
      }
      break;
    }
    case CC_SPINNER_BUTTONDOWN:
      // A drag is recorded as one hold, opened at button-down only when none is open; spinnerHold
      // marks that this map owns it.
      if (Find(control) && !theHold.Holding()) {
        theHold.Begin();
        spinnerHold = true;
      }
      break;
    case CC_SPINNER_CHANGE: {
      const Binding* b = Find(control);
      IParamBlock2* pb = Block();
      ISpinnerControl* s = b && pb ? GetISpinner(control) : nullptr;
      if (!s) break;
      {
        OneStep step;  // a drag's hold is open already; a typed value or a click is a step of its own
        if (IsIntType(b->def->type)) {
          pb->SetValue(b->id, t, s->GetIVal(), b->tab);
        } else {
          // The display value is turned back into stored units: 25 shown for a fraction is stored
          // as 0.25.
          pb->SetValue(b->id, t, s->GetFVal() / DisplayFactor(*b->def), b->tab);
        }
      }
      ReleaseISpinner(s);
      break;
    }
    case CC_SPINNER_BUTTONUP:
      if (spinnerHold) {
        spinnerHold = false;
        // A non-zero HIWORD accepts the drag's hold and zero cancels it; the spinner is then
        // refreshed to show the stored value.
        if (HIWORD(wParam)) {
          theHold.Accept(kChangeLabel);
        } else {
          theHold.Cancel();
        }
        if (const Binding* b = Find(control)) Refresh(*b, t);
      }
      break;
    case CC_COLOR_CHANGE: {
      const Binding* b = Find(control);
      IParamBlock2* pb = Block();
      IColorSwatch* s = b && pb ? GetIColorSwatch(control) : nullptr;
      if (!s) break;
      {
        // Each colour change is its own step unless a hold is already open.
        OneStep step;
        pb->SetValue(b->id, t, s->GetAColor(), b->tab);
      }
      ReleaseIColorSwatch(s);
      break;
    }
    case WM_CUSTEDIT_ENTER: {
      const Binding* b = Find(control);
      IParamBlock2* pb = Block();
      if (!b || !pb || b->def->control != ParamControl::Edit) break;
      // Up to 1023 characters are read. Strings are stored as typed, and numbers are parsed by the
      // custom edit without DisplayFactor, to match Refresh. Text that does not parse is replaced
      // by the stored value.
      char text[1024] = "";
      GetWindowTextA(control, text, sizeof text);
      OneStep step;
      if (IsStringType(b->def->type)) {
        pb->SetValue(b->id, t, text, b->tab);
      } else if (ICustEdit* e = GetICustEdit(control)) {
        BOOL ok = FALSE;
        if (IsIntType(b->def->type)) {
          const int v = e->GetInt(&ok);
          if (ok) pb->SetValue(b->id, t, v, b->tab);
        } else if (IsFloatType(b->def->type)) {
          const float v = e->GetFloat(&ok);
          if (ok) pb->SetValue(b->id, t, v, b->tab);
        }
        ReleaseICustEdit(e);
        if (!ok) Refresh(*b, t);
      }
      break;
    }
    default:
      break;
  }
  // Without a user procedure, only these two messages count as handled.
  INT_PTR handled = msg == WM_PARAMMAP_UPDATE || msg == WM_INITDIALOG ? TRUE : FALSE;
  if (proc && !closed) handled = proc->DlgProc(t, owner, hwnd, msg, wParam, lParam);
  const bool endsModal = msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
                        (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL);
  // OK and Cancel end a modal dialog after the procedure has seen them; the button id becomes
  // DialogBox's result.
  if (modal && endsModal) EndDialog(hwnd, LOWORD(wParam));
  return handled;
}

void ParamMapImpl::Close() {
  // Runs once. The pick mode and the time callback are removed, and an open spinner hold is
  // accepted so that it does not stay open past the map. The block's map slot is cleared only if
  // it still names this map.
  if (closing) return;
  closing = true;
  if (Interface* ip = GetCOREInterface()) {
    if (ip->GetCurPickMode() == &pick_) ip->ClearPickMode();
    if (timeRegistered) ip->UnRegisterTimeChangeCallback(this);
  }
  timeRegistered = false;
  if (spinnerHold) {
    spinnerHold = false;
    theHold.Accept(kChangeLabel);
  }
  if (IParamBlock2* pb = Block(); pb && pb->GetMap(mapId) == owner) pb->SetMap(nullptr, mapId);
  // The procedure sees its dialog's destruction before it goes.
  if (HWND dlg = hwnd) {
    // A panel of a rollup is removed through its rollup window; any other dialog is destroyed
    // directly. Destruction sends WM_NCDESTROY through MapDlgProc, which already drops the
    // registry entry, so the erase here is for the cases where it did not.
    IRollupWindow* r = rollup ? GetIRollup(rollup) : nullptr;
    const int panel = r ? r->GetPanelIndex(dlg) : -1;
    if (panel >= 0) {
      r->DeleteRollup(panel, 1);
    } else {
      DestroyWindow(dlg);
    }
    if (r) ReleaseIRollup(r);
    Maps().erase(dlg);
    hwnd = nullptr;
  }
  closed = true;
  if (proc) {
    // proc is cleared before DeleteThis, so nothing that runs during the deletion reaches the
    // procedure.
    ParamMap2UserDlgProc* p = proc;
    proc = nullptr;
    p->DeleteThis();
  }
}

// ---- the user procedure's defaults ----

ParamMap2UserDlgProc::~ParamMap2UserDlgProc() = default;
void ParamMap2UserDlgProc::SetThing(ReferenceTarget*) {}
void ParamMap2UserDlgProc::Update(TimeValue) {}
// The overload with an interval and a map forwards to Update(t), so overriding either one is
// enough.
void ParamMap2UserDlgProc::Update(TimeValue t, Interval&, IParamMap2*) { Update(t); }
void ParamMap2UserDlgProc::SetParamBlock(IParamBlock2*) {}

// ---- the map ----

IParamMap2::IParamMap2(std::unique_ptr<ParamMapImpl> impl) : impl_(std::move(impl)) { impl_->owner = this; }
IParamMap2::~IParamMap2() = default;

HWND IParamMap2::GetHWnd() const { return impl_->hwnd; }
MapID IParamMap2::GetMapID() const { return impl_->mapId; }
IParamBlock2* IParamMap2::GetParamBlock() const { return impl_->Block(); }

void IParamMap2::SetParamBlock(IParamBlock2* pb) {
  // A null block detaches the map. The bindings are rebuilt because the new block's tables may
  // have other lengths, and the procedure's Update is posted instead of run here.
  if (pb && impl_->desc && pb->GetDesc() != impl_->desc) return;  // another descriptor's controls differ
  impl_->Attach(pb);
  impl_->Bind();
  impl_->RefreshAll(impl_->Time());
  if (impl_->proc) impl_->proc->SetParamBlock(pb);
  impl_->PostUpdate();
}

ParamMap2UserDlgProc* IParamMap2::GetUserDlgProc() const { return impl_->proc; }

void IParamMap2::SetUserDlgProc(ParamMap2UserDlgProc* proc) {
  // The previous procedure is not deleted here. A procedure set on an open dialog gets a
  // WM_INITDIALOG with zero parameters, then its Update.
  impl_->proc = proc;
  if (proc && impl_->hwnd) {
    const TimeValue t = impl_->Time();
    proc->DlgProc(t, this, impl_->hwnd, WM_INITDIALOG, 0, 0);
    impl_->RunUserUpdate(t);
  }
}

void IParamMap2::SetThing(ReferenceTarget* m) {
  // Only the handle is kept; the block is not changed.
  impl_->thing = m ? m->GetHandle() : 0;
  if (impl_->proc) impl_->proc->SetThing(m);
}

ReferenceTarget* IParamMap2::GetThing() const { return impl_->Thing(); }

void IParamMap2::Invalidate() {
  // The controls are refreshed at once; the user procedure's Update follows from the posted
  // message.
  impl_->RefreshAll(impl_->Time());
  impl_->PostUpdate();
}

void IParamMap2::Invalidate(ParamID id, int tabIndex) {
  const TimeValue t = impl_->Time();
  // A negative tabIndex matches every entry of the parameter.
  for (const auto& b : impl_->bindings) {
    if (b.id == id && (tabIndex < 0 || b.tab == tabIndex)) impl_->Refresh(b, t);
  }
  impl_->PostUpdate();
}

void IParamMap2::UpdateUI(TimeValue t) {
  // Unlike Invalidate, both run now, at the time given.
  impl_->RefreshAll(t);
  impl_->RunUserUpdate(t);
}

TimeValue IParamMap2::GetTime() const { return impl_->Time(); }

void IParamMap2::Enable(ParamID id, BOOL onOff, int tabIndex) {
  for (const auto& b : impl_->bindings) {
    if (b.id != id || (tabIndex >= 0 && b.tab != tabIndex)) continue;
    // Every control of a matching entry changes: the spinner and its edit field, or each button of
    // a group.
    for (HWND h : b.controls) EnableWindow(h, onOff);
  }
}

void IParamMap2::SetText(ParamID id, const char* text, int tabIndex) {
  for (const auto& b : impl_->bindings) {
    // Only the main control gets the text, which for a spinner is the spinner and not its edit
    // field.
    if (b.id == id && (tabIndex < 0 || b.tab == tabIndex)) SetWindowTextA(b.controls[0], text ? text : "");
  }
}

void IParamMap2::SetTooltip(ParamID id, BOOL onOff, const char* text, int tabIndex) {
  for (const auto& b : impl_->bindings) {
    if (b.id == id && (tabIndex < 0 || b.tab == tabIndex)) SetControlTooltip(b.controls[0], onOff, text);
  }
}

void IParamMap2::SetRange(ParamID id, float low, float high, int tabIndex) {
  for (const auto& b : impl_->bindings) {
    if (b.id != id || (tabIndex >= 0 && b.tab != tabIndex)) continue;
    if (ISpinnerControl* s = GetISpinner(b.controls[0])) {
      // The limits are taken in display units, as given.
      s->SetLimits(low, high, TRUE);
      ReleaseISpinner(s);
    }
  }
}

HWND IParamMap2::GetControl(ParamID id, int tabIndex) const {
  for (const auto& b : impl_->bindings) {
    // tabIndex has to match exactly here; a negative value finds nothing.
    if (b.id == id && b.tab == tabIndex) return b.controls[0];
  }
  return nullptr;
}

bool IParamMap2::FindParamOfControl(HWND control, ParamID* id, int* tabIndex) const {
  const ParamMapImpl::Binding* b = impl_->Find(control);
  if (!b) return false;
  if (id) *id = b->id;
  if (tabIndex) *tabIndex = b->tab;
  return true;
}

// ---- making and destroying maps ----

namespace {

std::unique_ptr<ParamMapImpl> NewImpl(IParamBlock2* pb, HINSTANCE hInst, ParamMap2UserDlgProc* proc, MapID mapId) {
  auto impl = std::make_unique<ParamMapImpl>();
  impl->desc = pb->GetDesc();
  impl->hInst = hInst;
  impl->proc = proc;
  impl->mapId = mapId;
  // The shown object defaults to the block's owner.
  if (ReferenceMaker* owner = pb->GetOwner()) impl->thing = owner->GetHandle();
  return impl;
}

}  // namespace

IParamMap2* ParamMapImpl::Make(std::unique_ptr<ParamMapImpl> impl) { return new IParamMap2(std::move(impl)); }

void ParamMapImpl::Discard(IParamMap2* map) {
  // Clearing proc keeps Close from deleting a procedure that the failed creator's caller still
  // owns.
  map->impl_->proc = nullptr;  // a map that never came up leaves its procedure to the caller
  delete map;
}

IParamMap2* CreateParamMap2InRollup(IParamBlock2* pb, IRollupHost* host, HINSTANCE hInst, int dlgTemplate,
                                    const char* title, DWORD flags, ParamMap2UserDlgProc* dlgProc, HWND hOldRollup,
                                    int category, MapID mapId) {
  // The block is attached before AppendRollup because the append delivers WM_INITDIALOG, which
  // binds and fills the controls from the block. An old rollup is removed first, so the new panel
  // takes the end of the column. A failed append discards the map and gives null.
  if (!pb || !host) return nullptr;
  InitCustomControls();
  HWND rollupWindow = host->GetRollupWindow();
  IRollupWindow* r = GetIRollup(rollupWindow);
  if (!r) return nullptr;
  auto impl = NewImpl(pb, hInst, dlgProc, mapId);
  impl->host = host;
  impl->rollup = rollupWindow;
  ParamMapImpl* raw = impl.get();
  // The template comes from the descriptor and the module, and any layout built for it is kept
  // with the map.
  const ResDialog* tmpl = ParamMapTemplate(pb->GetDesc(), hInst, dlgTemplate, &raw->layout);
  IParamMap2* map = ParamMapImpl::Make(std::move(impl));
  raw->Attach(pb);
  if (hOldRollup) {
    const int old = r->GetPanelIndex(hOldRollup);
    if (old >= 0) r->DeleteRollup(old, 1);
  }
  const int index = r->AppendRollup(hInst, tmpl, MapDlgProc, title, reinterpret_cast<LPARAM>(raw), flags, category);
  if (index >= 0 && pb->GetDesc()->cd) r->SetPanelClass(index, pb->GetDesc()->cd->ClassID());
  ReleaseIRollup(r);
  if (index < 0) {
    ParamMapImpl::Discard(map);
    return nullptr;
  }
  return map;
}

IParamMap2* CreateMParamMap2(IParamBlock2* pb, IMtlParams* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                             DWORD flags, ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category,
                             MapID mapId) {
  return CreateParamMap2InRollup(pb, ip, hInst, dlgTemplate, title, flags, dlgProc, hOldRollup, category, mapId);
}

IParamMap2* CreateRParamMap2(IParamBlock2* pb, IRendParams* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                             DWORD flags, ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category,
                             MapID mapId) {
  return CreateParamMap2InRollup(pb, ip, hInst, dlgTemplate, title, flags, dlgProc, hOldRollup, category, mapId);
}

IParamMap2* CreateCPParamMap2(IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                              DWORD flags, ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category,
                              MapID mapId) {
  // Command-panel maps go to the modify panel; without an interface there is no host and null is
  // returned.
  return CreateParamMap2InRollup(pb, ip ? ip->GetModifyPanel() : nullptr, hInst, dlgTemplate, title, flags, dlgProc,
                                 hOldRollup, category, mapId);
}

namespace {

// The parent window must exist. The template is changed to a visible child control at the parent's
// origin, with its popup and frame styles removed, and is created modelessly; when creation fails,
// the map is discarded.
IParamMap2* MakeChild(IParamBlock2* pb, IRollupHost* host, HWND parent, HINSTANCE hInst, int dlgTemplate,
                      ParamMap2UserDlgProc* dlgProc, MapID mapId) {
  if (!pb || !IsWindow(parent)) return nullptr;
  InitCustomControls();
  auto impl = NewImpl(pb, hInst, dlgProc, mapId);
  impl->host = host;
  ParamMapImpl* raw = impl.get();
  const ResDialog* tmpl = ParamMapTemplate(pb->GetDesc(), hInst, dlgTemplate, &raw->layout);
  IParamMap2* map = ParamMapImpl::Make(std::move(impl));
  raw->Attach(pb);
  ResDialog child = *tmpl;
  child.style = (child.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER)) |
                WS_CHILD | WS_VISIBLE | DS_CONTROL;
  child.x = 0;
  child.y = 0;
  if (!CreateDialogIndirectParamA(hInst, &child, parent, MapDlgProc, reinterpret_cast<LPARAM>(raw))) {
    ParamMapImpl::Discard(map);
    return nullptr;
  }
  return map;
}

}  // namespace

IParamMap2* CreateChildParamMap2(IParamBlock2* pb, HWND parent, HINSTANCE hInst, int dlgTemplate, const char*,
                                 ParamMap2UserDlgProc* dlgProc, MapID mapId) {
  return MakeChild(pb, nullptr, parent, hInst, dlgTemplate, dlgProc, mapId);
}

IParamMap2* CreateChildMParamMap2(IParamBlock2* pb, IMtlParams* ip, HINSTANCE hInst, IParamMap2* parent,
                                  int dlgTemplate, const char*, ParamMap2UserDlgProc* dlgProc) {
  // Material child maps always use map id 0; the parent map gives only the window.
  return parent ? MakeChild(pb, ip, parent->GetHWnd(), hInst, dlgTemplate, dlgProc, 0) : nullptr;
}

IParamMap2* CreateChildCPParamMap2(IParamBlock2* pb, IObjParam* ip, HINSTANCE hInst, IParamMap2* parent,
                                   int dlgTemplate, const char*, ParamMap2UserDlgProc* dlgProc) {
  return parent ? MakeChild(pb, ip ? ip->GetModifyPanel() : nullptr, parent->GetHWnd(), hInst, dlgTemplate, dlgProc,
                            0)
                : nullptr;
}

IParamMap2* CreateChildRParamMap2(IParamBlock2* pb, IRendParams* ip, HINSTANCE hInst, IParamMap2* parent,
                                  int dlgTemplate, const char*, ParamMap2UserDlgProc* dlgProc, MapID mapId) {
  return parent ? MakeChild(pb, ip, parent->GetHWnd(), hInst, dlgTemplate, dlgProc, mapId) : nullptr;
}

// Without a block the result is -1; otherwise it is DialogBox's result, normally the OK or Cancel
// id passed to EndDialog. The map shows the fixed time t and is destroyed as soon as the dialog
// ends.
INT_PTR CreateModalParamMap2(IParamBlock2* pb, TimeValue t, HINSTANCE hInst, int dlgTemplate, HWND hParent,
                             ParamMap2UserDlgProc* dlgProc) {
  if (!pb) return -1;
  InitCustomControls();
  auto impl = NewImpl(pb, hInst, dlgProc, 0);
  impl->fixedTime = true;
  impl->modal = true;
  impl->time = t;
  ParamMapImpl* raw = impl.get();
  const ResDialog* tmpl = ParamMapTemplate(pb->GetDesc(), hInst, dlgTemplate, &raw->layout);
  IParamMap2* map = ParamMapImpl::Make(std::move(impl));
  raw->Attach(pb);
  const INT_PTR result = DialogBoxIndirectParamA(hInst, tmpl, hParent, MapDlgProc, reinterpret_cast<LPARAM>(raw));
  DestroyParamMap2(map);
  return result;
}

void DestroyParamMap2(IParamMap2* map) {
  // A null map is ignored. Close runs at once, removing the window and deleting the procedure;
  // only freeing the map waits when one of its dialog-procedure calls is still running.
  if (!map) return;
  ParamMapImpl* impl = ParamMapImpl::Of(map);
  impl->Close();
  if (impl->busy > 0) {
    impl->deleteWhenIdle = true;  // its dialog procedure is still running: the map goes when it returns
  } else {
    delete map;
  }
}
