/*
 * Runs the toon material's Gradations rollout. Each procedure attaches its gradation control to
 * the rollout frame at WM_INITDIALOG, redraws it on time changes and material switches, and keeps
 * itself in a library-wide list of open rollouts. A table of function pointers installed at
 * start-up lets the material create, refresh and find these controls, and tell them when it is
 * deleted. Copy and Paste move zone positions and IDs through a shared clipboard; pasting a
 * different count asks, in a modal dialog, which side gains or loses zones. Presets and Make
 * Default read and write gradation sections of in-memory stores.
 */
#include "material/Kvo3MtlGradDlgProc.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "core/ui/KorvoMessageBox.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/win/Windows.h"
#include "material/GradationFiles.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlUiLink.h"
#include "material/Kvo3Zone.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "resources/resource.h"

namespace {

constexpr const char* kDefaultSection = "Default";

// Library-lifetime state behind the accessors below. ZonePositionClipboard and LastZoneCountOption
// need it constructed; OpenRollups copes with its absence.
struct GradationEditorStatics {
  std::vector<ZonePositionRecord> zonePositionClipboard;
  int lastZoneCountOption = 0;
  std::vector<Kvo3MtlGradDlgProc*> openRollups;
  Kvo3MtlUiLink link;

  // The link is removed only while it is still the installed one, so the material never calls
  // through a destroyed table.
  ~GradationEditorStatics() {
    if (GetKvo3MtlUiLink() == &link) SetKvo3MtlUiLink(nullptr);
  }
};

constinit LibStatic<GradationEditorStatics> theGradationEditorStatics;

// Null before construction or after unload, and callers then skip the list.
std::vector<Kvo3MtlGradDlgProc*>* OpenRollups() {
  GradationEditorStatics* s = theGradationEditorStatics.get();
  return s ? &s->openRollups : nullptr;
}

// ---- the material's link to its gradation controls ----

GradCtrl* LinkCreate(Kvo3Mtl* m, HWND hwnd, INT_PTR callback, INT_PTR userData) {
  return CreateGradCtrl(m, hwnd, reinterpret_cast<GradCtrlCallback>(callback), userData);
}

// Redraws the control, then applies the marker flags the material passes, count entries of them.
void LinkRefresh(GradCtrl* c, const int* flags, int count) {
  GradCtrl::Use use(c);
  c->Refresh(true, false);
  c->SetMarkerFlags(flags, count);
}

// Linear search: the first open rollout showing m gives its control, and null means no rollout
// shows m.
GradCtrl* LinkRollupControl(Kvo3Mtl* m) {
  if (std::vector<Kvo3MtlGradDlgProc*>* open = OpenRollups()) {
    for (Kvo3MtlGradDlgProc* p : *open) {
      if (p->Material() == m) return &p->Control();
    }
  }
  return nullptr;
}

// Both the material's own controls (null entries skipped) and every open rollout showing m are
// told, so none of them keeps m.
void LinkMaterialDeleted(Kvo3Mtl* m, GradCtrl* const* controls, int count) {
  for (int i = 0; i < count; ++i) {
    if (controls[i]) controls[i]->MaterialDeleted();
  }
  if (std::vector<Kvo3MtlGradDlgProc*>* open = OpenRollups()) {
    for (Kvo3MtlGradDlgProc* p : *open) {
      if (p->Material() == m) p->MaterialDeleted();
    }
  }
}

// The output is cut at 511 characters. The format takes two ints, here the current and new zone
// counts.
std::string Formatted(UINT id, int a, int b) {
  const CStr format = LoadResText(id);
  char text[512];
  std::snprintf(text, sizeof text, format.data(), a, b);
  return text;
}

// The buffer holds the format length plus the argument length plus one. That is enough when the
// format's only directive is a single %s, since the directive's own two characters leave room to
// spare.
std::string Formatted(UINT id, const char* arg) {
  const CStr format = LoadResText(id);
  std::vector<char> text(std::string(format.data()).size() + std::string(arg).size() + 1);
  std::snprintf(text.data(), text.size(), format.data(), arg);
  return text.data();
}

// Null when the descriptor creates something that is not a zone.
Kvo3Zone* NewZone() {
  return dynamic_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
}

// The user's choice of how to fit count zones to newCount: 0 first option, 1 second, -1 cancelled.
int AskZoneCount(HWND owner, int count, int newCount) {
  // Picks the "add" texts when the clipboard holds more zones than the material, e.g. 3 zones
  // pasted over by 5.
  const bool adding = count < newCount;
  const CStr title = LoadResText(IDS_ZONECOUNT_TITLE);
  const CStr first = LoadResText(adding ? IDS_ZONECOUNT_ADD_RIGHT : IDS_ZONECOUNT_DELETE_RIGHT);
  const CStr second = LoadResText(adding ? IDS_ZONECOUNT_ADD_LEFT : IDS_ZONECOUNT_DELETE_LEFT);
  ZoneCountDlgData data{title.data(), first.data(), second.data(), count, newCount};
  // A modal dialog that returns what ZoneCountDlgProc passes to EndDialog, or -1 if the dialog
  // cannot be created.
  return static_cast<int>(DialogBoxParamA(GetLibInstance(), MAKEINTRESOURCEA(IDD_ZONE_COUNT), owner,
                                          ZoneCountDlgProc, reinterpret_cast<LPARAM>(&data)));
}

}  // namespace

