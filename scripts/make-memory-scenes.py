#!/usr/bin/env python3
"""Writes the two scenes the render's memory is measured on (too large to keep in the repository):

  reflect   a row of chrome spheres, each with its own cube of reflection views (the plug-in's reflection map over
            the host's Reflect/Refract map, lines drawn into every view), over a floor, with a few boxes around;
            --noisy puts them in a closed room painted with noise, so that every pixel of every view differs from
            its neighbours (the views' worst case)
  boxes     a field of equal unit boxes on a grid (8 vertices and 12 faces each); 504,000 make a file of ~62 MiB

Usage:
  scripts/make-memory-scenes.py reflect OUT.json [--spheres N] [--size S] [--noisy]
                                                                          (default 11 spheres, views of 2048)
  scripts/make-memory-scenes.py boxes OUT.json [--count N]                  (default 504,000 boxes)
"""
import argparse
import json
import math
import sys


def zones(colours):
    return {"zone[%d].color" % i: c for i, c in enumerate(colours)}


def reflect(out, spheres, size, noisy):
    materials = [
        {"name": "Chrome", "class": "Korvo3_Material",
         "params": dict(zones([[0.05, 0.06, 0.08], [0.09, 0.1, 0.13], [0.13, 0.14, 0.18], [0.17, 0.18, 0.23]]),
                        reflecEnable=True, reflecAmount=90,
                        reflecMap={"class": "Korvo3_RefMap", "params": {"baseMap.size": size, "sizeScaling": 300}})},
        {"name": "Warm", "class": "Korvo3_Material",
         "params": zones([[0.5, 0.25, 0.08], [0.78, 0.45, 0.16], [0.93, 0.66, 0.32], [1.0, 0.86, 0.6]])},
        {"name": "Ground", "class": "Korvo3_Material",
         "params": zones([[0.45, 0.45, 0.42], [0.6, 0.6, 0.56], [0.72, 0.72, 0.68], [0.82, 0.82, 0.78]])},
    ]
    nodes = [
        {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}},
         "position": [0, -420, 160], "target": [0, 0, 30]},
        {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-150, -200, 260]},
        {"name": "Ground", "object": {"class": "Plane", "params": {"length": 900, "width": 900}}, "material": "Ground"},
    ]
    if noisy:
        materials.append({"name": "Painted", "class": "StdMat",
                          "params": {"twoSided": True, "diffuseMap": {"class": "NoiseMap", "params": {"size": 0.5}}}})
        nodes.append({"name": "Room", "object": {"class": "Box", "params": {"length": 900, "width": 900,
                                                                            "height": 400}},
                      "material": "Painted", "position": [0, 0, -1]})
    names = []
    for i in range(spheres):
        x = (i - (spheres - 1) / 2) * 60
        name = "Chrome%d" % i
        names.append(name)
        nodes.append({"name": name, "object": {"class": "Sphere", "params": {"radius": 25, "segments": 32}},
                      "material": "Chrome", "position": [x, 0, 25]})
    for i, x in enumerate([-200, -60, 80, 220]):
        name = "Box%d" % i
        names.append(name)
        nodes.append({"name": name, "object": {"class": "Box", "params": {"width": 30, "length": 30, "height": 40}},
                      "material": "Warm", "position": [x, 90, 0], "rotation": [0, 0, 20 * i]})
    scene = {
        "render": {"width": 640, "height": 480, "camera": "Camera", "ambient": [0.12, 0.12, 0.14]},
        "materials": materials,
        "nodes": nodes,
        "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
                                                        "args": [[{"class": "Korvo3_LineSet",
                                                                   "params": {"objects": names}}]]}]}],
    }
    with open(out, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


def boxes(out, count):
    side = int(math.sqrt(count)) + 1
    with open(out, "w") as f:
        f.write('{"render": {"width": 64, "height": 48},\n "nodes": [\n  {"name": "Cam", "object": '
                '{"class": "PerspectiveCamera"}, "position": [0, -%d, %d], "target": [0, 0, 0]}' % (side * 3, side * 2))
        for i in range(count):
            f.write(',\n  {"name": "B%d", "object": {"class": "Box", "params": {"width": 1, "length": 1, '
                    '"height": 1}}, "position": [%d, %d, 0]}' % (i, (i % side) * 2 - side, (i // side) * 2 - side))
        f.write("\n ]}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["reflect", "boxes"])
    parser.add_argument("out")
    parser.add_argument("--spheres", type=int, default=11)
    parser.add_argument("--size", type=int, default=2048)
    parser.add_argument("--count", type=int, default=504000)
    parser.add_argument("--noisy", action="store_true")
    args = parser.parse_args()
    if args.kind == "reflect":
        reflect(args.out, args.spheres, args.size, args.noisy)
    else:
        boxes(args.out, args.count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
