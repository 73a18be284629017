/*
 * Builds primitive meshes (plane, box, sphere, torus, cylinder), each with texture coordinates in
 * map channel 1. Segment counts are clamped to a minimum per shape and to kMaxSegments. FaceWriter
 * empties the mesh and sizes its vertex, map-vertex and face arrays. It then writes faces in order
 * at its running index, so each builder must ask it for exactly the number of faces it writes. A
 * map vertex is kept separate from the geometry vertex where a seam needs both u = 0 and u = 1.
 */
#include "host/app/MeshGenerators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/sdk/Mesh.h"

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Clamp(0, 3) gives 3, and any count above kMaxSegments gives kMaxSegments.
int Clamp(int n, int low) {
  return std::clamp(n, low, kMaxSegments);
}

// Fills faces one after another, with their map faces in channel 1.
class FaceWriter {
 public:
  FaceWriter(Mesh& mesh, int numVerts, int numMapVerts, int numFaces) : mesh_(mesh) {
    // Assigning a fresh Mesh drops whatever the mesh held before.
    mesh_ = Mesh();
    mesh_.setNumVerts(numVerts);
    mesh_.setNumFaces(numFaces);
    mesh_.setMapSupport(1);
    mesh_.setNumMapVerts(1, numMapVerts);
  }

  void Tri(DWORD a, DWORD b, DWORD c, DWORD ta, DWORD tb, DWORD tc, DWORD smGroup, MtlID id, int visA = 1,
           int visB = 1, int visC = 1) {
    // next_ counts the faces written so far and is the index of the next one.
    Face& f = mesh_.faces()[static_cast<std::size_t>(next_)];
    f.setVerts(a, b, c);
    f.setSmGroup(smGroup);
    f.setMatID(id);
    // Each flag shows or hides one edge of the triangle: a-b, b-c, then c-a.
    f.setEdgeVisFlags(visA, visB, visC);
    TVFace tf;
    tf.setTVerts(ta, tb, tc);
    mesh_.setMapFace(1, next_, tf);
    ++next_;
  }

  // A quad a, b, c, d (counter-clockwise seen from outside) as the triangles (a, b, c) and (a, c, d); the diagonal
  // a-c is invisible.
  void Quad(DWORD a, DWORD b, DWORD c, DWORD d, DWORD ta, DWORD tb, DWORD tc, DWORD td, DWORD smGroup, MtlID id) {
    Tri(a, b, c, ta, tb, tc, smGroup, id, 1, 1, 0);
    Tri(a, c, d, ta, tc, td, smGroup, id, 0, 1, 1);
  }

 private:
  Mesh& mesh_;
  int next_ = 0;
};

}  // namespace

// The plane is centred on the origin in the xy plane at z = 0, and its grid indexes geometry and
// map vertices alike. For nx = 2, ny = 1 there are 3 x 2 = 6 vertices and 2 x 2 x 1 = 4 faces.
void BuildPlaneMesh(Mesh& mesh, float width, float length, int widthSegs, int lengthSegs) {
  const int nx = Clamp(widthSegs, 1);
  const int ny = Clamp(lengthSegs, 1);
  const int columns = nx + 1;
  FaceWriter w(mesh, columns * (ny + 1), columns * (ny + 1), 2 * nx * ny);
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(nx);
      const float v = static_cast<float>(j) / static_cast<float>(ny);
      const int k = j * columns + i;
      mesh.setVert(k, Point3((u - 0.5f) * width, (v - 0.5f) * length, 0.0f));
      mesh.setMapVert(1, k, Point3(u, v, 0.0f));
    }
  }
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      // a is the lower-left corner of the cell, b the lower-right, c the upper-right and d the
      // upper-left. Seen from +z they run counter-clockwise.
      const DWORD a = static_cast<DWORD>(j * columns + i);
      const DWORD b = a + 1;
      const DWORD c = a + 1 + static_cast<DWORD>(columns);
      const DWORD d = a + static_cast<DWORD>(columns);
      w.Quad(a, b, c, d, a, b, c, d, 1, 0);
    }
  }
}

