#pragma once
// The question asked for each line effect that came in with a merge (dialog 151): how to merge it (as a new line,
// into an existing line, or not at all), into which existing line, whether line sets named alike are joined,
// whether merged materials and objects give way to the scene's namesakes, and whether the rest of the merged lines
// are merged the same way. The dialog runs modally; its user (a person, or the host's scripted user) answers it.
//
// User-interface thread only.

#include <vector>

#include "host/sdk/IParamMap2.h"
#include "modifiers/linemerge/LineMerge.h"

class LineMergeDlgProc : public ParamMap2UserDlgProc {
 public:
  // choices: the remembered answer, shown as the dialog starts.
  LineMergeDlgProc(const LineMergeQuestion& q, const LineMergeChoices& choices);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Lives on its caller's stack.
  void DeleteThis() override {}
  // The target list and the same-name choice only for way 1 with existing lines; the material and object choices
  // unless nothing is merged.
  void UpdateEnables();

  int way = 0;
  int target = 0;
  bool sameName = false;
  bool applyToRest = false;
  bool materials = false;
  bool objects = false;
  int k = 0;
  int n = 0;
  Kvo3Line* line = nullptr;
  const std::vector<Kvo3Line*>* existing = nullptr;
  bool answered = false;  // closed with OK
  HWND hWnd = nullptr;
};

// Shows dialog 151 for the question, starting from choices; true with the user's answer in choices when they
// pressed OK. False without asking in quiet mode, where no dialog may wait for a user.
bool AskLineMergeDialog(const LineMergeQuestion& q, LineMergeChoices& choices);
