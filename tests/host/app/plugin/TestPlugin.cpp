// A plug-in module for the loader's tests, built the way a real plug-in is: the six entry points and the resource
// table are its only exports, every class name comes from its string table through the handle DllMain received,
// and it holds a notification while it is attached. Its variants are built from this source by definition:
//   TESTPLUGIN_MORE            a second good module: its material is a class of its own, its reference target has
//                              the first module's identity, and it counts one class more than it has (that entry
//                              is null)
//   TESTPLUGIN_HIDE_CLASSDESC  LibClassDesc is built but not exported
//   TESTPLUGIN_BAD_VERSION     LibVersion reports another release's SDK version
//   TESTPLUGIN_INIT_FAILS      LibInitialize fails
//   TESTPLUGIN_POSTS           LibInitialize posts a message to a window of the module, owned by the host's main
//                              window; when the host dispatches it, the module says so on stderr

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Interface.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Notify.h"
#include "host/sdk/Version.h"
#include "host/win/Module.h"
#include "host/win/Window.h"
#include "tests/host/app/plugin/TestPluginIds.h"

#include <cstdio>
#include <iterator>
#include <new>

#define TESTPLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#ifdef TESTPLUGIN_HIDE_CLASSDESC
#define TESTPLUGIN_CLASSDESC_EXPORT extern "C" __attribute__((visibility("hidden")))
#else
#define TESTPLUGIN_CLASSDESC_EXPORT TESTPLUGIN_EXPORT
#endif

using namespace testplugin;

namespace {

#ifdef TESTPLUGIN_MORE
constexpr Class_ID kOwnMtlClassID = kMoreMtlClassID;
constexpr const char* kOwnMtlInternalName = kMoreMtlInternalName;
constexpr int kNumClassesReported = 3;
const ResString kStrings[] = {
    {kIdsLibDescription, "Korvo3 loader test module (more)"},
    {kIdsTargetName, "Test Target (more)"},
    {kIdsMtlName, "Test More Material"},
    {kIdsCategory, "Test Plug-ins"},
};
#else
constexpr Class_ID kOwnMtlClassID = kMtlClassID;
constexpr const char* kOwnMtlInternalName = kMtlInternalName;
constexpr int kNumClassesReported = 2;
const ResString kStrings[] = {
    {kIdsLibDescription, "Korvo3 loader test module"},
    {kIdsTargetName, "Test Target"},
    {kIdsMtlName, "Test Material"},
    {kIdsCategory, "Test Plug-ins"},
};
#endif

HINSTANCE gInstance = nullptr;

template <int N>
const char* LoadInto(char (&buf)[N], UINT id) {
  return LoadStringA(gInstance, id, buf, N) > 0 ? buf : nullptr;
}

void OnAttachedNotify(void*, NotifyInfo*) {}

#ifdef TESTPLUGIN_POSTS
constexpr const char* kWindowClass = "TestPluginWindow";
HWND gWindow = nullptr;

LRESULT TestWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) std::fprintf(stderr, "testplugin: posted message ran\n");
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CreateAndPost() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = TestWindowProc;
  wc.hInstance = gInstance;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassA(&wc)) return;
  Interface* core = GetCOREInterface();
  gWindow = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, core ? core->GetMAXHWnd() : nullptr, nullptr,
                            gInstance, nullptr);
  PostMessageA(gWindow, WM_USER, 0, 0);
}

void DestroyWindowAndClass() {
  if (IsWindow(gWindow)) DestroyWindow(gWindow);
  gWindow = nullptr;
  UnregisterClassA(kWindowClass, gInstance);
}
#endif

class TestTarget : public ReferenceTarget {
 public:
  ~TestTarget() override;
  Class_ID ClassID() override { return kTargetClassID; }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
};

TestTarget::~TestTarget() = default;

// Reference 0 is the parameter block.
class TestMtl : public Mtl {
 public:
  TestMtl();
  ~TestMtl() override;
  Class_ID ClassID() override { return kOwnMtlClassID; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock_ : nullptr; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock_ : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return id == kMtlBlockID ? pblock_ : nullptr; }

