#pragma once
// The material editor's preview: a material rendered on a fixed little scene, a sphere (radius 25, at the origin)
// in front of a flat grey checkerboard, lit by a white key light above left and a weaker fill light right, seen by
// a perspective camera on the -Y axis. Its shade contexts answer InMtlEditor() TRUE and its render context has
// inMtlEditor set, so that plug-ins can recognise the preview and skip what only a real render needs.
//
// The preview is rendered as a frame of its own: the material's Update at the preview time, frame start and frame
// end (NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME with the preview's context) around the shading, and no
// render start or end, no render effects and no render elements. It runs on the calling (user-interface) thread
// while the shading uses the threads asked for.

#include <string>

#include "host/app/ClassDirectory.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Interval.h"

class Mtl;

struct MtlPreviewOptions {
  int width = 88;
  int height = 88;
  int samples = 2;  // n x n per pixel
  int threads = 0;  // 0: one per core
  TimeValue time = 0;
};

// Renders mtl (which stays the caller's: the preview takes no ownership) into bitmap. False with the reason when
// the material is null or the options cannot make an image.
bool RenderMtlPreview(const ClassDirectory& directory, Mtl* mtl, const MtlPreviewOptions& options, Bitmap& bitmap,
                      std::string* error);
