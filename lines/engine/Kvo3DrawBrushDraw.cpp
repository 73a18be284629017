// Drawing a draw brush: its welded strokes become brush marks on the canvas (or paths of the vector sink). Each
// repeat of the brush detail reseeds the lattice noise; each stroke takes its own size, colour shift, offsets,
// overshoot, tip angle and stretch and dash pattern from the noise at its two end points, so a stroke that does not
// move keeps its look from frame to frame; each segment is cut into spans, sampled per pixel where waves, a
// distortion map or dashes bend or break it, and samples that stay in line are merged into one span.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/sdk/Effect.h"
#include "host/sdk/Texmap.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/FragmentBuffer.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/LatticeNoise.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineVectorSink.h"
#include "lines/engine/LinesetRecord.h"
#include "lines/engine/PartialRenderParamInstance.h"
#include "lines/engine/SCLine3D.h"
#include "lines/engine/UVWInstance.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
// A segment is sampled at most this many times: far more than any segment on a screen has pixels.
constexpr float kMaxSteps = 1048576.0f;
// Displacements that stay in line within this many pixels are merged into one span.
constexpr float kLinearTolerance = 0.025f;
// The smallest wave period: a size scale of 0 must not divide the phase by 0.
constexpr float kMinNoisePeriod = 0.001f;
// Strokes whose ends lie beyond this many pixels are not on any image; their cell indices would overflow.
constexpr float kFarPixels = 1.0e9f;

bool Aborted(CheckAbortCallback* abort) {
  return abort && abort->Check();
}

bool Finite(Point2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// The integer part of v, for a v known to lie within +-kFarPixels.
int Truncate(float v) {
  return static_cast<int>(v);
}

// The segment's two ends and depths in walking order.
struct SegmentEnds {
  Point2 p0, p1;
  float z0 = 0.0f, z1 = 0.0f;
};
SegmentEnds EndsOf(const LineSegment& s, bool backwards) {
  return backwards ? SegmentEnds{s.end, s.start, s.endDepth, s.startDepth}
                   : SegmentEnds{s.start, s.end, s.startDepth, s.endDepth};
}

// A copy of segment whose walking-order ends become (p0, z0) and (p1, z1): the overshoot extensions.
LineSegment Extension(const LineSegment& segment, bool backwards, Point2 p0, float z0, Point2 p1, float z1) {
  LineSegment e = segment;
  if (backwards) {
    e.end = p0;
    e.endDepth = z0;
    e.start = p1;
    e.startDepth = z1;
  } else {
    e.start = p0;
    e.startDepth = z0;
    e.end = p1;
    e.endDepth = z1;
  }
  return e;
}

// A new dash at noise set 1 (prepared by the caller): its length and its period (length plus gap).
void NewDash(Kvo3BrushDrawParams& rec) {
  rec.dashLength = (rec.noise->Rand1(57814) * rec.strokeLengthRnd + 1.0f) * rec.strokeLength;
  rec.dashPeriod = (rec.noise->Rand1(22254) * rec.strokeSpacingRnd + 1.0f) * rec.strokeSpacing + rec.dashLength;
}

// Whether dashes can be walked: a period of 0 (a size scale of 0) or one that is not a number has no whole periods
// to step through; such a stroke is drawn as one unbroken dash.
bool DashesWalkable(const Kvo3BrushDrawParams& rec) {
  return rec.dashPeriod > 0.0f && std::isfinite(rec.dashPeriod) && std::isfinite(rec.dashLength);
}

// What the options change in the brush's settings, in their order: mirror, size scale, blend override, colour
// replacement, colour range.
void ApplyOptions(const LineRenderOptions& o, Kvo3BrushDrawParams& rec, std::int32_t& blendMode) {
  if (o.mirror) {
    rec.strokeOffsetX = -rec.strokeOffsetX;
    rec.tipAngle = -rec.tipAngle;
  }
  const float k = o.sizeScale;
  for (float* f : {&rec.size, &rec.strokeMinimumLength, &rec.strokeOvershoot, &rec.strokeOffsetX, &rec.strokeOffsetY,
                   &rec.strokeOffsetXRnd, &rec.strokeOffsetYRnd, &rec.strokeNormalOffset, &rec.strokeNormalOffsetRnd,
                   &rec.noiseAmp, &rec.noisePeriod, &rec.strokeLength, &rec.strokeLengthRnd, &rec.strokeSpacing,
                   &rec.strokeSpacingRnd})
    *f *= k;
  if (!(rec.noisePeriod >= kMinNoisePeriod)) rec.noisePeriod = kMinNoisePeriod;
  if (o.blendOverride) {
    rec.alpha = o.blendAlpha;
    blendMode = o.blendMode;
  }
  // The rasterisers replace the colour of every stamp (over a Line Functions colour or a colour map too); paths
  // for the vector sink take the replaced brush colour. Replacing both would replace a raster colour twice.
  rec.colorReplace = o.colorReplace;
  if (o.colorReplace) {
    rec.replaceColor = Color(o.replaceColor[0], o.replaceColor[1], o.replaceColor[2]);
    rec.replaceAmount = o.replaceAmount;
    if (o.vectorSink) rec.color += (rec.replaceColor - rec.color) * rec.replaceAmount;
  }
  if (o.colorRange) {
    rec.colorModType = o.colorRangeType;
    rec.colorModR = o.colorRangeRGB[0];
    rec.colorModG = o.colorRangeRGB[1];
    rec.colorModB = o.colorRangeRGB[2];
  }
}

}  // namespace

