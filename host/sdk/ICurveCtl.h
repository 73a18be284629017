#pragma once
// ICurveCtl: the host's curve control, a reference target that owns one or more curves (ICurve) over a common X
// and Y range. Plug-ins create it through the core interface (CreateInstance with REF_MAKER_CLASS_ID and
// CURVE_CONTROL_CLASS_ID), hold it as a reference, clone it and save it with the scene.
//
// The control is active while its editor is shown; the flag is the owner's to set and has no effect on the
// curves' values. The Y range and the display mode (which curves are shown) are kept for the editor; values are
// never clamped to the Y range.
//
// Edits of points, counts and ranges tell the control's dependents (REFMSG_CHANGE); edits of the points and of
// the curve count (when asked) record undo steps while the hold is open.

#include "host/sdk/BitArray.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/Reference.h"
#include "host/win/Window.h"

#include <memory>
#include <string>
#include <vector>

constexpr Class_ID CURVE_CONTROL_CLASS_ID(0x14585773, 0x483a7dcf);
// The height of the toolbar strip at the top of a curve control's window, above its graph.
constexpr int kCurveToolbarHeight = 28;

class ICurveCtl;
LRESULT CurveWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The owner's say in how its control makes curves. A registered maker is asked to shape every curve the control
// creates (SetNumCurves) and decides what the editor's reset of a curve does (ResetCurve). The defaults do nothing.
class ResourceMakerCallback {
 public:
  virtual ~ResourceMakerCallback();
  virtual void ResetCallback(int curvenum, ICurveCtl* control);
  virtual void NewCurveCreatedCallback(int curvenum, ICurveCtl* control);
};

class ICurveCtl : public ReferenceTarget {
 public:
  static constexpr int kMaxCurves = 32;

  // One curve with its default points, X and Y range 0..1, inactive, flags 0, every curve shown.
  ICurveCtl();
  ~ICurveCtl() override;

  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;

  int GetNumCurves() const { return static_cast<int>(curves_.size()); }
  // n is clamped to 0..kMaxCurves. New curves get two points across the X range, from its Y minimum to its Y
  // maximum, and are then handed to the registered maker; curves beyond n are destroyed. With undo, the change is
  // recorded while the hold is open.
  void SetNumCurves(int n, BOOL undo = FALSE);
  ICurve* GetControlCurve(int i);  // null outside 0..GetNumCurves()-1

  // The owner that shapes new curves and resets (not owned; null for none). The owner unregisters itself before it
  // goes; a clone of the control has no maker until its owner registers.
  void RegisterResourceMaker(ResourceMakerCallback* maker) { maker_ = maker; }
  ResourceMakerCallback* GetResourceMaker() const { return maker_; }
  // The editor's reset of curve i: the maker's ResetCallback, or without a maker the default two points of a new
  // curve. Nothing for an index outside the curves.
  void ResetCurve(int i);

  // The editor's view of the curves: the X range across, and the span of every curve's points and handles up and
  // down (the Y range when that span is empty). ZoomExtents fits the view to the curves.
  void ZoomExtents();
  float GetViewYMin() const { return viewYMin_; }
  float GetViewYMax() const { return viewYMax_; }

  // Curves do not change over time: valid is left as it is.
  void Update(TimeValue t, Interval& valid);

