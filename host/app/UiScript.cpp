/*
 * Checks a JSON script of user actions and replays it against an open UiSession as simulated user
 * input. Parse rejects the whole script at its first bad action, using the Specs table of kinds
 * and fields plus per-kind rules in Check. Run hands each action to one Runner that lives for the
 * whole script. The Runner installs hooks for pop-up menus, modal dialogs, the colour picker, the
 * browser, select-by-name, file dialogs and message boxes. Answer actions only queue a value that
 * the matching hook takes later; every other action finds a window or control, brings it into
 * sight, acts, pumps posted messages and checks the result.
 */
#include "host/app/UiScript.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <nlohmann/json.hpp>

#include "host/app/HostCore.h"
#include "host/app/NameSuggest.h"
#include "host/app/UiSession.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Object.h"
#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/CommDlg.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/Menu.h"
#include "host/win/Rect.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"

using json = nlohmann::json;

// The checked JSON array, kept as parsed; Run and NumActions read it by index, and dialog actions
// keep their nested "do" arrays inside it.
struct UiScript::Impl {
  json actions;
};

namespace {

// The shapes a field's value may take: FitsType tests a value against one, and TypeName words it
// for the error message.
enum class FieldType { kInt, kNumber, kString, kBool, kIntOrString, kNames, kRgb, kStringOrNull, kPoint, kIntOrPoint, kActions };

// One key an action may carry. Check first types every key that is present, then looks for missing
// required ones, so a wrongly typed field is reported before a missing one.
struct Field {
  const char* name;
  FieldType type;
  bool required;
};

// The keys one kind of action accepts besides "action" itself; any other key makes Check fail with
// a suggestion drawn from these names.
struct ActionSpec {
  const char* name;
  std::vector<Field> fields;
};

// The table is built on the first call and returned by reference afterwards; the local Field
// values only serve that first build.
const std::vector<ActionSpec>& Specs() {
  using F = FieldType;
  const Field control{"control", F::kInt, true};
  const Field optionalControl{"control", F::kInt, false};  // without it, the mouse acts on "window" itself
  const Field rollout{"rollout", F::kString, false};
  const Field window{"window", F::kString, false};
  const Field keys{"keys", F::kNames, false};
  const Field at{"at", F::kPoint, false};
  // The answer kinds (menu, dialog, color, browse, choose, file, message) take no control, because
  // Do only queues their values. Mouse actions use optionalControl, and Check then demands
  // "window" when "control" is left out.
  static const std::vector<ActionSpec> specs = {
      {"click", {optionalControl, rollout, window, at, keys}},
      {"doubleclick", {optionalControl, rollout, window, at, keys}},
      {"rightclick", {optionalControl, rollout, window, at, keys}},
      {"type", {control, rollout, window, {"text", F::kString, true}, {"enter", F::kBool, false}}},
      {"spinner", {control, rollout, window, {"value", F::kNumber, true}}},
      {"combo", {control, rollout, window, {"item", F::kIntOrString, true}}},
      {"list", {control, rollout, window, {"item", F::kIntOrString, true}, keys}},
      {"tab", {control, rollout, window, {"item", F::kInt, true}}},
      {"drag", {optionalControl, rollout, window, {"to", F::kIntOrPoint, true}, {"from", F::kPoint, false}, keys}},
      {"key", {{"key", F::kString, true}, keys, {"control", F::kInt, false}, rollout, window}},
      {"rollout", {{"title", F::kString, true}, {"open", F::kBool, true}, window}},
      {"move", {{"window", F::kString, true}, {"x", F::kInt, true}, {"y", F::kInt, true}}},
      {"close", {{"window", F::kString, true}}},
      {"menu", {{"choose", F::kIntOrString, true}}},
      {"dialog", {{"click", F::kInt, false}, {"do", F::kActions, false}}},
      {"color", {{"rgb", F::kRgb, true}}},
      {"browse", {{"class", F::kString, true}}},
      {"choose", {{"nodes", F::kNames, true}}},
      {"file", {{"path", F::kStringOrNull, true}}},
      {"message", {{"answer", F::kString, true}}},
      {"pick", {{"node", F::kStringOrNull, true}}},
      {"pickright", {}},
      {"time", {{"frame", F::kInt, true}}},
      {"wait", {{"ms", F::kInt, true}}},
      {"undo", {}},
      {"redo", {}},
      {"select", {{"nodes", F::kNames, true}}},
      {"rename", {{"node", F::kString, true}, {"name", F::kString, true}}},
      {"hide", {{"node", F::kString, true}}},
      {"unhide", {{"node", F::kString, true}}},
      {"delete", {{"node", F::kString, true}}},
      {"ungroup", {{"node", F::kString, true}}},
      {"group", {{"nodes", F::kNames, true}, {"name", F::kString, true}}},
      {"create", {{"name", F::kString, true}, {"class", F::kString, false}}},
      {"display", {}},
      {"picture", {{"name", F::kString, true}}},
  };
  return specs;
}

// The keys a "key" action presses, by name.
struct KeyName {
  const char* name;
  int vk;
};
// Names are compared exactly and with case, and Check's error lists them in this order.
constexpr KeyName kKeys[] = {
    {"delete", VK_DELETE}, {"escape", VK_ESCAPE}, {"enter", VK_RETURN}, {"tab", VK_TAB},     {"space", VK_SPACE},
    {"backspace", VK_BACK}, {"left", VK_LEFT},    {"right", VK_RIGHT},  {"up", VK_UP},       {"down", VK_DOWN},
    {"home", VK_HOME},     {"end", VK_END},       {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT},
};

// Returns 0 for a name not in kKeys; Check treats 0 as "not a key", so Do only sees names that
// resolve.
int KeyCode(const std::string& name) {
  for (const KeyName& k : kKeys) {
    if (name == k.name) return k.vk;
  }
  return 0;
}

// Decides whether a JSON value has the shape a field needs. Later code then reads it with
// get<int>, get<double> or get<std::string> without further checks.
bool FitsType(const json& v, FieldType t) {
  switch (t) {
    case FieldType::kInt:
      // The ±1e9 bound lets every later get<int> hold the value, and leaves room for arithmetic
      // such as a drag's steps. For example, 3000000000 is rejected here with "a whole number".
      return v.is_number_integer() && v.get<long long>() >= -1000000000LL && v.get<long long>() <= 1000000000LL;
    case FieldType::kNumber:
      return v.is_number() && std::isfinite(v.get<double>());
    case FieldType::kString:
      return v.is_string();
    case FieldType::kBool:
      return v.is_boolean();
    case FieldType::kIntOrString:
      return v.is_string() || FitsType(v, FieldType::kInt);
    case FieldType::kNames:
      if (!v.is_array()) return false;
      for (const json& n : v) {
        if (!n.is_string()) return false;
      }
      return true;
    case FieldType::kRgb:
      if (!v.is_array() || v.size() != 3) return false;
      for (const json& c : v) {
        if (!c.is_number_integer() || c.get<int>() < 0 || c.get<int>() > 255) return false;
      }
      return true;
    case FieldType::kStringOrNull:
      return v.is_string() || v.is_null();
    case FieldType::kPoint:
      // Each coordinate is itself bounded like kInt, so PointOf can read both as int.
      return v.is_array() && v.size() == 2 && FitsType(v[0], FieldType::kInt) && FitsType(v[1], FieldType::kInt);
    case FieldType::kIntOrPoint:
      return FitsType(v, FieldType::kInt) || FitsType(v, FieldType::kPoint);
    case FieldType::kActions:
      // Only the array is checked here; Check's dialog branch checks its elements one by one.
      return v.is_array();
  }
  // Reached only for a value outside the enum's listed members.
  return false;
}

const char* TypeName(FieldType t) {
  switch (t) {
    case FieldType::kInt:
      return "a whole number";
    case FieldType::kNumber:
      return "a number";
    case FieldType::kString:
      return "a text";
    case FieldType::kBool:
      return "true or false";
    case FieldType::kIntOrString:
      return "a whole number or a text";
    case FieldType::kNames:
      return "a list of texts";
    case FieldType::kRgb:
      return "three whole numbers from 0 to 255";
    case FieldType::kStringOrNull:
      return "a text or null";
    case FieldType::kPoint:
      return "a point [x, y]";
    case FieldType::kIntOrPoint:
      return "a control id or a point [x, y]";
    case FieldType::kActions:
      return "a list of actions";
  }
  return "";
}

// Checks one action and writes the first problem into why, naming it by its 1-based position
// (index is 0-based). The order is: an object with a text "action", a known kind, every other key
// known and of the right type, required keys present, then rules for particular kinds.
bool Check(const json& a, int index, std::string* why) {
  const std::string at = "action " + std::to_string(index + 1);
  if (!a.is_object() || !a.contains("action") || !a["action"].is_string()) {
    *why = at + ": an action is an object with an \"action\" text";
    return false;
  }
  const std::string kind = a["action"].get<std::string>();
  const ActionSpec* spec = nullptr;
  // Specs holds no two actions with the same name, so at most one entry matches.
  for (const ActionSpec& s : Specs()) {
    if (kind == s.name) spec = &s;
  }
  if (!spec) {
    std::vector<std::string> names;
    for (const ActionSpec& s : Specs()) names.push_back(s.name);
    *why = at + ": unknown action \"" + kind + "\"" + DidYouMean(kind, names);
    return false;
  }
  // nlohmann::json keeps object keys sorted, so when several keys are unknown or mistyped, the
  // alphabetically first is the one reported.
  for (auto it = a.begin(); it != a.end(); ++it) {
    if (it.key() == "action") continue;
    const Field* field = nullptr;
    for (const Field& f : spec->fields) {
      if (it.key() == f.name) field = &f;
    }
    if (!field) {
      std::vector<std::string> names;
      for (const Field& f : spec->fields) names.push_back(f.name);
      *why = at + " (" + kind + "): unknown field \"" + it.key() + "\"" + DidYouMean(it.key(), names);
      return false;
    }
    if (!FitsType(it.value(), field->type)) {
      *why = at + " (" + kind + "): \"" + it.key() + "\" must be " + TypeName(field->type);
      return false;
    }
  }
  for (const Field& f : spec->fields) {
    if (f.required && !a.contains(f.name)) {
      *why = at + " (" + kind + "): \"" + f.name + "\" is missing";
      return false;
    }
  }
  // Only these four answers are accepted; the message box hook maps them to IDOK, IDCANCEL, IDYES
  // and IDNO.
  if (kind == "message") {
    const std::string answer = a["answer"].get<std::string>();
    if (answer != "ok" && answer != "cancel" && answer != "yes" && answer != "no") {
      *why = at + " (message): \"answer\" must be ok, cancel, yes or no";
      return false;
    }
  }
  // FitsType has already made these strings, so only their values are left to check. A repeated
  // key, such as ["ctrl", "ctrl"], passes.
  if (a.contains("keys")) {
    for (const json& k : a["keys"]) {
      if (k != "ctrl" && k != "shift" && k != "alt") {
        *why = at + " (" + kind + "): \"keys\" may hold \"ctrl\", \"shift\" and \"alt\"";
        return false;
      }
    }
  }
  // A mouse action may act on a window itself only if it names one. For example,
  // {"action":"click","window":"@last"} passes, while {"action":"click"} fails here.
  const bool mouse = kind == "click" || kind == "doubleclick" || kind == "rightclick" || kind == "drag";
  if (mouse && !a.contains("control") && !a.contains("window")) {
    *why = at + " (" + kind + "): \"control\" is missing (it may be left out only with \"window\")";
    return false;
  }
  // The "key" field is required, so a["key"] exists at this point.
  if (kind == "key" && !KeyCode(a["key"].get<std::string>())) {
    std::string names;
    for (const KeyName& k : kKeys) names += std::string(names.empty() ? "" : ", ") + k.name;
    *why = at + " (key): \"key\" must be one of " + names;
    return false;
  }
  // Both present or both absent compare equal, so this demands exactly one of the two fields.
  if (kind == "dialog") {
    if (a.contains("click") == a.contains("do")) {
      *why = at + " (dialog): give either \"click\" or \"do\"";
      return false;
    }
    if (a.contains("do")) {
      // The actions for the dialog are checked with the script, each named inside this one.
      const json& inner = a["do"];
      // Nested actions are checked by the same rules, including further dialogs. Their numbers
      // restart at 1 inside the message, for example "action 3 (dialog): action 1 (click): ...".
      for (std::size_t i = 0; i < inner.size(); ++i) {
        std::string inside;
        if (!Check(inner[i], static_cast<int>(i), &inside)) {
          *why = at + " (dialog): " + inside;
          return false;
        }
      }
    }
  }
  return true;
}

// Returns the first class whose internal or shown name equals name exactly. Non-public classes are
// not skipped here; "create" uses it.
ClassDesc* FindClassByName(const ClassDirectory& directory, const std::string& name) {
  for (int i = 0; i < directory.Count(); ++i) {
    ClassDesc* cd = directory.Get(i);
    const char* internal = cd->InternalName();
    const char* shown = cd->ClassName();
    if ((internal && name == internal) || (shown && name == shown)) return cd;
  }
  return nullptr;
}

// A window a simulated user can act on: it still exists, is shown and takes input.
bool Usable(HWND h) { return IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h); }