bool Kvo3DrawBrush::Draw(BrushCanvas& canvas, FragmentBuffer* fragments, const DrawInstances& instances,
                         std::uint16_t seed, float cellSize, LatticeNoise& noise, BrushTileCache& tiles, TimeValue t,
                         const LineRenderOptions& options, CheckAbortCallback* abort) {
  Kvo3Brush* b = LiveBrush();
  if (!b && !previewDetail) return false;
  if (strokeCount <= 0 || strokes.empty()) return true;

  Kvo3BrushDrawParams rec;
  LineScene* scene = canvas.Scene();
  rec.noise = &noise;
  rec.scene = scene;
  rec.mapContext = scene ? &scene->GetShadeContext() : nullptr;
  rec.tileCache = &tiles;
  rec.detail = b ? b->GetBrushDetail() : previewDetail;
  rec.drawTime = t;
  rec.options = &options;
  if (b) {
    b->GetDrawParams(t, rec);
    Kvo3Lineset* lineset = record ? record->LiveLineset() : nullptr;
    if (lineset) lineset->FillDepthDamping(t, side, rec);
    blendMode = rec.blend;
    // Depth damping measured from an object: its position into camera space, where stamps are.
    if (scene && scene->GetWidth() > 0) {
      SCLine3D& sc = scene->GetShadeContext();
      if (rec.depthSizeByObject) rec.depthSizeObjectPos = sc.PointFrom(rec.depthSizeObjectPos, REF_WORLD);
      if (rec.depthAlphaByObject) rec.depthAlphaObjectPos = sc.PointFrom(rec.depthAlphaObjectPos, REF_WORLD);
    }
  } else {
    previewDetail->GetDrawParams(t, rec);
  }
  ApplyOptions(options, rec, blendMode);
  if (!b) {
    rec.depthSizeCurve = rec.depthAlphaCurve = nullptr;
    rec.sizeMap = rec.colorMap = nullptr;
    rec.size = 10.0f;
    rec.strokeSizeRnd = 0.0f;
    rec.alpha = 1.0f;
    rec.blend = 0;
    rec.colorMapOpacity = 0.0f;
    rec.colorModType = 0;
    rec.colorReplace = 0;
  }
  blendMode = std::clamp(blendMode, 0, 15);

  const int optionalRepeats = std::max(rec.strokeMultipleRnd, 0);
  const int repeats = std::max(rec.strokeMultiple, 0) + optionalRepeats;
  const std::int64_t total = std::max<std::int64_t>(std::int64_t{repeats} * strokeCount - 15, 1);
  std::uint32_t s = (static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(side) * 10000u +
                     static_cast<std::uint32_t>(edgeKind) * 3u) &
                    0xFFFFu;
  const int strokesDrawn = std::min<int>(strokeCount, static_cast<int>(strokes.size()));
  std::int64_t i = 0;
  for (int j = 0; j < repeats; ++j) {
    if (Aborted(abort)) return true;
    if (j == 0 || b) canvas.ResetSpans();
    s = LineRandomStep(s);
    if (!noise.Init(s)) return false;
    const bool optional = j >= repeats - optionalRepeats;
    for (int k = 0; k < strokesDrawn; ++k) {
      if (i % 16 == 0 && abort) {
        if (abort->Check()) return true;
        abort->Progress(static_cast<int>(std::min<std::int64_t>(i, INT32_MAX)),
                        static_cast<int>(std::min<std::int64_t>(total, INT32_MAX)));
      }
      DrawStroke(strokes[static_cast<std::size_t>(k)], canvas, instances, rec, optional, cellSize);
      ++i;
      // A stroke may be long and its brush wide: the host's abort is looked at after every one.
      if (AbortRaised(abort)) return true;
    }
    if (Aborted(abort)) return true;
    if (b && !options.vectorSink && fragments) fragments->PushLayer(canvas, &blendMode);
  }
  return true;
}

