// The record list of the vector images: what each operation records, positions, Clear and ownership.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk/ChunkIO.h"
#include "lineui/fileout/AIEPSImage.h"
#include "lineui/fileout/EPSImage.h"
#include "tests/lineui/fileout/VectorFrame.h"

namespace {

using vectortest::Describe;
using Strings = std::vector<std::string>;

// Each case runs one call on a fresh EPSImage and a fresh AIEPSImage and compares their records
// through Describe. An empty expected list means that image kind records nothing for the call.
TEST(VectorImageTest, EachOperationAddsItsRecord) {
  // The dash case captures this array by reference, so it has to stay alive as long as the cases
  // array does; both live in this test.
  const float dash[] = {4, 2};
  struct Case {
    const char* name;
    std::function<void(VectorImage&)> call;
    Strings eps;  // the records an EPSImage holds afterwards
    Strings ai;   // and an AIEPSImage
  };
  // Some cases are easy to misread. SetDash with null lengths or a negative count still records
  // one value, the offset, as "8 1: 1". BeginLayer records only on the AI image, the kind that
  // supports layers. Clip on the AI image adds one extra record before the clip record.
  // SetBoundingBox adds no record to either list.
  const Case cases[] = {
      {"translate", [](VectorImage& i) { i.Translate(3, -4.5f); }, {"4 2: 3 -4.5"}, {"4 2: 3 -4.5"}},
      {"colour", [](VectorImage& i) { i.SetRGBColor(1, 0.5f, 0); }, {"5 3: 1 0.5 0"}, {"5 3: 1 0.5 0"}},
      {"scale", [](VectorImage& i) { i.Scale(1, -1); }, {"6 2: 1 -1"}, {"6 2: 1 -1"}},
      {"width", [](VectorImage& i) { i.SetLineWidth(2.25f); }, {"7 1: 2.25"}, {"7 1: 2.25"}},
      {"solid", [](VectorImage& i) { i.SetSolid(); }, {"8 1: 0"}, {"8 1: 0"}},
      {"dash", [&](VectorImage& i) { i.SetDash(dash, 2, 0.5f); }, {"8 3: 4 2 0.5"}, {"8 3: 4 2 0.5"}},
      {"dash without lengths", [](VectorImage& i) { i.SetDash(nullptr, 3, 1); }, {"8 1: 1"}, {"8 1: 1"}},
      {"dash with a negative count", [&](VectorImage& i) { i.SetDash(dash, -2, 1); }, {"8 1: 1"}, {"8 1: 1"}},
      {"join", [](VectorImage& i) { i.SetLineJoin(1); }, {"9 1: 1"}, {"9 1: 1"}},
      {"cap", [](VectorImage& i) { i.SetLineCap(2); }, {"10 1: 2"}, {"10 1: 2"}},
      {"layer", [](VectorImage& i) { i.BeginLayer("Set1"); }, {}, {"17 0: Set1"}},
      {"newpath", [](VectorImage& i) { i.NewPath(); }, {"11 0"}, {"11 0"}},
      {"moveto", [](VectorImage& i) { i.MoveTo(1, 2); }, {"1 2: 1 2"}, {"1 2: 1 2"}},
      {"segment", [](VectorImage& i) { i.Segment(1, 2, 3, 4); }, {"2 4: 1 2 3 4"}, {"2 4: 1 2 3 4"}},
      {"lineto", [](VectorImage& i) { i.LineTo(5, 6); }, {"2 2: 5 6"}, {"2 2: 5 6"}},
      {"stroke", [](VectorImage& i) { i.Stroke(); }, {"3 0"}, {"3 0"}},
      {"clip", [](VectorImage& i) { i.Clip(0, 0, 64, 48); }, {"12 4: 0 0 64 48"}, {"103 0", "12 4: 0 0 64 48"}},
      {"closepath", [](VectorImage& i) { i.ClosePath(); }, {"13 0"}, {"13 0"}},
      {"gsave", [](VectorImage& i) { i.GSave(); }, {"14 0"}, {"14 0"}},
      {"grestore", [](VectorImage& i) { i.GRestore(); }, {"15 0"}, {"15 0"}},
      {"comment", [](VectorImage& i) { i.Comment("Title"); }, {"16 1: Title"}, {"16 1: Title"}},
      {"bounding box", [](VectorImage& i) { i.SetBoundingBox(0, 0, 64, 48); }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New images for every case, so records from one case never show up in the next.
    EPSImage eps;
    AIEPSImage ai;
    c.call(eps);
    c.call(ai);
    EXPECT_EQ(Describe(eps), c.eps);
    EXPECT_EQ(Describe(ai), c.ai);
  }
}

// The base class keeps nothing. Every recording call leaves records empty, Optimize runs on an
// empty list, and Write returns false without writing a byte, so only the subclasses produce
// output.
TEST(VectorImageTest, TheBaseClassRecordsAndWritesNothing) {
  VectorImage image;
  const float dash[] = {1};
  image.SetBoundingBox(0, 0, 1, 1);
  image.Translate(1, 1);
  image.SetRGBColor(1, 0, 0);
  image.Scale(1, 1);
  image.SetLineWidth(2);
  image.SetSolid();
  image.SetDash(dash, 1, 0);
  image.SetLineJoin(1);
  image.SetLineCap(1);
  image.BeginLayer("x");
  image.NewPath();
  image.MoveTo(0, 0);
  image.Segment(0, 0, 1, 1);
  image.LineTo(1, 1);
  image.Stroke();
  image.Clip(0, 0, 1, 1);
  image.ClosePath();
  image.GSave();
  image.GRestore();
  image.Comment("x");
  image.Optimize();
  EXPECT_TRUE(image.records.empty());
  // DrawSampleFrame and WriteChecked branch on this: the base and EPS answer no, while AI answers
  // yes.
  EXPECT_FALSE(image.SupportsLayers());
  MemorySink sink;
  EXPECT_FALSE(image.Write(sink));
  EXPECT_TRUE(sink.Bytes().empty());

  EXPECT_FALSE(EPSImage().SupportsLayers());
  EXPECT_TRUE(AIEPSImage().SupportsLayers());
}

// A Position is a list iterator, so inserting or erasing other records must leave a held position
// on the same record.
TEST(VectorImageTest, PositionsKeepNamingTheirRecordWhileTheListChanges) {
  EPSImage image;
  image.MoveTo(1, 1);
  image.Stroke();
  // stroke names the second record, the Stroke. It is checked again after five changes around it.
  const VectorImage::Position stroke = std::next(image.records.begin());

  // The list goes [newpath, moveto, stroke], then a lineto before stroke, a comment at the end,
  // the newpath erased and a width at the front. That gives the five records expected below.
  image.NewPathBefore(image.records.begin());          // before the first: becomes the first
  image.LineToBefore(stroke, 2, 2);                    // right before the held record
  image.CommentBefore(image.records.end(), "end");    // before the end: appended
  image.records.erase(image.records.begin());          // another record goes
  image.SetLineWidthBefore(image.records.begin(), 3);  // and one comes at the front

  EXPECT_EQ(Describe(image), (Strings{"7 1: 3", "1 2: 1 1", "2 2: 2 2", "3 0", "16 1: end"}));
  EXPECT_EQ(stroke->type, kVrStroke);
  EXPECT_EQ(std::next(stroke)->type, kVrComment);
  // The Before calls insert where they are told and leave insertPoint, which started at end(),
  // where it was.
  EXPECT_TRUE(image.insertPoint == image.records.end()) << "the insert point stays at the end";
}

// Every at-insert-point operation reaches its twin through the virtual table, so an override changes both.
TEST(VectorImageTest, AnOverriddenBeforeOperationChangesItsTwin) {
  // MarkingImage puts a comment before every clip and dash record. The comments appear only if the
  // plain operations reach these overrides through the virtual table.
  class MarkingImage : public EPSImage {
   public:
    void ClipBefore(Position pos, float x0, float y0, float x1, float y1) override {
      CommentBefore(pos, "clip");
      EPSImage::ClipBefore(pos, x0, y0, x1, y1);
    }
    void SetDashBefore(Position pos, const float* lengths, int n, float offset) override {
      CommentBefore(pos, "dash");
      EPSImage::SetDashBefore(pos, lengths, n, offset);
    }
  };
  MarkingImage image;
  // Clip yields "clip" then the clip record. SetSolid yields "dash" then "8 1: 0", which shows
  // that SetSolid goes through SetDashBefore.
  image.Clip(0, 0, 2, 2);
  image.SetSolid();
  // The pair from SetSolidBefore lands at begin(), ahead of the clip pair recorded earlier.
  image.SetSolidBefore(image.records.begin());
  EXPECT_EQ(Describe(image),
            (Strings{"16 1: dash", "8 1: 0", "16 1: clip", "12 4: 0 0 2 2", "16 1: dash", "8 1: 0"}));
}

// Both kinds are driven through an EPSImage pointer, so the AI image is checked as an EPSImage.
TEST(VectorImageTest, ClearReturnsAnImageToItsNewState) {
  for (const bool illustrator : {false, true}) {
    SCOPED_TRACE(illustrator ? "AIEPSImage" : "EPSImage");
    std::unique_ptr<EPSImage> image;
    if (illustrator)
      image = std::make_unique<AIEPSImage>();
    else
      image = std::make_unique<EPSImage>();
    vectortest::DrawSampleFrame(*image);
    // level is moved off its starting value so that Clear setting it back to 300 can be seen.
    image->level = 200;
    ASSERT_FALSE(image->records.empty());
    ASSERT_EQ(image->tolerance, 0.01f);

    image->Clear();
    EXPECT_TRUE(image->records.empty());
    EXPECT_EQ(image->tolerance, 0.0f);
    EXPECT_TRUE(image->insertPoint == image->records.end());
    EXPECT_EQ(image->level, 300);
    // DrawSampleFrame set the box to 0 0 160 120; Clear must zero all four values.
    for (float v : image->boundingBox) EXPECT_EQ(v, 0.0f);
    // The insert point is now the end of an empty list, so this Stroke becomes the only record.
    image->Stroke();
    EXPECT_EQ(Describe(*image), Strings{"3 0"}) << "the next record is the first";
  }
}

// Under the address sanitizer: texts are copied, and destroying any image through the base frees every record.
TEST(VectorImageTest, RecordsOwnCopiesOfTheirTexts) {
  // Held through the base pointer so that reset() destroys the image through VectorImage.
  std::unique_ptr<VectorImage> image = std::make_unique<AIEPSImage>();
  {
    // The text is too long for a string's inline buffer. If a record kept a pointer instead of a
    // copy, reading it after this block would touch freed heap that the sanitizer reports.
    auto text = std::make_unique<std::string>("a title long enough to live on the heap, not in the string");
    image->Comment(text->c_str());
    image->BeginLayer(text->c_str());
  }
  // A null text is stored as an empty text, as the last check shows.
  image->Comment(nullptr);
  const std::string expected = "a title long enough to live on the heap, not in the string";
  ASSERT_EQ(image->records.size(), 3u);
  EXPECT_EQ(image->records.front().text, expected);
  EXPECT_EQ(std::next(image->records.begin())->text, expected);
  EXPECT_EQ(image->records.back().text, "");
  // A full frame adds many record kinds, layers and clips among them, so the reset must free all
  // of them.
  vectortest::DrawSampleFrame(*image);
  image.reset();
}

}  // namespace