// At most 255 characters of the title are kept; a window without a title gives an empty string.
std::string TitleOf(HWND h) {
  char text[256] = "";
  GetWindowTextA(h, text, sizeof text);
  return text;
}

// Client coordinates, halved with integer division. For example, a 101 x 40 client area gives (50,
// 20).
POINT Centre(HWND h) {
  RECT rc{};
  GetClientRect(h, &rc);
  return POINT{rc.right / 2, rc.bottom / 2};
}

// The entries of a list or combo box, for an error that names one it does not have.
std::string Entries(HWND h, UINT countMsg, UINT textMsg) {
  // At most 12 entries are listed, and ", ..." marks that more exist.
  const int count = static_cast<int>(SendMessageA(h, countMsg, 0, 0));
  std::string out;
  for (int i = 0; i < count && i < 12; ++i) {
    char text[256] = "";
    SendMessageA(h, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out += std::string(i ? ", \"" : "\"") + text + "\"";
  }
  if (count > 12) out += ", ...";
  return count ? " (it has " + out + ")" : " (it is empty)";
}

// The row of a list or combo box that an action's "item" names: by number, or the entry of exactly that text.
bool ItemIndex(HWND h, const json& a, UINT findExactMsg, UINT countMsg, UINT textMsg, int* index, std::string* why) {
  // A number is taken as given; the caller checks its range against the control's count.
  if (!a["item"].is_string()) {
    *index = a["item"].get<int>();
    return true;
  }
  const std::string text = a["item"].get<std::string>();
  *index = static_cast<int>(
      SendMessageA(h, findExactMsg, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
  if (*index < 0) return *why = "no entry \"" + text + "\"" + Entries(h, countMsg, textMsg), false;
  return true;
}

// p has passed FitsType's kPoint check, so both elements are bounded whole numbers.
POINT PointOf(const json& p) { return POINT{p[0].get<int>(), p[1].get<int>()}; }

// The modifier keys an action holds, from its "keys", pressed for as long as it lives.
class HeldKeys {
 public:
  // Presses each named key in order and remembers it; "alt" presses the left Alt key. The keys
  // stay down until the object is destroyed, so the action's input happens while they are held.
  explicit HeldKeys(const json& a) {
    for (const json& k : a.value("keys", json::array())) {
      vks_.push_back(k == "ctrl" ? VK_CONTROL : k == "shift" ? VK_SHIFT : VK_LMENU);
      SetKeyDown(vks_.back(), true);
    }
  }
  // Releases every remembered key, in the order they were pressed, including any key that was
  // listed twice.
  ~HeldKeys() {
    for (int vk : vks_) SetKeyDown(vk, false);
  }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
  // Tells DoList which modifiers the click was made with, so it can predict how the list's
  // selection should change.
  bool Holds(int vk) const { return std::find(vks_.begin(), vks_.end(), vk) != vks_.end(); }

 private:
  std::vector<int> vks_;
};

// Runs one script: the answers waiting for dialogs, and the actions.
class Runner {
 public:
  // Installs one hook per kind of window the script may answer, each fed by its own queue. When
  // its queue is empty, each hook gives the "nothing chosen" result: menu 0, dialog untouched,
  // colour false, a default BrowseChoice, no nodes, no file, IDCANCEL. A hook cannot return an
  // error to the action, so it records one through Fail, and Run reads it afterwards.
  Runner(HostCore& core, UiSession& session, const UiScript::SnapshotSink& sink)
      : core_(core), session_(session), sink_(sink) {
    // A text choice is looked up among the menu's item texts; when it is missing, 0 is returned as
    // if nothing was chosen, and the action fails. A number is returned as the command id itself.
    SetPopupMenuUser([this](const PopupMenuCall& call) -> UINT {
      if (menus_.empty()) return 0;
      const json choice = Take(menus_);
      if (choice.is_string()) {
        const UINT id = FindMenuCommand(call.menu, choice.get<std::string>());
        if (!id) Fail("the pop-up menu has no item \"" + choice.get<std::string>() + "\"");
        return id;
      }
      return static_cast<UINT>(choice.get<int>());
    });
    // The dialog queue holds either an array of actions, run with the dialog as their scope, or a
    // control id to click.
    SetDialogUser([this](const ModalDialog& d) {
      if (dialogs_.empty()) return;
      const json answer = Take(dialogs_);
      if (answer.is_array()) {
        RunInDialog(d.dialog, answer);
        return;
      }
      const int id = answer.get<int>();
      if (!UserClickDlgItem(d.dialog, id)) Fail("the dialog has no usable control " + std::to_string(id));
    });
    // The queued rgb triple has been checked to be three integers from 0 to 255.
    SetColorPickerUser([this](HWND, COLORREF, COLORREF* chosen) {
      if (colors_.empty()) return false;
      const json rgb = Take(colors_);
      *chosen = RGB(rgb[0].get<int>(), rgb[1].get<int>(), rgb[2].get<int>());
      return true;
    });
    // "cancel" and "none" are keywords, tested before any class name. Any other name must match,
    // internally or as shown, one of the classes this browse request offers.
    core_.SetBrowseUser([this](const BrowseRequest& r) {
      BrowseChoice c;
      if (browses_.empty()) return c;
      const std::string name = Take(browses_).get<std::string>();
      if (name == "cancel") return c;
      if (name == "none") {
        c.kind = BrowseChoice::kNone;
        return c;
      }
      for (ClassDesc* cd : r.classes) {
        if ((cd->InternalName() && name == cd->InternalName()) || (cd->ClassName() && name == cd->ClassName())) {
          c.kind = BrowseChoice::kClass;
          c.cd = cd;
        }
      }
      if (c.kind != BrowseChoice::kClass) Fail("the browser does not offer \"" + name + "\"");
      return c;
    });
    // Each queued name is looked up in order, and a name without a node records a failure with
    // suggestions.
    core_.SetHitByNameUser([this](const HitByNameRequest&) {
      std::vector<INode*> nodes;
      if (chooses_.empty()) return nodes;
      for (const json& n : Take(chooses_)) {
        INode* node = core_.GetINodeByName(n.get<std::string>().c_str());
        if (!node) Fail("no node \"" + n.get<std::string>() + "\" to choose" + NodesNear(n.get<std::string>()));
        nodes.push_back(node);
      }
      return nodes;
    });
    // A null answer cancels the file dialog, just as an empty queue does.
    SetFileDialogUser([this](const FileDialogRequest&) -> std::optional<std::string> {
      if (files_.empty()) return std::nullopt;
      const json path = Take(files_);
      if (path.is_null()) return std::nullopt;
      return path.get<std::string>();
    });
    SetMessageBoxHook([this](const MessageBoxCall&) {
      if (messages_.empty()) return IDCANCEL;
      const std::string a = Take(messages_).get<std::string>();
      return a == "ok" ? IDOK : a == "yes" ? IDYES : a == "no" ? IDNO : IDCANCEL;
    });
  }

  // Removes every hook, so no window opened after the script ends can call into a Runner that no
  // longer exists.
  ~Runner() {
    SetPopupMenuUser(nullptr);
    SetDialogUser(nullptr);
    SetColorPickerUser(nullptr);
    core_.SetBrowseUser(nullptr);
    core_.SetHitByNameUser(nullptr);
    SetFileDialogUser(nullptr);
    SetMessageBoxHook(nullptr);
  }

  // Runs one top-level action. current_ is set first so that answers queued by this action carry
  // its number. The window list taken before the action lets NoteOpened find what the action
  // opened.
  bool Run(const json& a, int index, std::string* error) {
    failure_.clear();
    current_ = index;
    const std::string kind = a["action"].get<std::string>();
    const std::vector<HWND> before = TopLevelWindows();
    std::string why;
    // The reason precedence is Do's own reason, then this generic one, then the first failure a
    // hook recorded.
    if (!Do(kind, a, &why) && why.empty()) why = "it could not be done";
    if (why.empty()) why = failure_;
    // Up to 8 passes let messages posted by the action run within it. Failures that hooks record
    // while they run are picked up on the next line.
    for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
    if (why.empty()) why = failure_;
    NoteOpened(before);
    if (why.empty()) return true;
    *error = "action " + std::to_string(index + 1) + " (" + kind + "): " + why;
    return false;
  }

 private:
  // Answers wait in queues, each with the number of the action that gave it.
  struct Answer {
    // The 0-based number of the action that queued the answer; AllAnswersUsed reports the earliest
    // one left.
    int action;
    json value;
  };
  // Callers test that the queue is not empty first; the front value is copied before it is popped.
  static json Take(std::deque<Answer>& q) {
    json v = q.front().value;
    q.pop_front();
    return v;
  }

 public:
  // After the last action: an answer that nothing asked for means the script did not do what its author thought
  // (a click that opened no menu, an answer given twice). False with the first such answer.
  bool AllAnswersUsed(std::string* error) const {
    // The two arrays are parallel: entry k of opened names the window that the queue in entry k
    // answers.
    const std::pair<const std::deque<Answer>*, const char*> queues[] = {
        {&menus_, "menu"},     {&dialogs_, "dialog"}, {&colors_, "color"},    {&browses_, "browse"},
        {&chooses_, "choose"}, {&files_, "file"},     {&messages_, "message"}};
    const char* opened[] = {"pop-up menu",           "modal dialog", "colour picker", "material or map browser",
                            "select-by-name dialog", "file dialog",  "message box"};
    const Answer* first = nullptr;
    std::size_t kind = 0;
    // The strict < keeps, among equal action numbers, the queue listed first. For example, a menu
    // answer from action 5 and a colour answer from action 2 report action 2 (color).
    for (std::size_t k = 0; k < std::size(queues); ++k) {
      const std::deque<Answer>& q = *queues[k].first;
      if (!q.empty() && (!first || q.front().action < first->action)) first = &q.front(), kind = k;
    }
    if (!first) return true;
    *error = "action " + std::to_string(first->action + 1) + " (" + queues[kind].second +
             "): its answer was not used: no " + opened[kind] + " opened after it";
    return false;
  }

 private:
  // Only the first failure is kept, so the message names what went wrong first rather than its
  // consequences.
  void Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }

  // The newest shown window that was not there before the action becomes the one "@last" names.
  void NoteOpened(const std::vector<HWND>& before) {
    // Among several new shown windows, the last one in TopLevelWindows' order wins. If nothing new
    // opened, "@last" keeps naming the earlier window.
    for (HWND h : TopLevelWindows()) {
      if (IsWindowVisible(h) && std::find(before.begin(), before.end(), h) == before.end()) lastOpened_ = h;
    }
  }

  // Actions answering a modal dialog: their controls are the dialog's.
  void RunInDialog(HWND dialog, const json& actions) {
    // scope_ is saved and restored, so a dialog opened from inside another dialog's actions finds
    // its own controls, and the outer dialog's scope returns afterwards.
    const HWND outer = scope_;
    scope_ = dialog;
    // Stops at the first failure, which is already in failure_ via Fail. Answers these actions
    // queue carry the outer action's number, because current_ is not changed here.
    for (std::size_t i = 0; i < actions.size() && failure_.empty(); ++i) {
      const std::string kind = actions[i]["action"].get<std::string>();
      const std::vector<HWND> before = TopLevelWindows();
      std::string why;
      if (!Do(kind, actions[i], &why) && why.empty()) why = "it could not be done";
      for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
      NoteOpened(before);
      if (!why.empty()) Fail("in the dialog, action " + std::to_string(i + 1) + " (" + kind + "): " + why);
    }
    scope_ = outer;
  }

  // The shown top-level window an action names: "@last" for the one the last action opened, else by its title
  // (exactly, or else the newest whose title begins with it).
  HWND NamedWindow(const std::string& name, std::string* why) {
    if (name == "@last") {
      if (IsWindow(lastOpened_) && IsWindowVisible(lastOpened_)) return lastOpened_;
      *why = "no window that an action opened is open";
      return nullptr;
    }
    const std::vector<HWND> windows = TopLevelWindows();
    // Pass 0 wants an exact title and pass 1 a prefix, each searching from the end of the list. So
    // "Curve" finds a window titled exactly "Curve" before a newer "Curve Editor". An empty name
    // matches, in pass 1, the last shown window.
    for (int pass = 0; pass < 2; ++pass) {
      for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!IsWindowVisible(*it)) continue;
        const std::string title = TitleOf(*it);
        if (pass == 0 ? title == name : title.compare(0, name.size(), name) == 0) return *it;
      }
    }
    std::vector<std::string> titles;
    for (HWND w : windows) {
      if (IsWindowVisible(w)) titles.push_back(TitleOf(w));
    }
    *why = "no open window \"" + name + "\"" + DidYouMean(name, titles);
    return nullptr;
  }

  // Finds the control that the field key names, or the named window itself when the key is absent.
  // The search place is: the action's "window" if given, else the dialog being answered, else the
  // session's rollouts, narrowed by "rollout" when given. A hidden or disabled result is rejected.
  HWND Control(const json& a, const char* key, std::string* why) {
    if (!a.contains(key)) {
      // The window itself (a curve window, a graph without controls).
      HWND w = NamedWindow(a["window"].get<std::string>(), why);
      if (w && !Usable(w)) *why = "window \"" + TitleOf(w) + "\" is disabled", w = nullptr;
      return w;
    }
    const int id = a[key].get<int>();
    const std::string rollout = a.value("rollout", std::string());
    HWND h = nullptr;
    std::string where;
    if (a.contains("window")) {
      HWND w = NamedWindow(a["window"].get<std::string>(), why);
      if (!w) return nullptr;
      h = UiSession::FindControlIn(w, id, rollout);
      where = " in window \"" + TitleOf(w) + "\"";
    } else if (scope_) {
      h = UiSession::FindControlIn(scope_, id, rollout);
      where = " in the dialog";
    } else {
      h = session_.FindControl(id, rollout);
      where = rollout.empty() ? " in the rollouts" : " in \"" + rollout + "\"";
    }
    // Names the rollout in the message where `where` does not already name it.
    if (!rollout.empty() && (a.contains("window") || scope_)) where += " (rollout \"" + rollout + "\")";
    // Ambiguity is checked only when a control was found and no rollout narrows the search.
    if (h && rollout.empty() && !Unambiguous(a, id, why)) return nullptr;
    if (!h) {
      *why = "no control " + std::to_string(id) + where;
    } else if (!Usable(h)) {
      *why = "control " + std::to_string(id) + " is hidden or disabled";
      h = nullptr;
    }
    return h;
  }

  // Without a "rollout", the id must be that of one rollout's control only: acting on the first of several would
  // act on a control the author may not have meant.
  bool Unambiguous(const json& a, int id, std::string* why) {
    // Uses the same search place as Control, so the rollouts counted are those Control searched.
    std::vector<UiSession::Rollout> rollouts;
    if (a.contains("window")) {
      rollouts = UiSession::RolloutsIn(NamedWindow(a["window"].get<std::string>(), why));
    } else if (scope_) {
      rollouts = UiSession::RolloutsIn(scope_);
    } else {
      rollouts = session_.Rollouts();
    }
    std::vector<std::string> holding;
    for (const UiSession::Rollout& r : rollouts) {
      if (UiSession::FindControlIn(r.dialog, id, "")) holding.push_back("\"" + r.title + "\"");
    }
    if (holding.size() < 2) return true;
    std::string list;
    // Joins the titles as English does. For example, three rollouts give "\"A\", \"B\" and \"C\"".
    for (std::size_t i = 0; i < holding.size(); ++i)
      list += (i == 0 ? "" : i + 1 == holding.size() ? " and " : ", ") + holding[i];
    *why =
        "control " + std::to_string(id) + " is in several rollouts (" + list + "): name the one meant with \"rollout\"";
    return false;
  }

  // "; did you mean ..." among the scene's nodes.
  std::string NodesNear(const std::string& name) {
    std::vector<INode*> nodes;
    CollectTree(core_.GetRootNode(), nodes);
    std::vector<std::string> names;
    for (INode* n : nodes) {
      if (n->GetName()) names.push_back(n->GetName());
    }
    return DidYouMean(name, names);
  }

  // Looks the node up by the name in field key; on failure, why names it with suggestions from the
  // scene.
  INode* Node(const json& a, const char* key, std::string* why) {
    const std::string name = a[key].get<std::string>();
    INode* node = core_.GetINodeByName(name.c_str());
    if (!node) *why = "no node \"" + name + "\" in the scene" + NodesNear(name);
    return node;
  }

  // A user scrolls the rollouts until the control is in sight before reaching for it.
  static void BringIntoSight(HWND h) {
    // Only controls inside a rollup column are scrolled; any other control is left where it is.
    HWND column = FindRollupOf(h);
    IRollupWindow* rollup = column ? GetIRollup(column) : nullptr;
    if (!rollup) return;
    RECT view, at;
    GetWindowRect(column, &view);
    GetWindowRect(h, &at);
    // Scrolls only when the control is partly outside the view, bringing its top to kSightMargin
    // pixels below the view's top. For example, scroll 0, view top 100 and control top 450 give a
    // new position of 342.
    if (at.top < view.top || at.bottom > view.bottom) {
      rollup->SetScrollPos(rollup->GetScrollPos() + (at.top - view.top) - kSightMargin);
    }
    // The rollup interface obtained above is released on the only path that got one.
    ReleaseIRollup(rollup);
  }

  // Whether the mouse aimed at the window met it (or a window inside it) rather than something over it or beside
  // it: an action whose click landed elsewhere did not happen.
  static bool Reached(HWND h, HWND met, const std::string& what, std::string* why) {
    // A click that lands on a child of the aimed window, such as an edit field inside a spinner,
    // still counts as reaching it.
    if (met && (met == h || IsChild(h, met))) return true;
    *why = what + " is out of sight or covered";
    return false;
  }
  // How messages name the target: by control id, or by the window's name as the script gave it
  // when the action has no control.
  static std::string ControlName(const json& a) {
    if (!a.contains("control")) return "window \"" + a["window"].get<std::string>() + "\"";
    return "control " + std::to_string(a["control"].get<int>());
  }
  // Whether the control's centre is in sight, for actions that do not click it.
  static bool InSight(HWND h, const json& a, std::string* why) {
    // Asks which window a user would meet at the centre, without clicking.
    const POINT c = Centre(h);
    return Reached(h, UserWindowAt(h, c.x, c.y), ControlName(a), why);
  }
  // The point of the action's "at" (else the centre), which must lie inside the control.
  static bool PointIn(HWND h, const json& a, const char* key, POINT* p, std::string* why) {
    *p = a.contains(key) ? PointOf(a[key]) : Centre(h);
    RECT rc{};
    GetClientRect(h, &rc);
    if (PtInRect(&rc, *p)) return true;
    *why = "the point [" + std::to_string(p->x) + ", " + std::to_string(p->y) + "] lies outside " + ControlName(a) +
           " (" + std::to_string(rc.right) + " x " + std::to_string(rc.bottom) + ")";
    return false;
  }
  // kSightMargin is in pixels, kDragSteps is the number of mouse moves between press and release,
  // kLongestWait is in milliseconds (ten minutes), and kLastFrame is the largest frame magnitude
  // "time" accepts.
  static constexpr int kSightMargin = 8;
  static constexpr int kDragSteps = 8;
  static constexpr int kLongestWait = 600000;
  static constexpr int kLastFrame = 1000000;

  bool Do(const std::string& kind, const json& a, std::string* why);
  bool DoList(const json& a, std::string* why);
  bool DoRollout(const json& a, std::string* why);

  HostCore& core_;
  UiSession& session_;
  // Held by reference: the sink passed to UiScript::Run must outlive the Runner, which it does
  // within that call.
  const UiScript::SnapshotSink& sink_;
  // One first-in, first-out queue per kind of window, so answers are used in the order the script
  // gave them.
  std::deque<Answer> menus_, dialogs_, colors_, browses_, chooses_, files_, messages_;
  int current_ = 0;  // the action running
  std::string failure_;
  // Set only while RunInDialog runs; Control and Unambiguous then search this dialog.
  HWND scope_ = nullptr;       // the modal dialog being answered
  HWND lastOpened_ = nullptr;  // what "@last" names
};

