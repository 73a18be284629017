// Line-settings files: what a line set writes and in which order, round trips into another line set, files that
// cannot be used at all, files with parts that cannot be used, undo of a load through the line set's `load`
// parameter, what the user is told, and writes that fail.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/ini/MemIniHandler.h"
#include "fuzz/LineSettingsReaderFuzz.h"
#include "host/sdk/HostLog.h"
#include "host/sdk/INode.h"
#include "host/sdk/MacroRecorder.h"
#include "host/win/MessageBox.h"
#include "lines/BrushEditorLink.h"
#include "lines/LineSetAccessor.h"
#include "lines/LineSettingsFile.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

using L = Kvo3Lineset;
using D = Kvo3BrushDetail;
using kvo3mtltest::Core;
using kvo3mtltest::TestMap;

// Tests reading and writing of line-settings files for a Kvo3Lineset, in memory through
// MemIniHandler and on disk through WriteLineSettingsFile and ReadLineSettingsFile.
// LineSettingsTest gives each test its own temporary folder and helpers that turn a line set into
// text, list its brushes slot by slot, and read text inside one undo step as the accessor does;
// Customized builds a line set whose stored values all differ from a new one's. The tests cover
// the order of instances, sections and keys; round trips; files refused whole; files whose bad
// parts are listed in skipped while the rest loads; undo, redo and notices of a read; how the user
// is told; and failing writes that keep the old file. RecordingEditors and BlockWatcher observe
// the closing of editors and the block notices during a read.
class NamedMtl : public Mtl {
 public:
  explicit NamedMtl(const char* name) { SetName(name); }
};

// Remembers how each closing of editors found the undo system and the macro recorder.
class RecordingEditors : public BrushEditorLink {
 public:
  // Installs itself as the BrushEditorLink for its lifetime; the destructor installs null, not any
  // link that was there before.
  RecordingEditors() { BrushEditorLink::Install(this); }
  ~RecordingEditors() override { BrushEditorLink::Install(nullptr); }
  // Records the object, and also whether an undo hold is open and whether the macro recorder is on
  // at the moment of the call.
  void CloseBrushEditorsOf(ReferenceTarget* object) override {
    closed.push_back(object);
    holding = theHold.Holding();
    recording = macroRecorder->Enabled();
  }
  std::vector<ReferenceTarget*> closed;
  bool holding = false;
  // Starts true, so a test sees false only if a close really happened with recording off.
  bool recording = true;
};

// Empty when the two texts are equal, else their first line that differs (the texts run to thousands of lines).
std::string FirstDifference(const std::string& a, const std::string& b) {
  // Equal texts give an empty string, so EXPECT_EQ against "" prints the first differing line when
  // it fails.
  if (a == b) return "";
  auto lines = [](const std::string& t) {
    std::vector<std::string> l;
    size_t at = 0;
    // Splits at each '\n' and keeps the part after the last one too, so a text ending in a newline
    // gives an empty last line, and a CR stays at the end of each line.
    for (size_t end; (end = t.find('\n', at)) != std::string::npos; at = end + 1) l.push_back(t.substr(at, end - at));
    l.push_back(t.substr(at));
    return l;
  };
  const std::vector<std::string> la = lines(a), lb = lines(b);
  size_t i = 0;
  while (i < la.size() && i < lb.size() && la[i] == lb[i]) ++i;
  return "line " + std::to_string(i + 1) + ": \"" + (i < la.size() ? la[i] : "(end)") + "\" vs \"" +
         (i < lb.size() ? lb[i] : "(end)") + "\"";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced; a missing one fails the test and returns the text
  // unchanged.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "the file has no " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class LineSettingsTest : public LinesFixture {
 protected:
  void SetUp() override {
    LinesFixture::SetUp();
    // mkdtemp rewrites the six X's in place and creates the folder, so pattern must be a writable
    // array.
    char pattern[] = "/tmp/korvo3-kv3-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Removes the folder together with every file a test left in it.
    std::filesystem::remove_all(dir_);
    LinesFixture::TearDown();
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Tests compare line sets by this text, so two line sets that write the same text count as equal
  // here.
  static std::string Text(Kvo3Lineset* s) { return kv3fuzz::Written(s); }
  static std::vector<Kvo3Brush*> Brushes(Kvo3Lineset* s) {
    std::vector<Kvo3Brush*> b;
    // Side 0's slots come first, then side 1's, kSlotsPerSide each; the partial-load test below
    // indexes this list as reference minus kBrushRef.
    for (int side = 0; side < 2; ++side) {
      for (int slot = 0; slot < L::kSlotsPerSide; ++slot) b.push_back(s->GetBrush(side, slot));
    }
    return b;
  }
  // Reads text into s as the accessor does: inside one undo step.
  static LineSettingsResult ReadText(Kvo3Lineset* s, const std::string& text) {
    MemIniHandler ini;
    ini.LoadText(text);
    // Accept runs whether or not the read succeeds; the refusal tests check that a read which
    // changed nothing adds no undo step.
    theHold.Begin();
    LineSettingsResult r = ReadLineSettings(s, ini);
    theHold.Accept("Param Change");
    return r;
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    // Binary mode writes the bytes as given, CR LF pairs included.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Bytes(const std::string& path) {
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    // Each line gets its own newline, so an empty list gives an empty string.
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }

  // A line set whose every kind of stored value differs from a new one's: block values of all blocks, damping and
  // reduction curves, names, a brush in two slots and a detail shared by two brushes, and a colour map (which no
  // file carries).
  Kvo3Lineset* Customized() {
    Kvo3Lineset* s = NewLineset();
    IParamBlock2* basic = s->GetParamBlock(L::kBasicBlock);
    basic->SetValue(L::kEnable, 0, 0);
    basic->SetValue(L::kCombineBetweemObjects, 0, 1);
    basic->SetValue(L::kID, 0, 5);
    s->GetParamBlock(L::kEdgeInvisibleBlock)->SetValue(L::kEdgeOutline, 0, 1);
    s->GetParamBlock(L::kEdgeVisibleBlock)->SetValue(L::kEdgeNormalMin, 0, 30.5f);
    s->GetParamBlock(L::kDampInvisibleBlock)->SetValue(L::kZScaleMin, 0, 12.25f);
    // The first curve of curve control 3 has point 1 moved to a new y.
    ICurve* damp = s->GetCurveCtl(3)->GetControlCurve(0);
    CurvePoint p = damp->GetPoint(0, 1);
    p.p.y = 0.375f;
    damp->SetPoint(0, 1, &p, FALSE, TRUE);

    Kvo3Brush* thick = s->GetBrush(0, 0);
    thick->SetName("Thick");
    thick->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(0.25f, 0.5f, 0.75f));
    thick->GetParamBlock(0)->SetValue(Kvo3Brush::kSize, 0, 3.5f);
    // The map is set only to show that no map reaches the target through the file.
    thick->SetSubTexmap(1, new TestMap("paper"));
    // The same brush also goes into slot 3 of side 0, so the file must write it once and link both
    // slots to it.
    s->SetBrush(0, 3, thick);
    Kvo3BrushDetail* tip = thick->GetBrushDetail();
    tip->SetName("Round tip");
    tip->GetParamBlock(D::kBasicBlock)->SetValue(D::kType, 0, 0);
    tip->GetParamBlock(D::kBasicBlock)->SetValue(D::kSize, 0, 42.0f);
    ICurve* reduce = static_cast<ICurveCtl*>(tip->GetReference(D::kAlphaCurveRef))->GetControlCurve(0);
    CurvePoint q = reduce->GetPoint(0, 0);
    q.p.y = 0.5f;
    reduce->SetPoint(0, 0, &q, FALSE, TRUE);
    // Slot 2 of side 1 takes slot 1's detail. With the shared brush this gives 42 instances
    // instead of 45: the shared brush removes a brush and its detail, and the shared detail
    // removes one more.
    s->GetBrush(1, 2)->ReplaceReference(Kvo3Brush::kDetailRef, s->GetBrush(1, 1)->GetBrushDetail());
    return s;
  }

  std::filesystem::path dir_;
};

