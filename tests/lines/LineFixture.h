#pragma once
// What the line effect's tests share: a fixture that makes effects and line sets, holds them as a scene would and
// checks that every case gives back all it made, and recording stand-ins of the rollouts and brush editors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/ReferenceHolder.h"
#include "host/sdk/Hold.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineUiLink.h"

namespace linetest {

// The effect rollout as the effect sees it: open for one effect, with a line-set list box whose rows it keeps.
class RecordingUi : public LineUiLink {
 public:
  explicit RecordingUi(Kvo3Line* open) : openFor(open) { LineUiLink::Install(this); }
  ~RecordingUi() override { LineUiLink::Install(nullptr); }

  bool EffectRolloutOpen(Kvo3Line* effect) override { return effect == openFor; }
  void RefillLinesetList(Kvo3Line* effect) override {
    calls.push_back("refill");
    listBox = BitArray(effect->getLinesetNum());
  }
  BitArray GetLinesetListSelection(Kvo3Line*) override { return listBox; }
  void SetLinesetListSelection(Kvo3Line*, const BitArray& selection) override { listBox = selection; }
  void InvalidateParam(IParamBlock2*, ParamID id) override { calls.push_back("invalidate " + std::to_string(id)); }
  void RefreshRandomControls(Kvo3Line*, TimeValue) override { calls.push_back("random"); }
  void RefreshSizeType(Kvo3Line*) override { calls.push_back("sizeType"); }
  void ShowLinesetRollups(Kvo3Line*, Kvo3Lineset* lineset) override { shown = lineset; }

  Kvo3Line* openFor;
  BitArray listBox;
  Kvo3Lineset* shown = nullptr;
  std::vector<std::string> calls;
};

class RecordingEditors : public BrushEditorLink {
 public:
  RecordingEditors() { BrushEditorLink::Install(this); }
  ~RecordingEditors() override { BrushEditorLink::Install(nullptr); }
  void CloseUnusedLineBrushEditors(Kvo3Line* effect) override { closedFor.push_back(effect); }
  std::vector<Kvo3Line*> closedFor;
};

class LineFixture : public testing::Test {
 protected:
  void SetUp() override {
    theHold.Reset();
    liveBefore = Animatable::LiveCount();
  }
  void TearDown() override {
    theHold.Reset();
    holder.SetNumRefs(0);
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "a case left objects behind";
  }

  // A new object held by the fixture (as a scene holds its effects).
  template <class T>
  T* Keep(T* object) {
    if (!object) return nullptr;
    Tab<ReferenceTarget*> all;
    for (int i = 0; i < holder.NumRefs(); ++i) {
      ReferenceTarget* r = holder.GetReference(i);
      all.Append(1, &r);
    }
    ReferenceTarget* added = object;
    all.Append(1, &added);
    holder.SetFromTab(all);
    return object;
  }
  Kvo3Line* NewLine() { return Keep(static_cast<Kvo3Line*>(static_cast<ReferenceTarget*>(theKvo3LineDesc->Create()))); }
  static Kvo3Lineset* NewLineset() {
    return static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create()));
  }
  static Tab<ReferenceTarget*> List(std::initializer_list<ReferenceTarget*> entries) {
    Tab<ReferenceTarget*> tab;
    for (ReferenceTarget* e : entries) tab.Append(1, &e);
    return tab;
  }
  static std::vector<Kvo3Lineset*> LinesetsOf(Kvo3Line* line) {
    std::vector<Kvo3Lineset*> v;
    for (int i = 0; i < line->getLinesetNum(); ++i) v.push_back(line->GetLineset(i));
    return v;
  }
  static std::vector<bool> Bits(const BitArray& b) {
    std::vector<bool> v;
    for (int i = 0; i < b.GetSize(); ++i) v.push_back(b[i]);
    return v;
  }

  ReferenceHolder holder;
  int liveBefore = 0;
};

}  // namespace linetest
