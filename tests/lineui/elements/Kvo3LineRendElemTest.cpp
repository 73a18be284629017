// The line render element on its own: the filters it hands the frame-end pass (through the element link the pass
// reads), its background colour, its name and the host's element accessors on its block, its presets (and the
// material element's), and copies and scene files of both render elements.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "host/sdk/Hold.h"
#include "lines/engine/LineElementLink.h"
#include "lines/engine/LineRenderOptions.h"
#include "lineui/elements/Kvo3LineRendElem.h"
#include "lineui/elements/Kvo3MtlRendElem.h"
#include "tests/lines/LinesFixture.h"

namespace {

using E = Kvo3LineRendElem;

class Kvo3LineRendElemTest : public linestest::LinesFixture {
 protected:
  // The three preset sections are removed from both stores, so a preset written by one test is
  // never read by the next.
  void TearDown() override {
    for (const char* s : {"Pen", "Smudged", "Mat"}) {
      lineElemPresetIni->RemoveSection(s);
      mtlElemPresetIni->RemoveSection(s);
    }
    linestest::LinesFixture::TearDown();
  }
  // Keep holds the element for the fixture's lifetime, so tests can use raw pointers.
  Kvo3LineRendElem* NewElement() { return Keep(Make<Kvo3LineRendElem>(theKvo3LineRendElemDesc)); }
  Kvo3MtlRendElem* NewMtlElement() { return Keep(Make<Kvo3MtlRendElem>(theKvo3MtlRendElemDesc)); }
  static IParamBlock2* Block(ReferenceTarget* e) { return e->GetParamBlock(0); }

