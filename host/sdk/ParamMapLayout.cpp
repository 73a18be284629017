// The panel of a block whose class has no dialog template for it: laid out from the block's parameters.

#include <deque>
#include <string>
#include <vector>

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/IParamMap2.h"
#include "host/win/ComboBox.h"
#include "host/win/Controls.h"
#include "host/win/Module.h"

namespace {

// In dialog units: the usual rollout width, and the columns of names and controls.
constexpr int kWidth = 217;
constexpr int kNameX = 6;
constexpr int kNameWidth = 90;
constexpr int kControlX = 100;
constexpr int kControlWidth = 110;
// Vertical step from one row to the next; a radio group moves down by this for each further line
// of four buttons.
constexpr int kRow = 14;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Prefers the string-table entry named by localNameId, loaded from hInst and cut to at most 255
// characters. When the id is zero or the load gives no text, it falls back to intName, and to an
// empty string when intName holds no data.
std::string ParamName(const ParamDef& def, HINSTANCE hInst) {
  char text[256] = "";
  if (def.localNameId && LoadStringA(hInst, static_cast<UINT>(def.localNameId), text, sizeof text) > 0) return text;
  return def.intName.data() ? std::string(def.intName.data()) : std::string();
}

// Controls per entry of a table.
int IdsPerEntry(ParamControl kind) { return kind == ParamControl::Spinner ? 2 : 1; }

// Appends control items to an AutoLayoutTemplate. Every caption is copied into t_.texts and the
// item keeps a pointer to that copy, so the template must outlive anything that reads its items.
class Builder {
 public:
  explicit Builder(AutoLayoutTemplate& t) : t_(t) {}

  // Returns a pointer into the stored copy, not into the argument, which is moved away.
  const char* Keep(std::string s) {
    t_.texts.push_back(std::move(s));
    return t_.texts.back().c_str();
  }
  void Add(int id, const char* cls, DWORD style, int x, int y, int w, int h, const std::string& text,
           DWORD exStyle = 0) {
    t_.items.push_back(ResDialogItem{id, cls, style, x, y, w, h, Keep(text), exStyle});
  }
  void Label(int y, const std::string& text) {
    // Labels have id -1, are 8 units high, and sit 2 units lower so they line up with the 10-unit
    // controls beside them.
    Add(-1, "STATIC", kChild | SS_LEFT | SS_NOPREFIX, kNameX, y + 2, kNameWidth, 8, text);
  }

