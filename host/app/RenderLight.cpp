/*
 * Lights one shading point with one light of a render and finds how much of that light gets
 * through the frame's ray scene. A RenderLight takes the light's state and its light-to-camera
 * transform. When a camera-to-frame transform is given, it also keeps the position and direction
 * in the ray scene's space; otherwise camera space is that space. Illuminate gives the light
 * direction, the cosine, the spot attenuation and the colour before and after shadowing. Shadowing
 * goes through Visibility, which traces one ray or a disc of rays, and Trace, which passes
 * transparent occluders by shading them in shadow mode.
 */
#include "host/app/RenderLight.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "host/app/RenderFrame.h"
#include "host/app/SampleContext.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/ShadeContext.h"

namespace {

// Shadow rays start this far (relative to the size of the point's coordinates, at least 1) from the point, so that
// the surface being lit does not shadow itself through rounding.
constexpr float kShadowBias = 1e-4f;
constexpr float kFar = 1.0e30f;

// The bias grows with the largest coordinate: a point at (2000, 5, 0) gets 1e-4 * 2000 = 0.2,
// while any point within 1 of the origin on every axis gets 1e-4.
float Bias(const Point3& p) {
  return kShadowBias * std::max({1.0f, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

// A well-mixed 32-bit hash of the point's bits.
std::uint32_t HashPoint(const Point3& p) {
  // Gives each point its own turn of the soft-shadow disc, so that neighbouring points do not all
  // sample the same fixed pattern.
  std::uint32_t h = 0x9E3779B9u;
  for (float f : {p.x, p.y, p.z}) {
    h ^= std::bit_cast<std::uint32_t>(f) + 0x7F4A7C15u + (h << 6) + (h >> 2);
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
  }
  return h;
}

// A material giving more than full transmission cannot brighten the light, and a negative one
// cannot flip it.
Color Clamp01(const Color& c) {
  return Color(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f));
}

}  // namespace

RenderLight::RenderLight(const LightState& state, const Matrix3& lightToCam, INode* node, const RenderFrame* frame,
                         const Matrix3* camToFrame)
    : state_(state),
      color_(state.color * state.intensity),
      position_(lightToCam.GetTrans()),
      direction_(Normalize(-lightToCam.VectorTransform(Point3(0.0f, 0.0f, 1.0f)))),
      node_(node),
      frame_(frame),
      sameSpace_(camToFrame == nullptr),
      camToFrame_(camToFrame ? *camToFrame : Matrix3()) {
  affectDiffuse = state.affectDiffuse ? TRUE : FALSE;
  affectSpecular = state.affectSpecular ? TRUE : FALSE;
  ambientOnly = state.type == LightState::kAmbient ? TRUE : FALSE;
  positionFrame_ = sameSpace_ ? position_ : camToFrame_.PointTransform(position_);
  directionFrame_ = sameSpace_ ? direction_ : Normalize(camToFrame_.VectorTransform(direction_));
  // The stored angles are halves of the cone's full angles. A falloff of pi/2 gives cosFalloff =
  // cos(pi/4) ≈ 0.707, so points more than 45 degrees off the axis are unlit. The hotspot is
  // capped at the falloff.
  if (state.type == LightState::kSpot) {
    halfFalloff_ = 0.5f * state.falloff;
    halfHotspot_ = std::min(0.5f * state.hotspot, halfFalloff_);
    cosFalloff_ = std::cos(halfFalloff_);
    cosHotspot_ = std::cos(halfHotspot_);
  }
}

RenderLight::~RenderLight() = default;

BaseInterface* RenderLight::GetInterface(Interface_ID id) {
  if (id == ILLUMINATION_COMPONENTS_INTERFACE_ID) return static_cast<IIlluminationComponents*>(this);
  return LightDesc::GetInterface(id);
}

// Wraps the component form; the colour it returns is the shadowed direct light.
BOOL RenderLight::Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL,
                             float& diffuseCoef) {
  IlluminateComponents r;
  const bool reached = Illuminate(sc, n, r);
  color = r.shadowedDirect;
  l = r.L;
  dotNL = r.NL;
  diffuseCoef = r.dc;
  return reached ? TRUE : FALSE;
}

bool RenderLight::Illuminate(ShadeContext& sc, Point3& n, IlluminateComponents& r) {
  r = IlluminateComponents();
  r.rawColor = color_;
  // An ambient-only light has no direction: the normal stands in for L, with full cosine and no
  // shadow.
  if (ambientOnly) {
    r.L = n;
    r.NL = r.dc = 1.0f;
    r.unshadowedDirect = r.shadowedDirect = color_;
    return true;
  }
  const Point3 p = sc.P();
  if (state_.type == LightState::kDirectional) {
    r.L = -direction_;
  } else {
    r.L = Normalize(position_ - p);
    if (r.L == Point3()) r.L = n;  // the point is at the light: it is lit head-on
  }
  r.NL = DotProd(n, r.L);
  r.dc = r.NL > 0.0f ? r.NL : 0.0f;
  // Between the hotspot and the falloff, the attenuation is a smoothstep of the angle: halfway
  // between them, s = 0.5 gives 0.5. Inside the hotspot, the attenuation keeps the value
  // IlluminateComponents starts with.
  if (state_.type == LightState::kSpot && !(position_ == p)) {
    const float cosAngle = DotProd(-r.L, direction_);
    if (cosAngle <= cosFalloff_) {
      r.attenuation = 0.0f;
      return false;  // outside the cone: the light does not reach the point
    }
    if (cosAngle < cosHotspot_) {
      const float angle = std::acos(std::clamp(cosAngle, -1.0f, 1.0f));
      const float s = std::clamp((halfFalloff_ - angle) / (halfFalloff_ - halfHotspot_), 0.0f, 1.0f);
      r.attenuation = s * s * (3.0f - 2.0f * s);
    }
  }
  r.unshadowedDirect = color_ * r.attenuation;
  r.shadowedDirect = r.unshadowedDirect;
  // Trace shades occluders with shadow set to FALSE, so that shading does not cast shadow rays of
  // its own.
  if (sc.shadow && state_.castShadows && frame_) {
    // The renderer's own samples start their shadow rays off the flat faces; any other context at its point.
    const auto* sample = dynamic_cast<const SampleContext*>(&sc);
    r.shadowedDirect = r.unshadowedDirect * Visibility(sample ? sample->ShadowOrigin() : p);
  }
  return true;
}

Color RenderLight::Visibility(const Point3& p) const {
  if (!frame_ || ambientOnly) return Color(1.0f, 1.0f, 1.0f);
  // A point at the light's position counts as fully lit.
  const Point3 pf = sameSpace_ ? p : camToFrame_.PointTransform(p);
  if (state_.type == LightState::kDirectional) return Trace(pf, -directionFrame_, kFar);
  const Point3 toLight = positionFrame_ - pf;
  const float dist = Length(toLight);
  if (!(dist > 0.0f)) return Color(1.0f, 1.0f, 1.0f);
  if (!(state_.shadowRadius > 0.0f)) return Trace(pf, toLight / dist, dist);

  // A disc facing the point: samples at radii sqrt((k + 1/2) / n) of its radius, a golden angle apart.
  const Point3 w = toLight / dist;
  Point3 u = Normalize(CrossProd(w, std::fabs(w.x) < 0.9f ? Point3(1.0f, 0.0f, 0.0f) : Point3(0.0f, 1.0f, 0.0f)));
  const Point3 v = CrossProd(w, u);
  // The hash, scaled by 2 pi / 2^32, gives a turn in [0, 2 pi).
  const float turn = static_cast<float>(HashPoint(pf)) * (2.0f * std::numbers::pi_v<float> / 4294967296.0f);
  constexpr float kGoldenAngle = 2.39996323f;
  Color sum;
  for (int k = 0; k < kShadowSamples; ++k) {
    // Square-root radii give each sample an equal share of the disc's area. With 4 samples, the
    // radii are about 0.35, 0.61, 0.79 and 0.94 of the shadow radius.
    const float radius = state_.shadowRadius * std::sqrt((static_cast<float>(k) + 0.5f) / kShadowSamples);
    const float angle = turn + kGoldenAngle * static_cast<float>(k);
    const Point3 target = positionFrame_ + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
    const Point3 d = target - pf;
    const float len = Length(d);
    sum += len > 0.0f ? Trace(pf, d / len, len) : Color(1.0f, 1.0f, 1.0f);
  }
  return sum * (1.0f / static_cast<float>(kShadowSamples));
}

Color RenderLight::Trace(const Point3& pFrame, const Point3& dir, float tmax) const {
  static const RayFilter kShadowFilter{{}, false, {}, true};
  const float bias = Bias(pFrame);
  float tnear = bias;
  // The far end is pulled in relative to the distance, so that a surface at the light itself does
  // not count as an occluder.
  const float tfar = tmax < kFar ? tmax * (1.0f - kShadowBias) : kFar;
  Color through(1.0f, 1.0f, 1.0f);
  // Walks the occluders nearest first. An opaque face returns black. A transparent one multiplies
  // in the colour its material transmits, and the ray starts again just past the hit. Once
  // kMaxShadowLayers layers have been shaded, any further hit gives black.
  for (int layer = 0; layer <= kMaxShadowLayers; ++layer) {
    const RayHit hit = frame_->Rays().Intersect(pFrame, dir, tnear, tfar, kShadowFilter);
    if (!hit.Hit()) return through;
    if (layer == kMaxShadowLayers) break;
    const RenderInstance* inst = frame_->Instance(hit.instance);
    Mtl* mtl = inst->mtl ? inst->mtl : frame_->DefaultMtl();
    const int mtlNum = inst->mesh->getFace(hit.face).matID;
    if (!(mtl->Requirements(mtlNum) & MTLREQ_TRANSP)) return Color();
    SampleContext sc(frame_->ShadowView());
    sc.SetupSecondary(hit, dir);
    sc.mode = SCMODE_SHADOW;
    sc.shadow = FALSE;
    mtl->Shade(sc);
    through *= Clamp01(sc.out.t);
    if (through.r <= 0.0f && through.g <= 0.0f && through.b <= 0.0f) return Color();
    tnear = hit.t + Bias(pFrame + dir * hit.t);
  }
  return Color();  // more transparent occluders than a ray passes
}
