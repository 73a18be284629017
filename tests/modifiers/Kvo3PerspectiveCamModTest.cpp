// The perspective camera modifier: its default state, deforming objects through the host's pipeline (triangle and
// polygon objects, normals, the switch in the stack), the cache, the undoable switch point list, the object
// modifiers it deletes with its camera, and its scene-file chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/app/SceneDescription.h"
#include "host/app/SceneFile.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/MNMesh.h"
#include "tests/modifiers/PerspectiveFixture.h"

// Gives the class directory that the scene loader and the procedural box lookup below search for
// classes by internal name.
ClassDirectory& TestClassDirectory();

namespace persptest {
namespace {

using C = Kvo3PerspectiveCamMod;
using P = Kvo3PerspectiveSWPoint;

// Returns parameter block 0: the basic parameters of a modifier, or a switch point's own block;
// most reads and writes in these tests go through it.
IParamBlock2* Block(ReferenceTarget* t) { return t->GetParamBlock(0); }

class Kvo3PerspectiveCamModTest : public PerspectiveFixture {
 protected:
  // A quad 50 units in front of the camera, seen through the default switch point widened to 90 degrees.
  Rig WideRig(float cameraFov = 45.0f, Object* obj = nullptr) {
    // The camera's 45 degrees against the point's 90 give a scale of tan(22.5°)/tan(45°) =
    // 0.41421356, the factor the x and y checks below multiply by.
    Rig rig = AddRig(cameraFov, Quad(50.0f), obj);
    rig.camMod->GetSwitchPoint(0)->SetFov(0, 90.0f);
    return rig;
  }
  // A new switch point with its name and field of view.
  static P* Point(const char* name, float fov) {
    // The point comes from NewPoint unnamed, so the name given here is what the saved-scene and
    // clone checks compare.
    P* p = NewPoint();
    p->SetName(name);
    p->SetFov(0, fov);
    return p;
  }
  // Reads the list in order through NumSwitchPoints and GetSwitchPoint, so the undo test can
  // compare whole lists, order included.
  static std::vector<P*> Points(C* mod) {
    std::vector<P*> points;
    for (int i = 0; i < mod->NumSwitchPoints(); ++i) points.push_back(mod->GetSwitchPoint(i));
    return points;
  }
};

// A new modifier holds two references, its block and one point; index 2 is past the end and gives
// an empty name and a null reference.
TEST_F(Kvo3PerspectiveCamModTest, ANewModifierHasOneDefaultSwitchPointNamedPoint1) {
  C* mod = NewCamMod();
  EXPECT_EQ(mod->NumRefs(), 2);
  EXPECT_EQ(mod->NumSubs(), 2);
  ASSERT_EQ(mod->NumSwitchPoints(), 1);
  EXPECT_EQ(mod->GetSelection(), 0);
  EXPECT_EQ(std::string(mod->SubAnimName(0)), "Basic Parameters");
  EXPECT_EQ(std::string(mod->SubAnimName(1)), "POINT1");
  EXPECT_EQ(std::string(mod->SubAnimName(2)), "");
  EXPECT_EQ(mod->GetReference(2), nullptr);
  IParamBlock2* pb = Block(mod);
  for (ParamID id : {C::kLensDistortion, C::kFalloff, C::kOffsetH, C::kOffsetV}) EXPECT_EQ(pb->GetFloat(id), 0.0f);
  EXPECT_EQ(pb->GetInt(C::kRecalcNormal), 0);

  P* point = mod->GetSwitchPoint(0);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(std::string(point->GetName()), "Point1");
  IParamBlock2* sp = Block(point);
  EXPECT_EQ(sp->GetInt(P::kRangeType), P::kRangeByValue);
  EXPECT_EQ(sp->GetFloat(P::kRangeValue), 100.0f);
  EXPECT_EQ(sp->GetFloat(P::kFov), 45.0f);
  EXPECT_EQ(sp->GetInt(P::kFovInit), 0);
  for (ParamID id : {P::kOrtho, P::kInvert}) EXPECT_EQ(sp->GetInt(id), 0);
  for (ParamID id : {P::kTwist, P::kOffsetHorizontal, P::kOffsetVartical}) EXPECT_EQ(sp->GetFloat(id), 0.0f);
  EXPECT_EQ(sp->GetINode(P::kRangeObject), nullptr);
  // A point the modifier has not named yet has no name.
  EXPECT_EQ(std::string(NewPoint()->GetName()), "");
  mod->DeleteMe();
}

TEST_F(Kvo3PerspectiveCamModTest, BoundObjectsAreDeformedInTheirOwnKindOfMesh) {
  // Each kind of object runs through the same rig; the scene is reset at the end of each pass so
  // the next rig starts empty.
  for (bool polygon : {false, true}) {
    SCOPED_TRACE(polygon ? "polygon object" : "triangle object");
    Object* obj = nullptr;
    if (polygon) {
      auto* poly = new PolyObject;
      poly->mm.SetFromTri(Quad(50.0f));
      obj = poly;
    }
    Rig rig = WideRig(45.0f, obj);
    Object* result = rig.object->EvalWorldState(0).obj;
    // The result must keep the input's kind: a polygon object stays a PolyObject and a triangle
    // object does not become one.
    EXPECT_EQ(dynamic_cast<PolyObject*>(result) != nullptr, polygon);
    const std::vector<Point3> moved = Vertices(rig.object);
    const Mesh plain = Quad(50.0f);
    ASSERT_EQ(moved.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const Point3 p = plain.getVert(i);
      // x and y shrink by 0.41421356 while depth is kept, e.g. a corner at x 10 ends at 4.142.
      EXPECT_TRUE(Near(moved[static_cast<size_t>(i)], Point3(p.x * 0.41421356f, p.y * 0.41421356f, p.z), 1e-4f));
    }
    // The camera itself stays as it is.
    EXPECT_NE(dynamic_cast<CameraObject*>(rig.camera->EvalWorldState(0).obj), nullptr);
    // Reset clears the rig so the next iteration's AddRig does not find the first camera and
    // object still in the scene.
    Core().GetScene().Reset();
  }

  // A procedural box is converted on its way into world space and deformed as a triangle mesh.
  auto* box = dynamic_cast<Object*>(
      static_cast<ReferenceTarget*>(TestClassDirectory().FindByInternalName("Box")->Create(FALSE)));
  ASSERT_NE(box, nullptr);
  Rig rig = WideRig(45.0f, box);
  // The box is moved 80 deep so the whole of it stands in front of the camera, and every x must
  // stay within the 50-unit half-width scaled by 0.41421356.
  rig.object->PositionTrack().SetValue(Point3(0, 0, -80));
  rig.object->InvalidateTM();
  const std::vector<Point3> moved = Vertices(rig.object);
  ASSERT_FALSE(moved.empty());
  for (const Point3& p : moved) EXPECT_LE(std::fabs(p.x), 0.41421356f * 50.0f + 1e-3f);
}

TEST_F(Kvo3PerspectiveCamModTest, ChangesOfThePointsTheModifierOrTheCameraDeformAgain) {
  Rig rig = WideRig();
  const float x0 = Vertices(rig.object)[1].x;
  // Start value: 10 × tan(22.5°)/tan(45°) = 4.142.
  EXPECT_NEAR(x0, 10.0f * 0.41421356f, 1e-4f);

  rig.camMod->GetSwitchPoint(0)->SetFov(0, 60.0f);
  // At 60 degrees the divisor is tan(30°) = 0.57735027, so x becomes 4.142 / 0.577 = 7.174.
  EXPECT_NEAR(Vertices(rig.object)[1].x, 10.0f * 0.41421356f / 0.57735027f, 1e-4f);

  Block(rig.camMod)->SetValue(C::kOffsetH, 0, 4.0f);  // the shift at the camera fades out at the first point
  // The quad is 50 deep and the point's range is 100, so half of the 4-unit shift is left: 7.174 +
  // 2 = 9.174.
  EXPECT_NEAR(Vertices(rig.object)[1].x, 10.0f * 0.41421356f / 0.57735027f + 4.0f * 0.5f, 1e-4f);
  Block(rig.camMod)->SetValue(C::kOffsetH, 0, 0.0f);

  // The camera moves back: the quad now stands 150 deep, beyond the switch point.
  rig.camera->PositionTrack().SetValue(Point3(0, 0, 100));
  // InvalidateTM makes the new position count at the next evaluation; without it the quad would be
  // deformed at its old depth.
  rig.camera->InvalidateTM();
  const std::vector<Point3> far = Vertices(rig.object);
  // Beyond the last point the extrapolated band keeps the point's 60-degree scale, so x stays
  // 7.174 and the local depth stays at -50.
  EXPECT_NEAR(far[1].x, 10.0f * 0.41421356f / 0.57735027f, 1e-4f);
  EXPECT_NEAR(far[1].z, -50.0f, 1e-4f);
}

TEST_F(Kvo3PerspectiveCamModTest, AnAnimatedCameraDeformsAnewAtEveryTime) {
  TestCamera* cam = nullptr;
  Rig rig{};
  rig.camera = AddCamera(45.0f, &cam);
  // Declaring the camera state valid only at time 0 makes the modifier read the camera again at
  // any other time instead of reusing its result.
  cam->stateValid = Interval(0, 0);
  rig.camMod = NewCamMod();
  ASSERT_TRUE(Core().AddModifier(*rig.camera, *rig.camMod));
  rig.camMod->GetSwitchPoint(0)->SetFov(0, 90.0f);
  auto* tri = new TriObject;
  tri->mesh = Quad(50.0f);
  rig.object = AddNode("Object", tri);
  rig.objMod = NewObjMod();
  ASSERT_TRUE(Core().AddModifier(*rig.object, *rig.objMod));
  rig.objMod->Bind(rig.camMod, rig.camera);

  EXPECT_NEAR(Vertices(rig.object, 0)[1].x, 10.0f * 0.41421356f, 1e-4f);
  cam->state.fov = static_cast<float>(60.0 * kPi / 180.0);  // what the camera says at the next time
  // At time 160 the camera reports 60 degrees against the point's 90: tan(30°)/tan(45°) = 0.57735,
  // so x is 5.774.
  EXPECT_NEAR(Vertices(rig.object, 160)[1].x, 10.0f * 0.57735027f, 1e-4f);
}

TEST_F(Kvo3PerspectiveCamModTest, TheCacheHoldsAsLongAsEveryValueItRead) {
  C* mod = NewCamMod();
  // With no animated value read, the cache is valid forever.
  EXPECT_TRUE(mod->UpdateCache(0, FOREVER) == FOREVER);
  Block(mod->GetSwitchPoint(0))->SetKey(P::kTwist, 0, 0.0f);
  Block(mod->GetSwitchPoint(0))->SetKey(P::kTwist, 4800, 90.0f);
  // Time 2400 lies between the twist keys at 0 and 4800, where the value changes at every tick, so
  // validity shrinks to that instant.
  EXPECT_TRUE(mod->UpdateCache(2400, FOREVER) == Interval(2400, 2400));
  // After the last key the twist is constant from 4800 on; intersected with the given 0 to 20000
  // this leaves 4800 to 20000.
  EXPECT_TRUE(mod->UpdateCache(9600, Interval(0, 20000)) == Interval(4800, 20000));
  EXPECT_TRUE(mod->LocalValidity(6000) == Interval(4800, TIME_PosInfinity));
  mod->DeleteMe();
}

TEST_F(Kvo3PerspectiveCamModTest, SwitchedOffInItsStackTheModifierMovesNothing) {
  Mesh mesh = Quad(50.0f);
  mesh.SpecifyNormals();
  // The normals are marked as computed so that the pass through the disabled modifier can be
  // checked to set the modifier support flag.
  mesh.GetSpecifiedNormals()->SetFlag(MESH_NORMAL_NORMALS_COMPUTED);
  Rig rig = WideRig(45.0f, [&] {
    auto* tri = new TriObject;
    tri->mesh = mesh;
    return tri;
  }());
  // Disabled, the modifier must leave the vertices exactly equal, not merely near, to the input.
  rig.camMod->DisableMod();
  const std::vector<Point3> after = Vertices(rig.object);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[static_cast<size_t>(i)], mesh.getVert(i));
  auto* tri = dynamic_cast<TriObject*>(rig.object->EvalWorldState(0).obj);
  ASSERT_NE(tri, nullptr);
  ASSERT_NE(tri->GetMesh().GetSpecifiedNormals(), nullptr);
  EXPECT_TRUE(tri->GetMesh().GetSpecifiedNormals()->GetFlag(MESH_NORMAL_MODIFIER_SUPPORT));
  rig.camMod->EnableMod();
  EXPECT_NE(Vertices(rig.object)[1], mesh.getVert(1));
}

TEST_F(Kvo3PerspectiveCamModTest, RecalculatedNormalsFollowTheDeformationAndKeptOnesStay) {
  for (bool polygon : {false, true}) {
    for (bool recalc : {false, true}) {
      SCOPED_TRACE(std::string(polygon ? "polygon" : "triangle") + (recalc ? ", recalculated" : ", kept"));
      Mesh mesh = Quad(50.0f);
      mesh.SpecifyNormals();
      // The normals are tilted away from the quad's own normal so that kept normals can be told
      // apart from recalculated ones.
      const Point3 tilted = FNormalize(Point3(1, 0, 1));
      for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) mesh.setSpecifiedNormal(f, k, tilted);
      Object* obj;
      if (polygon) {
        auto* poly = new PolyObject;
        poly->mm.SetFromTri(mesh);
        obj = poly;
      } else {
        auto* tri = new TriObject;
        tri->mesh = mesh;
        obj = tri;
      }
      Rig rig = WideRig(45.0f, obj);
      // With recalculation on, the specified normals are dropped and the result has none; with it
      // off the tilted corner normal must survive unchanged.
      Block(rig.camMod)->SetValue(C::kRecalcNormal, 0, recalc ? 1 : 0);
      Object* result = rig.object->EvalWorldState(0).obj;
      const NormalSpec* spec = nullptr;
      if (auto* tri = dynamic_cast<TriObject*>(result)) spec = tri->GetMesh().GetSpecifiedNormals();
      if (auto* poly = dynamic_cast<PolyObject*>(result)) spec = poly->GetMesh().GetSpecifiedNormals();
      if (recalc) {
        EXPECT_EQ(spec, nullptr);
      } else {
        ASSERT_NE(spec, nullptr);
        EXPECT_TRUE(Near(spec->GetCornerNormal(0, 0), tilted, 1e-5f));
        // Only the triangle path is expected to flag modifier support on the kept normals.
        if (!polygon) {
          EXPECT_TRUE(spec->GetFlag(MESH_NORMAL_MODIFIER_SUPPORT));
        }
      }
      Core().GetScene().Reset();
    }
  }
}