// Clicks one row of a list box and checks that its selection changed as a click should: it flips
// for a toggling list, and otherwise ends up selected.
bool Runner::DoList(const json& a, std::string* why) {
  HWND h = Control(a, "control", why);
  if (!h) return false;
  int index = -1;
  if (!ItemIndex(h, a, LB_FINDSTRINGEXACT, LB_GETCOUNT, LB_GETTEXT, &index, why)) return false;
  // A row found by text is always in range, so this check mainly catches a row given by number.
  if (index < 0 || index >= SendMessageA(h, LB_GETCOUNT, 0, 0)) return *why = "no row " + std::to_string(index), false;
  BringIntoSight(h);
  // The row itself is scrolled into the list's view.
  RECT row, client;
  SendMessageA(h, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
  GetClientRect(h, &client);
  // When the row is partly outside the client area, it is made the top row, and its rectangle is
  // read again for the click.
  if (row.top < 0 || row.bottom > client.bottom) {
    SendMessageA(h, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    SendMessageA(h, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE));
  // Read before the click, so the expected state can be worked out afterwards.
  const bool wasSelected = SendMessageA(h, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
  HWND met = nullptr;
  bool toggles = false;
  {
    HeldKeys keys(a);
    // A multiple-selection list always toggles. An extended-selection list toggles only with Ctrl
    // alone, since Shift extends a range instead. Any other list simply selects.
    toggles = (style & LBS_MULTIPLESEL) ||
              ((style & LBS_EXTENDEDSEL) && keys.Holds(VK_CONTROL) && !keys.Holds(VK_SHIFT));
    // The keys are released when this block ends, before the result is read.
    met = UserClick(h, (row.left + row.right) / 2, (row.top + row.bottom) / 2);
  }
  if (!Reached(h, met, "row " + std::to_string(index) + " of " + ControlName(a), why)) return false;
  // What the click should have done to the row: a list that refilled itself on the click may not show it.
  if (!IsWindow(h)) return true;
  const bool selected = SendMessageA(h, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
  // For a toggling list the row must have flipped; otherwise it must be selected. For example, a
  // selected row in a single-selection list stays selected and passes.
  if (selected != (toggles ? !wasSelected : true)) {
    *why = "row " + std::to_string(index) + " of " + ControlName(a) + (selected ? " stayed selected" : " was not selected");
    return false;
  }
  return true;
}

// Opens or closes a rollout by its exact title, looked up in a named window or in the session, by
// clicking its title bar as a user would.
bool Runner::DoRollout(const json& a, std::string* why) {
  const std::string title = a["title"].get<std::string>();
  const bool open = a["open"].get<bool>();
  HWND window = nullptr;
  // The window is resolved once; find and the error's title list both search the same place.
  if (a.contains("window") && !(window = NamedWindow(a["window"].get<std::string>(), why))) return false;
  // Rereads the rollouts on every call, so after the click it sees the rollout's new open state.
  auto find = [&](UiSession::Rollout* out) {
    for (const UiSession::Rollout& r : window ? UiSession::RolloutsIn(window) : session_.Rollouts()) {
      if (r.title == title) return *out = r, true;
    }
    return false;
  };
  UiSession::Rollout r{};
  if (!find(&r)) {
    std::vector<std::string> titles;
    for (const UiSession::Rollout& each : window ? UiSession::RolloutsIn(window) : session_.Rollouts())
      titles.push_back(each.title);
    return *why = "no rollout \"" + title + "\"" + DidYouMean(title, titles), false;
  }
  // Already in the wanted state: no click, and success.
  if (r.open == open) return true;
  // A click on the title bar, as the user opens or closes a rollout, once it is in sight.
  BringIntoSight(r.panel);
  RECT rc;
  GetClientRect(r.panel, &rc);
  // The click lands 6 pixels below the top of the panel, at its horizontal middle, which is where
  // the title bar is aimed.
  if (!Reached(r.panel, UserClick(r.panel, rc.right / 2, 6), "the title bar of \"" + title + "\"", why)) return false;
  // Lets the posted messages from the click run before the rollout's state is read again.
  for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
  if (!find(&r) || r.open != open) {
    *why = "rollout \"" + title + "\" did not " + (open ? "open" : "close");
    return false;
  }
  return true;
}

// Carries out one action of the given kind. Answer kinds only queue their value, tagged with the
// running action, and always succeed. Every other kind returns false with a reason in why when its
// target is missing, out of sight, or did not change as expected.
bool Runner::Do(const std::string& kind, const json& a, std::string* why) {
  // Answers wait for what opens them.
  if (kind == "menu") return menus_.push_back({current_, a["choose"]}), true;
  // The queued value is the "do" array or the "click" id, and the dialog hook tells them apart by
  // whether it is an array.
  if (kind == "dialog") return dialogs_.push_back({current_, a.contains("do") ? a["do"] : a["click"]}), true;
  if (kind == "color") return colors_.push_back({current_, a["rgb"]}), true;
  if (kind == "browse") return browses_.push_back({current_, a["class"]}), true;
  if (kind == "choose") return chooses_.push_back({current_, a["nodes"]}), true;
  if (kind == "file") return files_.push_back({current_, a["path"]}), true;
  if (kind == "message") return messages_.push_back({current_, a["answer"]}), true;

  // The three mouse actions share one sequence: find the target, scroll it into sight, check the
  // point, hold the keys, click, and check that the click reached the target.
  if (kind == "click" || kind == "doubleclick" || kind == "rightclick") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    BringIntoSight(h);
    POINT p;
    if (!PointIn(h, a, "at", &p, why)) return false;
    // The keys stay held until this block returns, across the click.
    HeldKeys keys(a);
    HWND met = kind == "click"         ? UserClick(h, p.x, p.y)
               : kind == "doubleclick" ? UserDoubleClick(h, p.x, p.y)
                                       : UserRightClick(h, p.x, p.y);
    return Reached(h, met, ControlName(a), why);
  }
  if (kind == "type") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    BringIntoSight(h);
    if (!InSight(h, a, why) || !UserType(h, a["text"].get<std::string>())) return false;
    // "enter" defaults to true, so typed text is committed with Enter unless the action says
    // "enter": false.
    if (a.value("enter", true)) UserPressKey(VK_RETURN);
    return true;
  }
  if (kind == "spinner") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    BringIntoSight(h);
    if (!InSight(h, a, why)) return false;
    const float v = static_cast<float>(a["value"].get<double>());
    // The spinner interface is only used to tell a custom spinner apart, and is released at once.
    // A plain control gets the value typed as text, followed by Enter.
    if (ISpinnerControl* s = GetISpinner(h)) {
      ReleaseISpinner(s);
      if (!UserSetSpinner(h, v)) *why = "the spinner has no usable edit field";
      return why->empty();
    }
    char text[64];
    // %g keeps 6 significant digits. For example, 0.5 becomes "0.5" and 12345678 becomes
    // "1.23457e+07".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    if (!UserType(h, text)) return false;
    UserPressKey(VK_RETURN);
    return true;
  }
  if (kind == "combo") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    int index = -1;
    if (!ItemIndex(h, a, CB_FINDSTRINGEXACT, CB_GETCOUNT, CB_GETLBTEXT, &index, why)) return false;
    BringIntoSight(h);
    if (!InSight(h, a, why)) return false;
    // A number outside the combo box's entries is not checked before this call; a false result is
    // reported as "no entry".
    if (!UserChooseComboItem(h, index)) return *why = "no entry " + std::to_string(index), false;
    // The IsWindow test lets a combo box that was destroyed by its own choice count as success,
    // since nothing is left to check.
    if (IsWindow(h) && SendMessageA(h, CB_GETCURSEL, 0, 0) != index) {
      return *why = "entry " + std::to_string(index) + " of " + ControlName(a) + " was not taken", false;
    }
    return true;
  }
  if (kind == "list") return DoList(a, why);
  if (kind == "tab") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    const int index = a["item"].get<int>();
    RECT r;
    // TabCtrl_GetItemRect fails for an index outside the tab control's tabs, which stands in for a
    // range check here.
    if (!TabCtrl_GetItemRect(h, index, &r)) return *why = "no tab " + std::to_string(index), false;
    BringIntoSight(h);
    HWND met = UserClick(h, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (!Reached(h, met, "tab " + std::to_string(index) + " of " + ControlName(a), why)) return false;
    if (IsWindow(h) && TabCtrl_GetCurSel(h) != index) {
      return *why = "tab " + std::to_string(index) + " of " + ControlName(a) + " was not selected", false;
    }
    return true;
  }
  if (kind == "drag") {
    HWND from = Control(a, "control", why);
    if (!from) return false;
    // "to" is either a control id, whose centre ends the drag, or a point in the source control's
    // client coordinates.
    HWND to = a["to"].is_number() ? Control(a, "to", why) : nullptr;
    if (a["to"].is_number() && !to) return false;
    BringIntoSight(from);
    POINT start, end;
    if (!PointIn(from, a, "from", &start, why)) return false;
    if (to) {
      end = Centre(to);
      // Converts the target's centre into the source control's client coordinates, where all the
      // mouse messages are sent.
      MapWindowPoints(to, from, &end, 1);
    } else {
      end = PointOf(a["to"]);  // may lie outside the control: a drag out of it
    }
    HeldKeys keys(a);
    HWND met = UserMouse(from, WM_LBUTTONDOWN, start.x, start.y);
    // The steps between, in 64 bits: a point may lie a billion pixels out, and the distance times the step would not
    // fit an int.
    const auto along = [](LONG a, LONG b, int i) {
      // Linear steps from start to end. For example, start 0, end 80 and step 3 give 30. The last
      // step reaches the end exactly.
      return static_cast<int>(a + (static_cast<long long>(b) - a) * i / kDragSteps);
    };
    for (int i = 1; i <= kDragSteps; ++i)
      UserMouse(from, WM_MOUSEMOVE, along(start.x, end.x, i), along(start.y, end.y, i));
    UserMouse(from, WM_LBUTTONUP, end.x, end.y);
    // Only the window met by the button press is checked; where the drag ends is not.
    return Reached(from, met, ControlName(a), why);
  }
  if (kind == "key") {
    // With a control, that control gets the focus first; without one, the key goes to whatever has
    // the focus.
    if (a.contains("control")) {
      HWND h = Control(a, "control", why);
      if (!h) return false;
      BringIntoSight(h);
      if (!InSight(h, a, why)) return false;
      SetFocus(h);
    }
    const int vk = KeyCode(a["key"].get<std::string>());
    HeldKeys keys(a);
    // Delete is one of the host's keyboard shortcuts: it goes to whoever registered for it while the shortcuts
    // are on, else to the focus.
    if (vk != VK_DELETE || !core_.UserPressDelete()) UserPressKey(vk);
    return true;
  }
  if (kind == "rollout") return DoRollout(a, why);
  // Both actions find the window by the same naming rules.
  if (kind == "move" || kind == "close") {
    HWND w = NamedWindow(a["window"].get<std::string>(), why);
    if (!w) return false;
    if (kind == "close") {
      UserCloseWindow(w);
      for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
      // Success when the window was destroyed or is only hidden.
      return !(IsWindow(w) && IsWindowVisible(w)) || (*why = "the window stayed open", false);
    }
    // Dragging the caption: the window keeps its size.
    RECT r;
    GetWindowRect(w, &r);
    const int x = a["x"].get<int>(), y = a["y"].get<int>();
    // The window is moved to screen position (x, y) with its current size, then read back, so a
    // window that keeps itself elsewhere fails.
    MoveWindow(w, x, y, r.right - r.left, r.bottom - r.top, TRUE);
    GetWindowRect(w, &r);
    return (r.left == x && r.top == y) || (*why = "the window did not move there", false);
  }
  if (kind == "pick") {
    // A null "node" passes no node to UserPick; a name must resolve to a node first.
    INode* node = a["node"].is_null() ? nullptr : Node(a, "node", why);
    if (!a["node"].is_null() && !node) return false;
    return core_.UserPick(node) || (*why = "no pick mode is running", false);
  }
  if (kind == "pickright") return core_.UserPickRightClick() || (*why = "no pick mode is running", false);
  if (kind == "wait") {
    const int ms = a["ms"].get<int>();
    // FitsType allowed up to ±1e9, so the narrower range for waits is enforced here.
    if (ms < 0 || ms > kLongestWait) return *why = "\"ms\" must lie in 0 .. " + std::to_string(kLongestWait), false;
    UiSession::Pass(ms);
    return true;
  }
  if (kind == "time") {
    // The frames a scene and the render take; a frame beyond them would not fit the host's time in ticks.
    const int frame = a["frame"].get<int>();
    if (frame < -kLastFrame || frame > kLastFrame)
      return *why = "\"frame\" must lie in -" + std::to_string(kLastFrame) + " .. " + std::to_string(kLastFrame), false;
    return core_.SetTime(frame * GetTicksPerFrame()), true;
  }
  // The undo history's own result decides success, so an undo with nothing recorded fails the
  // action.
  if (kind == "undo") return theHold.Undo() || (*why = "there is nothing to undo", false);
  if (kind == "redo") return theHold.Redo() || (*why = "there is nothing to redo", false);
  if (kind == "select" || kind == "group") {
    std::vector<INode*> nodes;
    // Every name is resolved before anything changes, so a wrong name leaves the selection or
    // grouping as it was.
    for (const json& n : a["nodes"]) {
      INode* node = core_.GetINodeByName(n.get<std::string>().c_str());
      if (!node)
        return *why = "no node \"" + n.get<std::string>() + "\" in the scene" + NodesNear(n.get<std::string>()), false;
      nodes.push_back(node);
    }
    if (kind == "group") {
      return core_.GroupNodes(nodes, a["name"].get<std::string>().c_str()) || (*why = "nothing to group", false);
    }
    // An empty list makes the loop do nothing, so the selection is cleared explicitly. Otherwise
    // the first node is passed 1 and the rest 0.
    if (nodes.empty()) core_.ClearSelection();
    for (std::size_t i = 0; i < nodes.size(); ++i) core_.SelectNode(nodes[i], i == 0 ? 1 : 0);
    return true;
  }
  if (kind == "rename" || kind == "hide" || kind == "unhide" || kind == "delete" || kind == "ungroup") {
    INode* node = Node(a, "node", why);
    if (!node) return false;
    // Only ungroup reports failure; rename, hide, unhide and delete succeed once the node is
    // found.
    if (kind == "rename") core_.RenameNode(node, a["name"].get<std::string>().c_str());
    if (kind == "hide" || kind == "unhide") core_.HideNode(node, kind == "hide");
    if (kind == "delete") core_.DeleteNode(node);
    if (kind == "ungroup") return core_.UngroupNode(node) || (*why = "the node is no group", false);
    return true;
  }
  if (kind == "create") {
    // Without "class", a node is added with a null object. With "class", the made object must be
    // an Object, or the action fails.
    Object* obj = nullptr;
    if (a.contains("class")) {
      const std::string name = a["class"].get<std::string>();
      ClassDesc* cd = FindClassByName(core_.Directory(), name);
      obj = cd ? dynamic_cast<Object*>(static_cast<ReferenceTarget*>(cd->Create(FALSE))) : nullptr;
      if (!obj) return *why = "no object class \"" + name + "\"", false;
    }
    core_.AddNode(a["name"].get<std::string>().c_str(), obj);
    return true;
  }
  if (kind == "display") return core_.DisplayChanged(), true;
  if (kind == "picture") {
    // Without a sink, pictures are not taken and the action succeeds.
    if (!sink_) return true;
    // The titles are read from the session at the same moment as the pictures, so index i of
    // titles and pictures describes the same rollout, and the same holds for windows.
    UiScript::Snapshot shot{a["name"].get<std::string>(), {}, session_.Pictures(), {}, {}};
    for (const UiSession::Rollout& r : session_.Rollouts()) shot.titles.push_back(r.title);
    for (HWND w : session_.OpenWindows()) shot.windowTitles.push_back(TitleOf(w));
    shot.windowPictures = session_.WindowPictures();
    return sink_(shot, why);
  }
  *why = "unknown action";
  return false;
}

}  // namespace

