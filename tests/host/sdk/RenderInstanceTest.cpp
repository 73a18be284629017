// Meshes, render instances and the render context's instance list.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdk/Mesh.h"
#include "host/sdk/RenderGlobalContext.h"

namespace {

TEST(MeshTest, ResizingKeepsTheFirstVerticesAndAccessOutsideIsHarmless) {
  Mesh mesh;
  mesh.setNumVerts(3);
  for (int i = 0; i < 3; ++i) mesh.setVert(i, Point3(static_cast<float>(i), 1, 2));
  mesh.setNumVerts(5);
  EXPECT_EQ(mesh.getNumVerts(), 5);
  EXPECT_EQ(mesh.getVert(2), Point3(2, 1, 2));
  EXPECT_EQ(mesh.getVert(4), Point3());
  mesh.setNumVerts(2);
  EXPECT_EQ(mesh.getVert(1), Point3(1, 1, 2));
  mesh.setVert(2, Point3(9, 9, 9));  // outside: ignored
  mesh.setVert(-1, Point3(9, 9, 9));
  EXPECT_EQ(mesh.getNumVerts(), 2);
  EXPECT_EQ(mesh.getVert(2), Point3());
  EXPECT_EQ(mesh.getVert(-1), Point3());
  mesh.setNumVerts(-4);
  EXPECT_EQ(mesh.getNumVerts(), 0);
}

TEST(RenderGlobalContextTest, CopiesShareTheFramesInstanceList) {
  std::vector<RenderInstance> instances(2);
  std::vector<RenderInstance*> list = {&instances[0], nullptr, &instances[1]};
  RenderGlobalContext context;
  EXPECT_EQ(context.NumRenderInstances(), 0);
  EXPECT_EQ(context.GetRenderInstance(0), nullptr);
  context.SetRenderInstances(list);
  const RenderGlobalContext copy = context;

  ASSERT_EQ(copy.NumRenderInstances(), 3);
  EXPECT_EQ(copy.GetRenderInstance(0), &instances[0]);
  EXPECT_EQ(copy.GetRenderInstance(1), nullptr);
  EXPECT_EQ(copy.GetRenderInstance(3), nullptr);
  EXPECT_EQ(copy.GetRenderInstance(-1), nullptr);
  list[1] = &instances[1];  // the frame's list, not a snapshot of it
  EXPECT_EQ(copy.GetRenderInstance(1), &instances[1]);
}

}  // namespace