TEST_F(Kvo3PerspectiveCamModTest, UndoOfASwitchPointListChangeGivesBackTheSamePointsAndSelection) {
  Rig rig = WideRig();
  C* mod = rig.camMod;
  P* first = mod->GetSwitchPoint(0);
  const float wide = Vertices(rig.object)[1].x;
  P* second = Point("Point2", 30.0f);
  P* third = Point("Point3", 60.0f);
  // selection is what SetSwitchPoints is given, expectSelection what it must keep afterwards.
  struct Step {
    const char* name;
    std::vector<P*> points;
    int selection;
    int expectSelection;
  };
  const std::vector<Step> steps = {
      {"add two", {first, second, third}, 1, 1},
      {"move up", {second, first, third}, 0, 0},
      {"delete one", {second, third}, 5, 1},
  };
  // Each entry records the list and selection after a step, so index k is the state that undoing
  // step k+1 must restore.
  std::vector<std::vector<P*>> lists = {Points(mod)};
  std::vector<int> selections = {mod->GetSelection()};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    theHold.Begin();
    mod->SetSwitchPoints(s.points, s.selection);
    theHold.Accept("Switch Point Change");
    EXPECT_EQ(Points(mod), s.points);
    EXPECT_EQ(mod->GetSelection(), s.expectSelection);
    // One reference for the block plus one per point.
    EXPECT_EQ(mod->NumRefs(), 1 + static_cast<int>(s.points.size()));
    lists.push_back(Points(mod));
    selections.push_back(mod->GetSelection());
  }
  EXPECT_EQ(std::string(theHold.UndoLabel(0)), "Switch Point Change");
  // The deformation follows the list: the quad now stands in the second point's 30-degree band.
  EXPECT_NE(Vertices(rig.object)[1].x, wide);

  // Undo runs from the last step back to the first; redo then runs forward again through the same
  // recorded states.
  for (size_t k = steps.size(); k > 0; --k) {
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Points(mod), lists[k - 1]) << "after undoing step " << k;
    EXPECT_EQ(mod->GetSelection(), selections[k - 1]);
  }
  // After all undos the list is the first point alone again, so the quad is back at its 90-degree
  // value.
  EXPECT_NEAR(Vertices(rig.object)[1].x, wide, 1e-5f);
  for (size_t k = 1; k <= steps.size(); ++k) {
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(Points(mod), lists[k]) << "after redoing step " << k;
    EXPECT_EQ(mod->GetSelection(), selections[k]);
  }

  // Outside a hold the change is made and nothing is recorded; a point left out goes with its last reference.
  const AnimHandle goneHandle = third->GetHandle();
  // Reset empties the hold, so the change below records nothing and the point left out of the list
  // loses its last reference.
  theHold.Reset();
  mod->SetSwitchPoints({second}, 0);
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
  EXPECT_EQ(Points(mod), std::vector<P*>{second});
  // The handle is taken before the change because the pointer can no longer be used once the point
  // is deleted.
  EXPECT_EQ(Animatable::GetAnimByHandle(goneHandle), nullptr);
}

