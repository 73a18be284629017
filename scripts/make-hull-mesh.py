#!/usr/bin/env python3
"""Writes scenes/meshes/hull.obj: a rounded box with the structure of the host's Sphere primitive.

The mesh has the vertices and faces of `"Sphere", "segments": SEGMENTS` in the same order (south pole, the rings
from south to north, north pole; the south cap, the quads of each ring split into two triangles, the north cap),
all in one smoothing group, so that a normal copy from such a sphere fits it corner for corner. Each vertex is
pushed out along its direction from the centre onto a superellipsoid |x|^e + |y|^e + |z|^e = r^e, which is a box
with rounded edges for large e.

Usage: scripts/make-hull-mesh.py [OUT]   (default scenes/meshes/hull.obj)
"""
import math
import sys

SEGMENTS = 48
HALF_SIZE = 36.0
EXPONENT = 8.0


def sphere_structure(n):
    rings = max(2, n // 2)
    south, north = 0, 1 + (rings - 1) * n

    def vert(ring, j):
        return 1 + (ring - 1) * n + j % n

    dirs = [None] * (north + 1)
    dirs[south] = (0.0, 0.0, -1.0)
    dirs[north] = (0.0, 0.0, 1.0)
    for ring in range(1, rings):
        theta = math.pi * ring / rings
        z, rr = -math.cos(theta), math.sin(theta)
        for j in range(n):
            phi = 2.0 * math.pi * j / n
            dirs[vert(ring, j)] = (rr * math.cos(phi), rr * math.sin(phi), z)
    faces = [(south, vert(1, j + 1), vert(1, j)) for j in range(n)]
    for ring in range(1, rings - 1):
        for j in range(n):
            a, b, c, d = vert(ring, j), vert(ring, j + 1), vert(ring + 1, j + 1), vert(ring + 1, j)
            faces += [(a, b, c), (a, c, d)]
    faces += [(north, vert(rings - 1, j), vert(rings - 1, j + 1)) for j in range(n)]
    return dirs, faces


def on_box(d):
    scale = sum(abs(c) ** EXPONENT for c in d) ** (-1.0 / EXPONENT)
    return tuple(HALF_SIZE * scale * c for c in d)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "scenes/meshes/hull.obj"
    dirs, faces = sphere_structure(SEGMENTS)
    with open(out, "w", encoding="ascii") as f:
        f.write(f"# A rounded box with the structure of a {SEGMENTS}-segment sphere (scripts/make-hull-mesh.py)\n")
        for d in dirs:
            f.write("v %.5f %.5f %.5f\n" % on_box(d))
        f.write("s 1\n")
        for a, b, c in faces:
            f.write(f"f {a + 1} {b + 1} {c + 1}\n")


if __name__ == "__main__":
    main()
