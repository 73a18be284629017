#pragma once
// Kvo3MtlLineDlgProc: the procedure of the Line Functions rollout. The block's map binds the switches, colours and
// amounts; this procedure shows the four target lists (objects and materials of each pair), adds to and deletes
// from them through the host's select-by-name dialog and the scene-material picker, greys what the masking
// switches leave without effect, and keeps the object lists' node names current while nodes are added, deleted,
// grouped, renamed or hidden.
//
// User-interface thread only.

#include "host/sdk/CStr.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/PickMode.h"
#include "host/sdk/Tab.h"

class Kvo3MtlLine;
class Kvo3MtlLineDlgProc;
struct NotifyInfo;

// The select-by-name dialog of an Add objects button: renderable objects (or ones that convert to patches) and
// group heads, no group members, nothing already listed.
class LineMtlObjectAddCallback : public HitByNameDlgCallback {
 public:
  LineMtlObjectAddCallback(Kvo3MtlLineDlgProc* proc, int which);
  const char* dialogTitle() override;
  const char* buttonText() override;
  BOOL singleSelect() override { return FALSE; }
  BOOL useFilter() override { return TRUE; }
  int filter(INode* node) override;
  BOOL useProc() override { return TRUE; }
  void proc(INodeTab& nodeTab) override;
  BOOL doCustomHilite() override { return FALSE; }
  BOOL showHiddenAndFrozen() override { return TRUE; }

 protected:
  Kvo3MtlLineDlgProc* dlgProc;
  int which;
  Tab<INode*> listed;  // the list when the dialog opened
  CStr title, button;
};

// The same for Delete objects: exactly the listed nodes.
class LineMtlObjectDeleteCallback : public LineMtlObjectAddCallback {
 public:
  LineMtlObjectDeleteCallback(Kvo3MtlLineDlgProc* proc, int which);
  int filter(INode* node) override;
  void proc(INodeTab& nodeTab) override;
};

class Kvo3MtlLineDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3MtlLineDlgProc(Kvo3MtlLine* m) : material(m) {}
  ~Kvo3MtlLineDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override;
  void Update(TimeValue t) override { UpdateEnables(t); }

  // Pair 0's targets count while hidden lines are drawn at all (`maskingDisable` off) and its switch is on;
  // pair 1's the same with its own switch. A Delete button also needs entries to delete.
  void UpdateEnables(TimeValue t);
  void RefreshObjectList(int which);
  void RefreshMaterialList(int which);
  void RefreshAllLists();

  Kvo3MtlLine* Material() const { return material; }

 private:
  static void OnSceneChange(void* param, NotifyInfo* info);
  void OnCommand(int id);
  void EditMaterials(int which, bool add);

  Kvo3MtlLine* material;
  HWND hwnd = nullptr;
};
