#pragma once
// Brush buttons: the per-kind brush buttons of a line set's edge rollout and the "Brush Details" button of the
// brush rollouts. Every rollout that owns some implements BrushButtonUser and passes its messages to
// BrushButtonUserDlgProc::HandleMessage first. They share:
// - a click opens the brush editor window of the rollout's owner on the button's object (BrushEditorWindow.h);
// - a right-click menu over the brush clipboard: "Copy" when the button has an object; "Past(Copy)" and, unless
//   the clipboard holds the button's own object, "Paste(Instance)" when the clipboard holds an object of the
//   button's kind (the class of its object, or the class it accepts when it is empty). A paste is one undo step;
// - drag and drop between buttons through one manager (BrushButtonDADMgr): a drop of an object of the target's
//   accepted class asks instance or copy and sets the target's object in one undo step.
//
// Users are listed while their dialogs exist, in the order they were initialised; the drag manager finds a
// button's user and index through the list.
//
// User-interface thread only.

#include "host/sdk/Animatable.h"
#include "host/sdk/CustCtrl.h"
#include "host/win/Windows.h"

class ReferenceTarget;

class BrushButtonUser {
 public:
  virtual ~BrushButtonUser();
  virtual int NumButtons() = 0;
  virtual HWND GetButton(int i) = 0;
  // The object the rollout edits.
  virtual ReferenceTarget* GetOwner() = 0;
  // The object of button i, or none.
  virtual ReferenceTarget* GetButtonObject(int i) = 0;
  virtual void SetButtonObject(int i, ReferenceTarget* object) = 0;
  // The caption of button i: its object's name.
  virtual const char* GetButtonName(int i) = 0;
  // The class the buttons take.
  virtual Class_ID GetAcceptedClassID() = 0;
  virtual SClass_ID GetAcceptedSuperClassID() = 0;
};

class BrushButtonUserDlgProc : public BrushButtonUser {
 public:
  ~BrushButtonUserDlgProc() override;

  // The common handling of the rollout's messages; true when the message was handled.
  bool HandleMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void RefreshButtonCaptions();
  void RefreshButtonCaption(int i);

  // The button's index in this user, or -1.
  int ButtonIndex(HWND button);
  // A click of button i: the brush editor of the rollout's owner shows the button's object; a rollout whose owner
  // has no editor (a line set) gives the button's object its own editor. False when there is nothing to show.
  bool OpenEditorOf(int i);
  // Runs the right-click menu of button i (the cursor's place); what was chosen is done.
  void RunButtonMenu(int i);

  // The users whose dialogs are open, in the order they were initialised.
  static const std::vector<BrushButtonUserDlgProc*>& OpenUsers();
  // The user owning button and the button's index; none and -1 when no open user owns it.
  static BrushButtonUserDlgProc* FindUser(HWND button, int* index);

  // Whether object is of the buttons' accepted class.
  bool Accepts(ReferenceTarget* object);
};

// The one drag-and-drop manager of every brush button.
class BrushButtonDADMgr : public DADMgr {
 public:
  static constexpr SClass_ID kDragType = 2912;
  SClass_ID GetDragType(HWND hwnd, POINT p) override;
  BOOL OkToDrop(ReferenceTarget* dropThis, HWND hfrom, HWND hto, POINT p, SClass_ID type) override;
  ReferenceTarget* GetInstance(HWND hwnd, POINT p, SClass_ID type) override;
  BOOL LetMeHandleLocalDAD() override;
  void LocalDragAndDrop(HWND from, HWND to, POINT p) override;
};
BrushButtonDADMgr& TheBrushButtonDADMgr();
