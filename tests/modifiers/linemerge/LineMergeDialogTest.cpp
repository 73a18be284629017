// The line-merge question as the user sees and answers it: dialog 151 shown during a real merge, answered by a
// scripted user through its controls.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/win/ComboBox.h"
#include "host/win/Dialog.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"
#include "tests/modifiers/linemerge/LineMergeFixture.h"

namespace linemergetest {
namespace {

// What one dialog showed when it opened.
struct Shown {
  std::string caption;
  std::string name;
  std::vector<std::string> rows;  // of the target combo
  int way = -1;                   // the ticked radio
  bool intoEnabled = false, targetEnabled = false, sameNameEnabled = false, restEnabled = false;
  bool materialsEnabled = false, objectsEnabled = false;
  bool sameName = false, rest = false, materials = false, objects = false;
};

// Reads up to 199 characters of the window's text; longer text is cut.
std::string Text(HWND w) {
  char text[200] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

Shown Look(HWND d) {
  Shown s;
  s.caption = Text(d);
  s.name = Text(GetDlgItem(d, IDC_LINE_MERGE_NAME));
  HWND combo = GetDlgItem(d, IDC_LINE_MERGE_TARGET);
  // Rows are read in combo order, so rows[0] is the row a click value of -1 chooses.
  for (int i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
    char row[100] = "";
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
    s.rows.push_back(row);
  }
  const int radios[] = {IDC_LINE_MERGE_NEW, IDC_LINE_MERGE_INTO, IDC_LINE_MERGE_NOT};
  // way is the index of the ticked radio among new, into and not merged, 0 to 2; it stays -1 if
  // none is ticked, and if several are, the last wins.
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(d, radios[i])) s.way = i;
  s.intoEnabled = IsWindowEnabled(GetDlgItem(d, IDC_LINE_MERGE_INTO));
  s.targetEnabled = IsWindowEnabled(combo);
  s.sameNameEnabled = IsWindowEnabled(GetDlgItem(d, IDC_LINE_MERGE_SAME_NAME));
  s.restEnabled = IsWindowEnabled(GetDlgItem(d, IDC_LINE_MERGE_REST));
  s.materialsEnabled = IsWindowEnabled(GetDlgItem(d, IDC_LINE_MERGE_MATERIALS));
  s.objectsEnabled = IsWindowEnabled(GetDlgItem(d, IDC_LINE_MERGE_OBJECTS));
  s.sameName = IsDlgButtonChecked(d, IDC_LINE_MERGE_SAME_NAME);
  s.rest = IsDlgButtonChecked(d, IDC_LINE_MERGE_REST);
  s.materials = IsDlgButtonChecked(d, IDC_LINE_MERGE_MATERIALS);
  s.objects = IsDlgButtonChecked(d, IDC_LINE_MERGE_OBJECTS);
  return s;
}

// A user's answer: control ids clicked in order (a negative number -i chooses combo row i - 1), then OK; an empty
// answer closes the dialog with its close box.
using Clicks = std::vector<int>;

class LineMergeDialogTest : public LineMergeFixture {
 protected:
  void TearDown() override {
    // The dialog user is cleared before the fixture tears down, since the lambda it was given
    // captures this fixture and its vectors.
    SetDialogUser(nullptr);
    LineMergeFixture::TearDown();
  }
  // Answers the dialogs in turn (the last answer again once they run out), recording what each showed.
  void Script(std::vector<Clicks> answers, const char* picture = nullptr) {
    // Answers are captured by value, so the list passed in need not outlive the call that sets the
    // user.
    SetDialogUser([this, answers, picture](const ModalDialog& m) {
      ASSERT_EQ(m.templateId, IDD_LINE_MERGE);
      seen.push_back(Look(m.dialog));
      if (picture && seen.size() == 1) SavePicture(CaptureWindow(m.dialog), picture);
      // seen already includes this dialog, so with two answers dialogs 1, 2 and 3 use answers 0, 1
      // and 1.
      const Clicks& a = answers[std::min(seen.size(), answers.size()) - 1];
      // A closed dialog records no afterClicks and is never OK'd.
      if (a.empty()) return UserCloseWindow(m.dialog);
      for (int id : a) {
        if (id < 0)
          EXPECT_TRUE(UserChooseComboItem(GetDlgItem(m.dialog, IDC_LINE_MERGE_TARGET), -id - 1));
        else
          EXPECT_TRUE(UserClickDlgItem(m.dialog, id)) << "control " << id;
      }
      // Recorded after the clicks but before OK, which is how tests see what a click enabled or
      // disabled.
      afterClicks.push_back(Look(m.dialog));
      EXPECT_TRUE(UserClickDlgItem(m.dialog, IDOK));
    });
  }
  std::vector<Shown> seen, afterClicks;
};

TEST_F(LineMergeDialogTest, EachAnswerThroughTheControlsMergesAsChosen) {
  struct Case {
    const char* name;
    Clicks clicks;
    const char* targetFirstSet;
    std::vector<std::string> lines;
    const char* nodes;
  };
  // Each click list gives the same line sets as the matching choices in the non-dialog tests:
  // objects swaps the merged Box for the scene's, materials swaps Red, and by name joins only sets
  // whose names match exactly, so "set1" leaves the merged Set1 as a set of its own.
  const Case cases[] = {
      {"new line", {IDC_LINE_MERGE_NEW}, "Set1",
       {"Set1[Cone|] Other[Box|Red]", "Set1[Box*|Red*] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"new line, scene objects", {IDC_LINE_MERGE_OBJECTS}, "Set1",
       {"Set1[Cone|] Other[Box|Red]", "Set1[Box|Red*] Set2[Ball*|Blue*]"}, "Box Cone Ball*"},
      {"new line, scene materials", {IDC_LINE_MERGE_MATERIALS}, "Set1",
       {"Set1[Cone|] Other[Box|Red]", "Set1[Box*|Red] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"into the line", {IDC_LINE_MERGE_INTO, -1}, "Set1",
       {"Set1[Cone|] Other[Box|Red] Set1[Box*|Red*] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"into the line by name", {IDC_LINE_MERGE_INTO, -1, IDC_LINE_MERGE_SAME_NAME}, "Set1",
       {"Set1[Cone,Box*|Red*] Other[Box|Red] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"names differ in case", {IDC_LINE_MERGE_INTO, -1, IDC_LINE_MERGE_SAME_NAME}, "set1",
       {"set1[Cone|] Other[Box|Red] Set1[Box*|Red*] Set2[Ball*|Blue*]"}, "Box Cone Box* Ball*"},
      {"into the line by name, scene objects and materials",
       {IDC_LINE_MERGE_INTO, -1, IDC_LINE_MERGE_SAME_NAME, IDC_LINE_MERGE_MATERIALS, IDC_LINE_MERGE_OBJECTS}, "Set1",
       {"Set1[Cone,Box|Red] Other[|] Set2[Ball*|Blue*]"}, "Box Cone Ball*"},
      {"not merged", {IDC_LINE_MERGE_NOT}, "Set1", {"Set1[Cone|] Other[Box|Red]"}, "Box Cone Box* Ball*"},
  };
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    Load(TargetScene(c.targetFirstSet));
    // Only the plain new-line case saves a picture, showing the dialog as it first opens.
    Script({c.clicks}, c.clicks.size() == 1 && c.clicks[0] == IDC_LINE_MERGE_NEW ? "line-merge-dialog.png" : nullptr);
    Merge(file);
    ASSERT_EQ(seen.size(), 1u);
    // The file holds one line, so the caption counts 1 of 1.
    EXPECT_EQ(seen[0].caption, "Korvo 3 Line Merge ( 1 / 1 )");
    EXPECT_EQ(seen[0].name, "Korvo 3 Line");
    EXPECT_EQ(seen[0].rows, std::vector<std::string>{"Korvo 3 Line"});
    EXPECT_EQ(seen[0].way, 0);
    EXPECT_FALSE(seen[0].restEnabled) << "a single line";
    EXPECT_FALSE(seen[0].targetEnabled || seen[0].sameNameEnabled) << "only with way 1";
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Nodes(), c.nodes);
    // Reset clears the merged objects between cases.
    Core().GetScene().Reset();
  }
}

TEST_F(LineMergeDialogTest, TheWayEnablesTheTargetAndTheSceneChoices) {
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  // Clicking "into" alone enables the target combo, the same-name box and both scene choices.
  Script({{IDC_LINE_MERGE_INTO}});
  Merge(file);
  ASSERT_EQ(afterClicks.size(), 1u);
  EXPECT_TRUE(afterClicks[0].targetEnabled && afterClicks[0].sameNameEnabled);
  EXPECT_TRUE(afterClicks[0].materialsEnabled && afterClicks[0].objectsEnabled);
  // "Do not merge" leaves nothing for the target or the scene choices to act on.
  afterClicks.clear();
  Load(TargetScene());
  // Switching on to "not merged" after "into" must disable them again and leave the scene's line
  // as it was.
  Script({{IDC_LINE_MERGE_INTO, IDC_LINE_MERGE_NOT}});
  Merge(file);
  ASSERT_EQ(afterClicks.size(), 1u);
  EXPECT_EQ(afterClicks[0].way, 2);
  EXPECT_FALSE(afterClicks[0].targetEnabled || afterClicks[0].sameNameEnabled);
  EXPECT_FALSE(afterClicks[0].materialsEnabled || afterClicks[0].objectsEnabled);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Cone|] Other[Box|Red]"});
}

TEST_F(LineMergeDialogTest, ApplyToTheRestAsksOnceAndTheNextQuestionStartsFromTheLastAnswer) {
  Load(SourceScene(3));
  const std::vector<std::uint8_t> file = Save();
  // Three merged lines: the first into the line by name, the second a new line for it and the rest.
  Load(TargetScene());
  Script({{IDC_LINE_MERGE_INTO, -1, IDC_LINE_MERGE_SAME_NAME},
          {IDC_LINE_MERGE_NEW, IDC_LINE_MERGE_REST}});
  Merge(file);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "Korvo 3 Line Merge ( 1 / 3 )");
  EXPECT_EQ(seen[1].caption, "Korvo 3 Line Merge ( 2 / 3 )");
  EXPECT_TRUE(seen[0].restEnabled);
  // The second dialog opens on the first answer's way and same-name tick, which also enables the
  // combo and the same-name box.
  EXPECT_EQ(seen[1].way, 1) << "remembered";
  EXPECT_TRUE(seen[1].sameName && seen[1].targetEnabled && seen[1].sameNameEnabled);
  EXPECT_FALSE(seen[1].rest || seen[1].materials || seen[1].objects) << "these start unticked every time";
  EXPECT_EQ(Lines().size(), 3u);  // the scene's (with the first merged line in it) and two new ones
}

TEST_F(LineMergeDialogTest, ClosingWithoutOkAsksAgainBoundedAndTheLastLineCannotApplyToTheRest) {
  Load(SourceScene(2));
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  Script({{}, {IDC_LINE_MERGE_NEW}});
  Merge(file);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].caption, seen[1].caption) << "the same line again";
  EXPECT_EQ(seen[2].caption, "Korvo 3 Line Merge ( 2 / 2 )");
  // The last of the file's lines has no rest to apply to.
  EXPECT_FALSE(seen[2].restEnabled);
  EXPECT_EQ(Lines().size(), 3u);

