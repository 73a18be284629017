#pragma once
// Kvo3NormcpyModDlgProc: the one user dialog procedure of every normal copy modifier's rollout, and the editing
// state the modifiers share: the modifier being edited, the rollout's dialog window and the host's edit interface.
// All three are none while no normal copy modifier is edited; display, bounds and the status text work only while
// one is.
//
// User-interface thread only.

#include "core/LibStatic.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Object.h"
#include "host/win/WinTypes.h"

class Kvo3NormcpyMod;

class Kvo3NormcpyModDlgProc : public ParamMap2UserDlgProc {
 public:
  // The rollout's messages: on WM_INITDIALOG it records the dialog window and sets the controls' enabled states at
  // t (handled: TRUE); every other message is left to the host (FALSE).
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Shared by every rollout: the maps that use it do not own it.
  void DeleteThis() override {}
  // The host refreshes the rollout at t.
  using ParamMap2UserDlgProc::Update;
  void Update(TimeValue t) override;
  // Enables each output's blend, channel and display switch only while the output is on, and the display length
  // only while a display is on for an output that is on (through the rollout's parameter map). Nothing without a
  // dialog window or a modifier edited.
  void UpdateEnables(TimeValue t);

  Kvo3NormcpyMod* editMod = nullptr;
  HWND hWnd = nullptr;
  IObjParam* ip = nullptr;
};

extern constinit LibStatic<Kvo3NormcpyModDlgProc> theKvo3NormcpyModDlgProc;
