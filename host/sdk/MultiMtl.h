#pragma once
// MultiMtl: the host's standard multi-material. It holds a number of sub-material slots, each a reference that may
// be empty, and gives each slot a material id: faces whose material id equals a slot's id are meant to render
// with that slot's material. Slot ids need not be distinct nor follow the slot order; a new slot's id is its index.
//
// Changing the number of slots is not recorded for undo (setting a slot's material is, as every reference change).
//
// Shading: a face renders with the material of the first slot whose id is the face's material id. A face id that
// no slot has is taken modulo the slot count as a slot index (id 7 with 3 slots: slot 1), so every face renders
// with some slot, as it would with ids numbered by slot. An empty slot shades nothing.

#include <vector>

#include "host/sdk/Mtl.h"

constexpr Class_ID MULTI_MTL_CLASS_ID(0x4D554C54, 0x00000001);

class MultiMtl : public Mtl {
 public:
  static constexpr int kDefaultSlots = 10;
  static constexpr int kMaxSlots = 1000;
  static constexpr int kMaxMtlID = 65535;  // face material ids are 16-bit

  explicit MultiMtl(int numSlots = kDefaultSlots);
  ~MultiMtl() override;

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;
  BOOL IsMultiMtl() override;

  int NumSubMtls() override;
  Mtl* GetSubMtl(int i) override;  // null for an empty slot, for a slot holding something else than a material
  void SetSubMtl(int i, Mtl* m) override;

  // Sets the number of slots, n clamped to 0..kMaxSlots. Slots beyond n let go of their materials.
  void SetNumSubMtls(int n);
  // The id of slot i, or -1 outside 0..NumSubMtls()-1.
  int GetSubMtlID(int i) const;
  // Refused (false) for a slot outside the list and for an id outside 0..kMaxMtlID.
  bool SetSubMtlID(int i, int id);
  // The first slot whose id is id, or -1.
  int FindSlotOfID(int id) const;
  // The slot faces of material id mtlNum render with (see above); -1 without slots.
  int SlotForMtlNum(int mtlNum) const;
  // Its material; null for an empty slot or without slots.
  Mtl* SubMtlForMtlNum(int mtlNum);

  // Shades the sample with the material of sc.mtlNum's slot. When this material has an effects channel of its own
  // it is written first, so a sub-material's own channel (if any) wins.
  void Shade(ShadeContext& sc) override;
  // Faces of one id: that slot's material's requirements; -1: those of every slot together.
  ULONG Requirements(int subMtlNum) override;
  // Updates every sub-material.
  void Update(TimeValue t, Interval& valid) override;
  // The answers of the material of mtlNum's slot; the base class's defaults for an empty slot.
  Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
  Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;
  float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) override;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  // A slot count above kMaxSlots or an id outside 0..kMaxMtlID is damage: IO_ERROR, and nothing changes.
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  struct Slot {
    ReferenceTarget* ref = nullptr;
    int id = 0;
  };
  std::vector<Slot> slots_;
};
