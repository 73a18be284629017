/*
 * Extends EPSImage with layer, group and compound-path records and a writer of its own.
 * BeginLayerBefore and ClipBefore insert layer and group records as drawing is recorded, and
 * Optimize adds compound-path brackets during the base class's walk. Write turns the records into
 * text through AiRecordWriter, which applies the translate and scale itself, strokes an open path
 * before each new moveto, and opens and closes layers and groups. Nothing is written once any
 * record was lost.
 */
#include "lineui/fileout/AIEPSImage.h"

#include "host/sdk/ChunkIO.h"
#include "lineui/fileout/PostScriptText.h"

#include <string>

using namespace pstext;

AIEPSImage::AIEPSImage() = default;
AIEPSImage::~AIEPSImage() = default;

void AIEPSImage::BeginLayerBefore(Position pos, const char* name) {
  // The layer name travels as a text record with code 0; comments use code 1.
  InsertTextRecord(pos, kVrLayer, 0, name);
}

void AIEPSImage::ClipBefore(Position pos, float x0, float y0, float x1, float y1) {
  // The group opens before the clip rectangle. The writer closes it with Q at a group end record
  // or when its layer ends.
  InsertGroupBegin(pos);
  EPSImage::ClipBefore(pos, x0, y0, x1, y1);
}

bool AIEPSImage::SupportsLayers() const {
  return true;
}

void AIEPSImage::InsertCompoundBegin(Position pos) {
  InsertRecord(pos, kVrCompoundBegin, nullptr, 0);
}
void AIEPSImage::InsertCompoundEnd(Position pos) {
  InsertRecord(pos, kVrCompoundEnd, nullptr, 0);
}
void AIEPSImage::InsertGroupBegin(Position pos) {
  InsertRecord(pos, kVrGroupBegin, nullptr, 0);
}

void AIEPSImage::Optimize() {
  class CompoundBrackets : public OptimizeWatcher {
   public:
    explicit CompoundBrackets(AIEPSImage& image) : image_(image) {}
    // Visit runs before the walk's own rule, so pointDefined is the state before this record. A
    // four-value segment therefore opens a path only when nothing left a current point for it to
    // continue.
    void Visit(Position pos, Position next, bool pointDefined) override {
      const VectorRecord& r = *pos;
      const bool opensPath = r.type == kVrMoveTo || r.type == kVrNewPath ||
                             (r.type == kVrLineTo && r.count == 4 && !pointDefined);
      if (opensPath && !open_) {
        // Inserted before pos, so the begin precedes the path's first record; the walk does not
        // visit it.
        image_.InsertCompoundBegin(pos);
        open_ = true;
      } else if (r.type == kVrStroke && open_) {
        // Inserted before next, so the end lands right after the stroke and is not visited.
        image_.InsertCompoundEnd(next);
        open_ = false;
      } else if (r.type == kVrLayer && open_) {
        // For example, moveto, lineto, layer becomes begin, m, l, end, layer, so brackets never
        // span a layer boundary.
        image_.InsertCompoundEnd(pos);
        open_ = false;
      }
    }

   private:
    AIEPSImage& image_;
    bool open_ = false;
  };
  CompoundBrackets brackets(*this);
  OptimizeWalk(&brackets);
}

namespace {

// The operators Illustrator's own prolog would define, reduced to what a PostScript reader needs to draw the file.
// Every procedure consumes its operands, so a file with many layers leaves the operand stack as it found it.
const char* const kAiProlog[] = {
    "/m {moveto} def",
    "/l {lineto} def",
    "/B {} def",
    "/Lb {13 {pop} repeat} def",
    "/LB {} def",
    "/Ln {pop} def",
    "/q {} def",
    "/h {closepath} def",
    "/W {clip} def",
    "/n {newpath} def",
    "/XA {setrgbcolor 4 {pop} repeat} def",
    "/d {setdash} def",
    "/w {setlinewidth} def",
    "/j {setlinejoin} def",
    "/J {setlinecap} def",
    "/*u {} def",
    "/S {stroke} def",
    "/*U {} def",
    "/Q {} def",
};

// Holds the state of one Write pass: the last translate and scale, whether a path is open and has
// a current point, and whether a layer or group is open. Records go in order, and Finish must come
// last to close an open layer.
class AiRecordWriter {
 public:
  explicit AiRecordWriter(std::string& out) : out_(out) {}

