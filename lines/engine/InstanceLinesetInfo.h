#pragma once
// InstanceLinesetInfo: which line set of a line effect each render instance belongs to, for one extraction (or one
// still-frame count of the effect): the line set of its node, the line set of each sub-material id of its material,
// and which edge kinds any of those line sets draws, so that the extraction passes skip instances that no line set
// wants edges of.
//
// Faces belong to the line set of their sub-material id; an instance whose material has no ids (or no material)
// puts all its faces into its node's line set. A material listed in a line set's "mtls" takes its faces to that
// line set when it comes earlier in the effect's list than the line set they would otherwise belong to; a material
// never moves faces to a later line set.

#include <cstdint>
#include <vector>

#include "host/sdk/Interval.h"

class Kvo3Line;
class Mtl;
class RenderGlobalContext;

struct InstanceLinesetInfo {
  static constexpr int kKindCount = 11;

  std::int32_t nodeLineset = -1;              // -1: the node is in no line set
  std::vector<std::int32_t> subMtlLineset;    // per sub-material id; empty without a material
  std::int32_t kindUsed[kKindCount] = {};     // 1: a line set the instance belongs to has a brush for the kind
  std::int32_t anyNonIsect = 0;               // a kind other than intersection is used
  std::int32_t isectUsed = 0;                 // the intersection kind is used

  // The line set of faces with material id mtlId: the node's when there are no sub-material ids, else that of
  // id modulo their number.
  int LinesetOfMtlId(int mtlId) const;
  // The node's line set followed by the line set of every sub-material id (entries of -1 included).
  void AppendLinesets(std::vector<int>& out) const;
};

// One InstanceLinesetInfo per render instance of a frame, by instance index.
class InstanceLinesetInfos {
 public:
  int Count() const { return static_cast<int>(infos_.size()); }
  // The record of instance i; null outside the table.
  const InstanceLinesetInfo* Get(int i) const {
    return i >= 0 && i < Count() ? &infos_[static_cast<std::size_t>(i)] : nullptr;
  }
  // The line set of the faces of instance i with material id mtlId; -1 for an instance outside the table.
  int LinesetOfFace(int i, int mtlId) const;
  // 0 for an instance outside the table.
  int IsectUsed(int i) const { return Get(i) ? Get(i)->isectUsed : 0; }
  int AnyNonIsect(int i) const { return Get(i) ? Get(i)->anyNonIsect : 0; }
  void Free();

 private:
  friend int BuildInstanceLinesetInfos(InstanceLinesetInfos&, Kvo3Line*, RenderGlobalContext*, TimeValue);
  std::vector<InstanceLinesetInfo> infos_;
};

// Frees the old table and fills one record per render instance of context for effect at t. Without an effect the
// records stay reset (no line set). 1, or 0 with an empty table when it cannot be allocated.
int BuildInstanceLinesetInfos(InstanceLinesetInfos& table, Kvo3Line* effect, RenderGlobalContext* context, TimeValue t);

// The line-set walk over a material tree: the line set that faces with sub-material id subId of material m belong
// to, starting from `current` (the node's line set, or -1). For m itself the result becomes the lowest-index line set
// before `current` (any line set when current is -1) whose "mtls" list holds m; then a multi-material hands the
// result on to its sub-material subId modulo its slot count, any other material through each of its sub-materials
// in slot order. An empty slot on the way, or something that is not a material, gives -1: those faces belong to no
// line set. A multi-material without slots keeps the result it has.
class LinesetMaterialWalk {
 public:
  explicit LinesetMaterialWalk(Kvo3Line* effect);
  int Walk(Mtl* m, int subId, int current) const;

 private:
  std::vector<std::vector<Mtl*>> mtls_;  // per line set of the effect, its "mtls" (empty for an empty entry)
};
