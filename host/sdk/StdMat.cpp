/*
 * Implements the standard Blinn material on top of one parameter block. A function-local
 * descriptor declares every parameter with its default and range, the constructor builds the block
 * unless the material is loading, and the setters write into the block. Update copies the block's
 * values at a given time into a clamped cache that carries a validity interval. Shade,
 * Requirements and the Get accessors read only that cache, plus maps fetched live from the block.
 * A new block, a reference message, Reset or Load empties the interval, so the next Update rereads
 * everything.
 */
#include "host/sdk/StdMat.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IllumParams.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/Texmap.h"

namespace {

// Upper end of the specular level range. Both the descriptor's Range and Update's clamp use it, so
// the two cannot drift apart.
constexpr float kMaxSpecularLevel = 9.99f;

class StdMatClassDesc : public ClassDesc2 {
 public:
  StdMatClassDesc();
  int IsPublic() override { return 1; }
  // Uses nothrow new, so an allocation failure hands the host a null pointer instead of throwing.
  void* Create(BOOL loading) override { return new (std::nothrow) StdMat(loading); }
  const char* ClassName() override { return "Standard"; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return STD_MAT_CLASS_ID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "StdMat"; }

 private:
  // Describes block kParamsBlock with P_AUTO_CONSTRUCT at reference kParamsRef. That lets
  // MakeAutoParamBlocks create the block and attach it through SetReference.
  ParamBlockDesc2 params_;
};

StdMatClassDesc::StdMatClassDesc()
    : params_(StdMat::kParamsBlock, "parameters", 0, this, P_AUTO_CONSTRUCT, StdMat::kParamsRef) {
  const Color grey(0.5f, 0.5f, 0.5f);
  params_.AddParam(StdMat::kAmbient, "ambient", TYPE_RGBA, P_ANIMATABLE, 0).Default(grey);
  params_.AddParam(StdMat::kDiffuse, "diffuse", TYPE_RGBA, P_ANIMATABLE, 0).Default(grey);
  params_.AddParam(StdMat::kSpecular, "specular", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
  params_.AddParam(StdMat::kSpecularLevel, "specularLevel", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(0.0f)
      .Range(0.0f, kMaxSpecularLevel);
  params_.AddParam(StdMat::kGlossiness, "glossiness", TYPE_PCNT_FRAC, P_ANIMATABLE, 0).Default(0.1f).Range(0.0f, 1.0f);
  params_.AddParam(StdMat::kOpacity, "opacity", TYPE_PCNT_FRAC, P_ANIMATABLE, 0).Default(1.0f).Range(0.0f, 1.0f);
  params_.AddParam(StdMat::kSelfIllumAmount, "selfIllumAmount", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(0.0f)
      .Range(0.0f, 1.0f);
  params_.AddParam(StdMat::kSelfIllumColor, "selfIllumColor", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color());
  params_.AddParam(StdMat::kSelfIllumColorOn, "selfIllumColorOn", TYPE_BOOL, 0, 0).Default(false);
  params_.AddParam(StdMat::kAdLock, "adLock", TYPE_BOOL, 0, 0).Default(true);
  // Map parameters get no default, so a slot stays empty until SetSubTexmap stores a map.
  params_.AddParam(StdMat::kDiffuseMap, "diffuseMap", TYPE_TEXMAP, 0, 0);
  params_.AddParam(StdMat::kDiffuseMapOn, "diffuseMapOn", TYPE_BOOL, 0, 0).Default(true);
  params_.AddParam(StdMat::kDiffuseMapAmount, "diffuseMapAmount", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(1.0f)
      .Range(0.0f, 1.0f);
  params_.AddParam(StdMat::kOpacityMap, "opacityMap", TYPE_TEXMAP, 0, 0);
  params_.AddParam(StdMat::kOpacityMapOn, "opacityMapOn", TYPE_BOOL, 0, 0).Default(true);
  params_.AddParam(StdMat::kOpacityMapAmount, "opacityMapAmount", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(1.0f)
      .Range(0.0f, 1.0f);
  params_.AddParam(StdMat::kTwoSided, "twoSided", TYPE_BOOL, 0, 0).Default(false);
}

// A function-local static is built on first use, so the descriptor exists before any StdMat or
// DefaultCache touches it, whatever the static initialisation order.
StdMatClassDesc& Desc() {
  static StdMatClassDesc desc;
  return desc;
}

Color Clamp01(Color c) {
  c.ClampMinMax();
  return c;
}

float Clamp01(float v) {
  // The NaN test comes first because std::clamp compares with less-than, and NaN fails both tests,
  // so NaN would come back unchanged.
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// Indexed by map slot, so the entry order must follow kDiffuseMapSlot (0) then kOpacityMapSlot
// (1).
constexpr ParamID kMapParam[StdMat::kNumMapSlots] = {StdMat::kDiffuseMap, StdMat::kOpacityMap};
constexpr ParamID kMapOnParam[StdMat::kNumMapSlots] = {StdMat::kDiffuseMapOn, StdMat::kOpacityMapOn};

}  // namespace

ClassDesc2* GetStdMatDesc() {
  return &Desc();
}

StdMat* NewDefaultStdMat() {
  return new StdMat;
}

// Reads the defaults straight from the descriptor, so the cache starts with exactly what a new
// block holds. Colours come from def.p, fractions from def.f and bools from def.i. The interval is
// left as declared in Cache (empty), so the first Update still reads the block.
StdMat::Cache StdMat::DefaultCache() {
  ParamBlockDesc2* d = Desc().GetParamBlockDescByID(kParamsBlock);
  auto color = [d](ParamID id) {
    const Point3 p = d->GetParamDef(id)->def.p;
    return Color(p.x, p.y, p.z);
  };
  auto number = [d](ParamID id) { return d->GetParamDef(id)->def.f; };
  auto flag = [d](ParamID id) { return d->GetParamDef(id)->def.i != 0; };
  Cache c;
  c.ambient = color(kAmbient);
  c.diffuse = color(kDiffuse);
  c.specular = color(kSpecular);
  c.selfIllumColor = color(kSelfIllumColor);
  c.specularLevel = number(kSpecularLevel);
  c.glossiness = number(kGlossiness);
  c.opacity = number(kOpacity);
  c.selfIllumAmount = number(kSelfIllumAmount);
  c.selfIllumColorOn = flag(kSelfIllumColorOn);
  c.adLock = flag(kAdLock);
  c.diffuseMapOn = flag(kDiffuseMapOn);
  c.diffuseMapAmount = number(kDiffuseMapAmount);
  c.opacityMapOn = flag(kOpacityMapOn);
  c.opacityMapAmount = number(kOpacityMapAmount);
  c.twoSided = flag(kTwoSided);
  return c;
}

// Starting the cache at the defaults lets Shade work before any Update. When loading, no block is
// made here; the host attaches one later through SetReference.
StdMat::StdMat(BOOL loading) : cache_(DefaultCache()) {
  if (!loading) Desc().MakeAutoParamBlocks(this);
}

StdMat::~StdMat() = default;

Class_ID StdMat::ClassID() {
  return STD_MAT_CLASS_ID;
}
void StdMat::GetClassName(CStr& s) {
  s = "Standard";
}

// ---- setters ----

void StdMat::SetAmbient(const Color& c, TimeValue t) {
  // Without a block this does nothing. The cache is not touched, so Shade sees the new value only
  // once Update rebuilds the cache.
  if (pblock_) pblock_->SetValue(kAmbient, t, c);
}
void StdMat::SetDiffuse(const Color& c, TimeValue t) {
  if (pblock_) pblock_->SetValue(kDiffuse, t, c);
}
void StdMat::SetSpecular(const Color& c, TimeValue t) {
  if (pblock_) pblock_->SetValue(kSpecular, t, c);
}
void StdMat::SetSpecularLevel(float v, TimeValue t) {
  if (pblock_) pblock_->SetValue(kSpecularLevel, t, v);
}
void StdMat::SetGlossiness(float v, TimeValue t) {
  if (pblock_) pblock_->SetValue(kGlossiness, t, v);
}
void StdMat::SetOpacity(float v, TimeValue t) {
  if (pblock_) pblock_->SetValue(kOpacity, t, v);
}
void StdMat::SetSelfIllum(float v, TimeValue t) {
  if (pblock_) pblock_->SetValue(kSelfIllumAmount, t, v);
}
void StdMat::SetSelfIllumColor(const Color& c, TimeValue t) {
  if (pblock_) pblock_->SetValue(kSelfIllumColor, t, c);
}
void StdMat::SetSelfIllumColorOn(BOOL on) {
  // Bools are stored as 0 or 1 at time 0, since these parameters are not animatable.
  if (pblock_) pblock_->SetValue(kSelfIllumColorOn, 0, on ? 1 : 0);
}
void StdMat::SetAmbDiffLock(BOOL on) {
  if (pblock_) pblock_->SetValue(kAdLock, 0, on ? 1 : 0);
}
void StdMat::SetTwoSided(BOOL on) {
  if (pblock_) pblock_->SetValue(kTwoSided, 0, on ? 1 : 0);
}

// ---- rendering ----

Texmap* StdMat::ActiveMap(int slot) {
  // The on flag comes from the cache, so switching a map on takes effect after the next Update.
  // The map itself is read from the block on every call.
  if (slot < 0 || slot >= kNumMapSlots || !pblock_) return nullptr;
  const bool on = slot == kDiffuseMapSlot ? cache_.diffuseMapOn : cache_.opacityMapOn;
  return on ? pblock_->GetTexmap(kMapParam[slot]) : nullptr;
}

void StdMat::Update(TimeValue t, Interval& valid) {
  // The cache is rebuilt only when t falls outside its interval; otherwise the earlier values and
  // interval stand.
  if (pblock_ && !cache_.valid.InInterval(t)) {
    // Starting from the defaults means any value the block does not deliver keeps its default
    // instead of a stale one.
    Cache c = DefaultCache();
    c.valid = FOREVER;
    Interval& iv = c.valid;
    int flag = 0;
    // Each GetValue narrows iv to the span over which its value holds, so the final interval is
    // the intersection over all parameters.
    pblock_->GetValue(kAmbient, t, c.ambient, iv);
    pblock_->GetValue(kDiffuse, t, c.diffuse, iv);
    pblock_->GetValue(kSpecular, t, c.specular, iv);
    pblock_->GetValue(kSelfIllumColor, t, c.selfIllumColor, iv);
    pblock_->GetValue(kSpecularLevel, t, c.specularLevel, iv);
    pblock_->GetValue(kGlossiness, t, c.glossiness, iv);
    pblock_->GetValue(kOpacity, t, c.opacity, iv);
    pblock_->GetValue(kSelfIllumAmount, t, c.selfIllumAmount, iv);
    pblock_->GetValue(kDiffuseMapAmount, t, c.diffuseMapAmount, iv);
    pblock_->GetValue(kOpacityMapAmount, t, c.opacityMapAmount, iv);
    // The shared int is applied only when GetValue succeeds, so a failed read cannot pass on the
    // previous flag's value.
    if (pblock_->GetValue(kSelfIllumColorOn, t, flag, iv)) c.selfIllumColorOn = flag != 0;
    if (pblock_->GetValue(kAdLock, t, flag, iv)) c.adLock = flag != 0;
    if (pblock_->GetValue(kDiffuseMapOn, t, flag, iv)) c.diffuseMapOn = flag != 0;
    if (pblock_->GetValue(kOpacityMapOn, t, flag, iv)) c.opacityMapOn = flag != 0;
    if (pblock_->GetValue(kTwoSided, t, flag, iv)) c.twoSided = flag != 0;
    // Keyed values may overshoot between keys, and scripts do not clamp: shading sees sound values only.
    c.ambient = Clamp01(c.ambient);
    c.diffuse = Clamp01(c.diffuse);
    c.specular = Clamp01(c.specular);
    c.selfIllumColor = Clamp01(c.selfIllumColor);
    // The specular level gets its own range of 0..9.99 rather than 0..1, and NaN becomes 0 as in
    // Clamp01.
    c.specularLevel = std::isnan(c.specularLevel) ? 0.0f : std::clamp(c.specularLevel, 0.0f, kMaxSpecularLevel);
    c.glossiness = Clamp01(c.glossiness);
    c.opacity = Clamp01(c.opacity);
    c.selfIllumAmount = Clamp01(c.selfIllumAmount);
    c.diffuseMapAmount = Clamp01(c.diffuseMapAmount);
    c.opacityMapAmount = Clamp01(c.opacityMapAmount);
    // The whole cache is replaced in one assignment, only after every value has been read and
    // clamped.
    cache_ = c;
  }
  // Maps are updated every time: they keep their own validity, and a map replaced or deleted since the last
  // Update must not be missed.
  // Without a block (a damaged file) the defaults hold for ever.
  Interval iv = pblock_ ? cache_.valid : FOREVER;
  for (int slot = 0; slot < kNumMapSlots; ++slot) {
    if (Texmap* m = ActiveMap(slot)) m->Update(t, iv);
  }
  // The caller's interval shrinks to the cache's interval and every active map's interval, even on
  // calls that skipped the rebuild.
  valid &= iv;
}

void StdMat::Reset() {
  // The descriptor sets the block back to its defaults. Invalidate then makes the next Update
  // reread them.
  Desc().Reset(this);
  Invalidate();
}

ULONG StdMat::Requirements(int) {
  // The map counts only with a positive amount. For example, opacity 1 with an active map at
  // amount 0 asks for no transparency.
  const bool mapped = cache_.opacityMapAmount > 0.0f && ActiveMap(kOpacityMapSlot);
  ULONG req = cache_.opacity < 1.0f || mapped ? MTLREQ_TRANSP : 0;
  if (cache_.twoSided) req |= MTLREQ_2SIDE;
  return req;
}

void StdMat::Shade(ShadeContext& sc) {
  const Cache& k = cache_;
  Texmap* opacityMap = sc.doMaps ? ActiveMap(kOpacityMapSlot) : nullptr;
  float opacity = k.opacity;
  if (opacityMap) {
    const float a = k.opacityMapAmount;
    // Linear mix of base and map opacity. For example, opacity 0.8, amount 0.5 and map value 0.2
    // give 0.8 x 0.5 + 0.2 x 0.5 = 0.5.
    opacity = Clamp01(opacity * (1.0f - a) + opacityMap->EvalMono(sc) * a);
  }
  // Built before the shadow branch, so shadow rays and camera rays report the same transparency.
  const Color transparency(1.0f - opacity, 1.0f - opacity, 1.0f - opacity);
  if (sc.mode == SCMODE_SHADOW) {
    sc.out.t = transparency;
    return;
  }

  Color kd = k.diffuse;
  if (Texmap* diffuseMap = sc.doMaps ? ActiveMap(kDiffuseMapSlot) : nullptr) {
    const AColor m = diffuseMap->EvalColor(sc);
    const float a = k.diffuseMapAmount;
    // Premultiplied overlay. With a=1, map rgb (0.4,0.2,0.2), map alpha 0.5 and grey 0.5 diffuse,
    // kd becomes (0.4,0.2,0.2) + 0.25 = (0.65,0.45,0.45).
    kd = Color(m) * a + kd * (1.0f - m.a * a);
  }
  // Under adLock, ambient takes the mapped diffuse, not just the base colour.
  const Color ka = k.adLock ? kd : k.ambient;

  Point3 n = sc.Normal();
  const Point3 toEye = -sc.V();
  // Specular exponent 2^(10 x glossiness): glossiness 0 gives 1, the default 0.1 gives 2, and 1
  // gives 1024.
  const float shininess = std::exp2(10.0f * k.glossiness);
  Color ambientLight = sc.ambientLight;
  Color diffuseLight;
  Color specularLight;
  for (int i = 0; i < sc.nLights; ++i) {
    LightDesc* light = sc.Light(i);
    if (!light) continue;
    Color col;
    Point3 l;
    float nl = 0.0f;
    float dc = 0.0f;
    // Lights that return false do not reach the point and add nothing.
    if (!light->Illuminate(sc, n, col, l, nl, dc)) continue;
    // Ambient-only lights add regardless of N.L, so they are handled before the back-facing test.
    if (light->ambientOnly) {
      ambientLight += col;
      continue;
    }
    // Lights behind the surface add neither diffuse nor specular light.
    if (nl <= 0.0f) continue;
    if (light->affectDiffuse) diffuseLight += col * dc;
    // A specular level of 0 skips the highlight computation entirely.
    if (light->affectSpecular && k.specularLevel > 0.0f) {
      const float nh = DotProd(n, Normalize(l + toEye));
      // For example, N.H 0.9, exponent 2 and level 1 add 0.81 times the light colour.
      if (nh > 0.0f) specularLight += col * (k.specularLevel * std::pow(nh, shininess));
    }
  }

  // Collects the parts of the illumination so render elements can read them after the final colour
  // is set.
  IllumParams ip;
  ip.pMtl = this;
  ip.finalOpac = opacity;
  ip.ambIllumOut = ka * ambientLight;
  ip.diffIllumOut = kd * diffuseLight;
  ip.diffIllumIntens = diffuseLight.Intens();
  ip.specIllumOut = k.specular * specularLight;
  Color lit = ip.ambIllumOut + ip.diffIllumOut;
  // A self-illumination colour is added on top of the lit colour. An amount s instead blends: with
  // s 0.25 the result is lit x 0.75 + diffuse x 0.25.
  if (k.selfIllumColorOn) {
    ip.selfIllumOut = k.selfIllumColor;
  } else {
    ip.selfIllumOut = kd * k.selfIllumAmount;
    lit *= 1.0f - k.selfIllumAmount;
  }
  const Color c = lit + ip.selfIllumOut + ip.specIllumOut;

  // Premultiplied output, matching the transparency of 1 - opacity.
  sc.out.c = c * opacity;
  sc.out.t = transparency;
  // A gbufID of 0 leaves the context's effects channel as it was.
  if (gbufID != 0) sc.SetGBufferID(static_cast<int>(gbufID));

  ip.finalC = sc.out.c;
  ip.finalT = sc.out.t;
  // The smallest of the three counts keeps j inside the context's element list, the output's
  // element slots and the fixed maximum.
  const int nElements = std::min({sc.NumRenderElements(), sc.out.nElements, N_MAX_RENDER_ELEMENTS});
  for (int j = 0; j < nElements; ++j) {
    IRenderElement* element = sc.GetRenderElement(j);
    if (element && element->IsEnabled()) element->PostIllum(sc, ip, j);
  }
}

// ---- answers from the cache ----

Color StdMat::GetAmbient(int, BOOL) {
  // Answers come from the cache as of the last Update. Under adLock, ambient returns the unmapped
  // diffuse colour.
  return cache_.adLock ? cache_.diffuse : cache_.ambient;
}
Color StdMat::GetDiffuse(int, BOOL) {
  return cache_.diffuse;
}
Color StdMat::GetSpecular(int, BOOL) {
  return cache_.specular;
}
float StdMat::GetShininess(int, BOOL) {
  return cache_.glossiness;
}
float StdMat::GetShinStr(int, BOOL) {
  return cache_.specularLevel;
}
float StdMat::GetXParency(int, BOOL) {
  return 1.0f - cache_.opacity;
}
float StdMat::GetSelfIllum(int, BOOL) {
  return cache_.selfIllumAmount;
}
BOOL StdMat::GetSelfIllumColorOn(int, BOOL) {
  return cache_.selfIllumColorOn ? TRUE : FALSE;
}
Color StdMat::GetSelfIllumColor(int, BOOL) {
  return cache_.selfIllumColor;
}

// ---- maps ----

int StdMat::NumSubTexmaps() {
  return kNumMapSlots;
}

// Unlike ActiveMap, this returns the slot's map whether or not it is switched on.
Texmap* StdMat::GetSubTexmap(int i) {
  return i >= 0 && i < kNumMapSlots && pblock_ ? pblock_->GetTexmap(kMapParam[i]) : nullptr;
}

void StdMat::SetSubTexmap(int i, Texmap* m) {
  if (i >= 0 && i < kNumMapSlots && pblock_) pblock_->SetValue(kMapParam[i], 0, m);
}

int StdMat::SubTexmapOn(int i) {
  // Reads the on flag from the block rather than the cache, so it reflects edits before any
  // Update.
  return i >= 0 && i < kNumMapSlots && pblock_ && pblock_->GetInt(kMapOnParam[i]) != 0 ? 1 : 0;
}

// ---- references ----

int StdMat::NumRefs() {
  return 1;
}
RefTargetHandle StdMat::GetReference(int i) {
  return i == kParamsRef ? pblock_ : nullptr;
}

void StdMat::SetReference(int i, RefTargetHandle target) {
  if (i != kParamsRef) return;
  // A damaged scene may put anything here: only a block of this class's descriptor counts as one.
  auto* block = dynamic_cast<IParamBlock2*>(target);
  // Any other target, or a block built from another descriptor, is stored as null, so setters and
  // map accessors do nothing.
  pblock_ = block && block->GetDesc() == Desc().GetParamBlockDescByID(kParamsBlock) ? block : nullptr;
  // Empties the cache so the next Update reads the new block.
  Invalidate();
}

int StdMat::NumSubs() {
  return 1;
}
Animatable* StdMat::SubAnim(int i) {
  return i == 0 ? pblock_ : nullptr;
}
CStr StdMat::SubAnimName(int i) {
  return i == 0 ? CStr("Parameters") : CStr();
}
int StdMat::NumParamBlocks() {
  return 1;
}
IParamBlock2* StdMat::GetParamBlock(int i) {
  return i == 0 ? pblock_ : nullptr;
}
IParamBlock2* StdMat::GetParamBlockByID(BlockID id) {
  return id == kParamsBlock ? pblock_ : nullptr;
}

RefResult StdMat::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) {
  // Every message is answered with REF_SUCCEED. Only changes and deletions empty the cache.
  if (message == REFMSG_CHANGE || message == REFMSG_TARGET_DELETED) Invalidate();
  return REF_SUCCEED;
}

RefTargetHandle StdMat::Clone(RemapDir& remap) {
  // Built as if loading, so no fresh block is made. The remapped block arrives through
  // ReplaceReference and passes SetReference's descriptor check.
  auto* copy = new StdMat(TRUE);
  copy->SetName(GetName());
  copy->gbufID = gbufID;
  copy->ReplaceReference(kParamsRef, remap.CloneRef(pblock_));
  BaseClone(this, copy, remap);
  return copy;
}

IOResult StdMat::Load(ILoad* iload) {
  // Emptied before the base load, because the block and its values come back through the reference
  // rather than this call.
  Invalidate();
  return MtlBase::Load(iload);
}
