// Materials in the host's scene file: nodes with materials, the standard multi-material with its ids and shared
// sub-materials, and the node's G-buffer id and group flags.
#include <gtest/gtest.h>

#include "host/app/HostClasses.h"
#include "host/app/Scene.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/MultiMtl.h"

namespace {

std::vector<std::uint8_t> SaveBytes(Scene& s) {
  MemorySink sink;
  std::string error;
  EXPECT_TRUE(s.Save(sink, &error)) << error;
  return sink.Bytes();
}

TEST(MtlSceneFileTest, NodeMaterialsAndMultiMaterialIdsSurviveARoundTrip) {
  ClassDirectory directory;
  RegisterHostClasses(directory);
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
    s.RootNode()->AttachChild(a);
    a->AttachChild(b);

    auto* inner = new MultiMtl(2);
    inner->SetName("Inner");
    auto* outer = new MultiMtl(3);
    outer->SetName("Outer");
    outer->SetSubMtl(0, inner);
    outer->SetSubMtl(2, inner);
    outer->SetSubMtlID(0, 4);
    outer->SetSubMtlID(2, 9);
    a->SetMtl(outer);
    b->SetMtl(inner);
    first = SaveBytes(s);
  }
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

  EXPECT_EQ(SaveBytes(loaded), first) << "saving a loaded scene gives the same bytes";
  theHold.Reset();
}

}  // namespace
