#pragma once
// Mesh: a triangle mesh as the renderer hands it to plug-ins. So far only its vertices, in object space; faces and
// map channels come with the renderer that needs them.
//
// Vertex access is checked: getVert outside 0..getNumVerts()-1 gives the origin and setVert there does nothing.

#include <cstddef>
#include <vector>

#include "host/sdk/Point.h"

class Mesh {
 public:
  Mesh() = default;

  int getNumVerts() const { return static_cast<int>(verts_.size()); }
  // Sets the number of vertices (n < 0 is taken as 0). The first min(old, n) vertices keep their positions, new
  // ones are at the origin.
  void setNumVerts(int n);
  Point3 getVert(int i) const { return i >= 0 && i < getNumVerts() ? verts_[static_cast<std::size_t>(i)] : Point3(); }
  void setVert(int i, const Point3& p) {
    if (i >= 0 && i < getNumVerts()) verts_[static_cast<std::size_t>(i)] = p;
  }

 private:
  std::vector<Point3> verts_;
};
