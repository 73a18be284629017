/*
 * Records drawing operations as VectorRecords, each inserted before a given position, and writes
 * them as EPS text. Each Before method packs its operands into one record. OptimizeWalk follows
 * the PostScript graphics state along the list, erasing state records that change nothing, and
 * lets an optional watcher see each record first. Write renders the list, and WriteFile wraps it
 * with a file sink and an error message. Both refuse once an allocation failure has cost a record.
 * The bounding box and level are plain fields that Clear resets.
 */
#include "lineui/fileout/EPSImage.h"

#include "host/sdk/ChunkIO.h"
#include "lineui/fileout/PostScriptText.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <vector>

using namespace pstext;

EPSImage::EPSImage() = default;
EPSImage::~EPSImage() = default;
EPSImage::OptimizeWatcher::~OptimizeWatcher() = default;

void EPSImage::SetBoundingBox(float x0, float y0, float x1, float y1) {
  boundingBox[0] = x0;
  boundingBox[1] = y0;
  boundingBox[2] = x1;
  boundingBox[3] = y1;
}

// The float count stored with a record tells the optimiser and the writers which form it is.
void EPSImage::TranslateBefore(Position pos, float tx, float ty) {
  const float v[] = {tx, ty};
  InsertRecord(pos, kVrTranslate, v, 2);
}
void EPSImage::SetRGBColorBefore(Position pos, float r, float g, float b) {
  const float v[] = {r, g, b};
  InsertRecord(pos, kVrRGBColor, v, 3);
}
void EPSImage::ScaleBefore(Position pos, float sx, float sy) {
  const float v[] = {sx, sy};
  InsertRecord(pos, kVrScale, v, 2);
}
void EPSImage::SetLineWidthBefore(Position pos, float width) {
  InsertRecord(pos, kVrLineWidth, &width, 1);
}
void EPSImage::SetDashBefore(Position pos, const float* lengths, int n, float offset) {
  // Null lengths or a negative n give a record holding only the offset, which means solid. For
  // example, lengths {4,2} with offset 1 give data {4,2,1} and a count of 3.
  if (!lengths || n < 0) n = 0;
  try {
    std::vector<float> values(lengths, lengths + n);
    values.push_back(offset);
    InsertRecord(pos, kVrDash, values.data(), n + 1);
  } catch (const std::bad_alloc&) {
    // No record is inserted; the lost mark makes Write and WriteFile refuse later.
    NoteLostRecord();
  }
}
void EPSImage::SetLineJoinBefore(Position pos, int join) {
  InsertCodeRecord(pos, kVrLineJoin, join);
}
void EPSImage::SetLineCapBefore(Position pos, int cap) {
  InsertCodeRecord(pos, kVrLineCap, cap);
}
void EPSImage::NewPathBefore(Position pos) {
  InsertRecord(pos, kVrNewPath, nullptr, 0);
}
void EPSImage::MoveToBefore(Position pos, float x, float y) {
  const float v[] = {x, y};
  InsertRecord(pos, kVrMoveTo, v, 2);
}
void EPSImage::SegmentBefore(Position pos, float x1, float y1, float x2, float y2) {
  const float v[] = {x1, y1, x2, y2};
  // A segment is a lineto record with four values; the two-value count marks a plain lineto.
  InsertRecord(pos, kVrLineTo, v, 4);
}
void EPSImage::LineToBefore(Position pos, float x, float y) {
  const float v[] = {x, y};
  InsertRecord(pos, kVrLineTo, v, 2);
}
void EPSImage::StrokeBefore(Position pos) {
  InsertRecord(pos, kVrStroke, nullptr, 0);
}
void EPSImage::ClipBefore(Position pos, float x0, float y0, float x1, float y1) {
  const float v[] = {x0, y0, x1, y1};
  InsertRecord(pos, kVrClipRect, v, 4);
}
void EPSImage::ClosePathBefore(Position pos) {
  InsertRecord(pos, kVrClosePath, nullptr, 0);
}
void EPSImage::GSaveBefore(Position pos) {
  InsertRecord(pos, kVrGSave, nullptr, 0);
}
void EPSImage::GRestoreBefore(Position pos) {
  InsertRecord(pos, kVrGRestore, nullptr, 0);
}
void EPSImage::CommentBefore(Position pos, const char* text) {
  InsertTextRecord(pos, kVrComment, 1, text);
}
bool EPSImage::SupportsLayers() const {
  return false;
}