void Kvo3DrawBrush::DrawStroke(const WeldedStroke& stroke, BrushCanvas& canvas, const DrawInstances& instances,
                               Kvo3BrushDrawParams& rec, bool optional, float cellSize) {
  if (!(stroke.length > rec.strokeMinimumLength) || stroke.segmentCount <= 0 || !std::isfinite(stroke.length))
    return;

  // The segments in walking order, each with its direction (a segment of no length takes the one before it).
  walk_.clear();
  const std::uint32_t count = NumSegments();
  std::uint32_t index = stroke.FirstSegment();
  bool backwards = stroke.FirstWalkedBackwards();
  Point2 direction(1.0f, 0.0f);
  bool haveDirection = false;
  for (std::int32_t n = 0; n < stroke.segmentCount && index < count; ++n) {
    const LineSegment* seg = segments.Get(index);
    const SegmentEnds e = EndsOf(*seg, backwards);
    if (!Finite(e.p0) || !Finite(e.p1) || !(std::fabs(e.p0.x) < kFarPixels && std::fabs(e.p0.y) < kFarPixels &&
                                             std::fabs(e.p1.x) < kFarPixels && std::fabs(e.p1.y) < kFarPixels))
      return;  // a stroke with a point off every image is not drawn at all
    const Point2 d = e.p1 - e.p0;
    const float len = Length(d);
    if (len > 0.0f) {
      direction = d / len;
      if (!haveDirection) {
        for (WalkedSegment& w : walk_) w.direction = direction;
        haveDirection = true;
      }
    }
    walk_.push_back({seg, backwards, direction});
    if (index >= nextSegment.size()) break;
    const std::uint32_t next = nextSegment[index];
    if (next == kNoNextSegment) break;
    index = next & kStrokeIndexMask;
    backwards = (next & kStrokeEndBit) != 0;
  }
  if (walk_.empty()) return;

  // Its two ends, where the randoms of the stroke are read.
  const WalkedSegment& firstWalk = walk_.front();
  const WalkedSegment& lastWalk = walk_.back();
  const SegmentEnds firstEnds = EndsOf(*firstWalk.segment, firstWalk.backwards);
  const SegmentEnds lastEnds = EndsOf(*lastWalk.segment, lastWalk.backwards);
  const Point2 S = firstEnds.p0;
  const LineSegment* lastSeg = segments.Get(stroke.LastSegment());
  const Point2 E = lastSeg ? (stroke.LastWalkedBackwards() ? lastSeg->start : lastSeg->end) : lastEnds.p1;
  if (!Finite(E) || !(std::fabs(E.x) < kFarPixels && std::fabs(E.y) < kFarPixels)) return;

  LatticeNoise& noise = *rec.noise;
  noise.Prepare(S, cellSize, 1);
  noise.Prepare(E, cellSize, 2);
  if (optional && noise.Rand2(314, 222) < 0.0f) return;
  rec.strokeSize = rec.size * (1.0f + noise.Rand2(14814, 22222) * rec.strokeSizeRnd);
  rec.colorShift[0] = noise.Rand2(1224, 2003) * rec.colorModR;
  rec.colorShift[1] = noise.Rand2(715, 2202) * rec.colorModG;
  rec.colorShift[2] = noise.Rand2(930, 1408) * rec.colorModB;
  rec.offsetXY[0] = rec.strokeOffsetX + noise.Rand2(898, 32552) * rec.strokeOffsetXRnd;
  rec.offsetXY[1] = rec.strokeOffsetY + noise.Rand2(25993, 37) * rec.strokeOffsetYRnd;
  rec.normalShift = rec.strokeNormalOffset + noise.Rand2(9737, 46543) * rec.strokeNormalOffsetRnd;
  const float overshootStart = (noise.Rand2(814, 222) * rec.strokeOvershootRnd + 1.0f) * rec.strokeOvershoot;
  const float overshootEnd = (noise.Rand2(222, 814) * rec.strokeOvershootRnd + 1.0f) * rec.strokeOvershoot;

  // The wave, the tip's stretch and angle vary over cells of half a wave period.
  noise.Prepare(S, rec.noisePeriod * 0.5f, 1);
  noise.Prepare(E, rec.noisePeriod * 0.5f, 2);
  rec.wavePhase = noise.Rand2(511, 21097) * rec.noisePhaseRnd + rec.noisePhase -
                  (stroke.length * 0.5f + overshootStart) / rec.noisePeriod;
  rec.strokeStretch = rec.tipType == 2 ? rec.tipStretch : 0.0f;
  if (rec.strokeStretch > 0.0f && rec.tipStretchRnd != 0.0f)
    rec.strokeStretch *= 1.0f - (noise.Rand2(29318, 814) + 1.0f) * 0.5f * rec.tipStretchRnd;
  const float angle = noise.Rand2(29318, 222) * rec.tipAngleRnd + rec.tipAngle;
  rec.strokeAngleCos = std::cos(angle);
  rec.strokeAngleSin = std::sin(angle);

  // Normal and Multiple tips take one of the tip's variants per stroke, by where the stroke lies. (The undefined
  // tip type 3 takes none here: its stamps draw the unjittered tip.)
  if (rec.tipType < 2 && rec.tileCache) {
    const float cell2 = 2.0f * std::max(cellSize, 1.0f);
    const float r = noise.PixelRandom(Truncate((S.x + E.x) / cell2), Truncate((S.y + E.y) / cell2));
    rec.tileCache->Select(rec.detail, rec.tip, Truncate(r * static_cast<float>(BrushTileCache::kTileCount)));
  }

  rec.dashOn = 1;
  const float drawnLength = stroke.length + overshootStart + overshootEnd;
  if (rec.strokeStyle == 1) {
    rec.dashPosition = 0.0f;
    noise.Prepare(S, rec.strokeSpacing + rec.strokeLength, 1);
    NewDash(rec);
  }

  rec.hasOutline = 0;
  float orientation = 0.0f;
  for (const WalkedSegment& w : walk_) {
    if (w.segment->kind & KindBit(1)) rec.hasOutline = 1;
    const float len = Length(w.segment->end - w.segment->start);
    orientation += w.backwards ? -len : len;
  }
  const float sign = orientation < 0.0f ? -1.0f : 1.0f;
  const bool distortion = rec.noiseAmp != 0.0f || rec.normalShift != 0.0f || rec.noiseMap;

  const Point2 d0 = firstWalk.direction;
  const Point2 startNormal = Point2(d0.y, -d0.x) * sign;
  LineVectorSink* sink = rec.options ? rec.options->vectorSink : nullptr;

  // A stamped stroke whose every segment draws black (its Line Functions colour too) is begun as black, which lets
  // its wide stamps pass over what it covers already.
  bool black = !sink && rec.tipType != 2;
  for (std::size_t k = 0; black && k < walk_.size(); ++k) {
    const LineSegment& segment = *walk_[k].segment;
    const Color saved = rec.color;
    if (instances.overrides && segment.instance >= 0 && segment.instance < instances.count)
      instances.overrides[segment.instance].ApplyColorOverride(rec.color, segment.mtlLineIndex, segment.LowestKind());
    black = canvas.StampsBlack(rec);
    rec.color = saved;
  }
  canvas.BeginStroke(d0, black);

  if (sink) {
    Color c = rec.color;
    ShiftColor(c, rec.colorShift, rec.colorModType);
    sink->BeginStyledPath(rec.strokeSize, c.r, c.g, c.b, rec.strokeStyle == 1 ? 1 : 0, rec.strokeLength,
                          rec.strokeSpacing);
  }

  float distance = 0.0f;
  bool emitted = false;
  Point2 normal = startNormal;
  const std::size_t last = walk_.size() - 1;
  for (std::size_t k = 0; k <= last; ++k) {
    const WalkedSegment& w = walk_[k];
    Point2 joint = normal;
    if (distortion) {
      const Point2 dk = w.direction;
      const Point2 dn = k < last ? walk_[k + 1].direction : dk;
      const Point2 v(dn.y + dk.y, -dk.x - dn.x);
      const float len = Length(v);
      joint = len > 0.0f ? v / len * sign : Point2(0.0f, 0.0f);
    }
    if (k == 0 && rec.strokeOvershoot != 0.0f) {
      const LineSegment e =
          Extension(*w.segment, w.backwards, S - d0 * overshootStart, firstEnds.z0, S, firstEnds.z0);
      pinnedAlong_ = 0.0f;
      DrawSpan(e, w.backwards, canvas, instances, rec, drawnLength, distance, startNormal, startNormal, emitted);
      pinnedAlong_ = -1.0f;
    }
    DrawSpan(*w.segment, w.backwards, canvas, instances, rec, drawnLength, distance, normal, joint, emitted);
    if (k == last && rec.strokeOvershoot != 0.0f) {
      const Point2 end = EndsOf(*w.segment, w.backwards).p1;
      const float z = EndsOf(*w.segment, w.backwards).z1;
      const LineSegment e = Extension(*w.segment, w.backwards, end, z, end + w.direction * overshootEnd, z);
      pinnedAlong_ = 1.0f;
      DrawSpan(e, w.backwards, canvas, instances, rec, drawnLength, distance, joint, joint, emitted);
      pinnedAlong_ = -1.0f;
    }
    normal = joint;
  }

  if (!sink) {
    canvas.FinishStroke(rec.alpha);
  } else if (!emitted) {
    sink->DropPendingRecord();
  } else {
    sink->EndStyledPath();
  }
}

