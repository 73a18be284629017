#pragma once
// The rollouts of the current line set in the render-effects panel: "Line" on the "basic" block, with a tab for
// the side shown (visible or hidden lines) and two child maps over its hidden frames (the side's common brush and
// the side's edge settings), and "Reduction" on the parameterless "dampRoll" block, with the side's size and alpha
// reduction as its child map. The side is one value for all line sets (ShownLinesetSide); Kvo3Lineset::SelectSide
// changes it and puts that side's blocks into the open rollouts.
//
// A child map is kept while it shows the same block: switching between line sets re-binds the rollups, and only
// the child maps of another block are made again.
//
// User-interface thread only.

#include <string>

#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "lineui/brush/BrushButtonUser.h"

class IRendParams;
class Kvo3Brush;
class Kvo3Lineset;

class Kvo3LinesetBasicDlgProc : public ParamMap2UserDlgProc {
 public:
  Kvo3LinesetBasicDlgProc(Kvo3Lineset* lineset, IRendParams* ip) : lineset_(lineset), ip_(ip) {}
  ~Kvo3LinesetBasicDlgProc() override;
  Kvo3LinesetBasicDlgProc(const Kvo3LinesetBasicDlgProc&) = delete;
  Kvo3LinesetBasicDlgProc& operator=(const Kvo3LinesetBasicDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override;

  // The edge settings of side 0 or 1 (block) over frame 1047; nothing while the child map shows that block.
  void SetEdgeMap(int side, IParamBlock2* block, IParamMap2* parent);
  // The brush's line-set child map over frame 1046; nothing while it shows that brush's block for this line set.
  void SetBrushMap(Kvo3Brush* brush, IParamMap2* parent);
  // The brush child map shows another brush.
  void SwapBrushInMap(Kvo3Brush* brush);
  // The side the tab shows.
  void ShowTab(int side);

  Kvo3Lineset* GetLineset() const { return lineset_; }
  IParamMap2* GetEdgeMap() const { return edgeMap_; }
  IParamMap2* GetBrushMap() const { return brushMap_; }
  HWND GetHWnd() const { return hWnd_; }

 private:
  // How far down the rollout a frame's top lies, in pixels.
  POINT FrameOffset(int frameId) const;
  void DestroyChildMaps();
  void LineSettingsFile(bool save);

  Kvo3Lineset* lineset_;
  IRendParams* ip_;
  HWND hWnd_ = nullptr;
  IParamMap2* brushMap_ = nullptr;
  IParamMap2* edgeMap_ = nullptr;
};

class Kvo3LinesetDamprollDlgProc : public ParamMap2UserDlgProc {
 public:
  Kvo3LinesetDamprollDlgProc(Kvo3Lineset* lineset, IRendParams* ip) : lineset_(lineset), ip_(ip) {}
  ~Kvo3LinesetDamprollDlgProc() override;
  Kvo3LinesetDamprollDlgProc(const Kvo3LinesetDamprollDlgProc&) = delete;
  Kvo3LinesetDamprollDlgProc& operator=(const Kvo3LinesetDamprollDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override;

  // The reduction settings of the side (block); nothing while the child map shows that block, and a block of the
  // same side is bound into the open map.
  void SetDampMap(IParamBlock2* block, IParamMap2* parent);
  IParamMap2* GetDampMap() const { return dampMap_; }
  Kvo3Lineset* GetLineset() const { return lineset_; }

 private:
  void DestroyDampMap();

  Kvo3Lineset* lineset_;
  IRendParams* ip_;
  HWND hWnd_ = nullptr;
  IParamMap2* dampMap_ = nullptr;
};

// The edge settings of one side: which edge kinds are found, which draw with a brush of their own (the six brush
// buttons), and the normal-angle limits or wireframe of normal edges.
class Kvo3LinesetEdgeDlgProc : public ParamMap2UserDlgProc, public BrushButtonUserDlgProc {
 public:
  Kvo3LinesetEdgeDlgProc(Kvo3Lineset* lineset, int side, POINT offset);
  ~Kvo3LinesetEdgeDlgProc() override;
  Kvo3LinesetEdgeDlgProc(const Kvo3LinesetEdgeDlgProc&) = delete;
  Kvo3LinesetEdgeDlgProc& operator=(const Kvo3LinesetEdgeDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void Update(TimeValue t) override { UpdateControls(t); }
  // Ticks the normal-angle or wireframe radio and enables the normal controls: the radios while normal edges have
  // a brush, "Min" and "Max" only for normal angles.
  void UpdateControls(TimeValue t);
  int GetSide() const { return side_; }
  Kvo3Lineset* GetLineset() const { return lineset_; }

  // ---- BrushButtonUser: entry 0 the common brush (no button), 1 to 6 the edge kinds' brushes ----
  int NumButtons() override { return 7; }
  HWND GetButton(int i) override;
  ReferenceTarget* GetOwner() override;
  ReferenceTarget* GetButtonObject(int i) override;
  void SetButtonObject(int i, ReferenceTarget* object) override;
  const char* GetButtonName(int i) override;
  Class_ID GetAcceptedClassID() override;
  SClass_ID GetAcceptedSuperClassID() override;

 private:
  class TimeChange : public TimeChangeCallback {
   public:
    explicit TimeChange(Kvo3LinesetEdgeDlgProc* proc) : proc_(proc) {}
    void TimeChanged(TimeValue t) override { proc_->UpdateControls(t); }

   private:
    Kvo3LinesetEdgeDlgProc* proc_;
  };
  IParamBlock2* EdgeBlock() const;

  Kvo3Lineset* lineset_;
  int side_;
  POINT offset_;
  HWND hWnd_ = nullptr;
  TimeChange timeChange_{this};
  std::string name_;
};

// The size and alpha reduction of the side shown: enables, Copy and Paste (a size reduction pastes as an alpha one
// and the reverse), and the curve windows.
class Kvo3LinesetDampDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3LinesetDampDlgProc(Kvo3Lineset* lineset) : lineset_(lineset) {}
  ~Kvo3LinesetDampDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void Update(TimeValue t) override { UpdateEnables(t); }
  void SetThing(ReferenceTarget* m) override;
  void UpdateEnables(TimeValue t);
  // Pastes the clipboard's size (type 8) or alpha (9) reduction as the kind `target` (8 or 9) of the side shown, in
  // one undo step; nothing for another clipboard type or a missing block.
  void PasteReduction(int target);
  void CopyReduction(int type);
  // Opens the curve window of the kind (8 size, 9 alpha).
  void OpenCurve(int type);

 private:
  Kvo3Lineset* lineset_;
  HWND hWnd_ = nullptr;
};
