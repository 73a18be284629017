#pragma once
// Walks over material and map trees, shared by line extraction, the line effect and the scene helpers.
//
// A material tree is a material and, recursively, its sub-materials; a map tree a map and its sub-maps. The walks
// keep no state and take no lock; they run on their caller's thread. They recurse without cycle checks: the
// reference system refuses reference loops, so a tree of sub-objects is finite. Null inputs end their branch
// without effect.

#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/MtlList.h"
#include "host/sdk/Texmap.h"

// The visitor of EnumMtlTree.
class ForAllMtlsCallback {
 public:
  virtual ~ForAllMtlsCallback();
  // Does whatever the walk is for with m; answers whether the walk descends into m's sub-materials.
  virtual bool Proc(Mtl* m) = 0;
};

// Adds m and every material below it to list, each once (a material shared by several slots is added at its first
// visit, depth first in slot order). Materials of every class are entered.
void CollectMtlTree(Mtl* m, MtlList& list);

// Adds the material trees of node and of all its descendants (depth first, children in order).
void CollectNodeMtls(INode* node, MtlList& list);

// Calls cb->Proc on m and, where it answers true, walks on into m's sub-materials with the same callback and id.
// Below a multi-material with mtlId >= 0 only the sub-material at index mtlId is followed (at every multi-material
// level, with the same index); mtlId < 0 follows all. The id is the slot index, not the multi-material's own
// material id of that slot. Nothing is visited when m is null or not a material (a map, for instance); empty
// slots are passed over.
void EnumMtlTree(MtlBase* m, ForAllMtlsCallback* cb, int mtlId);

// The number of material ids the tree of m distinguishes: 0 for null or a non-material, else the largest of 1,
// the counts of its sub-materials and, for a multi-material, its number of slots. Callers take face material ids
// modulo this count.
int CountSubMtlIds(MtlBase* m);

// Asks map and each of its sub-maps whose slot is switched on, recursively, to load their files for time t. Stops
// at the first map that fails and answers false; maps loaded before it stay loaded. A map in a switched-off slot
// is not asked, nor anything below it. True for a null map (nothing to load).
bool LoadMapFilesTree(Texmap* map, TimeValue t);
