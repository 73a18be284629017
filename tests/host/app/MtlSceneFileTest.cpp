// Materials in the host's scene file: nodes with materials, the standard multi-material with its ids and shared
// sub-materials, the standard material with its block and maps, and the node's G-buffer id and group flags.
#include <gtest/gtest.h>

#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/app/Scene.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/StdMat.h"
#include "tests/host/sdk/ShadeFixtures.h"

namespace {

// EXPECT rather than ASSERT is used because gtest's ASSERT macros need a void function. On failure
// this still returns the sink's bytes.
std::vector<std::uint8_t> SaveBytes(Scene& s) {
  MemorySink sink;
  std::string error;
  EXPECT_TRUE(s.Save(sink, &error)) << error;
  return sink.Bytes();
}

TEST(MtlSceneFileTest, NodeMaterialsAndMultiMaterialIdsSurviveARoundTrip) {
  ClassDirectory directory;
  RegisterHostClasses(directory);
  // The scene lives in an inner scope so its destruction can be checked: the live count must
  // return to this value.
  const int liveBefore = Animatable::LiveCount();
  std::vector<std::uint8_t> first;
  {
    Scene s(directory);
    auto* a = new INode;
    a->SetName("A");
    a->SetGBufID(7);
    a->SetGroupHead(TRUE);
    auto* b = new INode;
    b->SetName("B");
    b->SetGroupMember(TRUE);
    b->SetPrimaryVisibility(FALSE);
    a->SetSecondaryVisibility(FALSE);
    s.RootNode()->AttachChild(a);
    a->AttachChild(b);

    auto* inner = new MultiMtl(2);
    inner->SetName("Inner");
    auto* outer = new MultiMtl(3);
    outer->SetName("Outer");
    outer->SetSubMtl(0, inner);
    outer->SetSubMtl(2, inner);
    outer->SetSubMtlID(0, 4);
    // Slot 1 is left alone. After loading its id reads 1, while slots 0 and 2 keep 4 and 9.
    outer->SetSubMtlID(2, 9);
    a->SetMtl(outer);
    b->SetMtl(inner);
    first = SaveBytes(s);
  }
  // Destroying the scene releases every animatable it created, materials and nodes included.
  EXPECT_EQ(Animatable::LiveCount(), liveBefore);

  Scene loaded(directory);
  MemorySource src(first);
  std::string error;
  ASSERT_TRUE(loaded.Open(src, &error)) << error;
  INode* a = loaded.RootNode()->GetChildNode(0);
  ASSERT_NE(a, nullptr);
  INode* b = a->GetChildNode(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetGBufID(), 7u);
  EXPECT_TRUE(a->IsGroupHead());
  EXPECT_FALSE(a->IsGroupMember());
  EXPECT_TRUE(b->IsGroupMember());
  EXPECT_TRUE(a->GetPrimaryVisibility());
  EXPECT_FALSE(a->GetSecondaryVisibility());
  EXPECT_FALSE(b->GetPrimaryVisibility());
  EXPECT_TRUE(b->GetSecondaryVisibility());

  auto* outer = dynamic_cast<MultiMtl*>(a->GetMtl());
  ASSERT_NE(outer, nullptr);
  EXPECT_STREQ(outer->GetName(), "Outer");
  ASSERT_EQ(outer->NumSubMtls(), 3);
  EXPECT_EQ(outer->GetSubMtlID(0), 4);
  EXPECT_EQ(outer->GetSubMtlID(1), 1);
  EXPECT_EQ(outer->GetSubMtlID(2), 9);
  Mtl* inner = outer->GetSubMtl(0);
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(inner->GetName(), "Inner");
  EXPECT_EQ(outer->GetSubMtl(2), inner) << "one shared material, not copies";
  EXPECT_EQ(b->GetMtl(), inner);
  EXPECT_EQ(inner->NumSubMtls(), 2);

  // Byte equality shows that loading loses nothing the file stores, sharing of sub-materials
  // included.
  EXPECT_EQ(SaveBytes(loaded), first) << "saving a loaded scene gives the same bytes";
  theHold.Reset();
}

// The fixtures' constant map, as a class the scene file can recreate.
class TestMapDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new shadetest::TestConstantMap; }
  const char* ClassName() override { return "Test Constant"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E570001, 0x1); }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "TestConstantMap"; }
};

