// The toon material's "Gradations" rollout in the material editor: the gradation control in its frame, Copy and
// Paste of zone positions with the zone-count question, Make Default, presets, and the rollout's control after its
// procedure or its material is gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/ui/PresetDlgProc.h"
#include "host/sdk/CustCtrl.h"
#include "host/app/HostPanels.h"
#include "material/Kvo3MtlGradDlgProc.h"
#include "tests/material/GradCtrlFixture.h"

namespace kvo3mtltest {
namespace {

const Color kRed(1, 0, 0), kGreen(0, 1, 0), kBlue(0, 0, 1), kWhite(1, 1, 1);

// Reads the whole file in binary mode, so the "\r\n" line ends of the written text reach the
// comparisons unchanged; a file that cannot be opened yields an empty string.
std::string FileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Kvo3MtlGradDlgProcTest : public Kvo3MtlFixture {
 protected:
  // The editor is made after the base SetUp has counted live objects and is reset before the base
  // TearDown, so whatever it creates falls inside the leak check and must be gone by the end of
  // the case.
  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    // Clears the preset file, the copied positions and the remembered zone-count option, so every
    // case starts with nothing to paste and the first option offered.
    gradationPresetIni->Clear();
    ZonePositionClipboard().clear();
    LastZoneCountOption() = 0;
    // The beep count is never reset, so cases compare against this baseline rather than against
    // zero.
    beeps = MessageBeepCount();
    editor = std::make_unique<MtlEditor>(*GetCOREInterface(), TestClassDirectory(), GetCOREInterface()->GetMAXHWnd());
  }
  void TearDown() override {
    // The rollouts and their procedures go first, while the materials are still held; the dialog
    // handler, which captures this, is dropped; then messages posted while closing are pumped
    // before the holders are cleared.
    editor.reset();
    SetDialogUser(nullptr);
    PumpMessages();
    gradationPresetIni->Clear();
    // Removes the files that Make Default and preset saves wrote, so no later case reads them.
    std::filesystem::remove(gradationPresetIni->GetPath());
    std::filesystem::remove(gradationIni->GetPath());
    ZonePositionClipboard().clear();
    Kvo3MtlFixture::TearDown();
  }

  // A new material with these zones (ID k + 1 for zone k), shown in the editor with its "Gradations" rollout
  // scrolled into view.
  Kvo3Mtl* Open(const std::vector<ZoneSpec>& zones) {
    // The zones are given before the editor opens, so the rollout is built from them.
    Kvo3Mtl* m = NewMtl();
    GiveZones(m, zones);
    EXPECT_TRUE(editor->Open(m));
    IRollupWindow* rollup = GetIRollup(editor->Column().Rollup());
    const int panel = rollup->GetPanelIndex(Rollout(m));
    EXPECT_GE(panel, 0);
    RECT top, at;
    GetWindowRect(editor->Column().Rollup(), &top);
    GetWindowRect(rollup->GetPanelWindow(panel), &at);
    // Scrolls by the panel's distance below the rollup's top; a panel 300 pixels down scrolls by
    // 300, which puts its controls on screen for simulated clicks and captures.
    rollup->SetScrollPos(rollup->GetScrollPos() + (at.top - top.top));
    ReleaseIRollup(rollup);
    return m;
  }
  // Hides the fixture's version to take a colour per zone; IDs 1 to n follow table order, so a
  // paste can be checked for carrying the source's IDs. The zones stay unheld until setZone takes
  // the table.
  static void GiveZones(Kvo3Mtl* m, const std::vector<ZoneSpec>& zones) {
    Tab<ReferenceTarget*> tab;
    for (size_t k = 0; k < zones.size(); ++k) {
      ReferenceTarget* z = NewZone(zones[k].lo, zones[k].hi, zones[k].color, static_cast<int>(k) + 1);
      tab.Append(1, &z);
    }
    m->setZone(tab);
  }
  // Map 0 of the gradation block, null while the rollout is not shown; Rollout checks for that,
  // Map's callers below do not.
  IParamMap2* Map(Kvo3Mtl* m) { return m->GetParamBlock(Kvo3Mtl::kGradBlock)->GetMap(0); }
  HWND Rollout(Kvo3Mtl* m) { return Map(m) ? Map(m)->GetHWnd() : nullptr; }
  Kvo3MtlGradDlgProc* Proc(Kvo3Mtl* m) { return static_cast<Kvo3MtlGradDlgProc*>(Map(m)->GetUserDlgProc()); }
  bool ClickButton(Kvo3Mtl* m, int id) { return UserClickDlgItem(Rollout(m), id); }

