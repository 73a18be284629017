#pragma once
// Small meshes with known geometry for the mesh and render-instance tests. Both are closed, share vertex indices
// between neighbouring faces and are wound counter-clockwise seen from outside.

#include <cmath>
#include <numbers>

#include "host/sdk/Mesh.h"

namespace testmeshes {

// Appends triangle (a, b, c), wound so that its normal points away from the origin (both fixtures surround it).
inline void AddOutwardFace(Mesh& mesh, DWORD a, DWORD b, DWORD c, DWORD smGroup, MtlID mtl) {
  const Point3 pa = mesh.getVert(static_cast<int>(a));
  const Point3 n = CrossProd(mesh.getVert(static_cast<int>(b)) - pa, mesh.getVert(static_cast<int>(c)) - pa);
  const Point3 centroid = (pa + mesh.getVert(static_cast<int>(b)) + mesh.getVert(static_cast<int>(c))) / 3.0f;
  Face face;
  if (DotProd(n, centroid) >= 0.0f) {
    face.setVerts(a, b, c);
  } else {
    face.setVerts(a, c, b);
  }
  face.setSmGroup(smGroup);
  face.setMatID(mtl);
  const int f = mesh.getNumFaces();
  mesh.setNumFaces(f + 1);
  mesh.setFace(f, face);
}

// The cube [-h, h]^3: vertex i has x = +h when bit 0 of i is set, y by bit 1, z by bit 2. Side s (0..5: -X, +X,
// -Y, +Y, -Z, +Z) is two triangles split along the diagonal from its lowest-numbered corner, with smoothing group
// smGroups[s] and material id s. Each side's diagonal is invisible.
inline Mesh Box(float h, const DWORD (&smGroups)[6]) {
  Mesh mesh;
  mesh.setNumVerts(8);
  for (int i = 0; i < 8; ++i) mesh.setVert(i, Point3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
  // Corners of each side in order around it.
  const DWORD sides[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (int s = 0; s < 6; ++s) {
    const DWORD* q = sides[s];
    for (int t = 0; t < 2; ++t) {
      AddOutwardFace(mesh, q[0], q[t + 1], q[t + 2], smGroups[s], static_cast<MtlID>(s));
      Face& face = mesh.faces()[static_cast<std::size_t>(mesh.getNumFaces() - 1)];
      for (int k = 0; k < 3; ++k) face.setEdgeVis(k, face.GetEdgeIndex(q[0], q[2]) != k);
    }
  }
  return mesh;
}

inline Mesh Box(float h) {
  const DWORD perSide[6] = {1, 2, 4, 8, 16, 32};
  return Box(h, perSide);
}

// A UV sphere of radius r about the origin: a vertex at each pole, rings - 1 rings of segments vertices, every face
// in smoothing group 1.
inline Mesh Sphere(float r, int rings, int segments) {
  Mesh mesh;
  const int ringVerts = (rings - 1) * segments;
  mesh.setNumVerts(ringVerts + 2);
  const int north = ringVerts;
  const int south = ringVerts + 1;
  const float pi = std::numbers::pi_v<float>;
  for (int i = 1; i < rings; ++i) {
    const float theta = pi * static_cast<float>(i) / static_cast<float>(rings);
    for (int j = 0; j < segments; ++j) {
      const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
      mesh.setVert((i - 1) * segments + j, Point3(r * std::sin(theta) * std::cos(phi),
                                                  r * std::sin(theta) * std::sin(phi), r * std::cos(theta)));
    }
  }
  mesh.setVert(north, Point3(0.0f, 0.0f, r));
  mesh.setVert(south, Point3(0.0f, 0.0f, -r));
  auto at = [&](int ring, int j) { return static_cast<DWORD>((ring - 1) * segments + (j % segments)); };
  for (int j = 0; j < segments; ++j) {
    AddOutwardFace(mesh, static_cast<DWORD>(north), at(1, j), at(1, j + 1), 1, 0);
    AddOutwardFace(mesh, static_cast<DWORD>(south), at(rings - 1, j), at(rings - 1, j + 1), 1, 0);
    for (int i = 1; i + 1 < rings; ++i) {
      AddOutwardFace(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), 1, 0);
      AddOutwardFace(mesh, at(i, j), at(i + 1, j + 1), at(i, j + 1), 1, 0);
    }
  }
  return mesh;
}

}  // namespace testmeshes
