// What the Line Functions material changes in the line scene: the face flags of its material ID (no masking, no
// intersections, whether mask targets exist) and the mask-target lists, with group heads standing for every node
// below them and listed materials naming the material IDs of the objects whose trees hold them.
#include <gtest/gtest.h>

#include "host/app/MeshGenerators.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/MultiMtl.h"
#include "host/sdk/Tab.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/LineSceneFixture.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

using scenetest::At;
using scenetest::FlagNames;
using scenetest::Frame;

using kvo3mtltest::NewMtlLine;
using kvo3mtltest::TabOfItems;

// A small box whose faces take the material IDs 0..5.
Mesh Box() {
  Mesh m;
  BuildBoxMesh(m, 4.0f, 4.0f, 4.0f);
  return m;
}

class LineSceneMaskTargetTest : public testing::Test {
 protected:
  // Objects, by render-instance index: 0 L carries the Line Functions material in slot 1 of its two; 1 B and
  // 2 C are members of group G, 3 D is below C; 4 E has the listed material M2 in slot 1 of two; 5 F has M2
  // alone; 6 N is none of these.
  void SetUp() override {
    ASSERT_TRUE(frame.Perspective(200, 200, 60.0f));
    line = NewMtlLine();
    auto* lMulti = new MultiMtl(2);
    lMulti->SetSubMtl(0, new Mtl);
    lMulti->SetSubMtl(1, line);
    m2 = new Mtl;
    auto* eMulti = new MultiMtl(2);
    eMulti->SetSubMtl(0, new Mtl);
    eMulti->SetSubMtl(1, m2);
    const char* names[] = {"L", "B", "C", "D", "E", "F", "N"};
    Mtl* mtls[] = {lMulti, nullptr, nullptr, nullptr, eMulti, m2, new Mtl};
    for (int i = 0; i < 7; ++i)
      frame.Add(Box(), At(static_cast<float>(i) * 6.0f - 18.0f, 0.0f, -60.0f), mtls[i], true, names[i]);
    group = new INode;
    group->SetGroupHead(TRUE);
    frame.root->AttachChild(group);
    group->AttachChild(Node(1));
    group->AttachChild(Node(2));
    Node(2)->SetGroupHead(TRUE);
    Node(2)->AttachChild(Node(3));
    for (int i : {1, 2, 3}) Node(i)->SetGroupMember(TRUE);
  }
  INode* Node(int i) { return frame.instances[static_cast<std::size_t>(i)]->node; }
  IParamBlock2* Block() { return line->GetParamBlockByID(Kvo3MtlLine::kBasicBlock); }
  LineSceneObject& SetUpScene() {
    EXPECT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    return *scene.GetObject(0);
  }

  Frame frame;
  Kvo3MtlLine* line = nullptr;
  Mtl* m2 = nullptr;
  INode* group = nullptr;
  LineScene scene;
};

