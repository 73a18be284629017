// The scene-material picker with the plug-in's Add and Delete callbacks, driven as a user would: what it lists
// and in which order, how a click on one row of a material selects the material, filters, sorting, the result's
// order, what it remembers between uses, and how it resizes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ui/Kvo3MtlSelectDlgCB.h"
#include "host/app/HostCore.h"
#include "host/sdk/INode.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/StdMat.h"
#include "host/win/Windows.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlEx.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"
#include "tests/host/win/WinPictures.h"

namespace {

// Builds a scene of six nodes holding a mix of standard, multi and toon materials, and drives the
// modal picker through a hook.
class SelectMaterialDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two nodes share a multi-material; a sub-material is shared by two multi-materials; a toon material brings
    // sub-materials of its own; an advanced-settings sub-material sits on a node by itself.
    red = Std("Red");
    shared = Std("Shared");
    blue = Std("Blue");
    plain = Std("Plain");
    multi = Multi("Multi", red, shared);
    multi2 = Multi("Multi2", shared, blue);
    toon = static_cast<Mtl*>(theKvo3MtlDesc->Create(FALSE));
    toon->SetName("Toon");
    ex = static_cast<Mtl*>(theKvo3MtlExDesc->Create(FALSE));
    ex->SetName("Extra");
    // multi goes on two nodes, so the tests can check that a material shared by nodes is listed
    // once.
    for (Mtl* m : {multi, multi, multi2, toon, plain, ex}) Core().AddNode("node", nullptr)->SetMtl(m);
  }
  void TearDown() override {
    SetDialogUser(nullptr);
    // Removes the nodes and their materials; only the orphan made in one test, held by no node, is
    // freed by that test itself.
    Core().GetScene().Reset();
  }

  static HostCore& Core() { return *static_cast<HostCore*>(GetCOREInterface7()); }
  static Mtl* Std(const char* name) {
    auto* m = new StdMat;
    m->SetName(name);
    return m;
  }
  static Mtl* Multi(const char* name, Mtl* a, Mtl* b) {
    auto* m = new MultiMtl(2);
    m->SetName(name);
    m->SetSubMtl(0, a);
    m->SetSubMtl(1, b);
    return m;
  }
  static std::string Name(Mtl* m) { return m->GetFullName().data(); }
  // Indents four spaces per level below the top. Row(1, m) is the bare name, and Row(2, red) is
  // four spaces and then red's full name.
  static std::string Row(int depth, Mtl* m) { return std::string(static_cast<std::size_t>(depth - 1) * 4, ' ') + Name(m); }

  static std::vector<std::string> Rows(HWND list) {
    std::vector<std::string> rows;
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[300] = "";
      // Each row's text is read into a 300-byte buffer.
      SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    return rows;
  }
  static std::vector<int> Selected(HWND list) {
    std::vector<int> rows;
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETSEL gives a positive value for a selected row; zero or an error value counts as not
      // selected.
      if (SendMessageA(list, LB_GETSEL, i, 0) > 0) rows.push_back(i);
    }
    return rows;
  }
  static int RowOf(HWND list, const std::string& text, int nth = 0) {
    std::vector<std::string> rows = Rows(list);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // nth counts down on each match, so nth = 1 returns the second matching row; -1 means no row
      // matched.
      if (rows[i] == text && nth-- == 0) return static_cast<int>(i);
    }
    return -1;
  }

  // Runs the picker with the user's actions; gives what it returned.
  bool Pick(bool add, const Tab<Mtl*>& list, const std::function<void(HWND dialog, HWND list)>& user) {
    // The hook runs inside the PickMaterials call below, so capturing user by reference stays
    // valid. A failed ASSERT_EQ leaves only the lambda, not the test.
    SetDialogUser([&user](const ModalDialog& d) {
      ASSERT_EQ(d.templateId, IDD_SELECT_MATERIAL);
      user(d.dialog, GetDlgItem(d.dialog, IDC_SELMTL_LIST));
    });
    // Cleared first so Picked() shows only this run's result.
    picked.ZeroCount();
    return add ? PickMaterialsToAdd(list, picked) : PickMaterialsToDelete(list, picked);
  }
  static Tab<Mtl*> ListOf(std::initializer_list<Mtl*> ms) {
    Tab<Mtl*> t;
    for (Mtl* m : ms) t.Append(1, &m);
    return t;
  }
  std::vector<Mtl*> Picked() const {
    std::vector<Mtl*> v;
    for (int i = 0; i < picked.Count(); ++i) v.push_back(picked[i]);
    return v;
  }

  Mtl *red, *shared, *blue, *plain, *multi, *multi2, *toon, *ex;
  Tab<Mtl*> picked;
};

