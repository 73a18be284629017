// GradCtrl's editing: what the mouse and the keyboard do to the zone table. Every press-to-release gesture that
// changes zones is one undo step "Zone Change"; the marker selection travels with it in GradCtrlRestore records.
// The direction of a drag step is a GradCtrlContextHandler, so that each drag algorithm is written once.

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/Settings.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/ParamDlg.h"
#include "host/win/Windows.h"
#include "material/GradCtrl.h"
#include "material/GradCtrlHandler.h"
#include "material/GradCtrlRestore.h"
#include "material/Kvo3Mtl.h"
#include "resources/resource.h"

namespace {

// The host's cursor for dragging markers and zones.
constexpr int kDragCursor = 6;

// Either Alt key counts; GetKeyState's result is negative while the key is down.
bool AltDown() {
  return GetKeyState(VK_LMENU) < 0 || GetKeyState(VK_RMENU) < 0;
}

// Lower and upper together give 0x10001; neither gives 0.
int MarkerBits(bool lower, bool upper) {
  return (lower ? kLowerMarkerBit : 0) | (upper ? kUpperMarkerBit : 0);
}

// Rectangles that share at least one point, edges included.
bool Overlaps(const Box2& a, const Box2& b) {
  // An empty box overlaps nothing; boxes that only touch at an edge do overlap, since edges belong
  // to the box.
  return !a.IsEmpty() && !b.IsEmpty() && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
         b.top <= a.bottom;
}

Color Mean(const Color& a, const Color& b) {
  return (a + b) * 0.5f;
}

// Null when the descriptor's object is not a Kvo3Zone.
Kvo3Zone* NewZone() {
  return dynamic_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
}

template <class T>
T& At(std::vector<T>& v, int i) {
  // The caller keeps i within 0 to size minus 1.
  return v[static_cast<size_t>(i)];
}

}  // namespace

GradCtrlContextHandler::~GradCtrlContextHandler() = default;

// ---- the gesture ----

GradCtrlRestore* GradCtrl::PutSelectionRecord(bool isAfter) {
  // Nothing is recorded without a material or outside an open hold; the pointer lets OnButtonUp
  // write the final selection into the press record.
  if (!material || !theHold.Holding()) return nullptr;
  auto* record = new GradCtrlRestore(material, isAfter, material->getZoneSelected(), data.markerFlags);
  theHold.Put(record);
  return record;
}

void GradCtrl::SelectZone(int zone) {
  if (material) material->SelectZone(zone);
}

void GradCtrl::SetCursorFor(int mode) {
  Interface* ip = GetCOREInterface();
  // Drag modes 1 and 2 get the host's drag cursor; every other mode, or a missing interface, gets
  // the arrow.
  if ((mode == 1 || mode == 2) && ip) {
    SetCursor(ip->GetSysCursor(kDragCursor));
  } else {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  }
}

