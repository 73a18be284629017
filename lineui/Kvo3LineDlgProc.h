#pragma once
// Kvo3LineDlgProc: the procedure of the line effect's "Basic Parameters" rollout. It edits the effect's ordered
// line-set list (add at the top, delete and move the selected rows, choose the current line set), the object and
// material lists of the current line set, relinks materials that left the scene, and switches between absolute
// and relative line sizes. The other controls are bound to block "main" by its descriptor.
//
// Every list edit is one undo step ("Lineset Change" for the line-set list, "Param Change" for the rest); a command
// that changes nothing leaves no step. While its dialog exists the procedure refreshes the object list and the
// buttons on the scene's node notifications (59, 60, 30, 97, 98).
//
// User-interface thread only.

#include <vector>

#include "host/sdk/BitArray.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Notify.h"
#include "host/win/CommCtrl.h"

class Kvo3Line;
class Kvo3Lineset;

class Kvo3LineDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3LineDlgProc(Kvo3Line* effect);
  ~Kvo3LineDlgProc() override;
  Kvo3LineDlgProc(const Kvo3LineDlgProc&) = delete;
  Kvo3LineDlgProc& operator=(const Kvo3LineDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The rollout now shows another line effect: the open line-set rollups move over to it.
  void SetThing(ReferenceTarget* m) override;
  void Update(TimeValue t) override;

  // Each does nothing while the dialog has no window or no effect.
  void UpdateButtons(TimeValue t);
  void UpdateSizeModeRadios();
  // Refills the line-set list; without reset, a selection read from as many rows as there are line sets is kept,
  // with its top row.
  void RefreshLinesetList(bool reset);
  // Rows at..at+removed-1 of the line-set list give way to the effect's entries at..at+inserted-1; the other rows
  // keep their selection. A list that does not hold the rows the change started from is refilled.
  void SpliceLinesetRows(int at, int removed, int inserted);
  // Selects exactly the rows whose bits are set, when there is one bit per row, and puts the caret and the anchor
  // of shift-clicks on the current line set's row.
  void SetLinesetSelection(const BitArray& bits);
  void RefreshObjectList();
  void RefreshMaterialList();

  Kvo3Line* GetEffect() const { return effect_; }
  HWND GetHWnd() const { return hWnd_; }
  // The open rollout of the effect, or none.
  static Kvo3LineDlgProc* FindOpen(Kvo3Line* effect);
  // The rollouts whose dialogs are open, in the order they opened.
  static const std::vector<Kvo3LineDlgProc*>& OpenProcs();

 private:
  void Initialise(HWND hWnd);
  void Destroyed();
  void Command(int id, int code, TimeValue t);
  Kvo3Lineset* Current() const;

  void AddLineset();
  void DeleteLinesets();
  void MoveLinesets(bool up);
  void AddObjects();
  void DeleteObjects();
  void AddMaterials();
  void DeleteMaterials();
  void Relink();
  void SetSizeType(int value, TimeValue t);

  static void OnSceneNotify(void* param, NotifyInfo* info);

  Kvo3Line* effect_;
  HWND hWnd_ = nullptr;
  IParamMap2* map_ = nullptr;
  HIMAGELIST images_[2] = {};
};

// The selection of a list box, one bit per row.
void GetListBoxSelection(BitArray& bits, HWND list);

// The scope the relink dialog offered last: 0 this effect only, 1 every line effect.
int RememberedRelinkScope();
void SetRememberedRelinkScope(int scope);
