#pragma once
// A stand-in host for render tests: host classes registered, a core installed, scenes read from JSON text and
// rendered through the render road into bitmaps kept in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/INode.h"

class RenderFixture : public ::testing::Test {
 protected:
  RenderFixture() {
    RegisterHostClasses(directory);
    SetCOREInterface(&core);
  }
  ~RenderFixture() override {
    core.GetScene().Reset();
    SetCOREInterface(nullptr);
  }

  // Reads the scene; fails the test with the reader's error.
  void Load(const std::string& json) {
    std::string error;
    ASSERT_TRUE(LoadSceneDescriptionText(json, "test.json", "", directory, core.GetScene(), settings, &error))
        << error;
  }

  // Renders the loaded scene's frames; fails the test with the road's error.
  // atFrame, when set, runs as each frame is delivered, while what the frame built (maps' views) is still held.
  std::vector<Bitmap> Render(int threads = 0, const std::function<void()>& atFrame = {}) {
    std::vector<Bitmap> frames;
    RoadOptions options;
    options.threads = threads;
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      frames.push_back(bm);
      if (atFrame) atFrame();
      return true;
    };
    std::string error;
    EXPECT_TRUE(road.Run(settings, options, &error)) << error;
    return frames;
  }

  INode* Node(const char* name) { return core.GetINodeByName(name); }

  ClassDirectory directory;
  HostCore core{directory};
  RenderSettings settings;
  RenderRoad road{core};
};

// The covered area of an image in pixels (its alpha summed), and the coverage-weighted centre of it.
struct Coverage {
  double area = 0.0;
  double x = 0.0;
  double y = 0.0;
};

inline Coverage Measure(const Bitmap& bm, int y0 = 0, int y1 = -1) {
  Coverage c;
  if (y1 < 0) y1 = bm.Height();
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < bm.Width(); ++x) {
      const double a = bm.GetPixel(x, y).a / 65535.0;
      c.area += a;
      c.x += a * (x + 0.5);
      c.y += a * (y + 0.5);
    }
  }
  if (c.area > 0.0) {
    c.x /= c.area;
    c.y /= c.area;
  }
  return c;
}
