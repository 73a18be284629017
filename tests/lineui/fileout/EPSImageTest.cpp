// The EPS optimiser and writer: numbers, the lines of each record, the golden frame, locale independence, values
// PostScript cannot read, and failed writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/sdk/ChunkIO.h"
#include "lineui/fileout/EPSImage.h"
#include "lineui/fileout/PostScriptText.h"
#include "tests/lineui/fileout/VectorFrame.h"

namespace {

using namespace vectortest;
using Strings = std::vector<std::string>;

// Returns the written bytes unsplit; the non-finite test searches this whole text.
std::string Text(const VectorImage& image) {
  MemorySink sink;
  EXPECT_TRUE(image.Write(sink));
  return std::string(sink.Bytes().begin(), sink.Bytes().end());
}

// The bounding box line is "0 0 64 48". RecordLines therefore only fits images given that box,
// which is why every EachRecordWritesItsLines case sets it.
const Strings kHeadAndProlog = {
    "%!PS-Adobe-3.0 EPSF-3.0", "%%BoundingBox: 0 0 64 48", "/m {moveto} def",    "/l {lineto} def",
    "/h {closepath} def",      "/W {clip} def",            "/n {newpath} def",   "/d {setdash} def",
    "/w {setlinewidth} def",   "/j {setlinejoin} def",     "/J {setlinecap} def", "/S {stroke} def",
    "/_t {translate} def",     "/_s {scale} def",          "/_c {setrgbcolor} def",
};

// The lines the records wrote, between the prolog and "%%EOF".
Strings RecordLines(const EPSImage& image) {
  // Checks the header and prolog, checks that the last line is "%%EOF", and returns what lies
  // between them.
  Strings lines = CrLfLines(Text(image));
  EXPECT_GE(lines.size(), kHeadAndProlog.size() + 1);
  EXPECT_EQ(Strings(lines.begin(), lines.begin() + kHeadAndProlog.size()), kHeadAndProlog);
  EXPECT_EQ(lines.back(), "%%EOF");
  return Strings(lines.begin() + kHeadAndProlog.size(), lines.end() - 1);
}

// The cases follow "%G": six significant digits, and an exponent below 1E-4 or at 1E+06 and above.
// So 999999.5 rounds to "1E+06", 0.0001 stays "0.0001", and 0.00001 becomes "1E-05". Infinities
// and NaN are written as "0".
TEST(PostScriptNumberTest, NumbersAreWrittenAsPercentG) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.5f, "0.5"},          {1.0f / 3, "0.333333"}, {0.00001f, "1E-05"},   {1234567.0f, "1.23457E+06"},
      {640.0f, "640"},        {-0.0f, "-0"},          {0.0001f, "0.0001"},   {123456.0f, "123456"},
      {999999.5f, "1E+06"},   {12345.67f, "12345.7"}, {-2.5f, "-2.5"},       {1e38f, "1E+38"},
      {0.1f, "0.1"},          {60.25f, "60.25"},      {inf, "0"},           {-inf, "0"},
      {std::nanf(""), "0"},
  };
  for (const auto& c : cases) {
    std::string out;
    pstext::AppendNumber(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }

  // C's own "%G" (this process runs in the "C" locale) agrees for any finite float.
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    // Reinterpreting random bits reaches every exponent, denormals included. Non-finite patterns
    // are skipped, because AppendNumber writes "0" for them where "%G" would not.
    const std::uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%G", static_cast<double>(f));
    std::string out;
    pstext::AppendNumber(out, f);
    ASSERT_EQ(out, expected) << "bits " << bits;
  }
}

// Parentheses and backslashes get a backslash. CR, LF and tab become three-digit octal escapes.
// Bytes above 127 pass unchanged, and an empty string is "()".
TEST(PostScriptNumberTest, StringsEscapeWhatWouldEndOrBreakThem) {
  const struct {
    std::string text;
    const char* literal;
  } cases[] = {
      {"Set1", "(Set1)"},
      {"a(b)c\\d", "(a\\(b\\)c\\\\d)"},
      {"x) pop (", "(x\\) pop \\()"},
      {"line\r\nbreak\t", "(line\\015\\012break\\011)"},
      {"\xC3\x84rmel", "(\xC3\x84rmel)"},
      {"", "()"},
  };
  for (const auto& c : cases) {
    std::string out;
    pstext::AppendString(out, c.text);
    EXPECT_EQ(out, c.literal);
  }
}

