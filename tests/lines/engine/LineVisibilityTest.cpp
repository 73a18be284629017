// Hidden-line visibility through the object-edge pass: the edges of one triangle seen through faces of other
// objects, with and without Line Functions masking, clip planes, and a parallel camera far from its target.
#include <cmath>

#include "lines/engine/LineVisibility.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

using edgetest::Seg;
using kvo3mtltest::NewMtlLine;
using kvo3mtltest::TabOfItems;
using scenetest::At;

class LineVisibilityTest : public edgetest::ObjectEdgesFixture {};

TEST(SampleCountTest, OneAndAHalfSamplesPerPixelPlusOne) {
  EXPECT_EQ(SampleCount(1.0f), 2);
  EXPECT_EQ(SampleCount(10.0f), 16);
  EXPECT_EQ(SampleCount(0.1f), 1);
}

Mesh Triangle() {
  return scenetest::Triangles({Point3(-10.0f, -8.0f, 0.0f), Point3(10.0f, -8.0f, 0.0f), Point3(0.0f, 10.0f, 0.0f)});
}

TEST_F(LineVisibilityTest, OccludersMaskingAndClipPlanesDecideWhatIsHiddenDrawnOrDropped) {
  enum Mask { kPlain, kNoMasking, kNoneMask, kHiddenMask };
  struct Occluder {
    float x0, x1;  // the quad's extent across, 20 units in front of the triangle
    Mask mask;
  };
  struct Case {
    const char* name;
    std::vector<Occluder> occluders;
    std::vector<Point4> clipPlanes;
    // Expected share of the outline that is visible, hidden, and where the visible part lies (-1 left of the
    // middle, 1 right of it, 0 anywhere).
    float visible, hidden;
    int visibleSide;
  };
  const Case cases[] = {
      {"nothing in front", {}, {}, 1.0f, 0.0f, 0},
      {"a face in front of all of it", {{-20.0f, 20.0f, kPlain}}, {}, 0.0f, 1.0f, 0},
      {"a face in front of its left half", {{-20.0f, 0.0f, kPlain}}, {}, 0.5f, 0.5f, 1},
      {"a face that masks nothing", {{-20.0f, 20.0f, kNoMasking}}, {}, 1.0f, 0.0f, 0},
      {"a none-mask face naming it, and a plain one", {{-20.0f, 0.0f, kNoneMask}, {0.0f, 20.0f, kPlain}}, {},
       0.5f, 0.5f, -1},
      {"a hidden-mask face naming it over its left half", {{-20.0f, 0.0f, kHiddenMask}}, {}, 0.5f, 0.0f, 1},
      {"a clip plane that drops the face in front", {{-20.0f, 20.0f, kPlain}}, {Point4(0, 0, -1, -50)}, 1.0f, 0.0f,
       0},
      {"a clip plane that drops the left half", {}, {Point4(1, 0, 0, 0)}, 0.5f, 0.0f, 1},
  };
  float whole = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    f.Add(Triangle(), At(0.0f, 0.0f, -60.0f), nullptr, true, "T");
    INode* target = f.instances[0]->node;
    for (const Occluder& o : c.occluders) {
      Mtl* mtl = nullptr;
      if (o.mask != kPlain) {
        Kvo3MtlLine* line = NewMtlLine();
        IParamBlock2* b = line->GetParamBlockByID(Kvo3MtlLine::kBasicBlock);
        if (o.mask == kNoMasking) b->SetValue(Kvo3MtlLine::kMaskingDisable, 0, 1);
        if (o.mask == kNoneMask) b->SetValue(Kvo3MtlLine::kNoneMaskTargetEnable, 0, 1);
        if (o.mask == kHiddenMask) b->SetValue(Kvo3MtlLine::kHiddenMaskTargetEnable, 0, 1);
        if (o.mask == kNoneMask || o.mask == kHiddenMask)
          line->AddObjects(TabOfItems<INode>({target}), o.mask == kNoneMask ? 0 : 1);
        mtl = line;
      }
      // At 40 units the quad's screen extent covers the triangle's (10 units across at 60) from x0 to x1.
      f.Add(edgetest::Quad(o.x0, -20.0f, o.x1, 20.0f), At(0.0f, 0.0f, -40.0f), mtl);
    }
    Kvo3Lineset* set = NamedLineset("T");
    set->AppendObjects(TabOfItems<INode>({target}));
    SetKind(set, 1, 1, true);  // hidden outlines drawn too
    LineRenderOptions options;
    options.clipPlaneCount = static_cast<int>(c.clipPlanes.size());
    options.clipPlanes = c.clipPlanes.data();
    const std::vector<Seg> segs = Extract(f, NewLine({set}), &options);
    if (c.occluders.size() == 2) Picture(f, "visibility-none-mask");
    const float visible = LengthOf(segs, 0), hidden = LengthOf(segs, 1);
    if (whole == 0.0f) whole = visible;
    ASSERT_GT(whole, 100.0f);
    // The triangle is symmetric about the image's middle, where the half-wide faces end: each half holds half its
    // outline, up to the sample at each of the two places the outline crosses the middle (less than a pixel each).
    auto share = [whole](float expected, float got) {
      if (expected == 0.0f) return got == 0.0f;
      return std::fabs(got - expected * whole) < 2.0f;
    };
    EXPECT_TRUE(share(c.visible, visible)) << visible << " of " << whole;
    EXPECT_TRUE(share(c.hidden, hidden)) << hidden << " of " << whole;
    const float middle = TheLineScene().GetWidth() / 2.0f;
    for (const Seg& s : segs) {
      EXPECT_EQ(s.kind, 1);
      if (s.side == 0 && c.visibleSide != 0) {
        EXPECT_GT((s.Mid().x - middle) * static_cast<float>(c.visibleSide), -1.0f);
      }
    }
    renderer.Clear();
  }
}