void GradCtrl::OnButtonDown(POINT p, WPARAM keys) {
  if (!material) return;
  Lock l(*this);
  // Every drag field is reset, so nothing from the previous gesture acts on this one.
  dragMode = 0;
  toggleMin = toggleMax = false;
  reclickSelected = false;
  hitZone = -1;
  hitMin = hitMax = false;
  plainPress = false;
  pressPoint = prevPoint = curPoint = p;
  moved = false;

  // The record is put before anything changes, so undo restores the selection as it was at the
  // press.
  pressRestore = PutSelectionRecord(false);
  // OnButtonUp compares this count with the hold's count at the release to tell whether the
  // gesture changed any zone.
  pressPutCount = theHold.GetGlobalPutCount();

  // Markers win over zone bodies, and the current zone's selected markers win over other markers.
  const GradCtrlHit marker = HitMarker(data, p, true);
  if (marker.zone >= 0) {
    dragMode = 1;
    hitZone = marker.zone;
    hitMin = marker.lower;
    hitMax = marker.upper;
    // The offset makes MoveMarkers measure from the grabbed marker. For a zone from 20 to 50
    // grabbed at its upper marker, the offset is 30, and a pointer at 55 gives a displacement of
    // 55 − (30 + 20) = 5.
    grabOffset = hitMax ? At(data.posMax, hitZone) - At(data.posMin, hitZone) : 0.0f;
    reclickSelected = (At(data.markerFlags, hitZone) & MarkerBits(hitMin, hitMax)) != 0;
  } else if ((hitZone = HitZone(data, p)) >= 0) {
    hitMin = hitMax = true;
    dragMode = 2;
    grabOffset = XToPos(p.x) - At(data.posMin, hitZone);
  } else {
    dragMode = 3;
  }

  if (hitZone >= 0) {
    const bool shift = (keys & MK_SHIFT) != 0;
    const bool ctrl = (keys & MK_CONTROL) != 0;
    const int bits = MarkerBits(hitMin, hitMax);
    const int had = At(data.markerFlags, hitZone);
    plainPress = !shift && !ctrl;
    // A plain press on markers that are all selected already keeps the whole selection, so that they can be
    // dragged together.
    if (plainPress && (had & bits) != bits) {
      // Other zones lose all their flags, and the hit zone keeps only the pressed bits.
      for (int i = 0; i < data.NumZones(); ++i) At(data.markerFlags, i) &= i == hitZone ? bits : 0;
    }
    if (ctrl) {
      if (dragMode == 2) {
        // With Ctrl, bits that were already selected are marked to be switched off again if the
        // release comes without motion. On a body, both bits are marked only when both were set.
        toggleMin = toggleMax = (had & kZoneMarkerBits) == kZoneMarkerBits;
      } else {
        toggleMin = hitMin && (had & kLowerMarkerBit);
        toggleMax = hitMax && (had & kUpperMarkerBit);
      }
    }
    // The pressed bits are set now, even the ones a Ctrl press will toggle off, so that a drag
    // moves them.
    At(data.markerFlags, hitZone) |= bits;
    SelectZone(hitZone);
  }
  SetCursorFor(dragMode);
}

void GradCtrl::OnMouseMove(POINT p, WPARAM keys) {
  if (!material) return;
  Lock l(*this);
  // Without the capture, the move only gives hover feedback through the cursor.
  if (!hwnd || GetCapture() != hwnd) {
    const bool over = HitMarker(data, p, true).zone >= 0 || HitZone(data, p) >= 0;
    SetCursorFor(over ? 1 : 0);
    return;
  }
  // prevPoint is shifted only after this test, so moved compares the new point with the point
  // before the last one.
  if (p.x != prevPoint.x || p.y != prevPoint.y) moved = true;
  prevPoint = curPoint;
  curPoint = p;

  if (dragMode == 1 || dragMode == 2) {
    // Outside the keep rectangle, nothing is written; the release deletes the selected zones. The
    // next step inside switches the view mode back.
    if (!Geometry().keep.Contains(IPoint2(curPoint.x, curPoint.y))) {
      data.viewMode = GradCtrlData::kDeletePreview;
      Refresh(false, false);
      return;
    }
    GradCtrlContextHandlerLeft left(nullptr);
    GradCtrlContextHandlerRight right(nullptr);
    GradCtrlContextHandler still;
    // The handler follows the horizontal direction of this single step, and a step without
    // horizontal motion gets the base handler.
    GradCtrlContextHandler& h = prevPoint.x < curPoint.x ? static_cast<GradCtrlContextHandler&>(right)
                                : curPoint.x < prevPoint.x ? static_cast<GradCtrlContextHandler&>(left)
                                                           : still;
    const bool shift = (keys & MK_SHIFT) != 0;
    const bool ctrl = (keys & MK_CONTROL) != 0;
    const bool alt = AltDown();
    // No Ctrl: move (Shift and Shift+Alt are variants). Ctrl+Alt: set the duplicate ratio. Ctrl
    // alone: substitute zones.
    if (!ctrl) {
      MoveMarkers(h, shift, shift && alt);
    } else if (alt) {
      SetDuplicateRatio();
    } else {
      SubstituteZones(h);
    }
  } else if (dragMode == 3) {
    // The rubber band repaints on every step, forced even when no zone changed.
    Refresh(true, true);
  }
}

