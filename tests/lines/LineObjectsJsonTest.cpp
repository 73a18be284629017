// Brushes and their details in JSON scenes: parameters by scripting name, paths through the detail parameter and
// through sub-animatables, keys, and errors that say where and why.

#include <gtest/gtest.h>

#include "host/app/SceneDescription.h"
#include "host/sdk/INode.h"
#include "lines/Kvo3Line.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

using D = Kvo3BrushDetail;

// Loads JSON scene text into a scene and render settings. Each Load clears the last error first,
// so an error seen after a load belongs to that load.
class LineObjectsJsonTest : public LinesFixture {
 protected:
  bool Load(const std::string& text) {
    error.clear();
    return LoadSceneDescriptionText(text, "lines.json", "/scenes", TestClassDirectory(), scene, settings, &error);
  }
  // The scene is emptied before the base fixture's teardown runs.
  void TearDown() override {
    scene.Reset();
    LinesFixture::TearDown();
  }
  Kvo3Brush* Brush(const char* name) {
    for (int i = 0; i < scene.NumObjects(); ++i) {
      auto* b = dynamic_cast<Kvo3Brush*>(scene.GetObject(i));
      if (b && b->GetName() == name) return b;
    }
    return nullptr;
  }

  Scene scene{TestClassDirectory()};
  RenderSettings settings;
  std::string error;
};

TEST_F(LineObjectsJsonTest, ABrushAndItsDetailAreSetByNameAndPath) {
  // Plain keys set brush parameters, "basic." and "detail." name parameters of the detail, and
  // "sub[1]." reaches the detail as sub-anim 1. The keys set stretch to 0 at frame 0 and 50 at
  // frame 10.
  ASSERT_TRUE(Load(R"({"maps": [{"name": "Pen", "class": "Korvo3_Brush",
      "params": {"color": [1, 0.5, 0], "size": 3, "blend": 4, "basic.alpha": 50,
                 "detail.size": 30, "detail.strokeStyle": 1, "detail.dampSize.dampSizeEnable": true,
                 "sub[1].angle": 45},
      "keys": {"detail.stretch": [[0, 0], [10, 50]]}}]})"))
      << error;
  Kvo3Brush* b = Brush("Pen");
  ASSERT_NE(b, nullptr);
  IParamBlock2* pb = b->GetParamBlock(0);
  EXPECT_EQ(pb->GetColor(Kvo3Brush::kColor), Color(1.0f, 0.5f, 0.0f));
  EXPECT_EQ(pb->GetFloat(Kvo3Brush::kSize), 3.0f);
  EXPECT_EQ(pb->GetInt(Kvo3Brush::kBlend), 4);
  EXPECT_EQ(pb->GetFloat(Kvo3Brush::kAlpha), 50.0f);
  Kvo3BrushDetail* d = b->GetBrushDetail();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetParamBlock(D::kBasicBlock)->GetFloat(D::kSize), 30.0f);
  EXPECT_EQ(d->GetParamBlock(D::kBasicBlock)->GetFloat(D::kAngle), 45.0f) << "degrees as written";
  EXPECT_EQ(d->GetParamBlock(D::kStrokeBlock)->GetInt(D::kStrokeStyle), 1);
  // The JSON value true is stored as the integer 1.
  EXPECT_EQ(d->GetParamBlock(D::kDampSizeBlock)->GetInt(D::kDampEnable), 1);
  // Frame 5 lies halfway between the two keys, so stretch reads 25.
  EXPECT_FLOAT_EQ(d->GetParamBlock(D::kBasicBlock)->GetFloat(D::kStretch, 5 * GetTicksPerFrame()), 25.0f);
}

