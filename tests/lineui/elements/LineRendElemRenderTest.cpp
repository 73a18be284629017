// The line render element in a render of the demo scene scenes/lines-element.json: every element's image holds only
// the lines its filters choose, on its background colour, and agrees with the lines of the frame;
// a disabled element is not written; 1 and 8 threads give the same images.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/RenderElement.h"
#include "lineui/elements/Kvo3LineRendElem.h"
#include "tests/lines/engine/LineEngineFixture.h"

namespace {

using kvo3mtltest::Core;

// The brush colours of the scene: line set 1 ("Boxes") and line set 2 ("Curves"), each with its hidden side.
enum Ink { kBoxVisible, kBoxHidden, kCurveVisible, kCurveHidden, kInkCount };
const Color kInks[kInkCount] = {Color(0.75f, 0.1f, 0.05f), Color(0.2f, 0.6f, 0.25f), Color(0.1f, 0.2f, 0.8f),
                                Color(0.4f, 0.6f, 1.0f)};
const Color kPaper(0.98f, 0.95f, 0.85f);  // the background of "hidden_lines"

struct Rendered {
  Bitmap frame;
  std::map<std::string, Bitmap> elements;  // by element name
};

class LineRendElemRenderTest : public enginetest::LineEngineFixture {
 protected:
  // The demo scene at 320 x 240 with one sample, absolute line sizes (so that lines keep their demo width), and an
  // element "all_lines" with every default.
  static std::string SceneText() {
    std::ifstream in(std::filesystem::path(KORVO3_SOURCE_DIR) / "scenes" / "lines-element.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    doc["render"]["width"] = 320;
    doc["render"]["height"] = 240;
    doc["render"]["samples"] = 1;
    doc["effects"][0]["params"]["lineSizeType"] = 0;
    doc["elements"].push_back({{"class", "Korvo3_LineRenderElement"}, {"params", {{"elementName", "all_lines"}}}});
    return doc.dump();
  }

  Rendered Render(int threads) {
    Core().GetScene().Reset();
    RenderSettings settings;
    std::string error;
    EXPECT_TRUE(LoadSceneDescriptionText(SceneText(), "lines-element.json", "", TestClassDirectory(), Core().GetScene(),
                                         settings, &error))
        << error;
    Rendered out;
    RoadOptions options;
    options.threads = threads;
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      out.frame = bm;
      return true;
    };
    options.elementSink = [&](int, IRenderElement* e, int, const Bitmap& bm, std::string*) {
      out.elements[e->ElementName()] = bm;
      return true;
    };
    RenderRoad road(Core());
    EXPECT_TRUE(road.Run(settings, options, &error)) << error;
    return out;
  }
};

// The ink of a pixel that lines cover at least half, recovered from what lies under the lines (the background
// colour of an element with one; nothing in a premultiplied image); -1 for other pixels.
int InkOf(const Color64& p, bool overBackground, const Color& background) {
  const AColor c = Bitmap::ToAColor(p);
  if (c.a < 0.5f) return -1;
  const float under = overBackground ? 1.0f - c.a : 0.0f;
  const Color line((c.r - background.r * under) / c.a, (c.g - background.g * under) / c.a,
                   (c.b - background.b * under) / c.a);
  int best = -1;
  float bestDistance = 0.12f;  // antialiased crossings of two inks match neither
  for (int k = 0; k < kInkCount; ++k) {
    const float d = std::fabs(line.r - kInks[k].r) + std::fabs(line.g - kInks[k].g) + std::fabs(line.b - kInks[k].b);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

std::vector<int> InkCounts(const Bitmap& bm, const Color& background = Color(0.0f, 0.0f, 0.0f)) {
  std::vector<int> counts(kInkCount, 0);
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x)
      if (int k = InkOf(bm.GetPixel(x, y), !bm.IsPremultiplied(), background); k >= 0) ++counts[k];
  return counts;
}

TEST_F(LineRendElemRenderTest, EachElementHoldsOnlyTheLinesItsFiltersChooseOnItsBackground) {
  const Rendered r = Render(2);
  ASSERT_EQ(r.elements.size(), 4u) << "the disabled element is not written";
  for (const char* name : {"visible_lines", "hidden_lines", "curves_only", "all_lines"})
    ASSERT_EQ(r.elements.count(name), 1u) << name;

  struct Case {
    const char* name;
    Color background;
    std::vector<bool> inks;  // which inks the image shows
  };
  const Case cases[] = {
      {"all_lines", Color(0, 0, 0), {true, true, true, true}},
      {"visible_lines", Color(1, 1, 1), {true, false, true, false}},
      {"hidden_lines", kPaper, {false, true, false, true}},
      {"curves_only", Color(0, 0, 0), {false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap& bm = r.elements.at(c.name);
    const std::vector<int> counts = InkCounts(bm, c.background);
    for (int k = 0; k < kInkCount; ++k) {
      if (c.inks[k])
        EXPECT_GT(counts[k], 10) << "ink " << k << " missing";
      else
        EXPECT_EQ(counts[k], 0) << "ink " << k << " drawn";
    }
    // Where no line lies the element is its background with alpha 0 (transparent black without one).
    const Color64 empty{static_cast<std::uint16_t>(c.background.r * 65535.0f),
                        static_cast<std::uint16_t>(c.background.g * 65535.0f),
                        static_cast<std::uint16_t>(c.background.b * 65535.0f), 0};
    EXPECT_EQ(bm.GetPixel(0, 0), empty);
    EXPECT_EQ(bm.GetPixel(bm.Width() - 1, bm.Height() - 1), empty);
    EXPECT_EQ(bm.IsPremultiplied(), c.name != std::string("visible_lines") && c.name != std::string("hidden_lines"))
        << "an image over a background is written as it is";
  }

  // The effect drew the same lines into the frame over the shaded objects, and the element holds them over
  // nothing: a frame pixel is the element's pixel plus what shows through the lines, which is at most 1 - alpha.
  const Bitmap& all = r.elements.at("all_lines");
  int covered = 0;
  for (int y = 0; y < all.Height(); ++y)
    for (int x = 0; x < all.Width(); ++x) {
      const Color64 e = all.GetPixel(x, y);
      if (e.a < 32768) continue;
      ++covered;
      const Color64 f = r.frame.GetPixel(x, y);
      for (auto [fc, ec] : {std::pair{f.r, e.r}, std::pair{f.g, e.g}, std::pair{f.b, e.b}}) {
        const int showing = int(fc) - int(ec);
        ASSERT_GE(showing, -2) << "at " << x << ", " << y;
        ASSERT_LE(showing, 65535 - int(e.a) + 2) << "at " << x << ", " << y;
      }
    }
  EXPECT_GT(covered, 200);
}

TEST_F(LineRendElemRenderTest, ElementImagesAreTheSameForOneAndEightThreads) {
  const Rendered one = Render(1);
  const Rendered eight = Render(8);
  ASSERT_EQ(one.elements.size(), eight.elements.size());
  for (const auto& [name, bm] : one.elements) {
    SCOPED_TRACE(name);
    const Bitmap& other = eight.elements.at(name);
    ASSERT_EQ(bm.Width(), other.Width());
    bool same = true;
    for (int y = 0; y < bm.Height() && same; ++y)
      for (int x = 0; x < bm.Width() && same; ++x) same = bm.GetPixel(x, y) == other.GetPixel(x, y);
    EXPECT_TRUE(same);
  }
}

}  // namespace