TEST_F(LineSettingsTest, ANewLineSetWritesItsInstancesSectionsAndKeysInOrder) {
  MemIniHandler ini;
  WriteLineSettings(NewLineset(), ini);

  // The instance list: the line set, then each slot's brush followed by its detail.
  char value[kIniTextSize];
  ASSERT_TRUE(ini.Read("Params", "NumInstance", value, sizeof value));
  // 45 instances are the line set plus 22 brushes, each with its own detail.
  EXPECT_STREQ(value, "45");
  std::vector<std::string> instance0;
  for (const auto& e : ini.FindSection("Instance0", false)->entries) instance0.push_back(e->key + "=" + e->value);
  std::vector<std::string> expected = {"SClass_ID=512", "Class_ID=537925463 135529465"};
  // SubInstance keys 10 to 31 link to the odd instances 2j - 19, so j = 10 gives 1 and j = 31
  // gives 43; each brush's detail takes the even number after it.
  for (int j = 10; j < 32; ++j) expected.push_back("SubInstance" + std::to_string(j) + "=" + std::to_string(2 * j - 19));
  EXPECT_EQ(instance0, expected);

  std::vector<std::string> sections;
  for (int i = 0; i < ini.GetSectionCount(); ++i) sections.push_back(ini.GetSectionName(i));
  // After the line set's section come its block sections PB0 and PB2 to PB5, with no PB1 section,
  // and its four curve sections CC0 to CC3.
  std::vector<std::string> want = {"Params", "Instance0", "Instance0 PB0", "Instance0 PB2", "Instance0 PB3",
                                   "Instance0 PB4", "Instance0 PB5", "Instance0 CC0", "Instance0 CC1",
                                   "Instance0 CC2", "Instance0 CC3"};
  // There are 22 pairs, k = 1, 3, ... 43: brush k and its one block, then detail k+1 with six
  // blocks and two curves.
  for (int k = 1; k < 45; k += 2) {
    const std::string brush = "Instance" + std::to_string(k);
    const std::string detail = "Instance" + std::to_string(k + 1);
    for (const std::string& s : {brush, brush + " PB0", detail}) want.push_back(s);
    for (int j = 0; j < 6; ++j) want.push_back(detail + " PB" + std::to_string(j));
    for (const std::string& s : {detail + " CC0", detail + " CC1"}) want.push_back(s);
  }
  EXPECT_EQ(sections, want);

  auto keys = [&ini](const char* section) {
    std::vector<std::string> k;
    for (const auto& e : ini.FindSection(section, false)->entries) k.push_back(e->key);
    return k;
  };
  EXPECT_EQ(keys("Instance0 PB0"), (std::vector<std::string>{"enable", "combineBetweemObjects", "ID"}));
  EXPECT_EQ(keys("Instance0 PB4"),
            (std::vector<std::string>{"zScaleMinVisible", "zScaleMaxVisible", "zScaleEnableVisible",
                                      "zScaleObjectEnableVisible", "zAlphaMinVisible", "zAlphaMaxVisible",
                                      "zAlphaEnableVisible", "zAlphaObjectEnableVisible"}))
      << "no key for a node that is not set";
  EXPECT_EQ(keys("Instance1"), (std::vector<std::string>{"SClass_ID", "Class_ID", "SubInstance1", "Name"}));
  EXPECT_EQ(keys("Instance1 PB0"), (std::vector<std::string>{"color", "colorMapOpacity", "colorMapEnable", "blend",
                                                             "alpha", "size", "sizeMapAmount", "sizeMapEnable"}));
  // A curve section gives its point count first, then seven keys for each point, each key prefixed
  // by the point's index.
  EXPECT_EQ(keys("Instance0 CC0"), (std::vector<std::string>{"num", "0px", "0py", "0ix", "0iy", "0ox", "0oy", "0f",
                                                             "1px", "1py", "1ix", "1iy", "1ox", "1oy", "1f"}));
  ASSERT_TRUE(ini.Read("Instance43", "Name", value, sizeof value));
  // The last pair, instances 43 and 44, carries these default names.
  EXPECT_STREQ(value, "Brush Settings#11");
  ASSERT_TRUE(ini.Read("Instance44", "Name", value, sizeof value));
  EXPECT_STREQ(value, "BRUSH DETAILS#11");

  const std::string text = ini.SaveText();
  // rfind with position 0 gives 0 only when the text starts with this string, so lines must end in
  // CR LF and have a space on each side of '='.
  EXPECT_EQ(text.rfind("[Params]\r\nNumInstance = 45\r\n[Instance0]\r\nSClass_ID = 512\r\n", 0), 0u) << text;
}

