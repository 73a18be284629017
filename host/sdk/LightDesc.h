#pragma once
// A light as the shading of one sample sees it: the renderer prepares one per scene light and frame (positions in
// camera space); materials ask it how it lights a point.

#include "host/sdk/ClassId.h"
#include "host/sdk/Color.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

class ShadeContext;

class LightDesc {
 public:
  LightDesc() = default;
  virtual ~LightDesc();

  BOOL affectDiffuse = TRUE;
  BOOL affectSpecular = TRUE;
  BOOL ambientOnly = FALSE;  // lights every point evenly, from no direction
  DWORD extra = 0;

  // How the light reaches the point sc.P() with normal n: its colour there (attenuation and, when sc.shadow is
  // set, shadows included), the unit direction l from the point to the light, n.l and the diffuse coefficient
  // max(n.l, 0). TRUE whenever the light reaches the point, also with n.l <= 0 or in full shadow (black colour);
  // FALSE outside its range or cone. An ambient-only light gives its colour with n.l = 1 and coefficient 1.
  virtual BOOL Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL, float& diffuseCoef);
  virtual Point3 LightPosition() { return Point3(0.0f, 0.0f, 0.0f); }
  virtual BaseInterface* GetInterface(Interface_ID id);
  // A light-specific command with up to three arguments; 0 for a command the light does not know (all by default).
  virtual INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0);
  // Called when whoever made the light is done with it; lights the renderer owns ignore it.
  virtual void DeleteThis() {}
};

// The light's contribution split into its parts, for materials that weigh shadows themselves.
struct IlluminateComponents {
  Point3 L;                  // unit direction from the point to the light
  float NL = 0.0f;
  float dc = 0.0f;           // diffuse coefficient
  float attenuation = 1.0f;  // distance and cone falloff
  Color rawColor;            // colour times intensity
  Color unshadowedDirect;    // the light's colour at the point without shadows, attenuation included
  Color shadowedDirect;      // the same with shadows: shadowedDirect / unshadowedDirect is the visibility
};

inline constexpr Interface_ID ILLUMINATION_COMPONENTS_INTERFACE_ID(0xDAE00001, 0);

// Offered by lights (through LightDesc::GetInterface) that can report their components.
class IIlluminationComponents : public BaseInterface {
 public:
  ~IIlluminationComponents() override;
  Interface_ID GetID() override { return ILLUMINATION_COMPONENTS_INTERFACE_ID; }
  virtual bool Illuminate(ShadeContext& sc, Point3& n, IlluminateComponents& result) = 0;
};
