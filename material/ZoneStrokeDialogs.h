#pragma once
// The zone rollout's two stroke-count dialogs: Set Number (an integer spinner with OK; Escape or the close box
// cancel) and Delete Strokes (every stroke of the zone, top of the list first, to select the ones to delete).
//
// User-interface thread only.

#include <string>

#include "host/sdk/BitArray.h"
#include "host/win/WinTypes.h"

class Kvo3Zone;

struct SetNumberDlgData {
  std::string title;
  std::string label;
  int value = 0;
  int minimum = 0;
  int maximum = 0;
};

struct DeleteStrokesDlgData {
  Kvo3Zone* zone = nullptr;
  // Row i (the zone's stroke i) selected at OK; empty before.
  BitArray selected;
};

// Ends with the spinner's value, or -1.
INT_PTR SetNumberDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Ends with 0 (OK, the data's bits set) or -1.
INT_PTR DeleteStrokesDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the dialogs modally, owned by parent.
int RunSetNumberDialog(HWND parent, SetNumberDlgData& data);
int RunDeleteStrokesDialog(HWND parent, DeleteStrokesDlgData& data);
