// The class list as the host sees it after the library attached and registered: every descriptor's identity,
// its parameter-block and scripting bindings, and that the host can create every class.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/LibMain.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlShader.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Interface.h"
#include "tests/core/TestEnvironment.h"

namespace {

// The expected answers of one class descriptor, compared field by field with IsPublic, ClassName,
// SuperClassID, ClassID, Category and InternalName in the first test.
struct Identity {
  int isPublic;
  const char* displayName;
  SClass_ID superId;
  Class_ID classId;
  const char* category;
  const char* internalName;
};

// The registered classes in LibClassDesc order, then the internal shader (not registered).
const Identity kIdentities[] = {
    {1, "Korvo 3 Material", 0xC00, Class_ID(0x20101757, 0x081454DE), "", "Korvo3_Material"},
    {0, "Advanced Settings", 0xC00, Class_ID(0x20101757, 0x08140140), "", "Korvo3_MaterialEx"},
    {0, "Line Functions", 0xC00, Class_ID(0x20102057, 0x08140140), "", "Korvo3_MaterialLine"},
    {0, "Zone", 0x200, Class_ID(0x20101757, 0x08140210), "", "Korvo3_Zone"},
    {1, "Korvo 3 Stroke", 0xC10, Class_ID(0x20101757, 0x081401A0), "", "Korvo3_Stroke"},
    {1, "Korvo 3 Reflection/Refraction", 0xC10, Class_ID(0x20101757, 0x081401A5), "", "Korvo3_RefMap"},
    {1, "Korvo 3 Line", 0x1090, Class_ID(0x20101757, 0x0814032E), "", "Korvo3_Line"},
    {0, "Korvo 3 Lineset", 0x200, Class_ID(0x20101757, 0x081403F9), "", "Korvo3_LineSet"},
    {0, "Brush Settings", 0xC10, Class_ID(0x20101757, 0x081401FD), "", "Korvo3_Brush"},
    {0, "Brush DETAILS", 0xC10, Class_ID(0x20101757, 0x081401FF), "", "Korvo3_BrushDetail"},
    {1, "Korvo 3 File Output", 0x1090, Class_ID(0x16853937, 0x75441E21), "", "Korvo3_Fileout"},
    {0, "ZqPolygonCtrl", 0x200, Class_ID(0x54022257, 0x081402BE), "", "ZqPolygonCtrl"},
    {1, "Korvo 3 Normal Copy", 0x810, Class_ID(0x064F0B1E, 0x4B5729AB), "", "Korvo3_NormalCopyModifier"},
    {1, "Korvo 3 Perspective Deform", 0x810, Class_ID(0x16AF093B, 0x114E2CDC), "", "Korvo3_PerspectiveCameraModifier"},
    {0, "Korvo 3 Perspective Deform Switch Point", 0x200, Class_ID(0x27943E50, 0x16775D1F), "",
     "Korvo3_PerspectiveSWPoint"},
    {1, "Korvo 3 Perspective Deform\xEF\xBC\x88Obj\xEF\xBC\x89", 0x820, Class_ID(0x7D1805B3, 0x648D51EA), "",
     "Korvo3_PerspectiveObjectModifier"},
    {1, "Korvo 3 Material", 0x1150, Class_ID(0x0BFF63FD, 0x76F52825), "", "Korvo3_MtlRenderElement"},
    {1, "Korvo 3 Line", 0x1150, Class_ID(0x1866364B, 0x024D04E2), "", "Korvo3_LineRenderElement"},
    {1, "Line Merge", 0x50, Class_ID(0x452E0449, 0x68E236CA), "Korvo 3", "Korvo3_HelperLineMerge"},
    {0, "Kvo3MtlShader", 0x10B0, Class_ID(0x54022257, 0x0814EB92), "", "Kvo3MtlShader"},
};

// Parameter blocks (id, name) per registered class, in binding order.
struct Block {
  BlockID id;
  const char* name;
};
// The first 19 rows of kIdentities index this list the same way; the shader has no row and is
// checked on its own. The row sizes add up to 36, and leaving out index 11's one block gives the
// 35 that the binding test counts. The empty last row is the line-merge helper, which binds no
// block.
const std::vector<std::vector<Block>> kBlocks = {
    {{0, "basic"}, {1, "grad"}, {2, "version"}},
    {{0, "basic"}},
    {{0, "basic"}},
    {{0, "basic"}},
    {{0, "coord_ext"}, {1, "basic"}, {2, "damp_size"}, {3, "damp_alpha"}, {4, "color_mod"}},
    {{0, "basic"}, {1, "color_mod"}},
    {{0, "main"}},
    {{0, "basic"}, {1, "dampRoll"}, {2, "edgeVisible"}, {3, "edgeInvisible"}, {4, "dampVisible"}, {5, "dampInvisible"}},
    {{0, "basic"}},
    {{0, "basic"}, {1, "stroke"}, {2, "noise"}, {3, "dampSize"}, {4, "dampAlpha"}, {5, "colorMod"}},
    {{0, "korvo3_fileout"}, {1, "korvo3_fileout_line"}},
    {{0, "main"}},  // bound by the polygon's own statics, not by registration
    {{0, "basic"}},
    {{0, "basic"}},
    {{0, "basic"}},
    {{0, "basic"}},
    {{0, "Korvo3 Material render element parameters"}},
    {{0, "Korvo3 Line render element parameters"}},
    {},
};

// The internal shader is not among LibClassDesc's 19 entries, so the tests reach its descriptor
// directly.
ClassDesc* ShaderDesc() {
  return theKvo3MtlShaderDesc.get();
}

TEST(ClassRegistration, ListsTheNineteenClassesWithTheirIdentities) {
  // The count is asserted first, so the loop below never asks LibClassDesc for an index it lacks.
  ASSERT_EQ(LibNumberClasses(), 19);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const Identity& want = kIdentities[i];
    // The loop runs to 20 so that index 19 takes the shader from ShaderDesc and compares it with
    // the last kIdentities row.
    ClassDesc* cd = i < 19 ? LibClassDesc(i) : ShaderDesc();
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->IsPublic(), want.isPublic);
    ASSERT_NE(cd->ClassName(), nullptr);
    EXPECT_STREQ(cd->ClassName(), want.displayName);
    EXPECT_EQ(cd->SuperClassID(), want.superId);
    EXPECT_TRUE(cd->ClassID() == want.classId) << std::hex << cd->ClassID().PartA() << ", " << cd->ClassID().PartB();
    EXPECT_STREQ(cd->Category(), want.category);
    EXPECT_STREQ(cd->InternalName(), want.internalName);
    // The shader too reports the module handle under which the test environment registered the
    // resource table.
    EXPECT_EQ(cd->HInstance(), TestLibInstance());
  }
  // Indices just outside 0 to 18, on either side, must give null rather than a descriptor.
  EXPECT_EQ(LibClassDesc(-1), nullptr);
  EXPECT_EQ(LibClassDesc(19), nullptr);
}