std::vector<ZonePositionRecord>& ZonePositionClipboard() {
  return theGradationEditorStatics->zonePositionClipboard;
}

int& LastZoneCountOption() {
  return theGradationEditorStatics->lastZoneCountOption;
}

// Every entry is filled before SetKvo3MtlUiLink publishes the table, so the material never sees it
// half filled.
void ConstructGradationEditorStatics() {
  GradationEditorStatics& s = theGradationEditorStatics.Construct("gradation editor statics");
  s.link.createGradCtrl = &LinkCreate;
  s.link.releaseGradCtrl = &ReleaseGradCtrl;
  s.link.refreshGradCtrl = &LinkRefresh;
  s.link.rollupGradCtrl = &LinkRollupControl;
  s.link.materialDeleted = &LinkMaterialDeleted;
  s.link.bindZoneRollup = &BindZoneRollup;
  s.link.setZoneRollupRanges = &SetZoneRollupRanges;
  SetKvo3MtlUiLink(&s.link);
}

// ---- the zone-count dialog ----

INT_PTR ZoneCountDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* data = reinterpret_cast<const ZoneCountDlgData*>(lParam);
      if (!data) return TRUE;
      SetWindowTextA(dialog, data->title);
      SetDlgItemTextA(dialog, IDC_ZONECOUNT_TEXT,
                      Formatted(IDS_ZONECOUNT_MESSAGE, data->currentCount, data->newCount).c_str());
      SetDlgItemTextA(dialog, IDC_ZONECOUNT_OPTION1, data->firstOption);
      SetDlgItemTextA(dialog, IDC_ZONECOUNT_OPTION2, data->secondOption);
      // Checks option 1 when the remembered choice is 0 and option 2 otherwise.
      CheckRadioButton(dialog, IDC_ZONECOUNT_OPTION1, IDC_ZONECOUNT_OPTION2,
                       IDC_ZONECOUNT_OPTION1 + (LastZoneCountOption() != 0 ? 1 : 0));
      CenterWindow(dialog, GetParent(dialog));
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Only OK updates the remembered option; Cancel ends with -1 and leaves it as it was.
          LastZoneCountOption() = IsDlgButtonChecked(dialog, IDC_ZONECOUNT_OPTION1) ? 0 : 1;
          EndDialog(dialog, LastZoneCountOption());
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, -1);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- the rollout ----

void Kvo3MtlGradDlgProc::GradTimeChangeCallback::TimeChanged(TimeValue) {
  // Zone colours may be animated, so the control redraws at every time change.
  GradCtrl::Use use(&proc->control);
  proc->control.Refresh(true, false);
}

Kvo3MtlGradDlgProc::Kvo3MtlGradDlgProc(Kvo3Mtl* m, IMtlParams* imp) : material(m) {
  control.SetMaterial(m);
  control.SetMtlParams(imp);
  // The destructor undoes this, so the host never calls a dead rollout.
  if (Interface* ip = GetCOREInterface()) ip->RegisterTimeChangeCallback(&timeCallback);
  presetStore = gradationPresetIni.get();
  // Being on the list lets LinkRollupControl and LinkMaterialDeleted find this rollout; the
  // destructor removes it.
  if (std::vector<Kvo3MtlGradDlgProc*>* open = OpenRollups()) open->push_back(this);
}

