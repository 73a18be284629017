// The preset rollout base driven through its controls: presets saved, listed, loaded and deleted through the
// combo and its buttons, against the store and its file; names the file could not hold; the buttons a class does
// not fill.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "host/win/Windows.h"
#include "tests/core/ui/RolloutFixture.h"
#include "tests/host/win/WinPictures.h"

namespace rollouttest {
namespace {

class PresetDlgProcTest : public RolloutTest {
 protected:
  HWND Combo() { return Item(map, kBasicBlock, IDC_PRESET_COMBO); }
  IParamBlock2* Basic() { return map->Block(kBasicBlock); }

  // Types a name into the combo's field and clicks Add, as the user does.
  void AddPreset(const std::string& name, float amount) {
    Basic()->SetValue(pAmount, 0, amount);
    ASSERT_TRUE(UserType(Combo(), name));
    ASSERT_TRUE(UserClickDlgItem(Dialog(map, kBasicBlock), IDC_PRESET_ADD));
  }
  std::vector<std::string> ListEntries() {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageA(Combo(), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[300] = "";
      SendMessageA(Combo(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  int IndexOf(const std::string& name) {
    std::vector<std::string> entries = ListEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  std::string FileText() {
    std::ifstream in(TestPresets()->GetPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The store as the next start of the library reads it.
  std::unique_ptr<MemIniHandler> ReloadedStore() {
    auto store = std::make_unique<MemIniHandler>(GetSettingsFolder(), "/rollout_test_presets.txt");
    EXPECT_TRUE(store->LoadFile(store->GetPath()));
    return store;
  }
  float StoredAmount(MemIniHandler& store, const char* name) {
    float v = -1.0f;
    store.ReadFloat(name, "amount", v);
    return v;
  }
};

TEST_F(PresetDlgProcTest, PresetsRoundTripThroughTheStoreAndSurviveARestart) {
  AddPreset("Soft", 30.0f);
  AddPreset("Hard", 70.0f);
  EXPECT_EQ(GetComboText(Combo()), "Hard") << "the preset just added is the one selected";
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"Hard", "Soft"})) << "the combo sorts the names";

  // Choosing a preset loads it as one undo step.
  const int before = Steps();
  ASSERT_TRUE(UserChooseComboItem(Combo(), IndexOf("Soft")));
  EXPECT_FLOAT_EQ(Basic()->GetFloat(pAmount), 30.0f);
  EXPECT_EQ(Steps(), before + 1);

  // The library starts again: its store reads the file, and a new rollout lists and loads both presets.
  std::unique_ptr<MemIniHandler> restarted = ReloadedStore();
  EXPECT_FLOAT_EQ(StoredAmount(*restarted, "Soft"), 30.0f);
  EXPECT_FLOAT_EQ(StoredAmount(*restarted, "Hard"), 70.0f);
  SetTestPresets(restarted.get());
  RolloutTestMap* other = NewMap();
  Show(other);
  map = other;
  EXPECT_EQ(ListEntries(), (std::vector<std::string>{"Hard", "Soft"}));
  ASSERT_TRUE(UserChooseComboItem(Combo(), IndexOf("Hard")));
  EXPECT_FLOAT_EQ(Basic()->GetFloat(pAmount), 70.0f);
  editor->Close();
}

TEST_F(PresetDlgProcTest, AddingANameAgainOverwritesItAndAnotherCaseIsAnotherPreset) {
  AddPreset("abc", 10.0f);
  AddPreset("ABC", 20.0f);
  AddPreset("abc", 30.0f);
  EXPECT_EQ(GetComboText(Combo()), "abc");
  const int sel = static_cast<int>(SendMessageA(Combo(), CB_GETCURSEL, 0, 0));
  EXPECT_EQ(ListEntries()[static_cast<std::size_t>(sel)], "abc") << "the exact name is selected, not \"ABC\"";
  std::unique_ptr<MemIniHandler> reloaded = ReloadedStore();
  ASSERT_EQ(reloaded->GetSectionCount(), 2);
  EXPECT_FLOAT_EQ(StoredAmount(*reloaded, "abc"), 30.0f);
  EXPECT_FLOAT_EQ(StoredAmount(*reloaded, "ABC"), 20.0f);
  // The file holds each section once.
  const std::string text = FileText();
  EXPECT_EQ(text.find("[abc]"), text.rfind("[abc]"));
  SavePicture(CaptureWindow(editor->Column().Window()), "preset-rollout.png");
}

TEST_F(PresetDlgProcTest, ANameTheFileCouldNotHoldIsRefusedWithAMessage) {
  AddPreset("Kept", 40.0f);
  const std::string fileBefore = FileText();
  for (const char* name : {" Lead", "Trail ", "a]b"}) {
    SCOPED_TRACE(name);
    ClearMessageBoxLog();
    AddPreset(name, 60.0f);
    ASSERT_EQ(MessageBoxLog().size(), 1u) << "the user is told, not left believing it was stored";
    EXPECT_NE(MessageBoxLog()[0].text.find(name), std::string::npos);
    EXPECT_EQ(MessageBoxLog()[0].caption, "Korvo 3");
    EXPECT_EQ(TestPresets()->GetSectionCount(), 1);
    EXPECT_EQ(FileText(), fileBefore);
  }
  // In quiet mode nothing is shown, and nothing is stored either.
  Core().SetQuietMode(true);
  ClearMessageBoxLog();
  AddPreset("x]", 60.0f);
  EXPECT_TRUE(MessageBoxLog().empty());
  EXPECT_EQ(TestPresets()->GetSectionCount(), 1);
}

TEST_F(PresetDlgProcTest, TheFieldTakesNoLongerNameThanTheStoreReadsBack) {
  const std::string longName(300, 'n');
  ASSERT_TRUE(UserType(Combo(), longName));
  EXPECT_EQ(GetComboText(Combo()).size(), static_cast<std::size_t>(kPresetNameMax));
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kBasicBlock), IDC_PRESET_ADD));
  EXPECT_EQ(ReloadedStore()->GetSectionName(0), longName.substr(0, kPresetNameMax));
}

TEST_F(PresetDlgProcTest, DeleteWorksOnWhatTheFileHoldsNowAndAddOnWhatMemoryHolds) {
  AddPreset("A", 10.0f);
  // Another program adds "B" to the file.
  {
    std::ofstream out(TestPresets()->GetPath(), std::ios::app | std::ios::binary);
    out << "[B]\r\namount = 20.000000\r\n";
  }
  ASSERT_TRUE(UserChooseComboItem(Combo(), IndexOf("A")));
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kBasicBlock), IDC_PRESET_DELETE));
  EXPECT_EQ(GetComboText(Combo()), "") << "the field is emptied";
  EXPECT_EQ(SendMessageA(Combo(), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(ListEntries(), std::vector<std::string>{"B"}) << "Delete read the file first";
  EXPECT_EQ(FileText(), "[B]\r\namount = 20.000000\r\n");

  // Another program adds "C"; Add rewrites the file from memory, which does not know "C".
  {
    std::ofstream out(TestPresets()->GetPath(), std::ios::app | std::ios::binary);
    out << "[C]\r\namount = 30.000000\r\n";
  }
  AddPreset("D", 40.0f);
  std::unique_ptr<MemIniHandler> reloaded = ReloadedStore();
  EXPECT_EQ(reloaded->FindSection("C", false), nullptr);
  EXPECT_NE(reloaded->FindSection("D", false), nullptr);

  // Delete with an empty field removes nothing but still writes the file.
  SetWindowTextA(Combo(), "");
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, kBasicBlock), IDC_PRESET_DELETE));
  EXPECT_EQ(ReloadedStore()->GetSectionCount(), 2);
}