  // The user answers the zone-count question with option (0, 1; -1 cancels), noting what the dialog showed.
  void AnswerZoneCount(int option) {
    // Runs when a modal dialog opens during the click and records its template, title, question,
    // second label and whether the second option starts checked, before it answers.
    SetDialogUser([this, option](const ModalDialog& d) {
      asked.push_back(d.templateId);
      char text[256] = "";
      GetWindowTextA(d.dialog, text, sizeof text);
      dialogTitle = text;
      GetDlgItemTextA(d.dialog, IDC_ZONECOUNT_TEXT, text, sizeof text);
      dialogText = text;
      GetDlgItemTextA(d.dialog, IDC_ZONECOUNT_OPTION2, text, sizeof text);
      secondOption = text;
      checkedSecond = IsDlgButtonChecked(d.dialog, IDC_ZONECOUNT_OPTION2) != 0;
      ShowWindow(d.dialog, SW_SHOW);
      SavePicture(CaptureWindow(d.dialog), "zone-count-dialog.png");
      // Escape cancels the question, after which the paste must change nothing.
      if (option < 0) {
        UserPressKey(VK_ESCAPE);
        return;
      }
      UserClickDlgItem(d.dialog, option == 0 ? IDC_ZONECOUNT_OPTION1 : IDC_ZONECOUNT_OPTION2);
      UserClickDlgItem(d.dialog, IDOK);
    });
  }
  // IDs in table order, compared with the 1 to n that GiveZones gave the copied material.
  static std::vector<int> IdsOf(Kvo3Mtl* m) {
    std::vector<int> ids;
    for (int i = 0; i < m->getZoneNum(); ++i) ids.push_back(ZoneBlock(m->GetZone(i))->GetInt(Kvo3Zone::kId));
    return ids;
  }
  static Color ColorOf(Kvo3Mtl* m, int i) { return ZoneBlock(m->GetZone(i))->GetColor(Kvo3Zone::kColor); }

