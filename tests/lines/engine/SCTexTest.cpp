// The screen-space shade context: what it answers is what its user set, in a parallel material-editor view.

#include "lines/engine/SCTex.h"

#include <gtest/gtest.h>

namespace {

TEST(SCTexTest, AnswersAreTheFieldsItsUserSets) {
  SCLine sc;  // the same context under its other name
  sc.uvw = Point3(0.25f, 0.75f, 0.0f);
  sc.duvw = Point3(0.01f, 0.02f, 0.0f);
  sc.point = Point3(2.0f, 1.0f, 0.0f);
  sc.dpoint = Point3(0.5f, 0.5f, 0.0f);
  sc.boxSize = 4.0f;
  sc.time = 160;

  EXPECT_TRUE(sc.InMtlEditor());
  EXPECT_EQ(sc.ProjType(), 1);
  EXPECT_EQ(sc.Light(0), nullptr);
  EXPECT_EQ(sc.CurTime(), 160);
  EXPECT_EQ(sc.NodeID(), -1);
  EXPECT_FALSE(sc.shadow);
  for (int channel : {0, 1, 5, 99}) {
    EXPECT_EQ(sc.UVW(channel), sc.uvw) << channel;
    EXPECT_EQ(sc.DUVW(channel), sc.duvw) << channel;
  }
  Point2 uv, duv;
  sc.ScreenUV(uv, duv);
  EXPECT_EQ(uv, Point2(0.25f, 0.75f));
  EXPECT_EQ(duv, Point2(0.01f, 0.02f));
  EXPECT_EQ(sc.P(), sc.point);
  EXPECT_EQ(sc.PObj(), sc.point);
  EXPECT_EQ(sc.DPObj(), sc.dpoint);
  // The object box is the cube of side boxSize; the point relative to it runs -1..1 per axis, 0 on a flat axis.
  EXPECT_EQ(sc.PObjRelBox(), Point3(0.0f, -0.5f, -1.0f));
  sc.boxSize = 0.0f;
  EXPECT_EQ(sc.PObjRelBox(), Point3(0.0f, 0.0f, 0.0f));

  // Directions: the stored normal and view; fixed reflection and refraction; the IOR is not kept.
  sc.SetNormal(Point3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(sc.Normal(), Point3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(sc.GNormal(), Point3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(sc.V(), Point3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(sc.ReflectVector(), Point3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(sc.RefractVector(1.5f), Point3(0.0f, 0.0f, 1.0f));
  sc.SetIOR(2.0f);
  EXPECT_EQ(sc.GetIOR(), 1.0f);

  // Spaces: every conversion leaves its argument as it is.
  const Point3 p(1.0f, 2.0f, 3.0f);
  for (RefFrame f : {REF_CAMERA, REF_WORLD, REF_OBJECT}) {
    EXPECT_EQ(sc.PointTo(p, f), p);
    EXPECT_EQ(sc.VectorFrom(p, f), p);
  }
  Color bg(0.3f, 0.3f, 0.3f), transp(0.1f, 0.1f, 0.1f);
  sc.GetBGColor(bg, transp);
  EXPECT_EQ(bg, Color(0.3f, 0.3f, 0.3f));
  EXPECT_EQ(transp, Color(0.1f, 0.1f, 0.1f));
  EXPECT_EQ(sc.EvalEnvironMap(nullptr, Point3(0, 0, 1)), AColor(0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace
