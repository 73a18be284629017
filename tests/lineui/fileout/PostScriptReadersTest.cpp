// The written files as independent readers see them: Ghostscript runs and renders them, pstoedit reads their paths
// back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lineui/fileout/AIEPSImage.h"
#include "lineui/fileout/EPSImage.h"
#include "tests/lineui/fileout/VectorFrame.h"

namespace {

using namespace vectortest;
using psreaders::Ghostscript;
using psreaders::ReadText;

class PostScriptReadersTest : public VectorFileTest {
 protected:
  std::filesystem::path CopyWithText(const std::filesystem::path& from, const std::string& name,
                                     const std::string& find, const std::string& replace) {
    std::string text = ReadText(from);
    const std::size_t at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    if (at != std::string::npos) text.replace(at, find.size(), replace);
    const auto to = dir / name;
    std::ofstream(to, std::ios::binary) << text;
    return to;
  }
};

TEST_F(PostScriptReadersTest, TheGoldenFilesRunAndMarkOnlyTheirPage) {
  for (const char* name : {"frame.eps", "frame-ai8.eps"}) {
    const auto golden = GoldenPath(name);
    const bool eps = std::string(name) == "frame.eps";
    psreaders::ExpectReadable(golden, eps, kFrameWidth, kFrameHeight, dir);
    EXPECT_FALSE(psreaders::MarkedBox(golden, eps, dir).empty) << name;
  }

  // The check can fail: a lineto right after a stroke, as an optimiser that kept the current point would write.
  const auto broken = CopyWithText(GoldenPath("frame.eps"), "broken.eps", "n\r\n10 20 m\r\n", "10 20 l\r\n");
  const auto run = Ghostscript({"-dNODISPLAY"}, broken, true, dir);
  EXPECT_NE(run.rc, 0);
  EXPECT_NE((run.out + run.err).find("nocurrentpoint"), std::string::npos) << run.out << run.err;
}

// The EPS file leaves the page transformation to the reader; the Illustrator file applies it to its points. Drawn
// from the same records, the two agree but for pixels on the edge of a stroke.
TEST_F(PostScriptReadersTest, EpsAndIllustratorFilesOfOneDrawingRenderAlike) {
  EPSImage eps;
  AIEPSImage ai;
  for (EPSImage* image : {static_cast<EPSImage*>(&eps), static_cast<EPSImage*>(&ai)}) {
    DrawSampleFrame(*image);
    image->Optimize();
  }
  WriteChecked(eps, "frame.eps");
  WriteChecked(ai, "frame-ai8.eps");
  const int w = static_cast<int>(kFrameWidth), h = static_cast<int>(kFrameHeight);
  const psreaders::Raster a = psreaders::Render(dir / "frame.eps", true, w, h, dir);
  const psreaders::Raster b = psreaders::Render(dir / "frame-ai8.eps", false, w, h, dir);
  ASSERT_EQ(a.rgb.size(), b.rgb.size());
  ASSERT_FALSE(a.rgb.empty());

  int inked = 0, differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (a.Inked(x, y) || b.Inked(x, y)) ++inked;
      if (std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y))) continue;
      ++differing;
      bool nearInk = false, nearPaper = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          (a.Inked(nx, ny) ? nearInk : nearPaper) = true;
        }
      EXPECT_TRUE(nearInk && nearPaper) << "pixel " << x << "," << y << " differs inside a stroke or off it";
    }
  }
  EXPECT_GT(inked, 500);
  EXPECT_LE(differing, inked * 0.005) << differing << " of " << inked << " inked pixels differ";

  // The image's y axis points down in both: points of each path, in image coordinates, in its colour.
  const struct {
    int x, y;
    unsigned char r, g, b;
  } probes[] = {{20, 20, 255, 0, 0}, {30, 35, 255, 0, 0}, {125, 10, 0, 64, 255}, {23, 100, 128, 128, 128}};
  for (const auto& p : probes) {
    for (const psreaders::Raster* raster : {&a, &b}) {
      const unsigned char* px = raster->At(p.x, p.y);
      EXPECT_NEAR(px[0], p.r, 2) << p.x << "," << p.y;
      EXPECT_NEAR(px[1], p.g, 2) << p.x << "," << p.y;
      EXPECT_NEAR(px[2], p.b, 2) << p.x << "," << p.y;
    }
  }
}