TEST_F(LineSettingsTest, ARoundTripCarriesEveryStoredValueAndKeepsWhatTheFileDoesNotHold) {
  Kvo3Lineset* source = Customized();
  const std::string path = Path("settings.kv3");
  const LineSettingsResult written = WriteLineSettingsFile(source, path.c_str());
  ASSERT_TRUE(written.ok) << written.error;

  Kvo3Lineset* target = NewLineset();
  // The name Set7 must stay after the read, since the file does not set the line set's name.
  target->SetDefaultName(7);
  INode* node = Keep(new INode);
  auto* mtl = new NamedMtl("Ground");
  // An object and a material the file does not hold; both must still be there after the read.
  target->AppendObjects(kvo3mtltest::TabOfItems<INode>({node}));
  target->AppendMaterials(kvo3mtltest::TabOfItems<Mtl>({mtl}));
  const std::vector<Kvo3Brush*> before = Brushes(target);

  theHold.Begin();
  const LineSettingsResult read = ReadLineSettingsFile(target, path.c_str());
  theHold.Accept("Param Change");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(read.skipped.empty()) << Joined(read.skipped);

  EXPECT_EQ(FirstDifference(Text(target), Bytes(path)), "") << "the target writes the file it read, byte for byte";
  EXPECT_EQ(target->GetParamBlock(L::kBasicBlock)->GetInt(L::kID), 5);
  EXPECT_STREQ(target->GetParamBlock(L::kBasicBlock)->GetStr(L::kName), "Set7");
  EXPECT_EQ(target->GetObject(0), node);
  EXPECT_EQ(target->GetMaterial(0), mtl);

  const std::vector<Kvo3Brush*> after = Brushes(target);
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(after[i], nullptr);
    EXPECT_NE(after[i], before[i]);
    // Each slot gets a new brush, one that is neither the target's earlier brush nor the source's.
    EXPECT_NE(after[i], Brushes(source)[i]) << "new brushes, not the source's";
    EXPECT_EQ(after[i]->GetSubTexmap(1), nullptr) << "no map travels in the file";
  }
  EXPECT_EQ(target->GetBrush(0, 0), target->GetBrush(0, 3)) << "a brush shared by two slots stays shared";
  EXPECT_STREQ(target->GetBrush(0, 0)->GetName().data(), "Thick");
  // Detail sharing comes back only where it was: side 1's slots 1 and 2 share a detail, and slot 0
  // keeps its own.
  EXPECT_EQ(target->GetBrush(1, 1)->GetBrushDetail(), target->GetBrush(1, 2)->GetBrushDetail());
  EXPECT_NE(target->GetBrush(1, 0)->GetBrushDetail(), target->GetBrush(1, 1)->GetBrushDetail());
}

TEST_F(LineSettingsTest, NodesAreNamedInTheFileFoundByNameInTheTargetSceneAndKeptWhenNotNamed) {
  auto* lamp = new INode;
  lamp->SetName("Lamp");
  // The node is attached to the scene because the read finds nodes by name there.
  Core().GetRootNode()->AttachChild(lamp);
  Kvo3Lineset* source = NewLineset();
  source->GetParamBlock(L::kDampInvisibleBlock)->SetValue(L::kZScaleObjectNode, 0, lamp);
  const std::string text = Text(source);
  // The node is written by its name as the key's value.
  EXPECT_NE(text.find("zScaleObjectNodeInvisible = Lamp\r\n"), std::string::npos);

  Kvo3Lineset* target = NewLineset();
  IParamBlock2* visible = target->GetParamBlock(L::kDampVisibleBlock);
  // The target's visible-side node parameter has no key in the file and must stay as it was.
  visible->SetValue(L::kZAlphaObjectNode, 0, lamp);
  ASSERT_TRUE(ReadText(target, text).ok);
  EXPECT_EQ(target->GetParamBlock(L::kDampInvisibleBlock)->GetINode(L::kZScaleObjectNode), lamp);
  EXPECT_EQ(visible->GetINode(L::kZAlphaObjectNode), lamp) << "a node parameter the file holds no key for stays";
  // In a scene without that node, the parameter holds none.
  ASSERT_TRUE(ReadText(target, Replaced(text, "= Lamp", "= Sun")).ok);
  EXPECT_EQ(target->GetParamBlock(L::kDampInvisibleBlock)->GetINode(L::kZScaleObjectNode), nullptr);
  Core().DeleteNode(lamp, FALSE);
}

