/*
 * Tests the plug-in loader on the modules in the test plug-in folder: a load attaches the module,
 * reads its description from its string table and enters its class descriptors into a directory
 * shared with the host core, which then creates instances by super class and class id. A refused
 * file leaves the module list, the directory and the attach count as they were; a path loads once;
 * a later module adds only classes whose identity is new; unloading, explicit or by the loader's
 * destructor, removes classes and detaches. Folder loading takes regular ".dlt" files in name
 * order and gathers one error per failure.
 */
#include <gtest/gtest.h>

#include "host/app/HostCore.h"
#include "host/app/PluginLoader.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Notify.h"
#include "host/sdk/Version.h"
#include "host/win/Module.h"
#include "tests/host/app/plugin/TestPluginIds.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testplugin;

// Builds the path of a test module inside TEST_PLUGIN_DIR.
std::string TestModule(const char* fileName) {
  return std::string(TEST_PLUGIN_DIR) + "/" + fileName;
}

// Each attached test module holds one registration of this code.
int AttachedModules() {
  // Used as the count of attached test modules, so 0 after an unload or a refusal shows each
  // module was detached.
  return BroadcastNotification(kAttachedNotifyCode);
}

// Gives "(null)" for a missing descriptor or name, so comparisons and trace messages never
// dereference null.
std::string InternalName(ClassDesc* cd) {
  return cd && cd->InternalName() ? cd->InternalName() : "(null)";
}

// The directory is declared before core and loader because both are built from it and members are
// initialised in declaration order. TearDown unloads before the core interface is cleared, and the
// scratch folder's name holds the process id and test name so runs and tests never share one.
class PluginLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCOREInterface(&core);
    scratch = fs::temp_directory_path() / ("korvo3-loader-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(scratch);
  }
  void TearDown() override {
    loader.UnloadAll();
    SetCOREInterface(nullptr);
    fs::remove_all(scratch);
  }
  // Writes a plain text file under a module-like name, for the refusal cases.
  std::string WriteText(const char* fileName) {
    std::string path = (scratch / fileName).string();
    std::ofstream(path) << "plain text, no library\n";
    return path;
  }

  ClassDirectory directory;
  HostCore core{directory};
  PluginLoader loader{directory};
  fs::path scratch;
  std::string error;
};

TEST_F(PluginLoaderTest, ModuleLoadsAndItsClassesAreInTheDirectory) {
  ASSERT_TRUE(loader.Load(TestModule("testplugin.dlt"), &error)) << error;
  ASSERT_EQ(loader.NumModules(), 1);
  const PluginLoader::Module* m = loader.GetModule(0);
  EXPECT_EQ(m->path, TestModule("testplugin.dlt"));
  EXPECT_EQ(loader.GetModule(1), nullptr);
  ASSERT_NE(m->handle, nullptr);
  EXPECT_STREQ(GetModuleName(m->handle), "testplugin.dlt");
  EXPECT_EQ(AttachedModules(), 1) << "DllMain heard the process attach";

  // The module's string table is bound to the handle DllMain received, and the module finds its texts through it.
  char text[128] = {};
  ASSERT_GT(LoadStringA(m->handle, kIdsLibDescription, text, sizeof text), 0);
  EXPECT_EQ(m->description, text);
  EXPECT_EQ(m->description, "Korvo3 loader test module");

  ASSERT_EQ(m->classes.size(), 2u);
  EXPECT_EQ(InternalName(m->classes[0]), kTargetInternalName);
  EXPECT_EQ(InternalName(m->classes[1]), kMtlInternalName);
  EXPECT_EQ(directory.Count(), 2);
  EXPECT_EQ(directory.Find(REF_TARGET_CLASS_ID, kTargetClassID), m->classes[0]);
  EXPECT_EQ(directory.Find(MATERIAL_CLASS_ID, kMtlClassID), m->classes[1]);
  EXPECT_EQ(directory.FindByInternalName(kMtlInternalName), m->classes[1]);
  EXPECT_EQ(directory.Find(REF_TARGET_CLASS_ID, kMtlClassID), nullptr) << "identity is super class and class id";
  for (ClassDesc* cd : m->classes) EXPECT_EQ(cd->HInstance(), m->handle) << InternalName(cd);
  EXPECT_STREQ(m->classes[0]->ClassName(), "Test Target");
  EXPECT_STREQ(m->classes[1]->ClassName(), "Test Material");
  EXPECT_STREQ(m->classes[1]->Category(), "Test Plug-ins");
}

