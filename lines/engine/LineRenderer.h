#pragma once
// LineRenderer: the line engine of one line effect, which holds the lines of the frame in progress from the
// frame-end extraction until the next frame starts. Weld joins them into strokes and Draw paints them into a
// bitmap, or hands them to the options' vector sink.
//
// Extraction is not part of the engine yet, so a renderer never holds lines: Weld and Draw answer 0, "nothing
// extracted", and change nothing.

#include "host/sdk/Interval.h"

class Bitmap;
class CheckAbortCallback;
struct LineRenderOptions;

class LineRenderer {
 public:
  LineRenderer() = default;
  ~LineRenderer();
  LineRenderer(const LineRenderer&) = delete;
  LineRenderer& operator=(const LineRenderer&) = delete;

  // Forgets the lines held.
  void Clear();

  // 0 when nothing was extracted, else 1 (also after an abort).
  int Weld(TimeValue t, CheckAbortCallback* abort);
  // Draws into bm with options (null: the frame's own drawing). Without a bitmap the options must name a vector
  // sink. 0 when nothing was extracted or no raster could be made, else 1.
  int Draw(TimeValue t, Bitmap* bm, CheckAbortCallback* abort, const LineRenderOptions* options);
};