 protected:
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0) pblock_ = static_cast<IParamBlock2*>(target);
  }

 private:
  IParamBlock2* pblock_ = nullptr;
};

class TargetClassDesc : public ClassDesc2 {
 public:
  ~TargetClassDesc() override;
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return new (std::nothrow) TestTarget; }
  const char* ClassName() override { return LoadInto(name_, kIdsTargetName); }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return kTargetClassID; }
  const char* Category() override { return LoadInto(category_, kIdsCategory); }
  const char* InternalName() override { return kTargetInternalName; }
  HINSTANCE HInstance() override { return gInstance; }

 private:
  char name_[64] = {};
  char category_[64] = {};
};

TargetClassDesc::~TargetClassDesc() = default;

class MtlClassDesc : public ClassDesc2 {
 public:
  ~MtlClassDesc() override;
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return new (std::nothrow) TestMtl; }
  const char* ClassName() override { return LoadInto(name_, kIdsMtlName); }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return kOwnMtlClassID; }
  const char* Category() override { return LoadInto(category_, kIdsCategory); }
  const char* InternalName() override { return kOwnMtlInternalName; }
  HINSTANCE HInstance() override { return gInstance; }

 private:
  char name_[64] = {};
  char category_[64] = {};
};

MtlClassDesc::~MtlClassDesc() = default;

TargetClassDesc gTargetDesc;
MtlClassDesc gMtlDesc;
// Bound to its class and given its parameter by LibInitialize, as a plug-in's registration does.
ParamBlockDesc2 gMtlBlockDesc(kMtlBlockID, "params", 0, nullptr, P_AUTO_CONSTRUCT, 0);

ClassDesc* gClassList[2] = {};
int gNumClasses = 0;

TestMtl::TestMtl() {
  gMtlDesc.MakeAutoParamBlocks(this);
}
TestMtl::~TestMtl() = default;

}  // namespace

extern "C" {
__attribute__((visibility("default"))) extern const ModuleResources ModuleResourceTable;
const ModuleResources ModuleResourceTable = {kStrings, std::size(kStrings), nullptr, 0, nullptr, 0, nullptr, 0};
}

TESTPLUGIN_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gInstance = instance;
    DisableThreadLibraryCalls(instance);
    RegisterNotification(OnAttachedNotify, nullptr, kAttachedNotifyCode);
  } else if (reason == DLL_PROCESS_DETACH) {
    UnRegisterNotification(OnAttachedNotify, nullptr, kAttachedNotifyCode);
#ifdef TESTPLUGIN_POSTS
    DestroyWindowAndClass();
#endif
  }
  return TRUE;
}

TESTPLUGIN_EXPORT ULONG LibVersion() {
#ifdef TESTPLUGIN_BAD_VERSION
  return HOST_SDK_VERSION == kSdkVersion2008 ? kSdkVersion2010 : kSdkVersion2008;
#else
  return HOST_SDK_VERSION;
#endif
}

TESTPLUGIN_EXPORT int LibInitialize() {
#ifdef TESTPLUGIN_INIT_FAILS
  return 0;
#else
  if (gNumClasses > 0) return 1;  // a second call finds the list filled
  gMtlBlockDesc.AddParam(kShininess, "shininess", TYPE_FLOAT, P_ANIMATABLE, 0)
      .Default(kShininessDefault)
      .Range(0.0f, 1.0f);
  gMtlDesc.AddParamBlockDesc(&gMtlBlockDesc);
  gClassList[gNumClasses++] = &gTargetDesc;
  gClassList[gNumClasses++] = &gMtlDesc;
#ifdef TESTPLUGIN_POSTS
  CreateAndPost();
#endif
  return 1;
#endif
}

TESTPLUGIN_EXPORT int LibNumberClasses() {
  return gNumClasses > 0 ? kNumClassesReported : 0;
}

TESTPLUGIN_CLASSDESC_EXPORT ClassDesc* LibClassDesc(int i) {
  return i >= 0 && i < gNumClasses ? gClassList[i] : nullptr;
}

TESTPLUGIN_EXPORT const char* LibDescription() {
  static char description[128];
  return LoadInto(description, kIdsLibDescription);
}
