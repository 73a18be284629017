#pragma once
// The benchmark scenes of the line renderer, built the same way on every run, and the host they live in: the
// plug-in in process, as the in-process tests set themselves up, with the render settings of the loaded scene.
//
// "lumpy-250k": a sphere of 249 000 triangles (500 segments) whose radius is displaced by four octaves of the
// host's noise, so that its outline folds into many silhouettes and creases; seen by one perspective camera so
// that it fills about 80% of the frame's height; lit by one omni light; the default toon material; one line effect
// whose one line set, with its default brushes, lists the sphere.

#include <string>

#include "host/app/HostAllocator.h"
#include "host/app/RenderFrame.h"
#include "host/app/SceneDescription.h"
#include "plugin/InProcessHost.h"

class BenchHost : public InProcessHost {
 public:
  // The allocator is set up as korvo3-host sets it, so frames cost here what they cost there.
  BenchHost() : InProcessHost("korvo3-bench") { KeepFreedMemoryForReuse(); }

  RenderSettings settings;
};

// Loads lumpy-250k into host's scene at width x height pixels; aborts the program when it cannot.
// "lumpy-250k-shuffled" (shuffled): the same sphere with its faces, vertices and map faces in a fixed random order,
// as scanned and converted meshes come: what a mesh without spatial order costs.
void LoadLumpyScene(BenchHost& host, int width, int height, bool shuffled = false);

// "knots-1m" (and its smaller versions): eight tori of ring radius 10 and tube radius 3, each displaced along
// its tube's normals by three octaves of the host's noise, in a chain along x 20 units apart whose links lie
// alternately in the xy and the xz plane, so that every link's tube passes through its neighbours' tubes; seen by
// one perspective camera from in front and above so that the chain spans the frame's width; one omni light; the
// default toon material; one line effect whose one line set, with its default brushes (intersections on), lists
// the eight links. `triangles` sets their size: about that many triangles in all.
// Loads the knots scene of about `triangles` triangles into host's scene (emptied first) at width x height pixels;
// "knots-250k-shuffled" (shuffled): each link's faces, vertices and map faces in a fixed random order.
void LoadKnotsScene(BenchHost& host, int triangles, int width, int height, bool shuffled = false);

// "fan-1000" (and other sizes): `triangles` triangles turned about the z axis in equal steps over half a turn, each
// on vertices of its own, from (-40 c, -40 s, -30) and (40 c, 40 s, -30) to (0, 0, 40): every two of them cross
// along the axis from z = -30 to 40. Seen by one perspective camera from (30, -200, 40); no material; one line effect
// whose one line set, with its default brushes and visible intersections on, lists the fan. Every pair of faces
// gives a line on the one axis, their far ends apart by rounding.
void LoadFanScene(BenchHost& host, int triangles, int width, int height);

// "bunny": the Stanford bunny of Debian's glmark2-data (about 70,000 triangles, smoothed by angle), standing up and
// filling about 80% of the frame; one omni light, the default toon material, one line set with default brushes.
inline constexpr const char* kBunnyFile = "/usr/share/glmark2/models/bunny.obj";
// Loads bunny into host's scene (replacing what it held) at width x height; false when the model is not installed.
bool LoadBunnyScene(BenchHost& host, int width, int height);

// Builds frame 0 of host's scene and renders it once with every core into bench-out/<name>.png (beside the
// benchmark program), so that nobody times an empty picture; aborts the program when the frame cannot be built.
void BuildAndRenderFrame(BenchHost& host, RenderFrame& frame, const std::string& name);

// The CPU time of every thread of the process so far, in seconds.
double ProcessCpuSeconds();

// The process's peak resident set so far, in MiB.
double PeakRssMegabytes();
