/*
 * Tests the host's Windows-style controls (list boxes, combo boxes, tab controls, buttons, edit
 * fields, progress bars, scroll bars and image lists), driving each one through window messages
 * and the simulated user-input helpers. Each test gets one visible popup parent whose procedure,
 * ParentProc, appends every WM_COMMAND, WM_NOTIFY and scroll notification to gNotes. Tests can
 * then compare the exact order of notifications against an expected list. The globals
 * gNotifyAnswer and gRefillOnDropDown steer how the parent answers TCN_SELCHANGING and
 * CBN_DROPDOWN, and SetUp resets them before every test. The image-list test uses no fixture and
 * draws into a memory device context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Gdi.h"
#include "host/win/Input.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"

namespace {

// Notifications that reached the parent: (control id, code) for WM_COMMAND, (id, code) for WM_NOTIFY, and the
// scroll codes of WM_VSCROLL / WM_HSCROLL as (-1, code).
std::vector<std::pair<int, int>> gNotes;
// Value the parent returns for TCN_SELCHANGING; a nonzero answer makes the tab control keep its
// current tab, as TabControlAsksBeforeChanging checks.
LRESULT gNotifyAnswer = 0;
// What the parent does when a combo box drops down: refill it.
bool gRefillOnDropDown = false;

// Records the notification first and reacts afterwards, so a refill caused by CBN_DROPDOWN still
// shows up in gNotes as a CBN_DROPDOWN entry. Unhandled messages go to DefWindowProcA so the
// parent behaves as an ordinary window.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      gNotes.emplace_back(LOWORD(wParam), HIWORD(wParam));
      // The refill runs inside the CBN_DROPDOWN notification, before the list opens, so the item
      // the user then picks is counted against the new rows. The reset first keeps repeated drops
      // from adding the four strings twice.
      if (gRefillOnDropDown && HIWORD(wParam) == CBN_DROPDOWN) {
        HWND combo = reinterpret_cast<HWND>(lParam);
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        for (const char* s : {"beta", "Alpha", "gamma", "delta"}) {
          SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        }
      }
      return 0;
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      gNotes.emplace_back(static_cast<int>(h->idFrom), static_cast<int>(h->code));
      // Only TCN_SELCHANGING takes the configurable answer; every other notify code is answered
      // with 0.
      return h->code == TCN_SELCHANGING ? gNotifyAnswer : 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      gNotes.emplace_back(-1, LOWORD(wParam));
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

class ControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The static local registers the parent class once per process, on the first SetUp, and every
    // later test reuses the same atom.
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = "ControlsTestParent";
      return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    parent_ = CreateWindowExA(0, "ControlsTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
    // The globals are reset after the parent exists, so each test starts with an empty log and
    // default parent answers, whatever the previous test left behind.
    gNotes.clear();
    gNotifyAnswer = 0;
    gRefillOnDropDown = false;
    ResetKeyState();
  }
  void TearDown() override { DestroyWindow(parent_); }

  // Creates a visible child of parent_ at (10, 10). The id travels in the HMENU slot and becomes
  // the control id, which is the first value of every pair in gNotes. EXPECT_NE lets the test go
  // on even when creation fails.
  HWND Make(const char* cls, DWORD style, int id, int w = 120, int h = 100, const char* text = "") {
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Sizes the vector from LB_GETSELCOUNT, then has LB_GETSELITEMS fill it in ascending row order.
  // It is only called on extended-selection boxes here.
  std::vector<int> Selected(HWND list) {
    std::vector<int> rows(static_cast<std::size_t>(SendMessageA(list, LB_GETSELCOUNT, 0, 0)));
    SendMessageA(list, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()));
    return rows;
  }
  HWND parent_ = nullptr;
};

void AddRows(HWND list, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string row = "Row " + std::to_string(i);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  }
}

// Each case starts from a fresh 8-row box. Trace of the last case: click 0 selects {0} with anchor
// 0; shift-click 1 selects {0,1}; ctrl-click 1 unselects it and moves the anchor to 1;
// ctrl+shift-click 0 gives rows 1..0 the anchor's state, which is unselected, so the box ends with
// {} selected, caret 0 and anchor 1.
TEST_F(ControlsTest, ExtendedSelectionFollowsTheClicksAndKeys) {
  struct Click {
    int row;
    WPARAM keys;
  };
  struct Case {
    const char* name;
    std::vector<Click> clicks;
    std::vector<int> selected;
    int caret;
    int anchor;
  };
  // Fields are name, clicks, expected selection, caret and anchor. In "shift replaces the earlier
  // range", the range 4..6 is dropped when the second shift-click makes it 2..4, and the anchor
  // stays at 4.
  const Case cases[] = {
      {"plain click selects one", {{2, 0}, {4, 0}}, {4}, 4, 4},
      {"ctrl toggles", {{1, 0}, {3, MK_CONTROL}, {1, MK_CONTROL}}, {3}, 1, 1},
      {"shift extends from the anchor", {{2, 0}, {5, MK_SHIFT}}, {2, 3, 4, 5}, 5, 2},
      {"shift replaces the earlier range", {{4, 0}, {6, MK_SHIFT}, {2, MK_SHIFT}}, {2, 3, 4}, 2, 4},
      {"ctrl shift adds the range in the anchor's state", {{0, 0}, {5, MK_CONTROL}, {7, MK_CONTROL | MK_SHIFT}},
       {0, 5, 6, 7}, 7, 5},
      {"ctrl shift from an unselected anchor clears", {{0, 0}, {1, MK_SHIFT}, {1, MK_CONTROL}, {0, MK_CONTROL | MK_SHIFT}},
       {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = Make(WC_LISTBOXA, LBS_EXTENDEDSEL | LBS_NOTIFY, 7);
    AddRows(list, 8);
    // Clears anything that creating and filling the box sent, so only the clicks' notifications
    // are compared.
    gNotes.clear();
    for (const Click& k : c.clicks) ASSERT_TRUE(UserClickListItem(list, k.row, k.keys));
    EXPECT_EQ(Selected(list), c.selected);
    EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), c.caret);
    EXPECT_EQ(SendMessageA(list, LB_GETANCHORINDEX, 0, 0), c.anchor);
    // The first click focuses the box; each click then tells of the selection.
    std::vector<std::pair<int, int>> expected{{7, LBN_SETFOCUS}};
    // Every click gives exactly one LBN_SELCHANGE, including ctrl-clicks that only toggle a row.
    expected.insert(expected.end(), c.clicks.size(), {7, LBN_SELCHANGE});
    EXPECT_EQ(gNotes, expected);
    DestroyWindow(list);
  }
}

// With LBS_NOSEL, neither a click nor an arrow key gives the box a current row, and it never
// reports LBN_SELCHANGE. Other notes, such as focus notes, are allowed.
TEST_F(ControlsTest, ANoSelectionListBoxOnlyShowsItsRows) {
  HWND list = Make(WC_LISTBOXA, LBS_NOSEL | LBS_NOTIFY, 9);
  AddRows(list, 4);
  gNotes.clear();
  ASSERT_TRUE(UserClickListItem(list, 2));
  UserPressKey(VK_DOWN);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  for (const auto& note : gNotes) EXPECT_NE(note.second, LBN_SELCHANGE);
  DestroyWindow(list);
}

TEST_F(ControlsTest, ListBoxRowsKeepTheirSelectionDataAndTopRow) {
  // The height of 5 * 13 is what makes exactly five rows visible, which the top-index check below
  // relies on.
  HWND list = Make(WC_LISTBOXA, LBS_EXTENDEDSEL | LBS_SORT, 8, 120, 5 * 13);
  for (const char* s : {"delta", "Alpha", "charlie", "bravo", "alpha"}) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  char buf[32];
  const char* order[] = {"Alpha", "alpha", "bravo", "charlie", "delta"};  // case-insensitive, equal ones in order
  for (int i = 0; i < 5; ++i) {
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, order[i]);
  }
  // Row 3 is "charlie" and row 4 is "delta"; the data 333 and both selections are attached to
  // those rows.
  SendMessageA(list, LB_SETITEMDATA, 3, 333);
  SendMessageA(list, LB_SETSEL, TRUE, 3);
  SendMessageA(list, LB_SETSEL, TRUE, 4);
  // Rows inserted and deleted before them move the selection and data along.
  SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
  SendMessageA(list, LB_DELETESTRING, 1, 0);
  EXPECT_EQ(Selected(list), (std::vector<int>{3, 4}));
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 3, 0), 333);
  // LB_FINDSTRINGEXACT ignores case, and LB_FINDSTRING matches a prefix ("br" finds bravo at 2).
  // Asking for text at row 9 of a 5-row box fails with LB_ERR.
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CHARLIE")), 3);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("br")), 2);
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  // Five rows show; the top row keeps the last page full.
  AddRows(list, 10);
  // There are now 15 rows with 5 visible, so a request for top row 14 is clamped to 15 - 5 = 10.
  EXPECT_EQ(SendMessageA(list, LB_SETTOPINDEX, 14, 0), LB_OKAY);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 10);
  SendMessageA(list, LB_SELITEMRANGEEX, 0, 14);
  EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 15);
  // With the bounds reversed (14, 1), LB_SELITEMRANGEEX unselects rows 1..14, leaving only row 0
  // of the 15 selected.
  SendMessageA(list, LB_SELITEMRANGEEX, 14, 1);
  EXPECT_EQ(Selected(list), std::vector<int>{0});
  // Single selection has a current row instead. (The box takes the first one's place, on top of nothing.)
  DestroyWindow(list);
  HWND single = Make(WC_LISTBOXA, LBS_NOTIFY, 9);
  AddRows(single, 3);
  // A single-selection box has no selection count and answers LB_ERR. LB_SETCURSEL returns the new
  // index, and LB_GETSEL reports that row as selected.
  EXPECT_EQ(SendMessageA(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(single, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageA(single, LB_GETSEL, 2, 0), 1);
  // Deleting the current row leaves the box with no current row.
  SendMessageA(single, LB_DELETESTRING, 2, 0);
  EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), LB_ERR);
  gNotes.clear();
  // A double-click reports LBN_DBLCLK as its last notification and makes the clicked row current.
  UserDoubleClickListItem(single, 1);
  EXPECT_EQ(gNotes.back(), std::make_pair(9, LBN_DBLCLK));
  EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, ComboChoiceNotifiesInTheSystemsOrderAfterARefill) {
  // The height of 200 sets the size of the drop-down list; the window itself is only as tall as
  // the field.
  HWND combo = Make(WC_COMBOBOXA, CBS_DROPDOWNLIST | CBS_SORT, 11, 120, 200);
  // A drop-down box is as high as its field; its list keeps the height it was given.
  RECT r;
  GetWindowRect(combo, &r);
  EXPECT_EQ(r.bottom - r.top, ComboFieldHeight(nullptr));
  // Empty until the parent fills it on CBN_DROPDOWN, as the preset lists do.
  gRefillOnDropDown = true;
  gNotes.clear();
  // Row 2 is counted after the refill and sort: Alpha, beta, delta, gamma. The expected order
  // shows the parent refilling on CBN_DROPDOWN before CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP.
  ASSERT_TRUE(UserChooseComboItem(combo, 2));
  const std::vector<std::pair<int, int>> expected{
      {11, CBN_SETFOCUS}, {11, CBN_DROPDOWN}, {11, CBN_SELCHANGE}, {11, CBN_SELENDOK}, {11, CBN_CLOSEUP}};
  EXPECT_EQ(gNotes, expected);
  char buf[32];
  GetWindowTextA(combo, buf, sizeof buf);
  EXPECT_STREQ(buf, "delta");  // Alpha, beta, delta, gamma
  // Both lookups ignore case; CB_SELECTSTRING matches a prefix and returns the index it selected.
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("GAMMA")), 3);
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("be")), 1);
  // Index 4 fails because the drop refills the box again with the same four rows. The list is left
  // closed afterwards.
  EXPECT_FALSE(UserChooseComboItem(combo, 4));  // not in the list, even after the refill
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  // A drop-down combo box with a field takes typing; focus leaving it is told too.
  HWND edit = Make(WC_COMBOBOXA, CBS_DROPDOWN | CBS_SORT, 12, 120, 200);
  gNotes.clear();
  UserType(edit, "ab");
  GetWindowTextA(edit, buf, sizeof buf);
  EXPECT_STREQ(buf, "ab");
  SetFocus(combo);
  const std::vector<std::pair<int, int>> typed{{11, CBN_KILLFOCUS},  {12, CBN_SETFOCUS},   {12, CBN_EDITUPDATE},
                                               {12, CBN_EDITCHANGE}, {12, CBN_EDITUPDATE}, {12, CBN_EDITCHANGE},
                                               {12, CBN_KILLFOCUS},  {11, CBN_SETFOCUS}};
  EXPECT_EQ(gNotes, typed);
}

TEST_F(ControlsTest, TabControlAsksBeforeChanging) {
  HWND tab = Make(WC_TABCONTROLA, 0, 13, 200, 80);
  // TCITEMA fields in order: mask, state, state mask, text, text size, image, lParam. Inserting
  // the first tab selects it.
  TCITEMA item{TCIF_TEXT | TCIF_PARAM, 0, 0, const_cast<char*>("Visibile Lines"), 0, -1, 10};
  EXPECT_EQ(TabCtrl_InsertItem(tab, 0, &item), 0);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);  // the first tab is selected
  item.pszText = const_cast<char*>("Hidden Lines");
  item.lParam = 11;
  // Index 5 is past the end, so the tab is appended at 1. TabCtrl_SetCurSel returns the previous
  // selection, or -1 for an index that doesn't exist.
  EXPECT_EQ(TabCtrl_InsertItem(tab, 5, &item), 1);
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 1), 0);
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 7), -1);
  EXPECT_TRUE(gNotes.empty());  // programmatic changes notify nobody
  gNotifyAnswer = TRUE;         // the parent refuses
  // UserSelectTab still reports the click as delivered, but the refusal keeps tab 1 selected.
  EXPECT_TRUE(UserSelectTab(tab, 0));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  gNotifyAnswer = FALSE;
  gNotes.clear();
  EXPECT_TRUE(UserSelectTab(tab, 0));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  const std::vector<std::pair<int, int>> expected{{13, static_cast<int>(TCN_SELCHANGING)},
                                                  {13, static_cast<int>(TCN_SELCHANGE)}};
  EXPECT_EQ(gNotes, expected);
  char text[32];
  TCITEMA out{TCIF_TEXT | TCIF_PARAM, 0, 0, text, sizeof text, 0, 0};
  ASSERT_TRUE(TabCtrl_GetItem(tab, 1, &out));
  EXPECT_STREQ(text, "Hidden Lines");
  EXPECT_EQ(out.lParam, 11);
  // Deleting the selected tab leaves no tab selected.
  TabCtrl_DeleteItem(tab, 0);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), -1);
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 1);
  RECT area{0, 0, 200, 80};
  // FALSE shrinks the window rect to the display area below the tab row, so top moves down past
  // 15. TRUE grows it back to the window rect.
  SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, 15);
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 200);
}

TEST_F(ControlsTest, ButtonsClickAsTheirStyleSays) {
  struct Case {
    const char* name;
    DWORD style;
    // For BS_AUTO3STATE, the three clicks cycle through checked (1), indeterminate (2) and
    // unchecked (0). A manual check box and a push button never change their own state, and a
    // radio button stays checked once clicked.
    std::vector<int> checks;  // after each of three clicks
  };
  const Case cases[] = {
      {"push", BS_PUSHBUTTON, {0, 0, 0}},
      {"auto check box", BS_AUTOCHECKBOX, {1, 0, 1}},
      {"auto three-state", BS_AUTO3STATE, {1, 2, 0}},
      {"manual check box", BS_CHECKBOX, {0, 0, 0}},
      {"auto radio", BS_AUTORADIOBUTTON, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = Make(WC_BUTTONA, c.style, 20, 80, 20, "Button");
    gNotes.clear();
    for (int expected : c.checks) {
      EXPECT_TRUE(UserClickControl(b));
      EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), expected);
    }
    // Every style reports BN_CLICKED once per click, whether or not its check state changed.
    const std::vector<std::pair<int, int>> clicks(3, {20, BN_CLICKED});
    EXPECT_EQ(gNotes, clicks);
    // BM_CLICK is a click too; a press that leaves the button before release is not.
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(gNotes.size(), 4u);
    // x = 200 lies outside the 80-pixel-wide button, so releasing there doesn't count as a click
    // and gNotes stays at four.
    UserMouse(b, WM_LBUTTONDOWN, 5, 5);
    UserMouse(b, WM_MOUSEMOVE, 200, 5);
    UserMouse(b, WM_LBUTTONUP, 200, 5);
    EXPECT_EQ(gNotes.size(), 4u);
    DestroyWindow(b);
  }
}

TEST_F(ControlsTest, EditFieldsTakeTypingWithinTheirRules) {
  struct Case {
    const char* name;
    DWORD style;
    int limit;
    const char* typed;
    const char* result;
  };
  // Every field starts with the text "old". The results show that typing replaces it in every case
  // except read-only. In the "backspace" case, \b deletes the "b" just typed, leaving "ac".
  const Case cases[] = {
      {"plain", 0, 0, "Set 1", "Set 1"},
      {"digits only", ES_NUMBER, 0, "a1b2", "12"},
      {"limited", 0, 3, "abcdef", "abc"},
      {"upper case", ES_UPPERCASE, 0, "Ab", "AB"},
      {"read only", ES_READONLY, 0, "xyz", "old"},
      {"backspace", 0, 0, "ab\bc", "ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND e = Make(WC_EDITA, c.style, 30, 100, 20, "old");
    // A limit of 0 means the case sets no limit.
    if (c.limit) SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    UserType(e, c.typed);
    char buf[32];
    GetWindowTextA(e, buf, sizeof buf);
    EXPECT_STREQ(buf, c.result);
    DestroyWindow(e);
  }
  // Each change tells the parent: update then change.
  HWND e = Make(WC_EDITA, 0, 31, 100, 20);
  gNotes.clear();
  UserType(e, "ab");
  // Focusing the field reports EN_SETFOCUS first; each character after that reports EN_UPDATE and
  // then EN_CHANGE.
  const std::vector<std::pair<int, int>> expected{{31, EN_SETFOCUS}, {31, EN_UPDATE}, {31, EN_CHANGE},
                                                  {31, EN_UPDATE},   {31, EN_CHANGE}};
  EXPECT_EQ(gNotes, expected);
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  // This selects the first character, "a", so replacing the selection with "XY" turns "ab" into
  // "XYb".
  SendMessageA(e, EM_SETSEL, 0, 1);
  SendMessageA(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("XY"));
  char buf[16];
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "XYb");
}

TEST_F(ControlsTest, ProgressBarKeepsItsPositionInRange) {
  HWND bar = Make(PROGRESS_CLASSA, 0, 40, 100, 12);
  // PBM_SETRANGE returns the old range packed with low in the low word and high in the high word,
  // which is (0, 100) on a fresh bar.
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 65535)), MAKELRESULT(0, 100));
  PBRANGE range{};
  SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iHigh, 65535);  // the 16-bit range is unsigned
  // PBM_SETPOS returns the previous position, 0, and clamps 70000 to the top of the range.
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 70000, 0), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 65535);
  // Narrowing the range to 10..50 clamps the stored position of 65535 to 50.
  SendMessageA(bar, PBM_SETRANGE32, 10, 50);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 50);
  SendMessageA(bar, PBM_SETPOS, 45, 0);
  SendMessageA(bar, PBM_SETSTEP, 10, 0);
  // PBM_STEPIT returns the old position, 45. The new position 45 + 10 = 55 is past 50, and it
  // comes out as 10 + the 5 it overshot, which is 15.
  EXPECT_EQ(SendMessageA(bar, PBM_STEPIT, 0, 0), 45);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 15);  // past the end: starts over from the low end
  // PBM_DELTAPOS returns the old position, 15; 15 - 20 = -5 is clamped to the low end, 10.
  EXPECT_EQ(SendMessageA(bar, PBM_DELTAPOS, static_cast<WPARAM>(-20), 0), 15);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 10);
}

TEST_F(ControlsTest, ScrollBarClampsAndTellsItsParent) {
  HWND sb = Make(WC_SCROLLBARA, SBS_VERT, 50, 17, 120);
  // SCROLLINFO fields: size, mask, min 0, max 7, page 6, pos 5, track 0. The highest position is 7
  // - (6 - 1) = 2, so position 5 is clamped to 2, which is the value returned.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 7, 6, 5, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 2);  // positions run 0 .. max - (page - 1)
  // SetScrollPos returns the previous position, 2, and clamps -3 to the minimum, 0.
  EXPECT_EQ(SetScrollPos(sb, SB_CTL, -3, TRUE), 2);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);
  gNotes.clear();
  EXPECT_TRUE(UserScroll(sb, SB_LINEDOWN));
  // A page-up with the thumb at the top is refused and sends the parent nothing. Each accepted
  // scroll sends its code and then SB_ENDSCROLL.
  EXPECT_FALSE(UserScroll(sb, SB_PAGEUP));  // the thumb is at the top
  EXPECT_TRUE(UserScroll(sb, SB_PAGEDOWN));
  const std::vector<std::pair<int, int>> expected{
      {-1, SB_LINEDOWN}, {-1, SB_ENDSCROLL}, {-1, SB_PAGEDOWN}, {-1, SB_ENDSCROLL}};
  EXPECT_EQ(gNotes, expected);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);  // the parent moves it, not the bar
  EnableScrollBar(sb, SB_CTL, ESB_DISABLE_BOTH);
  // Once both arrows are disabled, no scroll is accepted.
  EXPECT_FALSE(UserScroll(sb, SB_LINEDOWN));
}

TEST(ImageListTest, MaskedImagesDrawOnlyTheirOpaquePixels) {
  // Two 2 x 1 images side by side; the mask makes the second pixel of each transparent.
  const std::uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const std::uint8_t mask[] = {0x50, 0x00};  // 0101 0000: pixels 1 and 3 white
  // One 4 x 1 strip of 32-bit pixels, which ImageList_Add cuts into two 2 x 1 images and returns
  // 0, the index of the first.
  HBITMAP image = CreateBitmap(4, 1, 1, 32, pixels);
  HBITMAP maskBm = CreateBitmap(4, 1, 1, 1, mask);
  HIMAGELIST list = ImageList_Create(2, 1, ILC_COLOR24 | ILC_MASK, 2, 0);
  EXPECT_EQ(ImageList_Add(list, image, maskBm), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  HDC dc = CreateCompatibleDC(nullptr);
  // The target starts black, so the black pixels checked below are ones the draw didn't touch.
  HBITMAP target = CreateCompatibleBitmap(dc, 4, 1);
  HGDIOBJ old = SelectObject(dc, target);
  // Image 1 drawn at x = 1 covers target pixels 1 and 2. Pixel 0 lies outside it, and the masked
  // pixel 2 keeps the black background.
  EXPECT_TRUE(ImageList_Draw(list, 1, dc, 1, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 0));  // transparent: left as it was
  // Index 2 is past the two images, so the draw fails.
  EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
  // The original bitmap is selected back into the DC before the target is deleted, so the target
  // is not deleted while still selected.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ImageList_Destroy(list);
  DeleteObject(image);
  DeleteObject(maskBm);
}

}  // namespace
