/*
 * Keeps the process-wide list of class-descriptor pointers in a LibStatic, so it is built and
 * destroyed in the library's static order. ConstructClassList must run before RegisterClassDescs,
 * which fills the list, binds block and interface descriptors to their classes, then loads stored
 * defaults. NumRegisteredClasses and RegisteredClassDesc read the list for the host's exports,
 * giving 0 and null while it is unconstructed.
 */
#include "core/ClassRegistration.h"

#include <vector>

#include "core/LibStatic.h"
#include "core/ui/ZqPolygonCtrl.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lineui/elements/Kvo3LineRendElem.h"
#include "lineui/elements/Kvo3MtlRendElem.h"
#include "lineui/fileout/Kvo3Fileout.h"
#include "lineui/refmap/Kvo3RefMap.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlEx.h"
#include "material/Kvo3MtlLine.h"
#include "material/Kvo3Zone.h"
#include "material/stroke/Kvo3Stroke.h"
#include "modifiers/Kvo3NormcpyMod.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveObjMod.h"
#include "modifiers/Kvo3PerspectiveSWPoint.h"
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"
#include "modifiers/linemerge/LineMerge.h"

namespace {

using ClassList = std::vector<ClassDesc*>;

// The list does not own the descriptors: they are statics of their own.
constinit LibStatic<ClassList> theClassList;

// The array is taken by reference so N is deduced from each class's block array; each element must
// already be constructed, since its operator-> gives null otherwise.
template <int N>
void BindBlocks(LibStatic<ParamBlockDesc2> (&blocks)[N], ClassDesc2* cd) {
  for (auto& b : blocks) b->SetClassDesc(cd);
}

}  // namespace

void ConstructClassList() {
  theClassList.Construct("class list");
}

int RegisterClassDescs() {
  // There is no check here: ConstructClassList must have run first, or get() gives null.
  ClassList& list = *theClassList;
  // A filled list means registration already ran, so rebinding and rereading stored defaults are
  // skipped.
  if (!list.empty()) return 1;

  // The order is the index the host sees through LibClassDesc.
  list = {
      theKvo3MtlDesc.get(),
      theKvo3MtlExDesc.get(),
      theKvo3MtlLineDesc.get(),
      theKvo3ZoneDesc.get(),
      theKvo3StrokeDesc.get(),
      theKvo3RefMapDesc.get(),
      theKvo3LineDesc.get(),
      theKvo3LinesetDesc.get(),
      theKvo3BrushDesc.get(),
      theKvo3BrushDetailDesc.get(),
      theKvo3FileoutDesc.get(),
      theZqPolygonCtrlDesc.get(),
      theKvo3NormcpyModDesc.get(),
      theKvo3PerspectiveCamModDesc.get(),
      theKvo3PerspectiveSWPointDesc.get(),
      theKvo3PerspectiveObjModDesc.get(),
      theKvo3MtlRendElemDesc.get(),
      theKvo3LineRendElemDesc.get(),
      theKvo3HelperLineMergeDesc.get(),
  };

  // The block descriptors are built without their class: until they are bound no block, rollout or script
  // access can be made from them. The shader's and the polygon's blocks are bound by their own classes.
  BindBlocks(theKvo3MtlBlockDescs, theKvo3MtlDesc.get());
  BindBlocks(theKvo3MtlExBlockDescs, theKvo3MtlExDesc.get());
  BindBlocks(theKvo3MtlLineBlockDescs, theKvo3MtlLineDesc.get());
  BindBlocks(theKvo3ZoneBlockDescs, theKvo3ZoneDesc.get());
  BindBlocks(theKvo3StrokeBlockDescs, theKvo3StrokeDesc.get());
  BindBlocks(theKvo3RefMapBlockDescs, theKvo3RefMapDesc.get());
  BindBlocks(theKvo3NormcpyModBlockDescs, theKvo3NormcpyModDesc.get());
  BindBlocks(theKvo3PerspectiveCamModBlockDescs, theKvo3PerspectiveCamModDesc.get());
  BindBlocks(theKvo3PerspectiveSWPointBlockDescs, theKvo3PerspectiveSWPointDesc.get());
  BindBlocks(theKvo3PerspectiveObjModBlockDescs, theKvo3PerspectiveObjModDesc.get());
  BindBlocks(theKvo3MtlRendElemBlockDescs, theKvo3MtlRendElemDesc.get());
  BindBlocks(theKvo3LineRendElemBlockDescs, theKvo3LineRendElemDesc.get());
  BindBlocks(theKvo3LineBlockDescs, theKvo3LineDesc.get());
  // The line set's blocks come from an accessor by index rather than an array, so they are bound
  // in a loop up to kNumBlocks.
  for (int i = 0; i < Kvo3Lineset::kNumBlocks; ++i) Kvo3LinesetBlockDesc(i)->SetClassDesc(theKvo3LinesetDesc.get());
  BindBlocks(theKvo3BrushBlockDescs, theKvo3BrushDesc.get());
  BindBlocks(theKvo3BrushDetailBlockDescs, theKvo3BrushDetailDesc.get());
  BindBlocks(theKvo3FileoutBlockDescs, theKvo3FileoutDesc.get());

  // Function-publishing descriptors are bound one by one; the line-merge interface binds itself
  // through its own function.
  theKvo3MtlInterfaceDesc->SetClassDesc(theKvo3MtlDesc.get());
  theKvo3ZoneInterfaceDesc->SetClassDesc(theKvo3ZoneDesc.get());
  theKvo3LineInterfaceDesc->SetClassDesc(theKvo3LineDesc.get());
  BindLineMergeInterface();

  // Defaults that users stored with "Make Default" replace the compiled-in ones.
  LoadStrokeIniDefaults();
  LoadBrushDetailIniDefaults();
  LoadRefMapIniDefaults();
  return 1;
}

int NumRegisteredClasses() {
  // Checking IsConstructed lets the host ask before the list exists and get 0 instead of a null
  // dereference.
  return theClassList.IsConstructed() ? static_cast<int>(theClassList->size()) : 0;
}

ClassDesc* RegisteredClassDesc(int i) {
  // The bound goes through NumRegisteredClasses, so an unconstructed list also gives null.
  if (i < 0 || i >= NumRegisteredClasses()) return nullptr;
  // i is non-negative here, so the cast keeps its value.
  return (*theClassList)[static_cast<std::size_t>(i)];
}