  std::unique_ptr<MtlEditor> editor;
  int beeps = 0;
  std::vector<int> asked;
  std::string dialogTitle, dialogText, secondOption;
  bool checkedSecond = false;
};

TEST_F(Kvo3MtlGradDlgProcTest, TheRolloutShowsTheControlInItsFrameAndEditsReachTheEditor) {
  Kvo3Mtl* m = Open({{0, 25, kRed}, {25, 50, kGreen}, {50, 75, kBlue}, {75, 100, kWhite}});
  HWND rollout = Rollout(m);
  ASSERT_NE(rollout, nullptr);
  HWND frame = GetDlgItem(rollout, IDC_GRAD_CTRL);
  ASSERT_NE(frame, nullptr);
  Kvo3MtlGradDlgProc* proc = Proc(m);
  // The frame is subclassed: its window procedure is the control's and its user data points at the
  // procedure's own control.
  EXPECT_EQ(GetWindowLongPtrA(frame, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&GradCtrlWndProc));
  EXPECT_EQ(GetWindowLongPtrA(frame, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&proc->Control()));
  EXPECT_EQ(proc->Control().Material(), m);

  // The user selects zone 2 and drags its upper marker: the editor hears of the change once.
  RECT rc;
  GetClientRect(frame, &rc);
  // The geometry maps positions 0 to 100 onto x, so clicks and drags can be given in zone
  // positions.
  const GradCtrlGeometry g(rc);
  const int changes = editor->NumMtlChanged();
  // Position 60 lies in zone 2 (50 to 75), so the click selects it; the drag then moves its upper
  // marker from 75 to 80 in 3 steps.
  UserClick(frame, g.PosToX(60), (g.bar.top + g.bar.bottom) / 2);
  UserDrag(frame, POINT{g.MarkerX(75), g.markerStrip.top + 10}, POINT{g.MarkerX(80), g.markerStrip.top + 10}, 3);
  EXPECT_EQ(m->getZoneSelected(), 2);
  EXPECT_GT(RangeOf(m->GetZone(2)).hi, 75.0f);
  EXPECT_EQ(editor->NumMtlChanged(), changes + 2) << "one per edit";
  SavePicture(CaptureWindow(rollout), "gradations-rollout.png");

  // Zone colours follow the host's time: a change the control was not told of shows once the time moves.
  Kvo3Zone* z = m->GetZone(0);
  // With no owner the colour changes without the material hearing of it, so the control's view
  // keeps red until the time change makes it read the colours again.
  z->SetOwner(nullptr);
  ZoneBlock(z)->SetValue(Kvo3Zone::kColor, 0, kBlue);
  z->SetOwner(m);
  EXPECT_EQ(proc->Control().View().colors[0], kRed);
  Core().SetTime(160);
  EXPECT_EQ(proc->Control().View().colors[0], kBlue);
  Core().SetTime(0);
}

TEST_F(Kvo3MtlGradDlgProcTest, PasteFitsTheCopiedPositionsToTheTableAsTheUserChooses) {
  struct Case {
    const char* what;
    int targetZones;
    int option;
    std::vector<int> keptOldZones;  // the old zones at places 0 ... (-1: a new zone)
  };
  // The copied gradation: five zones with IDs 1 to 5, or two with IDs 1 and 2.
  const std::vector<ZoneSpec> five = {{0, 10, kRed}, {10, 30, kRed}, {30, 60, kRed}, {60, 90, kRed}, {90, 100, kRed}};
  const std::vector<ZoneSpec> two = {{0, 70, kRed}, {70, 100, kRed}};
  // Option 1 adds or deletes on the left and option 0 on the right; entry k of keptOldZones is the
  // index in before of the zone expected at place k.
  const Case cases[] = {
      {"3 zones, add on the left", 3, 1, {-1, -1, 0, 1, 2}},
      {"3 zones, add on the right", 3, 0, {0, 1, 2, -1, -1}},
      {"4 zones to 2, delete on the left", 4, 1, {2, 3}},
      {"4 zones to 2, delete on the right", 4, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Five copied zones pasted into three add two; otherwise two copied zones pasted into four
    // delete two.
    const bool adding = c.keptOldZones.size() == 5;
    Kvo3Mtl* source = Open(adding ? five : two);
    ASSERT_TRUE(ClickButton(source, IDC_COPY));
    ASSERT_EQ(ZonePositionClipboard().size(), c.keptOldZones.size());

    const Color old(0.3f, 0.6f, 0.9f);
    std::vector<ZoneSpec> target;
    // Even split of 0 to 100 in one colour; for 3 zones: 0 to 33.3, 33.3 to 66.7, 66.7 to 100.
    for (int i = 0; i < c.targetZones; ++i) target.push_back({100.0f * i / c.targetZones, 100.0f * (i + 1) / c.targetZones, old});
    Kvo3Mtl* m = Open(target);
    std::vector<Kvo3Zone*> before;
    for (int i = 0; i < m->getZoneNum(); ++i) before.push_back(m->GetZone(i));
    const int steps = theHold.NumUndoSteps();
    AnswerZoneCount(c.option);
    ASSERT_TRUE(ClickButton(m, IDC_PASTE));

    ASSERT_EQ(m->getZoneNum(), static_cast<int>(c.keptOldZones.size()));
    Ranges expected;
    for (const ZoneSpec& z : adding ? five : two) expected.push_back({z.lo, z.hi});
    EXPECT_EQ(RangesOf(m), expected) << "every zone takes the copied positions";
    EXPECT_EQ(IdsOf(m), adding ? (std::vector<int>{1, 2, 3, 4, 5}) : (std::vector<int>{1, 2}));
    int added = 0;
    for (size_t k = 0; k < c.keptOldZones.size(); ++k) {
      const int oldZone = c.keptOldZones[k];
      if (oldZone >= 0) {
        EXPECT_EQ(m->GetZone(static_cast<int>(k)), before[static_cast<size_t>(oldZone)]) << "place " << k;
        continue;
      }
      // New zones ramp from black towards the first old zone (left) or from the last old zone to white (right).
      ++added;
      // Two new zones take f = 1/3 and 2/3: with red 0.3 the left ramp gives 0.1 and 0.2 at places
      // 0 and 1, and the right ramp gives 0.533 and 0.767 at places 3 and 4.
      const float f = added / 3.0f;
      const Color want = c.option == 1 ? old * f : old + (kWhite - old) * f;
      const Color got = ColorOf(m, static_cast<int>(k));
      EXPECT_NEAR(got.r, want.r, 1e-6f) << "place " << k;
      EXPECT_NEAR(got.b, want.b, 1e-6f) << "place " << k;
      EXPECT_EQ(m->GetZone(static_cast<int>(k))->GetOwner(), m);
    }
    EXPECT_EQ(asked, std::vector<int>{IDD_ZONE_COUNT});
    EXPECT_EQ(dialogTitle, "Paste Zone Position");
    EXPECT_EQ(dialogText, "Modifying number of zones from " + std::to_string(c.targetZones) + " to " +
                              std::to_string(c.keptOldZones.size()) + ".\nPlease select the modification method.");
    EXPECT_EQ(secondOption, adding ? "Add left-side zones." : "Delete left-side zones.");
    // The whole paste is a single undo step, and undoing it restores the old count and the old
    // zone objects.
    ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_STREQ(theHold.UndoLabel(0).data(), "Zone Change");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(m->getZoneNum(), c.targetZones);
    EXPECT_EQ(m->GetZone(0), before[0]);
    // Cleared per case because the handler appends.
    asked.clear();
  }
}

TEST_F(Kvo3MtlGradDlgProcTest, TheQuestionRemembersTheLastConfirmedOptionAndCancelChangesNothing) {
  Kvo3Mtl* source = Open({{0, 50, kRed}, {50, 100, kBlue}});
  ASSERT_TRUE(ClickButton(source, IDC_COPY));
  Kvo3Mtl* m = Open({{0, 100, kGreen}});
  AnswerZoneCount(1);
  // A paste of two zones into one, confirmed with the second option, which becomes the remembered
  // one.
  ClickButton(m, IDC_PASTE);
  EXPECT_FALSE(checkedSecond) << "the first time the first option is offered";
  EXPECT_EQ(LastZoneCountOption(), 1);

  // One zone again, so the next paste asks the same question.
  GiveZones(m, {{0, 100, kGreen}});
  const int steps = theHold.NumUndoSteps();
  const Ranges before = RangesOf(m);
  AnswerZoneCount(-1);
  ClickButton(m, IDC_PASTE);
  EXPECT_TRUE(checkedSecond) << "the option confirmed last";
  EXPECT_EQ(RangesOf(m), before);
  EXPECT_EQ(theHold.NumUndoSteps(), steps) << "a cancelled paste opens no undo step";
  EXPECT_EQ(LastZoneCountOption(), 1) << "cancelling keeps the memory";
}

TEST_F(Kvo3MtlGradDlgProcTest, AnEmptyClipboardOnlyBeepsAndAHoleInTheTableCopiesNothing) {
  Kvo3Mtl* m = Open({{0, 50, kRed}, {50, 100, kBlue}});
  // Nothing has been copied in this case, so Paste only beeps.
  ClickButton(m, IDC_PASTE);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);

  // A table with an empty entry: Copy must leave the clipboard empty, and the paste that follows
  // beeps again without opening an undo step.
  Tab<ReferenceTarget*> holed = TabOf({NewZone(0, 50), nullptr});
  m->setZone(holed);
  ClickButton(m, IDC_COPY);
  EXPECT_TRUE(ZonePositionClipboard().empty());
  ClickButton(m, IDC_PASTE);
  EXPECT_EQ(MessageBeepCount(), beeps + 2);
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

TEST_F(Kvo3MtlGradDlgProcTest, PastingIntoAMaterialWithoutZonesRampsFromANewZonesColour) {
  Kvo3Mtl* source = Open({{0, 20, kRed}, {20, 70, kRed}, {70, 100, kRed}});
  ClickButton(source, IDC_COPY);
  Kvo3Mtl* m = Open({});
  ASSERT_EQ(m->getZoneNum(), 0);
  // Each pass undoes back to zero zones, so both options start from the same table.
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    AnswerZoneCount(option);
    ClickButton(m, IDC_PASTE);
    ASSERT_EQ(m->getZoneNum(), 3);
    EXPECT_EQ(RangesOf(m), (Ranges{{0, 20}, {20, 70}, {70, 100}}));
    // A new zone is mid grey: towards white on the right, from black on the left.
    const float first = option == 0 ? 0.625f : 0.125f;
    EXPECT_NEAR(ColorOf(m, 0).g, first, 1e-6f);
    ASSERT_TRUE(theHold.Undo());
    ASSERT_EQ(m->getZoneNum(), 0);
  }
}

TEST_F(Kvo3MtlGradDlgProcTest, MakeDefaultRewritesTheFileWithTheOneSectionThatNewMaterialsReceive) {
  // A section written beforehand must vanish, showing that the file is rewritten rather than
  // merged.
  gradationIni->WriteInt("Other", "ZoneNum", 7);
  Kvo3Mtl* m = Open({{0, 40, kRed}, {40, 100, kBlue}});
  ASSERT_TRUE(ClickButton(m, IDC_MAKE_DEFAULT));
  const std::string text = FileText(gradationIni->GetPath());
  // A find with position 0 checks that the text begins with the Default section.
  EXPECT_EQ(text.rfind("[Default]\r\nZoneNum = 2\r\n0_ID = 1\r\n", 0), 0u) << text;
  EXPECT_EQ(text.find("Other"), std::string::npos);
  EXPECT_EQ(theHold.NumUndoSteps(), 0);

  // A material created afterwards takes its zones from the rewritten file.
  Kvo3Mtl* fresh = NewMtl();
  EXPECT_EQ(RangesOf(fresh), (Ranges{{0, 40}, {40, 100}}));
  EXPECT_EQ(ColorOf(fresh, 1), kBlue);
}

TEST_F(Kvo3MtlGradDlgProcTest, APresetRoundTripsAndLoadingItIsOneUndoStep) {
  Kvo3Mtl* m = Open({{0, 30, kRed}, {30, 60, kGreen}, {60, 100, kBlue}});
  HWND combo = GetDlgItem(Rollout(m), IDC_PRESET_COMBO);
  // The typed name becomes the preset's section once Add is clicked.
  ASSERT_TRUE(UserType(combo, "Three"));
  ASSERT_TRUE(ClickButton(m, IDC_PRESET_ADD));
  EXPECT_EQ(FileText(gradationPresetIni->GetPath()).rfind("[Three]\r\nZoneNum = 3\r\n", 0), 0u);

  // One white zone replaces the table; choosing item 0 then loads the saved three zones.
  GiveZones(m, {{0, 100, kWhite}});
  Kvo3Zone* single = m->GetZone(0);
  ASSERT_TRUE(UserChooseComboItem(combo, 0));
  EXPECT_EQ(RangesOf(m), (Ranges{{0, 30}, {30, 60}, {60, 100}}));
  EXPECT_EQ(ColorOf(m, 1), kGreen);
  ASSERT_GE(theHold.NumUndoSteps(), 1);
  EXPECT_STREQ(theHold.UndoLabel(0).data(), "Param Change");
  ASSERT_TRUE(theHold.Undo());
  ASSERT_EQ(m->getZoneNum(), 1);
  EXPECT_EQ(m->GetZone(0), single) << "the zone objects come back";
}

// A procedure that stands in for the gradation one once the rollout gets another.
class OtherProc : public ParamMap2UserDlgProc {
 public:
  // Handles no message, so the frame gets no gradation behaviour from it.
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) override { return 0; }
  void DeleteThis() override { delete this; }
};

TEST_F(Kvo3MtlGradDlgProcTest, TheFrameOutlivesTheProcedureAndItsControlSafely) {
  Kvo3Mtl* m = Open({{0, 50, kRed}, {50, 100, kBlue}});
  HWND frame = GetDlgItem(Rollout(m), IDC_GRAD_CTRL);
  ParamMap2UserDlgProc* old = Map(m)->GetUserDlgProc();
  // The old procedure is swapped out and deleted, which must hand the frame back its own window
  // procedure and clear its user data.
  Map(m)->SetUserDlgProc(new OtherProc);
  old->DeleteThis();
  EXPECT_NE(GetWindowLongPtrA(frame, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&GradCtrlWndProc));
  EXPECT_EQ(GetWindowLongPtrA(frame, GWLP_USERDATA), 0);
  // Messages that reach the frame now find a plain frame.
  UserClick(frame, 30, 80);
  SendMessageA(frame, WM_LBUTTONDBLCLK, 0, MAKELPARAM(30, 95));
  InvalidateRect(frame, nullptr, TRUE);
  PumpMessages();
  EXPECT_EQ(m->getZoneNum(), 2);
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

TEST_F(Kvo3MtlGradDlgProcTest, ARolloutWhoseMaterialWasDeletedForgetsIt) {
  Kvo3Mtl* m = NewMtl();
  // Built with no map, so no rollout is involved.
  auto proc = std::make_unique<Kvo3MtlGradDlgProc>(m, nullptr);
  EXPECT_EQ(proc->Control().Material(), m);
  // Clearing the holders deletes the material, and the procedure and its control must both drop
  // their pointers to it.
  holders.clear();
  EXPECT_EQ(proc->Material(), nullptr);
  EXPECT_EQ(proc->Control().Material(), nullptr);
  // With no material each action does nothing: no preset section is written and no beep sounds.
  proc->Copy();
  proc->Paste(0, nullptr);
  proc->MakeDefault();
  proc->SavePreset("Gone");
  EXPECT_EQ(gradationPresetIni->GetSectionCount(), 0);
  EXPECT_EQ(MessageBeepCount(), beeps);
}

}  // namespace
}  // namespace kvo3mtltest
