#pragma once
// Render elements: extra images of a render (a pass per element) that the host fills alongside the frame. Each has
// a name, shown in the host's element list and used for its output file.

#include "host/sdk/Effect.h"

class IRenderElement : public SpecialFX {
 public:
  ~IRenderElement() override;
  SClass_ID SuperClassID() override;
  virtual void SetElementName(const char* name) { elementName_ = name; }
  virtual const char* ElementName() { return elementName_; }
  virtual void SetEnabled(BOOL on) { SetActive(on); }
  virtual BOOL IsEnabled() { return Active(0); }

 private:
  CStr elementName_;
};

// The base of render elements that the host's own renderer fills.
class MaxRenderElement : public IRenderElement {
 public:
  ~MaxRenderElement() override;
};