TEST_F(SelectMaterialDialogTest, TheTreeListsEachNodeMaterialOnceWithItsSubMaterialsAndAClickSelectsAllRowsOfOne) {
  const bool chosen = Pick(true, Tab<Mtl*>(), [&](HWND dialog, HWND list) {
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Add Material");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SELMTL_SUBTREE), static_cast<UINT>(BST_CHECKED));
    // Sorted by name at each level; the toon material's own sub-materials and the advanced settings never show.
    const std::vector<std::string> want = {Row(1, multi), Row(2, red),   Row(2, shared), Row(1, multi2),
                                           Row(2, blue),  Row(2, shared), Row(1, plain),  Row(1, toon)};
    EXPECT_EQ(Rows(list), want);
    // The second "shared" row is index 5. Clicking it must also select row 2, which is the same
    // material under Multi.
    ASSERT_TRUE(UserClickListItem(list, RowOf(list, Row(2, shared), 1)));
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 5})) << "both rows of the shared sub-material";
    SavePicture(CaptureWindow(dialog), "select-material.png");
    UserClickDlgItem(dialog, IDOK);
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(Picked(), std::vector<Mtl*>{shared});
}

TEST_F(SelectMaterialDialogTest, TheResultFollowsTheOrderMaterialsWereMetNotTheRows) {
  ASSERT_TRUE(Pick(true, Tab<Mtl*>(), [&](HWND dialog, HWND list) {
    // The plain row lies above the toon row, yet the result puts toon first, following the order
    // of the nodes made in SetUp.
    ASSERT_TRUE(UserClickListItem(list, RowOf(list, Row(1, plain))));
    ASSERT_TRUE(UserClickListItem(list, RowOf(list, Row(1, toon)), MK_CONTROL));
    UserClickDlgItem(dialog, IDOK);
  }));
  EXPECT_EQ(Picked(), (std::vector<Mtl*>{toon, plain})) << "the toon material's node comes first";
}

TEST_F(SelectMaterialDialogTest, AddOffersWhatIsNotInTheListAndDeleteWhatIs) {
  // Passing multi in the list keeps its own row out of Add but leaves its sub-materials offered.
  Pick(true, ListOf({multi}), [&](HWND dialog, HWND list) {
    EXPECT_EQ(RowOf(list, Row(1, multi)), -1) << "already in the list";
    EXPECT_NE(RowOf(list, Row(2, red)), -1) << "its sub-materials are still offered";
    UserClickDlgItem(dialog, IDCANCEL);
  });
  Mtl* orphan = Std("Orphan");  // in the list, on no node
  // The null entry shows no row. Red appears at depth 2 and the orphan at depth 1, even though no
  // node holds the orphan.
  const Tab<Mtl*> list = ListOf({red, orphan, nullptr});
  const bool chosen = Pick(false, list, [&](HWND dialog, HWND rows) {
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Delete Material");
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{Row(2, red), Row(1, orphan)}));
    UserClickDlgItem(dialog, IDC_SELMTL_ALL);
    UserClickDlgItem(dialog, IDOK);
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(Picked(), (std::vector<Mtl*>{red, orphan}));
  orphan->DeleteMe();
}