// A line set of a JSON scene: its objects and materials by name, its switches by their suffixed names, and the brushes
// of its slots through sub-animatables (10 + slot for the visible side, 21 + slot for the hidden one).
TEST_F(LineObjectsJsonTest, ALineSetTakesObjectsMaterialsAndBrushSettings) {
  // The line set is built through the effect's setLineset call, and it names its objects,
  // materials and damping node by their scene names.
  ASSERT_TRUE(Load(R"({
      "materials": [{"name": "Ink", "class": "StdMat"}],
      "nodes": [{"name": "Ball", "material": "Ink"}, {"name": "Box"}],
      "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [[
          {"class": "Korvo3_LineSet", "params": {
              "name": "Outlines", "objects": ["Ball", "Box"], "mtls": ["Ink"], "edgeNormalVisible": true,
              "edgeOutlineInvisible": true, "zScaleObjectNodeVisible": "Box",
              "sub[10].color": [1, 0, 0], "sub[10].detail.size": 30, "sub[21].size": 4, "sub[21].alpha": 50}}]]}]}]})"))
      << error;
  Kvo3Line* line = nullptr;
  // Keeps the last Kvo3Line found among the scene's objects.
  for (int i = 0; i < scene.NumObjects(); ++i)
    if (auto* l = dynamic_cast<Kvo3Line*>(scene.GetObject(i))) line = l;
  ASSERT_NE(line, nullptr);
  Kvo3Lineset* s = line->GetLineset(0);
  ASSERT_NE(s, nullptr);
  IParamBlock2* basic = s->GetParamBlock(Kvo3Lineset::kBasicBlock);
  EXPECT_STREQ(basic->GetStr(Kvo3Lineset::kName), "Outlines");
  ASSERT_NE(s->GetObject(1), nullptr);
  EXPECT_STREQ(s->GetObject(0)->GetName(), "Ball");
  EXPECT_STREQ(s->GetObject(1)->GetName(), "Box");
  ASSERT_NE(s->GetMaterial(0), nullptr);
  // The material named in the set is the same object as the one on Ball.
  EXPECT_EQ(s->GetMaterial(0), s->GetObject(0)->GetMtl());
  // Setting edgeNormalVisible to true makes kind 6 resolve to visible slot 0.
  EXPECT_EQ(s->GetEdgeBrush(0, 6, 0), s->GetBrush(0, 0)) << "normal edges switched on";
  EXPECT_EQ(s->GetEdgeBrush(1, 1, 0), s->GetBrush(1, 0));
  // The node name "Box" resolves to the same node as the set's second object.
  EXPECT_EQ(s->GetParamBlock(Kvo3Lineset::kDampVisibleBlock)->GetINode(Kvo3Lineset::kZScaleObjectNode),
            s->GetObject(1));

  Kvo3BrushDrawParams visible, hidden;
  s->GetBrush(0, 0)->GetDrawParams(0, visible);
  s->GetBrush(1, 0)->GetDrawParams(0, hidden);
  EXPECT_EQ(visible.color, Color(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(s->GetBrush(0, 0)->GetBrushDetail()->TipCache().size, 30.0f);
  EXPECT_EQ(hidden.size, 4.0f);
  // The alpha of 50 reads back as 0.5 in the draw parameters.
  EXPECT_FLOAT_EQ(hidden.alpha, 0.5f);
  // The visible slot 0 keeps its default size of 1, while the hidden slot 0 got size 4.
  EXPECT_EQ(visible.size, 1.0f) << "each slot its own brush";
  // Loading a scene records no undo steps.
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

// Each case loads one brush with one bad path. The load must fail and name both the object and the
// reason.
TEST_F(LineObjectsJsonTest, PathsThatLeadNowhereAreErrors) {
  struct Case {
    const char* params;
    const char* says;
  } cases[] = {
      {R"("sub[9].size": 1)", "no object at \"sub[9]\""},
      {R"("sub[1]": 1)", "is an object, not a parameter"},
      {R"("sub[1].color": [1, 0, 0])", "no parameter \"color\""},
      {R"("detail.nothing": 1)", "no parameter \"nothing\""},
      {R"("sub[x].size": 1)", "bad index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // The brush named Pen wraps each bad parameter entry, so the error can be checked for the
    // object's name.
    EXPECT_FALSE(
        Load(std::string(R"({"maps": [{"name": "Pen", "class": "Korvo3_Brush", "params": {)") + c.params + "}}]}"));
    EXPECT_NE(error.find("Pen"), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // A failed load leaves no brush called Pen in the scene.
    EXPECT_EQ(Brush("Pen"), nullptr);
  }
}

}  // namespace
}  // namespace linestest
