#pragma once
// LineRenderer: the line engine of one line effect. It holds the lines of one frame (or of one reflection-map view)
// from their extraction until the next frame starts, the next extraction, or the effect's deletion:
//   Extract  turns the effect's settings into per-frame records (a LinesetRecord per line-set entry with its draw
//            brushes, a UVWInstance and a PartialRenderParamInstance per render instance) and runs the edge passes
//            that fill the draw brushes with segments;
//   Weld     joins each draw brush's segments into strokes;
//   Draw     paints the strokes into a bitmap, or hands them to the options' vector sink; any number of times. The
//            raster buffers it draws with are the process's shared workspace (RasterWorkspaceLease), which every
//            line renderer draws with in turn.
// The stages' own work is done by LineStages. A stage answers 0 when it did nothing because of a failure or because
// nothing was extracted, and 1 otherwise, also after an abort.
//
// Line data outlives the render that made it, and the user may delete a line set, a brush or a Line Functions
// material meanwhile. Welding and drawing take only draw brushes whose line set still exists and is still in the
// effect's list, and whose brush still exists and is still one of that line set's brushes; a Line Functions
// material that left its material tree overrides nothing (PartialRenderParamInstance).
//
// Locking: the renderer's lock is held for the whole of Extract, Weld, Draw and Clear, and taken before the line
// scene's lock (which the edge passes take). The callers (the frame-end pass, the map pass, the effects' Apply)
// never run at the same time.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/sdk/Interval.h"
#include "host/sdk/Notify.h"
#include "host/win/Sync.h"
#include "lines/engine/LinesetRecord.h"
#include "lines/engine/PartialRenderParamInstance.h"
#include "lines/engine/UVWInstance.h"

class Bitmap;
class CheckAbortCallback;
class Kvo3Line;
class RenderGlobalContext;
struct LineDrawSetup;
struct LineRenderOptions;


class LineRenderer {
 public:
  // An entry of the working lists of Weld and Draw.
  struct DrawEntry {
    Kvo3DrawBrush* brush = nullptr;
    int linesetIndex = -1;  // in the effect's current list
    int side = 0;
  };

  LineRenderer();   // registers the frame-start notification
  ~LineRenderer();  // unregisters it and frees the line data
  LineRenderer(const LineRenderer&) = delete;
  LineRenderer& operator=(const LineRenderer&) = delete;

  // Forgets the effect and frees all line data.
  void Clear();
  // Frame start: the previous frame's lines go, except for material-editor renders, which leave the last frame's
  // lines alone. Nothing without a context.
  void OnPreRenderFrame(RenderGlobalContext* context);

  // Extracts the lines of effect at t from the render instances of context, for which the line scene must have
  // been set up. 0 (with no line data left) without an effect or context and on any failure; 1 otherwise. With no
  // render instances, or an abort already reported, it changes nothing and answers 1. options narrow the passes
  // (null: the defaults).
  int Extract(Kvo3Line* effect, TimeValue t, RenderGlobalContext* context, CheckAbortCallback* abort,
              const LineRenderOptions* options);
  // 0 when nothing was extracted, else 1 (also when aborted).
  int Weld(TimeValue t, CheckAbortCallback* abort);
  // Draws into bm with options (null: the frame's own drawing, which takes the resolution factor when the effect's
  // sizes are relative). Without a bitmap the options must name a vector sink. 0 when nothing was extracted, when
  // there is neither bitmap nor sink, or when the raster work cannot be had; else 1.
  int Draw(TimeValue t, Bitmap* bm, CheckAbortCallback* abort, const LineRenderOptions* options);
  // Appends an entry per draw brush holding segments of every record whose line set is enabled at t and still in
  // the effect's list: side 0 to visible, side 1 to hidden; at the front instead with reverse. Returns the number of
  // entries. Line sets and brushes deleted since extraction give none.
  int CollectDrawBrushes(TimeValue t, std::vector<DrawEntry>& visible, std::vector<DrawEntry>& hidden, bool reverse);

  // ---- line data, for the stages ----
  Kvo3Line* GetEffect() const { return effect_; }
  int NumRecords() const { return recordCount_; }
  LinesetRecord* GetRecord(int i) { return i >= 0 && i < recordCount_ ? &records_[static_cast<std::size_t>(i)] : nullptr; }
  int NumInstances() const { return instanceCount_; }
  UVWInstance* GetUVWInstance(int i) {
    return uvw_ && i >= 0 && i < instanceCount_ ? &uvw_[static_cast<std::size_t>(i)] : nullptr;
  }
  PartialRenderParamInstance* GetOverrides(int i) {
    return overrides_ && i >= 0 && i < instanceCount_ ? &overrides_[static_cast<std::size_t>(i)] : nullptr;
  }
  CRITICAL_SECTION* Lock() { return &lock_; }

 private:
  static void OnNotify(void* param, NotifyInfo* info);
  // Extract's steps 3 to 11 under the lock; a failure throws.
  void BuildAndExtract(Kvo3Line* effect, TimeValue t, RenderGlobalContext* context, CheckAbortCallback* abort,
                       const LineRenderOptions* options);
  // Draw's steps from the raster work on, under the lock; a failure throws.
  int DrawLists(TimeValue t, Bitmap* bm, CheckAbortCallback* abort, const LineDrawSetup& setup,
                LineRenderOptions& opts, std::vector<DrawEntry>& visible, std::vector<DrawEntry>& hidden);
  // Whether a record's draw brush may still be welded and drawn: its brush exists and is one of its line set's.
  static bool BrushStillUsed(Kvo3DrawBrush& db, Kvo3Lineset* lineset);

  Kvo3Line* effect_ = nullptr;
  CRITICAL_SECTION lock_;
  std::unique_ptr<LinesetRecord[]> records_;
  int recordCount_ = 0;
  std::unique_ptr<UVWInstance[]> uvw_;
  std::unique_ptr<PartialRenderParamInstance[]> overrides_;
  int instanceCount_ = 0;
};

// A line set's drawing seed at t: its random seed plus 1000 per list position, in 0..65535 (negative seeds of
// negative frames wrap around, never below 0).
std::uint16_t LinesetDrawSeed(Kvo3Line* effect, int index, TimeValue t);