TEST_F(SelectMaterialDialogTest, TheToonOnlyFilterHidesAndDeselectsOtherMaterials) {
  const bool chosen = Pick(true, Tab<Mtl*>(), [&](HWND dialog, HWND list) {
    char text[64] = "";
    GetDlgItemTextA(dialog, IDC_SELMTL_FILTER0, text, sizeof text);
    EXPECT_STREQ(text, "Korvo 3 Material Only");
    // Only the first filter button is shown.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_SELMTL_FILTER0 + 1)));
    UserClickListItem(list, RowOf(list, Row(1, plain)));
    UserClickListItem(list, RowOf(list, Row(1, toon)), MK_CONTROL);
    ASSERT_TRUE(UserClickDlgItem(dialog, IDC_SELMTL_FILTER0));
    EXPECT_EQ(Rows(list), std::vector<std::string>{Row(1, toon)});
    EXPECT_EQ(Selected(list), std::vector<int>{0});
    // After the filter is turned off the plain row returns, but only toon stays selected.
    ASSERT_TRUE(UserClickDlgItem(dialog, IDC_SELMTL_FILTER0));  // the plain material shows again, not selected
    EXPECT_EQ(Selected(list), std::vector<int>{RowOf(list, Row(1, toon))});
    UserClickDlgItem(dialog, IDOK);
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(Picked(), std::vector<Mtl*>{toon});
}

TEST_F(SelectMaterialDialogTest, SortingAndTheFlatListKeepTheSelection) {
  const bool chosen = Pick(true, Tab<Mtl*>(), [&](HWND dialog, HWND list) {
    UserClickListItem(list, RowOf(list, Row(2, red)));
    ASSERT_TRUE(UserClickDlgItem(dialog, IDC_SELMTL_SUBTREE));  // a flat list
    // The flat list shows each material once, sorted by name; shared appears once and Extra not at
    // all.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{Name(blue), Name(multi), Name(multi2), Name(plain), Name(red),
                                                    Name(shared), Name(toon)}));
    EXPECT_EQ(Selected(list), std::vector<int>{RowOf(list, Name(red))});
    ASSERT_TRUE(UserClickDlgItem(dialog, IDC_SELMTL_BY_TYPE));  // class name first, then name
    EXPECT_EQ(Rows(list).front(), Name(toon)) << "\"Korvo 3 ...\" sorts before \"Multi ...\" and \"Standard\"";
    // Re-sorting by type moves rows but keeps red selected.
    EXPECT_EQ(Selected(list), std::vector<int>{RowOf(list, Name(red))});
    UserClickDlgItem(dialog, IDOK);
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(Picked(), std::vector<Mtl*>{red});
}

TEST_F(SelectMaterialDialogTest, ItReopensWhereItWasLeftButAlwaysAsATree) {
  RECT left{};
  Pick(true, Tab<Mtl*>(), [&](HWND dialog, HWND) {
    UserClickDlgItem(dialog, IDC_SELMTL_BY_TYPE);
    // Turns the tree off here; the second run must still open with the tree on, while position,
    // size, sorting and filter carry over.
    UserClickDlgItem(dialog, IDC_SELMTL_SUBTREE);
    UserClickDlgItem(dialog, IDC_SELMTL_FILTER0);
    RECT rc;
    GetWindowRect(dialog, &rc);
    MoveWindow(dialog, rc.left + 30, rc.top + 20, rc.right - rc.left + 40, rc.bottom - rc.top + 50, TRUE);
    GetWindowRect(dialog, &left);
    UserCloseWindow(dialog);
  });
  Pick(false, ListOf({toon}), [&](HWND dialog, HWND) {
    RECT rc;
    GetWindowRect(dialog, &rc);
    EXPECT_EQ(rc.left, left.left);
    EXPECT_EQ(rc.top, left.top);
    EXPECT_EQ(rc.right, left.right);
    EXPECT_EQ(rc.bottom, left.bottom);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SELMTL_BY_TYPE), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SELMTL_FILTER0), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SELMTL_SUBTREE), static_cast<UINT>(BST_CHECKED));
    // Leave it as the other tests expect it.
    UserClickDlgItem(dialog, IDC_SELMTL_ALPHABETICAL);
    UserClickDlgItem(dialog, IDC_SELMTL_FILTER0);
    UserClickDlgItem(dialog, IDCANCEL);
  });
}

TEST_F(SelectMaterialDialogTest, TheListTakesUpTheGrowthAndTheWindowNoSmallerThanItsTemplate) {
  Pick(true, Tab<Mtl*>(), [&](HWND dialog, HWND list) {
    auto rectOf = [dialog](int id) {
      RECT rc;
      GetWindowRect(GetDlgItem(dialog, id), &rc);
      return rc;
    };
    RECT start;
    GetWindowRect(dialog, &start);
    const int w = start.right - start.left, h = start.bottom - start.top;
    const RECT list0 = rectOf(IDC_SELMTL_LIST), ok0 = rectOf(IDOK), sort0 = rectOf(IDC_SELMTL_SORT_GROUP),
               sub0 = rectOf(IDC_SELMTL_SUBTREE);
    // Grows the window by 100 × 60. The list takes all of it, OK moves both ways, the sort group
    // moves right only, and the tree checkbox moves down only.
    ASSERT_TRUE(UserResizeWindow(dialog, w + 100, h + 60));
    const RECT list1 = rectOf(IDC_SELMTL_LIST), ok1 = rectOf(IDOK), sort1 = rectOf(IDC_SELMTL_SORT_GROUP),
               sub1 = rectOf(IDC_SELMTL_SUBTREE);
    EXPECT_EQ(list1.right - list1.left, list0.right - list0.left + 100);
    EXPECT_EQ(list1.bottom - list1.top, list0.bottom - list0.top + 60);
    EXPECT_EQ(ok1.left - ok0.left, 100);
    EXPECT_EQ(ok1.top - ok0.top, 60);
    EXPECT_EQ(sort1.left - sort0.left, 100);
    EXPECT_EQ(sort1.top, sort0.top);
    EXPECT_EQ(sub1.left, sub0.left);
    EXPECT_EQ(sub1.top - sub0.top, 60);
    SavePicture(CaptureWindow(dialog), "select-material-larger.png");
    // No smaller than the dialog its template makes.
    HWND plainDialog = CreateDialogParamA(TestLibInstance(), MAKEINTRESOURCEA(IDD_SELECT_MATERIAL), nullptr,
                                          nullptr, 0);
    RECT templateRect;
    GetWindowRect(plainDialog, &templateRect);
    DestroyWindow(plainDialog);
    // Asking for 50 × 40, well under the template's size, must clamp to exactly the template's
    // size.
    UserResizeWindow(dialog, 50, 40);
    RECT small;
    GetWindowRect(dialog, &small);
    EXPECT_EQ(small.right - small.left, templateRect.right - templateRect.left);
    EXPECT_EQ(small.bottom - small.top, templateRect.bottom - templateRect.top);
    (void)list;
    UserClickDlgItem(dialog, IDCANCEL);
  });
}

}  // namespace