// Names of any length come back from the file as they were saved: a brush's, a detail's and a node's named by a
// block parameter. A name cut on reading would name another node, or give the brush a name it never had.
TEST_F(LineSettingsTest, LongNamesComeBackWhole) {
  for (const std::size_t length :
       {std::size_t{255}, std::size_t{256}, std::size_t{1023}, std::size_t{1024}, std::size_t{5000}}) {
    SCOPED_TRACE(length);
    std::string name;
    // Letters cycle from a to z, so the decoys below differ from the full name only by being
    // shorter.
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    auto* lamp = new INode;
    lamp->SetName(name.c_str());
    Core().GetRootNode()->AttachChild(lamp);
    // Nodes named as the name's first 255 or 1023 characters: a cut name would find one of them.
    std::vector<INode*> nodes = {lamp};
    for (const std::size_t cut : {std::size_t{255}, std::size_t{1023}}) {
      // A decoy is made only for cuts shorter than the name: length 255 gets none, 256 and 1023
      // get the 255 one, and 1024 and 5000 get both.
      if (cut >= length) continue;
      auto* decoy = new INode;
      decoy->SetName(name.substr(0, cut).c_str());
      Core().GetRootNode()->AttachChild(decoy);
      nodes.push_back(decoy);
    }

    Kvo3Lineset* source = NewLineset();
    // The suffixes B and D come after the long part, so a name cut on reading would lose them.
    source->GetBrush(0, 1)->SetName((name + "B").c_str());
    source->GetBrush(0, 1)->GetBrushDetail()->SetName((name + "D").c_str());
    source->GetParamBlock(L::kDampInvisibleBlock)->SetValue(L::kZScaleObjectNode, 0, lamp);
    const std::string path = Path("long.kv3");
    const LineSettingsResult written = WriteLineSettingsFile(source, path.c_str());
    ASSERT_TRUE(written.ok) << written.error;

    Kvo3Lineset* target = NewLineset();
    theHold.Begin();
    const LineSettingsResult read = ReadLineSettingsFile(target, path.c_str());
    theHold.Accept("Param Change");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(std::string(target->GetBrush(0, 1)->GetName().data()), name + "B");
    EXPECT_EQ(std::string(target->GetBrush(0, 1)->GetBrushDetail()->GetName().data()), name + "D");
    EXPECT_EQ(target->GetParamBlock(L::kDampInvisibleBlock)->GetINode(L::kZScaleObjectNode), lamp);
    EXPECT_EQ(FirstDifference(Text(target), Bytes(path)), "") << "the target writes the file it read";
    // Every node this round attached, decoys included, is deleted before the next length.
    for (INode* n : nodes) Core().DeleteNode(n, FALSE);
  }
}