void GradCtrl::OnKeyState() {
  Lock l(*this);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = AltDown();
  // Alt alone gives no hint.
  const int hint = ctrl    ? (alt ? IDS_GRAD_HINT_CTRL_ALT : IDS_GRAD_HINT_CTRL)
                   : shift ? (alt ? IDS_GRAD_HINT_SHIFT_ALT : IDS_GRAD_HINT_SHIFT)
                           : 0;
  // A drag switches between moving, substitution and duplication when the keys change, measured from where they
  // changed.
  if (data.viewMode != GradCtrlData::kDeletePreview && (dragMode == 1 || dragMode == 2)) {
    const int asked = ctrl ? (alt ? GradCtrlData::kDuplicatePreview : GradCtrlData::kSubstitution)
                           : GradCtrlData::kNormal;
    if (asked != data.viewMode) {
      // Resetting the press point makes SetDuplicateRatio take its direction from where the keys
      // changed.
      pressPoint = curPoint;
      // The drag step runs again with the current keys; Alt is read inside the step, not from
      // these bits.
      OnMouseMove(curPoint, (ctrl ? MK_CONTROL : 0) | (shift ? MK_SHIFT : 0));
    }
  }
  if (hint != data.hintTextId) {
    data.hintTextId = hint;
    Refresh(false, false);
  }
}

void GradCtrl::OnButtonUp(POINT p, WPARAM keys) {
  Lock l(*this);
  // Without a material, only the gesture state is reset.
  if (!material) {
    dragMode = 0;
    data.viewMode = GradCtrlData::kNormal;
    pressRestore = nullptr;
    return;
  }
  const int n = data.NumZones();
  // A zone index beyond the table, which can shrink during the gesture, is dropped.
  if (hitZone >= n) hitZone = -1;

  // A plain click on a selected marker hands the selection, at the release, to a marker on the same spot.
  if (reclickSelected && plainPress && !moved && !toggleMin && !toggleMax) {
    // Hit again without preferring selected markers, so that a different marker on the same spot
    // can take the selection.
    const GradCtrlHit h = HitMarker(data, p, false);
    hitZone = h.zone;
    hitMin = h.lower;
    hitMax = h.upper;
    if (hitZone >= 0) {
      At(data.markerFlags, hitZone) |= MarkerBits(hitMin, hitMax);
      SelectZone(hitZone);
    }
  }
  // A click without motion, or a rubber band without Shift or Ctrl, replaces the selection. Only
  // the marker bits are masked, so other flag bits survive.
  if ((hitZone >= 0 && plainPress && !moved) || (dragMode == 3 && !(keys & (MK_SHIFT | MK_CONTROL)))) {
    for (int i = 0; i < n; ++i) {
      const int kept = i == hitZone ? MarkerBits(hitMin, hitMax) : 0;
      At(data.markerFlags, i) &= kept | ~kZoneMarkerBits;
    }
  }
  // A Ctrl click without motion removes the bits it found selected: they were set at the press and
  // are flipped off here.
  if (hitZone >= 0 && !moved) At(data.markerFlags, hitZone) ^= MarkerBits(toggleMin, toggleMax);
  if (dragMode == 3) {
    const GradCtrlGeometry g = Geometry();
    // The band is normalised, so it works whichever way it was dragged.
    const Box2 band(std::min(pressPoint.x, curPoint.x), std::min(pressPoint.y, curPoint.y),
                    std::max(pressPoint.x, curPoint.x), std::max(pressPoint.y, curPoint.y));
    for (int i = 0; i < n; ++i) {
      // A zone whose body touches the band gets both markers; otherwise each marker the band
      // touches is added. The band never removes bits.
      if (Overlaps(g.ZoneRect(data, i), band)) {
        At(data.markerFlags, i) |= kZoneMarkerBits;
      } else {
        At(data.markerFlags, i) |= MarkerBits(Overlaps(g.MarkerRect(data, i, false), band),
                                              Overlaps(g.MarkerRect(data, i, true), band));
      }
    }
  }
  // Only marker and body drags commit a preview; the rubber band has none.
  if (dragMode == 1 || dragMode == 2) {
    if (data.viewMode == GradCtrlData::kDeletePreview) CommitDelete();
    if (data.viewMode == GradCtrlData::kDuplicatePreview) CommitDuplicate();
  }
  data.viewMode = GradCtrlData::kNormal;

  if (theHold.GetGlobalPutCount() == pressPutCount) {
    // The gesture changed no zone: no undo step, but the selection it made stays (the press record, re-applied
    // by the cancel, now holds it).
    if (pressRestore && material) pressRestore->Take(material->getZoneSelected(), data.markerFlags);
    pressRestore = nullptr;
    theHold.Cancel();
  } else {
    // The after-record lets redo restore the selection the gesture ended with.
    PutSelectionRecord(true);
  }
  pressRestore = nullptr;
  dragMode = 0;
  // The forced reload shows the table as the gesture left it.
  Refresh(true, true);
}