// Calling LibInitialize again after the environment's first call must return 1 and keep the same
// 19 descriptor pointers in the same order.
TEST(ClassRegistration, SecondInitialisationChangesNothing) {
  std::vector<ClassDesc*> before;
  for (int i = 0; i < LibNumberClasses(); ++i) before.push_back(LibClassDesc(i));
  EXPECT_EQ(LibInitialize(), 1);
  ASSERT_EQ(LibNumberClasses(), 19);
  for (int i = 0; i < 19; ++i) EXPECT_EQ(LibClassDesc(i), before[static_cast<size_t>(i)]);
  // Block descriptors were not bound a second time.
  EXPECT_EQ(static_cast<ClassDesc2*>(LibClassDesc(0))->NumParamBlockDescs(), 3);
}

// Checks each class's blocks by position, id, name and owning descriptor against kBlocks. It then
// counts the scripting interfaces over all classes and finds each published one by id and by name.
TEST(ClassRegistration, BindsThirtyFiveBlocksAndFourScriptingInterfaces) {
  int registered = 0;
  for (int i = 0; i < 19; ++i) {
    SCOPED_TRACE(i);
    auto* cd = static_cast<ClassDesc2*>(LibClassDesc(i));
    const std::vector<Block>& want = kBlocks[static_cast<size_t>(i)];
    ASSERT_EQ(cd->NumParamBlockDescs(), static_cast<int>(want.size()));
    for (int b = 0; b < cd->NumParamBlockDescs(); ++b) {
      ParamBlockDesc2* pbd = cd->GetParamBlockDesc(b);
      EXPECT_EQ(pbd->ID, want[static_cast<size_t>(b)].id);
      EXPECT_STREQ(pbd->intName, want[static_cast<size_t>(b)].name);
      EXPECT_EQ(pbd->cd, cd);
    }
    // Index 11 is skipped because the polygon binds its block through its own statics; that takes
    // the 36 listed blocks down to 35.
    if (i != 11) registered += cd->NumParamBlockDescs();
  }
  EXPECT_EQ(registered, 35);

  auto* shader = static_cast<ClassDesc2*>(ShaderDesc());
  ASSERT_EQ(shader->NumParamBlockDescs(), 1);
  EXPECT_STREQ(shader->GetParamBlockDesc(0)->intName, "shaderParameters");

  struct Published {
    int classIndex;
    Interface_ID id;
    const char* name;
    bool mixin;  // on the objects; else the class's own (the line-merge helper's answers to merge questions)
  };
  const Published published[] = {
      {0, Interface_ID(0x6E686977, 0x6CA31003), "Kvo3Mtl", true},
      {3, Interface_ID(0x75A156A0, 0x19017A72), "Kvo3Zone", true},
      {6, Interface_ID(0x0AC64497, 0x35366896), "Kvo3Line", true},
      {18, Interface_ID(0x452E044A, 0x68E236CB), "LineMerge", false},
  };
  int interfaces = 0;
  // Summing over all 19 classes makes a fifth interface on any class fail this check, even if the
  // four listed below are found.
  for (int i = 0; i < 19; ++i) interfaces += LibClassDesc(i)->NumInterfaces();
  EXPECT_EQ(interfaces, 4);
  for (const Published& p : published) {
    SCOPED_TRACE(p.name);
    FPInterface* fpi = LibClassDesc(p.classIndex)->GetInterface(p.id);
    ASSERT_NE(fpi, nullptr);
    // A lookup by name must return the very pointer found by id.
    EXPECT_EQ(fpi, LibClassDesc(p.classIndex)->GetInterface(p.name));
    // The line-merge helper's interface belongs to the class itself; the other three are mixins on
    // the objects.
    EXPECT_EQ((fpi->GetDesc()->flags & FP_MIXIN) != 0, p.mixin);
  }
}