TEST_F(LineSettingsTest, AFileThatCannotBeUsedChangesNothingAndSaysWhy) {
  const std::string good = Text(NewLineset());
  // Bytes with an embedded zero; the length comes from the array, so the zero stays in the text.
  static const char kBinary[] = "\x7f" "ELF\x01\x00\xff garbage";
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } kCases[] = {
      {"empty", "", "no instance count"},
      {"not an ini file", std::string(kBinary, sizeof kBinary - 1), "no instance count"},
      {"no count", Replaced(good, "NumInstance = 45", "Instances = 45"), "no instance count"},
      {"count not a number", Replaced(good, "NumInstance = 45", "NumInstance = 45 instances"), "no instance count"},
      {"count zero", Replaced(good, "NumInstance = 45", "NumInstance = 0"), "instance count 0 is outside 1..10000"},
      {"count negative", Replaced(good, "NumInstance = 45", "NumInstance = -3"), "outside 1..10000"},
      {"count above the bound", Replaced(good, "NumInstance = 45", "NumInstance = 1000000000"), "outside 1..10000"},
      {"count beyond the sections", Replaced(good, "NumInstance = 45", "NumInstance = 46"),
       "section [Instance45] is missing"},
      {"a promised section missing", Replaced(good, "[Instance7]", "[Instance 7]"), "section [Instance7] is missing"},
      // Instance 2 is the first brush's detail; its tip map reference pointing back at the brush closes a loop.
      {"a cycle of links", Replaced(good, "[Instance2]\r\n", "[Instance2]\r\nSubInstance8 = 1\r\n"), "form a cycle"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Kvo3Lineset* target = NewLineset();
    // ID 3 differs from the value the file holds, so any value taken from a refused file would
    // show up in the text comparison.
    target->GetParamBlock(L::kBasicBlock)->SetValue(L::kID, 0, 3);
    const std::string before = Text(target);
    const std::vector<Kvo3Brush*> brushes = Brushes(target);
    const int steps = theHold.NumUndoSteps();

    const LineSettingsResult r = ReadText(target, c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
    EXPECT_EQ(FirstDifference(Text(target), before), "");
    // The brush list is compared by pointer, so the brushes must be the very same objects.
    EXPECT_EQ(Brushes(target), brushes);
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "nothing was changed, so there is nothing to undo";
  }
}

TEST_F(LineSettingsTest, PartsThatCannotBeUsedAreLeftOutAndTheRestLoads) {
  const std::string good = Text(Customized());
  // Two slots share a brush and two brushes a detail: 42 instances.
  ASSERT_NE(good.find("NumInstance = 42\r\n"), std::string::npos);
  // Instance 3 is the brush of slot 11 (side 0, slot 1); instance 1 the brush of slots 10 and 13.
  const struct {
    const char* name;
    std::string text;
    // For example, 11 names the reference of side 0, slot 1, whose brush is instance 3.
    int keptSlot;  // reference of the target that keeps its previous brush, or -1
    const char* why;
  } kCases[] = {
      {"a foreign class", Replaced(good, "[Instance3]\r\nSClass_ID = 3088\r\n", "[Instance3]\r\nSClass_ID = 3072\r\n"),
       11, "[Instance3] is of a class a line-settings file cannot hold here (super class 0xC00"},
      {"a line set as a brush",
       Replaced(good, "[Instance3]\r\nSClass_ID = 3088\r\nClass_ID = 537925463 135528957",
                "[Instance3]\r\nSClass_ID = 512\r\nClass_ID = 537925463 135529465"),
       11, "[Instance3] is of a class"},
      {"no class", Replaced(good, "[Instance3]\r\nSClass_ID = 3088\r\n", "[Instance3]\r\n"), 11,
       "[Instance3] names no class"},
      {"a detail in a brush slot", Replaced(good, "SubInstance11 = 3", "SubInstance11 = 4"), 11,
       "[Instance0] SubInstance11 = 4: reference 11 of a line set cannot hold a brush detail"},
      {"a link below range", Replaced(good, "SubInstance11 = 3", "SubInstance11 = -1"), 11,
       "SubInstance11 = -1 is outside 0..41"},
      {"a link above range", Replaced(good, "SubInstance11 = 3", "SubInstance11 = 42"), 11,
       "SubInstance11 = 42 is outside 0..41"},
      {"a link that is no number", Replaced(good, "SubInstance11 = 3", "SubInstance11 = three"), 11,
       "SubInstance11 = three is not an instance number"},
      {"a brush in a block's slot", Replaced(good, "SubInstance10 = 1", "SubInstance0 = 1\r\nSubInstance10 = 1"), -1,
       "reference 0 of a line set cannot hold a brush"},
      {"the line set as a brush's detail", Replaced(good, "SubInstance1 = 2", "SubInstance1 = 0"), -1,
       "[Instance1] SubInstance1 = 0: reference 1 of a brush cannot hold a line set"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Kvo3Lineset* target = NewLineset();
    const std::vector<Kvo3Brush*> before = Brushes(target);
    IParamBlock2* basic = target->GetParamBlock(L::kBasicBlock);

    const LineSettingsResult r = ReadText(target, c.text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(Joined(r.skipped).find(c.why), std::string::npos) << Joined(r.skipped);
    // Every case must still load ID 5 from the line set's own section.
    EXPECT_EQ(basic->GetInt(L::kID), 5) << "the line set's own values load";
    EXPECT_EQ(target->GetParamBlock(L::kBasicBlock), basic) << "its blocks stay its own";
    // Every brush reference must hold a brush with a detail after the read, including where a part
    // was left out.
    for (int ref = L::kBrushRef; ref < L::kNumRefs; ++ref) {
      Kvo3Brush* now = static_cast<Kvo3Brush*>(target->GetReference(ref));
      ASSERT_NE(now, nullptr);
      // A keptSlot of -1 matches no reference, so in those cases every slot gets a new brush.
      if (ref == c.keptSlot)
        EXPECT_EQ(now, before[static_cast<size_t>(ref - L::kBrushRef)]);
      else
        EXPECT_NE(now, before[static_cast<size_t>(ref - L::kBrushRef)]) << "reference " << ref;
      EXPECT_NE(now->GetBrushDetail(), nullptr) << "reference " << ref;
    }
    // The brush of side 0, slot 0 loads in every case, so a bad instance does not spoil the
    // others.
    EXPECT_STREQ(target->GetBrush(0, 0)->GetName().data(), "Thick");
  }
}

TEST_F(LineSettingsTest, InstancesTheHostCannotCreateStayEmptyAndTheirSlotsKeepTheirBrushes) {
  const std::string text = Text(Customized());
  Kvo3Lineset* target = NewLineset();
  const std::vector<Kvo3Brush*> before = Brushes(target);
  LineSettingsResult r;
  {
    // The host knows no brush class while the file is read.
    struct Unregistered {
      // The destructor registers the class again at the end of the block, before the checks below
      // run.
      Unregistered() { EXPECT_TRUE(TestClassDirectory().Unregister(theKvo3BrushDesc.get())); }
      ~Unregistered() { TestClassDirectory().Register(theKvo3BrushDesc.get()); }
    } noBrushes;
    r = ReadText(target, text);
  }

  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(Joined(r.skipped).find("[Instance1] could not be created; left empty"), std::string::npos)
      << Joined(r.skipped);
  // Every brush instance failed, so every slot keeps the target's own brush.
  EXPECT_EQ(Brushes(target), before);
  EXPECT_EQ(target->GetParamBlock(L::kBasicBlock)->GetInt(L::kID), 5);
}

TEST_F(LineSettingsTest, LoadingThroughTheParameterIsOneUndoStepWithTheEditorsClosedFirst) {
  Kvo3Lineset* source = Customized();
  const std::string path = Path("a.kv3");
  // Setting kSave writes the file through the line-set accessor, and its outcome is read from
  // LastResult.
  source->GetParamBlock(L::kBasicBlock)->SetValue(L::kSave, 0, path.c_str());
  ASSERT_TRUE(theLineSetAccessor->LastResult().ok) << theLineSetAccessor->LastResult().error;

  Kvo3Lineset* target = NewLineset();
  const std::string before = Text(target);
  const std::vector<Kvo3Brush*> brushes = Brushes(target);
  const int steps = theHold.NumUndoSteps();
  // Installed before the load, so the closing of the target's editors is recorded.
  RecordingEditors editors;
  // Setting kLoad reads the file into target through the accessor.
  target->GetParamBlock(L::kBasicBlock)->SetValue(L::kLoad, 0, path.c_str());

  ASSERT_TRUE(theLineSetAccessor->LastResult().ok) << theLineSetAccessor->LastResult().error;
  EXPECT_EQ(FirstDifference(Text(target), Bytes(path)), "");
  EXPECT_EQ(editors.closed, std::vector<ReferenceTarget*>{target});
  EXPECT_TRUE(editors.holding) << "the read runs inside the undo step";
  EXPECT_FALSE(editors.recording) << "with the macro recorder off";
  EXPECT_TRUE(macroRecorder->Enabled()) << "and on again afterwards";
  EXPECT_STREQ(target->GetParamBlock(L::kBasicBlock)->GetStr(L::kLoad), path.c_str());
  // Exactly one new step, labelled the same as the one ReadText makes.
  ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_STREQ(theHold.UndoLabel(0).data(), "Param Change");

  ASSERT_TRUE(theHold.Undo());
  // Undo must bring back both the values and the very same brush objects the target had before.
  EXPECT_EQ(FirstDifference(Text(target), before), "");
  EXPECT_EQ(Brushes(target), brushes);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(FirstDifference(Text(target), Bytes(path)), "");
}

// Watches one parameter block as its dependents do: the parameter of each change it is told of.
class BlockWatcher : public ReferenceMaker {
 public:
  // Takes the block as reference 0; ReplaceReference stores it through SetReference.
  explicit BlockWatcher(IParamBlock2* block) { ReplaceReference(0, block); }
  // Releases the reference to the block before the watcher goes away.
  ~BlockWatcher() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block_ : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage m, BOOL) override {
    // Only change messages count, and for each one the block's last notified parameter is kept;
    // the test below takes -1 as a change of the block as a whole.
    if (m == REFMSG_CHANGE) heard.push_back(block_->LastNotifyParamID());
    return REF_SUCCEED;
  }
  // The number of heard changes that name id.
  int Heard(ParamID id) const { return static_cast<int>(std::count(heard.begin(), heard.end(), id)); }
  std::vector<ParamID> heard;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    // Any other index is ignored, since NumRefs is 1.
    if (i == 0) block_ = static_cast<IParamBlock2*>(t);
  }

 private:
  IParamBlock2* block_ = nullptr;
};

// The line set's own values are told to its watchers one by one, by the read and by its undo; undo and redo go
// back and forth between the line set as it was and as read, redo with the very brushes the read made.
TEST_F(LineSettingsTest, UndoRedoAndWatchersOfTheLineSetSeeTheReadValueByValue) {
  const std::string text = Text(Customized());
  Kvo3Lineset* target = NewLineset();
  const std::string before = Text(target);
  const std::vector<Kvo3Brush*> oldBrushes = Brushes(target);
  // The visible-edge block holds kEdgeNormalMin, the only value there that Customized changes.
  BlockWatcher watcher(target->GetParamBlock(L::kEdgeVisibleBlock));
  ASSERT_TRUE(ReadText(target, text).ok);
  EXPECT_EQ(watcher.Heard(L::kEdgeNormalMin), 1);
  EXPECT_EQ(watcher.Heard(-1), 0) << "told of each value, not of the block as a whole";
  EXPECT_FLOAT_EQ(target->GetParamBlock(L::kEdgeVisibleBlock)->GetFloat(L::kEdgeNormalMin), 30.5f);
  const std::vector<Kvo3Brush*> newBrushes = Brushes(target);
  // Two rounds show that undo and redo can repeat; redo must bring back the brushes the read made,
  // not copies of them.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    watcher.heard.clear();
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(FirstDifference(Text(target), before), "");
    EXPECT_EQ(Brushes(target), oldBrushes);
    EXPECT_EQ(watcher.Heard(L::kEdgeNormalMin), 1) << "undo tells the watcher";
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(FirstDifference(Text(target), text), "");
    EXPECT_EQ(Brushes(target), newBrushes);
  }
}

