#pragma once
// What the perspective deformation tests share: a camera whose view a test sets (or makes fail), nodes in the
// host's scene, switch point records, small meshes, and an independent pinhole projection.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/app/HostCore.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/TriObject.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveObjMod.h"
#include "modifiers/Kvo3PerspectiveSWPoint.h"
#include "modifiers/PerspectiveTable.h"

namespace persptest {

inline HostCore& Core() {
  return *static_cast<HostCore*>(GetCOREInterface());
}

constexpr double kPi = 3.14159265358979323846;

// A camera whose state the test sets; it can also refuse to report one.
class TestCamera : public CameraObject {
 public:
  explicit TestCamera(float fovDeg = 45.0f) { state.fov = static_cast<float>(fovDeg * kPi / 180.0); }
  Class_ID ClassID() override { return Class_ID(0x7E57CA3, 1); }
  RefResult EvalCameraState(TimeValue, Interval& valid, CameraState& cs) override {
    cs = state;
    valid &= stateValid;
    return fails ? REF_FAIL : REF_SUCCEED;
  }
  CameraState state;
  Interval stateValid = FOREVER;
  bool fails = false;
};

// Where a camera-space point lands on the screen of a pinhole camera of horizontal field of view fovDeg (with its
// eye eyeDepth along the view axis): -1 and 1 are the frame's left and right edges, y scaled alike.
struct Screen {
  double x, y;
};
inline Screen Pinhole(const Point3& p, double fovDeg, double eyeDepth = 0.0) {
  const double depth = -static_cast<double>(p.z) - eyeDepth;
  const double half = depth * std::tan(fovDeg * kPi / 360.0);
  return {p.x / half, p.y / half};
}

inline SwitchPointRecord Band(float length, float fov) {
  SwitchPointRecord r;
  r.rangeValue = length;
  r.fov = fov;
  return r;
}

// A quad of four vertices and two faces, at depth (looking down -Z from the origin), in world space.
inline Mesh Quad(float depth, float size = 10.0f) {
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, Point3(-size, -size, -depth));
  m.setVert(1, Point3(size, -size, -depth));
  m.setVert(2, Point3(size, size, -depth));
  m.setVert(3, Point3(-size, size, -depth));
  m.setNumFaces(2);
  Face f;
  f.setVerts(0, 1, 2);
  m.setFace(0, f);
  f.setVerts(0, 2, 3);
  m.setFace(1, f);
  return m;
}

class PerspectiveFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    Core().SetCurEditObject(nullptr);
    Core().ClearSelection();
    Core().GetScene().Reset();
    theHold.Reset();
  }

  INode* AddNode(const char* name, Object* obj, const Point3& at = Point3()) {
    auto* node = new INode;
    Core().GetScene().RootNode()->AttachChild(node);
    node->SetName(name);
    if (obj) node->SetObjectRef(obj);
    node->PositionTrack().SetValue(at);
    return node;
  }

  // A camera at the origin looking down -Z.
  INode* AddCamera(float fovDeg = 45.0f, TestCamera** camera = nullptr) {
    auto* cam = new TestCamera(fovDeg);
    if (camera) *camera = cam;
    return AddNode("Camera", cam);
  }

  static Kvo3PerspectiveCamMod* NewCamMod() {
    return static_cast<Kvo3PerspectiveCamMod*>(static_cast<ReferenceTarget*>(theKvo3PerspectiveCamModDesc->Create(FALSE)));
  }
  static Kvo3PerspectiveObjMod* NewObjMod() {
    return static_cast<Kvo3PerspectiveObjMod*>(static_cast<ReferenceTarget*>(theKvo3PerspectiveObjModDesc->Create(FALSE)));
  }
  static Kvo3PerspectiveSWPoint* NewPoint() {
    return static_cast<Kvo3PerspectiveSWPoint*>(
        static_cast<ReferenceTarget*>(theKvo3PerspectiveSWPointDesc->Create(FALSE)));
  }

  // A camera carrying a new camera modifier, and a node of mesh carrying an object modifier bound to both.
  struct Rig {
    INode* camera;
    Kvo3PerspectiveCamMod* camMod;
    INode* object;
    Kvo3PerspectiveObjMod* objMod;
  };
  Rig AddRig(float cameraFov, const Mesh& mesh, Object* obj = nullptr) {
    Rig rig{};
    rig.camera = AddCamera(cameraFov);
    rig.camMod = NewCamMod();
    EXPECT_TRUE(Core().AddModifier(*rig.camera, *rig.camMod));
    if (!obj) {
      auto* tri = new TriObject;
      tri->mesh = mesh;
      obj = tri;
    }
    rig.object = AddNode("Object", obj);
    rig.objMod = NewObjMod();
    EXPECT_TRUE(Core().AddModifier(*rig.object, *rig.objMod));
    rig.objMod->Bind(rig.camMod, rig.camera);
    return rig;
  }

  // The world-space vertices of what the node evaluates to.
  static std::vector<Point3> Vertices(INode* node, TimeValue t = 0) {
    std::vector<Point3> out;
    Object* obj = node->EvalWorldState(t).obj;
    const Matrix3 tm = node->GetObjTMAfterWSM(t);
    if (auto* tri = dynamic_cast<TriObject*>(obj))
      for (int i = 0; i < tri->GetMesh().getNumVerts(); ++i) out.push_back(tm.PointTransform(tri->GetMesh().getVert(i)));
    if (auto* poly = dynamic_cast<PolyObject*>(obj))
      for (int i = 0; i < poly->GetMesh().numv(); ++i) out.push_back(tm.PointTransform(poly->GetMesh().P(i)));
    return out;
  }
};

inline ::testing::AssertionResult Near(const Point3& a, const Point3& b, float tolerance) {
  if (Length(a - b) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

}  // namespace persptest
