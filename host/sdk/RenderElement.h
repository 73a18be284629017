#pragma once
// Render elements: extra images of a render (a pass per element) that the host fills alongside the frame. Each has
// a name, shown in the host's element list and used for its output file.
//
// Before a frame the host gives every enabled element a bitmap of the frame's size (SetRenderBitmap) and takes it
// back (null) after the element's image is written; the element does not own it. Elements that keep the bitmap
// in a parameter of their own override both calls. When the host writes the element's image at 8 bits a channel,
// the bitmap keeps its pixels at 8 bits while the frame is shaded (Bitmap::AllocateAtEightBits): reading it gives
// what the file will carry, and drawing into it widens it to 16 bits first.
//
// An element whose image nothing reads or draws into once the frame is shaded says so (UsesBitmapAfterShading
// false). When the host writes element images to files itself, it gives such an element no bitmap: its pixels go
// to its file as the shading finishes their rows, so its image is never held whole.

#include "host/sdk/Effect.h"
#include "host/sdk/ParamType.h"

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
  // Whether the host's antialiasing filter applies to the element's image (the host's renderer filters every
  // image alike; the switch is kept for the element's users).
  virtual void SetFilterEnabled(BOOL on) { filterOn_ = on; }
  virtual BOOL IsFilterEnabled() { return filterOn_; }
  virtual void SetRenderBitmap(Bitmap* bitmap) { bitmap_ = bitmap; }
  virtual Bitmap* GetRenderBitmap() { return bitmap_; }
  // Whether the element, or anything else, reads or draws into its bitmap after the frame is shaded (at frame end,
  // in a render effect). Yes unless the element knows better.
  virtual bool UsesBitmapAfterShading() { return true; }

  // Called by a material after it lit a sample, with the parts of its illumination in ip and its result in
  // ip.finalC / ip.finalT; the element may write its value for the sample into sc.out.elementVals[slot] (slot is
  // the element's index in the frame's list, always below sc.out.nElements). A material that computes element
  // values of its own writes them after this call, so its values win. Nothing by default.
  virtual void PostIllum(ShadeContext& sc, IllumParams& ip, int slot);

 private:
  CStr elementName_;
  BOOL filterOn_ = TRUE;
  Bitmap* bitmap_ = nullptr;
};

// The base of render elements that the host's own renderer fills.
class MaxRenderElement : public IRenderElement {
 public:
  ~MaxRenderElement() override;
};

// A render element whose parameter block (reference 0) starts with the host's element layout: parameter 0 the
// enable switch (boolean), 1 the filter switch (boolean), 2 the name (string), 3 the bitmap (here held as its file
// name, so the bitmap the host gives for a frame stays with the element base). The accessors read and write those
// parameters, so the host, scripts and scene files see one value; without a block they fall back to the base's
// own state.
class BaseRenderElement : public MaxRenderElement {
 public:
  enum : ParamID { kEnableParam = 0, kFilterParam = 1, kNameParam = 2, kBitmapParam = 3 };

  ~BaseRenderElement() override;
  void SetElementName(const char* name) override;
  const char* ElementName() override;
  void SetEnabled(BOOL on) override;
  BOOL IsEnabled() override;
  BOOL Active(TimeValue t) override;
  void SetFilterEnabled(BOOL on) override;
  BOOL IsFilterEnabled() override;
};