TEST_F(LineSettingsTest, ValuesThatCannotBeReadAndSectionsCutOffAreLeftOutAndListed) {
  const std::string good = Text(Customized());
  // Instance 1 is the brush "Thick"; the last instance, 41, a brush detail with six blocks and two curves.
  const std::string lastBlock = "[Instance41 PB3]\r\n";
  ASSERT_NE(good.find(lastBlock), std::string::npos);
  // Everything after this cut is gone, so the rest of PB3 lacks keys, and PB4, PB5 and both curves
  // are listed as missing.
  const std::string cutOff = good.substr(0, good.find(lastBlock) + lastBlock.size() + 6);  // within its first key
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> listed;
    float thickSize;  // the brush's size after the read
  } kCases[] = {
      {"a number that is no number", Replaced(good, "size = 3.500000", "size = banana"),
       {"[Instance1 PB0] size = banana cannot be read; the value was left as it was"}, 1.0f},
      {"a colour that is no colour", Replaced(good, "color = 0.250000 0.500000 0.750000", "color = 0.25 teal"),
       {"[Instance1 PB0] color = 0.25 teal cannot be read; the value was left as it was"}, 3.5f},
      {"a key without its value", Replaced(good, "size = 3.500000", "size ="),
       {"[Instance1 PB0] lacks size; those values were left as they were"}, 1.0f},
      {"a file cut off",
       cutOff,
       {"[Instance41 PB3] lacks ", "[Instance41 PB4] is missing; its values were left as they were",
        "[Instance41 PB5] is missing", "[Instance41 CC0] is missing; the curve keeps its points",
        "[Instance41 CC1] is missing"},
       3.5f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Kvo3Lineset* target = NewLineset();
    const LineSettingsResult r = ReadText(target, c.text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.skipped.size(), c.listed.size()) << Joined(r.skipped);
    // Each listed entry is compared as a prefix and in order, and the number of entries must match
    // too.
    for (size_t i = 0; i < c.listed.size(); ++i) EXPECT_EQ(r.skipped[i].rfind(c.listed[i], 0), 0u) << r.skipped[i];
    EXPECT_EQ(target->GetParamBlock(L::kBasicBlock)->GetInt(L::kID), 5) << "the rest loads";
    // Where size cannot be read, the new target's 1.0 stays; otherwise the file's 3.5 arrives.
    EXPECT_EQ(target->GetBrush(0, 0)->GetParamBlock(0)->GetFloat(Kvo3Brush::kSize), c.thickSize);
  }
  // A whole file lists nothing.
  const LineSettingsResult whole = ReadText(NewLineset(), good);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(Joined(whole.skipped), "");
}

