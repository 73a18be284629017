#include "host/app/UiScript.h"

#include <deque>
#include <nlohmann/json.hpp>

#include "host/app/HostCore.h"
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
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"

using json = nlohmann::json;

struct UiScript::Impl {
  json actions;
};

namespace {

enum class FieldType { kInt, kNumber, kString, kBool, kIntOrString, kNames, kRgb, kStringOrNull };

struct Field {
  const char* name;
  FieldType type;
  bool required;
};

struct ActionSpec {
  const char* name;
  std::vector<Field> fields;
};

const std::vector<ActionSpec>& Specs() {
  using F = FieldType;
  const Field control{"control", F::kInt, true};
  const Field rollout{"rollout", F::kString, false};
  static const std::vector<ActionSpec> specs = {
      {"click", {control, rollout}},
      {"doubleclick", {control, rollout}},
      {"rightclick", {control, rollout}},
      {"type", {control, rollout, {"text", F::kString, true}, {"enter", F::kBool, false}}},
      {"spinner", {control, rollout, {"value", F::kNumber, true}}},
      {"combo", {control, rollout, {"item", F::kIntOrString, true}}},
      {"list", {control, rollout, {"item", F::kIntOrString, true}, {"keys", F::kNames, false}}},
      {"tab", {control, rollout, {"item", F::kInt, true}}},
      {"drag", {control, rollout, {"to", F::kInt, true}}},
      {"rollout", {{"title", F::kString, true}, {"open", F::kBool, true}}},
      {"menu", {{"choose", F::kIntOrString, true}}},
      {"dialog", {{"click", F::kInt, true}}},
      {"color", {{"rgb", F::kRgb, true}}},
      {"browse", {{"class", F::kString, true}}},
      {"choose", {{"nodes", F::kNames, true}}},
      {"file", {{"path", F::kStringOrNull, true}}},
      {"message", {{"answer", F::kString, true}}},
      {"pick", {{"node", F::kStringOrNull, true}}},
      {"pickright", {}},
      {"time", {{"frame", F::kInt, true}}},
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

bool FitsType(const json& v, FieldType t) {
  switch (t) {
    case FieldType::kInt:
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
  }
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
  }
  return "";
}

bool Check(const json& a, int index, std::string* why) {
  const std::string at = "action " + std::to_string(index + 1);
  if (!a.is_object() || !a.contains("action") || !a["action"].is_string()) {
    *why = at + ": an action is an object with an \"action\" text";
    return false;
  }
  const std::string kind = a["action"].get<std::string>();
  const ActionSpec* spec = nullptr;
  for (const ActionSpec& s : Specs()) {
    if (kind == s.name) spec = &s;
  }
  if (!spec) {
    *why = at + ": unknown action \"" + kind + "\"";
    return false;
  }
  for (auto it = a.begin(); it != a.end(); ++it) {
    if (it.key() == "action") continue;
    const Field* field = nullptr;
    for (const Field& f : spec->fields) {
      if (it.key() == f.name) field = &f;
    }
    if (!field) {
      *why = at + " (" + kind + "): unknown field \"" + it.key() + "\"";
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
  if (kind == "message") {
    const std::string answer = a["answer"].get<std::string>();
    if (answer != "ok" && answer != "cancel" && answer != "yes" && answer != "no") {
      *why = at + " (message): \"answer\" must be ok, cancel, yes or no";
      return false;
    }
  }
  if (a.contains("keys")) {
    for (const json& k : a["keys"]) {
      if (k != "ctrl" && k != "shift") {
        *why = at + " (" + kind + "): \"keys\" may hold \"ctrl\" and \"shift\"";
        return false;
      }
    }
  }
  return true;
}

ClassDesc* FindClassByName(const ClassDirectory& directory, const std::string& name) {
  for (int i = 0; i < directory.Count(); ++i) {
    ClassDesc* cd = directory.Get(i);
    const char* internal = cd->InternalName();
    const char* shown = cd->ClassName();
    if ((internal && name == internal) || (shown && name == shown)) return cd;
  }
  return nullptr;
}

bool Usable(HWND h) { return IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h); }

// Runs one script: the answers waiting for dialogs, and the actions.
class Runner {
 public:
  Runner(HostCore& core, UiSession& session, std::vector<UiScript::Snapshot>* snapshots)
      : core_(core), session_(session), snapshots_(snapshots) {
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
    SetDialogUser([this](const ModalDialog& d) {
      if (dialogs_.empty()) return;
      const int id = Take(dialogs_).get<int>();
      if (!UserClickDlgItem(d.dialog, id)) Fail("the dialog has no usable control " + std::to_string(id));
    });
    SetColorPickerUser([this](HWND, COLORREF, COLORREF* chosen) {
      if (colors_.empty()) return false;
      const json rgb = Take(colors_);
      *chosen = RGB(rgb[0].get<int>(), rgb[1].get<int>(), rgb[2].get<int>());
      return true;
    });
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
    core_.SetHitByNameUser([this](const HitByNameRequest&) {
      std::vector<INode*> nodes;
      if (chooses_.empty()) return nodes;
      for (const json& n : Take(chooses_)) {
        INode* node = core_.GetINodeByName(n.get<std::string>().c_str());
        if (!node) Fail("no node \"" + n.get<std::string>() + "\" to choose");
        nodes.push_back(node);
      }
      return nodes;
    });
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

  ~Runner() {
    SetPopupMenuUser(nullptr);
    SetDialogUser(nullptr);
    SetColorPickerUser(nullptr);
    core_.SetBrowseUser(nullptr);
    core_.SetHitByNameUser(nullptr);
    SetFileDialogUser(nullptr);
    SetMessageBoxHook(nullptr);
  }

  bool Run(const json& a, int index, std::string* error) {
    failure_.clear();
    const std::string kind = a["action"].get<std::string>();
    std::string why;
    if (!Do(kind, a, &why) && why.empty()) why = "it could not be done";
    if (why.empty()) why = failure_;
    for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
    if (why.empty()) why = failure_;
    if (why.empty()) return true;
    *error = "action " + std::to_string(index + 1) + " (" + kind + "): " + why;
    return false;
  }

 private:
  static json Take(std::deque<json>& q) {
    json v = q.front();
    q.pop_front();
    return v;
  }
  void Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }

  HWND Control(const json& a, const char* key, std::string* why) {
    const int id = a[key].get<int>();
    const std::string rollout = a.value("rollout", std::string());
    HWND h = session_.FindControl(id, rollout);
    if (!h) {
      *why = "no control " + std::to_string(id) + (rollout.empty() ? " in the rollouts" : " in \"" + rollout + "\"");
    } else if (!Usable(h)) {
      *why = "control " + std::to_string(id) + " is hidden or disabled";
      h = nullptr;
    }
    return h;
  }

  INode* Node(const json& a, const char* key, std::string* why) {
    const std::string name = a[key].get<std::string>();
    INode* node = core_.GetINodeByName(name.c_str());
    if (!node) *why = "no node \"" + name + "\" in the scene";
    return node;
  }

  // A user scrolls the rollouts until the control is in sight before reaching for it.
  static void BringIntoSight(HWND h) {
    HWND column = FindRollupOf(h);
    IRollupWindow* rollup = column ? GetIRollup(column) : nullptr;
    if (!rollup) return;
    RECT view, at;
    GetWindowRect(column, &view);
    GetWindowRect(h, &at);
    if (at.top < view.top || at.bottom > view.bottom) {
      rollup->SetScrollPos(rollup->GetScrollPos() + (at.top - view.top) - kSightMargin);
    }
    ReleaseIRollup(rollup);
  }

  // Whether the mouse aimed at the control met it (or a window inside it) rather than something over it or
  // beside it: an action whose click landed elsewhere did not happen.
  static bool Reached(HWND h, HWND met, const json& a, std::string* why) {
    if (met && (met == h || IsChild(h, met))) return true;
    *why = "control " + std::to_string(a["control"].get<int>()) + " is out of sight or covered";
    return false;
  }
  static constexpr int kSightMargin = 8;

  bool Do(const std::string& kind, const json& a, std::string* why);

  HostCore& core_;
  UiSession& session_;
  std::vector<UiScript::Snapshot>* snapshots_;
  std::deque<json> menus_, dialogs_, colors_, browses_, chooses_, files_, messages_;
  std::string failure_;
};

bool Runner::Do(const std::string& kind, const json& a, std::string* why) {
  // Answers wait for what opens them.
  if (kind == "menu") return menus_.push_back(a["choose"]), true;
  if (kind == "dialog") return dialogs_.push_back(a["click"]), true;
  if (kind == "color") return colors_.push_back(a["rgb"]), true;
  if (kind == "browse") return browses_.push_back(a["class"]), true;
  if (kind == "choose") return chooses_.push_back(a["nodes"]), true;
  if (kind == "file") return files_.push_back(a["path"]), true;
  if (kind == "message") return messages_.push_back(a["answer"]), true;

  if (kind == "click" || kind == "doubleclick" || kind == "rightclick") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    BringIntoSight(h);
    RECT rc;
    GetClientRect(h, &rc);
    const int x = rc.right / 2, y = rc.bottom / 2;
    HWND met = kind == "click"         ? UserClick(h, x, y)
               : kind == "doubleclick" ? UserDoubleClick(h, x, y)
                                       : UserRightClick(h, x, y);
    return Reached(h, met, a, why);
  }
  if (kind == "type") {
    HWND h = Control(a, "control", why);
    if (!h || !UserType(h, a["text"].get<std::string>())) return false;
    if (a.value("enter", true)) UserPressKey(VK_RETURN);
    return true;
  }
  if (kind == "spinner") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    const float v = static_cast<float>(a["value"].get<double>());
    if (ISpinnerControl* s = GetISpinner(h)) {
      ReleaseISpinner(s);
      if (!UserSetSpinner(h, v)) *why = "the spinner has no usable edit field";
      return why->empty();
    }
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    if (!UserType(h, text)) return false;
    UserPressKey(VK_RETURN);
    return true;
  }
  if (kind == "combo" || kind == "list") {
    HWND h = Control(a, "control", why);
    if (!h) return false;
    const bool combo = kind == "combo";
    int index = -1;
    if (a["item"].is_string()) {
      const std::string text = a["item"].get<std::string>();
      index = static_cast<int>(SendMessageA(h, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
      if (index < 0) *why = "no entry \"" + text + "\"";
    } else {
      index = a["item"].get<int>();
    }
    if (index < 0) return false;
    if (combo) return UserChooseComboItem(h, index) || (*why = "no entry " + std::to_string(index), false);
    WPARAM keys = 0;
    for (const json& k : a.value("keys", json::array())) keys |= k == "ctrl" ? MK_CONTROL : MK_SHIFT;
    return UserClickListItem(h, index, keys) || (*why = "no row " + std::to_string(index), false);
  }
  if (kind == "tab") {
    HWND h = Control(a, "control", why);
    const int index = a["item"].get<int>();
    return h && (UserSelectTab(h, index) || (*why = "no tab " + std::to_string(index), false));
  }
  if (kind == "drag") {
    HWND from = Control(a, "control", why);
    HWND to = from ? Control(a, "to", why) : nullptr;
    if (from) BringIntoSight(from);
    return from && to && UserDragControl(from, to);
  }
  if (kind == "rollout") {
    const std::string title = a["title"].get<std::string>();
    for (const UiSession::Rollout& r : session_.Rollouts()) {
      if (r.title != title) continue;
      // A click on the title bar, as the user opens or closes a rollout.
      RECT rc;
      GetClientRect(r.panel, &rc);
      if (r.open != a["open"].get<bool>()) UserClick(r.panel, rc.right / 2, 6);
      return true;
    }
    *why = "no rollout \"" + title + "\"";
    return false;
  }
  if (kind == "pick") {
    INode* node = a["node"].is_null() ? nullptr : Node(a, "node", why);
    if (!a["node"].is_null() && !node) return false;
    return core_.UserPick(node) || (*why = "no pick mode is running", false);
  }
  if (kind == "pickright") return core_.UserPickRightClick() || (*why = "no pick mode is running", false);
  if (kind == "time") return core_.SetTime(a["frame"].get<int>() * GetTicksPerFrame()), true;
  if (kind == "undo") return theHold.Undo() || (*why = "there is nothing to undo", false);
  if (kind == "redo") return theHold.Redo() || (*why = "there is nothing to redo", false);
  if (kind == "select" || kind == "group") {
    std::vector<INode*> nodes;
    for (const json& n : a["nodes"]) {
      INode* node = core_.GetINodeByName(n.get<std::string>().c_str());
      if (!node) return *why = "no node \"" + n.get<std::string>() + "\" in the scene", false;
      nodes.push_back(node);
    }
    if (kind == "group") {
      return core_.GroupNodes(nodes, a["name"].get<std::string>().c_str()) || (*why = "nothing to group", false);
    }
    if (nodes.empty()) core_.ClearSelection();
    for (std::size_t i = 0; i < nodes.size(); ++i) core_.SelectNode(nodes[i], i == 0 ? 1 : 0);
    return true;
  }
  if (kind == "rename" || kind == "hide" || kind == "unhide" || kind == "delete" || kind == "ungroup") {
    INode* node = Node(a, "node", why);
    if (!node) return false;
    if (kind == "rename") core_.RenameNode(node, a["name"].get<std::string>().c_str());
    if (kind == "hide" || kind == "unhide") core_.HideNode(node, kind == "hide");
    if (kind == "delete") core_.DeleteNode(node);
    if (kind == "ungroup") return core_.UngroupNode(node) || (*why = "the node is no group", false);
    return true;
  }
  if (kind == "create") {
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
    if (snapshots_) {
      UiScript::Snapshot shot{a["name"].get<std::string>(), {}, session_.Pictures()};
      for (const UiSession::Rollout& r : session_.Rollouts()) shot.titles.push_back(r.title);
      snapshots_->push_back(std::move(shot));
    }
    return true;
  }
  *why = "unknown action";
  return false;
}

}  // namespace

UiScript::UiScript(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UiScript::~UiScript() = default;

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
      Check(impl->actions[i], static_cast<int>(i), &why);
    }
  }
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  return std::unique_ptr<UiScript>(new UiScript(std::move(impl)));
}

int UiScript::NumActions() const { return static_cast<int>(impl_->actions.size()); }

bool UiScript::Run(HostCore& core, UiSession& session, std::vector<Snapshot>* snapshots, std::string* error) {
  Runner runner(core, session, snapshots);
  for (std::size_t i = 0; i < impl_->actions.size(); ++i) {
    std::string why;
    if (!runner.Run(impl_->actions[i], static_cast<int>(i), &why)) {
      if (error) *error = why;
      return false;
    }
  }
  return true;
}
