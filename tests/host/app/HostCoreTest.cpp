/*
 * Checks HostCore over an empty class directory. Installing a core makes it what GetCOREInterface
 * and GetCOREInterface7 return, and each core owns a top-level main window that goes with it. The
 * tests also cover time-change callbacks, node lookup by name, creation through the directory, the
 * host's settings and forgetting a deleted edit object. PlainMtl and PlainMtlDesc give the
 * directory one material class to create, and RecordingTimeCallback keeps every time it is told.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/app/HostCore.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"
#include "host/win/Window.h"

namespace {

// Its class id must equal the one PlainMtlDesc reports, since the test checks the made instance
// against the id it asked for.
class PlainMtl : public Mtl {
 public:
  Class_ID ClassID() override { return Class_ID(0x10, 0x20); }
};

// Reports the material super class and PlainMtl's class id, so CreateInstance(MATERIAL_CLASS_ID,
// ...) yields a PlainMtl and the same id under another super class yields null.
class PlainMtlDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return new PlainMtl; }
  const char* ClassName() override { return "Plain"; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x10, 0x20); }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "PlainMtl"; }
};

class RecordingTimeCallback : public TimeChangeCallback {
 public:
  // Appends each time it is told, so a duplicate call or a missed call shows up in the vector.
  void TimeChanged(TimeValue t) override { times.push_back(t); }
  std::vector<TimeValue> times;
};

class HostCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCOREInterface(&core); }
  // Uninstalled because core dies with the fixture, and GetCOREInterface would otherwise still
  // return it.
  void TearDown() override { SetCOREInterface(nullptr); }
  ClassDirectory directory;
  HostCore core{directory};
};

TEST_F(HostCoreTest, InstalledCoreIsWhatPluginsReach) {
  EXPECT_EQ(GetCOREInterface(), &core);
  EXPECT_EQ(GetCOREInterface7(), &core);
}

// No fixture here: cores are built and destroyed inside the test so their windows can be watched.
TEST(HostCoreMainWindowTest, MainWindowLivesWithTheCore) {
  ClassDirectory directory;
  HWND main;
  {
    HostCore core(directory);
    main = core.GetMAXHWnd();
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(GetParent(main), nullptr);
    HostCore second(directory);
    EXPECT_TRUE(IsWindow(second.GetMAXHWnd())) << "the class is registered once per process";
    EXPECT_NE(second.GetMAXHWnd(), main);
  }
  EXPECT_FALSE(IsWindow(main)) << "destroyed at shutdown";

  HostCore core(directory);
  // The popup is owned by the main window, and destroying an owner destroys the windows it owns.
  // The core then goes out of scope with its window already gone.
  HWND popup = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP, 0, 0, 0, 0, core.GetMAXHWnd(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindow(popup));
  EXPECT_TRUE(DestroyWindow(core.GetMAXHWnd())) << "a test may take the main window away early";
  EXPECT_FALSE(IsWindow(popup)) << "windows it owned went with it";
}

TEST_F(HostCoreTest, TimeChangeCallbacksFireOnSetTime) {
  RecordingTimeCallback a, b;
  // a is registered twice yet told once per change. Repeating 160 is silent, and after b is
  // removed only a hears 320, so a records {160, 320} and b records {160}.
  core.RegisterTimeChangeCallback(&a);
  core.RegisterTimeChangeCallback(&a);  // once only
  core.RegisterTimeChangeCallback(&b);
  core.SetTime(160);
  core.SetTime(160);  // no change: not told
  core.UnRegisterTimeChangeCallback(&b);
  core.SetTime(320);
  EXPECT_EQ(core.GetTime(), 320);
  EXPECT_EQ(a.times, (std::vector<TimeValue>{160, 320}));
  EXPECT_EQ(b.times, (std::vector<TimeValue>{160}));
}

TEST_F(HostCoreTest, NodesAreFoundByNameInTheSceneTree) {
  INode* root = core.GetRootNode();
  ASSERT_NE(root, nullptr);
  auto* box = new INode;
  box->SetName("Box01");
  auto* child = new INode;
  child->SetName("Sphere01");
  root->AttachChild(box);
  box->AttachChild(child);
  // Lookup walks the whole tree, so Sphere01 is found under Box01.
  EXPECT_EQ(core.GetINodeByName("Box01"), box);
  EXPECT_EQ(core.GetINodeByName("sphere01"), child) << "names compare without case";
  EXPECT_EQ(core.GetINodeByName("Cone01"), nullptr);
  EXPECT_EQ(core.GetINodeByName(nullptr), nullptr);
  EXPECT_EQ(core.GetINodeByName("Scene Root"), nullptr) << "the root is no scene node";
  EXPECT_FALSE(child->AttachChild(box)) << "a node cannot become its own descendant";
  // The refused attach leaves the tree as it was, with box as the root's only child.
  EXPECT_EQ(root->GetChildNode(1), nullptr);
}

TEST_F(HostCoreTest, CreateInstanceGoesThroughTheClassDirectory) {
  PlainMtlDesc desc;
  ASSERT_TRUE(directory.Register(&desc));
  EXPECT_FALSE(directory.Register(&desc)) << "one descriptor per identity";
  EXPECT_EQ(directory.FindByInternalName("PlainMtl"), &desc);
  auto* m = static_cast<Mtl*>(core.CreateInstance(MATERIAL_CLASS_ID, Class_ID(0x10, 0x20)));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->ClassID() == Class_ID(0x10, 0x20));
  // The same class id under the texmap super class finds no descriptor.
  EXPECT_EQ(core.CreateInstance(TEXMAP_CLASS_ID, Class_ID(0x10, 0x20)), nullptr);
  // The first material named this way gets number 1.
  core.AssignNewName(m);
  EXPECT_STREQ(m->GetName(), "Material #1");
  // m was never added to a scene, so it is deleted here.
  m->DeleteThis();
}

TEST_F(HostCoreTest, StateQueriesAnswerTheHostsSettings) {
  Interface* ip = GetCOREInterface();
  EXPECT_FALSE(ip->GetQuietMode());
  core.SetQuietMode(true);
  EXPECT_TRUE(ip->GetQuietMode());

  // Each disable needs its own enable, so after two disables and one enable the state is still
  // off.
  ip->DisableAccelerators();
  ip->DisableAccelerators();
  ip->EnableAccelerators();
  EXPECT_FALSE(ip->GetAcceleratorState()) << "calls nest";
  ip->EnableAccelerators();
  EXPECT_TRUE(ip->GetAcceleratorState());

  Interval valid = FOREVER;
  // Defaults checked here: ambient black, light tint white and render effects on.
  EXPECT_EQ(ip->GetAmbient(0, valid), Color(0, 0, 0));
  core.SetAmbient(Color(0.2f, 0.3f, 0.4f));
  EXPECT_EQ(ip->GetAmbient(0, valid), Color(0.2f, 0.3f, 0.4f));
  EXPECT_EQ(ip->GetLightTint(0, valid), Color(1, 1, 1));

  EXPECT_FALSE(ip->CheckForRenderAbort());
  // An abort stays raised until ClearRenderAbort lowers it.
  ip->AbortRender();
  EXPECT_TRUE(ip->CheckForRenderAbort());
  core.ClearRenderAbort();
  EXPECT_FALSE(ip->CheckForRenderAbort());
  EXPECT_TRUE(ip->GetRendUseEffects());
  EXPECT_EQ(GetCOREInterface7()->GetRenderBitmap(), nullptr) << "no render in progress";

  ip->SetCommandPanelTaskMode(1);
  EXPECT_EQ(ip->GetCommandPanelTaskMode(), 1);
}

TEST_F(HostCoreTest, EditObjectIsForgottenWhenDeleted) {
  auto* m = new PlainMtl;
  GetCOREInterface7()->SetCurEditObject(m);
  EXPECT_EQ(GetCOREInterface7()->GetCurEditObject(), m);
  // Deleting the object makes the core drop its edit object, so GetCurEditObject answers null
  // rather than a deleted pointer.
  delete m;
  EXPECT_EQ(GetCOREInterface7()->GetCurEditObject(), nullptr);
}

}  // namespace