Kvo3MtlGradDlgProc::~Kvo3MtlGradDlgProc() {
  if (Interface* ip = GetCOREInterface()) ip->UnRegisterTimeChangeCallback(&timeCallback);
  if (std::vector<Kvo3MtlGradDlgProc*>* open = OpenRollups()) open->erase(std::remove(open->begin(), open->end(), this), open->end());
}

INT_PTR Kvo3MtlGradDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                    LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return 1;
  // Apart from what the preset base takes, only WM_INITDIALOG is handled: it attaches the control
  // to its frame and draws it.
  if (msg != WM_INITDIALOG) return 0;
  rollupWindow = hWnd;
  GradCtrl::Use use(&control);
  control.Attach(GetDlgItem(hWnd, IDC_GRAD_CTRL));
  control.Refresh(true, false);
  return 1;
}

void Kvo3MtlGradDlgProc::SetThing(ReferenceTarget* m) {
  // A target that is not a Kvo3Mtl leaves material null, and the control is given null too.
  material = dynamic_cast<Kvo3Mtl*>(m);
  GradCtrl::Use use(&control);
  control.SetMaterial(material);
  control.Refresh(true, false);
}

void Kvo3MtlGradDlgProc::MaterialDeleted() {
  material = nullptr;
  control.MaterialDeleted();
}

void Kvo3MtlGradDlgProc::Copy() {
  if (!material) return;
  std::vector<ZonePositionRecord>& clip = ZonePositionClipboard();
  const int n = material->getZoneNum();
  // Sized to the zone count first (a negative count gives an empty clipboard), then filled in zone
  // order.
  clip.assign(static_cast<size_t>(std::max(n, 0)), ZonePositionRecord{});
  for (int i = 0; i < n; ++i) {
    Kvo3Zone* zone = material->GetZone(i);
    IParamBlock2* b = zone ? zone->GetParamBlock(0) : nullptr;
    // A table with a hole is not copied: a later Paste only beeps.
    if (!b) {
      clip.clear();
      return;
    }
    clip[static_cast<size_t>(i)] = {b->GetFloat(Kvo3Zone::kPosMin, 0), b->GetFloat(Kvo3Zone::kPosMax, 0),
                                     b->GetInt(Kvo3Zone::kId, 0)};
  }
}

