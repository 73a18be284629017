#!/usr/bin/env python3
"""Writes scenes/meshes/gridbox.obj: a box whose every side is a grid of quads, one smoothing group per side.

A plain box has one quad per side, which a bending deformation (the perspective deformation's lens distortion)
folds along the quad's diagonal. The grid lets each side bend smoothly while its edges stay sharp.

Usage: scripts/make-grid-box-mesh.py [OUT]   (default scenes/meshes/gridbox.obj)
"""
import sys

CELLS = 10        # quads along each edge of a side
HALF_SIZE = 0.5   # the box spans -0.5..0.5 on each axis: the node's scale sizes it


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "scenes/meshes/gridbox.obj"
    verts, faces = [], []
    # Each side: its normal axis, the sign of its normal, and two in-plane axes ordered so that the quads turn
    # counter-clockwise seen from outside.
    sides = [(0, 1, 1, 2), (0, -1, 2, 1), (1, 1, 2, 0), (1, -1, 0, 2), (2, 1, 0, 1), (2, -1, 1, 0)]
    for group, (axis, sign, u, v) in enumerate(sides, start=1):
        start = len(verts)
        for j in range(CELLS + 1):
            for i in range(CELLS + 1):
                p = [0.0, 0.0, 0.0]
                p[axis] = sign * HALF_SIZE
                p[u] = -HALF_SIZE + 2 * HALF_SIZE * i / CELLS
                p[v] = -HALF_SIZE + 2 * HALF_SIZE * j / CELLS
                verts.append(p)
        quads = []
        for j in range(CELLS):
            for i in range(CELLS):
                a = start + j * (CELLS + 1) + i
                quads.append((a, a + 1, a + CELLS + 2, a + CELLS + 1))
        faces.append((group, quads))
    with open(out, "w", newline="\n") as f:
        f.write("# A box of %d x %d quads per side, one smoothing group per side (scripts/make-grid-box-mesh.py)\n"
                % (CELLS, CELLS))
        for p in verts:
            f.write("v %.5f %.5f %.5f\n" % tuple(p))
        for group, quads in faces:
            f.write("s %d\n" % group)
            for q in quads:
                f.write("f %d %d %d %d\n" % tuple(k + 1 for k in q))


if __name__ == "__main__":
    main()
