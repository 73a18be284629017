// The Illustrator 8 writer: its header, layers and groups, the page transformation it applies itself, the
// compound-path brackets of its optimiser, and the golden frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/sdk/ChunkIO.h"
#include "lineui/fileout/AIEPSImage.h"
#include "tests/lineui/fileout/VectorFrame.h"

namespace {

using namespace vectortest;
using Strings = std::vector<std::string>;

// Writes the image into a memory sink and splits the bytes at CRLF. The case fails if Write
// reports failure. Every other helper in this file builds on it.
Strings Lines(const VectorImage& image) {
  MemorySink sink;
  EXPECT_TRUE(image.Write(sink));
  return CrLfLines(std::string(sink.Bytes().begin(), sink.Bytes().end()));
}

// The header is seven lines, the same seven the first test compares, and the prolog is nineteen.
// BodyLines and the line count in the header test both depend on these two numbers, so a prolog of
// another length must change them.
constexpr std::size_t kHeadLines = 7, kPrologLines = 19;

// The lines between "%%EndProlog" and the four trailer lines.
Strings BodyLines(const AIEPSImage& image) {
  const Strings lines = Lines(image);
  // 7 + 19 + 1 = 27: "%%EndProlog" is at index 26, so the body starts at index 27.
  const std::size_t start = kHeadLines + kPrologLines + 1;
  EXPECT_GE(lines.size(), start + 4);
  EXPECT_EQ(lines[start - 1], "%%EndProlog");
  // Every image, layers or none, must end in these four trailer lines; BodyLines strips them along
  // with everything up to "%%EndProlog".
  EXPECT_EQ(Strings(lines.end() - 4, lines.end()), (Strings{"%%PageTrailer", "showpage", "%%Trailer", "%%EOF"}));
  return Strings(lines.begin() + start, lines.end() - 4);
}

TEST(AIEPSImageTest, TheHeaderCarriesTheTemplateBoxAndArtSize) {
  const struct {
    float x0, y0, x1, y1;
    Strings head;
  } cases[] = {
      {0, 0, 640, 480,
       {"%!PS-Adobe-3.0 EPSF-3.0", "%%Creator: Adobe Illustrator(R) 8.0", "%%AI8_CreatorVersion: 13.0.2",
        "%%BoundingBox: 0 0 640 480", "%%HiResBoundingBox: 0 0 640 480", "%AI3_TemplateBox: 320.5 239.5 320.5 239.5",
        "%AI5_ArtSize: 640 480"}},
      {0, 0, 641, 481,
       {"%!PS-Adobe-3.0 EPSF-3.0", "%%Creator: Adobe Illustrator(R) 8.0", "%%AI8_CreatorVersion: 13.0.2",
        "%%BoundingBox: 0 0 641 481", "%%HiResBoundingBox: 0 0 641 481", "%AI3_TemplateBox: 321 240 321 240",
        "%AI5_ArtSize: 641 481"}},
      {10, 20, 110, 70.5f,
       {"%!PS-Adobe-3.0 EPSF-3.0", "%%Creator: Adobe Illustrator(R) 8.0", "%%AI8_CreatorVersion: 13.0.2",
        "%%BoundingBox: 10 20 110 70.5", "%%HiResBoundingBox: 10 20 110 70.5",
        "%AI3_TemplateBox: 50.5 24.75 50.5 24.75", "%AI5_ArtSize: 100 50.5"}},
  };
  for (const auto& c : cases) {
    AIEPSImage image;
    image.SetBoundingBox(c.x0, c.y0, c.x1, c.y1);
    const Strings lines = Lines(image);
    // 7 + 19 + 1 + 4 = 31 lines: an image with no records writes nothing between the prolog and
    // the trailer.
    ASSERT_EQ(lines.size(), kHeadLines + kPrologLines + 1 + 4) << "no layer: no LB, the trailer follows at once";
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + kHeadLines), c.head);
  }
}

