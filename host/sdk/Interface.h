#pragma once
// The host's core interface: what a plug-in may ask of the running host. The host installs its implementation at
// start-up, before it loads any plug-in; GetCOREInterface gives null before that.

#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"
#include "host/sdk/Reference.h"
#include "host/sdk/Tab.h"
#include "host/win/WinTypes.h"


class Effect;
class INode;
class Modifier;
class ModContext;
class Mtl;
class Texmap;
class Bitmap;
class HitByNameDlgCallback;
class IRollupHost;
class MtlBase;
class PickModeCallback;
class PickNodeCallback;

// The receiver of the host's Delete key while it is registered (Interface::RegisterDeleteUser).
class EventUser {
 public:
  virtual ~EventUser();
  virtual void Notify() = 0;
};

// How much of the animation a render covers (Interface::GetRendTimeType): one frame, the active segment, a range of
// frames, or frames picked one by one.
enum : int { REND_TIMESINGLE = 0, REND_TIMESEGMENT = 1, REND_TIMERANGE = 2, REND_TIMEPICKUP = 3 };

// Told whenever the host's current (user-interface) time changes.
class TimeChangeCallback {
 public:
  virtual ~TimeChangeCallback();
  virtual void TimeChanged(TimeValue t) = 0;
};

class Interface {
 public:
  virtual ~Interface();

  virtual HWND GetMAXHWnd() = 0;

  // The current time of the user interface. Rendering keeps its own time, passed with each render call.
  virtual TimeValue GetTime() = 0;
  virtual void SetTime(TimeValue t, BOOL redraw = TRUE) = 0;
  virtual void RegisterTimeChangeCallback(TimeChangeCallback* tc) = 0;
  virtual void UnRegisterTimeChangeCallback(TimeChangeCallback* tc) = 0;

  // Quiet mode: no dialog or message box may wait for a user (batch and command-line renders).
  virtual BOOL GetQuietMode(BOOL checkServerMode = TRUE) = 0;

  virtual INode* GetRootNode() = 0;
  // The first node of that name in the scene (names compare without regard to case); null when none.
  virtual INode* GetINodeByName(const char* name) = 0;
  // Deletes a node of the scene: notification 68 (NOTIFY_SCENE_PRE_DELETED_NODE, the node as call parameter) goes
  // out first, then its children move up to its parent in its place and it leaves the scene. redraw: whether the
  // viewports are drawn again afterwards. Nothing for null, the root, or a node outside the scene.
  virtual void DeleteNode(INode* node, BOOL redraw = TRUE) = 0;

  // The selected nodes, in the order of the node tree.
  virtual int GetSelNodeCount() = 0;
  virtual INode* GetSelNode(int i) = 0;  // null outside 0..GetSelNodeCount()-1
  // Selects node (clearSel: the others are deselected first).
  virtual void SelectNode(INode* node, int clearSel = 1) = 0;

  // Width over height of the image the renderer makes.
  virtual float GetRendImageAspect() = 0;

  // Keyboard shortcuts of the host, switched off while a plug-in's edit field has the keyboard. Calls nest.
  virtual void DisableAccelerators() = 0;
  virtual void EnableAccelerators() = 0;
  virtual BOOL GetAcceleratorState() = 0;
  // The Delete key of the host goes to the receiver registered last (while the host's shortcuts are on), until it
  // is unregistered; unregistering a receiver that is not the current one changes nothing.
  virtual void RegisterDeleteUser(EventUser* user) = 0;
  virtual void UnRegisterDeleteUser(EventUser* user) = 0;
  // The host's own cursors by number (1 to 7: move, rotate, uniform scale, non-uniform scale, squash, select, the
  // arrow); null for any other number.
  virtual HCURSOR GetSysCursor(int id) = 0;

  // Gives a material or map a new unique name ("Material #3", "Map #7").
  virtual void AssignNewName(Mtl* m) = 0;
  virtual void AssignNewName(Texmap* m) = 0;

  // A new instance of a registered class (the host's own or a plug-in's); null for an unknown class.
  virtual void* CreateInstance(SClass_ID superID, Class_ID classID) = 0;

  // The environment's ambient colour and global light tint and level at time t; valid is narrowed.
  virtual Color GetAmbient(TimeValue t, Interval& valid) = 0;
  virtual Color GetLightTint(TimeValue t, Interval& valid) = 0;
  virtual float GetLightLevel(TimeValue t, Interval& valid) = 0;