TEST_F(LineSceneMaskTargetTest, GroupHeadsAndMaterialsNameTheirTargets) {
  Block()->SetValue(Kvo3MtlLine::kNoneMaskTargetEnable, 0, 1);
  Block()->SetValue(Kvo3MtlLine::kHiddenMaskTargetEnable, 0, 1);
  line->AddObjects(TabOfItems<INode>({group}), 0);
  line->AddMaterials(TabOfItems<Mtl>({m2}), 1);
  line->AddObjects(TabOfItems<INode>({Node(6)}), 1);
  LineSceneObject& l = SetUpScene();
  EXPECT_EQ(l.MtlIdCount(), 2);

  struct Case {
    const char* name;
    bool hiddenSide;
    int ownId, other, otherId;
    bool target;
  };
  const Case cases[] = {
      {"member of the listed group", false, 1, 1, 0, true},
      {"group head below the listed one", false, 1, 2, 4, true},
      {"below a nested head", false, 1, 3, 0, true},
      {"own material ID taken modulo the count", false, 3, 3, 0, true},
      {"material ID without Line Functions", false, 0, 1, 0, false},
      {"object outside the group", false, 1, 5, 0, false},
      {"index outside the list", false, 1, 99, 0, false},
      {"listed material in slot 1", true, 1, 4, 1, true},
      {"other slot of that object", true, 1, 4, 0, false},
      {"its material ID taken modulo its count", true, 1, 4, 3, true},
      {"listed material alone: every ID", true, 1, 5, 7, true},
      {"listed node", true, 1, 6, 2, true},
      {"group members are not on this side", true, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hiddenSide ? l.IsHiddenMaskTarget(c.ownId, c.other, c.otherId)
                           : l.IsNoneMaskTarget(c.ownId, c.other, c.otherId),
              c.target);
  }
  // Only the objects whose own material holds a Line Functions material have lists.
  EXPECT_FALSE(scene.GetObject(1)->IsNoneMaskTarget(0, 1, 0));

  // Faces of material ID 1 (and 3, 5: taken modulo 2) know that targets exist.
  ASSERT_TRUE(l.ClassifyFaces());
  const Mesh& mesh = *l.Instance()->mesh;
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const std::uint8_t flags = l.FaceFlags()[static_cast<std::size_t>(f)];
    if (IsCulledFace(flags)) continue;
    const bool lineId = mesh.getFaceMtlIndex(f) % 2 == 1;
    EXPECT_EQ(FlagNames(flags & (FF_NONE_MASK_TARGETS | FF_HIDDEN_MASK_TARGETS)),
              FlagNames(lineId ? FF_NONE_MASK_TARGETS | FF_HIDDEN_MASK_TARGETS : 0))
        << "face " << f;
  }
}

TEST_F(LineSceneMaskTargetTest, SwitchedOffSidesAndEmptyListsNameNothing) {
  line->AddObjects(TabOfItems<INode>({group}), 0);                // listed, but the side is off
  Block()->SetValue(Kvo3MtlLine::kHiddenMaskTargetEnable, 0, 1);  // on, with empty lists
  LineSceneObject& l = SetUpScene();
  for (int other = 0; other < 7; ++other) {
    EXPECT_FALSE(l.IsNoneMaskTarget(1, other, 0));
    EXPECT_FALSE(l.IsHiddenMaskTarget(1, other, 0));
  }
  ASSERT_TRUE(l.ClassifyFaces());
  for (std::uint8_t flags : l.FaceFlags()) {
    if (IsCulledFace(flags)) continue;
    EXPECT_EQ(flags & (FF_NONE_MASK_TARGETS | FF_HIDDEN_MASK_TARGETS), 0);
  }
}

TEST_F(LineSceneMaskTargetTest, SwitchesMarkTheFacesOfTheirMaterialId) {
  struct Case {
    const char* name;
    bool maskingDisable, isectDisable;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"no switch", false, false, 0},
      {"masking off", true, false, FF_NO_MASKING},
      {"intersections off", false, true, FF_NO_ISECT},
      {"both", true, true, FF_NO_MASKING | FF_NO_ISECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block()->SetValue(Kvo3MtlLine::kMaskingDisable, 0, c.maskingDisable ? 1 : 0);
    Block()->SetValue(Kvo3MtlLine::kIsectDisable, 0, c.isectDisable ? 1 : 0);
    LineSceneObject& l = SetUpScene();
    ASSERT_TRUE(l.ClassifyFaces());
    const Mesh& mesh = *l.Instance()->mesh;
    int seen = 0;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
      const std::uint8_t flags = l.FaceFlags()[static_cast<std::size_t>(f)];
      if (IsCulledFace(flags)) continue;
      ++seen;
      const std::uint8_t expected = mesh.getFaceMtlIndex(f) % 2 == 1 ? c.flags : 0;
      EXPECT_EQ(FlagNames(flags & (FF_NO_MASKING | FF_NO_ISECT)), FlagNames(expected)) << "face " << f;
    }
    EXPECT_GT(seen, 0);
  }
}

}  // namespace
