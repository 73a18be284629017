#pragma once
// Render elements: extra images of a render (a pass per element) that the host fills alongside the frame. Each has
// a name, shown in the host's element list and used for its output file.
//
// Before a frame the host gives every enabled element a bitmap of the frame's size (SetRenderBitmap) and takes it
// back (null) after the element's image is written; the element does not own it. Elements that keep the bitmap
// in a parameter of their own override both calls.

#include "host/sdk/Effect.h"

class Bitmap;
class IllumParams;
class ShadeContext;

class IRenderElement : public SpecialFX {
 public:
  ~IRenderElement() override;
  SClass_ID SuperClassID() override;
  virtual void SetElementName(const char* name) { elementName_ = name; }
  virtual const char* ElementName() { return elementName_; }
  virtual void SetEnabled(BOOL on) { SetActive(on); }
  virtual BOOL IsEnabled() { return Active(0); }
  virtual void SetRenderBitmap(Bitmap* bitmap) { bitmap_ = bitmap; }
  virtual Bitmap* GetRenderBitmap() { return bitmap_; }

  // Called by a material after it lit a sample, with the parts of its illumination in ip and its result in
  // ip.finalC / ip.finalT; the element may write its value for the sample into sc.out.elementVals[slot] (slot is
  // the element's index in the frame's list, always below sc.out.nElements). A material that computes element
  // values of its own writes them after this call, so its values win. Nothing by default.
  virtual void PostIllum(ShadeContext& sc, IllumParams& ip, int slot);

 private:
  CStr elementName_;
  Bitmap* bitmap_ = nullptr;
};

// The base of render elements that the host's own renderer fills.
class MaxRenderElement : public IRenderElement {
 public:
  ~MaxRenderElement() override;
};
