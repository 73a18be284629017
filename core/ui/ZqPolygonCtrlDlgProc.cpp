// The highlight-shape editor's window: opening, messages, mouse gestures, the pop-up menu and painting. The
// geometry and the edits are in ZqPolygonEdit.cpp.

#include "core/ui/ZqPolygonCtrlDlgProc.h"

#include <algorithm>
#include <cstdlib>

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "core/ui/ZqPolygonCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Interface.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

namespace {

// The controls of the column right of the plot.
constexpr int kColumnControls[] = {IDC_POLY_DELETE_SELECTED, IDC_POLY_RESET,          IDC_POLY_RESET_NUM_LABEL,
                                   IDC_POLY_NEW_TYPE_GROUP,  IDC_POLY_RESET_NUM_EDIT, IDC_POLY_RESET_NUM_SPIN,
                                   IDC_POLY_TYPE_CORNER,     IDC_POLY_TYPE_SMOOTH,    IDC_POLY_TYPE_BEZIER_CORNER};
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGuide = 0xBFBFBF;

// GET_X_LPARAM and GET_Y_LPARAM keep the sign, so points left of or above the client area during a
// capture come out negative rather than huge.
POINT PointOf(LPARAM lParam) {
  return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}
// The high bit of GetKeyState means Ctrl was down when the current message was generated.
bool CtrlDown() {
  return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

// One undo step labelled "Param Change" around an edit.
template <class Edit>
void InUndoStep(Edit&& edit) {
  // Every parameter write the edit makes lands in the one undo step accepted after it.
  theHold.Begin();
  edit();
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

void FillSquare(HDC dc, POINT p, int r, HBRUSH brush) {
  // FillRect leaves out the right and bottom edges, hence the +1: r 3 fills a 7 by 7 square
  // centred on p.
  const RECT box{p.x - r, p.y - r, p.x + r + 1, p.y + r + 1};
  FillRect(dc, &box, brush);
}

}  // namespace

ZqPolygonCtrlDlgProc::ZqPolygonCtrlDlgProc(ZqPolygonCtrl* p) : polygon(p) {}

ZqPolygonCtrlDlgProc::~ZqPolygonCtrlDlgProc() {
  if (memDC) DeleteDC(memDC);
  if (backBitmap) DeleteObject(backBitmap);
}

// A new polygon drops the hit, the selection and every gesture flag, and dirty forces the screen
// points to be recomputed.
void ZqPolygonCtrlDlgProc::SetThing(ReferenceTarget* m) {
  polygon = static_cast<ZqPolygonCtrl*>(m);
  dirty = 1;
  hitIndex = kNoHit;
  selection.ClearAll();
  clickHandled = bandActive = nodeDrag = dragStart = 0;
}

void ZqPolygonCtrlDlgProc::Revalidate() {
  if (!polygon) return;
  IParamBlock2* pb = polygon->GetParamBlock(0);
  if (!pb) return;
  const int n = pb->Count(ZqPolygonCtrl::kPolyNodeAngle);
  for (ParamID id : {ZqPolygonCtrl::kPolyNodeRadius, ZqPolygonCtrl::kPolyNodeType, ZqPolygonCtrl::kPolyHandle0,
                     ZqPolygonCtrl::kPolyHandle1})
    if (pb->Count(id) != n) return;  // a multi-table edit is under way
  dirty = 1;
  ComputeScreenPoints();
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void ZqPolygonCtrlDlgProc::InvalidatePlot() {
  if (hwnd) InvalidateRect(hwnd, &plotRect, FALSE);
}

INT_PTR ZqPolygonCtrlDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInitDialog(hWnd);
      return TRUE;
    case WM_PAINT:
      Paint();
      // Paint draws through GetDC rather than BeginPaint, so the update region is validated here;
      // without this the window would keep receiving WM_PAINT.
      ValidateRect(hwnd, nullptr);
      return FALSE;
    case WM_DESTROY:
      // hwnd is cleared first so that later Revalidate or InvalidatePlot calls touch no destroyed
      // window.
      hwnd = nullptr;
      // The host window went (its rollout closed): the polygon forgets the editor, and the map, this procedure
      // with it, goes once this message returns.
      if (polygon && polygon->editorMap && polygon->editorMap->GetUserDlgProc() == this) {
        IParamMap2* map = polygon->editorMap;
        polygon->editorMap = nullptr;
        DestroyParamMap2(map);
      }
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      return TRUE;
    case WM_LBUTTONDOWN:
      OnLButtonDown(PointOf(lParam));
      return TRUE;
    case WM_MOUSEMOVE:
      OnMouseMove(PointOf(lParam));
      return TRUE;
    case WM_LBUTTONUP:
      OnLButtonUp(PointOf(lParam));
      return TRUE;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(PointOf(lParam));
      return TRUE;
    case WM_RBUTTONDOWN:
      OnRButtonDown(PointOf(lParam));
      return TRUE;
    default:
      return FALSE;
  }
}

void ZqPolygonCtrlDlgProc::OnInitDialog(HWND dialog) {
  hwnd = dialog;
  HDC dc = GetDC(hwnd);
  memDC = CreateCompatibleDC(dc);
  ReleaseDC(hwnd, dc);
  // The dialog is still its template's size here; its caller stretches it over the host window, and the plot
  // takes what the control column leaves.
  RECT own{}, host{};
  GetClientRect(hwnd, &own);
  GetClientRect(GetParent(hwnd), &host);
  // The plot is the host's client area less the template width on the right: a 500-pixel host and
  // a 150-pixel template give a plot ending at 350, and the column controls shift right by 350. A
  // host narrower than the template leaves an empty plot.
  plotRect = host;
  plotRect.right = std::max(host.left, host.right - (own.right - own.left));
  const int offset = plotRect.right - host.left;
  for (int id : kColumnControls) {
    HWND control = GetDlgItem(hwnd, id);
    if (!control) continue;
    RECT r{};
    GetWindowRect(control, &r);
    // MapWindowPoints with a null source turns both screen corners into dialog client coordinates.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(control, r.left + offset, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
  CheckRadioButton(hwnd, IDC_POLY_TYPE_CORNER, IDC_POLY_TYPE_BEZIER_CORNER, IDC_POLY_TYPE_CORNER);
  newPointType = ZqPolygonCtrl::kCorner;
}

void ZqPolygonCtrlDlgProc::OnCommand(int id) {
  switch (id) {
    case IDC_POLY_TYPE_CORNER:
    case IDC_POLY_TYPE_SMOOTH:
    case IDC_POLY_TYPE_BEZIER_CORNER:
      // The offset from the corner id is used as the NodeType value (kCorner 0, kBezierSmooth 1,
      // kBezierCorner 2).
      newPointType = id - IDC_POLY_TYPE_CORNER;
      break;
    case ID_POLY_NODE_CORNER:
    case ID_POLY_NODE_SMOOTH:
    case ID_POLY_NODE_BEZIER_CORNER:
      // Menu commands retype the selected nodes in one undo step.
      InUndoStep([&] { SetNodeType(selection, id - ID_POLY_NODE_CORNER); });
      break;
    case IDC_POLY_DELETE_SELECTED:
      InUndoStep([&] { DeleteSelected(); });
      break;
    case IDC_POLY_RESET:
      InUndoStep([&] { ResetOutline(); });
      break;
    default:
      // Any other command returns without Revalidate; only the edits above repaint.
      return;
  }
  Revalidate();
}

void ZqPolygonCtrlDlgProc::OnLButtonDown(POINT p) {
  if (nodeDrag) return;
  // downPoint is recorded even for a press outside the plot, but only presses inside it start a
  // gesture. A node hit takes precedence over a handle hit, and an empty spot starts a rubber
  // band.
  downPoint = p;
  if (!PtInRect(&plotRect, p)) return;
  SetFocus(hwnd);
  currentPoint = downPoint;
  const int node = HitNode(p.x, p.y);
  if (node != kNoHit) {
    hitIndex = node;
    SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
  } else if (const int handle = HitHandle(p.x, p.y); handle != kNoHit) {
    hitIndex = handle;
    handleDrag = 1;
    dragHandleCode = handle;
    SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
  } else {
    bandActive = 1;
  }
  // Only node and band presses select at once (stage 0); a handle press keeps the selection. The
  // capture keeps moves and the release coming when the pointer leaves the plot.
  if (!handleDrag) ClickSelect(downPoint, 0, CtrlDown());
  nodeDrag = 0;
  dragStart = 1;
  SetCapture(hwnd);
}

void ZqPolygonCtrlDlgProc::OnMouseMove(POINT p) {
  if (GetCapture() == hwnd) {
    currentPoint = p;
    if (handleDrag) {
      DragHandle();
    } else if (!bandActive) {
      // Without a band, any move under capture becomes a node drag, re-running the click selection
      // at stage 1 before the nodes move.
      nodeDrag = 1;
      ClickSelect(downPoint, 1, CtrlDown());
      DragNodes();
    }
    InvalidatePlot();
    return;
  }
  // Without capture, the cursor only shows whether a node or handle is under the pointer.
  const bool over = HitNode(p.x, p.y) != kNoHit || HitHandle(p.x, p.y) != kNoHit;
  SetCursor(LoadCursor(nullptr, over ? IDC_SIZEALL : IDC_ARROW));
}

void ZqPolygonCtrlDlgProc::OnLButtonUp(POINT p) {
  if (GetCapture() != hwnd && !nodeDrag) return;
  currentPoint = p;
  nodeDrag = 0;
  // A band only changes the selection, outside any undo step; a handle or node drag is committed
  // as one undo step.
  if (bandActive) {
    bandActive = 0;
    RubberBandSelect(downPoint, currentPoint, CtrlDown());
  } else {
    InUndoStep([&] {
      if (handleDrag) {
        handleDrag = 0;
        CommitHandle();
      } else {
        ClickSelect(currentPoint, 2, CtrlDown());
        CommitNodeDrag();
      }
    });
  }
  dirty = 1;
  ComputeScreenPoints();
  InvalidatePlot();
  ReleaseCapture();
}

void ZqPolygonCtrlDlgProc::OnLButtonDblClk(POINT p) {
  if (!PtInRect(&plotRect, p)) return;
  InUndoStep([&] {
    // A double click on a node deletes it; anywhere else in the plot it inserts a node of the type
    // chosen with the radio buttons, in one undo step.
    const int node = HitNode(p.x, p.y);
    if (node != kNoHit)
      DeleteNodes({node});
    else
      InsertNodeAt(p, newPointType);
  });
  Revalidate();
}

void ZqPolygonCtrlDlgProc::OnRButtonDown(POINT p) {
  if (GetCapture() == hwnd) {
    // A drag or band in progress is dropped: nothing was written yet.
    ReleaseCapture();
    nodeDrag = bandActive = handleDrag = 0;
    dirty = 1;
    ComputeScreenPoints();
    InvalidatePlot();
    return;
  }
  if (!PtInRect(&plotRect, p)) return;
  const int node = HitNode(p.x, p.y);
  if (node == kNoHit) return;
  // A node outside the current selection, or a selection sized for another node count, is selected
  // alone before the menu opens, so the menu acts on it.
  if (selection.GetSize() != nodeCount || !selection[node]) ClickSelect(p, 0, false);
  HMENU menu = LoadMenu(GetLibInstance(), MAKEINTRESOURCE(IDR_POLY_NODE_MENU));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  // The item whose position equals the node's type is checked, so position 0 marks a corner; the
  // chosen item arrives as WM_COMMAND and goes to OnCommand.
  CheckMenuItem(popup, polygon->GetNode(node).type, MF_BYPOSITION | MF_CHECKED);
  POINT screen = p;
  ClientToScreen(hwnd, &screen);
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd, nullptr);
  DestroyMenu(menu);
}

void ZqPolygonCtrlDlgProc::Paint() {
  if (!hwnd || !memDC) return;
  // Plot size plus one pixel each way; the back bitmap is made once, at the first paint, at this
  // size.
  const int width = std::abs(plotRect.right - plotRect.left) + 1;
  const int height = std::abs(plotRect.bottom - plotRect.top) + 1;
  if (!backBitmap) {
    HDC dc = GetDC(hwnd);
    backBitmap = CreateCompatibleBitmap(dc, width, height);
    ReleaseDC(hwnd, dc);
    if (!backBitmap) return;
    SelectObject(memDC, backBitmap);
  }
  HDC dc = memDC;
  // The viewport offset lets drawing use dialog coordinates while the plot's top-left corner lands
  // at the bitmap's origin.
  SetViewportOrgEx(dc, -plotRect.left, -plotRect.top, nullptr);
  HBRUSH black = CreateSolidBrush(kBlack);
  HBRUSH white = CreateSolidBrush(kWhite);
  const RECT interior{plotRect.left + 1, plotRect.top + 1, plotRect.right - 1, plotRect.bottom - 1};
  FillRect(dc, &interior, white);

  HPEN guide = CreatePen(PS_SOLID, 1, kGuide);
  HGDIOBJ oldPen = SelectObject(dc, guide);
  HGDIOBJ oldBrush = SelectObject(dc, white);
  int half;
  POINT o;
  if (PlotBox(&half, &o)) {
    // Centre of the interior; the guide circle is drawn around it with radius half, and the axes
    // pass through the origin o from PlotBox.
    const int cx = (plotRect.left + 1 + plotRect.right - 1) / 2, cy = (plotRect.top + 1 + plotRect.bottom - 1) / 2;
    const int boxLeft = cx - half, boxTop = cy - half;
    Ellipse(dc, boxLeft - 1, boxTop - 1, boxLeft + 2 * half + 1, boxTop + 2 * half + 1);
    MoveToEx(dc, interior.left, o.y, nullptr);
    LineTo(dc, interior.right, o.y);
    MoveToEx(dc, o.x, interior.top, nullptr);
    LineTo(dc, o.x, interior.bottom);
  }
  HPEN ink = CreatePen(PS_SOLID, 1, kBlack);
  SelectObject(dc, ink);
  if (ComputeScreenPoints()) {
    PolyBezier(dc, screenPoints.data(), static_cast<DWORD>(screenPoints.size()));
    // When the selection does not match the node count, every node is drawn as unselected and no
    // handles are shown.
    const bool selectionFits = selection.GetSize() == nodeCount;
    for (int i = 0; i < nodeCount; ++i)
      if (!selectionFits || !selection[i]) FillSquare(dc, NodePoint(i), 3, black);
    if (selectionFits) {
      for (int i = 0; i < nodeCount; ++i) {
        if (!selection[i]) continue;
        const int type = polygon->GetNode(i).type;
        // Selected Bezier corners show a line from the node to each handle; smooth nodes show one
        // line through both handles, which mirror each other. Handles are 5 by 5 squares.
        if (type == ZqPolygonCtrl::kCorner) continue;
        const POINT node = NodePoint(i), in = InHandlePoint(i), out = OutHandlePoint(i);
        if (type == ZqPolygonCtrl::kBezierCorner) {
          MoveToEx(dc, node.x, node.y, nullptr);
          LineTo(dc, in.x, in.y);
          MoveToEx(dc, node.x, node.y, nullptr);
          LineTo(dc, out.x, out.y);
        } else {
          MoveToEx(dc, in.x, in.y, nullptr);
          LineTo(dc, out.x, out.y);
        }
        FillSquare(dc, in, 2, black);
        FillSquare(dc, out, 2, black);
      }
      // Selected nodes are drawn last, as hollow 7 by 7 squares over their handle lines.
      for (int i = 0; i < nodeCount; ++i) {
        if (!selection[i]) continue;
        FillSquare(dc, NodePoint(i), 3, black);
        FillSquare(dc, NodePoint(i), 2, white);
      }
    }
  }
  if (bandActive) {
    HPEN dots = CreatePen(PS_DOT, 1, kBlack);
    SelectObject(dc, dots);
    // The null brush keeps the band hollow; the +1 is there because Rectangle leaves out the right
    // and bottom edges.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, std::min(downPoint.x, currentPoint.x), std::min(downPoint.y, currentPoint.y),
              std::max(downPoint.x, currentPoint.x) + 1, std::max(downPoint.y, currentPoint.y) + 1);
    SelectObject(dc, ink);
    DeleteObject(dots);
  }
  FrameRect(dc, &plotRect, black);
  // The original pen and brush go back into the DC before the created ones are deleted below.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SetViewportOrgEx(dc, 0, 0, nullptr);

  HDC target = GetDC(hwnd);
  // width - 1 by height - 1 is the plot rectangle's own size: a plot from 0 to 350 is 351 wide in
  // the bitmap, and 350 columns are copied.
  BitBlt(target, plotRect.left, plotRect.top, width - 1, height - 1, memDC, 0, 0, SRCCOPY);
  ReleaseDC(hwnd, target);
  DeleteObject(guide);
  DeleteObject(ink);
  DeleteObject(black);
  DeleteObject(white);
  // UpdateWindow makes each column control paint any pending update at once.
  for (int id : kColumnControls)
    if (HWND control = GetDlgItem(hwnd, id)) UpdateWindow(control);
}
