// Map coordinates along lines: which channels an instance provides for the maps of its line sets' brushes, the
// records of an edge run's two ends, and what the line scene's shade context answers for a segment of them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "host/sdk/Mesh.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/SCLine3D.h"
#include "lines/engine/UVWInstance.h"
#include "tests/lines/engine/LineEngineFixture.h"
#include "tests/lines/engine/LineSceneFixture.h"

namespace enginetest {
namespace {

inline constexpr Class_ID kProbeMapClassID(0x6B7A0002, 0x00000A10);

// A map that reads one map channel and answers its UVW as its colour.
class ProbeMap : public Texmap {
 public:
  explicit ProbeMap(int ch) : channel(ch) {}
  Class_ID ClassID() override { return kProbeMapClassID; }
  void GetClassName(CStr& s) override { s = "ProbeMap"; }
  void LocalMappingsRequired(int, BitArray& mapReq, BitArray& bumpReq) override {
    mapReq.Set(channel);
    bumpReq.Set(channel);
  }
  AColor EvalColor(ShadeContext& sc) override {
    const Point3 p = sc.UVW(channel);
    return AColor(p.x, p.y, p.z, 1.0f);
  }
  int channel;
};

void ExpectNear(const Point3& got, const Point3& want, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Triangle A (0,0,0), B (2,0,0), C (0,2,0) with channel 1 stored out of corner order, specified vertex normals
// that differ per corner, and a camera 10 units away (with a turn, so object and camera spaces differ).
struct Triangle {
  static constexpr float kS = 0.70710678f;
  Triangle() {
    mesh.setNumVerts(3);
    mesh.setVert(0, Point3(0, 0, 0));
    mesh.setVert(1, Point3(2, 0, 0));
    mesh.setVert(2, Point3(0, 2, 0));
    mesh.setNumFaces(1);
    Face f;
    f.setVerts(0, 1, 2);
    mesh.setFace(0, f);
    mesh.setMapSupport(1);
    mesh.setNumMapVerts(1, 3);
    mesh.setMapVert(1, 0, tc);
    mesh.setMapVert(1, 1, ta);
    mesh.setMapVert(1, 2, tb);
    TVFace tf;
    tf.setTVerts(1, 2, 0);
    mesh.setMapFace(1, 0, tf);
    mesh.setSpecifiedNormals(true);
    mesh.setSpecifiedNormal(0, 0, Point3(0, 0, 1));
    mesh.setSpecifiedNormal(0, 1, Point3(1, 0, 1));
    mesh.setSpecifiedNormal(0, 2, Point3(0, 1, 1));
  }
  // Binds inst to the mesh, standing one unit along x, seen by a camera whose world-to-camera transform is a
  // quarter turn about z (x to y, y to -x) and 10 units back.
  void Bind(RenderInstance& inst) {
    inst.mesh = &mesh;
    inst.objToWorld.SetTrans(Point3(1, 0, 0));
    inst.Update(Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(0, 0, -10)));
  }
  Point3 ta{0.1f, 0.2f, 0.0f}, tb{0.9f, 0.2f, 0.0f}, tc{0.1f, 0.8f, 0.5f};
  Mesh mesh;
};

class UVWInstanceTest : public LineEngineFixture {
 protected:
  void SetUp() override {
    LineEngineFixture::SetUp();
    set = NamedLineset("A");
    node = SceneNode("tri");
    AddObjects(set, {node});
    line = NewLine({set});
  }
  Kvo3Brush* Brush() { return set->GetBrush(0, 0); }
  // Extracts line over f with one instance of node bound to the triangle and answers its UVW instance.
  UVWInstance* Extract(HandFrame& f) {
    inst = f.Add(node, nullptr);
    tri.Bind(*inst);
    renderer = line->GetRenderer();
    EXPECT_EQ(renderer->Extract(line, 0, &f.context, nullptr, nullptr), 1);
    return renderer->GetUVWInstance(0);
  }
  UVWInstance* Extract() { return Extract(frame); }
  RenderInstance* Inst() { return inst; }
  Point3 Cam(const Point3& obj) { return Inst()->objToCam.PointTransform(obj); }

