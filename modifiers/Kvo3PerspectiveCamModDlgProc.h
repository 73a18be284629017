#pragma once
// The camera modifier's rollout ("Basic Parameters"): the target objects (the nodes it deforms, groups bound as a
// whole shown as "[name]"), added and deleted through the host's select-by-name dialog; the switch point list with
// Add, Delete, up and down, each one undo step; the overall parameters, which the host binds.
//
// Adding and deleting target objects changes other nodes' modifier stacks while this modifier is edited, which the
// modify panel cannot take from inside its own dialog: the select-by-name procedures only post deferred calls,
// which hold the camera modifier, the camera node and the picked nodes by reference until they run.
//
// User-interface thread only.

#include "host/sdk/IParamMap2.h"
#include "host/sdk/PickMode.h"
#include "host/win/CommCtrl.h"

class Kvo3PerspectiveCamMod;

class Kvo3PerspectiveCamModDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3PerspectiveCamModDlgProc(Kvo3PerspectiveCamMod* mod);
  ~Kvo3PerspectiveCamModDlgProc() override;
  Kvo3PerspectiveCamModDlgProc(const Kvo3PerspectiveCamModDlgProc&) = delete;
  Kvo3PerspectiveCamModDlgProc& operator=(const Kvo3PerspectiveCamModDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The rollout shows another camera modifier.
  void SetThing(ReferenceTarget* m) override;
  using ParamMap2UserDlgProc::Update;
  void Update(TimeValue t) override;

  // Delete, up and down need more than one point; the object Delete needs a target; falloff matters only with more
  // than one band or a shift at the camera.
  void UpdateEnables(TimeValue t);
  void RefreshPointList();
  void RefreshObjectList();
  // A copy of the selected point ("PointN", range by value) after it, selected.
  void AddPoint();
  // The selected point out of the list; never the last one.
  void DeletePoint();
  // The selected point one place up or down, staying selected; nothing at either end.
  void MovePoint(bool up);

  // The procedure of the camera modifier rollout that is open, null when none is.
  static Kvo3PerspectiveCamModDlgProc* Open();

  Kvo3PerspectiveCamMod* mod;
  HWND hWnd = nullptr;
  HIMAGELIST upImages = nullptr;
  HIMAGELIST downImages = nullptr;
};

// The select-by-name dialogs of the target list: Add offers the nodes not yet bound (never a node carrying the
// camera modifier itself), Delete the bound ones; each posts its deferred call with the picked nodes.
class PersCamObjectAddCallback : public HitByNameDlgCallback {
 public:
  explicit PersCamObjectAddCallback(Kvo3PerspectiveCamModDlgProc* proc) : dlgProc(proc) {}
  const char* dialogTitle() override;
  const char* buttonText() override;
  BOOL singleSelect() override { return FALSE; }
  BOOL useFilter() override { return TRUE; }
  int filter(INode* node) override;
  BOOL useProc() override { return TRUE; }
  void proc(INodeTab& nodeTab) override;
  BOOL doCustomHilite() override { return FALSE; }
  BOOL showHiddenAndFrozen() override { return TRUE; }

  Kvo3PerspectiveCamModDlgProc* dlgProc;
};

class PersCamObjectDeleteCallback : public HitByNameDlgCallback {
 public:
  explicit PersCamObjectDeleteCallback(Kvo3PerspectiveCamModDlgProc* proc) : dlgProc(proc) {}
  const char* dialogTitle() override;
  const char* buttonText() override;
  BOOL singleSelect() override { return FALSE; }
  BOOL useFilter() override { return TRUE; }
  int filter(INode* node) override;
  BOOL useProc() override { return TRUE; }
  void proc(INodeTab& nodeTab) override;
  BOOL doCustomHilite() override { return FALSE; }
  BOOL showHiddenAndFrozen() override { return TRUE; }

  Kvo3PerspectiveCamModDlgProc* dlgProc;
};

// Posts the deferred add (or delete) of object modifiers for the picked nodes, bound to the camera modifier and
// the camera node it is edited on; nothing when the hidden window does not exist. Gives whether it was posted.
bool PostObjectAdd(Kvo3PerspectiveCamMod* mod, const INodeTab& nodes);
bool PostObjectDelete(Kvo3PerspectiveCamMod* mod, const INodeTab& nodes);
