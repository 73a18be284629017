#pragma once
// CurveCapDlgProc: the procedure of the reduction rollouts (size and alpha of the stroke texture and of the brush
// detail). Each shows an Enable check box and the owner's curve control inside a placeholder (IDC_DAMP_CURVE_FRAME),
// and offers Copy, Paste and Make Default. The owner holds the reduction block and the curve control as references;
// the rollout places the control in the placeholder, switches it on and off with the block's Enable parameter
// (parameter 0), shows the greyed picture of a curve editor while it is off, and copies and pastes the block with
// its curve through the curve clipboard, in one undo step.
//
// Paste of the rollout's own clipboard type replaces block and curve; a type in the compatible list replaces only
// the curve (a curve travels between size and alpha and between the stroke texture and the brush detail, a block
// only between rollouts of one type); any other type does nothing. An empty clipboard slot is not pasted.
//
// The host creates one procedure per open rollout and deletes it through DeleteThis. The curve control belongs to
// the owner, never to the rollout. User-interface thread only.

#include <vector>

#include "core/ui/PresetDlgProc.h"

class ICurveCtl;
class IniHandler;

// The part of the rollout the placeholder's window procedure sees.
class CurveDisableView {
 public:
  virtual ~CurveDisableView();
  // Whether the curve is switched off: false without an owner or curve control, else whether the control is not
  // active.
  virtual bool IsCurveDisabled();

  HWND window = nullptr;
  ReferenceTarget* owner = nullptr;
};

// Where a reduction rollout's values live and how its clipboard data are typed.
struct CurveCapConfig {
  int clipboardType;
  std::vector<int> compatibleTypes;
  int curveRef;                // the owner's reference of the curve control
  int blockRef;                // the owner's reference of the reduction block
  const char* curveSection;    // ini section of the curve's defaults (null: none)
  const char* blockSection;    // ini section of the block's defaults (null: none)
};

class CurveCapDlgProc : public PresetDlgProc, public CurveDisableView {
 public:
  CurveCapDlgProc(ReferenceTarget* owner, CurveCapConfig config);
  ~CurveCapDlgProc() override;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;
  // Shows another owner: the old owner's curve is switched off, the new one's placed and switched as its block says.
  void SetThing(ReferenceTarget* m) override;
  using PresetDlgProc::Update;
  // The curve follows the Enable parameter at t (the host calls this whenever the rollout's parameters change).
  void Update(TimeValue t) override;
  void Copy() override;
  void Paste(TimeValue t, IParamMap2* map) override;
  // Saves the block and the curve's first curve into the defaults file and makes the block's values the defaults
  // of new objects (no undo step). Nothing without a defaults file.
  void MakeDefault() override;
  bool IsCurveDisabled() override;

  // Parameter 0 (Enable) of the block at t; false without an owner or block.
  virtual bool IsCurveEnabled(TimeValue t);
  virtual int GetClipboardType();
  virtual const std::vector<int>& GetCompatibleTypes();
  virtual int GetCurveRef();
  virtual const char* GetCurveIniSection();
  virtual int GetBlockRef();
  virtual const char* GetBlockIniSection();
  // The defaults file of the owner's class; none here.
  virtual IniHandler* GetIniHandler();

  // Puts the owner's curve control into the placeholder with the view the rollout shows. Nothing without a control
  // or before the dialog exists.
  void LayoutCurve();
  // Switches the owner's curve control on or off (with undo suspended).
  void SetCurveActive(bool on);

  // The owner's curve control and reduction block at the configured references; null when missing.
  ICurveCtl* GetCurveCtl();
  IParamBlock2* GetBlock();

 protected:
  int clipboardType;
  std::vector<int> compatibleTypes;
  int curveRef;
  int blockRef;
  const char* curveSection;
  const char* blockSection;

 private:
  void PasteCurve();
};

// The placeholder's window procedure while a reduction rollout is open.
LRESULT CurvePlaceholderWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
