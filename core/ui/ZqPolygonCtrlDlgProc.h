#pragma once
// ZqPolygonCtrlDlgProc: the highlight-shape editor. A modeless dialog that fills a host window given by its caller
// and lets the user draw a ZqPolygonCtrl's outline with the mouse: select nodes (click, Ctrl+click, rubber band),
// drag them and their Bezier handles, insert (double click on empty space) and delete nodes (double click on a
// node, "Delete Selected"), change node types (right-click menu) and reset the outline to a regular polygon.
//
// The plot is the left part of the dialog; the controls stand in a column to its right. The unit circle touches
// the plot box, 12 pixels inside the plot, so a plane point (x, y) is drawn at O + round((x, y) * half).
//
// Every change of the outline is one undo step written to the polygon's block at time 0. A node or handle drag
// writes nothing until the button is released: the editor shows a preview, and a right-button press drops it.
// Changes from elsewhere (undo, presets, scripts) reach the editor through Revalidate.
//
// User-interface thread only.

#include <vector>

#include "host/sdk/BitArray.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Point.h"
#include "host/win/Rect.h"

class ZqPolygonCtrl;

class ZqPolygonCtrlDlgProc : public ParamMap2UserDlgProc {
 public:
  // Hit codes: a node gives its index i, its in-handle n + i and its out-handle 2n + i.
  static constexpr int kNoHit = -1;
  static constexpr int kPlotMargin = 12;

  explicit ZqPolygonCtrlDlgProc(ZqPolygonCtrl* polygon);
  ~ZqPolygonCtrlDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // Another polygon: the selection and every gesture in progress are dropped.
  void SetThing(ReferenceTarget* m) override;

  // The polygon's block changed: recompute and repaint, unless the node tables are half-way through an edit.
  void Revalidate();

  // The 3n + 1 pixel points of the outline (node 0, its out-handle tip, node 1's in-handle tip, node 1, ...,
  // node 0), the input of PolyBezier; false when the outline has fewer than three nodes or there is no plot.
  bool ComputeScreenPoints();
  const std::vector<POINT>& ScreenPoints() const { return screenPoints; }
  POINT NodePoint(int i) const { return screenPoints[3 * i]; }
  POINT InHandlePoint(int i) const;
  POINT OutHandlePoint(int i) const { return screenPoints[3 * i + 1]; }
  int HitNode(int x, int y);
  int HitHandle(int x, int y);
  const BitArray& Selection() const { return selection; }
  const RECT& PlotRect() const { return plotRect; }
  int NewPointType() const { return newPointType; }
  HWND Window() const { return hwnd; }

  // Edits of the outline; each writes the block (the caller holds the undo step).
  void SetNodeType(const BitArray& nodes, int type);
  void InsertNodes(const std::vector<Point2>& polarPoints, int type);
  void InsertNodeAt(POINT pixel, int type);
  void DeleteNodes(const std::vector<int>& indices);
  void DeleteSelected();
  void ResetOutline();

 private:
  // Where the plot box lies: its half side (one plane unit in pixels) and its centre O.
  bool PlotBox(int* half, POINT* origin) const;
  POINT ToPixel(const Point2& p, int half, POINT origin) const;
  Point2 ToPlane(POINT pixel) const;

  Point2 NodeForDisplay(int i);
  Point2 InHandleForDisplay(int i);
  Point2 OutHandleForDisplay(int i);

  // phase 0 press, 1 drag start, 2 release.
  void ClickSelect(POINT p, int phase, bool ctrl);
  void RubberBandSelect(POINT p0, POINT p1, bool ctrl);
  void DragNodes();
  void CommitNodeDrag();
  void DragHandle();
  void CommitHandle();
  void ClampHandles();

  void OnInitDialog(HWND dialog);
  void OnLButtonDown(POINT p);
  void OnMouseMove(POINT p);
  void OnLButtonUp(POINT p);
  void OnLButtonDblClk(POINT p);
  void OnRButtonDown(POINT p);
  void OnCommand(int id);
  void Paint();
  void InvalidatePlot();

  HWND hwnd = nullptr;
  ZqPolygonCtrl* polygon;
  std::vector<POINT> screenPoints;
  int dirty = 1;
  int nodeCount = 0;
  std::vector<Point2> dragPolar;  // (angle, radius) previews of the dragged nodes
  // Five sections of n entries: current positions, targets, candidates, in-handles and out-handles.
  std::vector<Point2> dragWork;
  BitArray selection;
  int clickHandled = 0;
  int hitIndex = kNoHit;
  POINT downPoint{};
  POINT currentPoint{};
  int bandActive = 0;
  int handleDrag = 0;
  int nodeDrag = 0;
  int dragStart = 0;
  int dragHandleCode = kNoHit;
  Point2 dragHandle{0.0f, 0.0f};
  HDC memDC = nullptr;
  HBITMAP backBitmap = nullptr;
  RECT plotRect{};
  int newPointType = 0;
};
