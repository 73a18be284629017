/*
 * Holds the process-wide state of line merging and connects it to host notifications. That state
 * is the live-helper list, the node and material snapshots taken when a merge starts, the creation
 * callback, the published interface, and one notifications object holding the skip flag, the
 * merging flag and the choice handler. Each is a LibStatic built by
 * ConstructKvo3HelperLineMergeStatics; the helper-list functions check IsConstructed, while the
 * others dereference directly and need it built. A save lends every in-scene helper the scene's
 * line effects, and save end or open takes them back. A merge start marks the existing helpers,
 * snapshots the scene and watches deletions; the merge end runs the dialogs, clears lines, deletes
 * merged helper nodes and resets through EndMerge.
 */
#include "modifiers/linemerge/LineMerge.h"

#include <algorithm>

#include "core/LibStatic.h"
#include "core/util/MtlTreeWalk.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Effect.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Notify.h"
#include "lines/Kvo3Line.h"
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"
#include "modifiers/linemerge/LineMergeScene.h"

namespace {

// The notifications the helper handles for as long as the library is loaded, and the state of a merge.
class LineMergeNotifications {
 public:
  // Registers every handler except OnNodeDeleted, which exists only between OnPreMerge and
  // EndMerge, so deletions outside a merge never touch the snapshot.
  LineMergeNotifications();
  ~LineMergeNotifications();

  bool skipNextMerge = false;
  bool merging = false;
  LineMergeChoiceHandler handler;

 private:
  static void OnPreSave(void* param, NotifyInfo* info);
  static void OnPostSaveOrOpen(void* param, NotifyInfo* info);
  static void OnPreMerge(void* param, NotifyInfo* info);
  static void OnPostMerge(void* param, NotifyInfo* info);
  static void OnSkipNextMerge(void* param, NotifyInfo* info);
  static void OnNodeDeleted(void* param, NotifyInfo* info);

  // Ends the merge in progress without merging anything: it was cancelled before it ended.
  void PutAwayCancelledMerge();
  void EndMerge();
};

// The helper's class-level published interface: the host's way of answering the questions of later merges.
class LineMergeInterfaceDesc : public FPInterfaceDesc {
 public:
  enum : FunctionID { kSetMergeChoices = 0, kClearMergeChoices = 1 };
  LineMergeInterfaceDesc();
  ~LineMergeInterfaceDesc() override;

 protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

constexpr Interface_ID kLineMergeInterfaceID(0x452E044A, 0x68E236CB);

constinit LibStatic<std::vector<Kvo3HelperLineMerge*>> theLineMergeHelperList;
constinit LibStatic<ReferenceHolder> theLineMergeNodeSnapshot;
constinit LibStatic<ReferenceHolder> theLineMergeMtlSnapshot;
constinit LibStatic<LineMergeHelperCreateCallBack> theLineMergeCreateCallBack;
constinit LibStatic<LineMergeInterfaceDesc> theLineMergeInterfaceDesc;
constinit LibStatic<LineMergeNotifications> theLineMergeNotifications;

LineMergeNotifications::LineMergeNotifications() {
  RegisterNotification(&OnPreSave, this, NOTIFY_FILE_PRE_SAVE);
  RegisterNotification(&OnPostSaveOrOpen, this, NOTIFY_FILE_POST_SAVE);
  RegisterNotification(&OnPostSaveOrOpen, this, NOTIFY_SCENE_OPENED);
  RegisterNotification(&OnPreMerge, this, NOTIFY_FILE_PRE_MERGE);
  RegisterNotification(&OnPostMerge, this, NOTIFY_FILE_POST_MERGE);
  RegisterNotification(&OnSkipNextMerge, this, NOTIFY_MERGE_NO_QUESTIONS);
}

LineMergeNotifications::~LineMergeNotifications() {
  // OnNodeDeleted is in the list because a merge may still be open when this runs.
  for (NOTIFYPROC proc : {&OnPreSave, &OnPostSaveOrOpen, &OnPreMerge, &OnPostMerge, &OnSkipNextMerge, &OnNodeDeleted})
    UnRegisterNotification(proc, this, NOTIFY_ALL_CODES);
}

void LineMergeNotifications::OnPreSave(void* param, NotifyInfo*) {
  // A merge whose end never came is closed before the helpers take lines.
  static_cast<LineMergeNotifications*>(param)->PutAwayCancelledMerge();
  Tab<Effect*> lines;
  for (Kvo3Line* line : SceneLineEffects()) {
    Effect* effect = line;
    lines.Append(1, &effect);
  }
  // Without line effects the helpers are left as they are, which outside a save is an empty list.
  if (lines.Count() == 0) return;
  // Helpers of deleted nodes that undo keeps are not in the scene and take no lines.
  for (Kvo3HelperLineMerge* helper : LiveLineMergeHelpers()) {
    if (IsInScene(FindHelperNode(helper))) helper->SetLines(lines);
  }
}

void LineMergeNotifications::OnPostSaveOrOpen(void* param, NotifyInfo* info) {
  // Only an opened scene puts away a cancelled merge here, because a save already did so in
  // OnPreSave; a null info is treated as a save.
  if (info && info->intcode == NOTIFY_SCENE_OPENED) static_cast<LineMergeNotifications*>(param)->PutAwayCancelledMerge();
  for (Kvo3HelperLineMerge* helper : LiveLineMergeHelpers()) helper->ClearLines();
}

void LineMergeNotifications::OnPreMerge(void* param, NotifyInfo*) {
  auto* self = static_cast<LineMergeNotifications*>(param);
  self->PutAwayCancelledMerge();
  // Only helpers created by the merge keep the 1 from construction, and those are the ones
  // OnPostMerge deletes.
  for (Kvo3HelperLineMerge* helper : LiveLineMergeHelpers()) helper->SetMerged(0);
  const SceneContents scene = CollectSceneContents();
  HoldSuspendedScope suspended;
  theLineMergeNodeSnapshot->SetFromTab(scene.nodes);
  theLineMergeMtlSnapshot->SetFromTab(scene.mtls);
  // The handler is registered once the snapshots exist; the merging flag is what
  // PutAwayCancelledMerge tests.
  RegisterNotification(&OnNodeDeleted, self, NOTIFY_SCENE_PRE_DELETED_NODE);
  self->merging = true;
}

void LineMergeNotifications::OnNodeDeleted(void*, NotifyInfo* info) {
  // callParam is the node about to go; a null info or node is ignored.
  auto* node = info ? static_cast<ReferenceTarget*>(static_cast<INode*>(info->callParam)) : nullptr;
  if (!node) return;
  ReferenceHolder& snapshot = *theLineMergeNodeSnapshot;
  HoldSuspendedScope suspended;
  for (int i = 0; i < snapshot.NumRefs(); ++i) {
    // Entries are emptied, not removed, so the snapshot keeps its size and MatchNamesakes skips
    // the hole through its failed cast.
    if (snapshot.GetReference(i) == node) snapshot.ReplaceReference(i, nullptr);
  }
}

void LineMergeNotifications::OnPostMerge(void* param, NotifyInfo*) {
  auto* self = static_cast<LineMergeNotifications*>(param);
  // From here on, deletions, including the helper nodes and doomed duplicates deleted below, no
  // longer touch the snapshot.
  UnRegisterNotification(&OnNodeDeleted, self, NOTIFY_SCENE_PRE_DELETED_NODE);
  // With the skip flag set, the merged lines are neither offered nor cleared here, but the merged
  // helpers' nodes are still deleted.
  if (!self->skipNextMerge) {
    // Only the first helper with lines is asked about: every helper of one saved scene held the same lines.
    for (Kvo3HelperLineMerge* helper : LiveLineMergeHelpers()) {
      if (helper->NumRefs() > 0) {
        RunLineMergeDialogs(helper);
        break;
      }
    }
    // Merging may have deleted nodes and with them helpers: the list is read again.
    for (Kvo3HelperLineMerge* helper : LiveLineMergeHelpers()) helper->ClearLines();
  }
  // Helpers that came in with the merge have done their work: their nodes go. Deleting a node may destroy its
  // helper, so the nodes are found first.
  std::vector<AnimHandle> merged;
  for (Kvo3HelperLineMerge* helper : LiveLineMergeHelpers()) {
    // Handles rather than pointers are kept, so that each node is looked up again when its turn
    // comes.
    INode* node = helper->GetMerged() ? FindHelperNode(helper) : nullptr;
    if (IsInScene(node)) merged.push_back(node->GetHandle());
  }
  // A node that an earlier deletion already took no longer resolves or is out of the scene, and is
  // skipped.
  for (AnimHandle h : merged) {
    if (auto* node = dynamic_cast<INode*>(Animatable::GetAnimByHandle(h)); node && IsInScene(node))
      GetCOREInterface()->DeleteNode(node, TRUE);
  }
  // EndMerge also clears skipNextMerge, so one no-questions notification skips exactly one merge.
  self->EndMerge();
}

void LineMergeNotifications::OnSkipNextMerge(void* param, NotifyInfo*) {
  auto* self = static_cast<LineMergeNotifications*>(param);
  // Runs before the flag is set, since putting away a cancelled merge clears it.
  self->PutAwayCancelledMerge();
  self->skipNextMerge = true;
}

void LineMergeNotifications::PutAwayCancelledMerge() {
  if (merging) EndMerge();
}

void LineMergeNotifications::EndMerge() {
  // Also the normal end of every merge; unregistering a handler already removed by OnPostMerge is
  // the usual path.
  UnRegisterNotification(&OnNodeDeleted, this, NOTIFY_SCENE_PRE_DELETED_NODE);
  theLineMergeNodeSnapshot->SetNumRefs(0);
  theLineMergeMtlSnapshot->SetNumRefs(0);
  skipNextMerge = false;
  merging = false;
}

// ---- the published interface ----

LineMergeInterfaceDesc::LineMergeInterfaceDesc() : FPInterfaceDesc(kLineMergeInterfaceID, "LineMerge", 0, nullptr, 0) {
  // The six parameters map, in order, onto the LineMergeChoices fields that _dispatch_fn fills.
  AddFunction(kSetMergeChoices, "setMergeChoices", TYPE_VOID,
              {{"way", TYPE_INT},
               {"target", TYPE_INT},
               {"sameName", TYPE_BOOL},
               {"applyToRest", TYPE_BOOL},
               {"materials", TYPE_BOOL},
               {"objects", TYPE_BOOL}});
  AddFunction(kClearMergeChoices, "clearMergeChoices", TYPE_VOID);
}

LineMergeInterfaceDesc::~LineMergeInterfaceDesc() = default;

FPStatus LineMergeInterfaceDesc::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  // A null parameter list counts as zero arguments, so only clearMergeChoices can succeed without
  // one.
  const int argc = p ? p->params.Count() : 0;
  switch (fid) {
    case kSetMergeChoices: {
      // The types are checked first because the bools are read through the same int member.
      if (argc != 6 || p->params[0].type != TYPE_INT || p->params[1].type != TYPE_INT) return FPS_FAIL;
      for (int i = 2; i < 6; ++i) {
        if (p->params[i].type != TYPE_BOOL) return FPS_FAIL;
      }
      LineMergeChoices fixed;
      fixed.way = p->params[0].i;
      fixed.target = p->params[1].i;
      fixed.sameName = p->params[2].i != 0;
      fixed.applyToRest = p->params[3].i != 0;
      fixed.materials = p->params[4].i != 0;
      fixed.objects = p->params[5].i != 0;
      // target is only checked for being non-negative here. With two existing lines and target 5,
      // Ask rejects all kMaxLineMergeAsks answers for way 1, so that line and the rest stay out.
      if (fixed.way < 0 || fixed.way > 2 || fixed.target < 0) return FPS_FAIL;
      // The lambda captures a copy and gives the same answer to every question; Ask still drops
      // applyToRest where it cannot apply.
      SetLineMergeChoiceHandler([fixed](const LineMergeQuestion&, LineMergeChoices& c) {
        c = fixed;
        return true;
      });
      result.LoadVoid();
      return FPS_OK;
    }
    case kClearMergeChoices:
      if (argc != 0) return FPS_FAIL;
      // An empty handler hands the questions back to dialog 151.
      SetLineMergeChoiceHandler(nullptr);
      result.LoadVoid();
      return FPS_OK;
    default:
      return FPS_NO_SUCH_FUNCTION;
  }
}

}  // namespace