void BuildBoxMesh(Mesh& mesh, float width, float length, float height) {
  // Each of the six sides has four map vertices of its own, 24 in all, so that every side maps the
  // whole unit square.
  FaceWriter w(mesh, 8, 24, 12);
  // Corner k has x, y, z on the positive side where bits 0, 1, 2 of k are set.
  for (int k = 0; k < 8; ++k) {
    mesh.setVert(k, Point3((k & 1 ? 0.5f : -0.5f) * width, (k & 2 ? 0.5f : -0.5f) * length,
                           (k & 4 ? 0.5f : -0.5f) * height));
  }
  // Each row lists one side's corners counter-clockwise as seen from outside. For example, the
  // bottom row 0, 2, 3, 1 runs clockwise seen from +z.
  static constexpr DWORD kSides[6][4] = {
      {0, 2, 3, 1},  // bottom
      {4, 5, 7, 6},  // top
      {0, 1, 5, 4},  // front
      {1, 3, 7, 5},  // right
      {3, 2, 6, 7},  // back
      {2, 0, 4, 6},  // left
  };
  for (int side = 0; side < 6; ++side) {
    const DWORD t = static_cast<DWORD>(4 * side);
    mesh.setMapVert(1, static_cast<int>(t), Point3(0.0f, 0.0f, 0.0f));
    mesh.setMapVert(1, static_cast<int>(t) + 1, Point3(1.0f, 0.0f, 0.0f));
    mesh.setMapVert(1, static_cast<int>(t) + 2, Point3(1.0f, 1.0f, 0.0f));
    mesh.setMapVert(1, static_cast<int>(t) + 3, Point3(0.0f, 1.0f, 0.0f));
    const DWORD* s = kSides[side];
    // Each side gets its own smoothing-group bit, so no two sides smooth together. Its material ID
    // is its side index, 0 to 5.
    w.Quad(s[0], s[1], s[2], s[3], t, t + 1, t + 2, t + 3, 1u << side, static_cast<MtlID>(side));
  }
}

void BuildSphereMesh(Mesh& mesh, float radius, int segments) {
  const int n = Clamp(segments, 3);
  // For n = 8 there are 4 rings, so 3 inner rings of 8 vertices. South is 0 and north is 1 + 3 x 8
  // = 25, for 26 vertices. There are 2 x 8 x 3 = 48 faces: 8 per cap and 32 in the two bands.
  const int rings = std::max(2, n / 2);
  const int south = 0;
  const int north = 1 + (rings - 1) * n;
  // j % n makes j = n the seam vertex 0 again, so the mesh closes around z.
  auto vert = [n](int ring, int j) { return static_cast<DWORD>(1 + (ring - 1) * n + j % n); };
  // Map vertices: rows 0..rings of n + 1 each; the pole rows hold one vertex per cap triangle, in its middle.
  auto tvert = [n](int ring, int j) { return static_cast<DWORD>(ring * (n + 1) + j); };
  FaceWriter w(mesh, north + 1, (rings + 1) * (n + 1), 2 * n * (rings - 1));
  mesh.setVert(south, Point3(0.0f, 0.0f, -radius));
  mesh.setVert(north, Point3(0.0f, 0.0f, radius));
  for (int ring = 1; ring < rings; ++ring) {
    // theta runs from the south pole, so ring 1 lies nearest the south pole, at z = -radius
    // cos(theta).
    const float theta = std::numbers::pi_v<float> * static_cast<float>(ring) / static_cast<float>(rings);
    const float z = -radius * std::cos(theta);
    const float rr = radius * std::sin(theta);
    for (int j = 0; j < n; ++j) {
      const float phi = kTwoPi * static_cast<float>(j) / static_cast<float>(n);
      mesh.setVert(static_cast<int>(vert(ring, j)), Point3(rr * std::cos(phi), rr * std::sin(phi), z));
    }
  }
  for (int ring = 0; ring <= rings; ++ring) {
    const float v = static_cast<float>(ring) / static_cast<float>(rings);
    const bool pole = ring == 0 || ring == rings;
    for (int j = 0; j <= n; ++j) {
      // Pole rows are shifted by half a segment, so each cap triangle's pole vertex sits above the
      // middle of its base.
      const float u = (static_cast<float>(j) + (pole ? 0.5f : 0.0f)) / static_cast<float>(n);
      mesh.setMapVert(1, static_cast<int>(tvert(ring, j)), Point3(u, v, 0.0f));
    }
  }
  for (int j = 0; j < n; ++j) {
    // The south cap takes ring 1's vertices in the order j + 1, j so that the triangles face
    // outward.
    w.Tri(south, vert(1, j + 1), vert(1, j), tvert(0, j), tvert(1, j + 1), tvert(1, j), 1, 0);
  }
  // Bands join consecutive inner rings. With only 2 rings there are none, and the two caps meet at
  // the single inner ring.
  for (int ring = 1; ring + 1 < rings; ++ring) {
    for (int j = 0; j < n; ++j) {
      w.Quad(vert(ring, j), vert(ring, j + 1), vert(ring + 1, j + 1), vert(ring + 1, j), tvert(ring, j),
             tvert(ring, j + 1), tvert(ring + 1, j + 1), tvert(ring + 1, j), 1, 0);
    }
  }
  for (int j = 0; j < n; ++j) {
    w.Tri(static_cast<DWORD>(north), vert(rings - 1, j), vert(rings - 1, j + 1), tvert(rings, j),
          tvert(rings - 1, j), tvert(rings - 1, j + 1), 1, 0);
  }
}

