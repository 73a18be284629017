#pragma once
// "ColorElement": the host's simplest render element, an image of the colour that each pixel's first surface
// shaded itself (before anything behind it shows through or the atmosphere lies over it), with its opacity as
// alpha. Materials that tell elements about their illumination (PostIllum) fill it; others leave it transparent.
// Parameters: elementName (default "Color", the output file's suffix) and enabled (default true).

#include <string>

#include "host/app/BlockObject.h"
#include "host/app/ClassDirectory.h"
#include "host/sdk/RenderElement.h"

class SceneElement : public BlockObject<IRenderElement> {
 public:
  enum : ParamID { kElementName = 0, kEnabled = 1 };

  SceneElement(HostObjectDesc* desc, BOOL loading);
  ~SceneElement() override;

  CStr GetName() override { return name_.c_str(); }
  void SetElementName(const char* name) override;
  const char* ElementName() override { return name_.c_str(); }
  void SetEnabled(BOOL on) override;
  // Read from what the block last said: shading threads ask it for every sample.
  BOOL IsEnabled() override { return enabled_ ? TRUE : FALSE; }
  BOOL Active(TimeValue) override { return IsEnabled(); }
  void PostIllum(ShadeContext& sc, IllumParams& ip, int slot) override;
  // Its image is whole once shaded.
  bool UsesBitmapAfterShading() override { return false; }

  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  void ReadBlock();

  std::string name_ = "Color";
  bool enabled_ = true;
};

void RegisterElementClasses(ClassDirectory& directory);