  // The keys of a section in stored order. A missing section gives an empty list.
  static std::vector<std::string> Keys(MemIniHandler& store, const char* section) {
    std::vector<std::string> keys;
    if (IniSection* s = store.FindSection(section, false))
      for (const auto& entry : s->entries) keys.push_back(entry->key);
    return keys;
  }
  static std::string Value(MemIniHandler& store, const char* section, const char* key) {
    IniEntry* e = store.FindKey(section, key, false);
    return e ? e->value : "<none>";
  }
};

// A record whose fields the element must not touch hold values no default has.
LineRenderOptions MarkedOptions(const Point4* planes) {
  LineRenderOptions o;
  o.mapRender = 1;
  o.excludedInstance = 4;
  o.clipPlaneCount = 2;
  o.clipPlanes = planes;
  o.mirror = 1;
  o.sizeScale = 3.0f;
  o.applyResolutionFactor = 1;
  o.blendOverride = 1;
  o.blendAlpha = 0.25f;
  o.blendMode = 7;
  o.colorReplace = 1;
  o.replaceColor[1] = 0.5f;
  o.replaceAmount = 0.75f;
  o.colorRange = 1;
  o.colorRangeType = 1;
  o.colorRangeRGB[2] = 0.125f;
  o.skipExtractKind[3] = 1;
  o.reverseOrder = 1;
  return o;
}

void ExpectUntouched(const LineRenderOptions& got, const LineRenderOptions& marked) {
  // Every field MarkedOptions sets must come back unchanged. skipDrawKind is compared only from 7
  // on, since entries 0 to 6 are the element's to set and are checked per case.
  EXPECT_EQ(got.mapRender, marked.mapRender);
  EXPECT_EQ(got.excludedInstance, marked.excludedInstance);
  EXPECT_EQ(got.clipPlaneCount, marked.clipPlaneCount);
  EXPECT_EQ(got.clipPlanes, marked.clipPlanes);
  EXPECT_EQ(got.mirror, marked.mirror);
  EXPECT_EQ(got.sizeScale, marked.sizeScale);
  EXPECT_EQ(got.applyResolutionFactor, marked.applyResolutionFactor);
  EXPECT_EQ(got.blendOverride, marked.blendOverride);
  EXPECT_EQ(got.blendAlpha, marked.blendAlpha);
  EXPECT_EQ(got.blendMode, marked.blendMode);
  EXPECT_EQ(got.colorReplace, marked.colorReplace);
  EXPECT_EQ(got.replaceColor[1], marked.replaceColor[1]);
  EXPECT_EQ(got.replaceAmount, marked.replaceAmount);
  EXPECT_EQ(got.colorRange, marked.colorRange);
  EXPECT_EQ(got.colorRangeType, marked.colorRangeType);
  EXPECT_EQ(got.colorRangeRGB[2], marked.colorRangeRGB[2]);
  for (int k = 0; k < LineRenderOptions::kKindCount; ++k) EXPECT_EQ(got.skipExtractKind[k], marked.skipExtractKind[k]);
  // Entries 7 and up include a caller kind marked before the call, which must survive.
  for (int k = 7; k < LineRenderOptions::kKindCount; ++k) EXPECT_EQ(got.skipDrawKind[k], marked.skipDrawKind[k]);
  EXPECT_EQ(got.reverseOrder, marked.reverseOrder);
  EXPECT_EQ(got.vectorSink, marked.vectorSink);
}

TEST_F(Kvo3LineRendElemTest, TheOutputMaskSkipsWhatIsSwitchedOffAndTouchesNothingElse) {
  struct Case {
    const char* name;
    std::vector<std::pair<ParamID, int>> off;  // (parameter, table entry)
    // The caller's kind is written into skipDrawKind before the call, as the frame-end pass would.
    int callerKind;                            // a kind 7..10 the caller skips already, or 0
    int visible, hidden, extended;
    // Entry 0 is set in every case that skips any kind, the caller's kind 8 included.
    std::array<int, 7> kinds;  // skipDrawKind[0..6]
    // ids[i] is line-set ID i + 1, so table entry 7 of kLinesetId is ID 8.
    std::array<int, 8> ids;
  };
  const Case cases[] = {
      {"defaults", {}, 0, 0, 0, 0, {}, {}},
      {"the caller's kind 8 alone sets entry 0", {}, 8, 0, 0, 0, {1, 0, 0, 0, 0, 0, 0}, {}},
      {"every edge kind off",
       {{E::kOutlineEnable, 0},
        {E::kObjectEnable, 0},
        {E::kIsectEnable, 0},
        {E::kSmoothEnable, 0},
        {E::kMatidEnable, 0},
        {E::kNormalEnable, 0}},
       0,
       0,
       0,
       0,
       {1, 1, 1, 1, 1, 1, 1},
       {}},
      {"intersections off", {{E::kIsectEnable, 0}}, 0, 0, 0, 0, {1, 0, 0, 1, 0, 0, 0}, {}},
      {"material-ID boundaries off", {{E::kMatidEnable, 0}}, 0, 0, 0, 0, {1, 0, 0, 0, 0, 1, 0}, {}},
      {"line-set ID 1 off", {{E::kLinesetId, 0}}, 0, 0, 0, 0, {}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"line-set ID 8 off", {{E::kLinesetId, 7}}, 0, 0, 0, 0, {}, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"visible lines off", {{E::kVisibleLineEnable, 0}}, 0, 1, 0, 0, {}, {}},
      {"hidden lines off", {{E::kHiddenLineEnable, 0}}, 0, 0, 1, 0, {}, {}},
      {"extended lines off", {{E::kExLineEnable, 0}}, 0, 0, 0, 1, {}, {}},
  };
  // Only the clip planes' pointer is compared, so two default points are enough.
  const Point4 planes[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3LineRendElem* e = NewElement();
    for (const auto& [id, tab] : c.off) ASSERT_TRUE(Block(e)->SetValue(id, 0, 0, tab));
    LineRenderOptions marked = MarkedOptions(planes);
    // got starts as a copy of marked, so the mask is applied on top of what the caller already
    // skips.
    if (c.callerKind) marked.skipDrawKind[c.callerKind] = 1;
    LineRenderOptions got = marked;
    // The frame-end pass asks through the element link, which the element installed at start-up.
    LineElementLink::Get().GetOutputMask(e, 0, got);

    // The three line-class flags follow the visible, hidden and extended switches one to one.
    EXPECT_EQ(got.skipVisible, c.visible);
    EXPECT_EQ(got.skipHidden, c.hidden);
    EXPECT_EQ(got.skipExtended, c.extended);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(got.skipDrawKind[k], c.kinds[k]) << "kind " << k;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got.skipLinesetID[i], c.ids[i]) << "ID " << i + 1;
    ExpectUntouched(got, marked);
  }
}

