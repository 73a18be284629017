#include "host/app/HostCore.h"

#include <strings.h>

#include <algorithm>

#include "host/sdk/Effect.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"
#include "host/win/Window.h"

namespace {

INode* FindInTree(INode* node, const char* name) {
  if (!node) return nullptr;
  const char* own = node->GetName();
  if (!node->IsRootNode() && own && strcasecmp(own, name) == 0) return node;
  for (int i = 0; i < node->NumberOfChildren(); ++i) {
    if (INode* found = FindInTree(node->GetChildNode(i), name)) return found;
  }
  return nullptr;
}

constexpr const char* kMainWindowClass = "Korvo3HostMain";

HWND CreateMainWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kMainWindowClass;
  RegisterClassA(&wc);  // the first core of the process registers the class; later ones find it
  return CreateWindowExA(0, kMainWindowClass, "korvo3-host", WS_OVERLAPPEDWINDOW, 0, 0, 1280, 720, nullptr, nullptr,
                         nullptr, nullptr);
}

}  // namespace

HostCore::HostCore(ClassDirectory& directory)
    : directory_(directory), mainWindow_(CreateMainWindow()), scene_(directory) {}

HostCore::~HostCore() {
  if (IsWindow(mainWindow_)) DestroyWindow(mainWindow_);
}

void HostCore::SetTime(TimeValue t, BOOL) {
  if (t == time_) return;
  time_ = t;
  // A callback may unregister itself (or another) while it is told.
  std::vector<TimeChangeCallback*> snapshot = timeCallbacks_;
  for (TimeChangeCallback* tc : snapshot) {
    if (std::find(timeCallbacks_.begin(), timeCallbacks_.end(), tc) != timeCallbacks_.end()) tc->TimeChanged(t);
  }
}

void HostCore::RegisterTimeChangeCallback(TimeChangeCallback* tc) {
  if (tc && std::find(timeCallbacks_.begin(), timeCallbacks_.end(), tc) == timeCallbacks_.end())
    timeCallbacks_.push_back(tc);
}

void HostCore::UnRegisterTimeChangeCallback(TimeChangeCallback* tc) {
  timeCallbacks_.erase(std::remove(timeCallbacks_.begin(), timeCallbacks_.end(), tc), timeCallbacks_.end());
}

BOOL HostCore::GetQuietMode(BOOL) { return quiet_; }

int HostCore::NumEffects() {
  int n = 0;
  for (int i = 0; i < scene_.NumObjects(); ++i) n += dynamic_cast<Effect*>(scene_.GetObject(i)) != nullptr;
  return n;
}

Effect* HostCore::GetEffect(int i) {
  if (i < 0) return nullptr;
  for (int j = 0; j < scene_.NumObjects(); ++j) {
    auto* effect = dynamic_cast<Effect*>(scene_.GetObject(j));
    if (effect && i-- == 0) return effect;
  }
  return nullptr;
}

INode* HostCore::GetINodeByName(const char* name) { return name && *name ? FindInTree(scene_.RootNode(), name) : nullptr; }

void HostCore::EnableAccelerators() {
  if (acceleratorsOff_ > 0) --acceleratorsOff_;
}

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

void HostCore::SetCurEditObject(Animatable* obj, INode* hint) {
  editObject_ = obj ? obj->GetHandle() : 0;
  editNode_ = hint ? hint->GetHandle() : 0;
}

Animatable* HostCore::GetCurEditObject() { return editObject_ ? Animatable::GetAnimByHandle(editObject_) : nullptr; }

INode* HostCore::GetEditNode() {
  return editNode_ ? static_cast<INode*>(Animatable::GetAnimByHandle(editNode_)) : nullptr;
}