// pstoedit reports every stroked path after interpretation, in page coordinates (y up): the records' points with
// y' = 120 - y, their widths, dashes and colours (as CMYK).
TEST_F(PostScriptReadersTest, PstoeditReadsTheDrawingBack) {
  struct Path {
    std::vector<double> dash;
    double width;
    double cmyk[4];
    std::vector<std::string> ops;
    std::vector<std::pair<double, double>> points;
  };
  const Path hidden = {{6, 3, 0}, 1.5, {0.5, 0.5, 0.5, 0}, {"m", "l", "l"}, {{20, 20}, {80, 20}, {140, 30}}};
  const Path red = {{0}, 2, {0, 1, 1, 0}, {"m", "l", "l", "m", "l"},
                    {{10, 100}, {30, 100}, {30, 80}, {50, 100}, {70.5, 59.75}}};
  const Path redStart = {{0}, 2, {0, 1, 1, 0}, {"m", "l", "l"}, {{10, 100}, {30, 100}, {30, 80}}};
  const Path redJump = {{0}, 2, {0, 1, 1, 0}, {"m", "l"}, {{50, 100}, {70.5, 59.75}}};
  const Path blue = {{0}, 2, {1, 0.75, 0, 0}, {"m", "l", "l", "l"}, {{100, 110}, {150, 110}, {150, 60}, {100, 110}}};
  const struct {
    const char* file;
    std::vector<Path> paths;  // the Illustrator file strokes before every moveto of an open path
  } cases[] = {{"frame.eps", {hidden, red, blue}}, {"frame-ai8.eps", {hidden, redStart, redJump, blue}}};

  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto read = psreaders::PstoeditPaths(GoldenPath(c.file), dir);
    ASSERT_EQ(read.size(), c.paths.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(i);
      const Path& want = c.paths[i];
      EXPECT_EQ(read[i].dash, want.dash);
      EXPECT_DOUBLE_EQ(read[i].width, want.width);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(read[i].cmyk[k], want.cmyk[k], 1e-6);
      EXPECT_EQ(read[i].ops, want.ops);
      ASSERT_EQ(read[i].points.size(), want.points.size());
      for (std::size_t k = 0; k < want.points.size(); ++k) {
        EXPECT_NEAR(read[i].points[k].first, want.points[k].first, 1e-4);
        EXPECT_NEAR(read[i].points[k].second, want.points[k].second, 1e-4);
      }
    }
  }
}

// Each layer's Lb and Ln lines push fourteen operands; the prolog's procedures take them off again.
TEST_F(PostScriptReadersTest, TheIllustratorPrologLeavesTheOperandStackEmpty) {
  auto operands = [&](const std::filesystem::path& file, bool showpage) {
    const auto r = Ghostscript({"-dNODISPLAY"}, file, showpage, dir, "count =");
    EXPECT_EQ(r.rc, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(operands(GoldenPath("frame-ai8.eps"), false), "0\n");
  EXPECT_EQ(operands(GoldenPath("frame.eps"), true), "0\n");

  AIEPSImage many;
  for (int i = 0; i < 100; ++i) many.BeginLayer(("layer " + std::to_string(i)).c_str());
  WriteChecked(many, "layers.eps");
  EXPECT_EQ(operands(dir / "layers.eps", false), "0\n");

  // The probe sees a prolog whose layer operators leave their operands.
  const auto leaky = CopyWithText(CopyWithText(GoldenPath("frame-ai8.eps"), "leaky.eps", "/Lb {13 {pop} repeat} def",
                                               "/Lb {} def"),
                                  "leaky.eps", "/Ln {pop} def", "/Ln {} def");
  EXPECT_EQ(operands(leaky, false), "28\n");
}

// Names with parentheses, backslashes and line breaks reach a reader as they were, and none of them runs as code.
TEST_F(PostScriptReadersTest, LayerNamesSurviveAReader) {
  const std::vector<std::string> names = {
      "Lineset 1", "a(b)c\\d", "(", ")", "\\", "x) pop pop 1 0 0 0 0 1 0 0 XA 0 0 m 150 110 l 10 w S (",
      "two\r\nlines", "\xC3\x84rmel",
  };
  AIEPSImage image;
  image.SetBoundingBox(0, 0, kFrameWidth, kFrameHeight);
  for (const std::string& name : names) image.BeginLayer(name.c_str());
  WriteChecked(image, "names.eps");
  EXPECT_TRUE(psreaders::MarkedBox(dir / "names.eps", false, dir).empty) << "a name drew something";

  const auto probe = CopyWithText(dir / "names.eps", "probe.eps", "/Ln {pop} def",
                                  "/Ln {dup length =only (:) print print (|) print} def");
  const auto r = Ghostscript({"-dNODISPLAY"}, probe, false, dir);
  ASSERT_EQ(r.rc, 0) << r.err;
  std::vector<std::string> read;
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t colon = r.out.find(':', at);
    ASSERT_NE(colon, std::string::npos) << r.out;
    const std::size_t length = std::stoul(r.out.substr(at, colon - at));
    read.push_back(r.out.substr(colon + 1, length));
    at = colon + 1 + length + 1;
  }
  EXPECT_EQ(read, names);
}

}  // namespace
