// The library's static objects are built in the start-up order and destroyed in exactly the reverse order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/LibraryStatics.h"
#include "core/util/ReferenceHolder.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "material/stroke/Kvo3Stroke.h"

namespace {

// Grows as the library's statics grow.
const std::vector<std::string> kStartupOrder = {
    // the gradation stores, each reading its file, and the gradation editors' clipboard
    "gradation default store",
    "gradation preset store",
    "gradation editor statics",
    // the toon material, its internal shader, sub-materials and zones
    "Kvo3Mtl interface",
    "Kvo3Mtl block basic",
    "Kvo3Mtl block grad",
    "Kvo3Mtl block version",
    "Kvo3MtlShaderClassDesc",
    "Kvo3MtlShader block shaderParameters",
    "highlight design preset store",
    "Kvo3MtlEx block basic",
    "stroke set clipboard",
    "Kvo3Zone interface",
    "Kvo3Zone block basic",
    "Kvo3MtlLine block basic",
    // the class list before the descriptors it will list
    "class list",
    "CDescKvo3Mtl",
    "CDescKvo3MtlEx",
    "CDescKvo3MtlLine",
    "CDescKvo3Zone",
    "CDescKvo3Stroke",
    "CDescKvo3RefMap",
    "CDescKvo3Line",
    "CDescKvo3Lineset",
    "CDescKvo3Brush",
    "CDescKvo3BrushDetail",
    "CDescKvo3Fileout",
    "CDescKvo3NormcpyMod",
    "CDescKvo3PerspectiveCamMod",
    "CDescKvo3PerspectiveSWPoint",
    "CDescKvo3PerspectiveObjMod",
    "CDescKvo3MtlRendElem",
    "CDescKvo3LineRendElem",
    "CDescKvo3HelperLineMerge",
    // the line renderer, its brushes and the line scene
    "Kvo3Line interface",
    "Kvo3Line block main",
    "Kvo3Brush block basic",
    "brush tip noise tables",
    "brush default store",
    "line brush preset store",
    "line stroke preset store",
    "Kvo3BrushDetail block basic",
    "Kvo3BrushDetail block stroke",
    "Kvo3BrushDetail block noise",
    "Kvo3BrushDetail block dampSize",
    "Kvo3BrushDetail block dampAlpha",
    "Kvo3BrushDetail block colorMod",
    "LineSetAccessor",
    "Kvo3Lineset block basic",
    "Kvo3Lineset block dampRoll",
    "Kvo3Lineset block edgeVisible",
    "Kvo3Lineset block edgeInvisible",
    "Kvo3Lineset block dampVisible",
    "Kvo3Lineset block dampInvisible",
    "brush editor windows",
    "brush clipboard",
    "line rollout link",
    "brush rollout link",
    "line scene",
    "line raster workspace",
    "line renderer frame-end notification",
    // the stroke texture
    "stroke default store",
    "stroke preset store",
    "Kvo3Stroke block coord_ext",
    "Kvo3Stroke block basic",
    "Kvo3Stroke block damp_size",
    "Kvo3Stroke block damp_alpha",
    "Kvo3Stroke block color_mod",
    // file output, reflection map, shared services, the highlight polygon
    "Kvo3Fileout block korvo3_fileout",
    "Kvo3Fileout block korvo3_fileout_line",
    "FileOutDlgProc",
    "Kvo3RefMap block basic",
    "Kvo3RefMap block color_mod",
    "reflection map defaults store",
    "curve clipboard",
    "hidden callback window",
    "disabled-curve picture notification",
    "ZqPolygonCtrlClassDesc",
    "ZqPolygonCtrl block main",
    "motion cache",
    // modifiers, render elements, the line-merge helper
    "Kvo3NormcpyMod block basic",
    "Kvo3NormcpyModDlgProc",
    "Kvo3MtlRendElem block Korvo3 Material render element parameters",
    "material element preset store",
    "Kvo3LineRendElem block Korvo3 Line render element parameters",
    "line element preset store",
    "line element link",
    "Kvo3PerspectiveCamMod block basic",
    "SWPointRangeObjectAccessor",
    "Kvo3PerspectiveSWPoint block basic",
    "Kvo3PerspectiveObjMod block basic",
    "LineMergeHelperList",
    "line-merge node snapshot",
    "line-merge material snapshot",
    "LineMergeHelperCreateCallBack",
    "Kvo3HelperLineMerge interface",
    "line-merge notifications",
};

std::vector<std::string> Reversed(std::vector<std::string> v) {
  std::reverse(v.begin(), v.end());
  for (std::string& s : v) s = "~" + s;
  return v;
}

// Tears the statics down, builds them again and tears them down again, comparing each trace; the exit code says
// whether all three matched.
[[noreturn]] void RebuildAndCompareTraces() {
  std::vector<std::string> teardown, startup, again;
  SetLibraryStaticsTrace(&teardown);
  DestroyLibraryStatics();
  SetLibraryStaticsTrace(&startup);
  ConstructLibraryStatics();
  SetLibraryStaticsTrace(&again);
  DestroyLibraryStatics();
  SetLibraryStaticsTrace(nullptr);
  const bool ok = teardown == Reversed(kStartupOrder) && startup == kStartupOrder && again == Reversed(kStartupOrder);
  if (!ok)
    for (const std::string& s : startup) std::fprintf(stderr, "%s\n", s.c_str());
  std::exit(ok ? 0 : 1);
}

TEST(LibraryStaticsDeathTest, BuildInStartupOrderAndTearDownInReverse) {
  // In a child process: tearing the statics down here would take the registered classes from the other tests.
  EXPECT_EXIT(RebuildAndCompareTraces(), testing::ExitedWithCode(0), "");
}

// Unloads the library while the stroke-set clipboard still holds a stroke texture, whose block descriptors are
// built after the clipboard: the stroke must be let go before they are destroyed.
[[noreturn]] void UnloadWithAStrokeOnTheClipboard() {
  auto* stroke = static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE));
  Tab<ReferenceTarget*> strokes;
  strokes.Append(1, &stroke);
  StrokeSetClipboard().SetFromTab(strokes);
  StrokeSetClipboardFlags().assign(1, 1);
  DestroyLibraryStatics();
  std::exit(0);
}

TEST(LibraryStaticsDeathTest, StrokesOnTheClipboardGoBeforeTheirClasses) {
  EXPECT_EXIT(UnloadWithAStrokeOnTheClipboard(), testing::ExitedWithCode(0), "");
}

}  // namespace
