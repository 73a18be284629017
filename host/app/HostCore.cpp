/*
 * Implements the queries and edits of the host core that plug-ins call: time and its change
 * callbacks, the scene's effects, node lookup by name, selection, node deletion, the object being
 * edited, and modifier stacks. Nothing is indexed; each call walks the scene tree again through
 * CollectTree or FindInTree, so answers always match the tree as it stands. Edits that run
 * notification handlers check afterwards that the scene still holds what they were about to
 * change, because a handler may have changed it. The edited object and node are stored as
 * animation handles and resolved through Animatable::GetAnimByHandle on every read.
 */
#include "host/app/HostCore.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "host/app/HostModifiers.h"
#include "host/app/HostPanels.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Notify.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"
#include "host/win/Input.h"
#include "host/win/Window.h"

namespace {

// Searches depth first, each node before its children, and compares names without regard to case.
// The root's own name never matches. When names repeat, the first match in child order wins: with
// children "Box" then "box", a search for "BOX" returns "Box".
INode* FindInTree(INode* node, const char* name) {
  if (!node) return nullptr;
  const char* own = node->GetName();
  if (!node->IsRootNode() && own && strcasecmp(own, name) == 0) return node;
  for (int i = 0; i < node->NumberOfChildren(); ++i) {
    if (INode* found = FindInTree(node->GetChildNode(i), name)) return found;
  }
  return nullptr;
}

// The stack of node that holds mod, and its index there.
IDerivedObject* StackOf(INode* node, Modifier* mod, int* index) {
  for (IDerivedObject* s : NodeStacks(node)) {
    const int i = s->FindModifier(mod);
    // When a node has several stacks, the first one holding mod wins. The index is written only on
    // success, so it keeps the caller's value when nothing is found.
    if (i >= 0) {
      if (index) *index = i;
      return s;
    }
  }
  return nullptr;
}

// The class is registered once per process, and every core creates its window from it.
constexpr const char* kMainWindowClass = "Korvo3HostMain";

HWND CreateMainWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kMainWindowClass;
  RegisterClassA(&wc);  // the first core of the process registers the class; later ones find it
  // The window is created without WS_VISIBLE, and nothing here shows it.
  return CreateWindowExA(0, kMainWindowClass, "korvo3-host", WS_OVERLAPPEDWINDOW, 0, 0, 1280, 720, nullptr, nullptr,
                         nullptr, nullptr);
}

}  // namespace

// The root itself is never appended, and a null node appends nothing. For example, root with
// children A and D, where A has children B and C, gives A, B, C, D.
void CollectTree(INode* node, std::vector<INode*>& out) {
  for (int i = 0; node && i < node->NumberOfChildren(); ++i) {
    out.push_back(node->GetChildNode(i));
    CollectTree(node->GetChildNode(i), out);
  }
}

// Members are initialised in declaration order, so the main window exists before the scene is
// built.
HostCore::HostCore(ClassDirectory& directory)
    : directory_(directory), mainWindow_(CreateMainWindow()), scene_(directory) {}

// The pick mode ends first, so its ExitMode runs while the core and its window still exist. The
// panel, which was made with the main window, goes before that window. IsWindow skips the destroy
// call if the window has already been destroyed.
HostCore::~HostCore() {
  ClearPickMode();
  modifyPanel_.reset();
  if (IsWindow(mainWindow_)) DestroyWindow(mainWindow_);
}

// An unchanged time tells no callback. The redraw argument is ignored.
void HostCore::SetTime(TimeValue t, BOOL) {
  if (t == time_) return;
  time_ = t;
  // A callback may unregister itself (or another) while it is told.
  std::vector<TimeChangeCallback*> snapshot = timeCallbacks_;
  // A callback removed by an earlier one during this loop is skipped. A callback added during the
  // loop is not told of this change.
  for (TimeChangeCallback* tc : snapshot) {
    if (std::find(timeCallbacks_.begin(), timeCallbacks_.end(), tc) != timeCallbacks_.end()) tc->TimeChanged(t);
  }
}

// Null and duplicate registrations are ignored, so each callback is told at most once per change.
void HostCore::RegisterTimeChangeCallback(TimeChangeCallback* tc) {
  if (tc && std::find(timeCallbacks_.begin(), timeCallbacks_.end(), tc) == timeCallbacks_.end())
    timeCallbacks_.push_back(tc);
}

void HostCore::UnRegisterTimeChangeCallback(TimeChangeCallback* tc) {
  // Removes every copy of tc. Unregistering an unknown callback does nothing.
  timeCallbacks_.erase(std::remove(timeCallbacks_.begin(), timeCallbacks_.end(), tc), timeCallbacks_.end());
}

BOOL HostCore::GetQuietMode(BOOL) { return quiet_; }

int HostCore::NumEffects() {
  int n = 0;
  for (int i = 0; i < scene_.NumObjects(); ++i) n += dynamic_cast<Effect*>(scene_.GetObject(i)) != nullptr;
  return n;
}

