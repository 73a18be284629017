#pragma once
// LineVectorSink: what receives a line drawing as vector paths instead of pixels (the file output effect). Drawing
// opens a layer whenever the line set changes from one draw brush to the next, then per stroke one styled path,
// its segments, and either its end or, when the stroke gave no segment, the withdrawal of the path just begun.
// Coordinates are frame pixels, x to the right, y down.
//
// Every operation does nothing here: a class that writes paths derives from this and overrides what it writes.

class Kvo3Lineset;

class LineVectorSink {
 public:
  virtual ~LineVectorSink();

  // A layer for line set's lines of one side (hidden 1 for the hidden side).
  virtual void BeginLinesetLayer(Kvo3Lineset* lineset, int hidden);
  // A new path with its width, colour and dash (on and off lengths, used when dashed is 1).
  virtual void BeginStyledPath(float width, float r, float g, float b, int dashed, float dashOn, float dashOff);
  virtual void AddSegment(float x1, float y1, float x2, float y2);
  virtual void EndStyledPath();
  // Switches off the path begun last, which received no segment.
  virtual void DropPendingRecord();
};