  void Write(const VectorRecord& r) {
    switch (r.type) {
      case kVrMoveTo:
        MoveTo(r.data[0], r.data[1]);
        break;
      case kVrLineTo:
        if (r.count == 2) {
          LineTo(r.data[0], r.data[1]);
        } else if (r.count == 4) {
          MoveTo(r.data[0], r.data[1]);
          LineTo(r.data[2], r.data[3]);
        }
        break;
      case kVrStroke:
        Line(out_, "S");
        pathOpen_ = false;
        pointDefined_ = false;
        break;
      case kVrTranslate:
        // Translate and scale write nothing. The last of each replaces the earlier one rather than
        // composing with it. For example, scale (2,2) then translate (10,0) maps the point (3,4)
        // to 3*2+10=16 and 4*2+0=8.
        tx_ = r.data[0];
        ty_ = r.data[1];
        break;
      case kVrScale:
        sx_ = r.data[0];
        sy_ = r.data[1];
        break;
      case kVrRGBColor:
        // XA runs setrgbcolor on r g b; its repeat then pops the four zeros beneath them.
        out_ += "0 0 0 0 ";
        AppendNumbers(out_, {r.data[0], r.data[1], r.data[2]});
        Line(out_, " XA");
        break;
      case kVrLineWidth:
        AppendNumber(out_, r.data[0]);
        Line(out_, " w");
        break;
      case kVrDash:
        AppendDashLine(out_, r);
        break;
      case kVrLineJoin:
        AppendInt(out_, r.code);
        Line(out_, " j");
        break;
      case kVrLineCap:
        AppendInt(out_, r.code);
        Line(out_, " J");
        break;
      case kVrNewPath:
        pathOpen_ = false;
        pointDefined_ = false;
        break;
      case kVrClipRect:
        ClipRect(r.data[0], r.data[1], r.data[2], r.data[3]);
        break;
      case kVrClosePath:
        Line(out_, "h");
        break;
      case kVrComment:
        AppendCommentLine(out_, r);
        break;
      case kVrLayer:
        BeginLayer(r.text);
        break;
      case kVrCompoundBegin:
        Line(out_, "*u");
        break;
      case kVrCompoundEnd:
        Line(out_, "*U");
        break;
      case kVrGroupBegin:
        Line(out_, "q");
        // Recorded so that EndLayer can close a group left open.
        groupOpen_ = true;
        break;
      case kVrGroupEnd:
        Line(out_, "Q");
        groupOpen_ = false;
        break;
      default:
        break;
    }
  }

  // A point that is left out (not finite before or after the page transformation) breaks the path there.
  void BreakPath() { pointDefined_ = false; }

  void Finish() {
    if (layerOpen_) EndLayer();
  }

