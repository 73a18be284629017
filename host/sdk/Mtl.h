#pragma once
// Materials and maps: MtlBase is what both share (a name, sub-map slots); Mtl is a material, Texmap a texture map.
// Shading grows here as the renderer needs it.
//
// Sub-materials and sub-maps are slots numbered from 0. The base classes have none: a class with slots overrides
// the count, the getter and the setter together (its slots are usually references, so the setter goes through
// ReplaceReference). Every getter gives null for an empty slot and for an index outside 0..count-1; every setter
// ignores an index outside.

#include "host/sdk/BitArray.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Reference.h"

class Mtl;
class Texmap;

class MtlBase : public ReferenceTarget {
 public:
  MtlBase() = default;
  ~MtlBase() override;

  virtual CStr& GetName() { return name_; }
  virtual void SetName(const char* name) { name_ = name; }
  // The name with the class name after it, as lists and buttons show an object: "Stripes (Stroke)".
  virtual CStr GetFullName();

  virtual int NumSubTexmaps();
  virtual Texmap* GetSubTexmap(int i);
  virtual void SetSubTexmap(int i, Texmap* m);
  // Whether sub-map slot i is switched on (a slot may hold a map that is not used). On unless a class says
  // otherwise.
  virtual int SubTexmapOn(int i);

  // Brings the object's cached values up to time t before a render, and narrows valid to the span over which they
  // hold. The base has nothing to cache.
  virtual void Update(TimeValue t, Interval& valid);

  // The map channels the object itself reads (a bit per channel in mapreq; bumpreq for channels whose bump basis
  // it needs). MappingsRequired adds those of every sub-map that is switched on, recursively.
  virtual void LocalMappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq);
  void MappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq);

 private:
  CStr name_;
};

class Mtl : public MtlBase {
 public:
  Mtl() = default;
  ~Mtl() override;
  SClass_ID SuperClassID() override;

  virtual int NumSubMtls();
  virtual Mtl* GetSubMtl(int i);
  virtual void SetSubMtl(int i, Mtl* m);
  virtual CStr GetSubMtlSlotName(int i);  // empty unless the class names its slots
  // A multi-material chooses one of its sub-materials per face by the face's material id.
  virtual BOOL IsMultiMtl();
};