TEST_F(LineSettingsTest, TheUserIsToldOfFailuresAndLeftOutPartsInAMessageBoxOrInQuietModeInTheLog) {
  Kvo3Lineset* s = NewLineset();
  IParamBlock2* basic = s->GetParamBlock(L::kBasicBlock);
  const std::string partial = Path("partial.kv3");
  // SubInstance11 = 99 lies outside 0..44 of a new line set's 45 instances, so the file loads with
  // one part left out.
  WriteBytes(partial, Replaced(Text(s), "SubInstance11 = 3", "SubInstance11 = 99"));
  const struct {
    const char* name;
    ParamID id;
    std::string path;
    bool ok;
    const char* told;
  } kCases[] = {
      {"missing file", L::kLoad, Path("missing.kv3"), false,
       "Line settings were not loaded from \"PATH\": it cannot be opened: No such file or directory."},
      {"folder missing", L::kSave, Path("no/such/folder.kv3"), false, "Line settings were not saved to \"PATH\": "},
      {"parts left out", L::kLoad, partial, true,
       "Line settings were loaded from \"PATH\" without these parts:\n- [Instance0] SubInstance11 = 99 is outside "
       "0..44; left out"},
  };
  // Every case runs once with quiet mode off and then once with it on.
  for (bool quiet : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (quiet ? " (quiet)" : ""));
      Core().SetQuietMode(quiet);
      ClearMessageBoxLog();
      GetHostLog().Clear();
      basic->SetValue(c.id, 0, c.path.c_str());
      EXPECT_EQ(theLineSetAccessor->LastResult().ok, c.ok);
      std::string told = c.told;
      // PATH in the expected text stands for the case's path and is replaced by it.
      told.replace(told.find("PATH"), 4, c.path);
      if (quiet) {
        // No one could answer a message box: the host's log has it, an error or a warning.
        EXPECT_TRUE(MessageBoxLog().empty());
        const std::vector<LogEntry> logged = GetHostLog().Entries();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].text.rfind(told, 0), 0u) << logged[0].text;
        EXPECT_EQ(logged[0].source, "Korvo 3");
        // A read that loaded with parts left out is a warning; a failure is an error.
        EXPECT_EQ(logged[0].level, c.ok ? LogLevel::Warning : LogLevel::Error);
        continue;
      }
      EXPECT_TRUE(GetHostLog().Entries().empty());
      ASSERT_EQ(MessageBoxLog().size(), 1u);
      EXPECT_EQ(MessageBoxLog()[0].text.rfind(told, 0), 0u) << MessageBoxLog()[0].text;
      // Outside quiet mode, the message box is the only place the user is told.
      EXPECT_EQ(MessageBoxLog()[0].caption, "Korvo 3");
    }
  }
  GetHostLog().Clear();
  Core().SetQuietMode(false);
  ClearMessageBoxLog();
  // An empty name is given outside quiet mode and must show nothing.
  basic->SetValue(L::kLoad, 0, "");
  EXPECT_TRUE(MessageBoxLog().empty()) << "an empty name reads nothing";
}

