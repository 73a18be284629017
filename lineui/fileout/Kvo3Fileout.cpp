/*
 * Defines the file-output effect, its two parameter-block descriptors and the sink operations the
 * line renderers call. Apply makes the image of the chosen file type and binds it to the effect
 * through BoundImage for the rest of the call. It sets up the page and has each active line effect
 * draw with this effect as sink, so the sink operations turn line sets and strokes into records of
 * that image. Unless the render was aborted, the image is then optimised and written to the path
 * FileOutFrameFileName builds. ConstructKvo3FileoutStatics must run before any Kvo3Fileout is
 * constructed, because the constructor makes its blocks from those descriptors.
 */
#include "lineui/fileout/Kvo3Fileout.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "core/ui/KorvoMessageBox.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/BitmapFileName.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/win/MessageBox.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/LinePasses.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineRenderer.h"
#include "lineui/fileout/AIEPSImage.h"
#include "lineui/LineOutputSwitches.h"
#include "lineui/fileout/EPSImage.h"
#include "lineui/fileout/FileOutDlgProc.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3Fileout> theKvo3FileoutDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3FileoutBlockDescs[2];

namespace {

using F = Kvo3Fileout;

// Both write failures and allocation failures end here, so the user hears of a lost frame even
// though the render goes on.
void ReportUnwritten(const std::string& path, const std::string& why) {
  const std::string text = "The lines of the frame were not written to \"" + path + "\": " + why + ".";
  ShowKorvoMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
}

// The shared switch helpers find the line-set table at the first switch plus kLineOutLinesetID, so
// here 0 + kLineOutLinesetID must be 9, the id this block declares.
static_assert(int{F::kLinesetID} == int{F::kVisibleLineEnable} + kLineOutLinesetID, "the switches are consecutive");

// Sets the image and the frame size for the time of one Apply, and forgets the image on every way out.
class BoundImage {
 public:
  // Apply reads frameWidth and frameHeight back from the effect after this, so the page and the
  // layer clips use the same size.
  BoundImage(Kvo3Fileout& effect, VectorImage* image, float width, float height) : effect_(effect) {
    effect_.fileOutImage = image;
    effect_.frameWidth = width;
    effect_.frameHeight = height;
  }
  // Only the image is forgotten; the frame size keeps the last frame's values. Every sink
  // operation tests fileOutImage, so calls made after Apply do nothing.
  ~BoundImage() { effect_.fileOutImage = nullptr; }
  BoundImage(const BoundImage&) = delete;
  BoundImage& operator=(const BoundImage&) = delete;

 private:
  Kvo3Fileout& effect_;
};

// The image of a file type; null for a type that has none.
std::unique_ptr<VectorImage> NewImageOfType(int fileType) {
  // A type outside these two gives null, and Apply returns before anything is bound.
  switch (fileType) {
    case F::kFileTypeAI8:
      return std::make_unique<AIEPSImage>();
    case F::kFileTypeEPS:
      return std::make_unique<EPSImage>();
    default:
      return nullptr;
  }
}

// The page of a frame: PostScript's origin moved to the top left with y running down, as frame pixels do; round
// joins and caps. An image with layers clips each layer instead of the whole page.
void SetUpPage(VectorImage& image, float width, float height) {
  image.SetBoundingBox(0.0f, 0.0f, width, height);
  // Translate comes before Scale, so a pixel (x, y) lands at (x, height - y): with height 480,
  // pixel row 0 is PostScript y 480 (the top) and row 480 is y 0.
  image.Translate(0.0f, height);
  image.Scale(1.0f, -1.0f);
  // Layered images are clipped in BeginLinesetLayer, once per layer.
  if (!image.SupportsLayers()) image.Clip(0.0f, 0.0f, width, height);
  image.SetLineJoin(1);
  image.SetLineCap(1);
}

}  // namespace

