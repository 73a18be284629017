#pragma once
// GradCtrlRestore: the undo record of a gradation control's selection (the current zone and the marker flags). A
// gesture puts one holding the state before it (acted on by Restore) and, when it changed zones, one holding the
// state after it (acted on by Redo), so that undo and redo bring back the selection with the zones. The material is
// found by handle: a record that outlives it does nothing, and so does one whose flags were made for another zone
// count.

#include <vector>

#include "host/sdk/Animatable.h"
#include "host/sdk/Hold.h"

class Kvo3Mtl;

class GradCtrlRestore : public RestoreObj {
 public:
  GradCtrlRestore(Kvo3Mtl* material, bool isAfter, int selectedZone, std::vector<int> markerFlags);
  ~GradCtrlRestore() override;

  void Restore(int isUndo) override;
  void Redo() override;
  CStr Description() override { return CStr("GradCtrlRestore"); }

  // The state to come back to becomes the one given (a gesture that changed no zone keeps its selection).
  void Take(int selectedZone, std::vector<int> markerFlags);

 private:
  void Apply();

  AnimHandle material = 0;
  bool isAfter = false;
  int selectedZone = 0;
  std::vector<int> markerFlags;
};
