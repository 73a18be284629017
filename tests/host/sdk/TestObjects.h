#pragma once
// Small reference targets for the object-model tests: a node with a fixed number of references that records the
// messages it hears and can be cloned; and a test base that checks a case leaks no object.

#include <gtest/gtest.h>

#include <vector>

#include "host/sdk/Hold.h"
#include "host/sdk/Reference.h"

namespace testobj {

class Node : public ReferenceTarget {
 public:
  explicit Node(int numRefs = 2, int value = 0) : refs(static_cast<size_t>(numRefs), nullptr), value(value) {}

  int NumRefs() override { return static_cast<int>(refs.size()); }
  RefTargetHandle GetReference(int i) override {
    return i >= 0 && i < NumRefs() ? refs[static_cast<size_t>(i)] : nullptr;
  }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL) override {
    heard.push_back({hTarget, partID, message});
    return stopMessages ? REF_STOP : REF_SUCCEED;
  }
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new Node(NumRefs(), value);
    for (int i = 0; i < NumRefs(); ++i) copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    BaseClone(this, copy, remap);
    ++cloneCalls;
    return copy;
  }

  struct Heard {
    RefTargetHandle from;
    PartID part;
    RefMessage message;
  };
  std::vector<RefTargetHandle> refs;
  std::vector<Heard> heard;
  int value;
  bool stopMessages = false;
  static inline int cloneCalls = 0;

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i >= 0 && i < NumRefs()) refs[static_cast<size_t>(i)] = target;
  }
};

// Whether the object with this handle is still alive.
inline bool Alive(AnimHandle h) { return Animatable::GetAnimByHandle(h) != nullptr; }

// A case that must leave no object alive that it made; the undo history is dropped first, since it keeps what it
// recorded alive.
class LeakCheckedTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore_ = Animatable::LiveCount(); }
  void TearDown() override {
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore_) << "objects leaked by the case";
  }

 private:
  int liveBefore_ = 0;
};

}  // namespace testobj