void ConstructKvo3FileoutStatics() {
  // The last argument is the reference index, equal to the block id, which is what makes block i
  // also reference i.
  ParamBlockDesc2& file = theKvo3FileoutBlockDescs[0].Construct(
      "Kvo3Fileout block korvo3_fileout", F::kKorvo3FileoutBlock, "korvo3_fileout", 0, nullptr,
      P_AUTO_CONSTRUCT | P_AUTO_UI, F::kKorvo3FileoutBlock);
  file.SetRollout(IDD_KVO3FILEOUT, IDS_FILEOUT_TITLE);
  file.AddParam(F::kFileType, "fileType", TYPE_INT, 0, IDS_FILEOUT_FILE_TYPE)
      .Default(F::kFileTypeAI8)
      .Range(F::kFileTypeAI8, F::kFileTypeEPS);
  file.AddParam(F::kFileName, "fileName", TYPE_STRING, 0, IDS_FILEOUT_FILE_NAME).Default("");

  ParamBlockDesc2& line = theKvo3FileoutBlockDescs[1].Construct(
      "Kvo3Fileout block korvo3_fileout_line", F::kKorvo3FileoutLineBlock, "korvo3_fileout_line", 0, nullptr,
      P_AUTO_CONSTRUCT | P_AUTO_UI, F::kKorvo3FileoutLineBlock);
  line.SetRollout(IDD_KVO3FILEOUT_LINE, IDS_FILEOUT_LINE_TITLE);
  AddLineOutputSwitches(line, F::kVisibleLineEnable);
  // The file-type combo and the file name are the rollout procedure's.
  ConstructFileOutDlgProc();
  // Only the "korvo3_fileout" block gets the procedure; the line block's rollout is driven by
  // P_AUTO_UI alone.
  file.SetUserDlgProc(TheFileOutDlgProc());
}

Kvo3Fileout::Kvo3Fileout() {
  // This creates both auto-construct blocks as references 0 and 1, so the descriptors have to be
  // built already.
  theKvo3FileoutDesc->MakeAutoParamBlocks(this);
}
Kvo3Fileout::~Kvo3Fileout() = default;

// ---- host object ----

void Kvo3Fileout::GetClassName(CStr& s) {
  // A missing resource string gives an empty class name rather than a null one.
  const char* name = LoadResString(IDS_FILEOUT_TITLE);
  s = name ? name : "";
}

CStr Kvo3Fileout::GetName() {
  CStr s;
  GetClassName(s);
  return s;
}

Animatable* Kvo3Fileout::SubAnim(int i) {
  // Only the file block is a sub-anim, in line with NumSubs being 1; the line block is still
  // reference 1.
  return i == 0 ? GetReference(kKorvo3FileoutBlock) : nullptr;
}

CStr Kvo3Fileout::SubAnimName(int i) {
  if (i != 0) return CStr();
  const char* name = LoadResString(IDS_FILEOUT_TITLE);
  return CStr(name ? name : "");
}

RefResult Kvo3Fileout::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) {
  if (message == REFMSG_CHANGE) {
    // A change from either reference redraws both rollouts. A block whose rollout is not open has
    // no map and is skipped.
    for (int b = 0; b < NumParamBlocks(); ++b) {
      IParamBlock2* block = GetParamBlock(b);
      if (IParamMap2* map = block ? block->GetMap() : nullptr) map->Invalidate();
    }
  }
  return REF_SUCCEED;
}

RefTargetHandle Kvo3Fileout::Clone(RemapDir& remap) {
  // The new copy already holds fresh auto-made blocks; ReplaceReference swaps them for clones of
  // this effect's blocks.
  auto* copy = new Kvo3Fileout;
  {
    // The scope ends before BaseClone is called.
    HoldSuspendedScope suspended;
    for (int i = 0; i < NumRefs(); ++i)
      if (ReferenceTarget* block = GetReference(i)) copy->ReplaceReference(i, remap.CloneRef(block));
  }
  BaseClone(this, copy, remap);
  return copy;
}

EffectParamDlg* Kvo3Fileout::CreateParamDialog(IRendParams* ip) {
  return theKvo3FileoutDesc->CreateParamDialogs(ip, this);
}

// ---- the frame's file ----

void Kvo3Fileout::FillLineOptions(TimeValue t, LineRenderOptions& options) {
  // Starting from default options keeps values from an earlier call from leaking into this frame.
  options = LineRenderOptions();
  options.reverseOrder = 1;
  options.vectorSink = this;
  ReadLineOutputSwitches(GetParamBlock(kKorvo3FileoutLineBlock), kVisibleLineEnable, t, options);
}