TEST_F(PluginLoaderTest, CoreCreatesInstancesOfModuleClasses) {
  ASSERT_TRUE(loader.Load(TestModule("testplugin.dlt"), &error)) << error;
  // The live count taken after loading lets the test show that deleting both instances brings it
  // back exactly.
  const int liveBefore = Animatable::LiveCount();

  auto* target = static_cast<ReferenceTarget*>(GetCOREInterface()->CreateInstance(REF_TARGET_CLASS_ID, kTargetClassID));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->ClassID(), kTargetClassID);

  auto* mtl = static_cast<Mtl*>(GetCOREInterface()->CreateInstance(MATERIAL_CLASS_ID, kMtlClassID));
  ASSERT_NE(mtl, nullptr);
  EXPECT_EQ(mtl->SuperClassID(), MATERIAL_CLASS_ID);
  IParamBlock2* pb = mtl->GetParamBlockByID(kMtlBlockID);
  ASSERT_NE(pb, nullptr) << "the block was made through the class descriptor at creation";
  EXPECT_EQ(pb->GetOwner(), mtl);
  EXPECT_EQ(mtl->GetReference(0), pb);
  EXPECT_EQ(pb->GetDesc()->cd, directory.Find(MATERIAL_CLASS_ID, kMtlClassID));
  EXPECT_FLOAT_EQ(pb->GetFloat(kShininess), kShininessDefault);

  // Instances must be gone before their module is unloaded.
  target->DeleteThis();
  mtl->DeleteThis();
  EXPECT_EQ(Animatable::LiveCount(), liveBefore);
}

TEST_F(PluginLoaderTest, RefusedModuleLeavesNothingBehindAndTheLoaderGoesOn) {
  // The bad-version module is built for whichever of the 2008 and 2010 versions this host is not,
  // so the expected message names that version and the host's, each as eight hex digits.
  char versions[96];
  std::snprintf(versions, sizeof versions, "built for SDK version 0x%08X, this host loads 0x%08X",
                static_cast<unsigned>(HOST_SDK_VERSION == kSdkVersion2008 ? kSdkVersion2010 : kSdkVersion2008),
                static_cast<unsigned>(HOST_SDK_VERSION));
  struct Case {
    std::string path;
    std::string reason;
  };
  // The scratch folder itself is one path; each reason is checked only as a prefix through rfind
  // at 0, since the text after "not a loadable library: " varies.
  const Case cases[] = {
      {TestModule("nosuch.dlt"), "no such file"},
      {WriteText("notalib.dlt"), "not a loadable library: "},
      {scratch.string(), "not a loadable library: "},
      {TestModule("testplugin_noexport.dlt"), "missing export LibClassDesc"},
      {TestModule("testplugin_badversion.dlt"), versions},
      {TestModule("testplugin_initfail.dlt"), "LibInitialize failed"},
  };
  // After each refusal a good module must load and is unloaded again, showing the loader goes on
  // working and that every case starts empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    error.clear();
    EXPECT_FALSE(loader.Load(c.path, &error));
    EXPECT_EQ(error.rfind(c.path + ": " + c.reason, 0), 0u) << error;
    EXPECT_EQ(loader.NumModules(), 0);
    EXPECT_EQ(directory.Count(), 0);
    EXPECT_EQ(AttachedModules(), 0) << "a module that attached was detached again";

    ASSERT_TRUE(loader.Load(TestModule("testplugin.dlt"), &error)) << error;
    EXPECT_EQ(directory.Count(), 2);
    loader.UnloadAll();
  }
  // A null error pointer is accepted.
  EXPECT_FALSE(loader.Load(TestModule("nosuch.dlt"), nullptr)) << "the error text is optional";
}

// A second load of the same path fails with "already loaded" and doubles neither the module, its
// classes nor its attach.
TEST_F(PluginLoaderTest, ModuleIsLoadedOnlyOnce) {
  ASSERT_TRUE(loader.Load(TestModule("testplugin.dlt"), &error)) << error;
  EXPECT_FALSE(loader.Load(TestModule("testplugin.dlt"), &error));
  EXPECT_EQ(error, TestModule("testplugin.dlt") + ": already loaded");
  EXPECT_EQ(loader.NumModules(), 1);
  EXPECT_EQ(directory.Count(), 2);
  EXPECT_EQ(AttachedModules(), 1);
}