TEST(MtlSceneFileTest, StandardMaterialSurvivesARoundTrip) {
  ClassDirectory directory;
  RegisterHostClasses(directory);
  // Declared before both scenes, the descriptor outlives them, since locals are destroyed in
  // reverse order.
  TestMapDesc mapDesc;
  directory.Register(&mapDesc);
  std::vector<std::uint8_t> first;
  {
    Scene s(directory);
    auto* node = new INode;
    s.RootNode()->AttachChild(node);
    StdMat* standard = NewDefaultStdMat();
    standard->SetName("Skin");
    standard->SetGBufID(5);
    standard->SetAmbDiffLock(FALSE);
    standard->SetAmbient(Color(1, 0, 0));
    standard->SetOpacity(0.5f);
    standard->GetParamBlock(0)->SetKey(StdMat::kGlossiness, 0, 0.2f);
    // Glossiness keys of 0.2 at time 0 and 0.8 at 4800 give 0.5 halfway, at 2400, as the shininess
    // check expects.
    standard->GetParamBlock(0)->SetKey(StdMat::kGlossiness, 4800, 0.8f);
    standard->SetSubTexmap(StdMat::kDiffuseMapSlot, new shadetest::TestConstantMap);
    auto* multi = new MultiMtl(2);
    multi->SetGBufID(3);
    multi->SetSubMtl(1, standard);
    node->SetMtl(multi);
    first = SaveBytes(s);
  }

  Scene loaded(directory);
  MemorySource src(first);
  std::string error;
  ASSERT_TRUE(loaded.Open(src, &error)) << error;
  INode* node = loaded.RootNode()->GetChildNode(0);
  ASSERT_NE(node, nullptr);
  auto* multi = dynamic_cast<MultiMtl*>(node->GetMtl());
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->GetGBufID(), 3u);
  auto* standard = dynamic_cast<StdMat*>(multi->GetSubMtl(1));
  ASSERT_NE(standard, nullptr);
  EXPECT_STREQ(standard->GetName(), "Skin");
  EXPECT_EQ(standard->GetGBufID(), 5u);
  ASSERT_NE(standard->GetParamBlock(0), nullptr);
  EXPECT_EQ(standard->GetParamBlock(0)->NumKeys(StdMat::kGlossiness), 2);
  ASSERT_NE(standard->GetSubTexmap(StdMat::kDiffuseMapSlot), nullptr);
  EXPECT_EQ(standard->GetSubTexmap(StdMat::kDiffuseMapSlot)->ClassID(), mapDesc.ClassID());

  // It shades as the saved material did: red ambient (unlocked) at half opacity, under white ambient light.
  Interval valid = FOREVER;
  multi->Update(2400, valid);
  EXPECT_FLOAT_EQ(standard->GetShininess(), 0.5f);
  shadetest::TestShadeContext sc;
  sc.ambientLight = Color(1, 1, 1);
  // Material number 1 selects the multi-material's slot 1, the standard material; slot 0 stays
  // empty.
  sc.mtlNum = 1;
  multi->Shade(sc);
  EXPECT_TRUE(shadetest::ColorNear(sc.out.c, Color(0.5f, 0, 0)));
  EXPECT_TRUE(shadetest::ColorNear(sc.out.t, Color(0.5f, 0.5f, 0.5f)));
  // The G-buffer id is the standard material's 5, not the multi-material's 3.
  EXPECT_EQ(sc.out.gbufId, 5);

  EXPECT_EQ(SaveBytes(loaded), first) << "saving a loaded scene gives the same bytes";
  theHold.Reset();
}

TEST(MtlSceneFileTest, HostCreatesTheStandardMaterialByClass) {
  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  // GetCOREInterface returns what was set here, so the core must be set before creating the
  // instance. It is cleared at the end so no pointer to this local remains.
  SetCOREInterface(&core);
  auto* created =
      static_cast<ReferenceTarget*>(GetCOREInterface()->CreateInstance(MATERIAL_CLASS_ID, STD_MAT_CLASS_ID));
  auto* standard = dynamic_cast<StdMat*>(created);
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->GetDiffuse(), Color(0.5f, 0.5f, 0.5f));
  // A fresh standard material has ambient locked to diffuse, a grey of 0.5.
  EXPECT_EQ(standard->GetAmbient(), standard->GetDiffuse()) << "ambient follows diffuse";
  ASSERT_NE(directory.FindByInternalName("StdMat"), nullptr);
  // The instance is freed explicitly, since no scene or node holds it.
  standard->DeleteThis();
  SetCOREInterface(nullptr);
}

}  // namespace
