#pragma once
// Render elements: extra images of a render (a pass per element) that the host fills alongside the frame. Each has
// a name, shown in the host's element list and used for its output file.
//
// Before a frame the host gives every enabled element a bitmap of the frame's size (SetRenderBitmap) and takes it
// back (null) after the element's image is written; the element does not own it. Elements that keep the bitmap
// in a parameter of their own override both calls.

#include "host/sdk/Effect.h"

class Bitmap;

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

 private:
  CStr elementName_;
  Bitmap* bitmap_ = nullptr;
};

// The base of render elements that the host's own renderer fills.
class MaxRenderElement : public IRenderElement {
 public:
  ~MaxRenderElement() override;
};