void EPSImage::Clear() {
  VectorImage::Clear();
  // Restores the level the header line depends on and zeroes the bounding box.
  level = 300;
  for (float& v : boundingBox) v = 0.0f;
}

void EPSImage::Optimize() {
  OptimizeWalk(nullptr);
}

void EPSImage::OptimizeWalk(OptimizeWatcher* watcher) {
  // The initial PostScript graphics state.
  bool pointDefined = false;
  float px = 0.0f, py = 0.0f;
  float color[3] = {0.0f, 0.0f, 0.0f};
  float width = 1.0f;
  std::vector<float> dash = {0.0f};  // the lengths, then the offset: solid
  int join = 0, cap = 0;

  for (Position pos = records.begin(); pos != records.end();) {
    // next is taken before pos can be erased, so the loop survives the erase. Records inserted
    // before next, such as the replacing lineto, are not visited.
    const Position next = std::next(pos);
    if (watcher) watcher->Visit(pos, next, pointDefined);
    VectorRecord& r = *pos;
    bool remove = false;
    // Malformed records are treated as kVrNothing: they are kept and change no tracked state.
    switch (WellFormed(r) ? r.type : kVrNothing) {
      case kVrMoveTo:
        px = r.data[0];
        py = r.data[1];
        pointDefined = true;
        break;
      case kVrLineTo:
        if (r.count == 2) {
          px = r.data[0];
          py = r.data[1];
        } else if (r.count == 4) {
          // For example, with the current point at (10,10), the segment (10,10)-(20,5) is replaced
          // by a lineto to (20,5). A segment starting elsewhere stays. Either way its end becomes
          // the current point.
          if (pointDefined && WithinTolerance(px, py, r.data[0], r.data[1])) {
            LineToBefore(next, r.data[2], r.data[3]);
            remove = true;
          }
          pointDefined = true;
          px = r.data[2];
          py = r.data[3];
        }
        break;
      case kVrRGBColor:
        // Colours must match exactly; there is no tolerance.
        remove = r.data[0] == color[0] && r.data[1] == color[1] && r.data[2] == color[2];
        if (!remove) std::copy(r.data.begin(), r.data.end(), color);
        break;
      case kVrLineWidth:
        remove = r.data[0] == width;
        width = r.data[0];
        break;
      case kVrDash:
        // Compares the whole vector, offset included, so equal lengths with another offset are
        // kept.
        remove = r.data == dash;
        if (!remove) dash = r.data;
        break;
      case kVrLineJoin:
        remove = r.code == join;
        join = r.code;
        break;
      case kVrLineCap:
        remove = r.code == cap;
        cap = r.code;
        break;
      case kVrNewPath:
      case kVrStroke:
        pointDefined = false;
        break;
      default:
        break;
    }
    if (remove) records.erase(pos);
    pos = next;
  }
}

bool EPSImage::WriteFile(const char* path, std::string* why) const {
  std::string error;
  if (!path || !*path) {
    error = "no file name was given";
  } else if (LostRecords()) {
    error = "there was not enough memory for all of its lines";
  } else {
    FileSink sink(path);
    // Success needs both the write and the commit. Without a message from the sink, a generic one
    // is used.
    if (Write(sink) && sink.Commit()) return true;
    error = sink.Error().empty() ? "its content could not be written" : sink.Error();
  }
  // why is set only on failure.
  if (why) *why = error;
  return false;
}

void EPSImage::AppendBoundingBoxLine(std::string& out, const char* label) const {
  out += label;
  AppendNumbers(out, {boundingBox[0], boundingBox[1], boundingBox[2], boundingBox[3]});
  EndLine(out);
}

