/*
 * Runs the modal line-merge dialog. The procedure copies the question and the remembered choices,
 * shows them on WM_INITDIALOG, and keeps the enabled controls in step with the ticked way on every
 * command. It copies the controls back into its fields only on OK. AskLineMergeDialog builds it on
 * the stack over the line's first parameter block and returns its fields into choices only when
 * answered was set.
 */
#include "modifiers/linemerge/LineMergeDlgProc.h"

#include <cstdio>

#include "core/Settings.h"
#include "host/sdk/Interface.h"
#include "host/win/ComboBox.h"
#include "host/win/Controls.h"
#include "host/win/Paint.h"
#include "host/win/WindowState.h"
#include "lines/Kvo3Line.h"
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"
#include "resources/resource.h"

namespace {

// Indexed by way; CheckRadioButton gets the first and last of these as its range.
constexpr int kWayRadios[] = {IDC_LINE_MERGE_NEW, IDC_LINE_MERGE_INTO, IDC_LINE_MERGE_NOT};

// The index of the ticked way, or -1.
int TickedWay(HWND dialog) {
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(dialog, kWayRadios[i]) == BST_CHECKED) return i;
  // -1 when no radio is ticked; callers then fall back on the stored way.
  return -1;
}

CStr EffectName(Kvo3Line* line) {
  CStr name;
  // A null line gives an empty name; the name shown is the effect's class name.
  if (line) line->GetClassName(name);
  return name;
}

bool HasExisting(const std::vector<Kvo3Line*>* existing) { return existing && !existing->empty(); }

}  // namespace

LineMergeDlgProc::LineMergeDlgProc(const LineMergeQuestion& q, const LineMergeChoices& c)
    : way(c.way),
      target(c.target),
      sameName(c.sameName),
      applyToRest(c.applyToRest),
      materials(c.materials),
      objects(c.objects),
      k(q.index),
      n(q.count),
      line(q.line),
      existing(q.existing) {}

INT_PTR LineMergeDlgProc::DlgProc(TimeValue, IParamMap2*, HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    hWnd = dialog;
    SetDlgItemTextA(dialog, IDC_LINE_MERGE_NAME, EffectName(line).data());
    char caption[160];
    // k is zero-based, so the third of five lines reads ( 3 / 5 ); snprintf cuts a long title to
    // the buffer.
    std::snprintf(caption, sizeof caption, "%s ( %d / %d )", LoadResText(IDS_LINE_MERGE_TITLE).data(), k + 1, n);
    SetWindowTextA(dialog, caption);
    HWND combo = GetDlgItem(dialog, IDC_LINE_MERGE_TARGET);
    for (std::size_t i = 0; existing && i < existing->size(); ++i)
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(EffectName((*existing)[i]).data()));
    // An out-of-range target leaves the combo without a selection, and OK then reads back CB_ERR
    // (-1), which Ask rejects for way 1.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(target), 0);
    if (!HasExisting(existing)) {
      EnableWindow(combo, FALSE);
      EnableWindow(GetDlgItem(dialog, IDC_LINE_MERGE_INTO), FALSE);
      EnableWindow(GetDlgItem(dialog, IDC_LINE_MERGE_SAME_NAME), FALSE);
      // Way 1 falls back to 0 when nothing exists to merge into, before the radio is ticked.
      if (way == 1) way = 0;
    }
    // Clamped so that kWayRadios[way] stays inside the array.
    if (way > 1) way = 2;
    if (way < 0) way = 0;
    CheckRadioButton(dialog, IDC_LINE_MERGE_NEW, IDC_LINE_MERGE_NOT, kWayRadios[way]);
    UpdateEnables();
    CheckDlgButton(dialog, IDC_LINE_MERGE_SAME_NAME, sameName ? BST_CHECKED : BST_UNCHECKED);
    // Apply-to-rest is greyed out on the last line. Like the material and object boxes, it starts
    // unticked whatever the remembered answer.
    if (n == 1 || k + 1 == n) EnableWindow(GetDlgItem(dialog, IDC_LINE_MERGE_REST), FALSE);
    CheckDlgButton(dialog, IDC_LINE_MERGE_REST, BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_LINE_MERGE_MATERIALS, BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_LINE_MERGE_OBJECTS, BST_UNCHECKED);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  // Every other command, a radio click included, only refreshes the enabled controls.
  if (LOWORD(wParam) != IDOK) {
    UpdateEnables();
    return FALSE;
  }
  // With no radio ticked, the stored way stays.
  if (const int ticked = TickedWay(hWnd); ticked >= 0) way = ticked;
  target = static_cast<int>(SendDlgItemMessageA(hWnd, IDC_LINE_MERGE_TARGET, CB_GETCURSEL, 0, 0));
  sameName = IsDlgButtonChecked(hWnd, IDC_LINE_MERGE_SAME_NAME) == BST_CHECKED;
  applyToRest = IsDlgButtonChecked(hWnd, IDC_LINE_MERGE_REST) == BST_CHECKED;
  materials = IsDlgButtonChecked(hWnd, IDC_LINE_MERGE_MATERIALS) == BST_CHECKED;
  objects = IsDlgButtonChecked(hWnd, IDC_LINE_MERGE_OBJECTS) == BST_CHECKED;
  answered = true;
  return TRUE;
}

void LineMergeDlgProc::UpdateEnables() {
  if (!hWnd) return;
  const int ticked = TickedWay(hWnd);
  const int w = ticked >= 0 ? ticked : way;
  // Way 1 without existing lines matches neither branch, so the controls disabled at start stay
  // off.
  if (w == 1 && HasExisting(existing)) {
    EnableWindow(GetDlgItem(hWnd, IDC_LINE_MERGE_TARGET), TRUE);
    EnableWindow(GetDlgItem(hWnd, IDC_LINE_MERGE_SAME_NAME), TRUE);
  } else if (w == 0 || w == 2) {
    EnableWindow(GetDlgItem(hWnd, IDC_LINE_MERGE_TARGET), FALSE);
    EnableWindow(GetDlgItem(hWnd, IDC_LINE_MERGE_SAME_NAME), FALSE);
  }
  EnableWindow(GetDlgItem(hWnd, IDC_LINE_MERGE_MATERIALS), w != 2);
  EnableWindow(GetDlgItem(hWnd, IDC_LINE_MERGE_OBJECTS), w != 2);
}

bool AskLineMergeDialog(const LineMergeQuestion& q, LineMergeChoices& choices) {
  Interface* ip = GetCOREInterface();
  IParamBlock2* pb = q.line ? q.line->GetParamBlock(0) : nullptr;
  // No dialog without a parameter block to map it to, or in quiet mode; Ask counts this as
  // unanswered.
  if (!ip || !pb || ip->GetQuietMode()) return false;
  LineMergeDlgProc proc(q, choices);
  CreateModalParamMap2(pb, ip->GetTime(), theKvo3HelperLineMergeDesc->HInstance(), IDD_LINE_MERGE,
                       ip->GetMAXHWnd(), &proc);
  // Without OK, choices are left untouched.
  if (!proc.answered) return false;
  choices.way = proc.way;
  choices.target = proc.target;
  choices.sameName = proc.sameName;
  choices.applyToRest = proc.applyToRest;
  choices.materials = proc.materials;
  choices.objects = proc.objects;
  return true;
}
