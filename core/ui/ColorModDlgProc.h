#pragma once
// ColorModDlgProc: the procedure of the "Color Range" rollouts, which randomise a colour within a range per RGB
// channel or in hue, saturation and value. It keeps a preview swatch (IDC_COLOR_RANGE_PREVIEW) in step with the
// base colour, the three range amounts and the mode, at the rollout's time and whenever the host's time moves;
// switches the mode under undo with the RGB and HSV radio buttons; and saves the range block as the class's
// defaults with Make Default. A subclass says where the values live.
//
// The swatch shows the base colour scattered by the same random offsets every time (the generator restarts for
// each drawing), so equal values give equal pictures and a picture is drawn again only when a value changed.
//
// The host creates one procedure per open rollout and deletes it through DeleteThis; the procedure is registered
// for the host's time changes for exactly that span.
//
// User-interface thread only; the lock keeps each refresh and each drawing's seven values one consistent set.

#include "core/ui/PresetDlgProc.h"
#include "host/sdk/Interface.h"
#include "host/win/Sync.h"

class IniHandler;

class ColorModDlgProc : public PresetDlgProc {
 public:
  explicit ColorModDlgProc(ReferenceTarget* owner);
  ~ColorModDlgProc() override;
  ColorModDlgProc(const ColorModDlgProc&) = delete;
  ColorModDlgProc& operator=(const ColorModDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;
  // The rollout shows another object: the swatch and radio buttons follow it at the host's time.
  void SetThing(ReferenceTarget* m) override;
  using PresetDlgProc::Update;
  // The swatch's values at t; the radio buttons and the three labels ("R" "G" "B" or "H" "S" "V") follow the mode.
  void Update(TimeValue t) override;
  // Saves the range block into the defaults file and makes its values the defaults of new objects (no undo step).
  // Nothing without a defaults file or a block.
  void MakeDefault() override;

  // Paints the swatch into the preview control.
  virtual void PaintPreview(HWND preview);
  // The base colour (R, G, B, 0 to 1), the three range amounts as fractions and the mode (0 RGB, 1 HSV) at t.
  virtual Color GetColor(TimeValue t) = 0;
  virtual Point3 GetRange(TimeValue t) = 0;
  virtual int GetMode(TimeValue t) = 0;
  // Writes the mode parameter; nothing here.
  virtual void SetMode(int mode, TimeValue t);
  // The block Make Default saves, its section and the defaults file; none here.
  virtual IParamBlock2* GetParamBlock();
  virtual const char* GetIniSection();
  virtual IniHandler* GetIniHandler();

  // Reads the seven values at t; when they differ from what the swatch shows, the swatch is drawn again.
  void RefreshPreview(TimeValue t);

  ReferenceTarget* GetOwner() const { return owner; }

 protected:
  class ColorModTimeChangeCallback : public TimeChangeCallback {
   public:
    explicit ColorModTimeChangeCallback(ColorModDlgProc* p) : panel(p) {}
    void TimeChanged(TimeValue t) override;
    ColorModDlgProc* panel;
  };

  HWND window = nullptr;
  HBITMAP previewBitmap = nullptr;
  ReferenceTarget* owner = nullptr;
  CRITICAL_SECTION lock;
  float color[3] = {};
  float range[3] = {};
  int mode = -1;
  float paintedColor[3] = {};
  float paintedRange[3] = {};
  int paintedMode = -1;
  ColorModTimeChangeCallback timeCallback{this};

 private:
  // Draws the scattered colours into the bitmap of a w x h client area.
  void DrawPreview(HDC dc, int w, int h, const float c[3], const float r[3], int m);
};

// Sends a mouse message that reached a child window on to its parent, in the parent's client coordinates, so that
// dragging over a swatch or a curve picture still scrolls the rollout. Nothing for a window without a parent.
void ForwardMouseToParent(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
