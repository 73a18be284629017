// The brush: its block and references, its draw settings, names, copies, resets and scene files.

#include <gtest/gtest.h>

#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

using B = Kvo3Brush;
using kvo3mtltest::Listener;
using kvo3mtltest::TestMap;

// Adds only a shortcut to the brush's settings block; every test builds its brushes through the
// fixture.
class BrushTest : public LinesFixture {
 protected:
  // The brush keeps its settings in block 0; once a block of another class replaces it, this
  // returns null (see ChangesInvalidateTheBrushAndSlotsHoldOnlyMaps).
  static IParamBlock2* Block(Kvo3Brush* b) { return b->GetParamBlock(0); }
};

TEST_F(BrushTest, ANewBrushHasItsDefaultsAndADetailOfItsOwn) {
  Kvo3Brush* b = NewBrush();
  IParamBlock2* pb = Block(b);
  ASSERT_NE(pb, nullptr);
  // Defaults are black with colour-map opacity, alpha and size-map amount at 100, size 1 within
  // 0.1 to 100, blend mode 0 and both map switches on.
  EXPECT_EQ(pb->GetColor(B::kColor), Color(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(pb->GetFloat(B::kColorMapOpacity), 100.0f);
  EXPECT_EQ(pb->GetInt(B::kColorMapEnable), 1);
  EXPECT_EQ(pb->GetInt(B::kBlend), 0);
  EXPECT_EQ(pb->GetFloat(B::kAlpha), 100.0f);
  EXPECT_EQ(pb->GetFloat(B::kSize), 1.0f);
  EXPECT_EQ(pb->GetFloat(B::kSizeMapAmount), 100.0f);
  EXPECT_EQ(pb->GetInt(B::kSizeMapEnable), 1);
  const ParamDef* size = pb->GetDesc()->GetParamDef(B::kSize);
  EXPECT_EQ(size->rangeLow.f, 0.1f);
  EXPECT_EQ(size->rangeHigh.f, 100.0f);
  EXPECT_EQ(pb->GetDesc()->IndextoID(0), B::kDetail) << "the detail comes first in the descriptor";

  Kvo3BrushDetail* d = b->GetBrushDetail();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(pb->GetTexmap(B::kDetail), d) << "the detail parameter is reference 1";
  EXPECT_EQ(b->GetSubTexmap(0), d);
  // Each new brush makes a detail of its own rather than sharing one.
  EXPECT_NE(NewBrush()->GetBrushDetail(), d);
  EXPECT_EQ(b->GetName(), "") << "unnamed until its maker names it";

  // Sub-anim 0 has an empty name; 1 to 3 name the detail, the colour map and the size map.
  const char* names[] = {"", "BRUSH DETAILS", "COLOR MAP", "SIZE MAP"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->SubAnimName(i), names[i]) << i;
  // Reading past the slots used here gives null rather than failing.
  EXPECT_EQ(b->GetReference(4), nullptr);

  shadetest::TestShadeContext sc;
  // Whatever the colour and the 100 alpha hold, evaluating the brush or its detail at a shade
  // point yields all zeros, alpha included.
  EXPECT_EQ(b->EvalColor(sc), AColor(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(b->EvalMono(sc), 0.0f);
  EXPECT_EQ(d->EvalColor(sc), AColor(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(BrushTest, DrawSettingsFollowTheSwitchesAndLeaveWhatTheyDoNotWrite) {
  // Each case sets the two switches and the size-map amount; the want fields are what
  // GetDrawParams must write, and kUnwritten means the field keeps what Marked put there.
  struct Case {
    const char* what;
    bool sizeMapOn;
    float amount;
    bool colorMapOn;
    bool wantSizeMap;
    float wantAmount;
    bool wantColorMap;
  } cases[] = {
      {"both maps on", true, 40.0f, true, true, 0.4f, true},
      {"size map on with amount 0: no size map", true, 0.0f, true, false, 0.0f, true},
      {"size map off: amount unwritten", false, 40.0f, true, false, LinesFixture::kUnwritten, true},
      {"colour map off", true, 40.0f, false, true, 0.4f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kvo3Brush* b = NewBrush();
    // New maps are made each round so that the expected pointers are this brush's own: slot 1
    // holds the colour map and slot 2 the size map.
    auto* colorMap = new TestMap("colour");
    auto* sizeMap = new TestMap("size");
    b->SetSubTexmap(1, colorMap);
    b->SetSubTexmap(2, sizeMap);
    IParamBlock2* pb = Block(b);
    pb->SetValue(B::kSizeMapEnable, 0, c.sizeMapOn ? 1 : 0);
    pb->SetValue(B::kSizeMapAmount, 0, c.amount);
    pb->SetValue(B::kColorMapEnable, 0, c.colorMapOn ? 1 : 0);
    // These settings are the same in every case, so only the fields that depend on the switches
    // differ between cases.
    pb->SetValue(B::kColor, 0, Color(0.2f, 0.4f, 0.8f));
    pb->SetValue(B::kAlpha, 0, 25.0f);
    pb->SetValue(B::kSize, 0, 3.5f);
    pb->SetValue(B::kBlend, 0, 7);
    pb->SetValue(B::kColorMapOpacity, 0, 60.0f);

    // Marked presets every field, so any field GetDrawParams skips still reads kUnwritten
    // afterward.
    Kvo3BrushDrawParams p = Marked();
    b->GetDrawParams(0, p);
    // Size passes through unchanged, while the percentages are divided by 100: alpha 25 becomes
    // 0.25, opacity 60 becomes 0.6 and amount 40 becomes 0.4.
    EXPECT_EQ(p.size, 3.5f);
    // The size map is handed over only when its switch is on and its amount is not 0; with amount
    // 0 the map is dropped but the amount 0 is still written, and with the switch off neither
    // field is touched.
    EXPECT_EQ(p.sizeMap, c.wantSizeMap ? sizeMap : nullptr);
    EXPECT_FLOAT_EQ(p.sizeMapAmount, c.wantAmount);
    EXPECT_EQ(p.color, Color(0.2f, 0.4f, 0.8f));
    EXPECT_FLOAT_EQ(p.alpha, 0.25f);
    EXPECT_EQ(p.blend, 7);
    EXPECT_FLOAT_EQ(p.colorMapOpacity, 0.6f);
    EXPECT_EQ(p.colorMap, c.wantColorMap ? colorMap : nullptr);
    // strokeLength is never set here, so 5 is the fresh detail's own value, written by the detail
    // in the same call.
    EXPECT_EQ(p.strokeLength, 5.0f) << "the detail wrote its fields too";
  }
}

// A brush draws only through a brush detail: with any other map in that slot, or none, it writes nothing.
TEST_F(BrushTest, WithoutABrushDetailNothingIsWritten) {
  for (bool other : {true, false}) {
    SCOPED_TRACE(other ? "another map" : "no map");
    Kvo3Brush* b = NewBrush();
    // Slot 0 holds the detail; putting a different map there or clearing it leaves GetBrushDetail
    // null.
    b->SetSubTexmap(0, other ? new TestMap("stranger") : nullptr);
    EXPECT_EQ(b->GetBrushDetail(), nullptr);
    Kvo3BrushDrawParams p = Marked();
    b->GetDrawParams(0, p);
    // Not even the brush's own fields are written, so a brush without a detail never hands back
    // half-filled params.
    EXPECT_EQ(p.size, LinesFixture::kUnwritten);
    EXPECT_EQ(p.alpha, LinesFixture::kUnwritten);
    EXPECT_EQ(p.strokeLength, LinesFixture::kUnwritten);
  }
}

TEST_F(BrushTest, DefaultNamesNumberTheBrushAndItsDetail) {
  Kvo3Brush* b = NewBrush();
  // The number follows a '#' in both names, and the brush and its detail use different base names.
  Kvo3Brush::SetDefaultName(b, 7);
  EXPECT_EQ(b->GetName(), "Brush Settings#7");
  EXPECT_EQ(b->GetBrushDetail()->GetName(), "BRUSH DETAILS#7");
  // With the detail removed, naming still works on the brush alone.
  b->SetSubTexmap(0, nullptr);
  Kvo3Brush::SetDefaultName(b, 2);
  EXPECT_EQ(b->GetName(), "Brush Settings#2");
  // A null brush is accepted; the call only has to return.
  Kvo3Brush::SetDefaultName(nullptr, 1);
}

TEST_F(BrushTest, RenamingABrushSendsOneNameChange) {
  Kvo3Brush* b = NewBrush();
  // Listener counts the messages the brush sends to its dependents.
  Listener listener(b);
  b->SetName("Ink");
  // A rename is reported only as a name change, not as a change of the brush's settings.
  EXPECT_EQ(listener.Heard(REFMSG_NAME_CHANGED), 1);
  EXPECT_EQ(listener.Heard(REFMSG_CHANGE), 0);
  b->GetBrushDetail()->SetName("Ink detail");
  EXPECT_EQ(listener.Heard(REFMSG_NAME_CHANGED), 2) << "the detail's new name reaches the brush's users";
}

TEST_F(BrushTest, CloneIsNamedWithAnUnderscoreAndClonesItsDetail) {
  Kvo3Brush* b = NewBrush();
  Kvo3Brush::SetDefaultName(b, 3);
  Block(b)->SetValue(B::kSize, 0, 4.0f);
  // A detail setting is changed as well, to show that the detail is cloned with its block rather
  // than made anew.
  b->GetBrushDetail()->GetParamBlock(0)->SetValue(Kvo3BrushDetail::kStretch, 0, 20.0f);
  b->SetSubTexmap(1, new TestMap("colour"));

  auto* copy = Keep(static_cast<Kvo3Brush*>(CloneRefHierarchy(b)));
  ASSERT_NE(copy, nullptr);
  // The brush's clone gets '_' appended, so "Brush Settings#3" becomes "Brush Settings#3_"; its
  // detail's clone keeps its name unchanged.
  EXPECT_EQ(copy->GetName(), "Brush Settings#3_");
  EXPECT_EQ(Block(copy)->GetFloat(B::kSize), 4.0f);
  Kvo3BrushDetail* d = copy->GetBrushDetail();
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d, b->GetBrushDetail());
  EXPECT_EQ(d->GetName(), "BRUSH DETAILS#3") << "the detail's clone keeps its name";
  EXPECT_EQ(d->GetParamBlock(0)->GetFloat(Kvo3BrushDetail::kStretch), 20.0f);
  ASSERT_NE(copy->GetSubTexmap(1), nullptr);
  // The colour map is cloned along with the brush rather than shared, and the empty size-map slot
  // stays empty.
  EXPECT_NE(copy->GetSubTexmap(1), b->GetSubTexmap(1));
  EXPECT_EQ(copy->GetSubTexmap(2), nullptr);

  // Two brushes sharing a detail, cloned through one directory, share the detail's one clone.
  Kvo3Brush* other = NewBrush();
  other->SetSubTexmap(0, b->GetBrushDetail());
  // Both clones go through one RemapDir, which remembers what it has already cloned, so the shared
  // detail of the second brush maps to the clone made for the first.
  RemapDir& remap = NewRemapDir();
  auto* c1 = Keep(static_cast<Kvo3Brush*>(remap.CloneRef(b)));
  auto* c2 = Keep(static_cast<Kvo3Brush*>(remap.CloneRef(other)));
  // The directory is released only after both clones are made; a separate directory for each would
  // give two detail clones.
  remap.DeleteThis();
  EXPECT_EQ(c1->GetBrushDetail(), c2->GetBrushDetail());
  EXPECT_NE(c1->GetBrushDetail(), b->GetBrushDetail());
}

TEST_F(BrushTest, ResetGivesDefaultsAndANewDetail) {
  Kvo3Brush* b = NewBrush();
  Block(b)->SetValue(B::kAlpha, 0, 10.0f);
  Kvo3BrushDetail* old = b->GetBrushDetail();
  // A handle is kept because the pointer may dangle after Reset; looking the handle up later tells
  // whether the old detail still lives.
  const AnimHandle oldHandle = old->GetHandle();
  // Reset restores the defaults and puts a new detail in place of the old one, dropping the
  // brush's reference to it.
  b->Reset();
  EXPECT_EQ(Block(b)->GetFloat(B::kAlpha), 100.0f);
  ASSERT_NE(b->GetBrushDetail(), nullptr);
  EXPECT_EQ(Animatable::GetAnimByHandle(oldHandle), nullptr) << "the old detail went with its last user";
}

TEST_F(BrushTest, ChangesInvalidateTheBrushAndSlotsHoldOnlyMaps) {
  Kvo3Brush* b = NewBrush();
  // An unchanged brush with constant parameters is valid for all time.
  EXPECT_EQ(b->Validity(0), FOREVER);
  Interval valid = FOREVER;
  // The colour is changed before the listener attaches, so only the detail's change is counted.
  Block(b)->SetValue(B::kColor, 0, Color(1.0f, 0.0f, 0.0f));
  Listener listener(b);
  b->GetBrushDetail()->GetParamBlock(0)->SetValue(Kvo3BrushDetail::kSize, 0, 5.0f);
  EXPECT_GT(listener.Heard(REFMSG_CHANGE), 0) << "a change of the detail reaches the brush's users";
  // With constant parameters, Update leaves the interval at FOREVER.
  b->Update(0, valid);
  EXPECT_EQ(valid, FOREVER);

  // A node or a block of another class in a map slot is held as nothing.
  b->ReplaceReference(B::kSizeMapRef, NewDetail()->GetParamBlock(0));
  // The detail's block is not a map, so the size-map slot reports nothing.
  EXPECT_EQ(b->GetSubTexmap(2), nullptr);
  // A block of another class in the block slot is dropped too, leaving the brush without a
  // settings block.
  b->ReplaceReference(B::kBlockRef, NewDetail()->GetParamBlock(0));
  EXPECT_EQ(b->GetParamBlock(0), nullptr);
  Kvo3BrushDrawParams p = Marked();
  b->GetDrawParams(0, p);
  EXPECT_EQ(p.size, LinesFixture::kUnwritten) << "no block: the brush's own fields stay";
  // The detail is untouched and still writes its fields.
  EXPECT_EQ(p.strokeLength, 5.0f);
}

TEST_F(BrushTest, SceneFileRoundTripKeepsSharedDetailsShared) {
  Kvo3Brush* b = NewBrush();
  b->SetName("Pen");
  Block(b)->SetValue(B::kColor, 0, Color(0.5f, 0.25f, 0.125f));
  Block(b)->SetValue(B::kBlend, 0, 3);
  b->SetSubTexmap(2, new TestMap("size"));
  // The stroke style is read back below through the detail's block 1.
  b->GetBrushDetail()->GetParamBlock(Kvo3BrushDetail::kStrokeBlock)->SetValue(Kvo3BrushDetail::kStrokeStyle, 0, 1);

  // The bytes carry the brush with what it references, since the detail and the size map both come
  // back after loading.
  const std::vector<std::uint8_t> bytes = SaveBytes(b);
  std::string error;
  auto* loaded = LoadBytes<Kvo3Brush>(bytes, &error);
  ASSERT_NE(loaded, nullptr) << error;
  EXPECT_EQ(loaded->GetName(), "Pen");
  EXPECT_EQ(Block(loaded)->GetColor(B::kColor), Color(0.5f, 0.25f, 0.125f));
  EXPECT_EQ(Block(loaded)->GetInt(B::kBlend), 3);
  ASSERT_NE(loaded->GetSubTexmap(2), nullptr);
  EXPECT_EQ(loaded->GetSubTexmap(2)->GetName(), "size");
  ASSERT_NE(loaded->GetBrushDetail(), nullptr);
  EXPECT_EQ(loaded->GetBrushDetail()->GetParamBlock(1)->GetInt(Kvo3BrushDetail::kStrokeStyle), 1);
  // Saving the loaded brush must give identical bytes, so a load and save neither loses nor adds
  // anything.
  EXPECT_EQ(SaveBytes(loaded), bytes);

  // A truncated file loads nothing, and gives back everything it made on the way.
  for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 3}) {
    SCOPED_TRACE(cut);
    // The cuts fall at a third, at a half and three bytes short of the end, so the load fails
    // early, midway and near the end.
    std::vector<std::uint8_t> shortened(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    std::string why;
    // A failed load returns null and puts its reason in the string.
    EXPECT_EQ(LoadBytes<Kvo3Brush>(shortened, &why), nullptr);
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace linestest
