#pragma once
// Kvo3Fileout: the render effect that writes the lines of every rendered frame to a vector file (an Illustrator 8
// EPS or a plain EPS) instead of drawing them into the frame. Apply builds the frame's image, sets up its page, and
// has every active line effect of the host's effect list draw the lines it extracted for this frame with no bitmap
// and this effect as vector sink; the sink operations turn line sets into layers and strokes into styled paths.
// The image is then optimised and written, with the frame number in the file name when the render covers more
// than one frame. The frame itself is left as it is.
//
// A relative file name is taken in the folder the host renders into (GetRendOutputFolder), else in the current
// folder. A render aborted while the lines are drawn writes no file, and whatever the file held stays as it was.
// A file that cannot be written stays as it was too, and the user is told (in quiet mode, through the host's log):
// the render goes on.
//
// References 0 and 1 are the blocks "korvo3_fileout" and "korvo3_fileout_line". No parameter is animatable. The
// effect saves nothing but its base data.
//
// Render thread (between frames), like every line pass; the sink operations run only inside Apply.

#include <string>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/Effect.h"
#include "lines/engine/LineVectorSink.h"

class VectorImage;
struct LineRenderOptions;

class Kvo3Fileout : public Kvo3ClassBase<Effect, kKvo3FileoutIdentity, 2>, public LineVectorSink {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kKorvo3FileoutBlock = 0, kKorvo3FileoutLineBlock = 1 };
  // Block "korvo3_fileout".
  enum : ParamID { kFileType = 0, kFileName = 1 };
  // Block "korvo3_fileout_line".
  enum : ParamID {
    kVisibleLineEnable = 0,
    kHiddenLineEnable = 1,
    kExLineEnable = 2,  // carried for scripts and files; it filters nothing
    kOutlineEnable = 3,
    kObjectEnable = 4,
    kIsectEnable = 5,
    kSmoothEnable = 6,
    kMatidEnable = 7,
    kNormalEnable = 8,
    kLinesetID = 9,  // a table of 8: entry i lets line sets with "ID" i + 1 through
  };
  // Values of fileType.
  enum : int { kFileTypeAI8 = 0, kFileTypeEPS = 1 };

  Kvo3Fileout();
  ~Kvo3Fileout() override;

  // ---- host object ----
  void GetClassName(CStr& s) override;  // "Korvo 3 File Output", as its name in the effect list
  CStr GetName() override;
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  // A changed parameter refreshes the open rollouts of both blocks. Answers success.
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  EffectParamDlg* CreateParamDialog(IRendParams* ip) override;

  // Writes the frame's lines. Nothing without a context, while switched off at t, with an empty file name or a file
  // type outside 0..1, or when the render is aborted; the bitmap is not touched.
  void Apply(TimeValue t, Bitmap* bm, RenderGlobalContext* gc, CheckAbortCallback* checkAbort) override;

  // ---- vector sink: each does nothing outside Apply ----
  // On an image with layers: a layer named after the line set ("hidden" appended on the hidden side), clipped to
  // the frame.
  void BeginLinesetLayer(Kvo3Lineset* lineset, int hidden) override;
  // Width, colour, the dash (on and off lengths when dashed is not 0) or solid line, then a new path.
  void BeginStyledPath(float width, float r, float g, float b, int dashed, float dashOn, float dashOff) override;
  void AddSegment(float x1, float y1, float x2, float y2) override;
  void EndStyledPath() override;
  // The record just added (the new path of a stroke that received no segment) is switched off.
  void DropPendingRecord() override;

  // Block "korvo3_fileout_line" at t as the options of the draw calls: the side, edge-kind and line-set ID
  // filters; every line set's lines in reverse record order; this effect as sink. Sizes keep their own scale, with
  // no resolution factor.
  void FillLineOptions(TimeValue t, LineRenderOptions& options);

  // The image being filled, present only during Apply.
  VectorImage* fileOutImage = nullptr;
  float frameWidth = 0.0f;
  float frameHeight = 0.0f;
};

// The file a frame at t goes to: name taken in folder when it is relative (and folder is not empty), then, unless
// timeType is REND_TIMESINGLE, the frame number (t in whole frames, truncated toward zero) written with at least
// four digits (a minus sign counted among them) between the base name and the extension.
std::string FileOutFrameFileName(const std::string& name, const std::string& folder, int timeType, TimeValue t);

class CDescKvo3Fileout final : public Kvo3ClassDescFor<Kvo3Fileout, kKvo3FileoutIdentity> {};

extern constinit LibStatic<CDescKvo3Fileout> theKvo3FileoutDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3FileoutBlockDescs[2];

// Builds its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3FileoutStatics();
