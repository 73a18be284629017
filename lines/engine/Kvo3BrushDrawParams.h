#pragma once
// Kvo3BrushDrawParams: the settings of one draw of one draw brush, as plain data. The brush, its brush detail and
// the line set's depth damping fill their fields for the draw time (Kvo3Brush::GetDrawParams,
// Kvo3BrushDetail::GetDrawParams, Kvo3Lineset::FillDepthDamping); drawing reads them and nothing else of those
// objects. A field that no filler writes keeps what the record held, so drawing zeroes the record before it is
// filled. Percent parameters arrive as fractions where noted; sizes and offsets in the brush's own units.
//
// Maps and curves are plain pointers into objects the scene holds; they are valid for the draw they were filled for.
//
// Drawing adds the values of the draw in progress (the last section): its random source, shade context, tile cache
// and detail, and per stroke the size, offsets, wave phase, tip angle and stretch, colour shift and dash state.

#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"
#include "lines/BrushTipCache.h"

class Texmap;
class ICurve;
class BrushTileCache;
class Kvo3BrushDetail;
class LatticeNoise;
class LineScene;
class SCLine3D;
struct LineRenderOptions;

struct Kvo3BrushDrawParams {
  // ---- the brush ----
  float size = 0.0f;
  Texmap* sizeMap = nullptr;   // none unless its switch is on and its amount is not 0
  float sizeMapAmount = 0.0f;  // fraction; written only while the size map's switch is on
  Color color;
  float alpha = 0.0f;            // fraction
  int blend = 0;                 // blend-mode list position 0..15
  float colorMapOpacity = 0.0f;  // fraction
  Texmap* colorMap = nullptr;    // none unless its switch is on

  // ---- the brush detail: the tip ----
  int tipType = 0;             // 0 Normal, 1 Multiple, 2 Simple; 3 is admitted by the parameter's range
  float tipAngle = 0.0f;       // radians
  float tipAngleRnd = 0.0f;    // radians, half the parameter's span
  float tipStretch = 0.0f;     // -100..100
  float tipStretchRnd = 0.0f;  // fraction

  // ---- the brush detail: strokes ----
  int strokeType = 0;
  int strokeStyle = 0;               // 0 full, 1 dashed
  float strokeSizeRnd = 0.0f;        // fraction
  float strokeLength = 0.0f;         // at least 0.001
  float strokeLengthRnd = 0.0f;      // fraction
  float strokeSpacing = 0.0f;        // at least 0.001
  float strokeSpacingRnd = 0.0f;     // fraction
  float strokeMinimumLength = 0.0f;  // at least 0.0001
  float strokeOvershoot = 0.0f;
  float strokeOvershootRnd = 0.0f;  // fraction
  int strokeMultiple = 0;
  int strokeMultipleRnd = 0;
  float strokeNormalOffset = 0.0f;
  float strokeNormalOffsetRnd = 0.0f;
  float strokeOffsetX = 0.0f;
  float strokeOffsetY = 0.0f;
  float strokeOffsetXRnd = 0.0f;    // as the parameter (not a fraction)
  float strokeOffsetYRnd = 0.0f;    // as the parameter (not a fraction)
  ICurve* sizeDampCurve = nullptr;  // along the stroke; none unless its switch is on
  ICurve* alphaDampCurve = nullptr;

  // ---- the brush detail: distortion ----
  float noiseAmp = 0.0f;         // 0 while the distortion is off
  float noiseAmpRnd = 0.0f;      // fraction
  float noisePeriod = 0.0f;      // at least 1
  float noisePeriodRnd = 0.0f;   // the parameter x pi/100
  float noisePhase = 0.0f;       // the parameter / 100
  float noisePhaseRnd = 0.0f;    // fraction
  float noiseMapOpacity = 0.0f;  // as the parameter; 0 unless the distortion and its map are on
  Texmap* noiseMap = nullptr;    // none while that opacity is 0

  // ---- the brush detail: colour range ----
  int colorModType = 0;                                        // 0 RGB, 1 HSV
  float colorModR = 0.0f, colorModG = 0.0f, colorModB = 0.0f;  // fractions

  // ---- the line set: depth damping of the side drawn ----
  ICurve* depthSizeCurve = nullptr;  // none when off or when min equals max
  float depthSizeMin = 0.0f;
  float depthSizeMax = 0.0f;
  float depthSizeInvRange = 0.0f;  // 1 / (max - min); written only with a curve
  ICurve* depthAlphaCurve = nullptr;
  float depthAlphaMin = 0.0f;
  float depthAlphaMax = 0.0f;
  float depthAlphaInvRange = 0.0f;
  int depthSizeByObject = 0;  // measure from depthSizeObjectPos instead of the camera
  Point3 depthSizeObjectPos;  // world space as filled; drawing moves it into camera space before rasterising
  int depthAlphaByObject = 0;
  Point3 depthAlphaObjectPos;

  // ---- drawing: the draw in progress ----
  LatticeNoise* noise = nullptr;
  SCLine3D* mapContext = nullptr;  // the line scene's shade context; null without a line scene (previews)
  LineScene* scene = nullptr;      // whose projection places samples in depth; null for previews
  BrushTileCache* tileCache = nullptr;
  const Kvo3BrushDetail* detail = nullptr;  // the source of the tip tiles
  BrushTipCache tip;  // the detail's tip values at the draw time (its GetDrawParams copies them): the tiles' values
  TimeValue drawTime = 0;  // curves are read at it
  const LineRenderOptions* options = nullptr;
  int colorReplace = 0;
  float replaceAmount = 0.0f;  // fraction
  Color replaceColor;
  // Per stroke.
  float strokeSize = 0.0f;
  float colorShift[3] = {0.0f, 0.0f, 0.0f};  // added to the colour through ShiftColor with colorModType
  float offsetXY[2] = {0.0f, 0.0f};          // screen offset of the whole stroke, pixels
  float normalShift = 0.0f;                  // offset along the stroke's normals, pixels
  float wavePhase = 0.0f;                    // wave phase at the stroke's start, in periods
  float strokeStretch = 0.0f;                // percent
  float strokeAngleCos = 1.0f;
  float strokeAngleSin = 0.0f;
  float dashLength = 0.0f;    // the current dash's length
  float dashPeriod = 0.0f;    // the current dash's length plus the gap after it
  float dashPosition = 0.0f;  // how far into the current period the stroke has come
  int dashOn = 1;             // 1 while a dash is drawn
  int hasOutline = 0;         // 1 when a segment of the stroke is an outline
  // Per span: camera z of the segment's two ends in walking order, for the map context's place along the segment.
  float spanStartDepth = 0.0f;
  float spanEndDepth = 0.0f;
};
