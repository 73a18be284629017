#pragma once
// A scene light as one view's shading sees it: its state at the frame time with its position and direction in the
// camera space the view shades in. The frame makes one per light that is on and owns it; a view through another
// camera makes its own.
//
// Illuminate follows LightDesc's contract: TRUE whenever the light reaches the point (an omni, directional or
// ambient light reaches every point, a spot light every point inside its falloff cone), also with n.l <= 0 and
// in full shadow; the colour is colour x intensity x the spot's cone fade x the visibility, with the unit
// direction to the light, n.l and max(n.l, 0). An ambient-only light gives its colour with l = n, n.l = 1 and
// coefficient 1, and casts no shadows.
//
// Shadows, while the context's `shadow` is set and the light casts them: rays from the point to the light through
// the frame's ray scene, which sees every instance (also those hidden from the camera); a face of a one-sided
// material stands in the way only where the light sees its front (RayScene). An occluder whose
// material requires transparency (MTLREQ_TRANSP) is shaded in shadow mode (SCMODE_SHADOW, shadows off) and
// its out.t filters the light; any other occluder blocks it. A ray passes at most kMaxShadowLayers transparent
// occluders; one more blocks it. An omni or spot light with a shadowRadius above 0 is a disc of that radius
// facing the point: kShadowSamples rays to points spread over it (turned by an angle hashed from the point, so
// every run and thread count gives the same picture) average into partial visibility.
//
// Every light also offers IIlluminationComponents (ILLUMINATION_COMPONENTS_INTERFACE_ID) through GetInterface:
// the same answer split into its parts, with shadowedDirect / unshadowedDirect the visibility.
//
// Illuminate may run on any number of shading threads at once: it reads the frame only.

#include "host/sdk/LightDesc.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Object.h"

class INode;
class RenderFrame;

class RenderLight : public LightDesc, public IIlluminationComponents {
 public:
  static constexpr int kShadowSamples = 4;
  static constexpr int kMaxShadowLayers = 8;

  // lightToCam: the light node's transform followed by the world-to-camera transform of the space the light is
  // placed in. frame: whose ray scene shadow rays are cast in (null: no shadows). camToFrame: from that space to
  // the frame's camera space, where the ray scene lies; null when they are the same space.
  RenderLight(const LightState& state, const Matrix3& lightToCam, INode* node, const RenderFrame* frame = nullptr,
              const Matrix3* camToFrame = nullptr);
  ~RenderLight() override;

  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL, float& diffuseCoef) override;
  bool Illuminate(ShadeContext& sc, Point3& n, IlluminateComponents& result) override;
  BaseInterface* GetInterface(Interface_ID id) override;
  // The light's position in camera space (a directional light's node position).
  Point3 LightPosition() override { return position_; }

  const LightState& State() const { return state_; }
  INode* Node() const { return node_; }
  // The unit direction the light shines in, camera space (its node's -Z axis).
  Point3 Direction() const { return direction_; }

  // What of the light reaches the point p (the light's camera space) past the frame's geometry: white when
  // nothing is in the way, black when something opaque is, the product of the filters of transparent occluders
  // otherwise (averaged over the light's body).
  Color Visibility(const Point3& p) const;

 private:
  // The colour arriving through one ray from pFrame along the unit dir, up to distance tmax (frame space).
  Color Trace(const Point3& pFrame, const Point3& dir, float tmax) const;

  LightState state_;
  Color color_;  // colour times intensity
  Point3 position_;
  Point3 direction_;
  INode* node_;
  const RenderFrame* frame_;
  bool sameSpace_;
  Matrix3 camToFrame_;
  Point3 positionFrame_;
  Point3 directionFrame_;
  float cosHotspot_ = 1.0f;  // cosines of the half cone angles
  float cosFalloff_ = 0.0f;
  float halfHotspot_ = 0.0f;
  float halfFalloff_ = 0.0f;
};