  RecordingStages stages;
  HandFrame frame;
  Triangle tri;
  Kvo3Lineset* set = nullptr;
  INode* node = nullptr;
  Kvo3Line* line = nullptr;
  LineRenderer* renderer = nullptr;
  RenderInstance* inst = nullptr;
};

TEST_F(UVWInstanceTest, MapsPresentCountsColourSizeAndDistortionMapsButNotTheDetailOrItsTipMap) {
  struct Case {
    const char* name;
    void (*setUp)(Kvo3Brush*);
    bool maps;
  };
  const Case cases[] = {
      {"no map", [](Kvo3Brush*) {}, false},
      {"tip map only", [](Kvo3Brush* b) { b->GetBrushDetail()->SetSubTexmap(0, new ProbeMap(1)); }, false},
      {"colour map", [](Kvo3Brush* b) { b->SetSubTexmap(1, new ProbeMap(1)); }, true},
      {"size map", [](Kvo3Brush* b) { b->SetSubTexmap(2, new ProbeMap(1)); }, true},
      {"distortion map", [](Kvo3Brush* b) { b->GetBrushDetail()->SetSubTexmap(1, new ProbeMap(1)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set->SetBrush(0, 0, NewBrush());
    c.setUp(Brush());
    HandFrame f;
    UVWInstance* uvw = Extract(f);
    ASSERT_NE(uvw, nullptr);
    EXPECT_EQ(uvw->MapsPresent(), c.maps);
    EXPECT_EQ(uvw->HasStore(), c.maps);
    EXPECT_EQ(uvw->ChannelCount(), c.maps ? 2 : 0);  // channel 1 and the normal
    EXPECT_EQ(uvw->ChannelSet()[UVWInstance::kNormalChannel], c.maps);
    const int r = uvw->AddSegmentUVW(Inst(), Cam(Point3(0, 0, 0)), Cam(Point3(2, 0, 0)), 0);
    EXPECT_EQ(r, c.maps ? 0 : -1);
  }
}

TEST_F(UVWInstanceTest, ChannelsTheMeshLacksAreDroppedAndSlotsFollowChannelOrder) {
  Brush()->SetSubTexmap(1, new ProbeMap(3));  // the mesh has no channel 3
  Brush()->SetSubTexmap(2, new ProbeMap(1));
  UVWInstance* uvw = Extract();
  ASSERT_NE(uvw, nullptr);
  EXPECT_EQ(uvw->ChannelCount(), 2);
  EXPECT_FALSE(uvw->ChannelSet()[3]);
  EXPECT_EQ(uvw->SlotOfChannel(1), 0);
  EXPECT_EQ(uvw->SlotOfChannel(3), -1);
  EXPECT_EQ(uvw->SlotOfChannel(100), 1);
  EXPECT_EQ(uvw->ChannelOfSlot(1), 100);

  // The map asking for channel 3 sees the screen coordinates; the one asking for channel 1 the object's.
  const int r = uvw->AddSegmentUVW(Inst(), Cam(Point3(0, 0, 0)), Cam(Point3(2, 0, 0)), 0);
  SCLine3D sc;
  sc.PrimeCamera(100, 50, 0, Matrix3(), Matrix3());
  uvw->SetupShadeContext(sc, r, false);
  sc.SetScreenSample(Point3(0.25f, 0.75f, 0.0f), Point3(0.25f, 0.75f, 0.0f));
  sc.SetSegmentParameter(0.0f);
  ExpectNear(sc.UVW(3), Point3(0.25f, 0.75f, 0.0f));
  ExpectNear(sc.DUVW(3), Point3(0.01f, 0.02f, 0.0f));
  ExpectNear(sc.UVW(1), tri.ta);
  ExpectNear(sc.DUVW(1), Point3(0, 0, 0));
  const AColor seen = ProbeMap(3).EvalColor(sc);
  EXPECT_FLOAT_EQ(seen.r, 0.25f);
  EXPECT_FLOAT_EQ(seen.g, 0.75f);
}

TEST_F(UVWInstanceTest, RecordsHoldBothEndsFromBarycentricCoordinatesSnappingOntoCorners) {
  Brush()->SetSubTexmap(1, new ProbeMap(1));
  UVWInstance* uvw = Extract();
  ASSERT_NE(uvw, nullptr);
  const float s = Triangle::kS;
  struct Case {
    const char* name;
    Point3 start, end;  // object space
    Point3 uvStart, uvEnd;
    Point3 nStart, nEnd;  // camera space, before normalising
  };
  // Camera space turns x into y and y into -x.
  const Point3 nA(0, 0, 1), nB(0, s, s), nC(-s, 0, s);
  const Case cases[] = {
      {"corner A to corner B", Point3(0, 0, 0), Point3(2, 0, 0), tri.ta, tri.tb, nA, nB},
      {"midpoint of BC to corner C", Point3(1, 1, 0), Point3(0, 2, 0), (tri.tb + tri.tc) * 0.5f, tri.tc,
       (nB + nC) * 0.5f, nC},
      {"a hair off corner A snaps onto it", Point3(1e-7f, 1e-7f, 0), Point3(0.5f, 0.5f, 0), tri.ta,
       tri.ta * 0.5f + tri.tb * 0.25f + tri.tc * 0.25f, nA, nA * 0.5f + nB * 0.25f + nC * 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int r = uvw->AddSegmentUVW(Inst(), Cam(c.start), Cam(c.end), 0);
    ASSERT_GE(r, 0);
    const Point3* rec = uvw->Record(r);
    ASSERT_NE(rec, nullptr);
    ExpectNear(rec[0], c.uvStart);
    ExpectNear(rec[1], c.nStart);
    ExpectNear(rec[2], c.uvEnd);
    ExpectNear(rec[3], c.nEnd);
  }
  // On a corner, or within a millionth of it: the start UVW is that map vertex, bit for bit.
  EXPECT_EQ(uvw->Record(0)[0], tri.ta);
  EXPECT_EQ(uvw->Record(2)[0], tri.ta);
  EXPECT_EQ(uvw->Record(2)[1], nA);
  EXPECT_EQ(uvw->RecordCount(), 3u);
  EXPECT_EQ(uvw->AddSegmentUVW(Inst(), Cam(Point3()), Cam(Point3()), 1), -1);  // no face 1
  EXPECT_EQ(uvw->AddSegmentUVW(nullptr, Cam(Point3()), Cam(Point3()), 0), -1);
}

TEST_F(UVWInstanceTest, RecordsGoOnPagesThatNeverMove) {
  Brush()->SetSubTexmap(1, new ProbeMap(1));
  UVWInstance* uvw = Extract();
  ASSERT_NE(uvw, nullptr);
  ASSERT_EQ(uvw->AddSegmentUVW(Inst(), Cam(Point3(0, 0, 0)), Cam(Point3(2, 0, 0)), 0), 0);
  const Point3* first = uvw->Record(0);
  for (int i = 1; i <= 1024; ++i)
    ASSERT_EQ(uvw->AddSegmentUVW(Inst(), Cam(Point3(0, 2, 0)), Cam(Point3(0, 0, 0)), 0), i);
  EXPECT_EQ(uvw->Record(0), first);
  ExpectNear(uvw->Record(1024)[0], tri.tc);
  ExpectNear(uvw->Record(1024)[2], tri.ta);
  EXPECT_EQ(uvw->Record(1025), nullptr);
}

TEST_F(UVWInstanceTest, AnInstanceWithoutAMeshHasNoDataAndLeavesTheContextInScreenSpace) {
  Brush()->SetSubTexmap(1, new ProbeMap(1));
  inst = frame.Add(node, nullptr);  // no mesh
  renderer = line->GetRenderer();
  ASSERT_EQ(renderer->Extract(line, 0, &frame.context, nullptr, nullptr), 1);
  UVWInstance* uvw = renderer->GetUVWInstance(0);
  ASSERT_NE(uvw, nullptr);
  EXPECT_FALSE(uvw->HasStore());
  EXPECT_FALSE(uvw->MapsPresent());
  EXPECT_EQ(uvw->AddSegmentUVW(Inst(), Point3(), Point3(), 0), -1);
  SCLine3D sc;
  sc.PrimeCamera(100, 100, 0, Matrix3(), Matrix3());
  uvw->SetupShadeContext(sc, 0, false);
  EXPECT_FALSE(sc.IsObjectSpace());
}

// The query table along a segment from corner A to corner B (object space), at both ends and halfway, forwards
// and walked backwards.
TEST_F(UVWInstanceTest, TheShadeContextInterpolatesPositionNormalAndUVWAlongTheSegment) {
  Brush()->SetSubTexmap(1, new ProbeMap(1));
  UVWInstance* uvw = Extract();
  ASSERT_NE(uvw, nullptr);
  const Point3 a(0, 0, 0), b(2, 0, 0);
  const int r = uvw->AddSegmentUVW(Inst(), Cam(a), Cam(b), 0);
  SCLine3D sc;
  sc.PrimeCamera(100, 100, 0, Matrix3(), Matrix3());
  const float s = Triangle::kS;
  const Point3 nA(0, 0, 1), nB(0, s, s);
  struct Case {
    bool reversed;
    float t;
    Point3 obj;  // the sample, object space
    Point3 uvw;
    Point3 normal;  // before normalising
  };
  const Case cases[] = {
      {false, 0.0f, a, tri.ta, nA},
      {false, 0.5f, (a + b) * 0.5f, (tri.ta + tri.tb) * 0.5f, (nA + nB) * 0.5f},
      {false, 1.0f, b, tri.tb, nB},
      {true, 0.0f, b, tri.tb, nB},
      {true, 0.5f, (a + b) * 0.5f, (tri.ta + tri.tb) * 0.5f, (nA + nB) * 0.5f},
      {true, 1.0f, a, tri.ta, nA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reversed ? "backwards" : "forwards") + " at " + std::to_string(c.t));
    uvw->SetupShadeContext(sc, r, c.reversed);
    ASSERT_TRUE(sc.IsObjectSpace());
    sc.SetCameraPoint(Cam(c.obj));
    sc.SetSegmentParameter(c.t);
    ExpectNear(sc.P(), Cam(c.obj));
    ExpectNear(sc.DP(), Point3(0, 0, 0));
    ExpectNear(sc.PObj(), c.obj);
    ExpectNear(sc.UVW(1), c.uvw);
    ExpectNear(sc.Normal(), Normalize(c.normal));
    ExpectNear(sc.UVW(UVWInstance::kNormalChannel), c.normal);
    ExpectNear(sc.PointTo(sc.P(), REF_OBJECT), c.obj);
    ExpectNear(sc.PointFrom(c.obj, REF_OBJECT), Cam(c.obj));
    ExpectNear(sc.VectorTo(Inst()->objToCam.VectorTransform(Point3(1, 0, 0)), REF_OBJECT), Point3(1, 0, 0));
  }
  // The object box is the instance's; the point relative to it runs -1..1 along x, and the flat z axis gives 0.
  EXPECT_EQ(sc.ObjectBox(), Box3(Point3(0, 0, 0), Point3(2, 2, 0)));
  sc.SetCameraPoint(Cam(Point3(1.5f, 0.5f, 0)));
  ExpectNear(sc.PObjRelBox(), Point3(0.5f, -0.5f, 0.0f));
}

TEST_F(UVWInstanceTest, ChannelValuesAreKeptForTheSampleUntilTheNextOne) {
  Brush()->SetSubTexmap(1, new ProbeMap(1));
  UVWInstance* uvw = Extract();
  ASSERT_NE(uvw, nullptr);
  const int r = uvw->AddSegmentUVW(Inst(), Cam(Point3(0, 0, 0)), Cam(Point3(2, 0, 0)), 0);
  SCLine3D sc;
  sc.PrimeCamera(100, 100, 0, Matrix3(), Matrix3());
  uvw->SetupShadeContext(sc, r, false);
  sc.SetSegmentParameter(0.0f);
  // A material that replaces the normal keeps it for the rest of the sample; the next sample interpolates again.
  sc.SetNormal(Point3(1, 0, 0));
  ExpectNear(sc.Normal(), Point3(1, 0, 0));
  sc.SetIOR(1.5f);
  sc.SetSegmentParameter(0.0f);
  ExpectNear(sc.Normal(), Point3(0, 0, 1));
  EXPECT_EQ(sc.GetIOR(), 1.0f);
  // A new segment without records: the channels go back to the screen, the object stays.
  sc.SetScreenSample(Point3(0.3f, 0.4f, 0.0f), Point3(0.3f, 0.4f, 0.0f));
  uvw->SetupShadeContext(sc, -1, false);
  EXPECT_TRUE(sc.IsObjectSpace());
  ExpectNear(sc.UVW(1), Point3(0.3f, 0.4f, 0.0f));
  sc.SetNormal(Point3(0, 1, 0));
  ExpectNear(sc.Normal(), Point3(0, 1, 0));
  // A new scene set-up: screen space again.
  sc.PrimeCamera(100, 100, 0, Matrix3(), Matrix3());
  EXPECT_FALSE(sc.IsObjectSpace());
  EXPECT_EQ(sc.ObjectBox(), Box3(Point3(0, 0, 0), Point3(1, 1, 1)));
}

// A brush's colour map along a span drawn on the canvas sees the segment's map coordinates, interpolated by the
// camera-space fraction of the way: in perspective the screen middle of a span from 2 to 18 units away lies at
// 3.6 units, a tenth of the way along the segment.
TEST_F(UVWInstanceTest, ABrushColourMapOnTheCanvasSeesTheSegmentsCoordinatesPerspectiveCorrectly) {
  ProbeMap* probe = new ProbeMap(1);
  Brush()->SetSubTexmap(1, probe);
  UVWInstance* uvw = Extract();
  ASSERT_NE(uvw, nullptr);
  const int r = uvw->AddSegmentUVW(Inst(), Cam(Point3(0, 0, 0)), Cam(Point3(2, 0, 0)), 0);

  scenetest::Frame view;
  ASSERT_TRUE(view.Perspective(100, 100, 60.0f));
  LineScene scene;
  ASSERT_TRUE(scene.Setup(view.Finish(), 0, 0));
  uvw->SetupShadeContext(scene.GetShadeContext(), r, false);

  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(100, 100, 1, 1.0f));
  canvas.SetLineScene(&scene);
  Kvo3BrushDrawParams rec;
  rec.tipType = Kvo3BrushDetail::kTipSimple;
  rec.strokeSize = 4.0f;
  rec.alpha = 1.0f;
  rec.colorMap = probe;
  rec.colorMapOpacity = 1.0f;
  canvas.BeginStroke(Point2(1.0f, 0.0f));
  canvas.RasterizeFlatSpan(SpanPoint{10, 50, -2, 0}, SpanPoint{90, 50, -18, 1}, 2, rec);
  canvas.FinishStroke(1.0f);
  struct Case {
    int x;
    float along;  // of the segment's way
  };
  for (const Case& c : {Case{10, 0.0f}, Case{50, 0.1f}, Case{90, 1.0f}}) {
    SCOPED_TRACE(c.x);
    const StrokeFragment* f = canvas.CanvasLayer().Get(canvas.CanvasLayer().Head(c.x, 50));
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->weight, 0.0f);
    const Point3 want = tri.ta + (tri.tb - tri.ta) * c.along;
    EXPECT_NEAR(f->colorSum[0] / f->weight, want.x, 0.02f);
    EXPECT_NEAR(f->colorSum[1] / f->weight, want.y, 0.02f);
  }
}

TEST(SCLine3DTest, ViewReflectionRefractionAndRelativeBoxFollowTheQueryTable) {
  SCLine3D sc;
  sc.PrimeCamera(100, 100, 1, Matrix3(), Matrix3());
  sc.SetScreenSample(Point3(0.5f, 0.5f, 0.0f), Point3(3.0f, 4.0f, -5.0f));
  EXPECT_EQ(sc.V(), Point3(0, 0, -1));  // parallel: every sample
  sc.PrimeCamera(100, 100, 0, Matrix3(), Matrix3());
  sc.SetScreenSample(Point3(0.5f, 0.5f, 0.0f), Point3(0.0f, -1.0f, -1.0f));
  const float s = 0.70710678f;
  ExpectNear(sc.V(), Point3(0, -s, -s));
  ExpectNear(sc.ReflectVector(), Point3(0, -s, s));
  // Leaving a denser medium at a grazing angle: total internal reflection.
  sc.backFace = TRUE;
  ExpectNear(sc.RefractVector(1.5f), sc.ReflectVector());
  sc.backFace = FALSE;
  // Straight through at an IOR of 1, and at 0 (taken as 1).
  ExpectNear(sc.RefractVector(1.0f), sc.V());
  ExpectNear(sc.RefractVector(0.0f), sc.V());

  // An object box with no depth: z relative to it is 0.
  const Box3 flat(Point3(-1, -1, 2), Point3(1, 3, 2));
  const Matrix3 identity;
  sc.SetObject(&flat, &identity, &identity);
  sc.SetCameraPoint(Point3(0.5f, 0.0f, 2.0f));
  ExpectNear(sc.PObjRelBox(), Point3(0.5f, -0.5f, 0.0f));
}

}  // namespace
}  // namespace enginetest