TEST_F(Kvo3LineRendElemTest, TheBackgroundHasAlphaZeroAndIsTransparentBlackWhileOff) {
  struct Case {
    const char* name;
    int enable;
    Color colour;
    AColor expected;
  };
  const Case cases[] = {
      {"off, whatever the colour", 0, Color(1.0f, 0.0f, 0.0f), AColor(0.0f, 0.0f, 0.0f, 0.0f)},
      {"on", 1, Color(0.2f, 0.4f, 0.6f), AColor(0.2f, 0.4f, 0.6f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3LineRendElem* e = NewElement();
    Block(e)->SetValue(E::kLineBackgroundColor, 0, c.colour);
    Block(e)->SetValue(E::kLineBackgroundColorEnable, 0, c.enable);
    // The colour is read through the same element link the frame-end pass uses.
    const AColor got = LineElementLink::Get().GetBackgroundColor(e, 0);
    EXPECT_EQ(got.r, c.expected.r);
    EXPECT_EQ(got.g, c.expected.g);
    EXPECT_EQ(got.b, c.expected.b);
    // Alpha is 0 whether the background is on or off.
    EXPECT_EQ(got.a, 0.0f);
  }
}

TEST_F(Kvo3LineRendElemTest, ANewElementIsNamedAfterItsClassAndTheHostsAccessorsWorkOnItsBlock) {
  Kvo3LineRendElem* e = NewElement();
  EXPECT_STREQ(e->ElementName(), "Korvo 3 Line");
  // The element's name lives in the block's kElementName string, so ElementName and the block
  // agree both ways, as 802 to 805 check.
  EXPECT_STREQ(Block(e)->GetStr(E::kElementName), "Korvo 3 Line");
  // Creating and naming the element records no undo step.
  EXPECT_EQ(theHold.NumUndoSteps(), 0) << "naming a new element is no edit";

  e->SetElementName("ink");
  EXPECT_STREQ(Block(e)->GetStr(E::kElementName), "ink");
  Block(e)->SetValue(E::kElementName, 0, "pencil");
  EXPECT_STREQ(e->ElementName(), "pencil");

  LineElementLink& link = LineElementLink::Get();
  EXPECT_TRUE(e->IsEnabled());
  EXPECT_TRUE(link.IsEnabledLineElement(e));
  e->SetEnabled(FALSE);
  EXPECT_EQ(Block(e)->GetInt(E::kEnabled), 0);
  // Disabling the element also makes it inactive at time 0, and the link then reports it as not
  // enabled.
  EXPECT_FALSE(e->Active(0));
  EXPECT_FALSE(link.IsEnabledLineElement(e)) << "the frame-end pass leaves a disabled element alone";
  Block(e)->SetValue(E::kEnabled, 0, 1);
  EXPECT_TRUE(e->IsEnabled());

  e->SetFilterEnabled(FALSE);
  EXPECT_EQ(Block(e)->GetInt(E::kFilterOn), 0);
  EXPECT_FALSE(e->IsFilterEnabled());

  EXPECT_FALSE(link.IsEnabledLineElement(NewMtlElement())) << "only line elements get lines";
  // A material element and a null pointer are both refused by the line-element test.
  EXPECT_FALSE(link.IsEnabledLineElement(nullptr));
}

TEST_F(Kvo3LineRendElemTest, APresetHoldsTheFiltersAndBackgroundAndLoadsAsOneUndoStep) {
  // Line element presets are stored in the settings folder, under kFileLineElemPresets.
  EXPECT_EQ(std::string(lineElemPresetIni->GetPath()), std::string(GetSettingsFolder()) + kFileLineElemPresets);
  Kvo3LineRendElem* source = NewElement();
  IParamBlock2* s = Block(source);
  s->SetValue(E::kLineBackgroundColorEnable, 0, 1);
  s->SetValue(E::kLineBackgroundColor, 0, Color(0.25f, 0.5f, 0.75f));
  s->SetValue(E::kHiddenLineEnable, 0, 0);
  s->SetValue(E::kExLineEnable, 0, 0);
  s->SetValue(E::kSmoothEnable, 0, 0);
  s->SetValue(E::kLinesetId, 0, 0, 2);
  // Saving writes the section "Pen" into lineElemPresetIni, the store read below.
  ASSERT_TRUE(source->SavePreset("Pen"));

  MemIniHandler& store = *lineElemPresetIni;
  // The filter and background parameters in block order. The line-set table has a count key and
  // one key per entry. The element's name, enabled and filter switches never appear.
  const std::vector<std::string> keys = {"lineBackgroundColorEnable",
                                         "lineBackgroundColor",
                                         "visibleLineEnable",
                                         "hiddenLineEnable",
                                         "exLineEnable",
                                         "outlineEnable",
                                         "objectEnable",
                                         "isectEnable",
                                         "smoothEnable",
                                         "matidEnable",
                                         "normalEnable",
                                         "linesetID_tabnum",
                                         "linesetID_tab0",
                                         "linesetID_tab1",
                                         "linesetID_tab2",
                                         "linesetID_tab3",
                                         "linesetID_tab4",
                                         "linesetID_tab5",
                                         "linesetID_tab6",
                                         "linesetID_tab7"};
  EXPECT_EQ(Keys(store, "Pen"), keys) << "the host's element layout stays out of presets";
  // Colours are written as three space-separated values with six decimals.
  EXPECT_EQ(Value(store, "Pen", "lineBackgroundColor"), "0.250000 0.500000 0.750000");
  EXPECT_EQ(Value(store, "Pen", "hiddenLineEnable"), "0");
  EXPECT_EQ(Value(store, "Pen", "linesetID_tab2"), "0");

  Kvo3LineRendElem* target = NewElement();
  IParamBlock2* t = Block(target);
  target->SetElementName("mine");
  target->SetEnabled(FALSE);
  target->SetFilterEnabled(FALSE);
  // The hold is reset so the count at 882 covers only the preset load.
  theHold.Reset();
  EXPECT_EQ(target->LoadPreset("Pen"), 1);
  for (int i = 0; i < t->NumParams(); ++i) {
    const ParamID id = t->IndextoID(i);
    // Parameters with IDs below kLineBackgroundColorEnable are skipped. The target's own name and
    // switches are checked at 879 to 881, and the line-set table entry by entry at 878.
    if (id == E::kLinesetId || id < E::kLineBackgroundColorEnable) continue;
    if (id == E::kLineBackgroundColor)
      EXPECT_EQ(t->GetColor(id), s->GetColor(id));
    else
      EXPECT_EQ(t->GetInt(id), s->GetInt(id)) << "parameter " << id;
  }
  // Only entry 2 was switched off in the source, so the loaded table is 1 everywhere except there.
  for (int k = 0; k < E::kLinesetIdCount; ++k) EXPECT_EQ(t->GetInt(E::kLinesetId, 0, k), k == 2 ? 0 : 1);
  EXPECT_STREQ(target->ElementName(), "mine");
  EXPECT_FALSE(target->IsEnabled());
  EXPECT_FALSE(target->IsFilterEnabled());
  ASSERT_EQ(theHold.NumUndoSteps(), 1);
  EXPECT_STREQ(theHold.UndoLabel(0).data(), "Param Change");

  ASSERT_TRUE(theHold.Undo());
  // Undo restores the target's defaults: background off and white, hidden lines on, and line-set
  // ID 3 on. The name it had before the load is kept.
  EXPECT_EQ(t->GetInt(E::kLineBackgroundColorEnable), 0);
  EXPECT_EQ(t->GetColor(E::kLineBackgroundColor), Color(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(t->GetInt(E::kHiddenLineEnable), 1);
  EXPECT_EQ(t->GetInt(E::kLinesetId, 0, 2), 1);
  EXPECT_STREQ(target->ElementName(), "mine");

  // A preset that is not there changes nothing and makes no undo step; a name no file can hold is refused.
  EXPECT_EQ(target->LoadPreset("Missing"), 0);
  // The failed load of "Missing" must add no undo step.
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
  // A name containing ']' or an empty name is refused, and nothing is written under the rejected
  // name.
  EXPECT_FALSE(source->SavePreset("bad]name"));
  EXPECT_FALSE(source->SavePreset(""));
  EXPECT_EQ(store.FindSection("bad]name", false), nullptr);
}

TEST_F(Kvo3LineRendElemTest, ADamagedPresetKeyLeavesItsParameterAndTheRestStillLoad) {
  NewElement()->SavePreset("Smudged");
  MemIniHandler& store = *lineElemPresetIni;
  // The unreadable value for hiddenLineEnable makes LoadPreset report 0. The two readable keys
  // written beside it still load.
  store.Write("Smudged", "hiddenLineEnable", "maybe");
  store.Write("Smudged", "outlineEnable", "0");
  store.Write("Smudged", "linesetID_tab5", "0");
  Kvo3LineRendElem* e = NewElement();
  EXPECT_EQ(e->LoadPreset("Smudged"), 0) << "not every key was read";
  // The damaged key's parameter keeps the new element's value of 1.
  EXPECT_EQ(Block(e)->GetInt(E::kHiddenLineEnable), 1);
  EXPECT_EQ(Block(e)->GetInt(E::kOutlineEnable), 0);
  EXPECT_EQ(Block(e)->GetInt(E::kLinesetId, 0, 5), 0);
}

TEST_F(Kvo3LineRendElemTest, TheMaterialElementsPresetsHoldItsParametersPastTheLayoutInBlockOrder) {
  // Material element presets have their own file in the same settings folder.
  EXPECT_EQ(std::string(mtlElemPresetIni->GetPath()), std::string(GetSettingsFolder()) + kFileMtlElemPresets);
  Kvo3MtlRendElem* source = NewMtlElement();
  Block(source)->SetValue(Kvo3MtlRendElem::kSelectType, 0, 1);
  Block(source)->SetValue(Kvo3MtlRendElem::kObjId, 0, 42);
  ASSERT_TRUE(source->SavePreset("Mat"));
  // The keys follow the material element's block order. Each of its two zone ID tables has a count
  // key and eight entry keys, while its name and host layout keys are left out.
  std::vector<std::string> expected = {
      "selectType", "matID",       "objID",       "backgroundColorEnable", "backgroundColor",
      "colorHi",    "colorStroke", "colorReflec", "colorZoneMap",          "colorZoneID_tabnum"};
  for (int k = 0; k < 8; ++k) expected.push_back("colorZoneID_tab" + std::to_string(k));
  for (const char* key : {"colorZoneBG", "alphaHi", "alphaStroke", "alphaZoneMap", "alphaZoneID_tabnum"})
    expected.push_back(key);
  for (int k = 0; k < 8; ++k) expected.push_back("alphaZoneID_tab" + std::to_string(k));
  for (const char* key : {"exaMatidEnable", "exaMatid", "exaObjidEnable", "exaObjid"}) expected.push_back(key);
  EXPECT_EQ(Keys(*mtlElemPresetIni, "Mat"), expected);

  Kvo3MtlRendElem* target = NewMtlElement();
  target->SetElementName("mine");
  // Loading sets the saved selection type and object ID but keeps the target's own name.
  EXPECT_EQ(target->LoadPreset("Mat"), 1);
  EXPECT_EQ(Block(target)->GetInt(Kvo3MtlRendElem::kSelectType), 1);
  EXPECT_EQ(Block(target)->GetInt(Kvo3MtlRendElem::kObjId), 42);
  EXPECT_STREQ(target->ElementName(), "mine");
}

TEST_F(Kvo3LineRendElemTest, BothElementsKeepTheirNameAndValuesThroughCopiesAndSceneFiles) {
  struct Case {
    const char* name;
    ReferenceTarget* (*make)();
    // The switch is set to 0 so copies and loads can be told apart from a new element's default.
    ParamID param;  // a switch past the layout, turned off for the case
  };
  const Case cases[] = {
      {"line element", [] { return static_cast<ReferenceTarget*>(Make<Kvo3LineRendElem>(theKvo3LineRendElemDesc)); },
       E::kHiddenLineEnable},
      {"material element", [] { return static_cast<ReferenceTarget*>(Make<Kvo3MtlRendElem>(theKvo3MtlRendElemDesc)); },
       Kvo3MtlRendElem::kColorHi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* e = dynamic_cast<BaseRenderElement*>(Keep(c.make()));
    ASSERT_NE(e, nullptr);
    e->SetElementName("ink");
    Block(e)->SetValue(c.param, 0, 0);

    // CloneRefHierarchy must make a copy with the same class, its own parameter block, the name
    // and the switched-off value.
    auto* copy = dynamic_cast<BaseRenderElement*>(Keep(CloneRefHierarchy(e)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ClassID(), e->ClassID());
    EXPECT_NE(Block(copy), Block(e)) << "the copy has a block of its own";
    EXPECT_STREQ(copy->ElementName(), "ink");
    EXPECT_EQ(Block(copy)->GetInt(c.param), 0);

    // SaveBytes also copies the element's name into the base name field, which the check after it
    // reads.
    const std::vector<std::uint8_t> bytes = SaveBytes(e);
    EXPECT_EQ(std::string(e->name.data()), "ink") << "saving copies the element's name into the effect base";
    std::string error;
    auto* loaded = LoadBytes<BaseRenderElement>(bytes, &error);
    ASSERT_NE(loaded, nullptr) << error;
    EXPECT_EQ(loaded->ClassID(), e->ClassID());
    EXPECT_STREQ(loaded->ElementName(), "ink");
    EXPECT_EQ(std::string(loaded->name.data()), "ink");
    EXPECT_EQ(Block(loaded)->GetInt(c.param), 0);
    // Saving the loaded element again gives the same bytes, so a load followed by a save loses
    // nothing.
    EXPECT_EQ(SaveBytes(loaded), bytes) << "saving the loaded element again gives the same bytes";
  }
}

}  // namespace