LineMergeChoiceHandler SetLineMergeChoiceHandler(LineMergeChoiceHandler handler) {
  // Dereferences the notifications object directly, so it must be constructed before this is
  // called.
  LineMergeChoiceHandler previous = std::move(theLineMergeNotifications->handler);
  theLineMergeNotifications->handler = std::move(handler);
  return previous;
}

const LineMergeChoiceHandler& LineMergeHandler() { return theLineMergeNotifications->handler; }

void EnterLineMergeHelper(Kvo3HelperLineMerge* helper) {
  if (!theLineMergeHelperList.IsConstructed()) return;
  std::vector<Kvo3HelperLineMerge*>& list = *theLineMergeHelperList;
  // A hole left by LeaveLineMergeHelper is reused before the list grows.
  auto hole = std::find(list.begin(), list.end(), nullptr);
  if (hole != list.end())
    *hole = helper;
  else
    list.push_back(helper);
}

void LeaveLineMergeHelper(Kvo3HelperLineMerge* helper) {
  if (!theLineMergeHelperList.IsConstructed()) return;
  std::vector<Kvo3HelperLineMerge*>& list = *theLineMergeHelperList;
  auto it = std::find(list.begin(), list.end(), helper);
  // A null hole is left instead of erasing, so the list never shrinks and an unknown helper
  // changes nothing.
  if (it != list.end()) *it = nullptr;
}

