#pragma once
// Undo: theHold collects restore records between Begin and Accept into one undo step with a label. Records put
// while no hold is open, while the hold is suspended, or while a step is being undone or redone are discarded
// (deleted at once). Begin nests: only the outermost Accept makes the step. Cancel undoes and discards what was
// put since its Begin.
//
// The stand-in host keeps the steps; Undo and Redo are its Edit menu, and tests call them.

#include <string>
#include <vector>

#include "host/sdk/CStr.h"

class RestoreObj {
 public:
  virtual ~RestoreObj();
  // Puts the state back as it was before the change; isUndo is false when a cancelled hold unwinds.
  virtual void Restore(int isUndo) = 0;
  // Applies the change again after an undo.
  virtual void Redo() = 0;
  virtual int Size();
  // Called once when the step the record belongs to is accepted.
  virtual void EndHold();
  virtual CStr Description();
};

class Hold {
 public:
  Hold() = default;
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  void Begin();
  // Closes the outermost hold into an undo step labelled `label` (null gives an empty label); a step without
  // records is not kept. Accept or Cancel with no hold open does nothing.
  void Accept(const char* label);
  void Cancel();
  // Takes ownership of the record.
  void Put(RestoreObj* rob);

  // A hold is open and not suspended: a record put now is kept.
  int Holding() const;
  void Suspend() { ++suspend_; }
  void Resume() {
    if (suspend_ > 0) --suspend_;
  }
  int IsSuspended() const { return suspend_ > 0 || suspendAll_ > 0; }
  // Suspends the hold and, with macroRecSuspend, the macro recorder; nests like Suspend.
  void SuspendAll(int holdSuspend = 1, int macroRecSuspend = 1);
  void ResumeAll(int holdResume = 1, int macroRecResume = 1);

  int Restoring() const { return restoring_; }
  int Redoing() const { return redoing_; }
  int RestoreOrRedoing() const { return restoring_ || redoing_; }

  // Records kept since the process started; a record that was discarded is not counted.
  unsigned int GetGlobalPutCount() const { return putCount_; }

  // The host's side: the Edit menu's undo and redo, and what they list.
  bool Undo();
  bool Redo();
  int NumUndoSteps() const { return static_cast<int>(undo_.size()); }
  int NumRedoSteps() const { return static_cast<int>(redo_.size()); }
  CStr UndoLabel(int i) const;  // i = 0 is the newest step; empty outside the list
  int Depth() const { return static_cast<int>(levels_.size()); }
  // Drops every step and any open hold (a new scene).
  void Reset();

 private:
  struct Step {
    std::string label;
    std::vector<RestoreObj*> records;
  };
  static void Free(Step& step);

  std::vector<RestoreObj*> open_;  // records of the open hold
  std::vector<size_t> levels_;     // per nested Begin, where its records start in open_
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  int suspend_ = 0;
  int suspendAll_ = 0;
  int restoring_ = 0;
  int redoing_ = 0;
  unsigned int putCount_ = 0;
};

extern Hold theHold;
