/*
 * Declares the constant-colour map, its class id and its descriptor accessor; kColor is the
 * colour's parameter id in the map's block.
 */
#pragma once
// ConstantMap: one colour everywhere (opaque). Scripting: "color".

#include "host/sdk/HostTexmap.h"

constexpr Class_ID CONSTANT_MAP_CLASS_ID(0x434F4E53, 0x00000001);

class ConstantMap : public HostTexmap {
 public:
  enum : ParamID { kColor = 0 };

  ConstantMap();
  ~ConstantMap() override;

  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;

 protected:
  void ReadParams(TimeValue t, Interval& valid) override;

 private:
  Color color_;
};

ClassDesc2* GetConstantMapDesc();