void GradCtrl::EndEdit() {
  // The callback comes before the hold is accepted as "Zone Change", and the material editor is
  // told last.
  Call(kGradCtrlEditEnded);
  theHold.Accept(LoadResString(IDS_ZONE_CHANGE));
  if (mtlParams) mtlParams->MtlChanged();
}

void GradCtrl::OnDoubleClick(POINT p, WPARAM) {
  // The material is read before the lock is taken.
  Kvo3Mtl* m = material;
  if (!m) return;
  Lock l(*this);
  // hitZone is the zone hit by the press that began the double click.
  if (hitZone >= 0) {
    if (scripted) {
      Call(kGradCtrlDoubleClicked);
    } else {
      // The focus the colour editor takes is given back.
      HWND focus = GetFocus();
      m->EditZoneColor(hitZone);
      SetFocus(focus);
    }
    return;
  }
  const GradCtrlGeometry g = Geometry();
  if (!g.markerStrip.Contains(IPoint2(p.x, p.y))) return;
  // The position is clamped to 0–100.
  m->InsertZoneAt(std::clamp(g.XToPos(p.x), 0.0f, 100.0f));
  // Reloading puts the new zone into the record before the press below hit-tests it.
  Refresh(true, false);
  // The new zone's marker under the pointer is grabbed; insertion and drag are one undo step.
  OnButtonDown(POINT{p.x, g.markerStrip.top}, 0);
  moved = false;
  reclickSelected = false;
  // OnButtonDown took the count after the insertion. Lowering it by one makes the release see a
  // change, so a double click without a drag keeps the insertion instead of cancelling the hold.
  --pressPutCount;
}

void GradCtrl::Notify() {
  Use use(this);
  // No deletion while a hold is open, as during a gesture, or while another window has the focus.
  if (!material || theHold.Holding() || !hwnd || GetFocus() != hwnd) return;
  {
    Lock l(*this);
    if (!data.AnySelected()) return;
  }
  // The deletion runs as a gesture of its own: drag mode 1 with the delete preview makes
  // OnButtonUp commit it, and EndEdit accepts the hold.
  theHold.Begin();
  {
    Lock l(*this);
    dragMode = 1;
    data.viewMode = GradCtrlData::kDeletePreview;
    // The last gesture's hit and toggles must not act again on this deletion.
    hitZone = -1;
    hitMin = hitMax = false;
    plainPress = toggleMin = toggleMax = reclickSelected = moved = false;
    pressRestore = nullptr;
    // With no press record, an unchanged table simply cancels the hold.
    pressPutCount = theHold.GetGlobalPutCount();
  }
  // The point is not used, because no zone is hit and no reclick is pending.
  OnButtonUp(POINT{0, 0}, 0);
  EndEdit();
}

// ---- drag steps ----

