#pragma once
// Feeds arbitrary text to the OBJ reader. Besides crashes, sanitizer reports and time (every face must load in
// linear time, so a slow input shows as a libFuzzer timeout), it checks the reader's promises: a mesh it accepts
// is valid, has faces, and carries a unit specified normal (or none) at every corner; a refused file leaves the
// mesh as it was and says why.
//
// Input: one byte of knobs (the smoothing angle: knobs x 180 / 255 degrees), then the text.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "host/app/ObjReader.h"

inline int FuzzObjReader(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  ObjReadOptions options;
  options.smoothingAngle = static_cast<float>(data[0]) / 255.0f * 3.14159265f;
  Mesh mesh;
  mesh.setNumVerts(1);  // a mesh that a refused file must leave as it is
  std::string error;
  if (!ReadObj(in, options, mesh, &error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(mesh.getNumVerts() == 1 && mesh.getNumFaces() == 0);
    return 0;
  }
  FUZZ_CHECK(mesh.getNumFaces() > 0);
  FUZZ_CHECK(mesh.Validate());
  if (mesh.hasSpecifiedNormals()) {
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
      for (int k = 0; k < 3; ++k) {
        const Point3 n = mesh.getSpecifiedNormal(f, k);
        const float len = Length(n);
        FUZZ_CHECK(n == Point3() || std::fabs(len - 1.0f) < 1e-3f);
      }
    }
  }
  return 0;
}
