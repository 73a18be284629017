#pragma once
// The live previews of the brush rollouts: BrushPreviewDlgProc shows a brush detail's tip as a grey image (full
// coverage black, none white), StrokePreviewDlgProc a sample stroke drawn with the line renderer's own engine.
//
// A preview repaints only when the values it shows changed: it keeps a snapshot of them (the current one) and the
// snapshot it last painted, and a pane is invalidated only when the two differ. Time changes, rollout updates and
// edits do not compare at once; they restart a short timer on the rollout's dialog, so a spinner drag or a scrub
// of the time slider comes down to one comparison after it, and to no repaint when nothing the pane shows changed.
//
// The owning rollout's dialog procedure holds the preview, passes its messages to HandleMessage first and says
// which detail the pane shows (GetOwner). A preview is registered for the host's time changes from construction to
// destruction.
//
// User-interface thread; the lock keeps the snapshots consistent between the comparing paths and painting.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/sdk/Interface.h"
#include "host/win/Sync.h"
#include "host/win/Windows.h"

class Kvo3BrushDetail;
class IParamBlock2;
class Kvo3DrawBrushForPreview;

// One value of a snapshot: 16 bytes, a kind and the value's bits.
struct PreviewSnapshotValue {
  std::uint32_t kind = 0;  // 1 float, 2 integer, 3 object identity, 4 placeholder, 5 curve word
  std::uint32_t pad = 0;
  std::uint64_t bits = 0;
  bool operator==(const PreviewSnapshotValue&) const = default;
};
static_assert(sizeof(PreviewSnapshotValue) == 16);

using PreviewSnapshot = std::vector<PreviewSnapshotValue>;

class BrushPreviewDlgProc {
 public:
  // The timer that coalesces refreshes, and its two delays: short while the user works in the rollout.
  static constexpr UINT_PTR kRefreshTimer = 21538;
  static constexpr UINT kFocusDelay = 50;
  static constexpr UINT kIdleDelay = 250;

  explicit BrushPreviewDlgProc(int paneId);
  virtual ~BrushPreviewDlgProc();
  BrushPreviewDlgProc(const BrushPreviewDlgProc&) = delete;
  BrushPreviewDlgProc& operator=(const BrushPreviewDlgProc&) = delete;

  // Called by the owning rollout before its own handling; true when the message was the preview's.
  virtual bool HandleMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // (Re)starts the refresh timer: 50 ms with the focus on the dialog or one of its direct children, else 250 ms.
  virtual void ScheduleRefresh();
  // The detail whose values the pane shows, or none.
  virtual Kvo3BrushDetail* GetOwner() = 0;
  // WM_PAINT of the pane.
  virtual void Paint(HWND pane);
  // Fills snapshot with the values the pane shows at the host's current time.
  virtual void TakeSnapshot(PreviewSnapshot& snapshot);

  // forget: the painted snapshot is dropped, so the next comparison repaints. now: compare at once (the pane is
  // invalidated on a difference); otherwise the timer is restarted.
  void Refresh(bool forget, bool now);

  int PaneId() const { return paneId_; }
  HWND Window() const { return window_; }
  // How many times the picture was drawn (not just copied to the pane).
  int RedrawCount() const { return redraws_; }

 protected:
  // Fills the bitmap black; when the pane is large enough and there is an owner, draws the picture. Returns
  // whether the picture was drawn.
  virtual bool DrawPicture(HDC mem, int w, int h);
  // Appends the values of block at t in descriptor order.
  static void AppendBlock(PreviewSnapshot& snapshot, IParamBlock2* block, TimeValue t);
  // Takes the current snapshot and invalidates the pane when it differs from the painted one.
  void CompareAndInvalidate();

  CRITICAL_SECTION lock;

 private:
  class TimeCallback : public TimeChangeCallback {
   public:
    explicit TimeCallback(BrushPreviewDlgProc* p) : preview(p) {}
    void TimeChanged(TimeValue t) override;
    BrushPreviewDlgProc* preview;
  };

  int paneId_;
  HWND window_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  int bitmapW_ = 0;
  int bitmapH_ = 0;
  bool painted_ = false;  // a picture is in the bitmap
  PreviewSnapshot current_;
  PreviewSnapshot paintedSnapshot_;
  int redraws_ = 0;
  TimeCallback timeCallback_{this};
};

// The sample stroke: the tip preview's snapshot plus the stroke, noise and reduction blocks and the reduction
// curves' points; painted from the draw brush's coverage.
class StrokePreviewDlgProc : public BrushPreviewDlgProc {
 public:
  explicit StrokePreviewDlgProc(int paneId);
  ~StrokePreviewDlgProc() override;
  void TakeSnapshot(PreviewSnapshot& snapshot) override;

 protected:
  bool DrawPicture(HDC mem, int w, int h) override;

 private:
  std::unique_ptr<Kvo3DrawBrushForPreview> drawBrush_;
};

// Refreshes every live preview that shows detail (see BrushPreviewDlgProc::Refresh; not at once).
void RefreshBrushPreviewsOf(Kvo3BrushDetail* detail, bool forget);

// The pure mappings of the tip picture, for a pane w x h: the tip coordinates of pixel (x, y), and the grey of a
// coverage c (0..1).
float TipPreviewU(int x, int w);
float TipPreviewV(int y, int h);
int TipPreviewGrey(float coverage);
// Panes no larger than this on a side show black: the tip mapping needs more than five pixels.
constexpr int kSmallestTipPane = 5;