TEST(ClassRegistration, HostCreatesEveryClassWithItsBlocks) {
  for (int i = 0; i < 19; ++i) {
    SCOPED_TRACE(i);
    ClassDesc* cd = LibClassDesc(i);
    // Creates the object through the host's CreateInstance by super-class and class id, as a scene
    // would, rather than calling the descriptor directly.
    auto* object = static_cast<ReferenceTarget*>(GetCOREInterface()->CreateInstance(cd->SuperClassID(), cd->ClassID()));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->SuperClassID(), cd->SuperClassID());
    EXPECT_TRUE(object->ClassID() == cd->ClassID());
    CStr name;
    object->GetClassName(name);
    // The toon material names its class "Korvo 3" wherever the host shows an object's class.
    EXPECT_STREQ(name, i == 0 ? "Korvo 3" : kIdentities[i].displayName);
    const std::vector<Block>& want = kBlocks[static_cast<size_t>(i)];
    ASSERT_EQ(object->NumParamBlocks(), static_cast<int>(want.size()));
    for (const Block& b : want) {
      IParamBlock2* pb = object->GetParamBlockByID(b.id);
      ASSERT_NE(pb, nullptr) << b.name;
      // Each block must use the descriptor its class bound for that id, and the new object must
      // own it.
      EXPECT_EQ(pb->GetDesc(), static_cast<ClassDesc2*>(cd)->GetParamBlockDescByID(b.id));
      EXPECT_EQ(pb->GetOwner(), object);
    }
    object->DeleteMe();
  }
}

