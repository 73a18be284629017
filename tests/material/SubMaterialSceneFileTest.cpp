// Both sub-materials travel through the host's scene file: their blocks, maps, highlight shape and target lists,
// the lists naming the very node that uses the material.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/ZqPolygonCtrl.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/ListHolder.h"
#include "material/Kvo3MtlEx.h"
#include "material/Kvo3MtlLine.h"
#include "material/stroke/Kvo3Stroke.h"
#include "tests/core/TestEnvironment.h"

namespace {

// Makes an object through the class descriptor's Create(FALSE) and casts it to T by way of
// ReferenceTarget; the result is null when the descriptor makes some other class.
template <class T>
T* Create(ClassDesc* cd) {
  return dynamic_cast<T*>(static_cast<ReferenceTarget*>(cd->Create(FALSE)));
}

// Same as the stroke test's helper but rooted at a node. A failed save only fails an expectation,
// and the sink's bytes are returned anyway.
std::vector<std::uint8_t> Save(INode* root) {
  MemorySink sink;
  std::string error;
  EXPECT_TRUE(SaveSceneFile({root}, TestClassDirectory(), sink, &error)) << error;
  return sink.Bytes();
}

// Evaluates the material at time t, starting from a FOREVER interval, and returns a reference to
// the cache that Update filled.
const Kvo3MtlExCache& Updated(Kvo3MtlEx* ex, TimeValue t) {
  Interval valid = FOREVER;
  ex->Update(t, valid);
  return ex->GetCache();
}

TEST(SubMaterialSceneFileTest, BothSubMaterialsSurviveASaveAndLoad) {
  // The live count taken here is compared at the end to show that everything made in this test has
  // been released.
  const int liveBefore = Animatable::LiveCount();
  auto* root = new INode;
  // Gone is deleted before the save, so the loaded root has only two children.
  for (const char* name : {"Box", "Other", "Gone"}) {
    auto* n = new INode;
    n->SetName(name);
    root->AttachChild(n);
  }
  INode* box = root->GetChildNode(0);
  INode* other = root->GetChildNode(1);
  INode* gone = root->GetChildNode(2);

  // Advanced Settings with non-default values, a map, a keyed angle and an edited shape.
  auto* ex = Create<Kvo3MtlEx>(theKvo3MtlExDesc.get());
  ASSERT_NE(ex, nullptr);
  IParamBlock2* exBlock = ex->GetParamBlock(0);
  exBlock->SetValue(Kvo3MtlEx::kZoneAnti, 0, 50.0f);
  exBlock->SetValue(Kvo3MtlEx::kSblendColor, 0, Color(0.25f, 0.5f, 0.75f));
  exBlock->SetValue(Kvo3MtlEx::kSblendBlend, 0, 9);
  exBlock->SetValue(Kvo3MtlEx::kLightcolZoneID, 0, 0, 1);
  exBlock->SetValue(Kvo3MtlEx::kHiDesignEnable, 0, 1);
  // The angle is keyed at 0 and at 4800, so at 2400 the loaded value is compared with the
  // original's rather than with a fixed number.
  exBlock->SetKey(Kvo3MtlEx::kHiDesignAngle, 0, 10.0f);
  exBlock->SetKey(Kvo3MtlEx::kHiDesignAngle, 4800, 50.0f);
  ex->SetSubTexmap(1, Create<Kvo3Stroke>(theKvo3StrokeDesc.get()));
  ZqPolygonCtrl* polygon = ex->GetPolygon();
  // A regular pentagon with node 2's radius changed to 0.5; both values are checked after the
  // load.
  polygon->InitRegularPolygon(5);
  PolygonNode node = polygon->GetNode(2);
  node.radius = 0.5f;
  polygon->SetNode(2, node);

  // Line Functions on the node it lists, with the Advanced Settings as a listed material and a deleted node.
  auto* line = Create<Kvo3MtlLine>(theKvo3MtlLineDesc.get());
  ASSERT_NE(line, nullptr);
  // Box uses the line material, so the line material's own object list names the very node that
  // holds it.
  ASSERT_TRUE(box->SetMtl(line));
  line->GetParamBlock(0)->SetValue(Kvo3MtlLine::kMaskingDisable, 0, 1);
  // The colour stored at offset 2 past the outline replace colour is read back below through
  // GetReplaceColor with kEdgeIsect.
  line->GetParamBlock(0)->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceColorOutline + 2), 0, Color(1, 0, 0));
  Tab<INode*> nodes;
  nodes.Append(1, &box);
  nodes.Append(1, &other);
  ASSERT_EQ(line->AddObjects(nodes, 0), 2);
  // Empties the Tab so that it can be reused for list 1.
  nodes.ZeroCount();
  nodes.Append(1, &gone);
  ASSERT_EQ(line->AddObjects(nodes, 1), 1);
  Mtl* exMtl = ex;
  Tab<Mtl*> mtls;
  mtls.Append(1, &exMtl);
  ASSERT_EQ(line->AddMaterials(mtls, 1), 1);
  // Gone is deleted after it has been added to list 1, so after the load its entry is still there
  // but holds null.
  gone->DeleteMe();

  const std::vector<std::uint8_t> bytes = Save(root);
  MemorySource source(bytes);
  std::vector<ReferenceTarget*> roots;
  std::string error;
  ASSERT_TRUE(LoadSceneFile(source, TestClassDirectory(), &roots, &error)) << error;
  ASSERT_EQ(roots.size(), 1u);
  auto* loadedRoot = dynamic_cast<INode*>(roots[0]);
  ASSERT_NE(loadedRoot, nullptr);
  ASSERT_EQ(loadedRoot->NumberOfChildren(), 2);
  INode* loadedBox = loadedRoot->GetChildNode(0);
  INode* loadedOther = loadedRoot->GetChildNode(1);

  auto* loadedLine = dynamic_cast<Kvo3MtlLine*>(loadedBox->GetMtl());
  ASSERT_NE(loadedLine, nullptr);
  // Each reference from kRefObjects0 through kRefMaterials1 must come back as a ListHolder.
  for (int i = Kvo3MtlLine::kRefObjects0; i <= Kvo3MtlLine::kRefMaterials1; ++i)
    EXPECT_NE(dynamic_cast<ListHolder*>(loadedLine->GetReference(i)), nullptr) << i;
  Tab<INode*> loadedNodes;
  loadedLine->GetObjectList(loadedNodes, 0);
  ASSERT_EQ(loadedNodes.Count(), 2);
  EXPECT_EQ(loadedNodes[0], loadedBox);
  EXPECT_EQ(loadedNodes[1], loadedOther);
  loadedLine->GetObjectList(loadedNodes, 1);
  ASSERT_EQ(loadedNodes.Count(), 1) << "the deleted node's entry stays";
  EXPECT_EQ(loadedNodes[0], nullptr);
  EXPECT_EQ(loadedLine->GetParamBlock(0)->GetInt(Kvo3MtlLine::kMaskingDisable), 1);
  EXPECT_EQ(loadedLine->GetReplaceColor(0, Kvo3MtlLine::kEdgeIsect), Color(1, 0, 0));

  Tab<Mtl*> loadedMtls;
  loadedLine->GetMaterialList(loadedMtls, 1);
  ASSERT_EQ(loadedMtls.Count(), 1);
  auto* loadedEx = dynamic_cast<Kvo3MtlEx*>(loadedMtls[0]);
  ASSERT_NE(loadedEx, nullptr);
  EXPECT_NE(dynamic_cast<Kvo3Stroke*>(loadedEx->GetSubTexmap(1)), nullptr);
  ASSERT_NE(loadedEx->GetPolygon(), nullptr);
  EXPECT_EQ(loadedEx->GetPolygon()->NumNodes(), 5);
  EXPECT_EQ(loadedEx->GetPolygon()->GetNode(2).radius, 0.5f);
  for (TimeValue t : {0, 2400}) {
    SCOPED_TRACE(t);
    const Kvo3MtlExCache& want = Updated(ex, t);
    const Kvo3MtlExCache& got = Updated(loadedEx, t);
    EXPECT_EQ(got.zoneAnti, want.zoneAnti);
    EXPECT_EQ(got.sblendColor, want.sblendColor);
    EXPECT_EQ(got.sblendBlend, 9);
    // sblendMapEnable is never set above; 1 is the value expected after the load.
    EXPECT_EQ(got.sblendMapEnable, 1);
    EXPECT_EQ(got.lightcolZoneID[1], 0);
    EXPECT_EQ(got.hiDesignEnable, 1);
    EXPECT_EQ(got.hiDesignAngle, want.hiDesignAngle);
    ASSERT_NE(got.polygon, nullptr);
    EXPECT_EQ(got.polygon->RadiusAtAngle(1.0f), want.polygon->RadiusAtAngle(1.0f));
  }

  // Once the resave has been compared, both trees are deleted and the hold is reset, so that the
  // live count can return to where it started.
  EXPECT_EQ(Save(loadedRoot), bytes) << "saving what was loaded gives the same file";
  loadedRoot->DeleteMe();
  root->DeleteMe();
  theHold.Reset();
  EXPECT_EQ(Animatable::LiveCount(), liveBefore);
}

}  // namespace