TEST_F(Kvo3PerspectiveCamModTest, DeletingTheCameraOrItsModifierDeletesTheBoundObjectModifiers) {
  for (bool deleteNode : {true, false}) {
    SCOPED_TRACE(deleteNode ? "the camera node is deleted" : "the modifier is taken off the camera");
    Rig rig = WideRig();
    INode* second = AddNode("Second", new TriObject);
    Kvo3PerspectiveObjMod* secondMod = NewObjMod();
    ASSERT_TRUE(Core().AddModifier(*second, *secondMod));
    secondMod->Bind(rig.camMod, rig.camera);
    // Another camera's modifier with its own bound object is left alone.
    INode* otherCamera = AddCamera();
    C* otherMod = NewCamMod();
    ASSERT_TRUE(Core().AddModifier(*otherCamera, *otherMod));
    INode* other = AddNode("Other", new TriObject);
    Kvo3PerspectiveObjMod* otherObjMod = NewObjMod();
    ASSERT_TRUE(Core().AddModifier(*other, *otherObjMod));
    otherObjMod->Bind(otherMod, otherCamera);

    std::vector<Kvo3PerspectiveObjMod*> bound;
    // The vector is refilled, not appended to: the second call returns empty because no object
    // modifier of rig.camMod is bound to otherCamera.
    rig.camMod->CollectObjMods(bound, rig.camera);
    EXPECT_EQ(bound.size(), 2u);
    rig.camMod->CollectObjMods(bound, otherCamera);
    EXPECT_TRUE(bound.empty());

    if (deleteNode)
      Core().DeleteNode(rig.camera);
    else
      Core().DeleteModifier(*rig.camera, *rig.camMod);
    // Both object modifiers bound to the removed camera modifier are gone from the scene, while
    // the one bound to the other camera keeps its node.
    EXPECT_EQ(Core().FindNodeWithModifier(rig.objMod), nullptr);
    EXPECT_EQ(Core().FindNodeWithModifier(secondMod), nullptr);
    EXPECT_EQ(Core().FindNodeWithModifier(otherObjMod), other);
    // Reset is needed so each pass starts with a scene holding only its own rig.
    Core().GetScene().Reset();
  }

  // Taken off in an undo step, the camera modifier comes back with the modifiers bound to it.
  Rig rig = WideRig();
  theHold.Begin();
  Core().DeleteModifier(*rig.camera, *rig.camMod);
  theHold.Accept("Delete Modifier");
  EXPECT_EQ(Core().FindNodeWithModifier(rig.objMod), nullptr);
  // Undo must return the camera modifier to its camera and the bound object modifier to its
  // object, and the deformation must be back at 4.142.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Core().FindNodeWithModifier(rig.camMod), rig.camera);
  EXPECT_EQ(Core().FindNodeWithModifier(rig.objMod), rig.object);
  EXPECT_NEAR(Vertices(rig.object)[1].x, 10.0f * 0.41421356f, 1e-4f);
}

