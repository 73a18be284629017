#pragma once
// AIEPSImage: the EPS image written as an Illustrator 8 file: the Illustrator header comments, one layer per layer
// record, a clip group wherever a clip is added, a compound path around every drawn path, and the page
// transformation (the last translate and scale records) applied to the points by the writer itself.

#include "lineui/fileout/EPSImage.h"

class AIEPSImage : public EPSImage {
 public:
  AIEPSImage();
  ~AIEPSImage() override;

  // A layer record holding a copy of the name.
  void BeginLayerBefore(Position pos, const char* name) override;
  // A group begin, then the clip rectangle.
  void ClipBefore(Position pos, float x0, float y0, float x1, float y1) override;
  bool SupportsLayers() const override;
  // The EPS rules, and in the same walk compound-path brackets: a begin before a moveto, a newpath or a segment that
  // has no current point to continue, whenever no compound path is open; an end right after a stroke and before a
  // layer record that meets an open one.
  void Optimize() override;
  bool Write(ByteSink& sink) const override;

  void InsertCompoundBegin(Position pos);
  void InsertCompoundEnd(Position pos);
  void InsertGroupBegin(Position pos);
};
