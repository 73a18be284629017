#include "core/LibraryStatics.h"

#include <utility>

#include "core/ClassRegistration.h"
#include "core/LibStatic.h"
#include "core/ui/CurveClipboard.h"
#include "core/ui/DelayCallback.h"
#include "core/ui/DisabledCurvePicture.h"
#include "core/ui/ZqPolygonCtrl.h"
#include "core/util/MotionCache.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/LinePasses.h"
#include "lines/engine/LineRasterWorkspace.h"
#include "lines/engine/LineScene.h"
#include "lineui/LineRolloutLink.h"
#include "lineui/brush/BrushClipboard.h"
#include "lineui/brush/BrushEditorWindow.h"
#include "lineui/brush/BrushRolloutLink.h"
#include "lineui/elements/Kvo3LineRendElem.h"
#include "lineui/elements/Kvo3MtlRendElem.h"
#include "lineui/fileout/Kvo3Fileout.h"
#include "lineui/refmap/Kvo3RefMap.h"
#include "material/GradationFiles.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlGradDlgProc.h"
#include "material/Kvo3MtlEx.h"
#include "material/Kvo3MtlExDlgProc.h"
#include "material/Kvo3MtlLine.h"
#include "material/Kvo3MtlShader.h"
#include "material/Kvo3Zone.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "material/stroke/Kvo3Stroke.h"
#include "modifiers/Kvo3NormcpyMod.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveObjMod.h"
#include "modifiers/Kvo3PerspectiveSWPoint.h"
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"
#include "modifiers/linemerge/LineMerge.h"

namespace {

struct Built {
  const char* name;
  void (*destroy)(void*);
  void* storage;
};

// Made on the first construction and freed by the last teardown, so that it never depends on the order in
// which the language destroys the library's other objects.
std::vector<Built>* gBuilt = nullptr;

std::vector<Built>& BuiltStatics() {
  if (!gBuilt) gBuilt = new std::vector<Built>;
  return *gBuilt;
}

std::vector<std::string>* gTrace = nullptr;

std::vector<void (*)()>* gReleases = nullptr;

constinit LibStatic<MotionCache> theMotionCache;

// The hidden window that runs deferred calls on the user-interface thread, for as long as the library is loaded.
struct DelayCallbackWindowLifetime {
  DelayCallbackWindowLifetime() { CreateDelayCallbackWindow(); }
  ~DelayCallbackWindowLifetime() { DestroyDelayCallbackWindow(); }
};
constinit LibStatic<DelayCallbackWindowLifetime> theDelayCallbackWindow;

}  // namespace

void RecordLibraryStatic(const char* name, void (*destroy)(void*), void* storage) {
  BuiltStatics().push_back({name, destroy, storage});
  if (gTrace) gTrace->push_back(name);
}

void RecordLibraryRelease(void (*release)()) {
  if (!gReleases) gReleases = new std::vector<void (*)()>;
  gReleases->push_back(release);
}

void SetLibraryStaticsTrace(std::vector<std::string>* trace) {
  gTrace = trace;
}

