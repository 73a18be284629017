#pragma once
// The picture a damp-curve rollout shows in place of its curve editor while the curve is switched off: an empty,
// greyed curve editor (bitmap IDB_DISABLED_CURVE of the library's module). One copy is loaded on first use and
// shared by every rollout; when the user-interface colours change (notification NOTIFY_COLOR_CHANGE) it is
// dropped, and the next paint loads it again.
//
// The picture's lock makes the lazy load safe; painting happens on the user-interface thread.

#include "host/win/WinTypes.h"

// Paints the picture, unscaled, from its top-left corner over the window's client area. Nothing is painted when
// the bitmap cannot be loaded.
void PaintDisabledCurve(HWND hWnd);
// Whether the shared picture is loaded now.
bool IsDisabledCurvePictureLoaded();

// Builds the shared picture's holder with its notification, for the library's lifetime.
void ConstructDisabledCurveStatics();
