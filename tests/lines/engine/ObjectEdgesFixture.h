#pragma once
// What the object-edge and visibility tests share: a frame of meshes seen by a camera at the origin, a line effect
// whose line sets list them, extraction through the renderer's own stages on the process's line scene, the
// segments it found per side and kind, and a picture of them for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/app/MeshGenerators.h"
#include "host/sdk/Bitmap.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/SegmentPicture.h"
#include "tests/lines/engine/LineEngineFixture.h"
#include "tests/lines/engine/LineSceneFixture.h"

namespace edgetest {

struct Seg {
  int side = 0;
  int kind = 0;
  LineSegment s;
  int record = -1;  // the line-set record whose draw brush holds it
  Point2 Mid() const { return (s.start + s.end) * 0.5f; }
  float Len() const { return Length(s.end - s.start); }
};

inline Mesh BoxMesh(float size) {
  Mesh m;
  BuildBoxMesh(m, size, size, size);
  return m;
}
inline Mesh SphereMesh(float radius, int segments) {
  Mesh m;
  BuildSphereMesh(m, radius, segments);
  return m;
}
inline Mesh TorusMesh(float r1, float r2, int segments, int sides) {
  Mesh m;
  BuildTorusMesh(m, r1, r2, segments, sides);
  return m;
}
// A quad of two triangles facing +z, corners (x0, y0) and (x1, y1) at z (object space).
inline Mesh Quad(float x0, float y0, float x1, float y1, float z = 0.0f) {
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, Point3(x0, y0, z));
  m.setVert(1, Point3(x1, y0, z));
  m.setVert(2, Point3(x1, y1, z));
  m.setVert(3, Point3(x0, y1, z));
  m.setNumFaces(2);
  Face a, b;
  a.setVerts(0, 1, 2);
  b.setVerts(0, 2, 3);
  m.setFace(0, a);
  m.setFace(1, b);
  return m;
}

class ObjectEdgesFixture : public enginetest::LineEngineFixture {
 protected:
  void TearDown() override {
    renderer.Clear();
    // The frame's nodes go before the fixture counts what was left; its root was there before the case began.
    while (frame.root->NumberOfChildren() > 0) frame.root->GetChildNode(0)->DeleteMe();
    TheLineScene().Clear();
    TheLineScene().SetThreads(0);
    enginetest::LineEngineFixture::TearDown();
  }

  // A line set listing the frame's instances given by index.
  Kvo3Lineset* SetOf(std::initializer_list<int> instances) {
    Kvo3Lineset* s = NamedLineset("edges");
    Tab<INode*> t;
    for (int i : instances) {
      INode* n = frame.instances[static_cast<std::size_t>(i)]->node;
      t.Append(1, &n);
    }
    s->AppendObjects(t);
    return s;
  }

  // Extracts line's edges from the frame; the segments of every draw brush, hidden side first.
  std::vector<Seg> Extract(Kvo3Line* line, const LineRenderOptions* options = nullptr) {
    return Extract(frame, line, options);
  }
  std::vector<Seg> Extract(scenetest::Frame& f, Kvo3Line* line, const LineRenderOptions* options = nullptr) {
    RenderGlobalContext* rgc = f.Finish();
    EXPECT_TRUE(TheLineScene().Setup(rgc, 0, 0));
    EXPECT_EQ(renderer.Extract(line, 0, rgc, nullptr, options), 1);
    return Segments();
  }
  std::vector<Seg> Segments() {
    std::vector<Seg> out;
    for (int r = 0; r < renderer.NumRecords(); ++r) {
      LinesetRecord* rec = renderer.GetRecord(r);
      for (int k = 0; k < rec->drawBrushCount; ++k) {
        Kvo3DrawBrush& db = rec->drawBrushes[static_cast<std::size_t>(k)];
        for (std::uint32_t i = 0; i < db.NumSegments(); ++i) {
          const LineSegment* s = db.GetSegment(i);
          out.push_back(Seg{db.side, s->LowestKind(), *s, r});
        }
      }
    }
    return out;
  }
  // Writes the segment picture of the last extraction for a person to look at.
  void Picture(const std::string& name) { Picture(frame, name); }
  void Picture(scenetest::Frame& f, const std::string& name) {
    Bitmap bm(f.rgc.devWidth, f.rgc.devHeight);
    DrawSegmentPicture(renderer, bm);
    const std::filesystem::path dir = std::filesystem::path(KORVO3_PICTURE_DIR) / "lines";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(bm.WritePngFile((dir / (name + ".png")).string(), 8));
  }

  static float LengthOf(const std::vector<Seg>& segs, int side, int kind = 0) {
    float sum = 0.0f;
    for (const Seg& s : segs)
      if (s.side == side && (kind == 0 || s.kind == kind)) sum += s.Len();
    return sum;
  }
  static int CountOf(const std::vector<Seg>& segs, int side, int kind) {
    int n = 0;
    for (const Seg& s : segs) n += s.side == side && s.kind == kind;
    return n;
  }

  scenetest::Frame frame;
  LineRenderer renderer;
};

}  // namespace edgetest
