#pragma once
// GradCtrl: the gradation bar of one toon material. It shows the zone table as a horizontal bar from 0 % to 100 %,
// painted with the zone colours blended as the material blends its zones, with two markers below it per zone, one
// at the zone's lower position and one at its upper position; the user selects and drags markers and zones with
// the mouse (GradCtrlEdit.cpp).
//
// The control never owns zones. It keeps a copy of what it draws (positions, colours) and a marker selection of its
// own; every change goes to the zones' parameter blocks or through the material's zone-table operations, and the
// material then refreshes every control that shows it (Kvo3Mtl::RefreshGradCtrls).
//
// A control lives in one of two places:
// - embedded in the "Gradations" rollup, which hands it the rollup's frame (Attach);
// - made for a script by CreateGradCtrl on a window the script supplies, and freed by ReleaseGradCtrl.
// Attaching subclasses the window (its user-data slot holds the control, its procedure becomes GradCtrlWndProc);
// detaching, releasing and destroying the control give the window its own procedure back, so that a message
// reaching it after the control is gone finds the window as it was. A control whose material was deleted keeps
// its window and picture but no longer edits or re-reads anything.
//
// Everything runs on the host's user-interface thread. The lock is re-entrant: the editing operations hold it while
// they write zones, which makes the material refresh its controls, which enter it again.

#include <vector>

#include "host/sdk/Box2.h"
#include "host/sdk/Color.h"
#include "host/sdk/Interface.h"
#include "host/win/Sync.h"
#include "host/win/Window.h"

class GradCtrlContextHandler;
class GradCtrlRestore;
class IMtlParams;
class Kvo3Mtl;
class Kvo3Zone;
struct NotifyInfo;

// Marker flag bits of one zone.
inline constexpr int kLowerMarkerBit = 0x1;
inline constexpr int kUpperMarkerBit = 0x10000;
inline constexpr int kZoneMarkerBits = kLowerMarkerBit | kUpperMarkerBit;

// The control's view of one gradation.
struct GradCtrlData {
  enum ViewMode : int { kNormal = 0, kDeletePreview = 1, kSubstitution = 2, kDuplicatePreview = 3 };

  int hintTextId = 0;    // string shown at the top while the control has the focus; 0 none
  int selectedZone = 0;  // the material's current zone
  float duplicateRatio = 0.0f;  // cut ratio of a pending duplication, its sign the drag direction
  int viewMode = kNormal;
  std::vector<float> posMin;  // per zone, percent
  std::vector<float> posMax;
  std::vector<Color> colors;
  std::vector<int> markerFlags;  // per zone: kLowerMarkerBit, kUpperMarkerBit

  int NumZones() const { return static_cast<int>(posMin.size()); }
  bool ZoneSelected(int i) const { return (markerFlags[static_cast<size_t>(i)] & kZoneMarkerBits) != 0; }
  bool AnySelected() const;
  // Equal views; the duplicate ratio is compared apart where it matters.
  bool operator==(const GradCtrlData& o) const;
};

// The control's rectangles for one client rectangle. Rectangles include their edges (Box2).
struct GradCtrlGeometry {
  explicit GradCtrlGeometry(const RECT& client);

  RECT client;
  Box2 bar;          // the gradient and the zone bodies
  Box2 frame;        // the 3-D frame around the bar
  Box2 hint;         // the modifier hint
  Box2 markerStrip;  // markers; a double click there inserts a zone
  Box2 bodyHit;      // zone hit test: two pixels taller than the bar
  Box2 keep;         // leaving it while dragging previews deletion
  int W = 0;         // bar width in pixels

  // Zone bodies: position (percent) to x and back. Markers have a rounding of their own.
  int PosToX(float p) const;
  float XToPos(int x) const;
  int MarkerX(float p) const;
  // Marker of zone i (lower or upper); empty for an index outside the record.
  Box2 MarkerRect(const GradCtrlData& d, int i, bool upper) const;
  Box2 ZoneRect(const GradCtrlData& d, int i) const;
};

// A marker or zone hit.
struct GradCtrlHit {
  int zone = -1;
  bool lower = false;
  bool upper = false;
};

// Callback codes.
enum GradCtrlCallbackCode : int { kGradCtrlEditEnded = 0, kGradCtrlDoubleClicked = 1, kGradCtrlViewChanged = 2 };
using GradCtrlCallback = void (*)(int code, Kvo3Mtl* material, INT_PTR userData);

class GradCtrl : public EventUser {
 public:
  GradCtrl();
  ~GradCtrl() override;
  GradCtrl(const GradCtrl&) = delete;
  GradCtrl& operator=(const GradCtrl&) = delete;

  // ---- attachment ----
  // Makes hwnd the control's window and subclasses it (see above); the window it had before is detached first.
  void Attach(HWND window);
  // Gives the window back its own procedure and empties its user-data slot (when they are still the control's).
  void Detach();
  HWND Window() const { return hwnd; }
  void SetMaterial(Kvo3Mtl* m);
  Kvo3Mtl* Material() const { return material; }
  void SetMtlParams(IMtlParams* ip) { mtlParams = ip; }
  // The material was deleted: the control forgets it and no longer edits or re-reads anything.
  void MaterialDeleted();