  // One row for one entry of a parameter; gives the row's height.
  int Row(const ParamDef& def, const std::vector<int>& ids, int y, const std::string& name) {
    // Expects ids to hold this kind's controls for a single entry: two for a spinner, all of the
    // parameter's ids for radio buttons, and one for every other kind.
    switch (def.control) {
      case ParamControl::Spinner:
        Label(y, name);
        Add(ids[0], kCustEditClass, kChild | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, kControlX, y, 44, 10, "");
        // Placed one unit to the right of the 44-unit edit box it is paired with.
        Add(ids[1], kSpinnerClass, kChild, kControlX + 45, y, 7, 10, "");
        return kRow;
      case ParamControl::CheckBox:
        // The checkbox carries the name as its own caption across the full width, so there is no
        // separate label.
        Add(ids[0], "BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, kNameX, y, kWidth - 2 * kNameX, 10, name);
        return kRow;
      case ParamControl::RadioButtons: {
        Label(y, name);
        // Four buttons per line, 28 units apart, each captioned with its index. The first gets
        // WS_GROUP and WS_TABSTOP so the buttons form one group.
        for (std::size_t k = 0; k < ids.size(); ++k) {
          const DWORD group = k == 0 ? WS_GROUP | WS_TABSTOP : 0;
          Add(ids[k], "BUTTON", kChild | BS_AUTORADIOBUTTON | group, kControlX + static_cast<int>(k % 4) * 28,
              y + static_cast<int>(k / 4) * kRow, 26, 10, std::to_string(k));
        }
        // Rounds up to whole lines, for example 6 buttons gives (6+3)/4 = 2 lines and a height of
        // 28.
        return kRow * static_cast<int>((ids.size() + 3) / 4);
      }
      case ParamControl::ColorSwatch:
        Label(y, name);
        Add(ids[0], kColorSwatchClass, kChild | WS_TABSTOP, kControlX, y, 30, 10, "");
        return kRow;
      case ParamControl::MapButton:
      case ParamControl::MtlButton:
      case ParamControl::NodeButton:
        Label(y, name);
        // A button the rollout labels itself starts without a caption.
        Add(ids[0], kCustButtonClass, kChild | WS_TABSTOP, kControlX, y, kControlWidth, 12,
            (def.flags & P_NO_AUTO_LABELS) ? "" : "None");
        return kRow;
      case ParamControl::Edit:
        Label(y, name);
        Add(ids[0], kCustEditClass, kChild | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, kControlX, y, kControlWidth,
            10, "");
        return kRow;
      case ParamControl::ComboBox:
        Label(y, name);
        Add(ids[0], "COMBOBOX", kChild | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kControlX, y, kControlWidth,
            80, "");
        return kRow;
      case ParamControl::ListBox:
        Label(y, name);
        Add(ids[0], "LISTBOX", kChild | WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, kControlX, y,
            kControlWidth, 40, "");
        // The 40-unit list plus a 4-unit gap.
        return 44;
      case ParamControl::None:
        break;
    }
    // A None control takes no space.
    return 0;
  }

 private:
  AutoLayoutTemplate& t_;
};

// Stacks one row per entry in parameter-index order from y = 4, so the returned template's height
// follows from the rows added.
std::unique_ptr<AutoLayoutTemplate> LayOut(ParamBlockDesc2& pbd, HINSTANCE hInst, int dlgTemplate) {
  auto t = std::make_unique<AutoLayoutTemplate>();
  Builder b(*t);
  int y = 4;
  for (int i = 0; i < pbd.Count(); ++i) {
    const ParamDef& def = *pbd.GetParamDefByIndex(i);
    // A parameter without a control or without control ids gets no row.
    if (def.control == ParamControl::None || def.controlIds.empty()) continue;
    // A radio group uses every id for one entry, so available is 1 and a radio table shows only
    // one entry.
    const int per = def.control == ParamControl::RadioButtons ? static_cast<int>(def.controlIds.size())
                                                               : IdsPerEntry(def.control);
    // Skips a parameter whose ids are too few for even one entry.
    if (static_cast<int>(def.controlIds.size()) < per) continue;
    const int available = static_cast<int>(def.controlIds.size()) / per;
    // For a table, the smaller of the complete id groups and tabSize (at least 1). For example, a
    // spinner table with 6 ids and tabSize 4 gives per 2, available 3 and 3 entries.
    const int entries = IsTabType(def.type) ? std::min(available, std::max(def.tabSize, 1)) : 1;
    const std::string name = ParamName(def, hInst);
    for (int e = 0; e < entries; ++e) {
      // Takes entry e's slice of the ids, [e*per, (e+1)*per).
      std::vector<int> ids(def.controlIds.begin() + e * per, def.controlIds.begin() + (e + 1) * per);
      // Several entries are labelled "name 1", "name 2" and so on.
      y += b.Row(def, ids, y, entries > 1 ? name + " " + std::to_string(e + 1) : name);
    }
  }
  // The height is the last row's end plus 2, and never below 12. The dialog points into t->items,
  // so items must not change after this.
  t->dialog = ResDialog{dlgTemplate, DS_CONTROL | WS_CHILD, 0, 0, kWidth, std::max(y + 2, 12), "",
                        t->items.data(), t->items.size()};
  return t;
}

}  // namespace

// Uses the module's own dialog resource when there is one. Otherwise it builds a layout into
// *storage, which owns it, and the returned pointer lasts only while *storage holds it. Without
// pbd or storage it returns nullptr.
const ResDialog* ParamMapTemplate(ParamBlockDesc2* pbd, HINSTANCE hInst, int dlgTemplate,
                                  std::unique_ptr<AutoLayoutTemplate>* storage) {
  if (const ResDialog* own = FindDialogResource(hInst, dlgTemplate)) return own;
  if (!pbd || !storage) return nullptr;
  *storage = LayOut(*pbd, hInst, dlgTemplate);
  return &(*storage)->dialog;
}
