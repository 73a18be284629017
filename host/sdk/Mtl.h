#pragma once
// Materials and maps: MtlBase is what both share (a name); Mtl is a material, Texmap a texture map. Shading
// and sub-object access grow here as the renderer needs them.

#include "host/sdk/Reference.h"

class MtlBase : public ReferenceTarget {
 public:
  MtlBase() = default;
  ~MtlBase() override;

  virtual CStr& GetName() { return name_; }
  virtual void SetName(const char* name) { name_ = name; }

 private:
  CStr name_;
};

class Mtl : public MtlBase {
 public:
  Mtl() = default;
  ~Mtl() override;
  SClass_ID SuperClassID() override;
};
