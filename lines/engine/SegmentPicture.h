#pragma once
// SegmentPicture: a plain drawing of the segments a line renderer holds, for looking at what extraction found before
// (or instead of) the brushes: every segment a one-pixel line, a colour per edge kind, hidden segments paler.
//
//   outline black, object blue, intersection magenta, smoothing green, material ID orange, normal angle red.
//
// The picture is drawn over what the bitmap holds, faded towards white, so the object shows faintly behind its
// lines; over an empty (transparent) bitmap it is drawn on white. Hidden segments are drawn first, visible ones on
// top.

#include "host/sdk/Color.h"

class Bitmap;
class LineRenderer;

// The colour of a segment of edge kind `kind` (1..6) on side 0 (visible) or 1 (hidden).
Color SegmentPictureColor(int kind, int side);
// Draws every segment of renderer's draw brushes into bm (see above). Nothing when the renderer holds no lines.
void DrawSegmentPicture(LineRenderer& renderer, Bitmap& bm);