namespace {

const char* const kEpsProlog[] = {
    "/m {moveto} def", "/l {lineto} def",        "/h {closepath} def",  "/W {clip} def",     "/n {newpath} def",
    "/d {setdash} def", "/w {setlinewidth} def", "/j {setlinejoin} def", "/J {setlinecap} def", "/S {stroke} def",
    "/_t {translate} def", "/_s {scale} def",    "/_c {setrgbcolor} def",
};

// Writes "x y op" on one line.
void AppendPointLine(std::string& out, float x, float y, const char* op) {
  AppendNumbers(out, {x, y});
  out += ' ';
  Line(out, op);
}

}  // namespace

bool EPSImage::Write(ByteSink& sink) const {
  if (LostRecords()) return false;
  std::string out;
  if (level == 300) Line(out, "%!PS-Adobe-3.0 EPSF-3.0");
  AppendBoundingBoxLine(out, "%%BoundingBox: ");
  for (const char* line : kEpsProlog) Line(out, line);

  // Whether the path being written has a current point. A lineto without one (after a stroke or a newpath, or after
  // a point that was left out for not being finite) is written as a moveto, which PostScript accepts.
  bool pointDefined = false;
  for (const VectorRecord& r : records) {
    // A non-finite point clears the current point, so the following lineto is written as a moveto.
    if (!WellFormed(r)) continue;
    if (!Finite(r)) {
      if (r.type == kVrMoveTo || r.type == kVrLineTo) pointDefined = false;
      continue;
    }
    switch (r.type) {
      case kVrMoveTo:
        AppendPointLine(out, r.data[0], r.data[1], "m");
        pointDefined = true;
        break;
      case kVrLineTo:
        if (r.count == 2) {
          // For example, after a stroke, a lineto to (5,5) is written as "5 5 m".
          AppendPointLine(out, r.data[0], r.data[1], pointDefined ? "l" : "m");
          pointDefined = true;
        } else if (r.count == 4) {
          AppendPointLine(out, r.data[0], r.data[1], "m");
          AppendPointLine(out, r.data[2], r.data[3], "l");
          pointDefined = true;
        }
        break;
      case kVrStroke:
        Line(out, "S");
        pointDefined = false;
        break;
      case kVrTranslate:
        AppendPointLine(out, r.data[0], r.data[1], "_t");
        break;
      case kVrRGBColor:
        AppendNumbers(out, {r.data[0], r.data[1], r.data[2]});
        Line(out, " _c");
        break;
      case kVrScale:
        AppendPointLine(out, r.data[0], r.data[1], "_s");
        break;
      case kVrLineWidth:
        AppendNumber(out, r.data[0]);
        Line(out, " w");
        break;
      case kVrDash:
        AppendDashLine(out, r);
        break;
      case kVrLineJoin:
        AppendInt(out, r.code);
        Line(out, " j");
        break;
      case kVrLineCap:
        AppendInt(out, r.code);
        Line(out, " J");
        break;
      case kVrNewPath:
        Line(out, "n");
        pointDefined = false;
        break;
      case kVrClipRect: {
        const float x0 = r.data[0], y0 = r.data[1], x1 = r.data[2], y1 = r.data[3];
        // The newpath comes before the rectangle; after W the current point is cleared.
        Line(out, "n");
        AppendPointLine(out, x0, y0, "m");
        AppendPointLine(out, x1, y0, "l");
        AppendPointLine(out, x1, y1, "l");
        AppendPointLine(out, x0, y1, "l");
        Line(out, "h");
        Line(out, "W");
        pointDefined = false;
        break;
      }
      case kVrClosePath:
        Line(out, "h");
        break;
      case kVrGSave:
        Line(out, "gsave");
        break;
      case kVrGRestore:
        Line(out, "grestore");
        break;
      case kVrComment:
        AppendCommentLine(out, r);
        break;
      default:
        break;
    }
  }
  Line(out, "%%EOF");
  return sink.Write(out.data(), out.size());
}
