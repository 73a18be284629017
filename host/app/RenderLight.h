#pragma once
// A scene light as one frame's shading sees it: its state at the frame time with its position and direction in
// the frame's camera space. The renderer makes one per light that is on, for the frame, and owns it.
//
// Illuminate follows LightDesc's contract: TRUE whenever the light reaches the point (an omni or directional
// light reaches every point, also with n.l <= 0), with the colour times the intensity, the unit direction to the
// light, n.l and max(n.l, 0). An ambient light gives its colour with n.l = 1 and coefficient 1.

#include "host/sdk/LightDesc.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Object.h"

class INode;

class RenderLight : public LightDesc {
 public:
  // lightToCam: the light node's transform followed by the frame's world-to-camera transform.
  RenderLight(const LightState& state, const Matrix3& lightToCam, INode* node);
  ~RenderLight() override;

  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL, float& diffuseCoef) override;
  // The light's position in camera space (a directional light's node position).
  Point3 LightPosition() override { return position_; }

  const LightState& State() const { return state_; }
  INode* Node() const { return node_; }
  // The unit direction the light shines in, camera space (its node's -Z axis).
  Point3 Direction() const { return direction_; }

 private:
  LightState state_;
  Color color_;  // colour times intensity
  Point3 position_;
  Point3 direction_;
  INode* node_;
};