  // The render in progress: whether the user asked to stop it, asking to stop it, and whether render effects run.
  virtual BOOL CheckForRenderAbort() = 0;
  virtual void AbortRender() = 0;
  virtual BOOL GetRendUseEffects() = 0;
  // The render's time output (REND_TIMESINGLE for one frame); outside a render, the one the last render had.
  virtual int GetRendTimeType() = 0;
  // The folder the render in progress writes its images into; empty when there is none.
  virtual CStr GetRendOutputFolder() = 0;
  // The render-effects list, in the order a render applies it (disabled effects included: Active says which
  // run); GetEffect gives null outside 0..NumEffects()-1.
  virtual int NumEffects() = 0;
  virtual Effect* GetEffect(int i) = 0;
  // Puts eff at the end of the render-effects list (nothing for null or an effect already in it). Not undoable.
  virtual void AddEffect(Effect* eff) = 0;

  // The command panel's task (1 = create).
  virtual void SetCommandPanelTaskMode(int mode) = 0;
  virtual int GetCommandPanelTaskMode() = 0;

  // The select-by-name dialog with the callback's title, filter and procedure (PickMode.h); TRUE when the user
  // chose (and the choice went to the procedure, or became the selection), FALSE when they cancelled.
  virtual BOOL DoHitByNameDialog(HitByNameDlgCallback* hbncb = nullptr) = 0;
  // The material and map browser (BROWSE_* flags): a new instance of the class the user chose (newMat TRUE), or
  // null for "None" or a cancel (cancel TRUE).
  virtual MtlBase* DoMaterialBrowseDlg(HWND hParent, DWORD flags, BOOL& newMat, BOOL& cancel) = 0;
  // Pick modes: setting one ends the current one first (ExitMode), then enters it.
  virtual void SetPickMode(PickModeCallback* pc) = 0;
  virtual void ClearPickMode() = 0;
  virtual PickModeCallback* GetCurPickMode() = 0;
  // The node under point pt of the viewport window hWnd that the filter accepts (null filter: any node); it is also
  // logged as a hit of the viewport of the pick in progress. Null when there is none.
  virtual INode* PickNode(HWND hWnd, IPoint2 pt, PickNodeCallback* filter = nullptr) = 0;
};

// The extended interface: editing state and the frame being rendered.
class Interface7 : public Interface {
 public:
  ~Interface7() override;
  // The object whose parameters the modify panel shows (hint: its node). Setting a modifier ends the edit of the
  // one shown before (EndEditParams) and begins this one's (BeginEditParams); null ends the edit.
  virtual void SetCurEditObject(Animatable* obj, INode* hint = nullptr) = 0;
  virtual Animatable* GetCurEditObject() = 0;
  // The mod contexts of the modifier being edited and the nodes they belong to, one pair per node: the selected
  // nodes that carry it, or, when none does, the hint node given with it. Both lists are emptied first.
  virtual void GetModContexts(Tab<ModContext*>& list, Tab<INode*>& nodes) = 0;

  // Puts mod into the node's stack at modIndex (0: the top, applied last): an object-space modifier into the
  // object-space stack, a world-space one into the world-space stack, each made when the node has none. Undoable
  // while the hold is open. False for a node without an object or a modifier that cannot go there.
  virtual BOOL AddModifier(INode& node, Modifier& mod, int modIndex = 0) = 0;
  // Takes mod out of the node's stacks: notification 115 (NOTIFY_PRE_MODIFIER_DELETED, a NotifyModifierInfo as
  // call parameter) goes out first; a modifier being edited stops being edited. Undoable while the hold is open.
  // False when the node does not carry it.
  virtual BOOL DeleteModifier(INode& node, Modifier& mod) = 0;
  // The first node (in the order of the node tree) that carries mod in one of its stacks, with its mod context
  // there; null when none does.
  virtual INode* FindNodeWithModifier(Modifier* mod, ModContext** mc = nullptr) = 0;
  // The bitmap the frame being rendered renders into, from frame start until its effects are applied; null
  // otherwise.
  virtual Bitmap* GetRenderBitmap() = 0;
  // The modify panel: the rollup host of the rollouts of the object being edited (BeginEditParams).
  virtual IRollupHost* GetModifyPanel() = 0;
};

Interface* GetCOREInterface();
// The host's current (user-interface) time; 0 before the host installs its core.
TimeValue GetCOREInterfaceTime();
Interface7* GetCOREInterface7();
// The host installs its core before loading plug-ins, and removes it (null) after unloading them.
void SetCOREInterface(Interface7* core);