void Kvo3DrawBrush::DrawSpan(const LineSegment& segment, bool backwards, BrushCanvas& canvas,
                             const DrawInstances& instances, Kvo3BrushDrawParams& rec, float drawnLength,
                             float& distance, Point2 n0, Point2 n1, bool& emitted) {
  const SegmentEnds e = EndsOf(segment, backwards);
  const float L = Length(e.p1 - e.p0);
  if (!Finite(e.p0) || !Finite(e.p1) || !std::isfinite(L) || !std::isfinite(e.z0) || !std::isfinite(e.z1)) return;
  const bool inInstance = segment.instance >= 0 && segment.instance < instances.count;

  // The segment's Line Functions colour, for this span only.
  const Color saved = rec.color;
  if (instances.overrides && inInstance)
    instances.overrides[segment.instance].ApplyColorOverride(rec.color, segment.mtlLineIndex, segment.LowestKind());

  const Point2 offset(rec.offsetXY[0], rec.offsetXY[1]);
  const Point2 q0 = e.p0 + offset + n0 * rec.normalShift;
  const Point2 q1 = e.p1 + offset + n1 * rec.normalShift;
  const LineRenderOptions* options = rec.options;
  const bool skipped = options && options->SkipsDrawKinds(segment.kind);

  // The vector path: one straight path segment, whatever the brush would do to it.
  if (LineVectorSink* sink = options ? options->vectorSink : nullptr) {
    if (!skipped && Finite(q0) && Finite(q1)) {
      sink->AddSegment(q0.x, q0.y, q1.x, q1.y);
      emitted = true;
    }
    rec.color = saved;
    distance += L;
    return;
  }

  const bool dashed = rec.strokeStyle == 1;
  // A skipped segment of a full stroke leaves nothing to do; a dashed one still moves the dashes on.
  if (skipped && !dashed) {
    rec.color = saved;
    distance += L;
    return;
  }

  // Sampling: one step, or one per pixel where the path bends or breaks.
  int n = 1;
  float step = L;
  if (rec.noiseAmp != 0.0f || rec.noiseMap || rec.strokeStyle != 0) {
    const float along = rec.normalShift != 0.0f ? Length(q1 - q0) : L;
    if (!std::isfinite(along)) {
      rec.color = saved;
      distance += L;
      return;
    }
    n = static_cast<int>(std::min(std::trunc(along), kMaxSteps)) + 1;
    step = along / static_cast<float>(n);
  }
  const float invN = 1.0f / static_cast<float>(n);

  // The wave's phase runs on from the stroke's start, so it stays continuous across the segments' joints.
  const bool wave = rec.noiseAmp > 0.0f;
  float phase0 = 0.0f, phasePerSegment = 0.0f;
  if (wave) {
    const float x = distance / rec.noisePeriod + rec.wavePhase;
    phase0 = (x - std::trunc(x)) * kTwoPi;
    phasePerSegment = L * kTwoPi / rec.noisePeriod;
  }

  // The map context follows the segment: its object and map coordinates, or the screen alone.
  SCLine3D* sc = rec.mapContext;
  if (sc) {
    if (instances.uvw && inInstance)
      instances.uvw[segment.instance].SetupShadeContext(*sc, segment.uvwIndex, backwards);
    else
      sc->SetScreenSpace();
  }
  rec.spanStartDepth = e.z0;
  rec.spanEndDepth = e.z1;
  const bool mapped = rec.noiseMap && sc;
  const LineScene* scene = rec.scene;

  int key = segment.kind & 0xFF;
  if ((rec.hasOutline && (segment.kind & KindBit(3))) || key == KindBit(2)) key = KindBit(1);
  auto raster = [&](const SpanPoint& a, const SpanPoint& b) {
    if (skipped) return;
    if (rec.tipType == 2)
      canvas.RasterizeFlatSpan(a, b, key, rec);
    else
      canvas.RasterizeStampSpan(a, b, key, rec);
  };

  // Span building: A the pending span's start, B its end k samples on; spanOn whether it is part of a dash.
  SpanPoint spanA, spanB;
  float dA = 0.0f, dB = 0.0f;
  int k = 0;
  int points = 0;
  bool spanOn = true;
  auto add = [&](const SpanPoint& p, float d, bool on) {
    if (points == 0) {
      spanA = p;
      dA = d;
    } else if (points == 1) {
      spanB = p;
      dB = d;
      k = 1;
      spanOn = on;
    } else if (on == spanOn && std::fabs((d - dB) - (dB - dA) / static_cast<float>(k)) < kLinearTolerance) {
      spanB = p;
      dB = d;
      ++k;
    } else {
      if (spanOn) raster(spanA, spanB);
      spanA = spanB;
      dA = dB;
      spanB = p;
      dB = d;
      k = 1;
      spanOn = on;
    }
    ++points;
  };

  const Point2 delta = q1 - q0;
  const Point2 uvStep = sc ? Point2(delta.x * invN * sc->PixelSizeX(), -delta.y * invN * sc->PixelSizeY()) : Point2();
  LatticeNoise& noise = *rec.noise;
  // The sample at the fraction t of the segment; on: whether the way to it from the sample before is dashed on.
  auto sample = [&](float t, bool on) {
    const Point2 base = q0 + delta * t;
    float z;
    if (t <= 0.0f)
      z = e.z0;
    else if (t >= 1.0f)
      z = e.z1;
    else
      z = scene ? scene->DepthAt(e.z0, e.z1, t) : e.z0 + (e.z1 - e.z0) * t;
    float d = 0.0f;
    if (wave) {
      float shift = 0.0f, amp = 1.0f;
      if (rec.noiseAmpRnd > 0.0f || rec.noisePeriodRnd > 0.0f) {
        noise.Prepare(base, rec.noisePeriod * 0.5f, 1);
        if (rec.noisePeriodRnd != 0.0f) shift = noise.Rand1(9997) * rec.noisePeriodRnd;
        if (rec.noiseAmpRnd > 0.0f) amp = noise.Rand1(789) * rec.noiseAmpRnd + 1.0f;
      }
      d = std::sin(phase0 + t * phasePerSegment + shift) * rec.noiseAmp * amp;
    }
    if (mapped) {
      const Point3 uvw(base.x * sc->PixelSizeX(), 1.0f - base.y * sc->PixelSizeY(), 0.0f);
      sc->SetScreenSample(uvw, uvw);
      sc->SetScreenDerivatives(Point3(uvStep.x, uvStep.y, 0.0f), Point3(uvStep.x, uvStep.y, 0.0f));
      sc->SetCameraPoint(scene ? scene->Unproject(base, z) : Point3(base.x, base.y, z == 0.0f ? 1.0e-6f : z));
      sc->SetSegmentParameter(scene ? scene->DepthFraction(e.z0, e.z1, t) : std::clamp(t, 0.0f, 1.0f));
      d += rec.noiseMap->EvalMono(*sc) * rec.noiseMapOpacity;
    }
    if (!std::isfinite(d)) d = 0.0f;
    Point2 p = base;
    if (d != 0.0f) p += (n0 + (n1 - n0) * t) * d;
    const float u = drawnLength > 0.0f ? (distance + t * L) / drawnLength : 0.0f;
    add(SpanPoint{p.x, p.y, z, u, pinnedAlong_ >= 0.0f ? pinnedAlong_ : t}, d, on);
  };

  for (int i = 0; i <= n; ++i) {
    const float t = i == n ? 1.0f : static_cast<float>(i) * invN;
    if (dashed && i > 0 && DashesWalkable(rec)) {
      const bool was = rec.dashOn != 0;
      rec.dashPosition += step;
      bool on;
      float past;  // how far the stroke has come since the dash turned on or off
      if (rec.dashPosition > rec.dashPeriod) {
        // A new dash: its own length and gap, from where the previous sample lies.
        rec.dashPosition = std::fmod(rec.dashPosition, rec.dashPeriod);
        noise.Prepare(q0 + delta * (static_cast<float>(i - 1) * invN), rec.strokeSpacing + rec.strokeLength, 1);
        NewDash(rec);
        on = DashesWalkable(rec) ? rec.dashPosition < rec.dashLength : true;
        past = rec.dashPosition;
      } else {
        on = rec.dashPosition < rec.dashLength;
        past = rec.dashPosition - rec.dashLength;
      }
      if (on != was) {
        // The sample moves back to where the dash turned; the way there keeps the old state.
        const float back = step > 0.0f ? std::clamp(past / step, 0.0f, 1.0f) : 0.0f;
        sample((static_cast<float>(i) - back) * invN, was);
        rec.dashOn = on ? 1 : 0;
        if (i == n) sample(1.0f, on);
        continue;
      }
    }
    sample(t, rec.dashOn != 0);
  }
  if (points >= 2 && spanOn) raster(spanA, spanB);

  rec.color = saved;
  distance += L;
}
