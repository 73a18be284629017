#pragma once
// Map building: the step of a frame, after the frame-start notification and the update pass and before the frame is
// shaded, in which maps that render views of the scene (mirrors, cubes of views; Texmap::BuildMaps) make their
// images.
//
// Every instance the camera sees is visited in the frame's instance order; its material tree (sub-materials, and
// the switched-on sub-maps of every material and map) is searched for maps whose requirements ask for map building
// (MTLREQ_AUTOREFLECT, MTLREQ_AUTOMIRROR). Such a map gets one BuildMaps call per node, with a context for that
// node; the search does not go below it (a map builds what its sub-maps need). A map met twice in one tree is built
// once for the node.
//
// The context's Render shades a view of the frame with the core operation of the renderer (Renderer::Render), with
// the frame's samples and threads, into the map's bitmap. The frame's context and instances keep the frame's camera
// while a view is shaded; from the end of that render until BuildMaps returns they carry the view's camera
// (RenderMapsContext.h), and an instance's hidden flag says whether that view sees it. When BuildMaps returns, the
// frame's context is restored as it was before the call, field for field, and the instances get the frame's camera
// and flags again.

#include <functional>
#include <string>

#include "host/app/RenderFrame.h"

struct MapBuildOptions {
  int samples = 1;  // n x n samples per pixel of every view
  int threads = 0;  // 0: one per core
  // Asked before and during each view (any thread); true stops the building.
  std::function<bool()> checkAbort;
};

// Builds the frame's maps. False with the reason (naming the node and the map) when a map fails to build for a
// reason other than an abort; on an abort it stops and answers true, and the caller asks its abort flag.
bool BuildFrameMaps(RenderFrame& frame, const MapBuildOptions& options, std::string* error);
