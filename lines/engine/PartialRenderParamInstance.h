#pragma once
// PartialRenderParamInstance: the Line Functions overrides of one render instance for one frame. For each sub-material
// id of the instance's material it holds the Line Functions sub-material (Kvo3MtlLine) found in that id's part of
// the material tree, and that material's colour replacement per edge kind, read once per draw rather than per
// segment. Extraction stores GetMtlLineIndex in every segment; drawing blends each segment's colour through
// ApplyColorOverride.
//
// The Line Functions materials are held by reference for as long as the line data lives. A material that has
// left the instance's material tree since extraction (removed from its toon material, or its material deleted)
// overrides nothing any more: Update zeroes its record.

#include <cstdint>

#include "core/util/ReferenceHolder.h"
#include "host/sdk/Animatable.h"
#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Tab.h"

class Kvo3MtlLine;
class Mtl;
class RenderInstance;

// One sub-material id's replacement per edge kind 0..10; all zero without a Line Functions material.
struct MtlLineOverride {
  static constexpr int kKindCount = 11;
  std::int32_t enable[kKindCount];
  float replaceColor[kKindCount][3];
  float amount[kKindCount];  // fraction 0..1
};

class PartialRenderParamInstance {
 public:
  PartialRenderParamInstance() = default;
  PartialRenderParamInstance(const PartialRenderParamInstance&) = delete;
  PartialRenderParamInstance& operator=(const PartialRenderParamInstance&) = delete;

  // Finds the Line Functions material of every sub-material id of the instance's material (the last one met in a
  // walk of that id wins) with all-zero overrides. Without an instance or a material both tables stay empty.
  // Always 1.
  int Initialize(RenderInstance* inst);
  // Reads every held material's replacement at t (amounts as fractions). Does nothing unless the tables agree in
  // size and are not empty.
  void Update(TimeValue t);
  // The record index for faces with material id mtlId (the id, or the id modulo the count when beyond it) when
  // that id has a Line Functions material; 0xFFFF otherwise.
  std::uint16_t GetMtlLineIndex(int mtlId) const;
  // c moves toward the replacement colour of kind by its amount; unchanged for an index outside the table, a kind
  // outside 0..10, a switched-off replacement or an amount of 0.
  void ApplyColorOverride(Color& c, int index, int kind) const;

  int Count() const { return overrides.Count(); }
  const MtlLineOverride* GetOverride(int i) const { return i >= 0 && i < overrides.Count() ? &overrides[i] : nullptr; }
  // The Line Functions material of id i, or null.
  Kvo3MtlLine* GetLineMaterial(int i);

 private:
  Tab<MtlLineOverride> overrides;
  ReferenceHolder lineMaterials;
  // The material the walk started from, to find out later whether its tree still holds what was found.
  Mtl* material_ = nullptr;
  AnimHandle materialHandle_ = 0;
};

// The Line Functions material of sub-material id subId in the tree of m (the last one met), or null.
Kvo3MtlLine* FindLineFunctions(Mtl* m, int subId);
