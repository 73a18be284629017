#pragma once
// OrientStrokes: orders welded strokes so that drawing sees them the same way from frame to frame.
//   Open strokes run along the weld's stroke direction (values 3 and 4 of the weld settings): a stroke whose parts
//   add up to a step against it is reversed.
//   Closed strokes start where the line through the centre of their box, along the stroke direction stretched by
//   the box, first meets them (or, when it meets none, at the part lying furthest back along it), at that part's
//   start as the ring was assembled, and turn the way value 7 asks: 0 clockwise on screen (y points down), 1
//   counter-clockwise. The start does not depend on the turning, nor on how an earlier weld left the ring.
// A part is a run of segments continued into each other in the walking direction. Only the links, `first` and
// `last` change; the strokes keep their segments, length and count.
//
// Returns false when the abort callback asked to stop; the strokes oriented so far are oriented, the others are
// as they were, and every stroke is whole.

class CheckAbortCallback;
class Kvo3DrawBrush;

bool OrientStrokes(Kvo3DrawBrush& brush, const float* settings, bool closedStrokes, bool openStrokes,
                   CheckAbortCallback* abort);