void Kvo3MtlGradDlgProc::Paste(TimeValue t, IParamMap2* map) {
  if (!material) return;
  // A copy, so the clipboard keeps its contents while the paste runs.
  const std::vector<ZonePositionRecord> clip = ZonePositionClipboard();
  const int m = static_cast<int>(clip.size());
  const int c = material->getZoneNum();
  if (m == 0) {
    MessageBeep(0);
    return;
  }

  // The new table: the old zones (all, or those kept) at their places, new zones in the other places.
  std::vector<ReferenceTarget*> list(static_cast<size_t>(m), nullptr);
  std::vector<Kvo3Zone*> added;
  int a = 0;  // where the old zones start when zones are added
  // With the same count the zones keep their places and only their values change, and no dialog
  // appears.
  if (c == m) {
    for (int k = 0; k < m; ++k) list[static_cast<size_t>(k)] = material->getZone(k);
  } else {
    const int choice = AskZoneCount(map ? map->GetHWnd() : rollupWindow, c, m);
    // Any other result, such as cancel or a dialog failure, drops the paste before anything
    // changes.
    if (choice != 0 && choice != 1) return;
    if (c < m) {
      // Adding: option 0 keeps the old zones on the left and adds on the right (a = 0). Option 1
      // adds on the left, e.g. c = 3, m = 5 gives a = 2, with the old zones in places 2..4.
      a = choice == 0 ? 0 : m - c;
      for (int j = 0; j < c; ++j) list[static_cast<size_t>(a + j)] = material->getZone(j);
      for (int k = 0; k < m; ++k) {
        if (k >= a && k < a + c) continue;
        Kvo3Zone* zone = NewZone();
        // If a zone cannot be made, those already made are deleted and the material is left
        // unchanged.
        if (!zone) {
          for (Kvo3Zone* z : added) z->DeleteThis();
          return;
        }
        added.push_back(zone);
        list[static_cast<size_t>(k)] = zone;
      }
    } else {
      // Deleting: option 0 keeps the first m old zones, option 1 the last m, e.g. c = 5, m = 3
      // gives b = 2 and keeps zones 2..4.
      const int b = choice == 0 ? 0 : c - m;
      for (int k = 0; k < m; ++k) list[static_cast<size_t>(k)] = material->getZone(b + k);
    }
  }

  // Everything from here to Accept is one undo step. The scope below switches the macro recorder
  // off, so the SetValue calls are not recorded.
  theHold.Begin();
  {
    MacroRecorderOffScope off;
    for (int k = 0; k < m; ++k) {
      auto* zone = dynamic_cast<Kvo3Zone*>(list[static_cast<size_t>(k)]);
      IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr;
      // An entry without a zone block keeps its values but still goes into the table.
      if (!pb) continue;
      // Without its owner the zone does not push its neighbours while the copied positions arrive.
      zone->SetOwner(nullptr);
      const ZonePositionRecord& r = clip[static_cast<size_t>(k)];
      pb->SetValue(Kvo3Zone::kPosMin, 0, r.posMin);
      pb->SetValue(Kvo3Zone::kPosMax, 0, r.posMax);
      pb->SetValue(Kvo3Zone::kId, 0, r.ID);
    }
    if (c < m) {
      // New zones ramp from black towards the first old zone on the left, from the last old zone towards white on
      // the right. A material that had no zone starts the ramp at a new zone's own colour.
      auto colorOf = [t](ReferenceTarget* entry, Color fallback) {
        auto* zone = dynamic_cast<Kvo3Zone*>(entry);
        IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr;
        return pb ? pb->GetColor(Kvo3Zone::kColor, t) : fallback;
      };
      // Mid grey when no zone was added or its colour cannot be read.
      const Color own = added.empty() ? Color(0.5f, 0.5f, 0.5f) : colorOf(added.front(), Color(0.5f, 0.5f, 0.5f));
      auto setColor = [t](ReferenceTarget* entry, const Color& col) {
        auto* zone = dynamic_cast<Kvo3Zone*>(entry);
        if (IParamBlock2* pb = zone ? zone->GetParamBlock(0) : nullptr) pb->SetValue(Kvo3Zone::kColor, t, col);
      };
      // a > 0 only when zones were added on the left. For example, a = 2 scales the first old
      // zone's colour by 1/3 and 2/3.
      if (a > 0) {
        const Color from = c > 0 ? colorOf(list[static_cast<size_t>(a)], own) : own;
        for (int k = 0; k < a; ++k) {
          setColor(list[static_cast<size_t>(k)], from * (static_cast<float>(k + 1) / static_cast<float>(a + 1)));
        }
      } else {
        const Color from = c > 0 ? colorOf(list[static_cast<size_t>(c - 1)], own) : own;
        const Color white(1.0f, 1.0f, 1.0f);
        for (int k = c; k < m; ++k) {
          // For example, c = 3 and m = 5 give f = 1/3 and 2/3, moving from the last old zone's
          // colour towards white.
          const float f = static_cast<float>(k - c + 1) / static_cast<float>(m - c + 1);
          setColor(list[static_cast<size_t>(k)], from + (white - from) * f);
        }
      }
    }
    Tab<ReferenceTarget*> table;
    for (ReferenceTarget* entry : list) table.Append(1, &entry);
    // The whole table is set in one call inside the hold, so dropped zones leave the material in
    // the same undo step.
    material->setZone(table);
  }
  theHold.Accept(LoadResString(IDS_ZONE_CHANGE));
}

void Kvo3MtlGradDlgProc::MakeDefault() {
  MemIniHandler* store = gradationIni.get();
  if (!material || !store) return;
  // Clearing first makes "Default" the store's only section.
  store->Clear();
  WriteGradationSection(store, material, kDefaultSection);
  // New materials receive the new default at once, from memory; the file carries it to the next start.
  if (store->SaveFile(store->GetPath())) return;
  const char* path = store->GetPath();
  // An empty path means there is no settings folder, which gets its own warning; in both cases the
  // default in memory stays.
  const std::string text =
      path[0] ? Formatted(IDS_GRAD_DEFAULT_NOT_SAVED, path) : LoadResText(IDS_GRAD_DEFAULT_NO_SETTINGS_FOLDER).data();
  ShowKorvoMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
}

void Kvo3MtlGradDlgProc::SavePreset(const char* name) {
  // Nothing is written or read while the rollout has no material.
  if (material) WriteGradationSection(presetStore, material, name);
}

void Kvo3MtlGradDlgProc::LoadPreset(const char* name) {
  if (material) ReadGradationSection(presetStore, material, name, true);
}