// i counts down at each effect and returns the one where it reaches zero. For example, with
// objects [mesh, fxA, fxB] and i = 1, fxA lowers i to 0 and fxB is returned. A negative or
// too-large i gives null.
Effect* HostCore::GetEffect(int i) {
  if (i < 0) return nullptr;
  for (int j = 0; j < scene_.NumObjects(); ++j) {
    auto* effect = dynamic_cast<Effect*>(scene_.GetObject(j));
    if (effect && i-- == 0) return effect;
  }
  return nullptr;
}

// An effect already in the scene is neither added again nor marks the scene modified.
void HostCore::AddEffect(Effect* eff) {
  if (!eff) return;
  for (int i = 0; i < scene_.NumObjects(); ++i) {
    if (scene_.GetObject(i) == eff) return;
  }
  scene_.AddObject(eff);
  scene_.SetModified(true);
}

// A null or empty name returns null without walking the tree.
INode* HostCore::GetINodeByName(const char* name) { return name && *name ? FindInTree(scene_.RootNode(), name) : nullptr; }

// Disabling nests as a counter: each Disable needs its own Enable, the counter never drops below
// zero, and shortcuts are on only at zero.
void HostCore::EnableAccelerators() {
  if (acceleratorsOff_ > 0) --acceleratorsOff_;
}

// Only the current receiver can clear itself; unregistering any other user leaves the registration
// as it is.
void HostCore::UnRegisterDeleteUser(EventUser* user) {
  if (user == deleteUser_) deleteUser_ = nullptr;
}

HCURSOR HostCore::GetSysCursor(int id) {
  // The stand-in's cursors are the system's standard ones.
  static const LPCSTR kCursors[] = {IDC_SIZEALL, IDC_CROSS, IDC_SIZEALL, IDC_SIZEWE, IDC_SIZENS, IDC_HAND, IDC_ARROW};
  // Valid ids are 1 to 7, mapped to table index id - 1; for example, id 6 gives IDC_HAND. Any
  // other id gives null.
  if (id < 1 || id > static_cast<int>(std::size(kCursors))) return nullptr;
  return LoadCursorA(nullptr, kCursors[id - 1]);
}

// While shortcuts are disabled the key reaches no one and reports false, even when a receiver is
// registered.
bool HostCore::UserPressDelete() {
  if (!deleteUser_ || acceleratorsOff_ > 0) return false;
  deleteUser_->Notify();
  return true;
}

// Each core keeps one counter for materials and one for maps, so names run "Material #1",
// "Material #2", and a material and a map can both be number 1.
void HostCore::AssignNewName(Mtl* m) {
  if (!m) return;
  CStr name;
  name.printf("Material #%d", ++mtlNames_);
  m->SetName(name);
}

void HostCore::AssignNewName(Texmap* m) {
  if (!m) return;
  CStr name;
  name.printf("Map #%d", ++mapNames_);
  m->SetName(name);
}

void* HostCore::CreateInstance(SClass_ID superID, Class_ID classID) { return directory_.Create(superID, classID); }

Color HostCore::GetAmbient(TimeValue, Interval&) { return ambient_; }
Color HostCore::GetLightTint(TimeValue, Interval&) { return lightTint_; }
float HostCore::GetLightLevel(TimeValue, Interval&) { return lightLevel_; }

// When the same object is set again, only the node hint changes and no Begin or End call is made.
// Objects that are not modifiers get neither call.
void HostCore::SetCurEditObject(Animatable* obj, INode* hint) {
  Animatable* prev = GetCurEditObject();
  if (prev == obj) {
    editNode_ = hint ? hint->GetHandle() : 0;
    return;
  }
  // The previous object's parameters close before the next one's open, as the modify panel switches.
  if (auto* prevMod = dynamic_cast<Modifier*>(prev)) prevMod->EndEditParams(this, END_EDIT_REMOVEUI, obj);
  editObject_ = obj ? obj->GetHandle() : 0;
  editNode_ = hint ? hint->GetHandle() : 0;
  if (auto* mod = dynamic_cast<Modifier*>(obj)) mod->BeginEditParams(this, 0, prev);
}

Animatable* HostCore::GetCurEditObject() { return editObject_ ? Animatable::GetAnimByHandle(editObject_) : nullptr; }

INode* HostCore::GetEditNode() {
  return editNode_ ? static_cast<INode*>(Animatable::GetAnimByHandle(editNode_)) : nullptr;
}

// ---- nodes and selection ----

void HostCore::DeleteNode(INode* node, BOOL redraw) {
  // The root and null are ignored. The walk up to the top node also rejects a node from another
  // tree, whose top is not this scene's root.
  if (!node || node->IsRootNode()) return;
  INode* root = scene_.RootNode();
  INode* top = node;
  while (top->GetParentNode()) top = top->GetParentNode();
  if (top != root) return;
  // The notification is sent before anything changes, so handlers see the node still in place.
  BroadcastNotification(NOTIFY_SCENE_PRE_DELETED_NODE, node);
  // A handler may have deleted it already (or taken it out of the scene).
  for (INode* p = node; ; p = p->GetParentNode()) {
    if (!p) return;
    if (p == root) break;
  }
  INode* parent = node->GetParentNode();
  while (node->NumberOfChildren() > 0) parent->AttachChild(node->GetChildNode(0));
  parent->DetachChild(node);
  node->DeleteMe();
  // Redraw is only counted, for NumRedraws; nothing is drawn here.
  if (redraw) ++redraws_;
  BroadcastNotification(NOTIFY_SCENE_POST_DELETED_NODE);
}