std::vector<Kvo3HelperLineMerge*> LiveLineMergeHelpers() {
  // A hole-free copy, so callers may enter or remove helpers while looping without altering what
  // they loop over.
  std::vector<Kvo3HelperLineMerge*> live;
  if (!theLineMergeHelperList.IsConstructed()) return live;
  for (Kvo3HelperLineMerge* h : *theLineMergeHelperList) {
    if (h) live.push_back(h);
  }
  return live;
}

CreateMouseCallBack* LineMergeHelperCreateCallBackInstance() { return theLineMergeCreateCallBack.get(); }
ReferenceHolder& LineMergeNodeSnapshot() { return *theLineMergeNodeSnapshot; }
ReferenceHolder& LineMergeMtlSnapshot() { return *theLineMergeMtlSnapshot; }
bool LineMergeSkipsNextMerge() { return theLineMergeNotifications->skipNextMerge; }
bool LineMergeInProgress() { return theLineMergeNotifications->merging; }

void ConstructKvo3HelperLineMergeStatics() {
  theLineMergeHelperList.Construct("LineMergeHelperList");
  theLineMergeNodeSnapshot.Construct("line-merge node snapshot");
  theLineMergeMtlSnapshot.Construct("line-merge material snapshot");
  theLineMergeCreateCallBack.Construct("LineMergeHelperCreateCallBack");
  theLineMergeInterfaceDesc.Construct("Kvo3HelperLineMerge interface");
  // Built last, so everything its handlers use exists before any of them can fire.
  theLineMergeNotifications.Construct("line-merge notifications");
}

void BindLineMergeInterface() {
  // Needs both the interface descriptor and the class descriptor to be constructed.
  theLineMergeInterfaceDesc->SetClassDesc(theKvo3HelperLineMergeDesc.get());
}
