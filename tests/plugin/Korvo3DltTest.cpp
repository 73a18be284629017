// Korvo3.dlt loaded the way the host loads it, each case in a fresh child process so that it meets the library
// exactly as a newly started host does: no entry point run, nothing registered.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/app/ClassDirectory.h"
#include "host/app/HostCore.h"
#include "host/sdk/ClassDesc2.h"
#include "host/win/Module.h"
#include "tests/ChildChecks.h"

namespace {

struct Library {
  void* handle = nullptr;
  HINSTANCE instance = nullptr;
  BOOL (*DllMain)(HINSTANCE, DWORD, LPVOID) = nullptr;
  const char* (*LibDescription)() = nullptr;
  int (*LibNumberClasses)() = nullptr;
  ClassDesc* (*LibClassDesc)(int) = nullptr;
  ULONG (*LibVersion)() = nullptr;
  int (*LibInitialize)() = nullptr;

  // Opens the library (its statics are built now) and finds the exports; the entry point has not run.
  bool Open() {
    handle = dlopen(KORVO3_DLT, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto* resources = static_cast<const ModuleResources*>(dlsym(handle, kModuleResourcesSymbol));
    instance = RegisterModule("Korvo3.dlt", resources);
    Find(DllMain, "DllMain");
    Find(LibDescription, "LibDescription");
    Find(LibNumberClasses, "LibNumberClasses");
    Find(LibClassDesc, "LibClassDesc");
    Find(LibVersion, "LibVersion");
    Find(LibInitialize, "LibInitialize");
    return resources && DllMain && LibDescription && LibNumberClasses && LibClassDesc && LibVersion && LibInitialize;
  }
  void Close() {
    if (handle) dlclose(handle);
    UnregisterModule(instance);
  }
  template <class F>
  void Find(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(handle, name));
  }
};

// Runs body against a freshly loaded library in a child process, with the host's core installed first.
template <class Body>
void InFreshHost(Body body) {
  EXPECT_EXIT(
      {
        ChildChecks checks;
        char folder[] = "/tmp/korvo3-dlt-XXXXXX";
        setenv("KORVO3_COMMON_DOCUMENTS", mkdtemp(folder), 1);
        ClassDirectory directory;
        HostCore core(directory);
        SetCOREInterface(&core);
        Library lib;
        if (!lib.Open()) {
          fprintf(stderr, "cannot load %s: %s\n", KORVO3_DLT, dlerror());
          std::exit(2);
        }
        body(lib);
        lib.Close();
        SetCOREInterface(nullptr);
        std::exit(checks.Report());
      },
      testing::ExitedWithCode(0), "");
}

TEST(Korvo3DltDeathTest, NothingIsRegisteredBeforeInitialisation) {
  InFreshHost([](Library& lib) {
    EXPECT_EQ(lib.LibDescription(), nullptr);  // no module handle yet
    lib.DllMain(lib.instance, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_TRUE(ThreadLibraryCallsDisabled(lib.instance));
    EXPECT_STREQ(lib.LibDescription(), "Korvo 3 (VELTRA)");
    EXPECT_EQ(lib.LibNumberClasses(), 0);
    EXPECT_EQ(lib.LibClassDesc(0), nullptr);
    EXPECT_EQ(lib.LibClassDesc(-1), nullptr);
  });
}

TEST(Korvo3DltDeathTest, InitialisationRegistersNineteenClassesOnce) {
  InFreshHost([](Library& lib) {
    lib.DllMain(lib.instance, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(lib.LibInitialize(), 1);
    ASSERT_EQ(lib.LibNumberClasses(), 19);
    EXPECT_STREQ(lib.LibClassDesc(0)->InternalName(), "Korvo3_Material");
    EXPECT_STREQ(lib.LibClassDesc(11)->InternalName(), "ZqPolygonCtrl");
    EXPECT_STREQ(lib.LibClassDesc(18)->InternalName(), "Korvo3_HelperLineMerge");
    EXPECT_EQ(lib.LibClassDesc(-1), nullptr);
    EXPECT_EQ(lib.LibClassDesc(19), nullptr);
    EXPECT_EQ(lib.LibClassDesc(0)->HInstance(), lib.instance);

    ClassDesc* first = lib.LibClassDesc(0);
    EXPECT_EQ(lib.LibInitialize(), 1);
    EXPECT_EQ(lib.LibNumberClasses(), 19);
    EXPECT_EQ(lib.LibClassDesc(0), first);
    EXPECT_EQ(static_cast<ClassDesc2*>(first)->NumParamBlockDescs(), 3);
  });
}

TEST(Korvo3DltDeathTest, DisplayNamesNeedTheModuleHandle) {
  InFreshHost([](Library& lib) {
    // A host that registers before running the entry point gets no string-table names, only literal ones.
    lib.LibInitialize();
    EXPECT_EQ(lib.LibClassDesc(0)->ClassName(), nullptr);
    EXPECT_STREQ(lib.LibClassDesc(11)->ClassName(), "ZqPolygonCtrl");
    lib.DllMain(lib.instance, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_STREQ(lib.LibClassDesc(0)->ClassName(), "Korvo 3 Material");
  });
}

TEST(Korvo3DltDeathTest, ReportsTheSdkVersionItWasBuiltFor) {
  InFreshHost([](Library& lib) {
#if HOST_SDK_RELEASE == 2010
    EXPECT_EQ(lib.LibVersion(), 0x2EE02100u);
#elif HOST_SDK_RELEASE == 2009
    EXPECT_EQ(lib.LibVersion(), 0x2AF81900u);
#else
    EXPECT_EQ(lib.LibVersion(), 0x23281500u);
#endif
  });
}

}  // namespace