 private:
  // A point that fails Transform writes nothing and clears pointDefined_, so the next LineTo
  // restarts with a moveto.
  void MoveTo(float x, float y) {
    float px, py;
    if (!Transform(x, y, px, py)) return;
    if (pathOpen_) Line(out_, "S");
    PointLine(px, py, " m");
    pathOpen_ = true;
    pointDefined_ = true;
  }
  void LineTo(float x, float y) {
    // A lineto with no current point is written as a moveto.
    if (!pointDefined_) {
      MoveTo(x, y);
      return;
    }
    float px, py;
    if (Transform(x, y, px, py)) PointLine(px, py, " l");
  }
  // The clip rectangle is written as stored: the page transformation maps the frame rectangle onto itself.
  void ClipRect(float x0, float y0, float x1, float y1) {
    PointLine(x0, y0, " m");
    PointLine(x1, y0, " l");
    PointLine(x1, y1, " l");
    PointLine(x0, y1, " l");
    PointLine(x0, y0, " l");
    Line(out_, "h");
    Line(out_, "W");
    Line(out_, "n");
    // Clears only the current point; pathOpen_ keeps its value.
    pointDefined_ = false;
  }
  void BeginLayer(const std::string& name) {
    // A new layer closes the one before it.
    if (layerOpen_) EndLayer();
    Line(out_, "%AI5_BeginLayer");
    // firstLayer_ chooses between two fixed operand lines; only the first layer written gets the
    // first one.
    out_ += firstLayer_ ? "1 1 1 1 0 0 1 1 79 128 255 0 50 Lb" : "1 1 1 1 0 0 1 0 79 128 255 0 50 Lb";
    EndLine(out_);
    AppendString(out_, name);
    Line(out_, " Ln");
    firstLayer_ = false;
    layerOpen_ = true;
    groupOpen_ = false;
  }
  void EndLayer() {
    // An open group is closed before the layer ends, so q and Q pairs stay inside one layer.
    if (groupOpen_) Line(out_, "Q");
    groupOpen_ = false;
    Line(out_, "LB");
    Line(out_, "%AI5_EndLayer--");
    layerOpen_ = false;
  }
  bool Transform(float x, float y, float& px, float& py) {
    px = x * sx_ + tx_;
    py = y * sy_ + ty_;
    // Catches points that only overflow after scaling, for example a finite coordinate times a
    // huge scale.
    if (AllFinite({px, py})) return true;
    pointDefined_ = false;
    return false;
  }
  void PointLine(float x, float y, const char* op) {
    AppendNumbers(out_, {x, y});
    Line(out_, op);
  }

  std::string& out_;
  float sx_ = 1.0f, sy_ = 1.0f, tx_ = 0.0f, ty_ = 0.0f;
  bool pathOpen_ = false;
  bool pointDefined_ = false;  // as in the EPS writer: a lineto without a current point becomes a moveto
  bool layerOpen_ = false;
  bool groupOpen_ = false;
  bool firstLayer_ = true;
};

}  // namespace

bool AIEPSImage::Write(ByteSink& sink) const {
  // Returns false before writing anything.
  if (LostRecords()) return false;
  std::string out;
  if (level == 300) Line(out, "%!PS-Adobe-3.0 EPSF-3.0");
  Line(out, "%%Creator: Adobe Illustrator(R) 8.0");
  Line(out, "%%AI8_CreatorVersion: 13.0.2");
  AppendBoundingBoxLine(out, "%%BoundingBox: ");
  AppendBoundingBoxLine(out, "%%HiResBoundingBox: ");
  const float w = boundingBox[2] - boundingBox[0];
  const float h = boundingBox[3] - boundingBox[1];
  // For example, a box from (0,0) to (100,50) gives w=100 and h=50, so a=50.5 and b=24.5, written
  // as "50.5 24.5 50.5 24.5".
  const float a = (w + 1.0f) * 0.5f;
  const float b = h * 0.5f - 0.5f;
  out += "%AI3_TemplateBox: ";
  AppendNumbers(out, {a, b, a, b});
  EndLine(out);
  out += "%AI5_ArtSize: ";
  AppendNumbers(out, {w, h});
  EndLine(out);
  for (const char* line : kAiProlog) Line(out, line);
  Line(out, "%%EndProlog");

  AiRecordWriter writer(out);
  for (const VectorRecord& r : records) {
    // Malformed records are skipped. A non-finite moveto or lineto also breaks the path, so the
    // next point starts anew.
    if (!WellFormed(r)) continue;
    if (!Finite(r)) {
      if (r.type == kVrMoveTo || r.type == kVrLineTo) writer.BreakPath();
      continue;
    }
    writer.Write(r);
  }
  // Closes the last layer, and any group in it, before the trailer.
  writer.Finish();
  Line(out, "%%PageTrailer");
  Line(out, "showpage");
  Line(out, "%%Trailer");
  Line(out, "%%EOF");
  return sink.Write(out.data(), out.size());
}
