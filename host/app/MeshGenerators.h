#pragma once
// The meshes of the host's primitive objects, in object space and centred on the origin.
//
// Every generator fills the whole mesh (replacing what it held): vertices shared between the faces that meet at
// them, faces wound counter-clockwise seen from outside (so (B - A) x (C - A) points out), map channel 1 with
// texture coordinates in 0..1, and the edges that only split a quad or a cap into triangles marked invisible.
// Counts are clamped to the smallest mesh a shape has (a sphere has at least 3 segments) and to kMaxSegments;
// sizes are taken as given (a zero size gives a flat or degenerate mesh, never an invalid one).
//
//  - Plane: width along x, length along y, facing +z; widthSegs x lengthSegs quads; smoothing group 1, id 0.
//  - Box: width (x), length (y), height (z); one quad per side. Sides in the order bottom (-z), top (+z),
//    front (-y), right (+x), back (+y), left (-x) take material ids 0..5 and smoothing groups 1 << side.
//  - Sphere: `segments` around the z axis and segments / 2 (at least 2) rings from pole to pole; one vertex per
//    pole; smoothing group 1. u runs around from +x towards +y, v from the south pole (0) to the north pole (1).
//  - Torus: a tube of radius radius2 around a circle of radius radius1 in the xy plane; `segments` around the
//    circle, `sides` around the tube; smoothing group 1.
//  - Cylinder: radius, height along z (from -height/2 to height/2), `sides` around and `heightSegs` along; one
//    centre vertex per cap. Top cap material id 0 and smoothing group 4, bottom cap id 1 and group 2, the side
//    id 2 and group 1. The spokes of the caps are invisible edges.

class Mesh;

inline constexpr int kMaxSegments = 4096;

void BuildPlaneMesh(Mesh& mesh, float width, float length, int widthSegs, int lengthSegs);
void BuildBoxMesh(Mesh& mesh, float width, float length, float height);
void BuildSphereMesh(Mesh& mesh, float radius, int segments);
void BuildTorusMesh(Mesh& mesh, float radius1, float radius2, int segments, int sides);
void BuildCylinderMesh(Mesh& mesh, float radius, float height, int sides, int heightSegs);