void ConstructLibraryStatics() {
  // The order is the library's start-up order: each object may rely on those built before it, and teardown runs
  // backwards. Stores read their files here, but nothing loads a resource: the module handle is not set yet.

  // The gradation stores come first: every new toon material reads its default gradation from one of them. The
  // gradation editors' clipboard and the material's link to its gradation controls come with them.
  ConstructGradationStores();
  ConstructGradationEditorStatics();

  // The toon material: its scripting interface and blocks; the internal shader; the sub-materials and zones.
  ConstructKvo3MtlStatics();
  ConstructKvo3MtlShaderStatics();
  ConstructHiDesignPresetStore();
  ConstructKvo3MtlExStatics();
  // The zone rollout's stroke-set clipboard (emptied by scene resets, new scenes and file opens) comes before the
  // zone's own descriptors.
  ConstructStrokeSetClipboardStatics();
  ConstructKvo3ZoneStatics();
  ConstructKvo3MtlLineStatics();

  // The class list, then the class descriptors in registration order (the polygon's comes with its other statics).
  ConstructClassList();
  theKvo3MtlDesc.Construct("CDescKvo3Mtl");
  theKvo3MtlExDesc.Construct("CDescKvo3MtlEx");
  theKvo3MtlLineDesc.Construct("CDescKvo3MtlLine");
  theKvo3ZoneDesc.Construct("CDescKvo3Zone");
  theKvo3StrokeDesc.Construct("CDescKvo3Stroke");
  theKvo3RefMapDesc.Construct("CDescKvo3RefMap");
  theKvo3LineDesc.Construct("CDescKvo3Line");
  theKvo3LinesetDesc.Construct("CDescKvo3Lineset");
  theKvo3BrushDesc.Construct("CDescKvo3Brush");
  theKvo3BrushDetailDesc.Construct("CDescKvo3BrushDetail");
  theKvo3FileoutDesc.Construct("CDescKvo3Fileout");
  theKvo3NormcpyModDesc.Construct("CDescKvo3NormcpyMod");
  theKvo3PerspectiveCamModDesc.Construct("CDescKvo3PerspectiveCamMod");
  theKvo3PerspectiveSWPointDesc.Construct("CDescKvo3PerspectiveSWPoint");
  theKvo3PerspectiveObjModDesc.Construct("CDescKvo3PerspectiveObjMod");
  theKvo3MtlRendElemDesc.Construct("CDescKvo3MtlRendElem");
  theKvo3LineRendElemDesc.Construct("CDescKvo3LineRendElem");
  theKvo3HelperLineMergeDesc.Construct("CDescKvo3HelperLineMerge");

  // The line renderer, its brushes and the line scene.
  ConstructKvo3LineStatics();
  ConstructKvo3BrushStatics();
  ConstructKvo3BrushDetailStatics();
  ConstructKvo3LinesetStatics();
  // The line editors: the brush editor windows' link from line effects, line sets and brushes, the brush
  // clipboard, emptied with the scene, the line effect's and line sets' rollouts' link, and the brush rollouts'
  // link, which passes the other calls on to the one before it.
  ConstructBrushEditorStatics();
  ConstructBrushClipboardStatics();
  ConstructLineRolloutStatics();
  ConstructBrushRolloutStatics();
  ConstructLineSceneStatics();
  // The buffers every line effect draws with, one set for them all.
  ConstructRasterWorkspaceStatics();
  // The frame-end pass runs every line effect's pipeline once a frame is rendered; it sets up the line scene.
  ConstructLineRendererStatics();

  // The stroke texture.
  ConstructKvo3StrokeStatics();

  // File output, the reflection map, the curve clipboard and other shared user-interface services, the highlight
  // polygon.
  ConstructKvo3FileoutStatics();
  ConstructKvo3RefMapStatics();
  ConstructCurveClipboardStatics();
  theDelayCallbackWindow.Construct("hidden callback window");
  ConstructDisabledCurveStatics();
  ConstructZqPolygonCtrlStatics();
  SetMotionCache(&theMotionCache.Construct("motion cache"));

  // Modifiers, render elements and the line-merge helper.
  ConstructKvo3NormcpyModStatics();
  ConstructKvo3MtlRendElemStatics();
  ConstructKvo3LineRendElemStatics();
  ConstructKvo3PerspectiveCamModStatics();
  ConstructKvo3PerspectiveSWPointStatics();
  ConstructKvo3PerspectiveObjModStatics();
  ConstructKvo3HelperLineMergeStatics();
}

void DestroyLibraryStatics() {
  if (!gBuilt) return;
  // What the statics hold goes first, while every static is still there: a brush on the clipboard, let go of, calls
  // the rollouts' links, which are built after the clipboard and so destroyed before it.
  if (gReleases) {
    while (!gReleases->empty()) {
      void (*release)() = gReleases->back();
      gReleases->pop_back();
      release();
    }
    delete gReleases;
    gReleases = nullptr;
  }
  while (!gBuilt->empty()) {
    Built b = gBuilt->back();
    gBuilt->pop_back();
    if (gTrace) gTrace->push_back(std::string("~") + b.name);
    b.destroy(b.storage);
  }
  delete gBuilt;
  gBuilt = nullptr;
}