void GradCtrl::MoveMarkers(GradCtrlContextHandler& h, bool shift, bool shiftAlt) {
  Kvo3Mtl* m = material;
  if (!m) return;
  Lock l(*this);
  // Moving leaves any preview. The step works on a copy that the handler reads and writes through
  // its record.
  data.viewMode = GradCtrlData::kNormal;
  GradCtrlData wk = data;
  h.record = &wk;
  const int z = hitZone;
  const int n = wk.NumZones();
  // The lower edge of the first zone and the upper edge of the last never move.
  const bool lowerOnly = hitMin && !hitMax;
  const bool upperOnly = hitMax && !hitMin;
  // An invalid handler, a lost zone, a fixed end edge alone, or a whole zone of a one-zone table
  // only reloads the view.
  if (!h.IsValid() || z < 0 || z >= n || (lowerOnly && z == 0) || (upperOnly && z == n - 1) ||
      (hitMin && hitMax && n <= 1)) {
    Refresh(true, false);
    return;
  }

  const float width = At(wk.posMax, z) - At(wk.posMin, z);
  // The grabbed edge's offset within the zone: the width for an upper marker, 0 for a lower one,
  // and for a body whichever one the handler's Flip(false) picks.
  const float e = upperOnly ? width : lowerOnly ? 0.0f : (h.Flip(false) ? width : 0.0f);
  const float g = h.ClampBackward(grabOffset, e);
  // Never against the motion: a marker held back by a limit follows again only once the pointer is back at the
  // point where it grabbed it.
  const float d = h.ClampBackward(XToPos(curPoint.x) - (g + At(wk.posMin, z)), 0.0f);

  // From the end the motion goes to: a run of selected edges moves by the displacement found at its first edge
  // (c carries it on); with Shift a run held back finds its displacement afresh at each edge; with Shift+Alt only
  // whole selected zones move, keeping their widths.
  bool c = false;
  float step = 0.0f;
  // Edges are visited from the far end: the trailing edge of zone k, then the leading edge of the
  // zone behind it, so both edges of each boundary come in turn. The first zone's leading edge is
  // never visited.
  int k = h.FirstIndex();
  for (;;) {
    float& t = h.TrailingEdge(k);
    if (shiftAlt && h.TrailingSelected(k)) {
      if (c) t += step;
      c = false;
    } else if (!h.TrailingSelected(k)) {
      c = false;
    } else {
      if (!c) {
        // A trailing edge cannot pass its own zone's leading edge. Without Shift, the step then
        // carries on to the edges behind; with Shift, it carries on only if the limit did not
        // shorten it.
        step = h.LimitForward(t + d, h.LeadingEdge(k)) - t;
        c = !shift || step == d;
      }
      t += step;
    }
    if (!h.HasBackward(k)) break;
    k = h.Backward(k);

    float& u = h.LeadingEdge(k);
    // With Shift+Alt, a leading edge moves only when its zone's trailing edge is selected and the
    // zone is not the last index.
    const bool moves = h.LeadingSelected(k) && (!shiftAlt || (h.TrailingSelected(k) && k != h.LastIndex()));
    if (moves) {
      if (!c) {
        // Shift limits against the handler's forward-facing edge; otherwise against its forward
        // far edge.
        const float limit = shift ? h.ForwardFacingEdge(k) : h.ForwardFarEdge(k);
        step = h.LimitForward(u + d, limit) - u;
        c = !shift || step == d || shiftAlt;
      }
      u += step;
    } else {
      c = false;
    }
    if (!h.HasBackward(k)) break;
  }

  h.WriteZonePositions(m);
  // Re-measured from the written position, so the next step's displacement counts only the motion
  // since this step.
  grabOffset = XToPos(curPoint.x) - At(wk.posMin, z);
  Refresh(true, false);
}

void GradCtrlContextHandler::WriteZonePositions(Kvo3Mtl* material) {
  // The writes below are not recorded as script.
  MacroRecorderOffScope off;
  // Zones are written from the first index backward. The loop stops at the first zone without a
  // parameter block, and only values that differ are written, at time 0.
  for (int k = FirstIndex(); k >= 0 && k < Count(); k = Backward(k)) {
    Kvo3Zone* zone = material->GetZone(k);
    IParamBlock2* b = zone ? zone->GetParamBlock(0) : nullptr;
    if (!b) break;
    const float lead = LeadingEdge(k);
    const float trail = TrailingEdge(k);
    if (b->GetFloat(leadingId, 0) != lead) b->SetValue(leadingId, 0, lead);
    if (b->GetFloat(trailingId, 0) != trail) b->SetValue(trailingId, 0, trail);
    if (!HasBackward(k)) break;
  }
}