// A clip opens a group, "q". The group is closed with "Q" before "LB" when the next layer begins
// or when writing ends. The first layer's "Lb" line differs from later layers' in one field, so
// the expected lines are written out in full rather than built in a loop.
TEST(AIEPSImageTest, LayersCloseTheirGroupAndTheOneBefore) {
  AIEPSImage image;
  image.BeginLayer("A");
  image.Clip(0, 0, 10, 10);
  image.BeginLayer("B");  // no clip: no group to close
  image.BeginLayer("C");
  image.Clip(0, 0, 10, 10);
  EXPECT_EQ(BodyLines(image),
            (Strings{"%AI5_BeginLayer", "1 1 1 1 0 0 1 1 79 128 255 0 50 Lb", "(A) Ln", "q", "0 0 m", "10 0 l",
                     "10 10 l", "0 10 l", "0 0 l", "h", "W", "n", "Q", "LB", "%AI5_EndLayer--",  //
                     "%AI5_BeginLayer", "1 1 1 1 0 0 1 0 79 128 255 0 50 Lb", "(B) Ln", "LB", "%AI5_EndLayer--",
                     "%AI5_BeginLayer", "1 1 1 1 0 0 1 0 79 128 255 0 50 Lb", "(C) Ln", "q", "0 0 m", "10 0 l",
                     "10 10 l", "0 10 l", "0 0 l", "h", "W", "n", "Q", "LB", "%AI5_EndLayer--"}));
}

TEST(AIEPSImageTest, RecordsWriteTheirLines) {
  struct Case {
    const char* name;
    std::function<void(AIEPSImage&)> draw;
    Strings lines;
  };
  // Each case gives its drawing calls and the exact body lines they must write.
  const Case cases[] = {
      {"the last translate holds, a scale keeps it",
       [](AIEPSImage& i) { i.Translate(5, 5), i.Translate(0, 100), i.Scale(2, -1), i.MoveTo(1, 2), i.LineTo(3, 4); },
       {"2 98 m", "6 96 l"}},
      {"a moveto on an open path strokes it first",
       [](AIEPSImage& i) { i.MoveTo(1, 1), i.LineTo(2, 2), i.MoveTo(3, 3), i.Segment(4, 4, 5, 5), i.Stroke(); },
       {"1 1 m", "2 2 l", "S", "3 3 m", "S", "4 4 m", "5 5 l", "S"}},
      {"a newpath closes the path and writes nothing",
       [](AIEPSImage& i) { i.MoveTo(1, 1), i.NewPath(), i.MoveTo(2, 2); }, {"1 1 m", "2 2 m"}},
      {"a path open at the end is not stroked", [](AIEPSImage& i) { i.Segment(0, 0, 1, 1); }, {"0 0 m", "1 1 l"}},
      {"the clip is written as stored", [](AIEPSImage& i) { i.Translate(0, 48), i.Scale(1, -1), i.Clip(1, 2, 3, 4); },
       {"q", "1 2 m", "3 2 l", "3 4 l", "1 4 l", "1 2 l", "h", "W", "n"}},
      {"styles", [](AIEPSImage& i) { i.SetRGBColor(1, 0.5f, 0), i.SetLineWidth(3), i.SetSolid(), i.SetLineJoin(1), i.SetLineCap(2); },
       {"0 0 0 0 1 0.5 0 XA", "3 w", "[] 0 d", "1 j", "2 J"}},
      {"structure records", [](AIEPSImage& i) {
         // These members are used directly: each insert call writes one structure line at
         // insertPoint. In order they give "*u", "*U" and "q".
         i.InsertCompoundBegin(i.insertPoint), i.InsertCompoundEnd(i.insertPoint), i.InsertGroupBegin(i.insertPoint);
         // A group end has no builder call here, so a record is appended by hand and retyped; it
         // writes "Q".
         i.records.emplace_back(), i.records.back().type = kVrGroupEnd;
         i.ClosePath(), i.Comment("note"), i.GSave(), i.GRestore();
       },
       {"*u", "*U", "q", "Q", "h", "%note"}},
      {"a group end outside a layer leaves nothing open at the end",
       [](AIEPSImage& i) { i.Clip(0, 0, 1, 1), i.records.emplace_back(), i.records.back().type = kVrGroupEnd; },
       {"q", "0 0 m", "1 0 l", "1 1 l", "0 1 l", "0 0 l", "h", "W", "n", "Q"}},
  };
  // SCOPED_TRACE puts the case's name on any failure inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIEPSImage image;
    c.draw(image);
    EXPECT_EQ(BodyLines(image), c.lines);
  }
}

