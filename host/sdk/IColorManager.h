#pragma once
// The host's user-interface colours, and the small drawing helpers its own controls use, for plug-in controls that
// paint themselves to look like the host's.
//
// User-interface thread only.

#include "host/win/Gdi.h"

class IColorManager {
 public:
  // Colour numbers.
  static constexpr int kBackground = 0;  // of panels and controls
  static constexpr int kText = 1;

  virtual ~IColorManager();
  // The colour of that number; black for a number the host does not have.
  virtual COLORREF GetColor(int id) = 0;
};

// The host's colour manager (never null).
IColorManager* GetColorManager();

// A one-pixel 3-D frame just inside rect: sunken (shadow at the top and left, white at the bottom and right) when
// in is set, raised otherwise.
void WhiteRect3D(HDC hdc, RECT rect, BOOL in);

// The host's fixed-pitch font for small texts in controls (a stock object: never deleted).
HFONT GetFixedFont();