void GradCtrl::SubstituteZones(GradCtrlContextHandler& h) {
  Kvo3Mtl* m = material;
  if (!m) return;
  Lock l(*this);
  data.viewMode = GradCtrlData::kSubstitution;
  GradCtrlData wk = data;
  h.record = &wk;
  const int z = hitZone;
  const int n = wk.NumZones();
  // Substitution starts only once the pointer is beyond the grabbed zone's leading edge.
  if (h.IsValid() && z >= 0 && z < n && h.IsBeyond(XToPos(curPoint.x), h.LeadingEdge(z))) {
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    int a = z;
    while (h.HasForward(a) && h.ZoneSelected(h.Forward(a))) a = h.Forward(a);
    bool swapped = false;
    if (h.HasForward(a)) {
      // Each selected block with an unselected zone ahead of it moves one place forward, and that zone goes behind
      // it; zones keep their widths, colours and flags.
      for (int k = h.FirstIndex();;) {
        if (h.ZoneSelected(k) && h.HasForward(k) && !h.ZoneSelected(h.Forward(k))) {
          const int e = h.Forward(k);
          int f = k;
          while (h.HasBackward(f) && h.ZoneSelected(h.Backward(f))) f = h.Backward(f);
          const float blockShift = h.LeadingEdge(e) - h.LeadingEdge(k);
          const float aheadShift = h.TrailingEdge(f) - h.TrailingEdge(e);
          // Moves read the state before this swap, so writing a place does not corrupt a later
          // read. order records each place's original index.
          const GradCtrlData before = wk;
          const std::vector<int> orderBefore = order;
          auto move = [&](int from, int to, float shift) {
            At(wk.posMin, to) = before.posMin[static_cast<size_t>(from)] + shift;
            At(wk.posMax, to) = before.posMax[static_cast<size_t>(from)] + shift;
            At(wk.colors, to) = before.colors[static_cast<size_t>(from)];
            At(wk.markerFlags, to) = before.markerFlags[static_cast<size_t>(from)];
            At(order, to) = orderBefore[static_cast<size_t>(from)];
          };
          for (int i = k;; i = h.Backward(i)) {
            // e − k is one place in either direction. If zones 1 and 2 are selected and zone 3
            // lies ahead, they go to 2 and 3 and zone 3 goes to 1.
            move(i, i + (e - k), blockShift);
            if (i == f) break;
          }
          move(e, f, aheadShift);
          swapped = true;
          // The search continues behind the block that just moved.
          k = f;
        }
        if (!h.HasBackward(k)) break;
        k = h.Backward(k);
      }
    }
    if (swapped) {
      auto placeOf = [&](int old) {
        const auto it = std::find(order.begin(), order.end(), old);
        // An index not found keeps its value; -1 stays -1.
        return it == order.end() ? old : static_cast<int>(it - order.begin());
      };
      wk.selectedZone = placeOf(wk.selectedZone);
      hitZone = placeOf(z);
      // The view's selection follows the swap at once, before the refresh re-reads the material.
      data.markerFlags = wk.markerFlags;
      h.ApplyZoneOrder(m, order);
    }
  }
  if (hitZone >= 0 && hitZone < wk.NumZones()) grabOffset = XToPos(curPoint.x) - At(wk.posMin, hitZone);
  Refresh(true, false);
}

void GradCtrlContextHandler::ApplyZoneOrder(Kvo3Mtl* material, const std::vector<int>& order) {
  Tab<ReferenceTarget*> list;
  {
    MacroRecorderOffScope off;
    // Zones are listed in the new order, each taking the positions of its new place at time 0;
    // only the position writes are kept out of the macro recorder.
    for (size_t i = 0; i < order.size(); ++i) {
      Kvo3Zone* zone = material->GetZone(order[i]);
      ReferenceTarget* entry = zone;
      list.Append(1, &entry);
      IParamBlock2* b = zone ? zone->GetParamBlock(0) : nullptr;
      if (!b) continue;
      // Without its owner the zone does not push its neighbours while the new order is not yet in place.
      zone->SetOwner(nullptr);
      if (b->GetFloat(Kvo3Zone::kPosMin, 0) != record->posMin[i]) b->SetValue(Kvo3Zone::kPosMin, 0, record->posMin[i]);
      if (b->GetFloat(Kvo3Zone::kPosMax, 0) != record->posMax[i]) b->SetValue(Kvo3Zone::kPosMax, 0, record->posMax[i]);
    }
  }
  material->setZone(list);
  material->SelectZone(record->selectedZone);
}

void GradCtrl::SetDuplicateRatio() {
  Lock l(*this);
  const int z = hitZone;
  bool right, left;
  // Once the preview shows, the ratio's sign keeps the direction; before that, the direction comes
  // from the press point. No horizontal motion gives the normal view.
  if (data.viewMode == GradCtrlData::kDuplicatePreview) {
    right = data.duplicateRatio > 0.0f;
    left = !(data.duplicateRatio >= 0.0f);
  } else {
    right = pressPoint.x < curPoint.x;
    left = curPoint.x < pressPoint.x;
  }
  data.viewMode = left || right ? GradCtrlData::kDuplicatePreview : GradCtrlData::kNormal;
  if (z < 0 || z >= data.NumZones()) {
    Refresh(false, false);
    return;
  }
  const float lo = At(data.posMin, z), hi = At(data.posMax, z);
  if (data.viewMode == GradCtrlData::kDuplicatePreview && hi != lo) {
    // For a zone from 20 to 60 and a pointer at 50, r = 0.75, or −0.75 leftward. A pointer at 58
    // gives 0.95, which is clamped to 0.9. A zero-width zone keeps its old ratio.
    float r = (XToPos(curPoint.x) - lo) / (hi - lo);
    if (r >= 0.9f) r = 0.9f;
    // Written this way, a ratio that is not a number also becomes 0.1.
    if (!(r > 0.1f)) r = 0.1f;
    data.duplicateRatio = left ? -r : r;
  }
  grabOffset = XToPos(curPoint.x) - lo;
  Refresh(false, false);
}

