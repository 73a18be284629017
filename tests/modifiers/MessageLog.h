/*
 * Holds one reference slot, filled by the constructor, and appends each notification's message and
 * part to log in arrival order, so a test can compare the sequence a target sent.
 */
#pragma once
// Records the messages other than REFMSG_CHANGE that a target sends its dependents, with their parts.

#include <utility>
#include <vector>

#include "host/sdk/Reference.h"

class MessageLog : public ReferenceMaker {
 public:
  explicit MessageLog(ReferenceTarget* target) { ReplaceReference(0, target); }
  ~MessageLog() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return target_; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage message, BOOL) override {
    // Change messages are skipped, so plain edits leave log empty.
    if (message != REFMSG_CHANGE) log.push_back({message, part});
    return REF_SUCCEED;
  }
  std::vector<std::pair<RefMessage, PartID>> log;

 protected:
  void SetReference(int, RefTargetHandle target) override { target_ = target; }

 private:
  ReferenceTarget* target_ = nullptr;
};
