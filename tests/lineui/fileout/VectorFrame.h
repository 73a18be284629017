#pragma once
// What the vector-image tests share: the sample frame behind the golden files, a fixture with a scratch folder that
// checks every file it writes with Ghostscript, and a short text form of records for comparing lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lineui/fileout/VectorImage.h"
#include "tests/host/sdk/TestFiles.h"
#include "tests/lineui/fileout/PostScriptReaders.h"

namespace vectortest {

inline constexpr float kFrameWidth = 160.0f, kFrameHeight = 120.0f;

// Sets the page up and draws as the file output does for a 160 x 120 frame: translate and flip, a whole-frame clip
// (per layer when the image has layers), round joins and caps; then line set "Set1": its hidden side (one dashed
// grey path whose second segment starts within the tolerance of the first's end) and its visible side (a red path
// with a chained segment and a jump, a blue path of three chained segments, and a path that received no segment,
// whose newpath is switched off).
inline void DrawSampleFrame(VectorImage& image) {
  const float w = kFrameWidth, h = kFrameHeight;
  image.tolerance = 0.01f;
  image.SetBoundingBox(0, 0, w, h);
  image.Translate(0, h);
  image.Scale(1, -1);
  if (!image.SupportsLayers()) image.Clip(0, 0, w, h);
  image.SetLineJoin(1);
  image.SetLineCap(1);

  auto layer = [&](const char* name) {
    if (!image.SupportsLayers()) return;
    image.BeginLayer(name);
    image.Clip(0, 0, w, h);
  };
  auto style = [&](float width, float r, float g, float b, const std::vector<float>& dash) {
    image.SetLineWidth(width);
    image.SetRGBColor(r, g, b);
    if (dash.empty())
      image.SetSolid();
    else
      image.SetDash(dash.data(), static_cast<int>(dash.size()), 0);
    image.NewPath();
  };

  layer("Set1hidden");
  style(1.5f, 0.5f, 0.5f, 0.5f, {6, 3});
  image.Segment(20, 100, 80, 100);
  image.Segment(80.005f, 100, 140, 90);
  image.Stroke();

  layer("Set1");
  style(2, 1, 0, 0, {});
  image.Segment(10, 20, 30, 20);
  image.Segment(30, 20, 30, 40);
  image.Segment(50, 20, 70.5f, 60.25f);
  image.Stroke();
  style(2, 0, 0.25f, 1, {});
  image.Segment(100, 10, 150, 10);
  image.Segment(150, 10, 150, 60);
  image.Segment(150, 60, 100, 10);
  image.Stroke();
  style(2, 0, 0.25f, 1, {});
  std::prev(image.insertPoint)->type = kVrNothing;  // the path received no segment
}

inline std::filesystem::path GoldenPath(const char* name) {
  return std::filesystem::path(KORVO3_FILEOUT_GOLDEN_DIR) / name;
}

// "type count: values" per record, e.g. "2 4: 0 0 10 0", "9 1: 1", "16 1: Title".
inline std::vector<std::string> Describe(const VectorImage& image) {
  std::vector<std::string> out;
  for (const VectorRecord& r : image.records) {
    std::ostringstream s;
    s << r.type << ' ' << r.count;
    if (!r.data.empty()) {
      s << ':';
      for (float v : r.data) s << ' ' << v;
    } else if (r.type == kVrLineJoin || r.type == kVrLineCap) {
      s << ": " << r.code;
    } else if (!r.text.empty()) {
      s << ": " << r.text;
    }
    out.push_back(s.str());
  }
  return out;
}

// The lines of a text split at CR LF; a bare LF or CR anywhere fails the test.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end with CR LF";
      break;
    }
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare line break in: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// A scratch folder; WriteChecked writes an image's file there and has Ghostscript read it.
class VectorFileTest : public testfiles::TempDirTest {
 protected:
  // The bytes of the file written for `image`, after checking that Ghostscript runs it without an error and that
  // its marks lie inside the page (`width` x `height`).
  std::string WriteChecked(const VectorImage& image, const std::string& name, double width = kFrameWidth,
                           double height = kFrameHeight) {
    const auto path = dir / name;
    EXPECT_TRUE(image.WriteFile(path.c_str())) << name;
    psreaders::ExpectReadable(path, !image.SupportsLayers(), width, height, dir);
    return psreaders::ReadText(path);
  }
};

}  // namespace vectortest
