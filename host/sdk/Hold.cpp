/*
 * Keeps theHold's open records, nesting marks and undo and redo stacks. Begin pushes the open
 * list's size as a mark. Cancel restores the records after its mark, newest first, and deletes
 * them. The outermost Accept moves every open record into a labelled step, calls EndHold on each
 * and empties redo. Undo restores a step newest first and Redo applies it oldest first, each
 * moving the step between the stacks.
 */
#include "host/sdk/Hold.h"

#include "host/sdk/MacroRecorder.h"

Hold theHold;

RestoreObj::~RestoreObj() = default;
int RestoreObj::Size() { return 1; }
void RestoreObj::EndHold() {}
CStr RestoreObj::Description() { return CStr("RestoreObj"); }

Hold::~Hold() { Reset(); }

void Hold::Free(Step& step) {
  for (RestoreObj* r : step.records) delete r;
  step.records.clear();
}

void Hold::Begin() { levels_.push_back(open_.size()); }

void Hold::Accept(const char* label) {
  if (levels_.empty()) return;
  levels_.pop_back();
  // A nested Accept leaves its records open for the outer hold to keep or cancel.
  if (!levels_.empty() || open_.empty()) return;
  Step step{label ? label : "", {}};
  step.records.swap(open_);
  for (RestoreObj* r : step.records) r->EndHold();
  // A new step makes the redo steps unreachable, so they are freed.
  for (Step& s : redo_) Free(s);
  redo_.clear();
  undo_.push_back(std::move(step));
}

void Hold::Cancel() {
  if (levels_.empty()) return;
  size_t from = levels_.back();
  levels_.pop_back();
  // While records restore, Put discards what the restore itself puts.
  ++restoring_;
  for (size_t i = open_.size(); i > from; --i) open_[i - 1]->Restore(0);
  --restoring_;
  for (size_t i = from; i < open_.size(); ++i) delete open_[i];
  open_.resize(from);
}

void Hold::Put(RestoreObj* rob) {
  if (!rob) return;
  if (!Holding() || RestoreOrRedoing()) {
    delete rob;
    return;
  }
  open_.push_back(rob);
  ++putCount_;
}

int Hold::Holding() const { return !levels_.empty() && !IsSuspended(); }

void Hold::SuspendAll(int holdSuspend, int macroRecSuspend) {
  if (holdSuspend) ++suspendAll_;
  if (macroRecSuspend) macroRecorder->Disable();
}

void Hold::ResumeAll(int holdResume, int macroRecResume) {
  if (holdResume && suspendAll_ > 0) --suspendAll_;
  if (macroRecResume) macroRecorder->Enable();
}

bool Hold::Undo() {
  // Undo and Redo refuse while a hold is open or a restore or redo runs, so a step is never split.
  if (undo_.empty() || !levels_.empty() || RestoreOrRedoing()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  ++restoring_;
  for (size_t i = step.records.size(); i > 0; --i) step.records[i - 1]->Restore(1);
  --restoring_;
  redo_.push_back(std::move(step));
  return true;
}

bool Hold::Redo() {
  if (redo_.empty() || !levels_.empty() || RestoreOrRedoing()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  ++redoing_;
  for (RestoreObj* r : step.records) r->Redo();
  --redoing_;
  undo_.push_back(std::move(step));
  return true;
}

CStr Hold::UndoLabel(int i) const {
  if (i < 0 || i >= NumUndoSteps()) return CStr();
  // Index 0 is the back of undo_: with 3 steps, i = 0 reads undo_[2].
  return CStr(undo_[undo_.size() - 1 - static_cast<size_t>(i)].label);
}

void Hold::Reset() {
  // Freeing a record may delete objects it kept alive, and their destruction may put nothing: the lists are
  // detached first so that no record is freed twice.
  std::vector<Step> undo;
  std::vector<Step> redo;
  undo.swap(undo_);
  redo.swap(redo_);
  std::vector<RestoreObj*> open;
  open.swap(open_);
  levels_.clear();
  for (RestoreObj* r : open) delete r;
  for (Step& s : undo) Free(s);
  for (Step& s : redo) Free(s);
}
