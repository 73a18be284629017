#pragma once
// Scenes described in JSON, as users and tests write them (scenes/*.json):
//
//   {
//     "render":    {"width": 320, "height": 240, "frames": [0, 2], "samples": 2, "camera": "Camera",
//                   "background": [0, 0, 0], "ambient": [0.1, 0.1, 0.1], "environment": "Sky", "shadows": true,
//                   "forceTwoSided": false,
//                   "atmosphere": {"class": "Fog", "params": {"color": [1, 1, 1], "near": 100, "far": 500}}},
//     "materials": [{"name": "Toon", "class": "Korvo3_Material", "params": {...}, "keys": {...}, "calls": [...]}],
//     "maps":      [{"name": "Checks", "class": "CheckerMap", "params": {...}}],
//     "nodes":     [{"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 20}}, "material": "Toon",
//                    "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1], "target": [0, 0, 0],
//                    "gbufferId": 1, "renderable": true, "cameraVisible": true, "reflectionVisible": true,
//                    "keys": {"position": [[0, [0, 0, 0]], [10, [5, 0, 0]]], "target": [[0, [0, 0, 0]]]},
//                    "modifiers": [{"class": "Twist", "params": {"angle": 90}, "enabled": true}],
//                    "group": false, "children": [...]}],
//     "effects":   [{"class": "Korvo3_Line", "params": {...}}],
//     "elements":  [{"class": "Korvo3_MtlRenderElement", "params": {...}}],
//     "calls":     [{"class": "Korvo3_HelperLineMerge", "interface": "LineMerge", "function": "setMergeChoices",
//                    "args": [0, 0, false, true, false, false]}]
//   }
//
// Objects are created by class: the plug-in's classes by internal name, the host's by theirs. Parameters are set by
// scripting name, in the order written (a line set's "save" writes what the keys before it set; its "load" replaces
// what they set, and the keys after it change what it read); a key written twice in one object is an error. A
// number outside the parameter's range is brought to the nearer end with a warning in the host's log, naming the
// parameter and the value used. A name that two blocks share is qualified with the block's name ("basic.color"); a
// path walks into the object a reference parameter holds ("extMaterial.sblendEnable", "zone[0].color"), and
// "sub[N]" into the object's sub-animatable N, for objects that no parameter holds ("sub[10].color"). Values:
// numbers, booleans, [x, y, z] for colours and points, text for strings and file names (relative to the scene file), the name
// of a node, material or map, an inline object {"class": ..., "params": ...} for a reference, and arrays for tables.
// Angles are given in degrees. "keys" give linear keys by frame ([[frame, value], ...]) for animatable parameters
// and for a node's position, rotation (degrees), scale and target. "calls" call a published function:
// {"interface": "Kvo3Mtl", "function": "setZone", "args": [...]}; with "on": a path such as "zone[0]", the call goes
// to the object that parameter holds. A list argument is a list of references (names or inline objects). The
// scene's own "calls" call functions that a class publishes itself rather than on its objects (settings of the
// plug-in that are not part of any object); they run in order once everything else has been read.
//
// A node's "modifiers" go into its stacks (object-space or world-space by their class) in the order they apply: the
// first works on the object itself. Each is made and set like any object; "enabled": false switches it off. Their
// mod contexts hold the object's bounds at the first frame.
//
// A node the camera does not see ("cameraVisible": false) still casts its shadows. A node with a "target" (a point
// in world space, which may have keys) looks at it in every frame, whatever its position's keys; its "rotation" is
// not used. A frame in which such a node stands on its target cannot be rendered. A camera node with a target takes
// the target's distance as its "targetDistance" (exact at the keys of its position and target, linear between
// them) unless its parameters give one.
//
// "shadows": false keeps every light from casting shadows. A face is seen from its back only when its material is
// two-sided (a standard material's "twoSided"); "forceTwoSided": true shows the back of every face. "atmosphere"
// is the scene's atmosphere, an object of an atmospheric class. "effects" and "elements" are the render effect list
// and the render element list, in order.
//
// Every geometry object is evaluated once at the first frame while the scene is read, and every map reads its
// files then, so a mesh or picture file that cannot be read or a size out of range is an error of the scene file,
// not of the render. "camera" must name a camera node and "environment" a map.
//
// A scene that cannot be read says where and why (file, object, key) and changes nothing; a name that is not known
// (a class, a parameter, a key) comes with the nearest known ones; a saved scene file given in place of a JSON
// scene is told for what it is. Limits: the file holds at most 64 MiB (it may be a pipe); an object holds at most
// 10000 keys; nodes nest at most 256 deep, and so do objects given inline inside other objects; a name that would
// make a chain of more than 1024 references (maps naming maps) is refused.

#include <cstdint>
#include <string>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/app/LoadProgress.h"
#include "host/sdk/Color.h"
#include "host/sdk/Point.h"

class Scene;

struct RenderSettings {
  int width = 320;
  int height = 240;
  int firstFrame = 0;
  int lastFrame = 0;
  int samples = 1;     // n x n samples per pixel
  std::string camera;  // the camera node's name; empty: the first camera in the scene
  Color background;
  Color ambient;
  std::string environment;  // the environment map's name; empty: the background colour
  bool shadows = true;      // lights that cast shadows do
  bool forceTwoSided = false;  // every face is seen from both sides, whatever its material says
};

constexpr std::uint64_t kMaxSceneBytes = std::uint64_t{64} << 20;

// Reads the scene file at path (progress hears of the file and of the mesh files it names).
bool LoadSceneDescription(const std::string& path, const ClassDirectory& directory, Scene& scene,
                          RenderSettings& settings, std::string* error, const LoadProgress& progress = nullptr);
// The same from text; file names in it are taken relative to baseDir, and errors name `source`.
bool LoadSceneDescriptionText(const std::string& text, const std::string& source, const std::string& baseDir,
                              const ClassDirectory& directory, Scene& scene, RenderSettings& settings,
                              std::string* error, const LoadProgress& progress = nullptr);
// The text of a scene file: false with the file and the reason (no such file, a folder, too large) in *error.
bool ReadSceneText(const std::string& path, std::string& text, const LoadProgress& progress, std::string* error);