TEST_F(PresetDlgProcTest, AFileThatCannotBeWrittenIsReportedAndThePresetKeptInMemory) {
  // The store's path is a folder: the file cannot be written there.
  const std::string folder = std::string(GetSettingsFolder()) + "/unwritable_presets";
  std::filesystem::create_directories(folder);
  MemIniHandler blocked;
  blocked.SetPath(folder.c_str());
  SetTestPresets(&blocked);
  Show(map);  // a new rollout on that store
  AddPreset("Kept", 25.0f);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_NE(MessageBoxLog()[0].text.find(folder), std::string::npos);
  EXPECT_EQ(ListEntries(), std::vector<std::string>{"Kept"});
  editor->Close();
  std::filesystem::remove_all(folder);
}

TEST_F(PresetDlgProcTest, TheListFollowsTheStoreWhenItDropsDownAndTheFieldKeepsShortcutsOff) {
  // Another rollout of the class added a preset: it appears when the list next drops down.
  TestPresets()->Write("Elsewhere", "amount", "5.000000");
  EXPECT_EQ(IndexOf("Elsewhere"), -1);
  SendMessageA(Combo(), CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageA(Combo(), CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(IndexOf("Elsewhere"), 0);

  Interface* ip = GetCOREInterface();
  ASSERT_TRUE(ip->GetAcceleratorState());
  SetFocus(Combo());
  EXPECT_FALSE(ip->GetAcceleratorState()) << "typing a name must not run the host's shortcuts";
  SetFocus(Item(map, kBasicBlock, IDC_PRESET_ADD));
  EXPECT_TRUE(ip->GetAcceleratorState());
}

// A class that fills none of the base's operations.
class BareProc : public PresetDlgProc {
 public:
  void DeleteThis() override {}
};

TEST(PresetDlgProcBaseTest, ButtonsAClassDoesNotFillAreHandledAndDoNothing) {
  BareProc proc;
  struct Case {
    UINT msg;
    int id;
    INT_PTR handled;
  };
  const Case cases[] = {
      {WM_COMMAND, IDC_COPY, 1},          {WM_COMMAND, IDC_PASTE, 1},         {WM_COMMAND, IDC_MAKE_DEFAULT, 1},
      {WM_COMMAND, IDC_PRESET_ADD, 1},    {WM_COMMAND, IDC_PRESET_DELETE, 1}, {WM_INITDIALOG, 0, 0},
      {WM_COMMAND, IDC_PRESET_COMBO, 0},  {WM_COMMAND, 4242, 0},
  };
  const int steps = theHold.NumUndoSteps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(proc.DlgProc(0, nullptr, nullptr, c.msg, MAKEWPARAM(c.id, BN_CLICKED), 0), c.handled);
  }
  EXPECT_EQ(theHold.NumUndoSteps(), steps);
}

}  // namespace
}  // namespace rollouttest