// With no records, only the header, the prolog and "%%EOF" are written.
TEST(EPSImageTest, AnEmptyImageIsTheHeaderAndTheProlog) {
  EPSImage image;
  image.SetBoundingBox(0, 0, 64, 48);
  EXPECT_EQ(RecordLines(image), Strings{});
  // Below level 300 the "%!PS-Adobe" line is left out, so the bounding box becomes the first line.
  image.level = 200;
  EXPECT_EQ(CrLfLines(Text(image)).front(), "%%BoundingBox: 0 0 64 48") << "no header line below level 300";
}

TEST(EPSImageTest, EachRecordWritesItsLines) {
  // The dash lambda captures this array by reference. Note "[4 2 ] 0 d": each length is followed
  // by a space.
  const float dash[] = {4, 2};
  struct Case {
    const char* name;
    std::function<void(EPSImage&)> draw;
    Strings lines;
  };
  // A layer writes nothing in plain EPS. The clip writes no closing lineto, unlike the Illustrator
  // writer. A MoveTo record retyped as a lineto with count 3 is skipped, so the writer checks that
  // the count matches the type.
  const Case cases[] = {
      {"moveto", [](EPSImage& i) { i.MoveTo(1.5f, -2); }, {"1.5 -2 m"}},
      {"lineto", [](EPSImage& i) { i.MoveTo(0, 0), i.LineTo(3, 4); }, {"0 0 m", "3 4 l"}},
      {"segment", [](EPSImage& i) { i.Segment(1, 2, 3, 4); }, {"1 2 m", "3 4 l"}},
      {"stroke", [](EPSImage& i) { i.Stroke(); }, {"S"}},
      {"translate", [](EPSImage& i) { i.Translate(0, 480); }, {"0 480 _t"}},
      {"colour", [](EPSImage& i) { i.SetRGBColor(1, 1.0f / 3, 0); }, {"1 0.333333 0 _c"}},
      {"scale", [](EPSImage& i) { i.Scale(1, -1); }, {"1 -1 _s"}},
      {"width", [](EPSImage& i) { i.SetLineWidth(0.00001f); }, {"1E-05 w"}},
      {"solid", [](EPSImage& i) { i.SetSolid(); }, {"[] 0 d"}},
      {"dash", [&](EPSImage& i) { i.SetDash(dash, 2, 0); }, {"[4 2 ] 0 d"}},
      {"join and cap", [](EPSImage& i) { i.SetLineJoin(1), i.SetLineCap(2); }, {"1 j", "2 J"}},
      {"newpath", [](EPSImage& i) { i.NewPath(); }, {"n"}},
      {"clip", [](EPSImage& i) { i.Clip(0, 0, 64, 48); },
       {"n", "0 0 m", "64 0 l", "64 48 l", "0 48 l", "h", "W"}},
      {"closepath, gsave, grestore", [](EPSImage& i) { i.ClosePath(), i.GSave(), i.GRestore(); },
       {"h", "gsave", "grestore"}},
      {"comment", [](EPSImage& i) { i.Comment("Title"); }, {"%Title"}},
      {"a comment stays one line", [](EPSImage& i) { i.Comment("a\r\nS"); }, {"%a  S"}},
      {"layer", [](EPSImage& i) { i.BeginLayer("Set1"); }, {}},
      {"a record switched off", [](EPSImage& i) { i.NewPath(), i.records.back().type = kVrNothing; }, {}},
      {"a type 2 record of another count",
       [](EPSImage& i) { i.MoveTo(1, 2), i.records.back().type = kVrLineTo, i.records.back().count = 3; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EPSImage image;
    image.SetBoundingBox(0, 0, 64, 48);
    c.draw(image);
    EXPECT_EQ(RecordLines(image), c.lines);
  }
}

// The initial state is black, width 1, solid, join 0 and cap 0, so setting exactly those leaves no
// records. The state is kept across a stroke: the second width 2 after "3 0" is dropped.
TEST(EPSImageTest, OptimizeDropsWhatIsInForceAndJoinsTouchingSegments) {
  const float dash42[] = {4, 2}, dash43[] = {4, 3};
  struct Case {
    const char* name;
    float tolerance;
    std::function<void(EPSImage&)> draw;
    Strings after;
  };
  // The dash case traces as follows. (4 2, 0) stays and its repeat goes. Offset 1 and then length
  // 3 stay. Count 1 gives "8 2: 4 1", and its repeat goes. The first solid gives "8 1: 0", and the
  // second goes.
  const Case cases[] = {
      {"the initial state is in force", 0,
       [](EPSImage& i) { i.SetRGBColor(0, 0, 0), i.SetLineWidth(1), i.SetSolid(), i.SetLineJoin(0), i.SetLineCap(0); },
       {}},
      {"changes stay", 0,
       [&](EPSImage& i) {
         i.SetRGBColor(0, 0, 0.1f), i.SetLineWidth(2), i.SetDash(dash42, 2, 0), i.SetLineJoin(1), i.SetLineCap(2);
       },
       {"5 3: 0 0 0.1", "7 1: 2", "8 3: 4 2 0", "9 1: 1", "10 1: 2"}},
      {"repeats go, returns stay", 0,
       [](EPSImage& i) {
         i.SetRGBColor(1, 0, 0), i.SetRGBColor(1, 0, 0), i.SetRGBColor(0, 1, 0), i.SetRGBColor(1, 0, 0);
         i.SetLineWidth(2), i.Stroke(), i.SetLineWidth(2), i.SetLineCap(1), i.SetLineCap(1);
       },
       {"5 3: 1 0 0", "5 3: 0 1 0", "5 3: 1 0 0", "7 1: 2", "3 0", "10 1: 1"}},
      {"dashes compare lengths, count and offset", 0,
       [&](EPSImage& i) {
         i.SetDash(dash42, 2, 0), i.SetDash(dash42, 2, 0), i.SetDash(dash42, 2, 1), i.SetDash(dash43, 2, 1);
         i.SetDash(dash43, 1, 1), i.SetDash(dash43, 1, 1), i.SetSolid(), i.SetSolid();
       },
       {"8 3: 4 2 0", "8 3: 4 2 1", "8 3: 4 3 1", "8 2: 4 1", "8 1: 0"}},
      {"a segment within the tolerance becomes a lineto", 0.01f,
       [](EPSImage& i) { i.Segment(0, 0, 10, 0), i.Segment(10.005f, 0, 20, 0); }, {"2 4: 0 0 10 0", "2 2: 20 0"}},
      {"beyond the tolerance it stays", 0.01f,
       [](EPSImage& i) { i.Segment(0, 0, 10, 0), i.Segment(10.02f, 0, 20, 0); },
       {"2 4: 0 0 10 0", "2 4: 10.02 0 20 0"}},
      {"tolerance 0 joins exact starts only", 0,
       [](EPSImage& i) { i.Segment(0, 0, 10, 0), i.Segment(10, 0, 20, 0), i.Segment(20.001f, 0, 30, 0); },
       {"2 4: 0 0 10 0", "2 2: 20 0", "2 4: 20.001 0 30 0"}},
      {"chained segments", 0,
       [](EPSImage& i) { i.NewPath(), i.Segment(0, 0, 1, 0), i.Segment(1, 0, 1, 1), i.Segment(1, 1, 0, 0); },
       {"11 0", "2 4: 0 0 1 0", "2 2: 1 1", "2 2: 0 0"}},
      {"moveto and lineto set the current point", 0,
       [](EPSImage& i) { i.MoveTo(5, 5), i.Segment(5, 5, 6, 6), i.LineTo(7, 7), i.Segment(7, 7, 8, 8); },
       {"1 2: 5 5", "2 2: 6 6", "2 2: 7 7", "2 2: 8 8"}},
      {"never across a newpath", 1,
       [](EPSImage& i) { i.Segment(0, 0, 10, 0), i.NewPath(), i.Segment(10, 0, 20, 0); },
       {"2 4: 0 0 10 0", "11 0", "2 4: 10 0 20 0"}},
      // PostScript has no current point after a stroke; a lineto there would be an error.
      {"never across a stroke", 1,
       [](EPSImage& i) { i.Segment(0, 0, 10, 0), i.Stroke(), i.Segment(10, 0, 20, 0); },
       {"2 4: 0 0 10 0", "3 0", "2 4: 10 0 20 0"}},
      {"other records leave the point", 0,
       [](EPSImage& i) { i.Segment(0, 0, 10, 0), i.SetLineWidth(3), i.Comment("c"), i.Segment(10, 0, 20, 0); },
       {"2 4: 0 0 10 0", "7 1: 3", "16 1: c", "2 2: 20 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EPSImage image;
    // Each case sets its own tolerance; with 0 only exactly equal starts are joined.
    image.tolerance = c.tolerance;
    c.draw(image);
    image.Optimize();
    EXPECT_EQ(Describe(image), c.after);
  }
}

class EPSFileTest : public VectorFileTest {};

// Entries must list only the target, which shows the write leaves no side file behind.
TEST_F(EPSFileTest, TheSampleFrameIsTheGoldenFile) {
  const std::string golden = psreaders::ReadText(GoldenPath("frame.eps"));
  ASSERT_FALSE(golden.empty());
  CrLfLines(golden);
  EPSImage image;
  DrawSampleFrame(image);
  image.Optimize();
  EXPECT_EQ(WriteChecked(image, "frame.eps"), golden);
  EXPECT_EQ(Entries(), Strings{"frame.eps"}) << "no temporary file is left";
}

// printf-style number formatting follows the process's locale; the files must not.
TEST_F(EPSFileTest, ADecimalCommaLocaleWritesTheSameBytes) {
  // A de_DE locale is built with localedef in a private folder, and LOCPATH points the C library
  // at it. The "-c" flag makes localedef write its output despite warnings.
  const auto locales = dir / "locales";
  std::filesystem::create_directory(locales);
  const auto made = psreaders::Run(
      {"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()}, dir);
  // If the locale was not built, the message shows localedef's error output.
  ASSERT_TRUE(std::filesystem::exists(locales / "de_DE.UTF-8" / "LC_NUMERIC")) << made.err;
  setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char probe[16];
  // This probe proves printf now writes a decimal comma, so equal bytes below show the writer does
  // not depend on the locale.
  std::snprintf(probe, sizeof probe, "%G", 0.5);
  EXPECT_STREQ(probe, "0,5") << "the locale is in force";

  EPSImage image;
  DrawSampleFrame(image);
  image.Optimize();
  const bool written = image.WriteFile((dir / "frame.eps").c_str());
  // The locale is restored before any expectation, so a failure cannot leave later tests running
  // under the comma locale.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  EXPECT_TRUE(written);
  EXPECT_EQ(psreaders::ReadText(dir / "frame.eps"), psreaders::ReadText(GoldenPath("frame.eps")));
}

// A value PostScript cannot read never reaches the file: the record is left out, and a path whose point was left
// out goes on from its next point.
TEST_F(EPSFileTest, NonFiniteValuesAreLeftOut) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  const float dash[] = {4, inf};
  EPSImage image;
  image.SetBoundingBox(0, 0, 64, 48);
  image.SetLineWidth(inf);
  image.SetRGBColor(nan, 0, 0);
  image.SetDash(dash, 2, 0);
  image.Translate(nan, 0);
  image.NewPath();
  image.MoveTo(10, 10);
  image.LineTo(nan, 5);
  image.LineTo(20, 20);
  image.LineTo(30, 20);
  image.Segment(inf, 0, 40, 40);
  image.LineTo(50, 40);
  image.Stroke();
  image.Optimize();
  const std::string text = WriteChecked(image, "nonfinite.eps", 64, 48);
  EXPECT_EQ(RecordLines(image), (Strings{"n", "10 10 m", "20 20 m", "30 20 l", "50 40 m", "S"}));
  // The text is lowercased so that "NaN", "INF" and "inf" are all caught by the two searches.
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("nan"), std::string::npos);
  EXPECT_EQ(lower.find("inf"), std::string::npos);
}

TEST_F(EPSFileTest, AFailedWriteReportsItAndKeepsTheOldFile) {
  EPSImage image;
  DrawSampleFrame(image);
  image.Optimize();
  const auto path = dir / "frame.eps";
  const std::string old = "old file";
  auto writeOld = [&] { std::ofstream(path, std::ios::binary) << old; };

  // A missing folder, an empty name and a null pointer each fail without leaving anything in the
  // folder.
  EXPECT_FALSE(image.WriteFile((dir / "missing" / "frame.eps").c_str()));
  EXPECT_FALSE(image.WriteFile(""));
  EXPECT_FALSE(image.WriteFile(nullptr));
  EXPECT_TRUE(Entries().empty());

  // The disk fills part way: a file-size limit below the file's size.
  writeOld();
  // A 256-byte file-size limit makes the write fail part way. SIGXFSZ is ignored so the process
  // gets a write error instead of being killed.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 256;
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = image.WriteFile(path.c_str());
  // The limit and the handler are restored before any expectation, so a failure cannot leave them
  // in force.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  // The failed write must leave the earlier file's bytes untouched and no temporary file beside
  // it.
  EXPECT_EQ(psreaders::ReadText(path), old);
  EXPECT_EQ(Entries(), Strings{"frame.eps"}) << "no temporary file is left";

  // The name is taken by a folder.
  std::filesystem::create_directory(dir / "taken.eps");
  EXPECT_FALSE(image.WriteFile((dir / "taken.eps").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.eps"));

  // A folder the user may not write (root may write anywhere, so this part only binds other users).
  if (geteuid() != 0) {
    // A 0555 folder refuses new entries. Mode 0755 is restored so the last write can succeed and
    // the fixture can remove the folder.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    EXPECT_FALSE(image.WriteFile(path.c_str()));
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(psreaders::ReadText(path), old);
  }
  // A successful write replaces the old file with the golden bytes.
  EXPECT_TRUE(image.WriteFile(path.c_str()));
  EXPECT_EQ(psreaders::ReadText(path), psreaders::ReadText(GoldenPath("frame.eps")));
}

}  // namespace
