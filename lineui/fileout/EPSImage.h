#pragma once
// EPSImage: the vector image that records every drawing operation (the layer operations add nothing) and writes the
// drawing as Encapsulated PostScript. The file carries the translate and scale records as PostScript operators, so
// the reader applies the page transformation; it has no showpage of its own.

#include <string>

#include "lineui/fileout/VectorImage.h"

class EPSImage : public VectorImage {
 public:
  EPSImage();
  ~EPSImage() override;

  void SetBoundingBox(float x0, float y0, float x1, float y1) override;
  void TranslateBefore(Position pos, float tx, float ty) override;
  void SetRGBColorBefore(Position pos, float r, float g, float b) override;
  void ScaleBefore(Position pos, float sx, float sy) override;
  void SetLineWidthBefore(Position pos, float width) override;
  void SetDashBefore(Position pos, const float* lengths, int n, float offset) override;
  void SetLineJoinBefore(Position pos, int join) override;
  void SetLineCapBefore(Position pos, int cap) override;
  void NewPathBefore(Position pos) override;
  void MoveToBefore(Position pos, float x, float y) override;
  void SegmentBefore(Position pos, float x1, float y1, float x2, float y2) override;
  void LineToBefore(Position pos, float x, float y) override;
  void StrokeBefore(Position pos) override;
  void ClipBefore(Position pos, float x0, float y0, float x1, float y1) override;
  void ClosePathBefore(Position pos) override;
  void GSaveBefore(Position pos) override;
  void GRestoreBefore(Position pos) override;
  void CommentBefore(Position pos, const char* text) override;
  bool SupportsLayers() const override;
  // One walk from the first record to the last that removes colour, width, dash, join and cap records equal to the
  // state already in force, and turns a segment that starts where the current point lies (within `tolerance`) into a
  // lineto. A stroke, like a newpath, leaves no current point: PostScript has none after it.
  void Optimize() override;
  bool WriteFile(const char* path, std::string* why = nullptr) const override;
  bool Write(ByteSink& sink) const override;
  void Clear() override;

  int level = 300;  // the first line of the file is written only at 300
  float boundingBox[4] = {0.0f, 0.0f, 0.0f, 0.0f};

 protected:
  // Sees every record the optimiser's walk visits, before the record's own rule runs. `next` is the record after it
  // (records inserted before `next` are not visited); `pointDefined` is the walk's current-point state so far.
  class OptimizeWatcher {
   public:
    virtual ~OptimizeWatcher();
    virtual void Visit(Position pos, Position next, bool pointDefined) = 0;
  };
  void OptimizeWalk(OptimizeWatcher* watcher);

  // "%%BoundingBox: x0 y0 x1 y1", with `label` as the keyword.
  void AppendBoundingBoxLine(std::string& out, const char* label) const;
};
