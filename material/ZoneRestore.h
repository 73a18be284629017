#pragma once
// ZoneRestore: the undo record of one replacement of a toon material's zone table (Kvo3Mtl::setZone). It holds
// the table before and after the change, the current zone before and after, and the outer bounds the first and
// last new zones had when they were handed in. While the host's undo system keeps it, it also holds the material,
// which therefore lives as long as its undo records; the material is found by handle, so a record that outlives
// it anyway does nothing.

#include "core/util/ReferenceHolder.h"
#include "host/sdk/Animatable.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Tab.h"

class Kvo3Mtl;

class ZoneRestore : public RestoreObj {
 public:
  ZoneRestore() = default;
  ~ZoneRestore() override;

  // Records material's current table and the new one: the first Kvo3Mtl::kMaxZones entries of zones (more give the
  // zone-limit warning). With holding, the record also holds the material. Undo is suspended meanwhile.
  void Capture(bool holding, Kvo3Mtl* material, const Tab<ReferenceTarget*>& zones);

  // Applies the new table; the first new zone then starts at 0 % and the last ends at 100 %.
  void Redo() override;
  // Puts the old table back; the new zones get back the outer bounds they had when they were handed in.
  void Restore(int isUndo) override;
  CStr Description() override { return CStr("ZoneRestore"); }

  int NumNewZones() { return newZones.NumRefs(); }

 private:
  // Makes list the material's zone table, selects `selected` and tells dependents and gradation controls; then
  // gives the first and last new zones the bounds firstMin and lastMax. Undo and the macro recorder are suspended.
  void Apply(ReferenceHolder& list, int selected, float firstMin, float lastMax);
  Kvo3Mtl* Material() const;

  AnimHandle material = 0;
  ReferenceHolder materialHolder;
  ReferenceHolder oldZones;
  int oldSelected = 0;
  ReferenceHolder newZones;
  int newSelected = 0;
  float newFirstMin = 0.0f;
  float newLastMax = 100.0f;
};
