#pragma once
// What the object-edge and visibility tests share: a frame of meshes seen by a camera at the origin, a line effect
// whose line sets list them, extraction through the renderer's own stages on the process's line scene, the
// segments it found per side and kind, and a picture of them for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app/MeshGenerators.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Texmap.h"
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

// Expects two extractions of one scene to give the same segments, in the same order, bit for bit.
inline void ExpectSameSegments(const std::vector<Seg>& expected, const std::vector<Seg>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].side, actual[i].side) << "segment " << i;
    ASSERT_EQ(expected[i].record, actual[i].record) << "segment " << i;
    ASSERT_EQ(std::memcmp(&expected[i].s, &actual[i].s, sizeof(LineSegment)), 0) << "segment " << i;
  }
}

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

// Two triangles folded along their shared edge, which runs from (0, -5, 0) to (0, 5, 0): face 0 reaches out to
// (-8, 0, 0) and faces +z; face 1 reaches out to (8, 0, 0) turned about the y axis by `degrees`, its far corner
// going towards -z, so that the two faces' normals are `degrees` apart. Vertices 0 and 1 are the shared edge.
inline Mesh Fold(float degrees) {
  const float a = scenetest::Radians(degrees);
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, Point3(0.0f, -5.0f, 0.0f));
  m.setVert(1, Point3(0.0f, 5.0f, 0.0f));
  m.setVert(2, Point3(-8.0f, 0.0f, 0.0f));
  m.setVert(3, Point3(8.0f * std::cos(a), 0.0f, -8.0f * std::sin(a)));
  m.setNumFaces(2);
  Face f0, f1;
  f0.setVerts(0, 1, 2);
  f1.setVerts(1, 0, 3);
  m.setFace(0, f0);
  m.setFace(1, f1);
  return m;
}

// copies of one triangle facing the camera, each followed by `between` tiny triangles of its own, every one elsewhere
// on a ring of radius ring around the stack (so that no two buckets have the same boxes, and none holds another's).
// Every `turned`-th copy (when turned > 0) is turned the other way.
inline Mesh InterleavedTriangle(int copies, float size, int between, float ring, int turned = 0) {
  const Point3 t[3] = {Point3(-size, -0.8f * size, 0.0f), Point3(size, -0.8f * size, 0.0f),
                       Point3(0.0f, 0.9f * size, 0.0f)};
  std::vector<Point3> corners;
  const int others = copies * between;
  for (int c = 0, o = 0; c < copies; ++c) {
    const bool turn = turned > 0 && c % turned == turned - 1;
    corners.insert(corners.end(), {t[0], turn ? t[2] : t[1], turn ? t[1] : t[2]});
    for (int k = 0; k < between; ++k, ++o) {
      const float a = 6.2831853f * static_cast<float>(o) / static_cast<float>(others);
      const Point3 at(ring * std::cos(a), ring * std::sin(a), 0.1f * static_cast<float>(o % 7));
      corners.insert(corners.end(), {at, at + Point3(0.05f, 0.0f, 0.0f), at + Point3(0.0f, 0.05f, 0.0f)});
    }
  }
  return scenetest::Triangles(corners);
}

// One mesh holding the faces of both.
inline Mesh Combined(const Mesh& a, const Mesh& b) {
  Mesh m;
  const int va = a.getNumVerts(), fa = a.getNumFaces();
  m.setNumVerts(va + b.getNumVerts());
  m.setNumFaces(fa + b.getNumFaces());
  for (int i = 0; i < va; ++i) m.setVert(i, a.getVert(i));
  for (int i = 0; i < b.getNumVerts(); ++i) m.setVert(va + i, b.getVert(i));
  for (int f = 0; f < fa; ++f) m.setFace(f, a.getFace(f));
  for (int f = 0; f < b.getNumFaces(); ++f) {
    Face face = b.getFace(f);
    for (DWORD& v : face.v) v += static_cast<DWORD>(va);
    m.setFace(fa + f, face);
  }
  return m;
}

// Reads map channel 1 (its value as the colour): a brush with it makes its lines record map coordinates.
class Channel1Map : public Texmap {
 public:
  Class_ID ClassID() override { return Class_ID(0x6B7A0002, 0x00000A11); }
  void GetClassName(CStr& s) override { s = "Channel1Map"; }
  void LocalMappingsRequired(int, BitArray& mapReq, BitArray&) override { mapReq.Set(1); }
};

// A square of Quad's corners whose channel 1 is its object-space position scaled by 1/10 and moved by offset.
inline Mesh MappedQuad(float x0, float y0, float x1, float y1, const Point3& offset = Point3()) {
  Mesh m = Quad(x0, y0, x1, y1);
  m.setMapSupport(1);
  m.setNumMapVerts(1, 4);
  for (int i = 0; i < 4; ++i) m.setMapVert(1, i, m.getVert(i) * 0.1f + offset);
  for (int f = 0; f < 2; ++f) {
    TVFace tf;
    const Face face = m.getFace(f);
    tf.setTVerts(face.v[0], face.v[1], face.v[2]);
    m.setMapFace(1, f, tf);
  }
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
    TheLineScene().SetDropCopiedLines(true);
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

  // Switches the line set's edge kinds so that exactly the listed ones draw on each side.
  static void OnlyKinds(Kvo3Lineset* s, std::initializer_list<int> visible, std::initializer_list<int> hidden) {
    for (int kind = 1; kind <= 6; ++kind) {
      SetKind(s, 0, kind, std::find(visible.begin(), visible.end(), kind) != visible.end());
      SetKind(s, 1, kind, std::find(hidden.begin(), hidden.end(), kind) != hidden.end());
    }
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
