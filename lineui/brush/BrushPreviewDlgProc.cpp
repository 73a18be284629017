/*
 * Draws the live previews in a brush detail's rollouts: a tip preview that shades the tip shape
 * pixel by pixel, and a stroke preview that renders a sample stroke. Each preview subclasses its
 * pane so that WM_PAINT reaches Paint, which draws into an off-screen bitmap only when a snapshot
 * of the parameters behind the picture differs from the one last painted. Time changes,
 * RefreshBrushPreviewsOf and Refresh start a timer; when it fires, the snapshots are compared and
 * the pane is invalidated if they differ. A critical section guards both snapshots.
 */
#include "lineui/brush/BrushPreviewDlgProc.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/ui/ColorModDlgProc.h"
#include "core/util/CritSectLock.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/IParamBlock2.h"
#include "lineui/brush/Kvo3DrawBrushForPreview.h"
#include "lines/Kvo3BrushDetail.h"

namespace {

// Every live preview, for the detail's change messages.
std::vector<BrushPreviewDlgProc*>& LivePreviews() {
  static std::vector<BrushPreviewDlgProc*> previews;
  return previews;
}

LRESULT PaneWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* preview = reinterpret_cast<BrushPreviewDlgProc*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
  switch (msg) {
    case WM_PAINT:
      if (preview) {
        preview->Paint(hWnd);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the bitmap covers the pane
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Mouse input in the pane goes on to the rollout.
      ForwardMouseToParent(hWnd, msg, wParam, lParam);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

PreviewSnapshotValue Value(std::uint32_t kind, std::uint64_t bits) {
  PreviewSnapshotValue v;
  v.kind = kind;
  v.bits = bits;
  return v;
}

// Floats are stored and compared by their bit pattern.
PreviewSnapshotValue FloatValue(float f) { return Value(1, std::bit_cast<std::uint32_t>(f)); }

void FillBlack(HDC mem, int w, int h) {
  RECT all{0, 0, w, h};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace

// Pixel x maps to u across a 2.5-pixel border: on a pane 105 wide, x = 3 gives 0.005 and x = 102
// gives 0.995. TipPreviewV flips y, so the top of the pane has v near 1.
float TipPreviewU(int x, int w) { return (static_cast<float>(x) - 2.5f) / static_cast<float>(w - 5); }
float TipPreviewV(int y, int h) { return 1.0f - (static_cast<float>(y) - 2.5f) / static_cast<float>(h - 5); }
// Full coverage is black and none is white. Coverage 0.25 gives 191.75, so grey 191; coverage
// above 1 gives 0, and below 0 caps at 255.
int TipPreviewGrey(float coverage) {
  const float g = (1.0f - coverage) * 255.0f + 0.5f;
  if (!(g > 0.0f)) return 0;  // NaN counts as full coverage
  return std::min(static_cast<int>(g), 255);
}

BrushPreviewDlgProc::BrushPreviewDlgProc(int paneId) : paneId_(paneId) {
  InitializeCriticalSection(&lock);
  if (Interface* ip = GetCOREInterface()) ip->RegisterTimeChangeCallback(&timeCallback_);
  LivePreviews().push_back(this);
}

BrushPreviewDlgProc::~BrushPreviewDlgProc() {
  auto& live = LivePreviews();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (Interface* ip = GetCOREInterface()) ip->UnRegisterTimeChangeCallback(&timeCallback_);
  if (window_ && IsWindow(window_)) {
    KillTimer(window_, kRefreshTimer);
    // A pane that outlives its preview must not reach it.
    HWND pane = GetDlgItem(window_, paneId_);
    // The pointer is cleared only when the pane still points at this preview.
    if (pane && GetWindowLongPtrA(pane, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
      SetWindowLongPtrA(pane, GWLP_USERDATA, 0);
    }
  }
  if (bitmap_) DeleteObject(bitmap_);
  DeleteCriticalSection(&lock);
}

void BrushPreviewDlgProc::TimeCallback::TimeChanged(TimeValue) { preview->ScheduleRefresh(); }

void BrushPreviewDlgProc::ScheduleRefresh() {
  if (!window_ || !IsWindow(window_)) return;
  HWND focus = GetFocus();
  // With focus in the rollout or one of its direct children the wait is kFocusDelay, otherwise
  // kIdleDelay. Setting the same timer id restarts the wait, so a burst of changes brings one
  // refresh.
  const bool inside = focus && (focus == window_ || GetParent(focus) == window_);
  SetTimer(window_, kRefreshTimer, inside ? kFocusDelay : kIdleDelay, nullptr);
}

void BrushPreviewDlgProc::CompareAndInvalidate() {
  bool differs;
  {
    CritSectLock guard(&lock);
    // The snapshot is taken under the lock; invalidation happens after the lock is released.
    TakeSnapshot(current_);
    differs = current_ != paintedSnapshot_;
  }
  if (differs && window_) {
    if (HWND pane = GetDlgItem(window_, paneId_)) InvalidateRect(pane, nullptr, FALSE);
  }
}

void BrushPreviewDlgProc::Refresh(bool forget, bool now) {
  if (forget) {
    CritSectLock guard(&lock);
    // With the painted snapshot emptied, any non-empty current snapshot differs and forces a
    // redraw.
    paintedSnapshot_.clear();
  }
  if (now) {
    CompareAndInvalidate();
  } else {
    ScheduleRefresh();
  }
}

bool BrushPreviewDlgProc::HandleMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    window_ = hWnd;
    if (HWND pane = GetDlgItem(hWnd, paneId_)) {
      SetWindowLongPtrA(pane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaneWndProc));
    }
    {
      CritSectLock guard(&lock);
      paintedSnapshot_.clear();
    }
    CompareAndInvalidate();
    return false;  // the rollout initialises its own controls too
  }
  if (msg == WM_TIMER && wParam == kRefreshTimer && hWnd == window_) {
    // One-shot: the timer is killed before the comparison.
    KillTimer(hWnd, kRefreshTimer);
    CompareAndInvalidate();
    return true;
  }
  return false;
}

// Adds one entry per parameter, in block order. Floats are taken at t, along with ints and bools.
// Material and map parameters add only their pointer, so swapping a map counts as a change but
// edits inside it do not. Any other type adds a placeholder that keeps later entries aligned.
void BrushPreviewDlgProc::AppendBlock(PreviewSnapshot& snapshot, IParamBlock2* block, TimeValue t) {
  if (!block) return;
  for (int i = 0; i < block->NumParams(); ++i) {
    const ParamID id = block->IndextoID(i);
    switch (block->GetParameterType(id)) {
      case TYPE_FLOAT:
      case TYPE_ANGLE:
      case TYPE_PCNT_FRAC:
      case TYPE_WORLD:
        snapshot.push_back(FloatValue(block->GetFloat(id, t)));
        break;
      case TYPE_INT:
      case TYPE_BOOL:
        snapshot.push_back(Value(2, static_cast<std::uint32_t>(block->GetInt(id, t))));
        break;
      case TYPE_MTL:
      case TYPE_TEXMAP:
        snapshot.push_back(Value(3, reinterpret_cast<std::uintptr_t>(block->GetReferenceTarget(id, t))));
        break;
      default:
        snapshot.push_back(Value(4, 0));
        break;
    }
  }
}

void BrushPreviewDlgProc::TakeSnapshot(PreviewSnapshot& snapshot) {
  snapshot.clear();
  if (Kvo3BrushDetail* owner = GetOwner()) {
    // The tip picture depends only on the basic block.
    AppendBlock(snapshot, owner->GetParamBlockByID(Kvo3BrushDetail::kBasicBlock), GetCOREInterfaceTime());
  }
}

bool BrushPreviewDlgProc::DrawPicture(HDC mem, int w, int h) {
  FillBlack(mem, w + 1, h + 1);
  Kvo3BrushDetail* owner = GetOwner();
  // Panes of kSmallestTipPane or less stay black; the result then only reports whether there is an
  // owner.
  if (!owner || w <= kSmallestTipPane || h <= kSmallestTipPane) return owner != nullptr;
  // The tip values of the interface's time, as a copy: a render drawing with this detail meanwhile updates it for
  // the frame's time.
  const BrushTipCache tip = owner->TipAt(GetCOREInterfaceTime());
  for (int x = 1; x < w; ++x) {
    const float u = TipPreviewU(x, w);
    for (int y = 1; y < h; ++y) {
      const int g = TipPreviewGrey(owner->EvalTipShape(tip, u, TipPreviewV(y, h), 0));
      SetPixelV(mem, x, y, RGB(g, g, g));
    }
  }
  return true;
}

void BrushPreviewDlgProc::Paint(HWND pane) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(pane, &ps);
  RECT rc;
  GetClientRect(pane, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // Made at the first paint, one pixel larger than the pane each way; a resized pane gets a new one.
  if (bitmap_ && (bitmapW_ != w + 1 || bitmapH_ != h + 1)) {
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
    painted_ = false;
  }
  if (!bitmap_) {
    bitmap_ = CreateCompatibleBitmap(dc, w + 1, h + 1);
    bitmapW_ = w + 1;
    bitmapH_ = h + 1;
    painted_ = false;
  }
  HDC mem = bitmap_ ? CreateCompatibleDC(dc) : nullptr;
  if (mem) {
    HGDIOBJ old = SelectObject(mem, bitmap_);
    bool redraw;
    {
      CritSectLock guard(&lock);
      // Redraws when this bitmap holds no picture yet or the parameters have changed; otherwise
      // the kept bitmap is copied again.
      redraw = !painted_ || current_ != paintedSnapshot_;
    }
    if (redraw) {
      ++redraws_;
      DrawPicture(mem, w, h);
      painted_ = true;
      CritSectLock guard(&lock);
      // Taken after drawing, so the next timer comparison matches what this picture shows.
      TakeSnapshot(current_);
      paintedSnapshot_ = current_;
    }
    BitBlt(dc, 0, 0, w + 1, h + 1, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(pane, &ps);
}

StrokePreviewDlgProc::StrokePreviewDlgProc(int paneId)
    : BrushPreviewDlgProc(paneId), drawBrush_(std::make_unique<Kvo3DrawBrushForPreview>()) {}

StrokePreviewDlgProc::~StrokePreviewDlgProc() = default;

void StrokePreviewDlgProc::TakeSnapshot(PreviewSnapshot& snapshot) {
  snapshot.clear();
  Kvo3BrushDetail* owner = GetOwner();
  if (!owner) return;
  const TimeValue t = GetCOREInterfaceTime();
  for (BlockID b : {Kvo3BrushDetail::kBasicBlock, Kvo3BrushDetail::kStrokeBlock, Kvo3BrushDetail::kNoiseBlock,
                    Kvo3BrushDetail::kDampSizeBlock, Kvo3BrushDetail::kDampAlphaBlock}) {
    AppendBlock(snapshot, owner->GetParamBlockByID(b), t);
  }
  // Each curve point adds its position, both handles at t and its flags, so a curve edit triggers
  // a redraw.
  for (ICurveCtl* control : {owner->SizeCurveCtl(), owner->AlphaCurveCtl()}) {
    ICurve* curve = control ? control->GetControlCurve(0) : nullptr;
    if (!curve) continue;
    for (int i = 0; i < curve->GetNumPts(); ++i) {
      const CurvePoint p = curve->GetPoint(t, i);
      for (float f : {p.p.x, p.p.y, p.in.x, p.in.y, p.out.x, p.out.y}) snapshot.push_back(FloatValue(f));
      snapshot.push_back(Value(5, static_cast<std::uint32_t>(p.flags)));
    }
  }
}

bool StrokePreviewDlgProc::DrawPicture(HDC mem, int w, int h) {
  FillBlack(mem, w + 1, h + 1);
  Kvo3BrushDetail* owner = GetOwner();
  if (!owner || !drawBrush_) return false;
  const TimeValue t = GetCOREInterfaceTime();
  Interval valid = FOREVER;
  // The detail is updated at t first. The render is one pixel larger than the pane each way, the
  // same size as the bitmap.
  owner->Update(t, valid);
  const int bw = w + 1;
  if (!drawBrush_->Render(owner, t, bw, h + 1)) return false;
  const std::vector<std::uint8_t>& coverage = drawBrush_->Coverage();
  for (int y = 1; y < h; ++y) {
    for (int x = 1; x < w; ++x) {
      // Coverage rows are w+1 wide, so pixel (x, y) reads index y*(w+1)+x; for example, w = 100
      // and pixel (3, 2) gives index 205.
      const int g = 255 - coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(bw) + x];
      SetPixelV(mem, x, y, RGB(g, g, g));
    }
  }
  return true;
}

void RefreshBrushPreviewsOf(Kvo3BrushDetail* detail, bool forget) {
  if (!detail) return;
  // A refresh can only restart timers, so the list does not change under the loop.
  for (BrushPreviewDlgProc* p : LivePreviews()) {
    if (p->GetOwner() == detail) p->Refresh(forget, false);
  }
}
