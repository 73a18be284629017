#include "core/util/BlendColor.h"
#include "host/win/ComboBox.h"
#include "host/win/Window.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr float kTol = 1e-5f;

struct Case {
  const char* name;
  std::int32_t mode;
  Color base;
  Color top;
  Color expected;
};

void ExpectColorNear(const Color& actual, const Color& expected) {
  EXPECT_NEAR(actual.r, expected.r, kTol);
  EXPECT_NEAR(actual.g, expected.g, kTol);
  EXPECT_NEAR(actual.b, expected.b, kTol);
}

// Expected values worked out by hand from each mode's formula, channel by channel (b base, s top).
TEST(BlendColorTest, ChannelModesGiveTheHandComputedColours) {
  const Color base(0.2f, 0.5f, 0.8f);
  const Color grey(0.5f, 0.5f, 0.5f);
  const Color top(0.25f, 1.0f, 0.6f);
  const Case cases[] = {
      {"Normal", kBlendNormal, base, grey, {0.5f, 0.5f, 0.5f}},
      {"Additive is not clamped", kBlendAdditive, base, grey, {0.7f, 1.0f, 1.3f}},
      {"Subtractive is not clamped", kBlendSubtractive, base, grey, {-0.3f, 0.0f, 0.3f}},
      {"Multiply", kBlendMultiply, base, grey, {0.1f, 0.25f, 0.4f}},
      {"Screen: 1-(1-b)(1-s)", kBlendScreen, base, grey, {0.6f, 0.75f, 0.9f}},
      {"Overlay with s=0.5 keeps b", kBlendOverlay, base, grey, {0.2f, 0.5f, 0.8f}},
      {"Difference", kBlendDifference, base, grey, {0.3f, 0.0f, 0.3f}},
      {"Darken", kBlendDarken, base, top, {0.2f, 0.5f, 0.6f}},
      {"Lighten", kBlendLighten, base, top, {0.25f, 1.0f, 0.8f}},
      // .8*.25+.75*.2 = .35; .5*1+0*.5 = .5; .2*.6+.4*.8 = .44
      {"Exclusion: (1-b)s+(1-s)b", kBlendExclusion, base, top, {0.35f, 0.5f, 0.44f}},
      // Overlay decides by the base, Hard Light by the top: the same pair gives different results.
      // HL: 2*.8*.25 = .4 (s<.5); 1-2*.8*.25 = .6 (s>=.5); 1-2*.5*.5 = .5
      {"Hard Light decides by the top", kBlendHardLight, {0.8f, 0.2f, 0.5f}, {0.25f, 0.75f, 0.5f}, {0.4f, 0.6f, 0.5f}},
      // OV: 1-2*.2*.75 = .7 (b>=.5); 2*.2*.75 = .3 (b<.5); 1-2*.5*.5 = .5
      {"Overlay decides by the base", kBlendOverlay, {0.8f, 0.2f, 0.5f}, {0.25f, 0.75f, 0.5f}, {0.7f, 0.3f, 0.5f}},
      // s>=.5, b=.25 > 32/255: .25 + (sqrt(.25)-.25) = .5; s>=.5, b=.1 <= 32/255: .1 + .09*(3-.8) = .298;
      // s<.5: .5 + (2*.25-1)(.5-.25) = .375
      {"Soft Light, all three branches",
       kBlendSoftLight,
       {0.25f, 0.1f, 0.5f},
       {1.0f, 1.0f, 0.25f},
       {0.5f, 0.298f, 0.375f}},
      // b exactly 32/255 takes the polynomial: b + (b-b^2)(3-8b) = 0.3445446 (the square root would give 0.3542460)
      {"Soft Light at the dark threshold",
       kBlendSoftLight,
       Color(32.0f / 255.0f, 32.0f / 255.0f, 32.0f / 255.0f),
       {1.0f, 1.0f, 1.0f},
       {0.3445446f, 0.3445446f, 0.3445446f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Color result = c.base;
    BlendColor(result, c.top, c.mode);
    ExpectColorNear(result, c.expected);
  }
}

// In these four modes the component that names the mode comes from the BASE, the others from the top. Base
// (0.8, 0.4, 0.4) is HSV (0, 0.5, 0.8); top (0.2, 0.2, 0.6) is HSV (2/3, 2/3, 0.6).
TEST(BlendColorTest, HsvModesTakeTheNamedComponentFromTheBase) {
  const Color base(0.8f, 0.4f, 0.4f);
  const Color top(0.2f, 0.2f, 0.6f);
  const Case cases[] = {
      // h 0 (base), s 2/3, v .6 (top): max .6, min .6*(1-2/3) = .2, red hue
      {"Hue keeps the base's hue", kBlendHue, base, top, {0.6f, 0.2f, 0.2f}},
      // h 2/3 (top), s .5 (base), v .6 (top): blue hue, min .3
      {"Saturation keeps the base's saturation", kBlendSaturation, base, top, {0.3f, 0.3f, 0.6f}},
      // h 0, s .5 (base), v .6 (top)
      {"Color keeps the base's hue and saturation", kBlendColor, base, top, {0.6f, 0.3f, 0.3f}},
      // h 2/3, s 2/3 (top), v .8 (base): min .8/3
      {"Luminosity keeps the base's value", kBlendLuminosity, base, top, {0.8f / 3.0f, 0.8f / 3.0f, 0.8f}},
      // A grey has hue 0 (red) and saturation 0: Hue mode paints the top's saturation onto red.
      {"Hue over a grey base gives red", kBlendHue, {0.5f, 0.5f, 0.5f}, top, {0.6f, 0.2f, 0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Color result = c.base;
    BlendColor(result, c.top, c.mode);
    ExpectColorNear(result, c.expected);
  }
}

TEST(BlendColorTest, ModeValuesMapToIdsInListOrderAndOutOfRangeValuesToNoMode) {
  const std::int32_t expected[kNumBlendModes] = {50, 51, 52, 53, 54, 55, 57, 56, 58, 59, 60, 61, 62, 63, 64, 65};
  for (int v = 0; v < kNumBlendModes; ++v) EXPECT_EQ(BlendModeIds[v], expected[v]) << "mode value " << v;
  EXPECT_EQ(BlendModeIds[6], kBlendHardLight);
  EXPECT_EQ(BlendModeIds[7], kBlendSoftLight);

  // Values from damaged blocks or presets: no read past the table, and the base stays as it was.
  for (int v : {-1, 16, 17, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(BlendModeIds[v], kBlendModeNone);
    Color base(0.1f, 0.2f, 0.3f);
    BlendColor(base, Color(1, 1, 1), BlendModeIds[v]);
    EXPECT_EQ(base, Color(0.1f, 0.2f, 0.3f));
  }
}

TEST(BlendColorTest, UnknownModeIdsLeaveTheBaseUnchanged) {
  for (std::int32_t id : {49, 66, 0, -50}) {
    SCOPED_TRACE(id);
    Color base(0.1f, 0.2f, 0.3f);
    BlendColor(base, Color(0.9f, 0.9f, 0.9f), id);
    EXPECT_EQ(base, Color(0.1f, 0.2f, 0.3f));
    BlendColorAmount(base, Color(0.9f, 0.9f, 0.9f), 1.0f, id);
    EXPECT_EQ(base, Color(0.1f, 0.2f, 0.3f));
  }
}

TEST(BlendColorTest, AmountMovesTheBaseTowardTheBlend) {
  Color base(0, 0, 0);
  BlendColorAmount(base, Color(1, 1, 1), 0.5f, kBlendNormal);
  ExpectColorNear(base, {0.5f, 0.5f, 0.5f});

  // Multiply of (0.4, 0.8, 1.0) by 0.5 gives (0.2, 0.4, 0.5); a quarter of the way there: b - 0.25 * (b - blend).
  Color partial(0.4f, 0.8f, 1.0f);
  BlendColorAmount(partial, Color(0.5f, 0.5f, 0.5f), 0.25f, kBlendMultiply);
  ExpectColorNear(partial, {0.35f, 0.7f, 0.875f});

  Color none(0.4f, 0.8f, 1.0f);
  BlendColorAmount(none, Color(0, 0, 0), 0.0f, kBlendNormal);
  EXPECT_EQ(none, Color(0.4f, 0.8f, 1.0f));
}

}  // namespace

namespace {

TEST(BlendModeComboTest, ListsTheNamesSoThatTheSelectionIsTheModeValue) {
  HWND combo =
      CreateWindowExA(0, WC_COMBOBOXA, "", CBS_DROPDOWNLIST, 0, 0, 100, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  FillBlendModeCombo(combo);
  const char* names[] = {"Normal",     "Additive",   "Subtractive", "Multiply",  "Screen",     "Overlay",
                         "Hard Light", "Soft Light", "Darken",      "Lighten",   "Difference", "Exclusion",
                         "Hue",        "Saturation", "Color",       "Luminosity"};
  ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 16);
  for (int v = 0; v < 16; ++v) {
    char text[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(v), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, names[v]) << v;
  }
  DestroyWindow(combo);
  FillBlendModeCombo(nullptr);  // nothing to fill, nothing happens
}

}  // namespace
