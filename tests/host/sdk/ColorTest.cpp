/*
 * Checks the value types Color and AColor: channel-wise arithmetic and indexing, intensity,
 * clamping to 0..1, and conversion between the two. It also checks the free functions RGBtoHSV and
 * HSVtoRGB. Hue is measured in turns, so it lies in [0, 1), and the tests trace known colours both
 * ways, sweep a grid, and feed in values outside the range. Each test case stands alone and shares
 * only the NaN constant and the Near helper.
 */
#include "host/sdk/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A quiet NaN used to show that clamping and both HSV conversions turn a NaN channel into 0
// instead of carrying it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares only indices 0 to 2 through operator[], so any alpha channel is ignored. The test is
// written as !(diff <= eps) because any comparison with NaN is false: a NaN on either side then
// fails instead of slipping through.
testing::AssertionResult Near(const Color& expected, const Color& actual, float eps) {
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(expected[i] - actual[i]) <= eps)) {
      return testing::AssertionFailure() << "expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ") got (" << actual.r << ", " << actual.g << ", " << actual.b << ")";
    }
  }
  return testing::AssertionSuccess();
}

// Every value here is a sum of powers of two, so results are exact and EXPECT_EQ is sound. For
// example, a * b is (0.5*0.5, 0.25*2, 1*0) = (0.25, 0.5, 0).
TEST(ColorTest, Arithmetic) {
  const Color a(0.5f, 0.25f, 1.0f), b(0.5f, 2.0f, 0.0f);
  EXPECT_EQ(a + b, Color(1.0f, 2.25f, 1.0f));
  EXPECT_EQ(a - b, Color(0.0f, -1.75f, 1.0f));
  EXPECT_EQ(a * b, Color(0.25f, 0.5f, 0.0f));
  EXPECT_EQ(a * 2.0f, Color(1.0f, 0.5f, 2.0f));
  EXPECT_EQ(2.0f * a, a * 2.0f);

  // c goes a, then a+b, then b; next it becomes a*b = (0.25, 0.5, 0), and scaling by 4 gives (1,
  // 2, 0).
  Color c = a;
  c += b;
  c -= a;
  EXPECT_EQ(c, b);
  c *= a;
  EXPECT_EQ(c, a * b);
  c *= 4.0f;
  EXPECT_EQ(c, Color(1.0f, 2.0f, 0.0f));
  EXPECT_NE(c, a);

  c[1] = 0.75f;
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 0.75f);
  EXPECT_EQ(c[2], 0.0f);
  EXPECT_EQ(c[5], 0.0f);  // clamped to the last channel

  // AColor arithmetic includes alpha, so x + y has alpha 0.5 + 2 = 2.5 and no limit is applied.
  const AColor x(0.5f, 0.5f, 0.5f, 0.5f), y(0.25f, 0.5f, 1.0f, 2.0f);
  EXPECT_EQ(x + y, AColor(0.75f, 1.0f, 1.5f, 2.5f));
  EXPECT_EQ(x * y, AColor(0.125f, 0.25f, 0.5f, 1.0f));
  EXPECT_EQ(2.0f * x, AColor(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(y[3], 2.0f);
}

TEST(ColorTest, IntensAndClamp) {
  // Intens is the mean of r, g and b: (0.3 + 0.6 + 0.9) / 3 = 0.6. For the AColor it is 0.9 / 3 =
  // 0.3.
  EXPECT_FLOAT_EQ(Color(0.3f, 0.6f, 0.9f).Intens(), 0.6f);
  EXPECT_FLOAT_EQ(AColor(0.0f, 0.0f, 0.9f, 0.0f).Intens(), 0.3f);  // alpha is not averaged in

  // -0.5 goes to 0, 1.5 goes to 1 and NaN goes to 0. The next case shows that values already in
  // range, including the ends 0 and 1, are left as they are.
  Color c(-0.5f, 1.5f, kNaN);
  c.ClampMinMax();
  EXPECT_EQ(c, Color(0.0f, 1.0f, 0.0f));
  Color inRange(0.2f, 0.0f, 1.0f);
  inRange.ClampMinMax();
  EXPECT_EQ(inRange, Color(0.2f, 0.0f, 1.0f));

  // On an AColor the alpha is clamped too: 3 goes to 1.
  AColor a(2.0f, 0.5f, -1.0f, 3.0f);
  a.ClampMinMax();
  EXPECT_EQ(a, AColor(1.0f, 0.5f, 0.0f, 1.0f));
}

TEST(ColorTest, ConversionsBetweenColorAndAColor) {
  // Converting a Color to an AColor adds an alpha of 1. The reverse conversion drops alpha
  // whatever its value.
  const AColor opaque = Color(0.1f, 0.2f, 0.3f);
  EXPECT_EQ(opaque, AColor(0.1f, 0.2f, 0.3f, 1.0f));
  EXPECT_EQ(AColor(Color(0.1f, 0.2f, 0.3f), 0.4f).a, 0.4f);
  EXPECT_EQ(AColor().a, 1.0f);
  EXPECT_EQ(Color(AColor(0.1f, 0.2f, 0.3f, 0.0f)), Color(0.1f, 0.2f, 0.3f));
}

TEST(HSVTest, KnownColoursConvertBothWays) {
  struct Case {
    const char* name;
    Color rgb;
    Color hsv;
  };
  // Each row gives a colour in both spaces, and both directions must match within 1e-6. Greys,
  // black and white have saturation 0 and hue 0.
  const Case cases[] = {
      {"red", {1, 0, 0}, {0, 1, 1}},
      {"green", {0, 1, 0}, {1.0f / 3.0f, 1, 1}},
      {"blue", {0, 0, 1}, {2.0f / 3.0f, 1, 1}},
      {"yellow", {1, 1, 0}, {1.0f / 6.0f, 1, 1}},
      {"cyan", {0, 1, 1}, {0.5f, 1, 1}},
      {"magenta", {1, 0, 1}, {5.0f / 6.0f, 1, 1}},
      {"grey", {0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
      {"black", {0, 0, 0}, {0, 0, 0}},
      {"white", {1, 1, 1}, {0, 0, 1}},
      // max b = 0.8, min 0.2: h = (4 + (0.2 - 0.4) / 0.6) / 6 = 11/18, s = 0.6 / 0.8.
      {"blue-dominant", {0.2f, 0.4f, 0.8f}, {11.0f / 18.0f, 0.75f, 0.8f}},
      // max r = 0.9 with g < b: h = ((0.3 - 0.6) / 0.6) / 6 = -1/12, wrapped to 11/12.
      {"red-dominant, towards magenta", {0.9f, 0.3f, 0.6f}, {11.0f / 12.0f, 2.0f / 3.0f, 0.9f}},
      // max g = 0.5, min 0.1: h = (2 + (0.1 - 0.3) / 0.4) / 6 = 1/4, s = 0.8.
      {"green-dominant", {0.3f, 0.5f, 0.1f}, {0.25f, 0.8f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Near(c.hsv, RGBtoHSV(c.rgb), 1e-6f));
    EXPECT_TRUE(Near(c.rgb, HSVtoRGB(c.hsv), 1e-6f));
  }
}

// The grid has 13^3 = 2197 colours at steps of 1/12. Each must give a hue in [0, 1), a saturation
// and value in [0, 1], a hue of exactly 0 for greys, and a round trip within 1e-5.
TEST(HSVTest, RoundTripOverAGridStaysInRange) {
  constexpr int kSteps = 12;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      for (int k = 0; k <= kSteps; ++k) {
        const Color rgb(float(i) / kSteps, float(j) / kSteps, float(k) / kSteps);
        const Color hsv = RGBtoHSV(rgb);
        ASSERT_GE(hsv.r, 0.0f);
        ASSERT_LT(hsv.r, 1.0f);
        ASSERT_TRUE(hsv.g >= 0.0f && hsv.g <= 1.0f && hsv.b >= 0.0f && hsv.b <= 1.0f);
        if (i == j && j == k) {
          ASSERT_EQ(hsv.r, 0.0f) << "grey " << rgb.r << " has a hue";
        }
        ASSERT_TRUE(Near(rgb, HSVtoRGB(hsv), 1e-5f));
      }
    }
  }
}

TEST(HSVTest, HueJustBelowRedStaysBelowOneTurn) {
  // Here the hue before wrapping is about -1e-9 / 6, roughly -1.7e-10. Adding one turn to that in
  // float rounds to exactly 1.0f, so the test requires the result to stay strictly below 1.
  const Color hsv = RGBtoHSV(Color(1.0f, 0.0f, 1e-9f));
  EXPECT_GE(hsv.r, 0.0f);
  EXPECT_LT(hsv.r, 1.0f);
  EXPECT_TRUE(Near(Color(1.0f, 0.0f, 0.0f), HSVtoRGB(hsv), 1e-6f));
}

TEST(HSVTest, OutOfRangeInputsAreClampedOrWrapped) {
  // RGB channels clamp to 0..1 before conversion.
  EXPECT_TRUE(Near(RGBtoHSV(Color(1.0f, 0.0f, 0.5f)), RGBtoHSV(Color(1.5f, -0.2f, 0.5f)), 0.0f));
  EXPECT_TRUE(Near(Color(0.0f, 0.0f, 1.0f), RGBtoHSV(Color(2.0f, 3.0f, 7.0f)), 0.0f));  // clamps to white
  // The NaN clamps to 0 and -1 clamps to 0, which leaves black.
  EXPECT_TRUE(Near(Color(0.0f, 0.0f, 0.0f), RGBtoHSV(Color(kNaN, -1.0f, 0.0f)), 0.0f));

  // Hue wraps around the circle; saturation and value clamp.
  const Color quarter = HSVtoRGB(Color(0.25f, 1.0f, 1.0f));  // (0.5, 1, 0)
  EXPECT_TRUE(Near(Color(0.5f, 1.0f, 0.0f), quarter, 1e-6f));
  // Hues of 1.25 and -0.75 both wrap to 0.25.
  EXPECT_TRUE(Near(quarter, HSVtoRGB(Color(1.25f, 1.0f, 1.0f)), 1e-6f));
  EXPECT_TRUE(Near(quarter, HSVtoRGB(Color(-0.75f, 1.0f, 1.0f)), 1e-6f));
  // A hue of exactly one turn wraps to 0, which is red.
  EXPECT_TRUE(Near(Color(1.0f, 0.0f, 0.0f), HSVtoRGB(Color(1.0f, 1.0f, 1.0f)), 0.0f));
  EXPECT_TRUE(Near(Color(1.0f, 0.0f, 0.0f), HSVtoRGB(Color(kNaN, 1.0f, 1.0f)), 0.0f));
  // Saturation and value above 1 clamp to 1. On the lines below, a negative value gives black, and
  // a negative saturation gives grey at the value 0.4.
  EXPECT_TRUE(Near(Color(1.0f, 0.0f, 0.0f), HSVtoRGB(Color(0.0f, 2.0f, 5.0f)), 0.0f));
  EXPECT_TRUE(Near(Color(0.0f, 0.0f, 0.0f), HSVtoRGB(Color(0.5f, 1.0f, -1.0f)), 0.0f));
  EXPECT_TRUE(Near(Color(0.4f, 0.4f, 0.4f), HSVtoRGB(Color(0.7f, -3.0f, 0.4f)), 0.0f));
}

}  // namespace
