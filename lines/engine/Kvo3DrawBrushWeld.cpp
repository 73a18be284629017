// Kvo3DrawBrush::Weld: segments to strokes, cached between the welds of one frame.
#include <algorithm>
#include <new>

#include "host/sdk/Effect.h"
#include "host/sdk/IParamBlock2.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/LinesetRecord.h"
#include "lines/engine/StrokeOrientation.h"
#include "lines/engine/StrokeWelder.h"

// Builds the brush's strokes from its segments and orients them, keeping the result between calls
// so that a frame's later welds can skip work. GetWeldSettings gathers the settings from the live
// brush's detail (or the preview detail) and the lineset. Weld compares them exactly with
// weldCache to choose one of three paths: rebuild the strokes, only reorient them, or leave them
// as they are. A rebuild runs StrokeWelder's BuildPieces, JoinEnds and AssembleStrokes in that
// order, then OrientStrokes. An abort or a failed allocation drops the strokes and writes
// kStaleWeldCache into the cache's first slot.
static_assert(Kvo3DrawBrush::kWeldCacheSize == kWeldSettingCount);
static_assert(Kvo3BrushDetail::kNumWeldSettings == kWeldSettingCount);

void Kvo3DrawBrush::GetWeldSettings(TimeValue t, float scale, float* settings) {
  std::fill(settings, settings + kWeldSettingCount, 0.0f);
  Kvo3Brush* b = LiveBrush();
  Kvo3BrushDetail* detail = b ? b->GetBrushDetail() : previewDetail;
  if (detail) detail->GetWeldSettings(t, settings);
  // Only the combine length is a distance, so only it follows scale; the angle, direction and loop
  // values do not.
  settings[kWeldCombineLength] *= scale;
  Kvo3Lineset* lineset = record ? record->LiveLineset() : nullptr;
  IParamBlock2* basic = lineset ? lineset->GetParamBlock(Kvo3Lineset::kBasicBlock) : nullptr;
  // Stored as exactly 1 or 0, so the exact comparison in Weld sees a change only when the flag
  // itself changes.
  settings[kWeldBetweenObjects] = basic && basic->GetInt(Kvo3Lineset::kCombineBetweemObjects, t) != 0 ? 1.0f : 0.0f;
}

bool Kvo3DrawBrush::Weld(TimeValue t, CheckAbortCallback* abort, float scale, WorkerPool* workers) {
  if (NumSegments() == 0) return true;

  // keepMemory: the strokes are about to be built again, into the same arrays.
  auto dropStrokes = [this](bool keepMemory = false) {
    strokes.clear();
    strokeCount = 0;
    nextSegment.clear();
    if (!keepMemory) {
      strokes.shrink_to_fit();
      nextSegment.shrink_to_fit();
    }
    weldCache[0] = kStaleWeldCache;
  };

  float settings[kWeldSettingCount];
  GetWeldSettings(t, scale, settings);
  // Values compare exactly: the cache holds what the same reads gave last time.
  bool orientClosed = false, orientOpen = false;
  // These three settings decide which segments join, so a change in any of them empties the
  // strokes while keeping their memory, and both stroke kinds are reoriented.
  if (WeldCacheStale() || settings[kWeldCosLimitAngle] != weldCache[kWeldCosLimitAngle] ||
      settings[kWeldCombineLength] != weldCache[kWeldCombineLength] ||
      settings[kWeldBetweenObjects] != weldCache[kWeldBetweenObjects]) {
    dropStrokes(true);
    orientClosed = orientOpen = true;
  } else {
    // Loop direction only concerns closed strokes, so open ones keep their orientation.
    if (settings[kWeldLoopDirection] != weldCache[kWeldLoopDirection]) orientClosed = true;
    if (settings[kWeldDirectionCos] != weldCache[kWeldDirectionCos] ||
        settings[kWeldDirectionSin] != weldCache[kWeldDirectionSin])
      orientClosed = orientOpen = true;
  }
  if (abort && abort->Check()) {
    dropStrokes();
    return false;
  }

  try {
    if (WeldCacheStale()) {
      StrokeWelder welder(settings, scale, abort, workers);
      welder.BuildPieces(segments);
      welder.JoinEnds();
      welder.AssembleStrokes(*this, segments);
    }
    if (!OrientStrokes(*this, settings, orientClosed, orientOpen, abort)) return true;
  } catch (const WeldAborted&) {
    dropStrokes();
    return false;
  } catch (const std::bad_alloc&) {
    dropStrokes();
    return false;
  }
  // The cache is written only after the work succeeded, so a failed or aborted weld is retried in
  // full next time.
  std::copy(settings, settings + kWeldSettingCount, weldCache);
  return true;
}