// The second module's reference target has the first module's identity and is skipped, and its
// null third entry is passed over, so one class is added, three in all, and the target still
// belongs to the first handle.
TEST_F(PluginLoaderTest, SecondModuleAddsOnlyClassesWithNewIdentities) {
  ASSERT_TRUE(loader.Load(TestModule("testplugin.dlt"), &error)) << error;
  ASSERT_TRUE(loader.Load(TestModule("testplugin_more.dlt"), &error)) << error;
  ASSERT_EQ(loader.NumModules(), 2);
  const PluginLoader::Module* first = loader.GetModule(0);
  const PluginLoader::Module* more = loader.GetModule(1);
  EXPECT_NE(more->handle, first->handle);
  EXPECT_EQ(more->description, "Korvo3 loader test module (more)");
  // Its reference target's identity is taken and its null third entry is passed over.
  ASSERT_EQ(more->classes.size(), 1u);
  EXPECT_EQ(InternalName(more->classes[0]), kMoreMtlInternalName);
  EXPECT_EQ(directory.Count(), 3);
  EXPECT_EQ(directory.Find(REF_TARGET_CLASS_ID, kTargetClassID)->HInstance(), first->handle);
  EXPECT_STREQ(directory.FindByInternalName(kMoreMtlInternalName)->ClassName(), "Test More Material");
  EXPECT_EQ(AttachedModules(), 2);
}

// Once a module is unloaded, its handle no longer yields a name.
TEST_F(PluginLoaderTest, UnloadingTakesTheClassesOutAndDetaches) {
  HINSTANCE handle = nullptr;
  {
    PluginLoader scoped(directory);
    ASSERT_TRUE(scoped.Load(TestModule("testplugin.dlt"), &error)) << error;
    handle = scoped.GetModule(0)->handle;
  }
  EXPECT_EQ(directory.Count(), 0) << "the loader's destructor unloads";
  EXPECT_EQ(GetModuleName(handle), nullptr);
  EXPECT_EQ(AttachedModules(), 0);

  ASSERT_TRUE(loader.Load(TestModule("testplugin.dlt"), &error)) << error;
  ASSERT_TRUE(loader.Load(TestModule("testplugin_more.dlt"), &error)) << error;
  std::vector<HINSTANCE> handles = {loader.GetModule(0)->handle, loader.GetModule(1)->handle};
  loader.UnloadAll();
  EXPECT_EQ(loader.NumModules(), 0);
  EXPECT_EQ(directory.Count(), 0);
  EXPECT_EQ(directory.FindByInternalName(kMtlInternalName), nullptr);
  EXPECT_EQ(directory.FindByInternalName(kMoreMtlInternalName), nullptr);
  EXPECT_EQ(AttachedModules(), 0);
  for (HINSTANCE h : handles) EXPECT_EQ(GetModuleName(h), nullptr);

  ASSERT_TRUE(loader.Load(TestModule("testplugin.dlt"), &error)) << "a module loads again: " << error;
  EXPECT_STREQ(directory.FindByInternalName(kMtlInternalName)->ClassName(), "Test Material");
}

// LoadFolder returns the number of modules loaded; the two good ones load and the three bad ones
// are reported in name order: badversion, initfail, noexport.
TEST_F(PluginLoaderTest, FolderLoadsGoodModulesInNameOrderAndReportsTheRest) {
  std::vector<std::string> errors;
  EXPECT_EQ(loader.LoadFolder(TEST_PLUGIN_DIR, &errors), 2);
  ASSERT_EQ(loader.NumModules(), 2);
  EXPECT_EQ(loader.GetModule(0)->path, TestModule("testplugin.dlt"));
  EXPECT_EQ(loader.GetModule(1)->path, TestModule("testplugin_more.dlt"));
  EXPECT_EQ(directory.Count(), 3);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind(TestModule("testplugin_badversion.dlt") + ": built for SDK version", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], TestModule("testplugin_initfail.dlt") + ": LibInitialize failed");
  EXPECT_EQ(errors[2], TestModule("testplugin_noexport.dlt") + ": missing export LibClassDesc");

  // Only regular "*.dlt" files are modules.
  WriteText("notalib.dlt");
  WriteText("readme.txt");
  fs::create_directory(scratch / "folder.dlt");
  errors.clear();
  EXPECT_EQ(loader.LoadFolder(scratch.string(), &errors), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("notalib.dlt: not a loadable library: "), std::string::npos) << errors[0];

  errors.clear();
  // A missing folder gives a single error and loads nothing, and the two modules loaded earlier
  // stay loaded.
  const std::string missing = (scratch / "missing").string();
  EXPECT_EQ(loader.LoadFolder(missing, &errors), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(missing + ": cannot read folder", 0), 0u) << errors[0];
  EXPECT_EQ(loader.NumModules(), 2);
}

}  // namespace
