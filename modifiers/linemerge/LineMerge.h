#pragma once
// Line effects through a scene merge. Driven by host notifications registered when the library loads:
//   13 (about to save)      every helper under the scene's root references all line effects of the scene;
//   14, 10 (saved, opened)  every helper lets them go again, so helpers hold lines only in files;
//   11 (merge starts)       the scene's helpers are marked as its own (merged flag 0), and its nodes and their
//                           materials are snapshot; notification 68 is watched until the merge ends, so that a node
//                           deleted meanwhile leaves the snapshot;
//   12 (merge ended)        unless notification 101 announced this merge as one to ask nothing about, the first
//                           helper that holds lines has them merged one by one as the user (dialog 151) or the
//                           choice handler answers
//                           (RunLineMergeDialogs); every helper lets its lines go; the nodes of helpers that came in
//                           with the merge are deleted; the snapshots are emptied and the skip flag cleared.
// A merge that never ends (the host cancelled it between 11 and 12) is put away by the next of 101, 11, 13 and 10,
// which cannot come inside a merge: handler 68 goes, the snapshots are emptied and the skip flag is cleared (unless
// it is 101 itself, which then sets it for the merge it announces).
//
// Each merged line is merged one of three ways: 0 as a new line effect; 1 into an existing line effect, its line
// sets appended to that one's (with the same-name choice, a line set named like one of the target's gives that one
// its objects and materials instead); 2 not at all. The object and material choices swap merged objects and
// materials for the scene's own of the same name (RemapMergedDuplicates); merged objects so replaced are deleted
// once every merged line is done.
//
// User-interface thread only.

#include <functional>
#include <vector>

#include "host/sdk/Animatable.h"
#include "host/sdk/Tab.h"

class INode;
class Kvo3HelperLineMerge;
class Kvo3Line;
class Kvo3Lineset;
class CreateMouseCallBack;
class ReferenceHolder;

// What the user chose for a merged line.
struct LineMergeChoices {
  int way = 0;               // 0 a new line, 1 into an existing line, 2 not merged
  int target = 0;            // way 1: the index among the existing lines
  bool sameName = false;     // way 1: a line set named like one of the target's is added to that one
  bool applyToRest = false;  // the rest of the merged lines are merged the same way, without asking
  bool materials = false;    // merged materials named like a scene material give way to it
  bool objects = false;      // merged objects named like a scene object give way to it and are deleted
};

// What the user is asked about: merged line `index` of `count`, and the line effects the scene had before.
struct LineMergeQuestion {
  int index = 0;
  int count = 0;
  Kvo3Line* line = nullptr;
  const std::vector<Kvo3Line*>* existing = nullptr;
  // Way 1 needs an existing line; applying to the rest needs lines after this one.
  bool canAddToExisting = false;
  bool canApplyToRest = false;
};

// Answers one question: choices come in as the user would find them (the last answer, with way 1 turned into 0
// when there is no existing line and the apply-to-rest, material and object choices cleared) and go out as
// chosen; true for OK. False is the question closed without an answer: it is asked again, at most
// kMaxLineMergeAsks times in a row, after which this and the remaining lines are not merged. An answer that could
// not be given (a way outside 0..2, way 1 without existing lines or with a target outside them) counts as false.
using LineMergeChoiceHandler = std::function<bool(const LineMergeQuestion&, LineMergeChoices&)>;
constexpr int kMaxLineMergeAsks = 16;

// Who answers in place of the user (a scripted host); an empty handler: the user, through dialog 151 (none in
// quiet mode, where merged lines are not merged). The previous handler is returned.
LineMergeChoiceHandler SetLineMergeChoiceHandler(LineMergeChoiceHandler handler);

// The live helpers (LineMergeHelperList): a new helper takes the first empty entry or is appended.
void EnterLineMergeHelper(Kvo3HelperLineMerge* helper);
void LeaveLineMergeHelper(Kvo3HelperLineMerge* helper);
std::vector<Kvo3HelperLineMerge*> LiveLineMergeHelpers();
CreateMouseCallBack* LineMergeHelperCreateCallBackInstance();

// The state a merge keeps, for the tests: the snapshots, the skip flag, and whether a merge is in progress (handler
// 68 registered).
ReferenceHolder& LineMergeNodeSnapshot();
ReferenceHolder& LineMergeMtlSnapshot();
bool LineMergeSkipsNextMerge();
bool LineMergeInProgress();

// Merges the lines of helper as the handler answers. Public for the notification code and the tests.
void RunLineMergeDialogs(Kvo3HelperLineMerge* helper);

// Where merged duplicates are collected: the nodes that RemapMergedDuplicates replaced, deleted once every merged
// line is done (a later merged line may list the same node and must still find it).
using MergedDuplicateNodes = std::vector<AnimHandle>;
// Swaps the merged objects (choices.objects) and materials (choices.materials) of merged line set s that are named
// like a snapshot node or material for that scene namesake, in destination d: the duplicates and the namesakes
// leave every line set of every line effect that references d, then the namesakes are appended to d. Replaced
// nodes are added to doomed (each once). Nothing when s or d is none.
void RemapMergedDuplicates(Kvo3Lineset* s, Kvo3Lineset* d, const LineMergeChoices& choices,
                           MergedDuplicateNodes& doomed);

// Builds the helper's process-wide state and registers its notifications (one step of the library's start-up).
void ConstructKvo3HelperLineMergeStatics();
// Binds the helper's published interface "LineMerge" to its class descriptor (during class registration): a
// class-level interface through which a host sets the answers of every question (setMergeChoices: way, target,
// sameName, applyToRest, materials, objects) or takes them away again (clearMergeChoices).
void BindLineMergeInterface();