TEST_F(Kvo3PerspectiveCamModTest, ASavedSceneLoadsItsSwitchPointsAndBindings) {
  std::string error;
  RenderSettings settings;
  ASSERT_TRUE(LoadSceneDescriptionText(R"({"nodes": [
      {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 45}},
       "modifiers": [{"class": "Korvo3_PerspectiveCameraModifier", "id": "persp", "params": {"sub[1].fov": 90}}]},
      {"name": "Marker", "object": {"class": "Box"}, "position": [0, 0, -150]},
      {"name": "Object", "object": {"class": "Box", "params": {"width": 20, "length": 20, "height": 20}},
       "position": [3, 2, -170],
       "modifiers": [{"class": "Korvo3_PerspectiveObjectModifier", "params": {"cameraNode": "Camera"},
                      "references": {"1": "persp"}}]}]})",
                                       "saved.json", "", TestClassDirectory(), Core().GetScene(), settings, &error))
      << error;
  // Walks every stack of the node and keeps the last camera modifier found, or null if there is
  // none.
  auto camModOf = [](INode* camera) {
    C* found = nullptr;
    for (IDerivedObject* s : NodeStacks(camera))
      for (int i = 0; i < s->NumModifiers(); ++i)
        if (auto* m = dynamic_cast<C*>(s->GetModifier(i))) found = m;
    return found;
  };
  C* mod = camModOf(Core().GetINodeByName("Camera"));
  ASSERT_NE(mod, nullptr);
  P* byObject = Point("Point2", 30.0f);
  // Point2 ends its band at the marker 150 deep, so the 70-degree Point3 band, which holds the box
  // at 170, starts there.
  byObject->SetRangeType(0, P::kRangeByObject);
  byObject->SetRangeObject(0, Core().GetINodeByName("Marker"));
  mod->SetSwitchPoints({mod->GetSwitchPoint(0), byObject, Point("Point3", 70.0f)}, 2);
  const std::vector<Point3> before = Vertices(Core().GetINodeByName("Object"));
  // The box stands in the third band, which starts at the marker.
  Box3 box;
  for (const Point3& p : before) box += p;
  // The 20-unit box comes out narrower than 19 units, showing it really is deformed before saving,
  // so the comparison after reload means something.
  EXPECT_LT(box.pmax.x - box.pmin.x, 19.0f);

  MemorySink sink;
  ASSERT_TRUE(Core().GetScene().Save(sink, &error)) << error;
  MemorySource source(sink.Bytes());
  // Save then Open goes through the scene file chunks, not the description text, so the switch
  // point count, names, range object and fields of view must all survive that path.
  ASSERT_TRUE(Core().GetScene().Open(source, &error)) << error;

  C* loaded = camModOf(Core().GetINodeByName("Camera"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->NumSwitchPoints(), 3);
  EXPECT_EQ(std::string(loaded->GetSwitchPoint(1)->GetName()), "Point2");
  EXPECT_EQ(loaded->GetSwitchPoint(1)->GetRangeObject(0), Core().GetINodeByName("Marker"));
  EXPECT_EQ(loaded->GetSwitchPoint(2)->GetFov(0), 70.0f);
  const std::vector<Point3> after = Vertices(Core().GetINodeByName("Object"));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(Near(after[i], before[i], 1e-4f)) << i;
}