// radius1 runs from the centre to the middle of the tube, radius2 is the tube's radius, segments
// go around z and sides go around the tube. For n = s = 3 there are 9 vertices, 16 map vertices
// and 18 faces.
void BuildTorusMesh(Mesh& mesh, float radius1, float radius2, int segments, int sides) {
  const int n = Clamp(segments, 3);
  const int s = Clamp(sides, 3);
  auto vert = [n, s](int i, int j) { return static_cast<DWORD>((i % n) * s + j % s); };
  auto tvert = [s](int i, int j) { return static_cast<DWORD>(i * (s + 1) + j); };
  FaceWriter w(mesh, n * s, (n + 1) * (s + 1), 2 * n * s);
  for (int i = 0; i <= n; ++i) {
    const float phi = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
    const Point3 radial(std::cos(phi), std::sin(phi), 0.0f);
    for (int j = 0; j <= s; ++j) {
      const float theta = kTwoPi * static_cast<float>(j) / static_cast<float>(s);
      // The loops reach i = n and j = s only to write the seam's map vertices. Positions at those
      // indices would repeat vertex 0 of the ring or tube.
      if (i < n && j < s) {
        // The tube's circle is swept in the plane of the radial direction and z.
        const Point3 p = radial * (radius1 + radius2 * std::cos(theta)) + Point3(0.0f, 0.0f, radius2 * std::sin(theta));
        mesh.setVert(static_cast<int>(vert(i, j)), p);
      }
      mesh.setMapVert(1, static_cast<int>(tvert(i, j)),
                      Point3(static_cast<float>(i) / static_cast<float>(n), static_cast<float>(j) / static_cast<float>(s), 0.0f));
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < s; ++j) {
      w.Quad(vert(i, j), vert(i + 1, j), vert(i + 1, j + 1), vert(i, j + 1), tvert(i, j), tvert(i + 1, j),
             tvert(i + 1, j + 1), tvert(i, j + 1), 1, 0);
    }
  }
}

