#pragma once
// The geometry of the perspective deformation. Depth bands, bounded by switch points ordered by their distance from
// the camera, each get a lens of their own: the real camera then sees a band as if it were filmed with that lens —
// its own field of view (or an orthographic view), a twist about the view axis, a sideways shift and a lens
// distortion. Near a switch point the change from one band's lens to the next is smoothed by a quadratic blend
// whose width is the falloff.
//
// PerspectiveTable is built from the camera and the switch points' values at one time and keeps no state between
// evaluations: it maps one camera-space point to its deformed position, and deforms triangle and polygon meshes
// (whose vertices are in world space) with it. A table whose rows are empty maps nothing.
//
// Camera space is the camera node's object space, looking down -Z: the depth of a point is minus its z. Depths and
// half sizes are in world units. The arithmetic is single-precision throughout.

#include <vector>

#include "host/sdk/Interval.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Object.h"
#include "host/sdk/Point.h"

class INode;
class MNMesh;
class Mesh;

// The values of one switch point at one time.
struct SwitchPointRecord {
  float rangeValue = 0.0f;         // the band's length when it is given by value; 0 when an object gives it
  INode* rangeObject = nullptr;    // the node whose position ends the band, or none
  float fov = 0.0f;                // degrees
  int fovInit = 0;                 // 1: the camera's own field of view instead of fov
  int ortho = 0;                   // the band keeps its frame's size
  int invert = 0;                  // the field of view is negated: the frame shrinks with depth
  float twist = 0.0f;              // degrees about the view axis
  float offsetHorizontal = 0.0f;   // shift per unit of depth travelled in the band, percent of that depth
  float offsetVartical = 0.0f;
};

// One row of the table: the lens at one depth.
struct SwitchRow {
  float depth = 0.0f;     // along the view direction
  float halfSize = 0.0f;  // half the width of the band's frame there (the height follows the render aspect)
  float twistRad = 0.0f;  // minus the twist, radians
  float shiftX = 0.0f;    // subtracted from the point
  float shiftY = 0.0f;

  // Every field f becomes f + (other.f - f) * x.
  SwitchRow Lerp(const SwitchRow& other, float x) const;
};

class PerspectiveTable {
 public:
  // Builds the table for time t from the records in switch point order and the camera node: one row per switch point
  // and an extrapolation row. falloff is a fraction (clamped to 0..1; not a number gives 0); the origin shift is the
  // shift at the camera position. Rows stay empty without records, without a camera node, for a node that is not a
  // camera, or a camera that cannot report its view.
  void Build(TimeValue t, std::vector<SwitchPointRecord> records, INode* cameraNode, float falloff,
             float originShiftX, float originShiftY);

  // The lens between the row before index (or the origin) and the row at index, fraction x of the way (0..1).
  SwitchRow Interpolate(int index, float x) const;
  // The deformed position of camera-space point p, lens distortion factor lens (-1..1); z never changes.
  Point3 MapPoint(const Point3& p, float lens) const;
  // Moves the mesh's vertices (world space) in place: every vertex weighted by its soft selection when the mesh has
  // one, else the vertices of its selection level.
  void DeformMesh(Mesh& mesh, float lens) const;
  void DeformPoly(MNMesh& mesh, float lens) const;

  float falloffFraction = 0.0f;
  std::vector<SwitchRow> rows;
  SwitchRow origin;  // stands for the camera position, before the first row
  CameraState cameraState;
  Interval cameraValidity = FOREVER;  // how long the camera state holds (an animated field of view)
  Matrix3 cameraTm;  // camera space to world at the build time
  // The camera's own frame half size at depth m is frameSlope * m + frameOffset.
  float frameSlope = 0.0f;
  float frameOffset = 0.0f;
  float shiftSlopeNear[2] = {0.0f, 0.0f};  // shift per unit of depth in front of the first row (points behind the camera)
  float shiftSlopeFar[2] = {0.0f, 0.0f};   // shift and half size per unit of depth beyond the last row
  float halfSlopeFar = 0.0f;

 private:
  // World-space point through the camera space mapping.
  Point3 MapWorld(const Point3& p, const Matrix3& toCamera, float lens) const;
};