int HostCore::GetSelNodeCount() {
  std::vector<INode*> nodes;
  CollectTree(scene_.RootNode(), nodes);
  return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [](INode* n) { return n->Selected(); }));
}

// Counts down the same way as GetEffect, in CollectTree order.
INode* HostCore::GetSelNode(int i) {
  std::vector<INode*> nodes;
  CollectTree(scene_.RootNode(), nodes);
  for (INode* n : nodes) {
    if (n->Selected() && i-- == 0) return n;
  }
  return nullptr;
}

// A notification is sent only if some selection state really changed. Selecting a node that is
// already the only selected one sends none. A null node with clearSel set clears the whole
// selection.
void HostCore::SelectNode(INode* node, int clearSel) {
  bool changed = false;
  if (clearSel) {
    std::vector<INode*> nodes;
    CollectTree(scene_.RootNode(), nodes);
    for (INode* n : nodes) {
      // The flag is folded with || only for its value; the next line deselects each other node
      // either way.
      changed = changed || (n != node && n->Selected());
      if (n != node) n->SetSelected(false);
    }
  }
  if (node && !node->Selected()) {
    node->SetSelected(true);
    changed = true;
  }
  if (changed) BroadcastNotification(NOTIFY_SELECTIONSET_CHANGED);
}

void HostCore::ClearSelection() {
  std::vector<INode*> nodes;
  CollectTree(scene_.RootNode(), nodes);
  bool changed = false;
  for (INode* n : nodes) {
    changed = changed || n->Selected();
    n->SetSelected(false);
  }
  if (changed) BroadcastNotification(NOTIFY_SELECTIONSET_CHANGED);
}

// Non-positive sizes are ignored, so the aspect never divides by zero. For example, 320 by 240
// gives 1.333.
void HostCore::SetRenderSize(int width, int height) {
  if (width > 0 && height > 0) {
    renderWidth_ = width;
    renderHeight_ = height;
  }
}

float HostCore::GetRendImageAspect() {
  return static_cast<float>(renderWidth_) / static_cast<float>(renderHeight_);
}

// ---- modifiers ----

void HostCore::GetModContexts(Tab<ModContext*>& list, Tab<INode*>& nodes) {
  // Both lists are emptied first, and they stay empty when the edited object is not a modifier.
  list.ZeroCount();
  nodes.ZeroCount();
  auto* mod = dynamic_cast<Modifier*>(GetCurEditObject());
  if (!mod) return;
  std::vector<INode*> tree;
  CollectTree(scene_.RootNode(), tree);
  auto add = [&](INode* n) {
    int index = -1;
    IDerivedObject* stack = n ? StackOf(n, mod, &index) : nullptr;
    if (!stack) return;
    ModContext* mc = stack->GetModContext(index);
    list.Append(1, &mc);
    nodes.Append(1, &n);
  };
  // Selected nodes that hold the modifier come first. The edit node is used only when none of them
  // holds it; a null edit node adds nothing.
  for (INode* n : tree) {
    if (n->Selected()) add(n);
  }
  if (nodes.Count() == 0) add(GetEditNode());
}

// The modifier is added at the core's current time.
BOOL HostCore::AddModifier(INode& node, Modifier& mod, int modIndex) {
  return AddNodeModifier(node, mod, modIndex, time_) ? TRUE : FALSE;
}

BOOL HostCore::DeleteModifier(INode& node, Modifier& mod) {
  // Reports false when the node does not hold mod. The second lookup here only fetches the index
  // for the notification's context.
  if (!StackOf(&node, &mod, nullptr)) return FALSE;
  int index = -1;
  NotifyModifierInfo info{&node, &mod, StackOf(&node, &mod, &index)->GetModContext(index)};
  BroadcastNotification(NOTIFY_PRE_MODIFIER_DELETED, &info);
  // A handler may have taken it out already.
  IDerivedObject* stack = StackOf(&node, &mod, &index);
  // If a handler already removed the modifier, the call counts as done.
  if (!stack) return TRUE;
  // The edit object is cleared before the deletion, so the modifier's EndEditParams runs while it
  // is still in its stack.
  if (GetCurEditObject() == &mod) SetCurEditObject(nullptr);
  return stack->DeleteModifier(index) ? TRUE : FALSE;
}

// Returns the first node in CollectTree order; mc is written only when a node is found.
INode* HostCore::FindNodeWithModifier(Modifier* mod, ModContext** mc) {
  std::vector<INode*> tree;
  CollectTree(scene_.RootNode(), tree);
  for (INode* n : tree) {
    int index = -1;
    if (IDerivedObject* stack = StackOf(n, mod, &index)) {
      if (mc) *mc = stack->GetModContext(index);
      return n;
    }
  }
  return nullptr;
}
