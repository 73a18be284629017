// korvo3-segments: renders a scene's frames with the plug-in built in and writes, beside each frame, a picture of
// the line segments that each line effect extracted: one-pixel lines, a colour per edge kind, hidden lines paler,
// over the frame faded towards white (see lines/engine/SegmentPicture.h). It shows what extraction found while the
// brushes do not draw yet, and is kept for checking extraction afterwards.
//
//   korvo3-segments SCENE --out DIR [--frames A-B] [--size WxH] [--threads N]
//
// Writes DIR/frame_NNNN.png and DIR/frame_NNNN_segments.png (frame_NNNN_segments_K.png for the K-th line effect
// when there are several).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Bitmap.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/SegmentPicture.h"
#include "plugin/InProcessHost.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: korvo3-segments SCENE --out DIR [--frames A-B] [--size WxH] [--threads N]\n");
  return 2;
}

bool ParseInt(const std::string& text, int low, int high, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

bool ParsePair(const std::string& text, char sep, int low, int high, int& a, int& b) {
  const std::size_t at = text.find(sep, 1);
  if (at == std::string::npos) return ParseInt(text, low, high, a) && ParseInt(text, low, high, b);
  return ParseInt(text.substr(0, at), low, high, a) && ParseInt(text.substr(at + 1), low, high, b) && a <= b;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenePath, outDir;
  int first = 0, last = 0, width = 0, height = 0, threads = 0;
  bool framesGiven = false, sizeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, 2, "--") == 0) {
      if (i + 1 == argc) return Usage();
      const std::string value = argv[++i];
      bool ok = true;
      if (arg == "--out")
        outDir = value;
      else if (arg == "--frames")
        ok = framesGiven = ParsePair(value, '-', -1000000, 1000000, first, last);
      else if (arg == "--size")
        ok = sizeGiven = ParseInt(value.substr(0, value.find('x')), 1, 16384, width) &&
                         value.find('x') != std::string::npos &&
                         ParseInt(value.substr(value.find('x') + 1), 1, 16384, height);
      else if (arg == "--threads")
        ok = ParseInt(value, 1, 1024, threads);
      else
        ok = false;
      if (!ok) {
        std::fprintf(stderr, "korvo3-segments: bad option %s %s\n", arg.c_str(), value.c_str());
        return Usage();
      }
    } else if (scenePath.empty()) {
      scenePath = arg;
    } else {
      return Usage();
    }
  }
  if (scenePath.empty() || outDir.empty()) return Usage();
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (!std::filesystem::is_directory(outDir, ec)) {
    std::fprintf(stderr, "korvo3-segments: cannot make the output folder %s\n", outDir.c_str());
    return 1;
  }

  InProcessHost host("korvo3-segments", true);
  RenderSettings settings;
  std::string error;
  if (!LoadSceneDescription(scenePath, host.directory, host.core.GetScene(), settings, &error)) {
    std::fprintf(stderr, "korvo3-segments: %s\n", error.c_str());
    return 1;
  }
  if (framesGiven) {
    settings.firstFrame = first;
    settings.lastFrame = last;
  }
  if (sizeGiven) {
    settings.width = width;
    settings.height = height;
  }
  RoadOptions options;
  options.threads = threads;
  // Files a scene's effects write by a relative name (a file output's EPS, say) go beside the pictures, not into
  // whatever folder the tool was started from.
  options.outputFolder = outDir;
  options.sink = [&](int frame, const Bitmap& bitmap, std::string* why) {
    char name[48];
    std::snprintf(name, sizeof name, "frame_%04d.png", frame);
    const std::filesystem::path dir(outDir);
    if (!bitmap.WritePngFile((dir / name).string(), 8, why)) return false;
    std::printf("%s\n", (dir / name).string().c_str());
    int effects = 0;
    for (int i = 0; i < host.core.NumEffects(); ++i) effects += dynamic_cast<Kvo3Line*>(host.core.GetEffect(i)) != nullptr;
    for (int i = 0, k = 0; i < host.core.NumEffects(); ++i) {
      auto* line = dynamic_cast<Kvo3Line*>(host.core.GetEffect(i));
      if (!line || !line->GetRenderer()) continue;
      Bitmap picture = bitmap;
      DrawSegmentPicture(*line->GetRenderer(), picture);
      if (effects == 1)
        std::snprintf(name, sizeof name, "frame_%04d_segments.png", frame);
      else
        std::snprintf(name, sizeof name, "frame_%04d_segments_%d.png", frame, k);
      ++k;
      if (!picture.WritePngFile((dir / name).string(), 8, why)) return false;
      std::printf("%s\n", (dir / name).string().c_str());
    }
    return true;
  };
  RenderRoad road(host.core);
  if (!road.Run(settings, options, &error)) {
    std::fprintf(stderr, "korvo3-segments: %s: %s\n", scenePath.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