UiScript::UiScript(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UiScript::~UiScript() = default;

// Parses without exceptions (a failure leaves a discarded value) and checks actions in order,
// stopping at the first bad one. On any problem it returns null and writes the reason only when
// error is not null.
std::unique_ptr<UiScript> UiScript::Parse(const std::string& text, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->actions = json::parse(text, nullptr, false);
  std::string why;
  if (impl->actions.is_discarded()) {
    why = "not JSON";
  } else if (!impl->actions.is_array()) {
    why = "a script is a JSON array of actions";
  } else {
    for (std::size_t i = 0; i < impl->actions.size() && why.empty(); ++i) {
      // Check's result is not needed: a non-empty why both marks the failure and ends the loop.
      Check(impl->actions[i], static_cast<int>(i), &why);
    }
  }
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  return std::unique_ptr<UiScript>(new UiScript(std::move(impl)));
}

// Counts top-level actions only; the actions inside a dialog's "do" are not counted.
int UiScript::NumActions() const { return static_cast<int>(impl_->actions.size()); }

// Collects each picture action's snapshot into the vector. With a null vector the sink stays
// empty, so picture actions succeed without taking pictures. This overload cannot be stopped.
bool UiScript::Run(HostCore& core, UiSession& session, std::vector<Snapshot>* snapshots, std::string* error) {
  SnapshotSink keep;
  if (snapshots) {
    keep = [snapshots](const Snapshot& shot, std::string*) {
      snapshots->push_back(shot);
      return true;
    };
  }
  return Run(core, session, keep, error);
}

// One Runner serves every action, so an answer queued by one action waits for the window that a
// later action opens. stop is consulted only between actions, never during one. The first failing
// action ends the run.
bool UiScript::Run(HostCore& core, UiSession& session, const SnapshotSink& sink, std::string* error,
                   const std::function<bool()>& stop) {
  Runner runner(core, session, sink);
  for (std::size_t i = 0; i < impl_->actions.size(); ++i) {
    std::string why;
    if (stop && stop()) {
      if (error) *error = "stopped before action " + std::to_string(i + 1);
      return false;
    }
    if (!runner.Run(impl_->actions[i], static_cast<int>(i), &why)) {
      if (error) *error = why;
      return false;
    }
  }
  std::string why;
  // Checked only after every action succeeded; an answer that was never used fails the script even
  // though each action passed.
  if (!runner.AllAnswersUsed(&why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}