void Kvo3Fileout::Apply(TimeValue t, Bitmap*, RenderGlobalContext* gc, CheckAbortCallback* checkAbort) {
  // Without a context there is no frame size to lay the page out on.
  if (!gc || !Active(t)) return;
  IParamBlock2* file = GetParamBlock(kKorvo3FileoutBlock);
  if (!file) return;
  // Parameters are read at time 0 because none of them is animatable.
  const char* name = file->GetStr(kFileName, 0);
  if (!name || !*name) return;
  try {
    const std::unique_ptr<VectorImage> image = NewImageOfType(file->GetInt(kFileType, 0));
    if (!image) return;
    // Declared after image, so it is destroyed first: fileOutImage is cleared before the image is
    // freed, on a return as well as on bad_alloc.
    const BoundImage bound(*this, image.get(), static_cast<float>(gc->devWidth), static_cast<float>(gc->devHeight));
    // The optimiser treats coordinates within 0.01 of each other as the same, for example (1.000,
    // 2.000) and (1.008, 2.005).
    image->tolerance = 0.01f;
    SetUpPage(*image, frameWidth, frameHeight);

    Interface* core = GetCOREInterface();
    // Without the core interface, a single-frame name is used and a relative name stays relative
    // to the current folder.
    const int timeType = core ? core->GetRendTimeType() : REND_TIMESINGLE;
    const std::string folder = core ? core->GetRendOutputFolder().str() : std::string();

    LineRenderOptions options;
    FillLineOptions(t, options);
    // The lines were extracted for this frame by the frame-end pass; they are only drawn here.
    for (Kvo3Line* line : ActiveLineEffects(t)) line->GetRenderer()->Draw(t, nullptr, checkAbort, &options);

    // The file of a stopped render would hold part of the frame's lines while looking whole.
    if (checkAbort && checkAbort->Check()) return;
    image->Optimize();
    // A file that cannot be written leaves the old one as it was; the user is told, since the render itself goes on.
    const std::string path = FileOutFrameFileName(name, folder, timeType, t);
    std::string why;
    if (!image->WriteFile(path.c_str(), &why)) ReportUnwritten(path, why);
  } catch (const std::bad_alloc&) {
    // The bare name is reported because the path may not have been built when the allocation
    // failed.
    ReportUnwritten(name, "there was not enough memory for the frame's lines");
  }
}

std::string FileOutFrameFileName(const std::string& name, const std::string& folder, int timeType, TimeValue t) {
  std::string path = name;
  // Only a leading '/' keeps a name as it is here. For example, name "lines.eps" with folder "out"
  // becomes "out/lines.eps", and with folder "out/" the slash is not doubled.
  if (!folder.empty() && !path.empty() && path[0] != '/')
    path = folder.back() == '/' ? folder + path : folder + "/" + path;
  if (timeType == REND_TIMESINGLE) return path;
  CStr dir, base, ext;
  BMMSplitFilename(path.c_str(), &dir, &base, &ext);
  char number[16];
  // The division truncates toward zero. With 160 ticks per frame, t = 4800 gives frame 30, written
  // "0030", and t = -160 gives "-001".
  std::snprintf(number, sizeof number, "%04d", t / GetTicksPerFrame());
  return dir.str() + base.str() + number + ext.str();
}

// ---- vector sink ----

void Kvo3Fileout::BeginLinesetLayer(Kvo3Lineset* lineset, int hidden) {
  // On an image without layers every line set goes to the one page clipped in SetUpPage.
  if (!fileOutImage || !fileOutImage->SupportsLayers()) return;
  IParamBlock2* basic = lineset ? lineset->GetParamBlock(Kvo3Lineset::kBasicBlock) : nullptr;
  const char* setName = basic ? basic->GetStr(Kvo3Lineset::kName, 0) : nullptr;
  std::string layer = setName ? setName : "";
  // Appended with no separator: a set named "Set1" gives the layer "Set1hidden"; a null line set
  // or a missing name gives "" or "hidden".
  if (hidden) layer += "hidden";
  fileOutImage->BeginLayer(layer.c_str());
  // The clip comes after BeginLayer, so it is recorded inside the new layer.
  fileOutImage->Clip(0.0f, 0.0f, frameWidth, frameHeight);
}

void Kvo3Fileout::BeginStyledPath(float width, float r, float g, float b, int dashed, float dashOn, float dashOff) {
  if (!fileOutImage) return;
  fileOutImage->SetLineWidth(width);
  fileOutImage->SetRGBColor(r, g, b);
  if (dashed) {
    const float lengths[] = {dashOn, dashOff};
    // Two lengths and offset 0 make one dash record; SetSolid below is a dash with no lengths.
    fileOutImage->SetDash(lengths, 2, 0.0f);
  } else {
    fileOutImage->SetSolid();
  }
  fileOutImage->NewPath();
}

void Kvo3Fileout::AddSegment(float x1, float y1, float x2, float y2) {
  if (fileOutImage) fileOutImage->Segment(x1, y1, x2, y2);
}

void Kvo3Fileout::EndStyledPath() {
  if (fileOutImage) fileOutImage->Stroke();
}

void Kvo3Fileout::DropPendingRecord() {
  // New records go in before insertPoint, so the one just before it is the last one added; at
  // begin() there is none.
  if (!fileOutImage || fileOutImage->insertPoint == fileOutImage->records.begin()) return;
  // The record is marked rather than erased, so any position naming it stays valid.
  std::prev(fileOutImage->insertPoint)->type = kVrNothing;
}
