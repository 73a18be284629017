#include "host/app/RenderLight.h"

#include "host/sdk/ShadeContext.h"

RenderLight::RenderLight(const LightState& state, const Matrix3& lightToCam, INode* node)
    : state_(state),
      color_(state.color * state.intensity),
      position_(lightToCam.GetTrans()),
      direction_(Normalize(-lightToCam.VectorTransform(Point3(0.0f, 0.0f, 1.0f)))),
      node_(node) {
  affectDiffuse = state.affectDiffuse ? TRUE : FALSE;
  affectSpecular = state.affectSpecular ? TRUE : FALSE;
  ambientOnly = state.type == LightState::kAmbient ? TRUE : FALSE;
}

RenderLight::~RenderLight() = default;

BOOL RenderLight::Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL, float& diffuseCoef) {
  color = color_;
  if (ambientOnly) {
    l = n;
    dotNL = diffuseCoef = 1.0f;
    return TRUE;
  }
  if (state_.type == LightState::kDirectional) {
    l = -direction_;
  } else {
    l = Normalize(position_ - sc.P());
    if (l == Point3()) l = n;  // the point is at the light: it is lit head-on
  }
  dotNL = DotProd(n, l);
  diffuseCoef = dotNL > 0.0f ? dotNL : 0.0f;
  return TRUE;
}