TEST_F(LineVisibilityTest, ASilhouetteIsAnObjectLineOnlyWhereItsOwnSurfaceLiesAcrossIt) {
  // A square of 10 units at depth 40 is drawn with outlines and object lines on both sides. Its object may hold a
  // wide square as well; other objects are wide squares in no line set. Wide squares reach far out of the image.
  struct Wide {
    float z;
    bool own;  // part of the drawn square's object
  };
  struct Case {
    const char* name;
    std::vector<Wide> wide;
    int side, kind;  // what the whole outline of the square becomes
  };
  const Case cases[] = {
      {"against the background", {}, 0, 1},
      {"its own surface behind it", {{-60.0f, true}}, 0, 2},
      {"another object between it and its own surface", {{-60.0f, true}, {-50.0f, false}}, 0, 1},
      {"another object behind its own surface", {{-60.0f, true}, {-70.0f, false}}, 0, 2},
      {"another object passing behind it", {{-50.0f, false}}, 0, 1},
      {"hidden, against the background", {{-30.0f, false}}, 1, 1},
      {"hidden, its own surface behind it", {{-60.0f, true}, {-30.0f, false}}, 1, 2},
      {"hidden, another object behind it", {{-50.0f, false}, {-30.0f, false}}, 1, 1},
      {"hidden by its own surface, which lies across it too", {{-30.0f, true}}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    Mesh own = edgetest::Quad(-5.0f, -5.0f, 5.0f, 5.0f, -40.0f);
    for (const Wide& w : c.wide)
      if (w.own) own = edgetest::Combined(own, edgetest::Quad(-100.0f, -100.0f, 100.0f, 100.0f, w.z));
    f.Add(own, Matrix3());
    for (const Wide& w : c.wide)
      if (!w.own) f.Add(edgetest::Quad(-100.0f, -100.0f, 100.0f, 100.0f, w.z), Matrix3());
    Kvo3Lineset* set = NamedLineset("square");
    set->AppendObjects(TabOfItems<INode>({f.instances[0]->node}));
    OnlyKinds(set, {1, 2}, {1, 2});
    const std::vector<Seg> segs = Extract(f, NewLine({set}));
    if (&c == &cases[6]) Picture(f, "silhouette-hidden-own-surface");
    const float outline = 4.0f * Length(TheLineScene().Project(Point3(-5.0f, -5.0f, -40.0f)) -
                                        TheLineScene().Project(Point3(5.0f, -5.0f, -40.0f)));
    for (int side = 0; side < 2; ++side)
      for (int kind = 1; kind <= 2; ++kind)
        EXPECT_NEAR(LengthOf(segs, side, kind), side == c.side && kind == c.kind ? outline : 0.0f, 0.05f)
            << "side " << side << " kind " << kind;
    renderer.Clear();
  }
}

TEST_F(LineVisibilityTest, AVisibleAndAHiddenRunMeetAtASampleBoundaryAndNeitherContinuesTheOther) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(Triangle(), At(0.0f, 0.0f, -60.0f));
  frame.Add(edgetest::Quad(-20.0f, -20.0f, 0.0f, 20.0f), At(0.0f, 0.0f, -40.0f));
  Kvo3Lineset* set = SetOf({0});
  SetKind(set, 1, 1, true);
  const std::vector<Seg> segs = Extract(NewLine({set}));
  // The bottom edge runs across the occluder's border: one run on each side of it, sharing an end.
  int meetings = 0;
  for (const Seg& v : segs) {
    if (v.side != 0) continue;
    EXPECT_FALSE(v.s.ContinuedByNext() || v.s.ContinuesPrevious());
    for (const Seg& h : segs) {
      if (h.side != 1) continue;
      EXPECT_FALSE(h.s.ContinuedByNext() || h.s.ContinuesPrevious());
      meetings += v.s.start == h.s.end || v.s.end == h.s.start;
    }
  }
  EXPECT_EQ(meetings, 2);  // the bottom edge and the right slope each cross the border once
}

TEST_F(LineVisibilityTest, AParallelCameraFarFromItsTargetStillSeesTheFacesInFrontOfTheLines) {
  ViewParams vp;
  vp.projType = kProjParallel;
  vp.zoom = 0.1f;  // 40 units across
  vp.distance = 2000.0f;
  vp.nearClip = 1.0f;
  vp.farClip = 5000.0f;  // with depth limits, rays do not start at infinity
  ASSERT_TRUE(frame.rgc.SetView(640, 480, vp));
  frame.Add(Triangle(), At(0.0f, 0.0f, -1000.0f));
  frame.Add(edgetest::Quad(-20.0f, -20.0f, 0.0f, 20.0f), At(0.0f, 0.0f, -500.0f));
  Kvo3Lineset* set = SetOf({0});
  SetKind(set, 1, 1, true);
  const std::vector<Seg> segs = Extract(NewLine({set}));
  Picture("parallel-far");
  EXPECT_GT(LengthOf(segs, 0), 50.0f);
  EXPECT_GT(LengthOf(segs, 1), 50.0f);
  const float middle = 320.0f;
  for (const Seg& s : segs) EXPECT_GT((s.Mid().x - middle) * (s.side == 0 ? 1.0f : -1.0f), -1.0f);
}

}  // namespace