// Describe lists each record as its type and value count, then the values, so these cases check
// the records Optimize leaves, not the written text. The "101 0" and "102 0" records bracket each
// path. In the first case the newpath stays inside the bracket, and chained segments shrink to
// two-value records.
TEST(AIEPSImageTest, OptimizeBracketsEveryPathAsACompoundPath) {
  struct Case {
    const char* name;
    std::function<void(AIEPSImage&)> draw;
    Strings after;
  };
  const Case cases[] = {
      {"newpath, three chained segments, stroke",
       [](AIEPSImage& i) { i.NewPath(), i.Segment(0, 0, 1, 0), i.Segment(1, 0, 1, 1), i.Segment(1, 1, 0, 0), i.Stroke(); },
       {"101 0", "11 0", "2 4: 0 0 1 0", "2 2: 1 1", "2 2: 0 0", "3 0", "102 0"}},
      {"a switched-off newpath gets no bracket",
       [](AIEPSImage& i) { i.SetLineWidth(2), i.NewPath(), i.records.back().type = kVrNothing; }, {"7 1: 2", "0 0"}},
      {"a moveto opens one, a jump inside the path does not",
       [](AIEPSImage& i) { i.MoveTo(0, 0), i.LineTo(1, 0), i.Segment(5, 5, 6, 6), i.Stroke(); },
       {"101 0", "1 2: 0 0", "2 2: 1 0", "2 4: 5 5 6 6", "3 0", "102 0"}},
      {"a segment after a stroke opens the next one",
       [](AIEPSImage& i) { i.Segment(0, 0, 1, 0), i.Stroke(), i.Segment(1, 0, 2, 0), i.Stroke(); },
       {"101 0", "2 4: 0 0 1 0", "3 0", "102 0", "101 0", "2 4: 1 0 2 0", "3 0", "102 0"}},
      {"a layer ends an open one",
       [](AIEPSImage& i) { i.NewPath(), i.Segment(0, 0, 1, 0), i.BeginLayer("L"), i.Segment(1, 0, 2, 0); },
       {"101 0", "11 0", "2 4: 0 0 1 0", "102 0", "17 0: L", "2 2: 2 0"}},
      {"one left open at the end stays open",
       [](AIEPSImage& i) { i.NewPath(), i.MoveTo(0, 0), i.LineTo(1, 1); }, {"101 0", "11 0", "1 2: 0 0", "2 2: 1 1"}},
      {"style records are optimised as in EPS",
       [](AIEPSImage& i) { i.SetLineWidth(1), i.SetRGBColor(1, 0, 0), i.SetRGBColor(1, 0, 0), i.Stroke(); },
       {"5 3: 1 0 0", "3 0"}},
  };
  // In "a layer ends an open one", the bracket closes before the layer record. The segment after
  // the layer starts at the old current point, so it is cut to "2 2: 2 0" and no new bracket
  // opens.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIEPSImage image;
    c.draw(image);
    // Optimize must run before Describe, because the brackets exist only after it.
    image.Optimize();
    EXPECT_EQ(Describe(image), c.after);
  }
}

// Each layer writes five lines: BeginLayer, Lb, Ln, LB, EndLayer. So three layers give 15 lines,
// and layer k's "Ln" line is at 5k + 2, which is indices 2, 7 and 12. Parentheses and backslashes
// get a backslash; CR and LF become octal escapes.
TEST(AIEPSImageTest, LayerNamesAreWrittenAsPostScriptStrings) {
  AIEPSImage image;
  image.BeginLayer("a(b)c\\d");
  image.BeginLayer("x) pop (");
  image.BeginLayer("two\r\nlines");
  const Strings body = BodyLines(image);
  ASSERT_EQ(body.size(), 15u);
  EXPECT_EQ(body[2], "(a\\(b\\)c\\\\d) Ln");
  EXPECT_EQ(body[7], "(x\\) pop \\() Ln");
  EXPECT_EQ(body[12], "(two\\015\\012lines) Ln");
}

class AIFileTest : public VectorFileTest {};

// The golden file holds the optimised sample frame, so Optimize runs before the write.
// WriteChecked's result must match it byte for byte.
TEST_F(AIFileTest, TheSampleFrameIsTheGoldenFile) {
  const std::string golden = psreaders::ReadText(GoldenPath("frame-ai8.eps"));
  ASSERT_FALSE(golden.empty());
  CrLfLines(golden);
  AIEPSImage image;
  DrawSampleFrame(image);
  image.Optimize();
  EXPECT_EQ(WriteChecked(image, "frame-ai8.eps"), golden);
}

}  // namespace