TEST_F(LineSettingsTest, AWriteThatFailsReportsWhyAndLeavesTheOldFile) {
  // A name that fits the file system while the temporary name beside it does not.
  const std::string longName = Path(std::string(250, 'k') + ".kv3");
  const struct {
    const char* name;
    std::string path;
    const char* why;
  } kCases[] = {
      {"no such folder", Path("gone/x.kv3"), "cannot create a file beside"},
      {"no room for the temporary name", longName, "cannot create a file beside"},
      {"a folder in the way", Path("folder.kv3"), "cannot replace"},
  };
  // A folder under the target file's name gives the final replace something it cannot replace.
  std::filesystem::create_directory(Path("folder.kv3"));
  const std::string old = "[Params]\r\nNumInstance = 1\r\n[Instance0]\r\n";
  // The old file under the long name must stay byte for byte after the failed write.
  WriteBytes(longName, old);
  Kvo3Lineset* s = NewLineset();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const LineSettingsResult r = WriteLineSettingsFile(s, c.path.c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
  }
  EXPECT_EQ(FirstDifference(Bytes(longName), old), "");
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder.kv3")));
  int files = 0;
  // Only the long name's old file may remain in the folder; the folder named folder.kv3 is not a
  // regular file.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

// A value the file cannot hold as it is (a line break in a name) would come back from the file without it: the write
// fails, says which object's value it is, and leaves the previous file as it was.
TEST_F(LineSettingsTest, AValueTheFileCannotHoldFailsTheWriteAndKeepsTheOldFile) {
  auto* lamp = new INode;
  // The CR in the node's name makes the third case fail.
  lamp->SetName("Lamp\r2");
  Core().GetRootNode()->AttachChild(lamp);
  const struct {
    const char* name;
    void (*spoil)(Kvo3Lineset*, INode*);
    const char* why;
  } kCases[] = {
      {"a brush name with CR", [](Kvo3Lineset* s, INode*) { s->GetBrush(1, 4)->SetName("Thin\rline"); },
       "a brush's name \"Thin\\rline\" holds a line break"},
      {"a detail name with LF",
       [](Kvo3Lineset* s, INode*) { s->GetBrush(0, 2)->GetBrushDetail()->SetName("Tip\nround"); },
       "a brush detail's name \"Tip\\nround\" holds a line break"},
      {"a node name with CR",
       [](Kvo3Lineset* s, INode* node) {
         s->GetParamBlock(L::kDampInvisibleBlock)->SetValue(L::kZScaleObjectNode, 0, node);
       },
       "the line set's zScaleObjectNodeInvisible \"Lamp\\r2\" holds a line break"},
  };
  const std::string path = Path("kept.kv3");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Kvo3Lineset* s = Customized();
    // Each case first writes a good file, then spoils s; both the in-memory write and the file
    // write must fail with the same reason.
    ASSERT_TRUE(WriteLineSettingsFile(s, path.c_str()).ok);
    const std::string old = Bytes(path);
    c.spoil(s, lamp);
    MemIniHandler ini;
    std::string why;
    // The in-memory write reports the reason through its out argument.
    EXPECT_FALSE(WriteLineSettings(s, ini, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    const LineSettingsResult r = WriteLineSettingsFile(s, path.c_str());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, why);
    EXPECT_EQ(FirstDifference(Bytes(path), old), "");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
  }
  Core().DeleteNode(lamp, FALSE);
}

// The fuzz target's check that a line set is as new compares the entries it writes with those listed once.
TEST_F(LineSettingsTest, TheFuzzTargetsListOfWrittenEntriesSeesEveryChange) {
  Kvo3Lineset* s = NewLineset();
  // Lists the entries s writes now; WrittenBy compares the entries another line set writes with
  // that list.
  kv3fuzz::WrittenEntries listed(s);
  EXPECT_TRUE(listed.WrittenBy(s));
  EXPECT_TRUE(listed.WrittenBy(NewLineset())) << "any new line set";
  IParamBlock2* edges = s->GetParamBlock(L::kEdgeVisibleBlock);
  const float min = edges->GetFloat(L::kEdgeNormalMin);
  edges->SetValue(L::kEdgeNormalMin, 0, min + 1.0f);
  EXPECT_FALSE(listed.WrittenBy(s)) << "a value";
  edges->SetValue(L::kEdgeNormalMin, 0, min);
  EXPECT_TRUE(listed.WrittenBy(s));
  const std::string name = s->GetBrush(1, 3)->GetName().data();
  s->GetBrush(1, 3)->SetName((name + "x").c_str());
  EXPECT_FALSE(listed.WrittenBy(s)) << "a name";
  s->GetBrush(1, 3)->SetName(name.c_str());
  Kvo3Brush* shared = s->GetBrush(0, 0);
  Kvo3Brush* own = s->GetBrush(0, 1);
  // Holds the brush while no slot references it, so it is still there to be put back.
  ReferenceHolder keep;  // while no slot holds it
  keep.SetSingle(own);
  s->SetBrush(0, 1, shared);
  EXPECT_FALSE(listed.WrittenBy(s)) << "fewer entries: a brush less";
  s->SetBrush(0, 1, own);
  EXPECT_TRUE(listed.WrittenBy(s));
}

// The reader's fuzz seeds, and every input its fuzz target ever broke a promise with, replayed through its checks.
TEST_F(LineSettingsTest, FuzzSeedsAndRegressionInputs) {
  std::vector<std::filesystem::path> inputs;
  for (const char* folder : {"/fuzz/seeds/kv3_reader", "/fuzz/regressions/kv3_reader"}) {
    const std::filesystem::path dir = std::string(KORVO3_SOURCE_DIR) + folder;
    // A missing folder is skipped, but at least three inputs must be found across both folders.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) inputs.push_back(e.path());
  }
  // Sorted, so the inputs run in the same order on every run.
  std::sort(inputs.begin(), inputs.end());
  EXPECT_GE(inputs.size(), 3u);
  LineSettingsFuzzTarget target;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string bytes = Bytes(input.string());
    // Run applies the fuzz target's checks to each input's bytes.
    target.Run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

}  // namespace
}  // namespace linestest