  // A user who never says OK: asked a bounded number of times, nothing merged.
  seen.clear();
  Load(TargetScene());
  Script({{}});
  Merge(file);
  // Every dialog is closed, so the merge gives up after kMaxLineMergeAsks dialogs; the scene's
  // line is unchanged, yet the merged Box and Ball nodes still arrive.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kMaxLineMergeAsks));
  EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Cone|] Other[Box|Red]"});
  EXPECT_EQ(Nodes(), "Box Cone Box* Ball*");
}

TEST_F(LineMergeDialogTest, WithoutExistingLinesWayOneCannotBeChosen) {
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  // With no line effect in the scene the combo is empty and "into" is disabled, so a new line is
  // the only way shown.
  Load(TargetScene("Set1", false));
  Script({{IDC_LINE_MERGE_NEW}});
  Merge(file);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].rows.empty());
  EXPECT_FALSE(seen[0].intoEnabled || seen[0].targetEnabled || seen[0].sameNameEnabled);
  EXPECT_EQ(seen[0].way, 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Box*|Red*] Set2[Ball*|Blue*]"});
}

TEST_F(LineMergeDialogTest, QuietModeShowsNoDialogAndMergesNothing) {
  Load(SourceScene());
  const std::vector<std::uint8_t> file = Save();
  Load(TargetScene());
  Script({{IDC_LINE_MERGE_NEW}});
  // Quiet mode is switched off right after the merge, since the fixture's teardown does not reset
  // it.
  Core().SetQuietMode(true);
  Merge(file);
  Core().SetQuietMode(false);
  EXPECT_TRUE(seen.empty());
  // No dialog means no answer, so only the scene's own line remains, as with a user who never says
  // OK.
  EXPECT_EQ(Lines(), std::vector<std::string>{"Set1[Cone|] Other[Box|Red]"});
}

}  // namespace
}  // namespace linemergetest
