// The file output's rollouts in the render-effects panel: the file-type combo and the "Destination" group with
// "Files..." (the save dialog's filter, buffer and flags; a name longer than the buffer), "Clear", none of them an
// undo step; the line switches bound to their block; and a render of the demo scene before and after a change made
// through the rollout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdlib.h>
#include <string>

#include <nlohmann/json.hpp>

#include "host/win/ComboBox.h"
#include "host/win/CommDlg.h"
#include "host/win/Dialog.h"
#include "host/win/UserInput.h"
#include "lineui/fileout/FileOutDlgProc.h"
#include "lineui/fileout/Kvo3Fileout.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"
#include "tests/lineui/OutputRolloutFixture.h"

namespace {

namespace fs = std::filesystem;
using F = Kvo3Fileout;
using outputtest::Core;

// Yields an empty string when the file is missing, because the stream then reads nothing.
std::string ReadWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of the case's own, removed with it.
struct ScratchFolder {
  // mkdtemp fills in the X's in place. On failure path stays empty, which the render test checks
  // before using it.
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvo3-fileout-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  // The error_code overload keeps removal failures from throwing in a destructor.
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

// Reads the control that shows the file name; names longer than the 1023-character buffer come
// back cut.
std::string Label(HWND dialog) {
  char text[1024] = "";
  GetDlgItemTextA(dialog, IDC_FILEOUT_NAME, text, sizeof text);
  return text;
}

class FileOutRolloutTest : public outputtest::OutputRolloutFixture {
 protected:
  // The dialog log is cleared per test, so each test sees only its own save-dialog requests.
  void SetUp() override {
    OutputRolloutFixture::SetUp();
    ClearFileDialogLog();
  }
  void TearDown() override {
    // The scripted user is reset so a later test cannot receive this test's answer.
    SetFileDialogUser(nullptr);
    OutputRolloutFixture::TearDown();
  }
  F* NewEffect() { return Keep(Make<F>(theKvo3FileoutDesc)); }
  static IParamBlock2* File(F* fx) { return fx->GetParamBlock(F::kKorvo3FileoutBlock); }
  static std::string Name(F* fx) {
    // GetStr may give null when no name is set; that is mapped to an empty string.
    const char* s = File(fx)->GetStr(F::kFileName, 0);
    return s ? s : "";
  }
  static HWND Dialog(F* fx) { return File(fx)->GetMap()->GetHWnd(); }
  // The user answers the next save dialog with path (nothing: cancel).
  static void Answer(std::optional<std::string> path) {
    // The answer is captured by value, and every later dialog gets it until Answer is called
    // again.
    SetFileDialogUser([path](const FileDialogRequest&) { return path; });
  }
};

// The combo has two types and item 1 is plain EPS. A new effect selects item 0 and has no name,
// which the label shows as "None Available".
TEST_F(FileOutRolloutTest, TheEffectShowsItsTwoRolloutsWithTypeAndNoFileYet) {
  F* fx = NewEffect();
  ShowEffect(fx);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Korvo 3 File Output", "Korvo 3 Line Output Settings"}));
  HWND combo = GetDlgItem(Dialog(fx), IDC_FILEOUT_TYPE);
  ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
  char text[64] = "";
  SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Encapsulated Post Script (*.eps)");
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Label(Dialog(fx)), "None Available");
  SavePicture(Picture(), "fileout-rollouts.png");

