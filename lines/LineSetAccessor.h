#pragma once
// LineSetAccessor: what setting a line set's `load` or `save` file name does. Setting `load` reads the named
// line-settings file into the line set as one undo step ("Param Change") with the macro recorder off; setting
// `save` writes the line set to the named file. Either acts only for a non-empty name on a line set.
//
// A failure, or a read that left parts of the file out, is shown to the user in a message box (none in quiet
// mode) and kept as the last result, which callers and tests read.
//
// One instance serves both parameters of every line set; it is one of the library's statics.

#include "core/LibStatic.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "lines/LineSettingsFile.h"

class LineSetAccessor : public PBAccessor {
 public:
  ~LineSetAccessor() override;
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override;

  // What the last load or save that acted reported.
  const LineSettingsResult& LastResult() const { return last_; }

 private:
  LineSettingsResult last_;
};

extern constinit LibStatic<LineSetAccessor> theLineSetAccessor;
