#pragma once
// Reshading: a renderer that can shade a sample again later (after a light changed, say) keeps a fragment per
// sample. Before the first shading a material or shader that needs more than the fragment's geometry stores its
// own values into it (PreShade); when the sample is shaded again it reads them back in the same order
// (PostShade), advancing the caller's channel index past what it reads.

#include <vector>

#include "host/sdk/Color.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Point.h"

class IllumParams;
class ShadeContext;

// The values kept for one sample: numbered channels, each holding one colour, unit vector or number.
class IReshadeFragment {
 public:
  IReshadeFragment() = default;
  virtual ~IReshadeFragment();

  virtual int NChannels() { return static_cast<int>(channels_.size()); }
  // Drops every channel from n on (n clamped to 0..NChannels()).
  virtual void SetNChannels(int n);

  // Each Add appends one channel; each Get reads channel i, giving black / the zero vector / 0 outside the list.
  virtual void AddColorChannel(const Color& c);
  virtual void AddUnitVecChannel(const Point3& v);
  virtual void AddFloatChannel(float f);
  virtual Color GetColorChannel(int i);
  virtual Point3 GetUnitVecChannel(int i);
  virtual float GetFloatChannel(int i);

 private:
  std::vector<Point3> channels_;  // a colour as (r, g, b), a number in x
};

inline constexpr Interface_ID IRESHADING_INTERFACE_ID(0x6B520001, 0x00000001);

// Offered by materials and shaders that take part in reshading (through GetInterface, or as a base class).
class IReshading : public BaseInterface {
 public:
  enum ReshadeRequirements { RR_None = 0, RR_NeedPreshade = 1, RR_NeedReshade = 2 };

  ~IReshading() override;
  Interface_ID GetID() override { return IRESHADING_INTERFACE_ID; }

  virtual ReshadeRequirements GetReshadeRequirements() { return RR_None; }
  // Stores what the object needs again into the fragment.
  virtual void PreShade(ShadeContext& sc, IReshadeFragment* fragment);
  // Reads it back, starting at channel nextTexIndex, and leaves nextTexIndex after the last channel read.
  virtual void PostShade(ShadeContext& sc, IReshadeFragment* fragment, int& nextTexIndex, IllumParams* ip = nullptr);
};