  // A name set by a script shows at once.
  File(fx)->SetValue(F::kFileName, 0, "/tmp/frames/lines.ai");
  // Messages are pumped so the rollout can process the block's change before the label is read.
  PumpMessages();
  EXPECT_EQ(Label(Dialog(fx)), "/tmp/frames/lines.ai");
  SavePicture(Picture(), "fileout-rollouts-named.png");
}

TEST_F(FileOutRolloutTest, TheFilterIsTwoPairsOfNulTerminatedTextsEndingInASecondNul) {
  using namespace std::string_literals;
  // The "s" suffix keeps the embedded NULs; a plain literal would stop at the first one.
  EXPECT_EQ(FileOutFilter(F::kFileTypeAI8), "Adobe Illustrator 8 EPS (*.eps)\0*.eps\0All Files (*.*)\0*.*\0\0"s);
  EXPECT_EQ(FileOutFilter(F::kFileTypeEPS), "Encapsulated Post Script (*.eps)\0*.eps\0All Files (*.*)\0*.*\0\0"s);
}

TEST_F(FileOutRolloutTest, FilesAsksWithTheTypesFilterAndSetsTheChosenNameWithoutAnUndoStep) {
  F* fx = NewEffect();
  File(fx)->SetValue(F::kFileType, 0, F::kFileTypeEPS);
  File(fx)->SetValue(F::kFileName, 0, "/tmp/old/frame.eps");
  ShowEffect(fx);
  // Steps are counted before the click, and comparing afterwards shows the name change added no
  // undo step.
  const int steps = Steps();
  Answer("/tmp/new/lines");  // typed without extension
  ASSERT_TRUE(UserClickDlgItem(Dialog(fx), IDC_FILEOUT_FILES));
  EXPECT_EQ(Name(fx), "/tmp/new/lines.eps") << "the default extension completes the name";
  EXPECT_EQ(Label(Dialog(fx)), "/tmp/new/lines.eps");
  EXPECT_EQ(Steps(), steps);

  const std::vector<FileDialogRequest> log = FileDialogLog();
  ASSERT_EQ(log.size(), 1u);
  const FileDialogRequest& r = log[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.owner, Dialog(fx));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(r.filters, (Pairs{{"Encapsulated Post Script (*.eps)", "*.eps"}, {"All Files (*.*)", "*.*"}}));
  // The dialog is seeded with the current name, and the default extension "eps" is what completes
  // "/tmp/new/lines".
  EXPECT_EQ(r.initialFile, "/tmp/old/frame.eps");
  EXPECT_EQ(r.defaultExtension, "eps");
  EXPECT_NE(r.flags & OFN_OVERWRITEPROMPT, 0u);

  // Cancel keeps the name.
  Answer(std::nullopt);
  ASSERT_TRUE(UserClickDlgItem(Dialog(fx), IDC_FILEOUT_FILES));
  EXPECT_EQ(Name(fx), "/tmp/new/lines.eps");
  EXPECT_EQ(Label(Dialog(fx)), "/tmp/new/lines.eps");
}

TEST_F(FileOutRolloutTest, ClearAndTheTypeComboChangeTheBlockWithoutUndoSteps) {
  F* fx = NewEffect();
  File(fx)->SetValue(F::kFileName, 0, "/tmp/lines.ai");
  ShowEffect(fx);
  const int steps = Steps();
  ASSERT_TRUE(UserClickDlgItem(Dialog(fx), IDC_FILEOUT_CLEAR));
  EXPECT_EQ(Name(fx), "");
  EXPECT_EQ(Label(Dialog(fx)), "None Available");
  ASSERT_TRUE(UserChooseComboItem(GetDlgItem(Dialog(fx), IDC_FILEOUT_TYPE), 1));
  EXPECT_EQ(File(fx)->GetInt(F::kFileType, 0), F::kFileTypeEPS);
  EXPECT_EQ(Steps(), steps);
  // The next save dialog offers the new type.
  Answer(std::nullopt);
  ASSERT_TRUE(UserClickDlgItem(Dialog(fx), IDC_FILEOUT_FILES));
  ASSERT_EQ(FileDialogLog().size(), 1u);
  EXPECT_EQ(FileDialogLog()[0].filters.at(0).first, "Encapsulated Post Script (*.eps)");
  EXPECT_EQ(FileDialogLog()[0].initialFile, "");
  // A script's type follows into the combo.
  File(fx)->SetValue(F::kFileType, 0, F::kFileTypeAI8);
  PumpMessages();
  EXPECT_EQ(SendDlgItemMessageA(Dialog(fx), IDC_FILEOUT_TYPE, CB_GETCURSEL, 0, 0), 0);
}

// The cases show the dialog's name buffer takes 259 characters plus the terminating NUL. A longer
// name is offered only as its own file name, when that fits. Otherwise the dialog opens empty.
// Cancelling leaves the stored name as it was.
TEST_F(FileOutRolloutTest, ANameLongerThanTheDialogsBufferNeitherOverrunsItNorReachesTheDialogCut) {
  const std::string folder300 = "/" + std::string(290, 'd');
  struct Case {
    std::string current;
    std::string offered;
  };
  const Case cases[] = {
      {"/" + std::string(258, 'a'), "/" + std::string(258, 'a')},  // 259 characters: fits
      {folder300 + "/lines.eps", "lines.eps"},                      // the file's own name
      {std::string(300, 'n'), ""},                                  // nothing of it fits
      {folder300 + "/" + std::string(260, 'x'), ""},
  };
  F* fx = NewEffect();
  ShowEffect(fx);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current.size());
    ClearFileDialogLog();
    File(fx)->SetValue(F::kFileName, 0, c.current.c_str());
    Answer(std::nullopt);
    ASSERT_TRUE(UserClickDlgItem(Dialog(fx), IDC_FILEOUT_FILES));
    ASSERT_EQ(FileDialogLog().size(), 1u);
    EXPECT_EQ(FileDialogLog()[0].initialFile, c.offered);
    EXPECT_EQ(Name(fx), c.current) << "a cancelled dialog leaves the name";
  }
  // A chosen path that does not fit the buffer fails in the dialog and changes nothing.
  File(fx)->SetValue(F::kFileName, 0, "/tmp/kept.eps");
  Answer(folder300 + "/long.eps");
  ASSERT_TRUE(UserClickDlgItem(Dialog(fx), IDC_FILEOUT_FILES));
  // A chosen path longer than the buffer makes the dialog report FNERR_BUFFERTOOSMALL, and the
  // stored name stays unchanged.
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(Name(fx), "/tmp/kept.eps");
}

