#pragma once
// The material walkers of the line scene: they find the Line Functions sub-materials in the material tree of one
// material ID of an object (EnumMtlTree) and read from them what the face flags and the mask-target lists need.
// Line Functions materials are recognised by super class and class ID; other materials are passed over. Values
// are read at the time the walker is given.

#include <cstdint>
#include <span>
#include <unordered_set>

#include "core/util/MtlTreeWalk.h"

class LineSceneObject;
class MaskTargetList;

// Whether m is a Line Functions material.
bool IsLineFunctionsMtl(Mtl* m);

// Adds FF_NO_MASKING for a switched-on `maskingDisable` and FF_NO_ISECT for `isectDisable`.
class CheckMtlLineCallback : public ForAllMtlsCallback {
 public:
  explicit CheckMtlLineCallback(TimeValue t) : time_(t) {}
  bool Proc(Mtl* m) override;
  std::uint8_t flags = 0;

 private:
  TimeValue time_;
};

// Whether the tree holds one of a set of materials; the walk stops descending once it has found one.
class CompareMtlCallback : public ForAllMtlsCallback {
 public:
  explicit CompareMtlCallback(const std::unordered_set<Mtl*>& mtls) : mtls_(mtls) {}
  bool Proc(Mtl* m) override;
  bool found = false;

 private:
  const std::unordered_set<Mtl*>& mtls_;
};

// Fills the none-mask list (from the first object and material lists, when `noneMaskTargetEnable` is on) and the
// hidden-mask list (second lists, `hiddenMaskTargetEnable`) of one material ID of an object. A listed node names
// its object; a listed group head names every node below it as well; a listed material names each material ID of
// an object whose tree holds it. Objects are the scene's, bound and unskipped ones only.
class CheckMtlLineTargetCallback : public ForAllMtlsCallback {
 public:
  CheckMtlLineTargetCallback(TimeValue t, std::span<LineSceneObject> objects, MaskTargetList& noneMask,
                             MaskTargetList& hiddenMask)
      : time_(t), objects_(objects), noneMask_(noneMask), hiddenMask_(hiddenMask) {}
  bool Proc(Mtl* m) override;

 private:
  void FillSide(Mtl* lineMtl, int which, MaskTargetList& list);

  TimeValue time_;
  std::span<LineSceneObject> objects_;
  MaskTargetList& noneMask_;
  MaskTargetList& hiddenMask_;
};
