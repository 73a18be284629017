// The render context: projection values and their orientation, the camera, and the frame's shared lists.
#include "host/sdk/RenderGlobalContext.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <vector>

#include "host/sdk/RenderElement.h"

namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;

void ExpectNear(const Point3& expected, const Point3& actual, float eps = 1e-4f) {
  EXPECT_TRUE(actual.Equals(expected, eps)) << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                            << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

RenderGlobalContext Perspective() {
  RenderGlobalContext rc;
  EXPECT_TRUE(rc.SetPerspective(200, 100, kQuarterTurn));  // 90 degrees across 200 pixels
  return rc;
}

RenderGlobalContext Parallel() {
  RenderGlobalContext rc;
  EXPECT_TRUE(rc.SetParallel(200, 100, 0.5f, 2.0f));  // 200 units across 200 pixels, pixels twice as wide as tall
  return rc;
}

TEST(RenderGlobalContextTest, ViewSettersGiveTheDocumentedScales) {
  const RenderGlobalContext p = Perspective();
  EXPECT_EQ(p.projType, kProjPerspective);
  EXPECT_NEAR(p.xscale, -100.0f, 1e-4f);  // half width / tan(45 degrees)
  EXPECT_NEAR(p.yscale, 100.0f, 1e-4f);
  EXPECT_EQ(p.xc, 100.0f);
  EXPECT_EQ(p.yc, 50.0f);
  EXPECT_EQ(p.devWidth, 200);
  EXPECT_EQ(p.devHeight, 100);

  const RenderGlobalContext o = Parallel();
  EXPECT_EQ(o.projType, kProjParallel);
  EXPECT_FLOAT_EQ(o.xscale, 1.0f);
  EXPECT_FLOAT_EQ(o.yscale, -2.0f);
  EXPECT_FLOAT_EQ(o.devAspect, 2.0f);

  RenderGlobalContext rc = Perspective();
  const RenderGlobalContext before = rc;
  EXPECT_FALSE(rc.SetPerspective(0, 100, kQuarterTurn));
  EXPECT_FALSE(rc.SetPerspective(100, 100, 0.0f));
  EXPECT_FALSE(rc.SetPerspective(100, 100, 4.0f));
  EXPECT_FALSE(rc.SetPerspective(100, 100, 1.0f, -1.0f));
  EXPECT_FALSE(rc.SetParallel(100, 100, 0.0f));
  EXPECT_FALSE(rc.SetParallel(100, -3, 1.0f));
  EXPECT_EQ(rc.xscale, before.xscale);
  EXPECT_EQ(rc.devWidth, before.devWidth);
  EXPECT_EQ(rc.projType, before.projType);
}

// Camera space has +X right and +Y up; the screen has x right and y down. In both projections a point right of
// and above the view axis must land right of and above the screen centre.
TEST(RenderGlobalContextTest, ProjectionKeepsRightAndUpInBothProjections) {
  struct Case {
    const char* name;
    RenderGlobalContext rc;
    Point3 p;
    Point2 screen;  // closed form
  };
  const Case cases[] = {
      {"perspective, right and up", Perspective(), {1, 1, -2}, {150, 0}},
      {"perspective, left and down, farther", Perspective(), {-1, -1, -4}, {75, 75}},
      {"parallel, right and up", Parallel(), {10, 10, -5}, {110, 30}},
      {"parallel, left and down", Parallel(), {-10, -5, -50}, {90, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point2 s = c.rc.MapCamToScreen(c.p);
    EXPECT_TRUE(s.Equals(c.screen, 1e-3f)) << s.x << ", " << s.y;
    EXPECT_EQ(s.x > c.rc.xc, c.p.x > 0.0f) << "right stays right";
    EXPECT_EQ(s.y<c.rc.yc, c.p.y> 0.0f) << "up is toward the top row";
    ExpectNear(c.p, c.rc.MapScreenToCam(s, c.p.z));

    Point3 origin, dir;
    c.rc.ScreenRay(s, origin, dir);
    EXPECT_NEAR(Length(dir), 1.0f, 1e-5f);
    const Point3 along = c.p - origin;
    ExpectNear(Normalize(along), dir);  // the ray through the point's pixel passes through it
  }
  EXPECT_TRUE(Perspective().MapCamToScreen(Point3(1, 0, 0)).x < 1e9f) << "z = 0 stays finite";
}

// A face turned to the camera (counter-clockwise seen from it) keeps one screen orientation in both projections,
// so a back-face test written once serves both.
TEST(RenderGlobalContextTest, AFrontFaceHasTheSameScreenWindingInBothProjections) {
  const Point3 a(-1, -1, -10), b(1, -1, -10), c(0, 1, -10);  // normal +Z: toward the camera
  ASSERT_GT(CrossProd(b - a, c - a).z, 0.0f);
  auto screenCross = [&](const RenderGlobalContext& rc) {
    const Point2 sa = rc.MapCamToScreen(a), sb = rc.MapCamToScreen(b), sc = rc.MapCamToScreen(c);
    return (sb.x - sa.x) * (sc.y - sa.y) - (sb.y - sa.y) * (sc.x - sa.x);
  };
  const float perspective = screenCross(Perspective());
  const float parallel = screenCross(Parallel());
  EXPECT_LT(perspective, 0.0f) << "counter-clockwise on a y-down screen";
  EXPECT_LT(parallel, 0.0f);
}

// A view made from a camera's values keeps them: an orthographic view its view distance, which is all that places
// its eye; a copy of the context carries them too.
TEST(RenderGlobalContextTest, SetViewKeepsTheViewParametersItWasMadeFrom) {
  RenderGlobalContext rc = Perspective();
  EXPECT_EQ(rc.GetViewParams(), nullptr);  // set value by value: no camera behind it
  ViewParams vp;
  vp.projType = kProjParallel;
  vp.zoom = 0.25f;
  vp.distance = 320.0f;
  vp.nearClip = 2.0f;
  vp.farClip = 900.0f;
  vp.nearRange = 10.0f;
  vp.farRange = 50.0f;
  vp.camToWorld.SetTrans(Point3(1, 2, 3));
  vp.worldToCam.SetTrans(Point3(7, 7, 7));  // not the inverse: the context makes it so
  ASSERT_TRUE(rc.SetView(200, 100, vp));
  const RenderGlobalContext copy = rc;
  for (const RenderGlobalContext* c : {static_cast<const RenderGlobalContext*>(&rc), &copy}) {
    const ViewParams* got = c->GetViewParams();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->projType, kProjParallel);
    EXPECT_EQ(got->distance, 320.0f);
    EXPECT_EQ(got->zoom, 0.25f);
    EXPECT_EQ(got->nearClip, 2.0f);
    EXPECT_EQ(got->farClip, 900.0f);
    ExpectNear(Point3(-1, -2, -3), got->worldToCam.GetTrans());
    ExpectNear(Point3(-1, -2, -3), c->worldToCam.GetTrans());
    EXPECT_EQ(c->projType, kProjParallel);
    EXPECT_FLOAT_EQ(c->xscale, 2.0f);  // 200 pixels over 400 x 0.25 units
    EXPECT_FLOAT_EQ(c->yscale, -2.0f);
    EXPECT_EQ(c->nearRange, 10.0f);
    EXPECT_EQ(c->farRange, 50.0f);
  }

  // Refused views leave the context as it was.
  const RenderGlobalContext before = rc;
  ViewParams bad = vp;
  bad.distance = -1.0f;
  EXPECT_FALSE(rc.SetView(200, 100, bad));
  bad = vp;
  bad.nearClip = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(rc.SetView(200, 100, bad));
  bad = vp;
  bad.projType = 2;
  EXPECT_FALSE(rc.SetView(200, 100, bad));
  bad = vp;
  bad.projType = kProjPerspective;
  bad.fov = 0.0f;
  EXPECT_FALSE(rc.SetView(200, 100, bad));
  EXPECT_FALSE(rc.SetView(0, 100, vp));
  EXPECT_EQ(rc.xscale, before.xscale);
  EXPECT_EQ(rc.GetViewParams()->distance, 320.0f);

  // A perspective view takes its field of view.
  vp.projType = kProjPerspective;
  vp.fov = kQuarterTurn;
  ASSERT_TRUE(rc.SetView(200, 100, vp));
  EXPECT_NEAR(rc.xscale, -100.0f, 1e-4f);
  EXPECT_EQ(rc.GetViewParams()->projType, kProjPerspective);
  rc.ClearViewParams();
  EXPECT_EQ(rc.GetViewParams(), nullptr);
}

TEST(RenderGlobalContextTest, SetCameraKeepsBothDirections) {
  RenderGlobalContext rc;
  Matrix3 cam;
  cam.RotateY(0.7f);
  cam.Translate(Point3(3, 4, 5));
  rc.SetCamera(cam);
  const Point3 p(1, 2, 3);
  ExpectNear(p, rc.worldToCam.PointTransform(rc.camToWorld.PointTransform(p)));
  ExpectNear(Point3(0, 0, 0), rc.worldToCam.PointTransform(Point3(3, 4, 5)));
}

class TestElement : public IRenderElement {
 public:
  ~TestElement() override = default;
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
};

TEST(RenderGlobalContextTest, CopiesShareTheFramesInstanceAndElementLists) {
  std::vector<RenderInstance> instances(2);
  std::vector<RenderInstance*> list = {&instances[0], nullptr, &instances[1]};
  TestElement element;
  std::vector<IRenderElement*> elements = {&element};
  RenderGlobalContext context;
  EXPECT_EQ(context.NumRenderInstances(), 0);
  EXPECT_EQ(context.GetRenderInstance(0), nullptr);
  EXPECT_EQ(context.NumRenderElements(), 0);
  context.SetRenderInstances(list);
  context.SetRenderElements(elements);
  const RenderGlobalContext copy = context;

  ASSERT_EQ(copy.NumRenderInstances(), 3);
  EXPECT_EQ(copy.GetRenderInstance(0), &instances[0]);
  EXPECT_EQ(copy.GetRenderInstance(1), nullptr);
  EXPECT_EQ(copy.GetRenderInstance(3), nullptr);
  EXPECT_EQ(copy.GetRenderInstance(-1), nullptr);
  list[1] = &instances[1];  // the frame's list, not a snapshot of it
  EXPECT_EQ(copy.GetRenderInstance(1), &instances[1]);

  ASSERT_EQ(copy.NumRenderElements(), 1);
  EXPECT_EQ(copy.GetRenderElement(0), &element);
  EXPECT_EQ(copy.GetRenderElement(1), nullptr);
  EXPECT_EQ(element.GetRenderBitmap(), nullptr);
}

}  // namespace