void BuildCylinderMesh(Mesh& mesh, float radius, float height, int sides, int heightSegs) {
  const int n = Clamp(sides, 3);
  const int hs = Clamp(heightSegs, 1);
  // The rims come first, (hs + 1) x n vertices, followed by the bottom centre and then the top
  // centre. For n = 4, hs = 1 that gives 8 rim vertices, bottom = 8 and top = 9. There are 20 map
  // vertices and 2 x 4 + 8 = 16 faces.
  const DWORD bottom = static_cast<DWORD>((hs + 1) * n);
  const DWORD top = bottom + 1;
  auto vert = [n](int k, int j) { return static_cast<DWORD>(k * n + j % n); };
  // Map vertices: the side's grid of (hs + 1) x (n + 1), then per cap its centre and n rim vertices.
  auto tvert = [n](int k, int j) { return static_cast<DWORD>(k * (n + 1) + j); };
  const DWORD capBase = static_cast<DWORD>((hs + 1) * (n + 1));
  // capTVert(cap, 0) is the cap's centre; capTVert(cap, j + 1) is its rim vertex j.
  auto capTVert = [capBase, n](int cap, int j) { return capBase + static_cast<DWORD>(cap * (n + 1) + j); };
  FaceWriter w(mesh, static_cast<int>(top) + 1, static_cast<int>(capBase) + 2 * (n + 1), 2 * n * hs + 2 * n);
  for (int k = 0; k <= hs; ++k) {
    // z runs from -height / 2 at ring 0 to +height / 2 at ring hs.
    const float z = height * (static_cast<float>(k) / static_cast<float>(hs) - 0.5f);
    for (int j = 0; j <= n; ++j) {
      const float phi = kTwoPi * static_cast<float>(j) / static_cast<float>(n);
      if (j < n) mesh.setVert(static_cast<int>(vert(k, j)), Point3(radius * std::cos(phi), radius * std::sin(phi), z));
      mesh.setMapVert(1, static_cast<int>(tvert(k, j)),
                      Point3(static_cast<float>(j) / static_cast<float>(n), static_cast<float>(k) / static_cast<float>(hs), 0.0f));
    }
  }
  mesh.setVert(static_cast<int>(bottom), Point3(0.0f, 0.0f, -0.5f * height));
  mesh.setVert(static_cast<int>(top), Point3(0.0f, 0.0f, 0.5f * height));
  for (int cap = 0; cap < 2; ++cap) {
    mesh.setMapVert(1, static_cast<int>(capTVert(cap, 0)), Point3(0.5f, 0.5f, 0.0f));
    for (int j = 0; j < n; ++j) {
      const float phi = kTwoPi * static_cast<float>(j) / static_cast<float>(n);
      // Seen from outside: the bottom cap is mirrored so that its texture is not.
      const float x = 0.5f + 0.5f * std::cos(phi);
      const float y = 0.5f + (cap == 0 ? -0.5f : 0.5f) * std::sin(phi);
      mesh.setMapVert(1, static_cast<int>(capTVert(cap, j + 1)), Point3(x, y, 0.0f));
    }
  }
  for (int k = 0; k < hs; ++k) {
    for (int j = 0; j < n; ++j) {
      // Side quads take smoothing group 1 and material ID 2.
      w.Quad(vert(k, j), vert(k, j + 1), vert(k + 1, j + 1), vert(k + 1, j), tvert(k, j), tvert(k, j + 1),
             tvert(k + 1, j + 1), tvert(k + 1, j), 1, 2);
    }
  }
  for (int j = 0; j < n; ++j) {
    // The bottom cap, wound to face -z, takes smoothing group 2 and material ID 1. The top cap
    // takes group 4 and ID 0. On each cap only the rim edge, b-c, is visible. (j + 1) % n + 1
    // wraps the last triangle back to rim map vertex 1, since a cap has no seam vertex.
    w.Tri(bottom, vert(0, j + 1), vert(0, j), capTVert(0, 0), capTVert(0, (j + 1) % n + 1), capTVert(0, j + 1), 2, 1,
          0, 1, 0);
    w.Tri(top, vert(hs, j), vert(hs, j + 1), capTVert(1, 0), capTVert(1, j + 1), capTVert(1, (j + 1) % n + 1), 4, 0,
          0, 1, 0);
  }
}
