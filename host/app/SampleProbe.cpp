/*
 * Shades a single sample apart from any render. It casts the view's camera ray through a screen
 * point and intersects it with the frame's ray scene. It then runs the chosen material on a
 * context whose lights are wrapped, so each Illuminate call, plain or through the components
 * interface, is appended to the record in call order. RecordingContext builds its wrappers when it
 * is made and they hold a reference to the calls vector, so that vector must outlive the context;
 * ShadeOneSample keeps both alive for the one Shade call.
 */
#include "host/app/SampleProbe.h"

#include <cmath>
#include <memory>

#include "host/app/SampleContext.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/Mtl.h"

namespace {

// Stands in for one of the context's lights: answers as it does and writes down every question.
class RecordingLight : public LightDesc, public IIlluminationComponents {
 public:
  // The inner light's flags are copied so a material that reads them sees the same values through
  // the wrapper.
  RecordingLight(LightDesc* inner, int index, std::vector<LightCall>& calls)
      : inner_(inner), index_(index), calls_(calls) {
    affectDiffuse = inner->affectDiffuse;
    affectSpecular = inner->affectSpecular;
    ambientOnly = inner->ambientOnly;
    extra = inner->extra;
  }

  BOOL Illuminate(ShadeContext& sc, Point3& n, Color& color, Point3& l, float& dotNL, float& diffuseCoef) override {
    LightCall call;
    call.light = index_;
    call.n = n;
    // The inner light answers through the same references, so the recorded n is the normal before
    // the call, while color, l, dotNL and diffuseCoef are what the light wrote back.
    const BOOL reached = inner_->Illuminate(sc, n, color, l, dotNL, diffuseCoef);
    call.reached = reached != FALSE;
    // Plain Illuminate gives no separate unshadowed colour, so both fields get the one colour.
    call.color = call.unshadowed = color;
    call.l = l;
    call.dotNL = dotNL;
    call.diffuseCoef = diffuseCoef;
    calls_.push_back(call);
    return reached;
  }

  bool Illuminate(ShadeContext& sc, Point3& n, IlluminateComponents& r) override {
    auto* components =
        static_cast<IIlluminationComponents*>(inner_->GetInterface(ILLUMINATION_COMPONENTS_INTERFACE_ID));
    LightCall call;
    call.light = index_;
    call.components = true;
    call.n = n;
    // When the inner light does not publish the interface, reached is false and the recorded
    // values are whatever r already held.
    call.reached = components && components->Illuminate(sc, n, r);
    call.color = r.shadowedDirect;
    call.unshadowed = r.unshadowedDirect;
    call.l = r.L;
    call.dotNL = r.NL;
    call.diffuseCoef = r.dc;
    calls_.push_back(call);
    return call.reached;
  }

  BaseInterface* GetInterface(Interface_ID id) override {
    BaseInterface* own = inner_->GetInterface(id);
    // The wrapper hands out itself only when the inner light has the components interface, so
    // those calls come through the override above and are recorded; every other interface goes
    // straight to the inner light.
    if (own && id == ILLUMINATION_COMPONENTS_INTERFACE_ID) return static_cast<IIlluminationComponents*>(this);
    return own;
  }
  Point3 LightPosition() override { return inner_->LightPosition(); }

 private:
  LightDesc* inner_;
  int index_;
  std::vector<LightCall>& calls_;
};

class RecordingContext : public SampleContext {
 public:
  RecordingContext(const SampleView& sv, std::vector<LightCall>& calls) : SampleContext(sv) {
    for (int i = 0; i < nLights; ++i) {
      LightDesc* light = SampleContext::Light(i);
      // A null light stays null at its index, so recorded indices match the base context's
      // Light(i).
      lights_.push_back(light ? std::make_unique<RecordingLight>(light, i, calls) : nullptr);
    }
  }
  LightDesc* Light(int n) override {
    return n >= 0 && n < static_cast<int>(lights_.size()) ? lights_[static_cast<std::size_t>(n)].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<RecordingLight>> lights_;
};

}  // namespace

bool ShadeOneSample(const RenderFrame& frame, const RenderView& view, const Point2& pScreen,
                    const SampleOverrides& overrides, SampleRecord& record) {
  // Cleared first, so a miss leaves nothing from an earlier sample in the record.
  record = SampleRecord();
  const SampleView sv(frame, view);
  Point3 org, dir, dirView;
  float tnear = 0.0f, tfar = 0.0f;
  sv.CameraRay(pScreen, org, dir, tnear, tfar, dirView);
  record.hit = frame.Rays().Intersect(org, dir, tnear, tfar, sv.filter);
  if (!record.hit.Hit()) return false;
  RecordingContext sc(sv, record.lightCalls);
  // floor, not truncation: a screen x of -0.5 lands in pixel -1, not 0.
  const IPoint2 pixel(static_cast<int>(std::floor(pScreen.x)), static_cast<int>(std::floor(pScreen.y)));
  sc.Setup(record.hit, dirView, pScreen, pixel);
  // -1 leaves the shadow flag as Setup set it from the frame.
  if (overrides.shadow >= 0) sc.shadow = overrides.shadow ? TRUE : FALSE;
  const RenderInstance* inst = frame.Instance(record.hit.instance);
  // The override comes first, then the instance's material, then the frame's default.
  Mtl* mtl = overrides.mtl ? overrides.mtl : inst->mtl ? inst->mtl : frame.DefaultMtl();
  mtl->Shade(sc);
  record.out = sc.out;
  record.p = sc.P();
  record.normal = sc.Normal();
  return true;
}