// Saves one object of each class into memory and loads them back through the same class directory.
// Each loaded block must be a new instance that shares its saved counterpart's descriptor.
TEST(ClassRegistration, EveryClassSurvivesTheHostsSceneFile) {
  std::vector<ReferenceTarget*> objects;
  for (int i = 0; i < 19; ++i) {
    ClassDesc* cd = LibClassDesc(i);
    // FALSE asks for a fresh object, not one about to be filled by a load, so each object has its
    // defaults to save.
    objects.push_back(static_cast<ReferenceTarget*>(cd->Create(FALSE)));
  }
  MemorySink sink;
  std::string error;
  ASSERT_TRUE(SaveSceneFile(objects, TestClassDirectory(), sink, &error)) << error;
  MemorySource source(sink.Bytes());
  std::vector<ReferenceTarget*> loaded;
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &loaded, &error)) << error;
  ASSERT_EQ(loaded.size(), objects.size());
  for (size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(loaded[i]->ClassID() == objects[i]->ClassID());
    ASSERT_EQ(loaded[i]->NumParamBlocks(), objects[i]->NumParamBlocks());
    for (int b = 0; b < loaded[i]->NumParamBlocks(); ++b) {
      IParamBlock2* pb = loaded[i]->GetParamBlock(b);
      ASSERT_NE(pb, nullptr);
      // A loaded block must not be the saved object's block, which shows the load built a new one.
      EXPECT_NE(pb, objects[i]->GetParamBlock(b));
      EXPECT_EQ(pb->GetDesc(), objects[i]->GetParamBlock(b)->GetDesc());
    }
  }
  for (ReferenceTarget* o : objects) o->DeleteMe();
  for (ReferenceTarget* o : loaded) o->DeleteMe();
}

TEST(ClassRegistration, OnlyAMaterialNotBeingLoadedRunsItsReset) {
  // Loading: the scene file fills the material, so it builds nothing of its own.
  auto* loading = static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(LibClassDesc(0)->Create(TRUE)));
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->getZoneNum(), 0);
  EXPECT_EQ(loading->GetSubMtl(0), nullptr);
  // FALSE runs the reset, so the fresh material has at least one zone and a first sub-material.
  auto* fresh = static_cast<Kvo3Mtl*>(static_cast<ReferenceTarget*>(LibClassDesc(0)->Create(FALSE)));
  ASSERT_NE(fresh, nullptr);
  EXPECT_GT(fresh->getZoneNum(), 0);
  EXPECT_NE(fresh->GetSubMtl(0), nullptr);
  loading->DeleteMe();
  fresh->DeleteMe();
}

// A class whose constructor fails, to show what the host gets back.
class Unbuildable : public ReferenceTarget {
 public:
  Unbuildable() { throw std::runtime_error("cannot build"); }
};
constexpr Kvo3ClassIdentity kUnbuildableIdentity{
    0, 0, "Unbuildable", REF_TARGET_CLASS_ID, Class_ID(0x1, 0x2), "", "Unbuildable"};
class UnbuildableDesc final : public Kvo3ClassDescFor<Unbuildable, kUnbuildableIdentity> {};

TEST(ClassRegistration, FailedConstructionGivesNullNotAnException) {
  UnbuildableDesc desc;
  // made starts non-null, so reading null afterwards shows Create returned null rather than
  // leaving the value unassigned.
  void* made = reinterpret_cast<void*>(1);
  EXPECT_NO_THROW(made = desc.Create(FALSE));
  EXPECT_EQ(made, nullptr);
}

// LibDescription and ClassName hand back the same buffer, so a name fetched later overwrites the
// text behind a pointer taken earlier. After ClassName(1), the description pointer reads "Advanced
// Settings".
TEST(ClassRegistration, DisplayNamesShareTheStringBuffer) {
  const char* description = LibDescription();
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(description, "Korvo 3 (VELTRA)");
  const char* name = LibClassDesc(1)->ClassName();
  EXPECT_EQ(name, description);
  EXPECT_STREQ(description, "Advanced Settings");
  // A literal name does not touch the buffer.
  EXPECT_STREQ(LibClassDesc(11)->ClassName(), "ZqPolygonCtrl");
  EXPECT_STREQ(description, "Advanced Settings");
}

// The expected version is chosen at compile time from HOST_SDK_RELEASE; any release other than the
// two named takes the last branch.
TEST(ClassRegistration, VersionOfTheHostRelease) {
#if HOST_SDK_RELEASE == 2010
  EXPECT_EQ(LibVersion(), 0x2EE02100u);
#elif HOST_SDK_RELEASE == 2009
  EXPECT_EQ(LibVersion(), 0x2AF81900u);
#else
  EXPECT_EQ(LibVersion(), 0x23281500u);
#endif
}

}  // namespace
