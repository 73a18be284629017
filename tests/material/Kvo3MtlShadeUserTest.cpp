// The consumers of a toon sample: the fourteen answers of the interface's defaults, of the material's own output
// and of the external stroke element's consumer; how a render element is recognised as a consumer; and the zone
// filters of a consumer that selects zones by ID.

#include <gtest/gtest.h>

#include <string>

#include "core/ClassIdentities.h"
#include "host/sdk/RenderElement.h"
#include "material/Kvo3MtlShadeUser.h"

namespace {

struct Answers {
  int isTarget;
  float colorWeight, alphaWeight;
  int hasColorZoneIds, hasAlphaZoneIds, colorZoneMap, alphaZoneMap, colorReflection, colorStroke, alphaStroke,
      colorHighlight, alphaHighlight, hasBackground;
  Color background;
};

Answers Ask(Kvo3MtlShadeUser& u) {
  const float weights[] = {0.1f, 0.2f, 0.7f};
  const int ids[] = {0, 1, 2};
  return {u.IsTarget(5, 9),
          u.ZoneColorWeight(5, 9, 2, 3, weights, ids),
          u.ZoneAlphaWeight(5, 9, 1, 3, weights, ids),
          u.HasColorZoneIds(),
          u.HasAlphaZoneIds(),
          u.WantsColorZoneMap(),
          u.WantsAlphaZoneMap(),
          u.WantsColorReflection(),
          u.WantsColorStroke(),
          u.WantsAlphaStroke(),
          u.WantsColorHighlight(),
          u.WantsAlphaHighlight(),
          u.HasBackgroundColor(),
          u.GetBackgroundColor()};
}

void ExpectAnswers(const Answers& got, const Answers& want) {
  EXPECT_EQ(got.isTarget, want.isTarget);
  EXPECT_FLOAT_EQ(got.colorWeight, want.colorWeight);
  EXPECT_FLOAT_EQ(got.alphaWeight, want.alphaWeight);
  EXPECT_EQ(got.hasColorZoneIds, want.hasColorZoneIds);
  EXPECT_EQ(got.hasAlphaZoneIds, want.hasAlphaZoneIds);
  EXPECT_EQ(got.colorZoneMap, want.colorZoneMap);
  EXPECT_EQ(got.alphaZoneMap, want.alphaZoneMap);
  EXPECT_EQ(got.colorReflection, want.colorReflection);
  EXPECT_EQ(got.colorStroke, want.colorStroke);
  EXPECT_EQ(got.alphaStroke, want.alphaStroke);
  EXPECT_EQ(got.colorHighlight, want.colorHighlight);
  EXPECT_EQ(got.alphaHighlight, want.alphaHighlight);
  EXPECT_EQ(got.hasBackground, want.hasBackground);
  EXPECT_TRUE(got.background == want.background);
}

class DefaultUser : public Kvo3MtlShadeUser {};
class OwnUser : public Kvo3MtlOwnShadeUser {};

TEST(Kvo3MtlShadeUser, AnswerTables) {
  const Color black(0.0f, 0.0f, 0.0f);
  // Zone weights (0.1, 0.2, 0.7): the colour weight is asked for zone 2, the alpha weight for zone 1.
  const Answers everything = {1, 0.7f, 0.2f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, black};
  const Answers strokeAlphaOnly = {1, 0.7f, 0.2f, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, black};

  DefaultUser defaults;
  OwnUser material;
  {
    SCOPED_TRACE("the interface's defaults");
    ExpectAnswers(Ask(defaults), everything);
  }
  {
    SCOPED_TRACE("the material, strokeOnly off");
    ExpectAnswers(Ask(material), everything);
  }
  {
    SCOPED_TRACE("the material, strokeOnly on: no zone, zone map or highlight alpha");
    material.SetOwnStrokeOnly(1);
    ExpectAnswers(Ask(material), strokeAlphaOnly);
  }
  {
    SCOPED_TRACE("the external stroke element: the material's answers with strokeOnly on");
    ExpectAnswers(Ask(theKvo3MtlShadeUserForXuqStroke), strokeAlphaOnly);
  }
}

// A material render element as the shading road sees it: that class id and a consumer part that accepts
// samples of one effects channel.
class MtlElementDouble : public IRenderElement, public Kvo3MtlShadeUser {
 public:
  explicit MtlElementDouble(int acceptedChannel) : accepted_(acceptedChannel) {}
  Class_ID ClassID() override { return kKvo3MtlRendElemClassID; }
  int IsTarget(int effectsChannel, int) override { return effectsChannel == accepted_; }

