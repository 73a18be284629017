/*
 * Gives the base image, which records nothing, and the record helpers its subclasses build on.
 * Each at-insert-point operation forwards to its before-position twin with insertPoint, and the
 * solid operations forward to the dash operations, so a subclass only has to override the twins.
 * Those overrides add records through InsertRecord, InsertCodeRecord or InsertTextRecord, all of
 * which go through AddRecord. A failed allocation there sets lostRecords_, which only FreeRecords
 * (and so Clear) resets.
 */
#include "lineui/fileout/VectorImage.h"

#include <cmath>
#include <new>
#include <utility>

// The end of the empty list, so records added at the insert point are appended in call order.
VectorImage::VectorImage() : insertPoint(records.end()) {}
VectorImage::~VectorImage() = default;

void VectorImage::SetBoundingBox(float, float, float, float) {}
void VectorImage::TranslateBefore(Position, float, float) {}
void VectorImage::Translate(float tx, float ty) {
  TranslateBefore(insertPoint, tx, ty);
}
void VectorImage::SetRGBColorBefore(Position, float, float, float) {}
void VectorImage::SetRGBColor(float r, float g, float b) {
  SetRGBColorBefore(insertPoint, r, g, b);
}
void VectorImage::ScaleBefore(Position, float, float) {}
void VectorImage::Scale(float sx, float sy) {
  ScaleBefore(insertPoint, sx, sy);
}
void VectorImage::SetLineWidthBefore(Position, float) {}
void VectorImage::SetLineWidth(float width) {
  SetLineWidthBefore(insertPoint, width);
}
void VectorImage::SetSolidBefore(Position pos) {
  // A solid line is a dash with no lengths and offset 0.
  SetDashBefore(pos, nullptr, 0, 0.0f);
}
void VectorImage::SetDashBefore(Position, const float*, int, float) {}
void VectorImage::SetSolid() {
  SetDash(nullptr, 0, 0.0f);
}
void VectorImage::SetDash(const float* lengths, int n, float offset) {
  SetDashBefore(insertPoint, lengths, n, offset);
}
void VectorImage::SetLineJoinBefore(Position, int) {}
void VectorImage::SetLineJoin(int join) {
  SetLineJoinBefore(insertPoint, join);
}
void VectorImage::SetLineCapBefore(Position, int) {}
void VectorImage::SetLineCap(int cap) {
  SetLineCapBefore(insertPoint, cap);
}
void VectorImage::BeginLayerBefore(Position, const char*) {}
void VectorImage::BeginLayer(const char* name) {
  BeginLayerBefore(insertPoint, name);
}
void VectorImage::NewPathBefore(Position) {}
void VectorImage::NewPath() {
  NewPathBefore(insertPoint);
}
void VectorImage::MoveToBefore(Position, float, float) {}
void VectorImage::MoveTo(float x, float y) {
  MoveToBefore(insertPoint, x, y);
}
void VectorImage::SegmentBefore(Position, float, float, float, float) {}
void VectorImage::LineToBefore(Position, float, float) {}
void VectorImage::Segment(float x1, float y1, float x2, float y2) {
  SegmentBefore(insertPoint, x1, y1, x2, y2);
}
void VectorImage::LineTo(float x, float y) {
  LineToBefore(insertPoint, x, y);
}
void VectorImage::StrokeBefore(Position) {}
void VectorImage::Stroke() {
  StrokeBefore(insertPoint);
}
void VectorImage::ClipBefore(Position, float, float, float, float) {}
void VectorImage::Clip(float x0, float y0, float x1, float y1) {
  ClipBefore(insertPoint, x0, y0, x1, y1);
}
void VectorImage::ClosePathBefore(Position) {}
void VectorImage::ClosePath() {
  ClosePathBefore(insertPoint);
}
void VectorImage::GSaveBefore(Position) {}
void VectorImage::GSave() {
  GSaveBefore(insertPoint);
}
void VectorImage::GRestoreBefore(Position) {}
void VectorImage::GRestore() {
  GRestoreBefore(insertPoint);
}
void VectorImage::CommentBefore(Position, const char*) {}
void VectorImage::Comment(const char* text) {
  CommentBefore(insertPoint, text);
}
bool VectorImage::SupportsLayers() const {
  return false;
}
void VectorImage::Optimize() {}
bool VectorImage::WriteFile(const char*, std::string* why) const {
  // The base has no format, so writing always fails and gives its reason.
  if (why) *why = "this kind of image writes no file";
  return false;
}
bool VectorImage::Write(ByteSink&) const {
  return false;
}
void VectorImage::Clear() {
  // Freed first, since insertPoint may name a record that clearing destroys; it is then set back
  // to end.
  FreeRecords();
  ResetInsertPoint();
}

void VectorImage::FreeRecords() {
  records.clear();
  // The lost-records flag is cleared only with the records themselves, so an image that lost one
  // stays unwritable until it is emptied.
  lostRecords_ = false;
}

void VectorImage::ResetInsertPoint() {
  // With tolerance 0, WithinTolerance is exact equality; Apply sets its own tolerance after
  // constructing the image.
  tolerance = 0.0f;
  insertPoint = records.end();
}

bool VectorImage::WithinTolerance(float x1, float y1, float x2, float y2) const {
  // With tolerance 0.01, (1, 2) and (1.005, 2.02) differ by 0.005 in x but 0.02 in y, so they do
  // not count as the same point.
  return std::fabs(x1 - x2) <= tolerance && std::fabs(y1 - y2) <= tolerance;
}

// The drawing code has no way to hear of a failed allocation, and nothing may throw out of it; the image keeps the
// records it has and refuses to be written, so a file never silently lacks part of its drawing.
void VectorImage::AddRecord(Position pos, int type, int count, const float* values, int n, int code,
                            const char* text) {
  try {
    VectorRecord record;
    record.type = type;
    record.count = count;
    // With n of 0 or less, values is not read and may be null.
    if (n > 0) record.data.assign(values, values + n);
    record.code = code;
    if (text) record.text = text;
    // A list insert moves no other record, so positions held elsewhere, insertPoint included, stay
    // valid.
    records.insert(pos, std::move(record));
  } catch (const std::bad_alloc&) {
    // The records added before the failure stay in the list.
    lostRecords_ = true;
  }
}

void VectorImage::InsertRecord(Position pos, int type, const float* values, int n) {
  // Count is n, so count and data size agree as WellFormed requires.
  AddRecord(pos, type, n, values, n, 0, nullptr);
}
void VectorImage::InsertCodeRecord(Position pos, int type, int code) {
  // A code record counts 1 but holds no floats; its value lives in code.
  AddRecord(pos, type, 1, nullptr, 0, code, nullptr);
}
void VectorImage::InsertTextRecord(Position pos, int type, int count, const char* text) {
  // A null text leaves the record's text empty.
  AddRecord(pos, type, count, nullptr, 0, 0, text);
}
