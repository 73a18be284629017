#pragma once
// Kvo3LightDesc: a scene light seen through a scale factor. The toon material shades its basic material under
// weakened lights by handing it a shade context whose lights are these (Kvo3MtlSC): every colour the wrapped
// light gives is multiplied by the factor, through its plain Illuminate and through its component interface
// alike, so that no light escapes the scaling.
//
// A wrapper lives for one sample on the rendering thread's stack and owns nothing: the wrapped light belongs to
// the renderer and outlives it.

#include "host/sdk/LightDesc.h"

class Kvo3LightDesc : public LightDesc {
 public:
  // Affects diffuse and specular, not ambient-only, no wrapped light, factor 1. Inline: a sample makes and drops
  // a few of them on its stack.
  Kvo3LightDesc() {
    affectDiffuse = TRUE;
    affectSpecular = TRUE;
    ambientOnly = FALSE;
  }
  Kvo3LightDesc(const Kvo3LightDesc&) = delete;
  Kvo3LightDesc& operator=(const Kvo3LightDesc&) = delete;
  ~Kvo3LightDesc() override = default;

  // Wraps light (may be null) with factor scale, taking over its affectDiffuse, affectSpecular, ambientOnly and
  // extra.
  void Wrap(LightDesc* light, float scale);
  LightDesc* Wrapped() const { return light_; }
  float Scale() const { return scale_; }

  // The wrapped light's answer scaled: the colour is multiplied by the factor also when the light answers FALSE.
  // Without a wrapped light: FALSE with a black colour.
  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL, float& diffuseCoef) override;
  // The wrapped light's position; the origin without one.
  Point3 LightPosition() override;
  // The wrapped light's interfaces. Its component interface comes back wrapped, so that its colours are scaled
  // too. None without a wrapped light.
  BaseInterface* GetInterface(Interface_ID id) override;
  // The wrapped light's answer; 0 without one.
  INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) override;
  // Forgets the wrapped light without passing the call on: the wrapper does not own it, and the renderer's
  // light must survive whoever deletes what it takes for its own light description.
  void DeleteThis() override;

 private:
  // The wrapped light's component interface with scaled colours.
  class ScaledComponents : public IIlluminationComponents {
   public:
    explicit ScaledComponents(Kvo3LightDesc& owner) : owner_(owner) {}
    ~ScaledComponents() override = default;
    bool Illuminate(ShadeContext& sc, Point3& n, IlluminateComponents& result) override;

   private:
    Kvo3LightDesc& owner_;
  };

  IIlluminationComponents* WrappedComponents() const;

  LightDesc* light_ = nullptr;
  float scale_ = 1.0f;
  ScaledComponents components_{*this};
};