// ---- previews and commits ----

void GradCtrl::ApplyDeletePreview(GradCtrlData& d) {
  GradCtrlData kept = d;
  kept.posMin.clear();
  kept.posMax.clear();
  kept.colors.clear();
  kept.markerFlags.clear();
  for (int i = 0; i < d.NumZones(); ++i) {
    if (d.ZoneSelected(i)) continue;
    const auto u = static_cast<size_t>(i);
    kept.posMin.push_back(d.posMin[u]);
    kept.posMax.push_back(d.posMax[u]);
    kept.colors.push_back(d.colors[u]);
    kept.markerFlags.push_back(d.markerFlags[u]);
  }
  // The ends are stretched to 0 and 100 so that the kept zones still cover the bar; when every
  // zone is selected, the record is empty.
  if (!kept.posMin.empty()) {
    kept.posMin.front() = 0.0f;
    kept.posMax.back() = 100.0f;
  }
  // No diamond while the preview shows.
  kept.selectedZone = -1;
  d = std::move(kept);
}

void GradCtrl::ApplyDuplicatePreview(GradCtrlData& d, bool keepFlags) {
  const float r = std::abs(d.duplicateRatio);
  const bool leftward = d.duplicateRatio < 0.0f;
  const int n = d.NumZones();
  GradCtrlData out = d;
  out.posMin.clear();
  out.posMax.clear();
  out.colors.clear();
  out.markerFlags.clear();
  auto add = [&out](float lo, float hi, const Color& c, int flags) {
    out.posMin.push_back(lo);
    out.posMax.push_back(hi);
    out.colors.push_back(c);
    out.markerFlags.push_back(flags);
  };
  const Color black(0.0f, 0.0f, 0.0f), white(1.0f, 1.0f, 1.0f);
  for (int j = 0; j < n; ++j) {
    const auto u = static_cast<size_t>(j);
    const int here = out.NumZones();
    if (j == d.selectedZone) out.selectedZone = here;
    if (!d.ZoneSelected(j)) {
      add(d.posMin[u], d.posMax[u], d.colors[u], d.markerFlags[u]);
      continue;
    }
    // A zone from 20 to 60 at ratio 0.25 is cut at 30.
    const float cut = d.posMin[u] + (d.posMax[u] - d.posMin[u]) * r;
    const int flags = d.markerFlags[u];
    // Without keepFlags, one half loses its marker bits, so the preview shows the selection on one
    // half only.
    const int cleared = keepFlags ? flags : flags & ~kZoneMarkerBits;
    if (leftward) {
      // The copy goes to the left part's right, taking the colour between the zone and the one after it.
      const Color next = j + 1 < n ? d.colors[u + 1] : white;
      add(d.posMin[u], cut, d.colors[u], cleared);
      add(cut, d.posMax[u], Mean(d.colors[u], next), flags);
      if (j == d.selectedZone) out.selectedZone = here + 1;
    } else {
      // Rightward, the left half takes the mean of the previous zone's colour (black before the
      // first zone) and this zone's colour.
      const Color previous = j > 0 ? d.colors[u - 1] : black;
      add(d.posMin[u], cut, Mean(previous, d.colors[u]), flags);
      add(cut, d.posMax[u], d.colors[u], cleared);
    }
  }
  d = std::move(out);
}