 private:
  int accepted_;
};

// The other plug-in's stroke element: only its class id and its active state count.
class XuqStrokeDouble : public IRenderElement {
 public:
  Class_ID ClassID() override { return kXuqStrokeRendElemClassID; }
};

class OtherElement : public IRenderElement {
 public:
  Class_ID ClassID() override { return Class_ID(0x1, 0x1); }
};

TEST(Kvo3MtlShadeUser, RenderElementsAreRecognisedByClassIdAndState) {
  MtlElementDouble channel3(3);
  XuqStrokeDouble stroke;
  XuqStrokeDouble inactiveStroke;
  inactiveStroke.SetActive(FALSE);
  OtherElement other;

  struct Case {
    const char* name;
    IRenderElement* element;
    Kvo3MtlShadeUser* user;
  };
  const Case cases[] = {
      {"a material element that accepts the sample", &channel3, &channel3},
      {"an active external stroke element", &stroke, &theKvo3MtlShadeUserForXuqStroke},
      {"an inactive external stroke element", &inactiveStroke, nullptr},
      {"another element", &other, nullptr},
      {"no element", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShadeUserOfElement(c.element, 0, 3, -1), c.user);
  }
  EXPECT_EQ(ShadeUserOfElement(&channel3, 0, 4, -1), nullptr) << "a refusing element gets no item";
  EXPECT_EQ(MtlRendElemShadeUser(&channel3), &channel3) << "its consumer part, whatever the sample";
  EXPECT_EQ(MtlRendElemShadeUser(&stroke), nullptr);
  EXPECT_TRUE(IsActiveXuqStrokeElement(&stroke, 0));
  EXPECT_FALSE(IsActiveXuqStrokeElement(&inactiveStroke, 0));
}

// Zones of IDs 1 to 5 (passed as 0 to 4) with weights 0.1, 0.2, 0.3, 0.15, 0.25; ID selections 2 and 4, or none.
const float kWeights[] = {0.1f, 0.2f, 0.3f, 0.15f, 0.25f};
const int kIds[] = {0, 1, 2, 3, 4};
const int kTicked24[8] = {0, 1, 0, 1, 0, 0, 0, 0};
const int kNone[8] = {};

TEST(Kvo3MtlShadeUser, ZoneColourWeightsByTickedIds) {
  // IDs 2 and 4 ticked. Without the background the ID 2 zone takes the zone before it (no ticked zone there) and the
  // unticked one after it: 0.1 + 0.2 + 0.3; the ID 4 zone takes the last zone: 0.15 + 0.25. Everything is given out:
  // the sum is 1.
  struct Case {
    const char* name;
    const int* ticked;
    bool keepBackground;
    float expected[5];
  };
  const Case cases[] = {
      {"unticked zones go to their ticked neighbour", kTicked24, false, {0.0f, 0.6f, 0.0f, 0.4f, 0.0f}},
      {"with the background only ticked zones show", kTicked24, true, {0.0f, 0.2f, 0.0f, 0.15f, 0.0f}},
      {"nothing ticked: every zone its own weight", kNone, false, {0.1f, 0.2f, 0.3f, 0.15f, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int z = 0; z < 5; ++z)
      EXPECT_FLOAT_EQ(ZoneColorWeightByIds(c.ticked, c.keepBackground, z, 5, kWeights, kIds), c.expected[z])
          << "zone " << z;
  }
  // A zone ID outside 1..8 (a damaged scene) is never ticked.
  const int badIds[] = {0, 1, 42, 3, -7};
  EXPECT_FLOAT_EQ(ZoneColorWeightByIds(kTicked24, false, 2, 5, kWeights, badIds), 0.0f);
  EXPECT_FLOAT_EQ(ZoneColorWeightByIds(kTicked24, false, 3, 5, kWeights, badIds), 0.15f + 0.25f);
}

TEST(Kvo3MtlShadeUser, ZoneAlphaWeightsByTickedAndExceptIds) {
  struct Case {
    const char* name;
    const int* ticked;
    int exceptMat, exceptObj, channel, object, zone;
    float expected;
  };
  const Case cases[] = {
      {"ticked zone", kTicked24, -1, -1, 1, 5, 1, 0.2f},
      {"unticked zone", kTicked24, -1, -1, 1, 5, 2, 0.0f},
      {"nothing ticked", kNone, -1, -1, 1, 5, 2, 0.3f},
      {"the except material ID", kNone, 1, -1, 1, 5, 2, 0.0f},
      {"the except object ID", kTicked24, -1, 5, 1, 5, 1, 0.0f},
      {"another object", kTicked24, -1, 6, 1, 5, 1, 0.2f},
      // With the except object ID off (-1), a sample without a node (object ID -1) keeps its alpha.
      {"no node, except off", kNone, -1, -1, 1, -1, 0, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(
        ZoneAlphaWeightByIds(c.ticked, c.exceptMat, c.exceptObj, c.channel, c.object, c.zone, kWeights, kIds),
        c.expected);
  }
}

}  // namespace
