#pragma once
// VectorImage: a drawing kept as an ordered list of records shaped like PostScript operators, filled when a frame's
// lines go to a vector file instead of a bitmap. Nothing is rasterised. The base class records nothing and writes
// nothing; EPSImage and AIEPSImage (derived from it) record every operation, optimise the list and write it as
// Encapsulated PostScript or as an Illustrator 8 file. Images are always created as one of those two and may be
// destroyed through a VectorImage pointer.
//
// Positions are iterators into `records`: a position stays valid, and keeps naming the same record, while records
// are inserted anywhere and other records are removed. Every at-insert-point operation calls its before-position
// twin through the virtual table with `insertPoint`, and the solid operations call the dash operations the same way,
// so a subclass that overrides a before-position operation changes its twin with it.

#include <list>
#include <string>
#include <vector>

class ByteSink;

// Record types; lineto and segment share type 2 and differ in `count` (2 or 4).
enum VectorRecordType : int {
  kVrNothing = 0,  // a record switched off after it was added
  kVrMoveTo = 1,
  kVrLineTo = 2,
  kVrStroke = 3,
  kVrTranslate = 4,
  kVrRGBColor = 5,
  kVrScale = 6,
  kVrLineWidth = 7,
  kVrDash = 8,  // the dash lengths, then the offset
  kVrLineJoin = 9,
  kVrLineCap = 10,
  kVrNewPath = 11,
  kVrClipRect = 12,  // x0, y0, x1, y1: two opposite corners
  kVrClosePath = 13,
  kVrGSave = 14,
  kVrGRestore = 15,
  kVrComment = 16,
  kVrLayer = 17,  // Illustrator files only, as are the four below
  kVrCompoundBegin = 101,
  kVrCompoundEnd = 102,
  kVrGroupBegin = 103,
  kVrGroupEnd = 104,
};

struct VectorRecord {
  int type = kVrNothing;
  // The number of values the record holds: the floats in `data`; 1 for join and cap (their int is in `code`) and
  // for a comment (its text); 0 for a layer and for records without values.
  int count = 0;
  std::vector<float> data;
  int code = 0;      // line join or cap
  std::string text;  // comment text or layer name, a private copy
};

class VectorImage {
 public:
  using RecordList = std::list<VectorRecord>;
  using Position = RecordList::iterator;

  VectorImage();
  virtual ~VectorImage();
  VectorImage(const VectorImage&) = delete;
  VectorImage& operator=(const VectorImage&) = delete;

  // The operation table. The base records nothing; see EPSImage and AIEPSImage for what each one adds.
  virtual void SetBoundingBox(float x0, float y0, float x1, float y1);
  virtual void TranslateBefore(Position pos, float tx, float ty);
  virtual void Translate(float tx, float ty);
  virtual void SetRGBColorBefore(Position pos, float r, float g, float b);
  virtual void SetRGBColor(float r, float g, float b);
  virtual void ScaleBefore(Position pos, float sx, float sy);
  virtual void Scale(float sx, float sy);
  virtual void SetLineWidthBefore(Position pos, float width);
  virtual void SetLineWidth(float width);
  virtual void SetSolidBefore(Position pos);
  // `n` lengths from `lengths` (none when n <= 0 or lengths is null), then the offset.
  virtual void SetDashBefore(Position pos, const float* lengths, int n, float offset);
  virtual void SetSolid();
  virtual void SetDash(const float* lengths, int n, float offset);
  virtual void SetLineJoinBefore(Position pos, int join);
  virtual void SetLineJoin(int join);
  virtual void SetLineCapBefore(Position pos, int cap);
  virtual void SetLineCap(int cap);
  virtual void BeginLayerBefore(Position pos, const char* name);
  virtual void BeginLayer(const char* name);
  virtual void NewPathBefore(Position pos);
  virtual void NewPath();
  virtual void MoveToBefore(Position pos, float x, float y);
  virtual void MoveTo(float x, float y);
  virtual void SegmentBefore(Position pos, float x1, float y1, float x2, float y2);
  virtual void LineToBefore(Position pos, float x, float y);
  virtual void Segment(float x1, float y1, float x2, float y2);
  virtual void LineTo(float x, float y);
  virtual void StrokeBefore(Position pos);
  virtual void Stroke();
  virtual void ClipBefore(Position pos, float x0, float y0, float x1, float y1);
  virtual void Clip(float x0, float y0, float x1, float y1);
  virtual void ClosePathBefore(Position pos);
  virtual void ClosePath();
  virtual void GSaveBefore(Position pos);
  virtual void GSave();
  virtual void GRestoreBefore(Position pos);
  virtual void GRestore();
  virtual void CommentBefore(Position pos, const char* text);
  virtual void Comment(const char* text);
  virtual bool SupportsLayers() const;
  // Removes and merges records that do not change the drawing.
  virtual void Optimize();
  // Writes the image's file through a temporary file renamed into place: true when `path` holds the complete new
  // file; on any failure (the folder missing or unwritable, a short write, records lost to a failed allocation)
  // false, and whatever was at `path` stays as it was; why it failed goes to *why when given.
  virtual bool WriteFile(const char* path, std::string* why = nullptr) const;
  // The file's bytes. False when the image has nothing to write or the sink failed.
  virtual bool Write(ByteSink& sink) const;
  // Returns the image to the state of a new one of its class.
  virtual void Clear();

  // Frees every record and empties the list.
  void FreeRecords();
  // Tolerance 0, insert point at the end.
  void ResetInsertPoint();
  // Both coordinates differ by no more than `tolerance` (in single precision).
  bool WithinTolerance(float x1, float y1, float x2, float y2) const;

  RecordList records;
  Position insertPoint;
  float tolerance = 0.0f;

 protected:
  // Add a record before `pos`: `n` floats, an int code, or a copy of a text (none for null). When the record cannot
  // be allocated the image notes that it lost one, and is then never written.
  void InsertRecord(Position pos, int type, const float* values, int n);
  void InsertCodeRecord(Position pos, int type, int code);
  void InsertTextRecord(Position pos, int type, int count, const char* text);
  // A record operation failed to allocate since construction or the last Clear.
  bool LostRecords() const { return lostRecords_; }
  void NoteLostRecord() { lostRecords_ = true; }

 private:
  void AddRecord(Position pos, int type, int count, const float* values, int n, int code, const char* text);

  bool lostRecords_ = false;
};