// A null count writes no count chunk; an empty vector writes the chunk with no data. The bytes are
// written as given, so short or bad counts can be produced.
std::vector<std::uint8_t> CamModChunks(const std::vector<std::uint8_t>* count) {
  ChunkWriter w;
  if (count) {
    w.BeginChunk(C::kSwitchPointCountChunk);
    if (!count->empty()) w.Write(count->data(), static_cast<ULONG>(count->size()), nullptr);
    w.EndChunk();
  }
  w.BeginChunk(C::kModifierBaseChunk);
  w.EndChunk();
  return w.Bytes();
}

TEST_F(Kvo3PerspectiveCamModTest, LoadSizesTheListOnlyFromACountItCouldRead) {
  struct Case {
    const char* what;
    bool hasChunk;
    std::vector<std::uint8_t> count;
    IOResult result;
    int slots;
    int selection;
  };
  const Case cases[] = {
      {"three", true, {3, 0, 0, 0}, IO_OK, 3, 0},
      {"none: an empty list and no selection", true, {0, 0, 0, 0}, IO_OK, 0, -1},
      {"no count chunk", false, {}, IO_OK, 1, 0},
      {"cut short", true, {3, 0}, IO_ERROR, 1, 0},
      {"empty chunk", true, {}, IO_ERROR, 1, 0},
      {"negative", true, {0xFF, 0xFF, 0xFF, 0xFF}, IO_ERROR, 1, 0},
      {"more than a scene can hold", true, {0x00, 0x00, 0x01, 0x00}, IO_ERROR, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    C* mod = NewCamMod();
    P* kept = mod->GetSwitchPoint(0);
    MemorySource source(CamModChunks(c.hasChunk ? &c.count : nullptr));
    ChunkReader reader(source);
    // Only a fully read count in range resizes the list; on any error or a missing chunk the one
    // default point and selection 0 remain.
    EXPECT_EQ(mod->Load(&reader), c.result);
    ASSERT_EQ(mod->NumSwitchPoints(), c.slots);
    EXPECT_EQ(mod->NumRefs(), 1 + c.slots);
    EXPECT_EQ(mod->GetSelection(), c.selection);
    // After a good count the slots are empty, waiting for the loader to set each point reference.
    if (c.result == IO_OK && c.hasChunk) {
      for (int i = 0; i < c.slots; ++i) EXPECT_EQ(mod->GetReference(1 + i), nullptr) << "the host fills the slots";
    } else {
      EXPECT_EQ(mod->GetSwitchPoint(0), kept);
    }
    mod->DeleteMe();
  }

  // A list the file left empty deforms nothing, and an empty slot is a band of no length.
  Rig rig = WideRig();
  const std::vector<std::uint8_t> none = {0, 0, 0, 0};
  MemorySource empty(CamModChunks(&none));
  ChunkReader reader(empty);
  ASSERT_EQ(rig.camMod->Load(&reader), IO_OK);
  // Load sends no change by itself here, so dependents are told explicitly to make the object
  // evaluate again against the empty list.
  rig.camMod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(Vertices(rig.object)[1], Quad(50.0f).getVert(1));
  rig.camMod->SelectSwitchPoint(3);
  // With no points, any selection, in range or not, stays at -1.
  EXPECT_EQ(rig.camMod->GetSelection(), -1);

  // Saving writes the count as a 32-bit number ahead of the base data.
  C* three = NewCamMod();
  three->SetSwitchPoints({NewPoint(), NewPoint(), NewPoint()}, 0);
  ChunkWriter w;
  ASSERT_EQ(three->Save(&w), IO_OK);
  MemorySource saved(w.Bytes());
  ChunkReader in(saved);
  ASSERT_EQ(in.OpenChunk(), IO_OK);
  // The count chunk must be the first one written, ahead of the base data.
  EXPECT_EQ(in.CurChunkID(), C::kSwitchPointCountChunk);
  std::int32_t count = 0;
  EXPECT_EQ(ReadValue(&in, &count), IO_OK);
  EXPECT_EQ(count, 3);
  three->DeleteMe();
}

TEST_F(Kvo3PerspectiveCamModTest, AClonedModifierHasCopiesOfItsSwitchPointsWithTheirRangeObjects) {
  C* mod = NewCamMod();
  INode* marker = AddNode("Marker", new TriObject, Point3(0, 0, -150));
  P* byObject = Point("Point2", 30.0f);
  byObject->SetRangeType(0, P::kRangeByObject);
  byObject->SetRangeObject(0, marker);
  mod->SetSwitchPoints({mod->GetSwitchPoint(0), byObject}, 1);
  Block(mod)->SetValue(C::kFalloff, 0, 40.0f);

  // CloneRefHierarchy copies the block and every point, but the copy's selection is 0 even though
  // the original's is 1.
  auto* copy = dynamic_cast<C*>(CloneRefHierarchy(mod));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->NumSwitchPoints(), 2);
  EXPECT_EQ(copy->GetSelection(), 0);
  EXPECT_EQ(Block(copy)->GetFloat(C::kFalloff), 40.0f);
  EXPECT_NE(Block(copy), Block(mod));
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(copy->GetSwitchPoint(i), mod->GetSwitchPoint(i));
    EXPECT_EQ(std::string(copy->GetSwitchPoint(i)->GetName()), std::string(mod->GetSwitchPoint(i)->GetName()));
  }
  // The copied band still ends at the object: its record is the original's.
  SwitchPointRecord a, b;
  Interval valid = FOREVER;
  // The shared validity interval is only narrowed here; the records are what is compared.
  mod->GetSwitchPoint(1)->GetRecord(0, valid, a);
  copy->GetSwitchPoint(1)->GetRecord(0, valid, b);
  EXPECT_EQ(b.rangeObject, marker);
  EXPECT_EQ(a.rangeObject, b.rangeObject);
  EXPECT_EQ(a.fov, b.fov);
  copy->DeleteMe();
  mod->DeleteMe();
}

}  // namespace
}  // namespace persptest
