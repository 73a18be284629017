#pragma once
// The two process-wide passes that run the line pipeline for every active line effect:
//   OnPostRenderFrame  after the host rendered a frame (frame end, notification 23): the lines of every active
//                      line effect are extracted and welded, and drawn into every enabled line render element;
//                      each effect's Apply draws them into the frame later.
//   RenderLinesIntoBitmap  after the host rendered a reflection or refraction map view: the lines of that view
//                      are extracted, welded and drawn into the map's bitmap.
// Both set up the line scene for their context, extract every effect, free the scene's per-object data and weld
// every effect, in that order. Neither runs for material-editor renders or once the render was aborted.
//
// Host thread of the render notifications; the two passes and the effects' Apply never run at the same time.

#include <vector>

#include "host/sdk/Interval.h"

class Bitmap;
class Kvo3Line;
class RenderGlobalContext;
struct LineRenderOptions;

void OnPostRenderFrame(RenderGlobalContext* context);
void RenderLinesIntoBitmap(Bitmap* bm, RenderGlobalContext* context, const LineRenderOptions* options);

// The line effects of the host's effect list that are active at t and have a renderer, in list order.
std::vector<Kvo3Line*> ActiveLineEffects(TimeValue t);

// The factor of relative line sizes: min(width / 640, height / 480), at least 0.0001, in single precision.
float ResolutionSizeFactor(int width, int height);
// The same for the image of the line scene's last set-up.
float ResolutionSizeFactor();
// The image size of the line scene's last set-up.
void LineSceneImageSize(int& width, int& height);

// Registers the frame-end pass for the library's lifetime (one step of the library's start-up, after the line
// scene).
void ConstructLineRendererStatics();
