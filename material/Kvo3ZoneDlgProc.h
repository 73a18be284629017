#pragma once
// Kvo3ZoneDlgProc: the procedure of the toon material's "Zone" rollout, the automatic map of the selected zone's
// block "basic". It adds what the block does not drive: one tab per zone of the material, the blend-mode combo, the
// five-row list of the zone's strokes with its scroll bar, Add, and Copy and Paste of a whole stroke set through a
// library-wide clipboard that a scene reset, a new scene and a file open empty.
//
// The same rollout follows the material's selected zone: the material hands it to another zone (BindZoneRollup),
// which rebinds the map to that zone's block and limits the position spinners to its neighbours.
//
// User-interface thread only.

#include <vector>

#include "host/sdk/IParamMap2.h"
#include "host/sdk/ParamDlg.h"
#include "host/win/WinTypes.h"

class ICustButton;
class IMtlParams;
class Kvo3Mtl;
class Kvo3Zone;
class Kvo3ZoneDlgProc;
class IAutoMParamDlg;
class ReferenceHolder;

// The zone rollout as the material editor's map machinery sees it: the material's own dialog, except that it finds
// the zone's map buttons, as slots of the material's sub-maps. Drag and drop onto those buttons goes through it.
class ZoneParamDlg : public ParamDlg {
 public:
  ZoneParamDlg(ParamDlg* mtlDlg, Kvo3ZoneDlgProc* proc) : mtlDlg_(mtlDlg), proc_(proc) {}
  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* m) override;
  ReferenceTarget* GetThing() override;
  void SetTime(TimeValue t) override;
  void ReloadDialog() override;
  void DeleteThis() override {}  // embedded in its procedure
  void ActivateDlg(BOOL onOff) override;
  int FindSubTexFromHWND(HWND hwnd) override;
  int FindSubMtlFromHWND(HWND) override { return -1; }

 private:
  ParamDlg* mtlDlg_;
  Kvo3ZoneDlgProc* proc_;
};

class Kvo3ZoneDlgProc : public ParamMap2UserDlgProc {
 public:
  // mtlDlg: the material's dialog, which the map buttons' drag and drop works through.
  Kvo3ZoneDlgProc(Kvo3Zone* zone, HWND hwMtlEdit, IMtlParams* imp, ParamDlg* mtlDlg);
  ~Kvo3ZoneDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The rollout now shows zone (a Kvo3Zone); the open-rollout mark moves from the old zone's material to its.
  void SetThing(ReferenceTarget* zone) override;
  // Every change of the zone's block (strokes, flags, blend) brings the list and the combo up to date.
  void Update(TimeValue t) override;

  void FillZoneTabs();
  // Refills the tabs only when their count differs from the zone count; then selects the selected zone's tab.
  void SyncZoneTabs();
  void UpdatePositionEnables();
  void UpdateBlendCombo();
  // Shows the zone's strokes in the list; with invalidateMap, the map refreshes its controls too and posts an
  // update (Update, which runs from that update, passes false: invalidating there would post the next update, and
  // the rollout would redo itself on every pass of the message loop for as long as it is open).
  void RefreshStrokeList(bool invalidateMap = true);
  void UpdateStrokeCaptions();
  void UpdateStrokeChecks();
  void UpdateCopyPaste();
  // code: the scroll bar's request (SB_LINEUP ... SB_THUMBTRACK), position its thumb position.
  void OnScroll(int code, int position);
  void OnStrokeCheck(int id);
  void AddStroke();
  // Asks for the stroke count (0 to 100); one undo step.
  void SetStrokeNumber();
  // Asks which strokes to delete; the others keep their order and flags; one undo step.
  void DeleteStrokes();
  // The material editor lets the user browse for the map of the button's slot.
  void OnMapButton(int id);
  // The material's sub-map of a shown row's stroke button or the colour-map button; -1 for any other window.
  int FindSubTexFromHWND(HWND hwnd);
  void CopyStrokeSet();
  // asCopy: the zone gets clones of the copied strokes; otherwise it shares them with the zone copied from.
  void PasteStrokeSet(TimeValue t, bool asCopy);

  Kvo3Zone* Zone() const { return zone; }

 private:
  Kvo3Mtl* Material() const;
  void Unmark();

  void ReleaseButtons();

  HWND hwMtlEdit = nullptr;
  HWND hWnd = nullptr;
  ICustButton* rowButtons[5] = {};
  ICustButton* mapButton = nullptr;
  IParamMap2* map = nullptr;
  ZoneParamDlg paramDlg;
  TexDADMgr dadMgr;
  IMtlParams* imp = nullptr;
  Kvo3Zone* zone = nullptr;
  // The material marked as having this rollout open, by handle: it may be gone by the time the mark moves.
  AnimHandle markedMaterial = 0;
};

// The rollout of zone for its material's editor, made through the host's automatic dialog, which the material's
// dialog then owns; gives the block's map.
IParamMap2* CreateZoneRollup(Kvo3Zone* zone, HWND hwMtlEdit, IMtlParams* imp, IAutoMParamDlg* mtlDlg);
// Lets zone take over the open rollout of map: its block and its procedure follow the zone; false without a map.
bool BindZoneRollup(Kvo3Zone* zone, IParamMap2* map);
// posMin ranges from the previous zone's start, posMax up to the next zone's end (0 and 100 at the ends).
void SetZoneRollupRanges(IParamMap2* map, Kvo3Zone* previous, Kvo3Zone* next);

// The stroke-set clipboard: the copied strokes (held) and their enable flags.
ReferenceHolder& StrokeSetClipboard();
std::vector<int>& StrokeSetClipboardFlags();
void ClearStrokeSetClipboard();
// Builds the clipboard and registers its emptying for system reset, new scene and file open (a start-up step).
void ConstructStrokeSetClipboardStatics();
