#pragma once
// The brush rollout: a brush's colour, amount, blend mode, size, colour and size maps, two spinners that show and
// set its detail's tip `stretch` and `angle`, the "Brush Details" button and a preview of the detail's tip. The
// same controls appear in the brush editor window (Kvo3BrushDlgProc, dialog 128) and inside a line-set rollout
// (Kvo3BrushDlgProcForLineset, dialog 124).
//
// The map binds the block's spinners, swatch and check boxes; the procedure runs what the block cannot: the blend
// combo (one undo step per new mode), the two map buttons (the host's map browser; a choice is one undo step, a
// cancel changes nothing), the size map's "M" caption and tooltip, the mirrored spinners (written into the detail
// at the dialog time, with no undo step of their own), the button's brush-button behaviour (right-click menu, drag
// and drop) and the preview.
//
// A brush holds its two rollouts as the maps kEditorMapId and kLinesetMapId of its block; the brush and its detail
// keep them current through the brush rollouts' LineUiLink (BrushRolloutLink.h). The map owns the procedure.
//
// User-interface thread only.

#include <string>

#include "host/sdk/IParamMap2.h"
#include "lineui/brush/BrushButtonUser.h"
#include "lineui/brush/BrushPreviewDlgProc.h"

class Kvo3Brush;
class Kvo3BrushDetail;

class Kvo3BrushDlgProc : public ParamMap2UserDlgProc, public BrushButtonUserDlgProc {
 public:
  explicit Kvo3BrushDlgProc(Kvo3Brush* brush);
  ~Kvo3BrushDlgProc() override;
  Kvo3BrushDlgProc(const Kvo3BrushDlgProc&) = delete;
  Kvo3BrushDlgProc& operator=(const Kvo3BrushDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // Binds another brush: the combo, buttons and mirrored spinners follow it.
  void SetThing(ReferenceTarget* m) override;
  // A preview refresh is scheduled and the mirrored spinners read the detail again at t.
  void Update(TimeValue t) override;

  // ---- BrushButtonUser: button 1072 holds the brush's detail ----
  int NumButtons() override { return 1; }
  HWND GetButton(int i) override;
  ReferenceTarget* GetOwner() override;
  ReferenceTarget* GetButtonObject(int i) override;
  void SetButtonObject(int i, ReferenceTarget* object) override;
  const char* GetButtonName(int i) override;
  Class_ID GetAcceptedClassID() override;
  SClass_ID GetAcceptedSuperClassID() override;

  // The brush-button caption, the colour-map button's caption and the size-map button: "M" with the map's name as
  // its tooltip when the brush has a size map, else empty.
  void RefreshButtons();
  // The combo shows `blend` at time 0.
  void UpdateBlendCombo();
  // The mirrored spinners show the detail's `stretch` and `angle` at t (key brackets on a key at t); without a
  // detail they are disabled.
  void RefreshMirroredSpinners(TimeValue t);

  // The brush shown; none once it was deleted.
  Kvo3Brush* Brush() const;
  BrushPreviewDlgProc& Preview() { return preview_; }
  HWND Window() const { return window_; }

 protected:
  // Messages of the subclass, before the rollout's own handling; nonzero when handled.
  virtual INT_PTR HandleFirst(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  TimeValue DialogTime() const;

  // The brush by handle: a brush deleted while its rollout is open reads as none.
  AnimHandle brush_ = 0;
  HWND window_ = nullptr;
  IParamMap2* map_ = nullptr;
  std::string caption_;

 private:
  class TipPreview : public BrushPreviewDlgProc {
   public:
    explicit TipPreview(Kvo3BrushDlgProc* p);
    Kvo3BrushDetail* GetOwner() override;
    Kvo3BrushDlgProc* proc;
  };

  void SetupMirroredSpinners(TimeValue t);
  void MirroredSpinnerChanged(int spinnerId, TimeValue t);
  void BrowseMap(int buttonId, TimeValue t);

  TipPreview preview_{this};
};

// The brush rollout inside a line-set rollout. Its button holds the brush itself (it accepts brushes): setting it
// replaces the owner line set's common brush of the side the rollout shows, a click opens the brush editor on the
// brush's detail. The dialog is moved by the placement offset when it opens.
class Kvo3BrushDlgProcForLineset : public Kvo3BrushDlgProc {
 public:
  Kvo3BrushDlgProcForLineset(Kvo3Brush* brush, ReferenceTarget* owner, IPoint2 offset);

  ReferenceTarget* GetButtonObject(int i) override;
  void SetButtonObject(int i, ReferenceTarget* object) override;
  const char* GetButtonName(int i) override;
  Class_ID GetAcceptedClassID() override;
  SClass_ID GetAcceptedSuperClassID() override;

  // The line set, as Kvo3Brush::GetLinesetDlgOwner reports it.
  ReferenceTarget* LinesetOwner() const;
  // The side (0 visible, 1 hidden) whose common brush the button replaces. Until it is set, the side whose common
  // slot holds the shown brush (the visible side when both or neither do).
  void SetSide(int side) { side_ = side; }
  int Side();

 protected:
  INT_PTR HandleFirst(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  AnimHandle owner_;
  IPoint2 offset_;
  int side_ = -1;
};

// The host's map browser (maps only, with "None"): false when the user cancelled, else the choice (null: "None").
bool BrowseForMap(HWND parent, Texmap*& chosen);