  // ---- view ----
  // Re-reads the material (reload: zone count, positions at time 0, colours at the host's time, the current zone;
  // a new zone count drops the marker selection), makes the view count as changed (force), and repaints with
  // callback code 2 when the view changed. Nothing without a material.
  void Refresh(bool reload, bool force);
  // Takes flags as the marker selection when there is one flag per zone (other lengths are stale and ignored),
  // repainting when the view changed.
  void SetMarkerFlags(const int* flags, int count);
  // A copy of the current view.
  GradCtrlData View();
  // The window's geometry now.
  GradCtrlGeometry Geometry() const;

  // Hit tests on a record: the zone whose body holds the point (the current zone first); the marker under the
  // point (preferSelected: the current zone's selected markers first).
  int HitZone(const GradCtrlData& d, POINT p) const;
  GradCtrlHit HitMarker(const GradCtrlData& d, POINT p, bool preferSelected) const;
  int PosToX(float p) const { return Geometry().PosToX(p); }
  float XToPos(int x) const { return Geometry().XToPos(x); }
  Box2 MarkerRect(const GradCtrlData& d, int i, bool upper) const { return Geometry().MarkerRect(d, i, upper); }
  Box2 ZoneRect(const GradCtrlData& d, int i) const { return Geometry().ZoneRect(d, i); }

  // WM_PAINT: double-buffered (GradCtrlPaint.cpp).
  void Paint();

  // ---- editing (GradCtrlEdit.cpp) ----
  void OnButtonDown(POINT p, WPARAM keys);
  void OnMouseMove(POINT p, WPARAM keys);
  void OnButtonUp(POINT p, WPARAM keys);
  // After every release: callback code 0, the undo step "Zone Change", and the material editor told.
  void EndEdit();
  void OnDoubleClick(POINT p, WPARAM keys);
  void OnKeyState();
  // The host's Delete key while the control has the focus: deletes the zones with a selected marker.
  void Notify() override;

  void MoveMarkers(GradCtrlContextHandler& h, bool shift, bool shiftAlt);
  void SubstituteZones(GradCtrlContextHandler& h);
  void SetDuplicateRatio();
  // Previews on a record: the zones with a selected marker removed; the selected zones cut in two at the duplicate
  // ratio (keepFlags: both halves keep the selection).
  static void ApplyDeletePreview(GradCtrlData& d);
  static void ApplyDuplicatePreview(GradCtrlData& d, bool keepFlags);
  void CommitDelete();
  void CommitDuplicate();

  // A script's control and its callback.
  bool IsScripted() const { return scripted != 0; }
  void SetCallback(GradCtrlCallback cb, INT_PTR ud) {
    callback = cb;
    userData = ud;
  }
  int DragMode() const { return dragMode; }

  // Keeps a control alive while one of its operations runs: a control released meanwhile (by its script, from a
  // callback) goes when the outermost use ends.
  class Use {
   public:
    explicit Use(GradCtrl* c);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    GradCtrl* c_;
  };
  // Releases a script's control: detached at once, deleted now or when its last use ends.
  static void Release(GradCtrl* c);

 private:
  friend LRESULT GradCtrlWndProc(HWND, UINT, WPARAM, LPARAM);
  friend GradCtrl* CreateGradCtrl(ReferenceTarget*, HWND, GradCtrlCallback, INT_PTR);

  class Lock {
   public:
    explicit Lock(GradCtrl& c) : cs_(c.lock) { EnterCriticalSection(&cs_); }
    ~Lock() { LeaveCriticalSection(&cs_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    CRITICAL_SECTION& cs_;
  };

  void Call(int code);
  // Invalidates and calls back when data differs from painted.
  void InvalidateIfChanged();
  static void OnDisplayChanged(void* param, NotifyInfo* info);
  void SetCursorFor(int dragMode);
  // Puts an undo record of the selection into the open hold; the record, or null when nothing holds.
  GradCtrlRestore* PutSelectionRecord(bool isAfter);
  void SelectZone(int zone);
  // The editing part of the press and the release, without the window's own steps.
  void PressAt(POINT p, WPARAM keys);

  HWND hwnd = nullptr;
  Kvo3Mtl* material = nullptr;
  IMtlParams* mtlParams = nullptr;
  int scripted = 0;
  GradCtrlCallback callback = nullptr;
  INT_PTR userData = 0;
  HBITMAP bitmap = nullptr;
  GradCtrlData data;
  GradCtrlData painted;
  CRITICAL_SECTION lock;

  // Drag fields.
  int dragMode = 0;  // 0 none, 1 a marker was pressed, 2 a zone body, 3 rubber band
  POINT pressPoint{0, 0};
  POINT curPoint{0, 0};
  POINT prevPoint{0, 0};
  bool moved = false;
  float grabOffset = 0.0f;
  int hitZone = -1;
  bool hitMin = false;
  bool hitMax = false;
  bool plainPress = false;
  bool toggleMin = false;
  bool toggleMax = false;
  unsigned int pressPutCount = 0;
  GradCtrlRestore* pressRestore = nullptr;
  bool reclickSelected = false;

  // The window's procedure before the control took it over.
  WNDPROC oldProc = nullptr;
  int uses = 0;
  bool released = false;
};

// The window procedure of every window a control is attached to. A window without a control gets the default
// processing.
LRESULT GradCtrlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A script's control of a toon material on its window; null (nothing attached) for anything but a toon material
// or without a window.
GradCtrl* CreateGradCtrl(ReferenceTarget* obj, HWND window, GradCtrlCallback callback, INT_PTR userData);
// Frees a control made by CreateGradCtrl and redraws the area of the parent it covered; nothing for null.
void ReleaseGradCtrl(GradCtrl* control);