void GradCtrl::CommitDelete() {
  Kvo3Mtl* m = material;
  if (!m) return;
  Lock l(*this);
  const int n = data.NumZones();
  // The selection belongs to the table the view shows; another table is not touched.
  if (m->getZoneNum() != n) return;
  const int current = m->getZoneSelected();
  Tab<ReferenceTarget*> kept;
  int s = 0;
  for (int i = 0; i < n; ++i) {
    if (data.ZoneSelected(i)) continue;
    ReferenceTarget* zone = m->getZone(i);
    kept.Append(1, &zone);
    // The current zone is renumbered: s counts the kept zones before it, and it drops by one when
    // the current zone itself goes. With zones 0–4, current zone 3 and zones 1 and 3 selected, the
    // kept zones are 0, 2 and 4, and s = 1.
    if (i < current) ++s;
  }
  if (current >= 0 && current < n && data.ZoneSelected(current)) --s;
  // A table never ends empty: one fresh zone replaces all deleted ones, and if it cannot be made,
  // nothing changes.
  if (kept.Count() == 0) {
    ReferenceTarget* fresh = NewZone();
    if (!fresh) return;
    kept.Append(1, &fresh);
  }
  m->setZone(kept);
  {
    MacroRecorderOffScope off;
    float v = 0.0f;
    Kvo3Zone* first = m->GetZone(0);
    // The new ends are pinned to 0 and 100, written only when they differ.
    if (Kvo3Mtl::ReadZonePos(first, Kvo3Zone::kPosMin, v) && v != 0.0f) Kvo3Mtl::WriteZonePos(first, Kvo3Zone::kPosMin, 0.0f);
    Kvo3Zone* last = m->GetZone(m->getZoneNum() - 1);
    if (Kvo3Mtl::ReadZonePos(last, Kvo3Zone::kPosMax, v) && v != 100.0f) Kvo3Mtl::WriteZonePos(last, Kvo3Zone::kPosMax, 100.0f);
  }
  m->SelectZone(s);
}

void GradCtrl::CommitDuplicate() {
  Kvo3Mtl* m = material;
  if (!m) return;
  Lock l(*this);
  const int n = data.NumZones();
  if (m->getZoneNum() != n) return;
  GradCtrlData wk = data;
  // The preview with keepFlags supplies the final positions, colours and flags, so both halves
  // stay selected.
  ApplyDuplicatePreview(wk, true);

  // Everything is gathered before anything changes: a missing zone or a failed copy leaves the table as it was.
  std::vector<Kvo3Zone*> list;
  std::vector<Kvo3Zone*> copies;
  auto dropCopies = [&copies] {
    for (Kvo3Zone* c : copies) c->DeleteThis();
  };
  for (int i = 0; i < n; ++i) {
    Kvo3Zone* zone = m->GetZone(i);
    if (!zone) {
      dropCopies();
      return;
    }
    list.push_back(zone);
    if (!data.ZoneSelected(i)) continue;
    // The clone is made with the hold suspended, so the copy itself is not recorded.
    theHold.Suspend();
    DefaultRemapDir remap;
    auto* copy = dynamic_cast<Kvo3Zone*>(zone->Clone(remap));
    theHold.Resume();
    if (!copy) {
      dropCopies();
      return;
    }
    copies.push_back(copy);
    // Each copy follows its original, so the original takes the first half's values and its clone
    // the second's.
    list.push_back(copy);
  }
  // The gathered list must match the preview zone for zone.
  if (static_cast<int>(list.size()) != wk.NumZones()) {
    dropCopies();
    return;
  }

  const TimeValue now = GetCOREInterfaceTime();
  Tab<ReferenceTarget*> table;
  {
    MacroRecorderOffScope off;
    for (size_t i = 0; i < list.size(); ++i) {
      Kvo3Zone* zone = list[i];
      // Without its owner the zone does not push its neighbours while the new table is not yet in place.
      zone->SetOwner(nullptr);
      ReferenceTarget* entry = zone;
      table.Append(1, &entry);
      IParamBlock2* b = zone->GetParamBlock(0);
      if (!b) continue;
      // Positions are written at time 0 and colours at the host's current time, each only when it
      // differs.
      if (b->GetFloat(Kvo3Zone::kPosMin, 0) != wk.posMin[i]) b->SetValue(Kvo3Zone::kPosMin, 0, wk.posMin[i]);
      if (b->GetFloat(Kvo3Zone::kPosMax, 0) != wk.posMax[i]) b->SetValue(Kvo3Zone::kPosMax, 0, wk.posMax[i]);
      if (b->GetColor(Kvo3Zone::kColor, now) != wk.colors[i]) b->SetValue(Kvo3Zone::kColor, now, wk.colors[i]);
    }
  }
  m->setZone(table);
  // The selection of the preview is handed to the material with the new table's zone count.
  m->SelectZone(wk.selectedZone, wk.markerFlags.data(), wk.NumZones());
}
