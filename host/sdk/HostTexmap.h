#pragma once
// HostTexmap: what the host's own texture maps share. Reference 0 is the map's parameter block (its values are
// what scripts and scene files see); maps that are looked up through coordinates hold a StdUVGen as reference 1.
//
// The maps evaluate on render threads from values cached by Update (on the host's thread before a render): a
// change of the block or the coordinates empties the cache's validity, and the next Update reads everything
// again. A new map has its defaults cached at time 0.
//
// Save and Load cover the map's name; the block and the coordinates are references, which the scene file
// writes and restores. Clone copies both (and the name).

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/MapSampler.h"
#include "host/sdk/StdUVGen.h"
#include "host/sdk/Texmap.h"

class HostTexmap : public Texmap {
 public:
  static constexpr int kPBlockRef = 0;
  static constexpr int kUVGenRef = 1;

  ~HostTexmap() override;

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;

  IParamBlock2* GetParamBlock() const { return pblock_; }
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  UVGen* GetTheUVGen() override;  // null for a map without coordinates

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;

  // Refreshes the cache when it does not hold at t (the coordinates and sub-maps update too), then narrows valid.
  void Update(TimeValue t, Interval& valid) override;
  // The coordinates' channels.
  void LocalMappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq) override;

  // A new map of the same class (through the class descriptor) with clones of the references and the name.
  RefTargetHandle Clone(RemapDir& remap) override;

  IOResult Save(ISave* isave) override;
  // A short or corrupt chunk fails and leaves the name as it was.
  IOResult Load(ILoad* iload) override;

 protected:
  // desc makes the block (at reference 0); withCoordinates adds a default StdUVGen at reference 1.
  HostTexmap(ClassDesc2* desc, bool withCoordinates);

  // Reads the block at t into the derived class's cache, narrowing valid.
  virtual void ReadParams(TimeValue t, Interval& valid) = 0;
  // Lookups of a coordinates-driven map through its generator and a sampler made for the one evaluation: colour
  // (opaque black without a generator), mono value (0 without), and bump — the generator's basis weighted by the
  // slope of the sampler's mono value (none without).
  AColor ColorThrough(ShadeContext& sc, MapSampler& sampler);
  float MonoThrough(ShadeContext& sc, MapSampler& sampler);
  Point3 BumpThrough(ShadeContext& sc, MapSampler& sampler);
  // Caches the values of a new map (its defaults); run by the derived constructor, once the map is whole.
  void CacheDefaults() {
    Interval iv = FOREVER;
    Update(0, iv);
  }

  void SetReference(int i, RefTargetHandle target) override;

  ClassDesc2* desc_;

 private:
  IParamBlock2* pblock_ = nullptr;
  UVGen* uvGen_ = nullptr;
  bool withCoordinates_;
  Interval ivalid_;
};

// The class descriptor of a host map: identity and names, and a factory for new instances.
class HostTexmapClassDesc : public ClassDesc2 {
 public:
  using Factory = HostTexmap* (*)();
  HostTexmapClassDesc(const char* className, const char* internalName, Class_ID id, Factory factory)
      : className_(className), internalName_(internalName), id_(id), factory_(factory) {}
  ~HostTexmapClassDesc() override;

  int IsPublic() override { return 1; }
  void* Create(BOOL loading) override;
  const char* ClassName() override { return className_; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return id_; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return internalName_; }

 private:
  const char* className_;
  const char* internalName_;
  Class_ID id_;
  Factory factory_;
};