TEST_F(FileOutRolloutTest, TheLineSwitchesAreBoundToTheirBlock) {
  F* fx = NewEffect();
  ShowEffect(fx);
  IParamBlock2* line = fx->GetParamBlock(F::kKorvo3FileoutLineBlock);
  HWND dialog = line->GetMap()->GetHWnd();
  EXPECT_EQ(GetDlgItem(dialog, IDC_LINEOUT_EX_LINE), nullptr) << "extended lines have no check box";
  const int steps = Steps();
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_LINEOUT_HIDDEN));
  // IDC_LINEOUT_LINESET_ID1 + 2 is the box for index 2 of kLinesetID. Index 1 still reads 1,
  // showing only the clicked entry changed.
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_LINEOUT_LINESET_ID1 + 2));
  EXPECT_EQ(line->GetInt(F::kHiddenLineEnable, 0), 0);
  EXPECT_EQ(line->GetInt(F::kLinesetID, 0, 2), 0);
  EXPECT_EQ(line->GetInt(F::kLinesetID, 0, 1), 1);
  // Unlike Clear and the type combo, each of these clicks adds one undo step.
  EXPECT_EQ(Steps(), steps + 2) << "the switches are the host's bound check boxes, one step each";
}

// The demo scene, one frame at 160 x 120, with only its Illustrator output.
std::string FileoutScene() {
  // The scene is cut to one 160 x 120 frame with one sample. The entry at index 2 of "effects" is
  // dropped before the scene is returned as text.
  std::ifstream in(fs::path(KORVO3_SOURCE_DIR) / "scenes" / "lines-fileout.json");
  nlohmann::json doc = nlohmann::json::parse(in);
  doc["render"]["width"] = 160;
  doc["render"]["height"] = 120;
  doc["render"]["samples"] = 1;
  doc["render"]["frames"] = {0, 0};
  doc["effects"].erase(2);
  return doc.dump();
}

TEST_F(FileOutRolloutTest, ARenderWritesWhatTheRolloutChose) {
  ScratchFolder dir;
  ASSERT_FALSE(dir.path.empty());
  // Renders write into the scratch folder, so the file lines.ai is found there.
  outputFolder = dir.path.string();
  LoadScene(FileoutScene());
  F* fx = SceneObject<F>();
  ASSERT_NE(fx, nullptr);
  const fs::path file = dir.path / "lines.ai";

  Render();
  const std::string before = ReadWholeFile(file);
  EXPECT_NE(before.find("%AI5_BeginLayer"), std::string::npos) << "an Illustrator file has a layer per line set";
  EXPECT_NE(before.find("(Shapes) Ln"), std::string::npos);

  ShowEffect(fx);
  // The type value is passed as the combo index. This relies on the two matching, as the Clear
  // test shows item 1 giving kFileTypeEPS. The file name is unchanged, so the EPS output
  // overwrites lines.ai.
  ASSERT_TRUE(UserChooseComboItem(GetDlgItem(Dialog(fx), IDC_FILEOUT_TYPE), F::kFileTypeEPS));
  Render();
  const std::string after = ReadWholeFile(file);
  EXPECT_EQ(after.find("%AI5_BeginLayer"), std::string::npos) << "a plain EPS file has no layers";
  int linetos = 0;
  // Counts lineto lines. More than 20 shows the line drawing itself reached the file, beyond the
  // few linetos of the page clip.
  for (std::size_t at = after.find(" l\r\n"); at != std::string::npos; at = after.find(" l\r\n", at + 1)) ++linetos;
  EXPECT_GT(linetos, 20) << "it still holds the lines, not only the page's clip";

  // Cleared: the next render writes no file.
  fs::remove(file);
  ASSERT_TRUE(UserClickDlgItem(Dialog(fx), IDC_FILEOUT_CLEAR));
  Render();
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
