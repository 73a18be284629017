#pragma once
// What the render tests of the real Korvo3.dlt share: a child process that starts as a fresh host does, and a
// render of a JSON scene into 8-bit pictures.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/app/PluginLoader.h"
#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Hold.h"
#include "tests/ChildChecks.h"

namespace freshhost {

// Runs body in a child process that starts as a fresh host does: an empty settings folder (new toon materials take
// the built-in four grey zones), the host's classes, its core and the real Korvo3.dlt. A failed check of the body
// shows in the case's failure with its file, line and values (ChildChecks); the exit code carries the result.
template <class Body>
void InFreshHost(Body body) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/korvo3-render-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  const fs::path docs = made;
  EXPECT_EXIT(
      {
        ChildChecks checks;
        {
          setenv("KORVO3_COMMON_DOCUMENTS", docs.c_str(), 1);
          ClassDirectory directory;
          RegisterHostClasses(directory);
          HostCore core(directory);
          SetCOREInterface(&core);
          PluginLoader loader(directory);
          std::string error;
          if (!loader.Load(KORVO3_DLT, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(2);
          }
          body(core, directory);
          theHold.Reset();
          core.GetScene().Reset();
          loader.UnloadAll();
          SetCOREInterface(nullptr);
        }
        std::exit(checks.Report());
      },
      testing::ExitedWithCode(0), "");
  fs::remove_all(docs);
}

// One rendered frame: 8-bit RGB rows top to bottom, and which pixels a surface covers.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  std::vector<bool> covered;

  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  bool operator==(const Picture& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

inline Picture ToPicture(const Bitmap& bm) {
  Picture p;
  p.width = bm.Width();
  p.height = bm.Height();
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) {
      const AColor c = bm.GetColor(x, y);
      p.covered.push_back(c.a > 0.0f);
      for (float v : {c.r, c.g, c.b}) {
        const float q = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        p.rgb.push_back(static_cast<unsigned char>(q * 255.0f + 0.5f));
      }
    }
  return p;
}

// Renders every frame of the scene text at width x height, one sample per pixel, on `threads` threads.
inline std::vector<Picture> RenderSceneText(HostCore& core, ClassDirectory& directory, const std::string& text,
                                            int width, int height, int threads = 1) {
  RenderSettings settings;
  std::string error;
  std::vector<Picture> frames;
  core.GetScene().Reset();
  if (!LoadSceneDescriptionText(text, "scene", KORVO3_SOURCE_DIR "/scenes", directory, core.GetScene(), settings,
                                &error)) {
    ADD_FAILURE() << error;
    return frames;
  }
  settings.width = width;
  settings.height = height;
  settings.samples = 1;
  RoadOptions options;
  options.threads = threads;
  options.sink = [&](int, const Bitmap& bm, std::string*) {
    frames.push_back(ToPicture(bm));
    return true;
  };
  RenderRoad road(core);
  EXPECT_TRUE(road.Run(settings, options, &error)) << error;
  return frames;
}

}  // namespace freshhost

namespace freshhost {

// Binary PPM (P6) of a picture, and back; false when the file is not a picture of width x height.
inline void WritePpm(const std::filesystem::path& path, const Picture& p) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
}

inline bool ReadPpm(const std::filesystem::path& path, int width, int height, Picture& p) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxValue = 0;
  if (!(in >> magic >> w >> h >> maxValue) || magic != "P6" || w != width || h != height || maxValue != 255)
    return false;
  in.get();
  p.width = w;
  p.height = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size())));
}

}  // namespace freshhost