  BOOL IsActive() const { return active_; }
  // Activating opens the control's window: inside the custom parent window when one is set (filling its client
  // area), else a window of its own, owned by the host's main window and captioned with the title. Deactivating
  // closes it. A control loaded active from a file has no window until it is activated again.
  void SetActive(BOOL on);
  // The window while it is open; null otherwise.
  HWND GetHWND() const { return window_; }
  // The editor in the window: a toolbar of tools (select, move, move across, move up and down, add a point,
  // delete the picked point, reset the picked curve, pan, zoom extents, zoom, zoom to a region) over the graph.
  // Dragging a point moves it within its neighbours and the X range; every drag or click that changes the curves
  // is one undo step. The tool in use, and the curve and point picked (-1 for none).
  enum EditTool {
    kToolSelect, kToolMove, kToolMoveX, kToolMoveY, kToolAddPoint, kToolDelete, kToolReset,
    kToolPan, kToolZoomExtents, kToolZoom, kToolZoomRegion, kNumEditTools
  };
  int GetEditTool() const { return tool_; }
  int GetPickedCurve() const { return pickedCurve_; }
  int GetPickedPoint() const { return pickedPoint_; }
  void SetTitle(const char* title);
  const char* GetTitle() const { return title_.c_str(); }
  // Where the window sits (null: a window of its own), and the window told of edits (kept for the owner).
  void SetCustomParentWnd(HWND parent);
  HWND GetCustomParentWnd() const { return customParent_; }
  void SetMessageSink(HWND sink) { messageSink_ = sink; }
  HWND GetMessageSink() const { return messageSink_; }
  // The view in pixels: the X range spans zoomH pixels starting scrollH pixels left of the window's left edge;
  // the view's Y span covers zoomV pixels around its middle, which lies scrollV pixels above the top of the graph.
  // The graph starts below the window's toolbar (kCurveToolbarHeight pixels). Until they are set the view fits the
  // graph.
  void SetZoomValues(float h, float v);
  void GetZoomValues(float* h, float* v) const;
  void SetScrollValues(int h, int v);
  void GetScrollValues(int* h, int* v) const;

  // Refused (no change) unless min < max and both are finite. With rescaleKeys, every point's x and handle x keep
  // their place relative to the range.
  void SetXRange(float min, float max, BOOL rescaleKeys = TRUE);
  void SetYRange(float min, float max);
  float GetXMin() const { return xMin_; }
  float GetXMax() const { return xMax_; }
  float GetYMin() const { return yMin_; }
  float GetYMax() const { return yMax_; }

  DWORD GetCCFlags() const { return ccFlags_; }
  void SetCCFlags(DWORD flags) { ccFlags_ = flags; }
  // Bit i set: curve i is shown.
  const BitArray& GetDisplayMode() const { return displayMode_; }
  void SetDisplayMode(const BitArray& mode);

  RefTargetHandle Clone(RemapDir& remap) override;
  // Ranges, flags, active state, display mode and every curve's points and lookup-table size. Load fails on a
  // short or corrupt chunk, a count beyond the limits or a value that is not finite, and then changes nothing.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  friend class ICurve;
  friend class CurveCtlRestore;

  struct CurveState {
    std::vector<CurvePoint> points;
    int lutSize = 0;
  };
  std::vector<CurveState> Snapshot() const;
  void Apply(const std::vector<CurveState>& state);
  // A curve's points changed: record the undo step and tell the dependents.
  void CurveChanged(int index, const std::vector<CurvePoint>& before, BOOL notify);
  void NotifyChanged();

  std::vector<std::unique_ptr<ICurve>> curves_;
  BOOL active_ = FALSE;
  float xMin_ = 0.0f;
  float xMax_ = 1.0f;
  float yMin_ = 0.0f;
  float yMax_ = 1.0f;
  DWORD ccFlags_ = 0;
  BitArray displayMode_;
  ResourceMakerCallback* maker_ = nullptr;
  float viewYMin_ = 0.0f;
  float viewYMax_ = 1.0f;
  HWND window_ = nullptr;
  HWND customParent_ = nullptr;
  HWND messageSink_ = nullptr;
  std::string title_;
  bool viewSet_ = false;
  float zoomH_ = 0.0f;
  float zoomV_ = 0.0f;
  int scrollH_ = 0;
  int scrollV_ = 0;

  // The editor's state while its window is open: the toolbar's tool, the point picked, and a drag in progress.
  int tool_ = 0;
  int pickedCurve_ = -1;
  int pickedPoint_ = -1;
  int dragKind_ = 0;
  int dragStartX_ = 0;
  int dragStartY_ = 0;
  CurvePoint dragPoint_;
  float dragZoomH_ = 0.0f;
  float dragZoomV_ = 0.0f;
  int dragScrollH_ = 0;
  int dragScrollV_ = 0;
  int dragEndX_ = 0;
  int dragEndY_ = 0;

  friend LRESULT CurveWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend struct CurveEditor;
  void OpenWindow();
  void CloseWindow();
  void Redraw();
};
