#include "material/Kvo3MtlShader.h"

#include <algorithm>
#include <cmath>

#include "core/ui/ZqPolygonCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IllumParams.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/ShadeContext.h"
#include "material/Kvo3MtlExCache.h"

constinit LibStatic<Kvo3MtlShaderClassDesc> theKvo3MtlShaderDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlShaderBlockDescs[1];

void ConstructKvo3MtlShaderStatics() {
  theKvo3MtlShaderDesc.Construct("Kvo3MtlShaderClassDesc");
  ParamBlockDesc2& b = theKvo3MtlShaderBlockDescs[0].Construct(
      "Kvo3MtlShader block shaderParameters", Kvo3MtlShader::kShaderParametersBlock, "shaderParameters", 0,
      theKvo3MtlShaderDesc.get(), P_AUTO_CONSTRUCT, 0);
  // No rollout: the names have no string entries. Percentages are stored as fractions.
  b.AddParam(Kvo3MtlShader::kAmbient, "ambient", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(0.0f, 0.0f, 0.0f));
  b.AddParam(Kvo3MtlShader::kDiffuse, "diffuse", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
  b.AddParam(Kvo3MtlShader::kSpecular, "specular", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1.0f, 1.0f, 1.0f));
  b.AddParam(Kvo3MtlShader::kSelfIllumColor, "selfIllumColor", TYPE_RGBA, P_ANIMATABLE, 0)
      .Default(Color(0.0f, 0.0f, 0.0f));
  b.AddParam(Kvo3MtlShader::kDiffuseLevel, "diffuseLevel", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(1.0f)
      .Range(0.0f, 4.0f);
  b.AddParam(Kvo3MtlShader::kSpecularLevel, "specularLevel", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(0.0f)
      .Range(0.0f, 9.99f);
  b.AddParam(Kvo3MtlShader::kSelfIllumAmount, "selfIllumAmount", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(0.0f)
      .Range(0.0f, 1.0f);
  b.AddParam(Kvo3MtlShader::kGlossiness, "glossiness", TYPE_PCNT_FRAC, P_ANIMATABLE, 0).Default(0.0f).Range(0.0f, 1.0f);
  b.AddParam(Kvo3MtlShader::kAnisotropy, "anisotropy", TYPE_PCNT_FRAC, P_ANIMATABLE, 0).Default(0.0f).Range(0.0f, 1.0f);
  b.AddParam(Kvo3MtlShader::kOrientation, "orientation", TYPE_PCNT_FRAC, P_ANIMATABLE, 0)
      .Default(0.0f)
      .Range(-999.99f, 999.99f);
  b.AddParam(Kvo3MtlShader::kUnused, "unused", TYPE_INT, 0, 0).Default(0).Range(0, 16);
  b.AddParam(Kvo3MtlShader::kAdTextureLock, "adTextureLock", TYPE_BOOL, 0, 0).Default(true);
  b.AddParam(Kvo3MtlShader::kAdLock, "adLock", TYPE_BOOL, 0, 0).Default(true);
  b.AddParam(Kvo3MtlShader::kDsLock, "dsLock", TYPE_BOOL, 0, 0).Default(false);
  b.AddParam(Kvo3MtlShader::kUseSelfIllumColor, "useSelfIllumColor", TYPE_BOOL, 0, 0).Default(true);
}

namespace {

constexpr float kThird = 0.33333334f;
constexpr float kDegToRad = 0.017453292f;
// Peak scale of the lobe; with the final halving a head-on lobe is 1.3262912.
constexpr float kLobeScale = 2.6525824f;
constexpr double kLobeScaleD = 2.6525824442305765;
constexpr float kSoftenLevel = 0.1f;

struct ChannelInfo {
  const char* internalName;
  int kind;
};
constexpr ChannelInfo kChannels[Kvo3MtlShader::kNumChannels] = {
    {"ambientMap", CLR_CHANNEL},       {"diffuseMap", CLR_CHANNEL},        {"specularMap", CLR_CHANNEL},
    {"diffuseLevelMap", MONO_CHANNEL}, {"specularLevelMap", MONO_CHANNEL}, {"glossinessMap", MONO_CHANNEL},
    {"anisotropyMap", MONO_CHANNEL},   {"orientationMap", MONO_CHANNEL},   {"selfIllumMap", CLR_CHANNEL},
    {"opacityMap", MONO_CHANNEL},      {"filterMap", CLR_CHANNEL},
};

// Standard map id to channel; bump and the ids after it have no channel.
int gStdIDToChannel[NTEXMAPS] = {
    Kvo3MtlShader::kChAmbient,
    Kvo3MtlShader::kChDiffuse,
    Kvo3MtlShader::kChSpecular,
    Kvo3MtlShader::kChGlossiness,
    Kvo3MtlShader::kChSpecularLevel,
    Kvo3MtlShader::kChSelfIllum,
    Kvo3MtlShader::kChOpacity,
    Kvo3MtlShader::kChFilter,
    -1,
    -1,
    -1,
    -1,
};

Color Clamped(Color c) {
  c.ClampMinMax();
  return c;
}

float Clamp(float v, float lo, float hi) {
  // A value that is not a number takes the low end, as a clamped colour channel does.
  return v >= lo ? (v <= hi ? v : hi) : lo;
}

// The S-curve of the diffraction: 0 at 0, 1/2 at 1/2, 1 at 1, flat at both ends.
float SCurve(float x) {
  return (0.375f - (x - 0.5f) * (x - 1.5f) * (x + 0.5f)) * 1.3333334f;
}

// The shader's Update runs on the user-interface thread; a nested call on that thread (a change message that
// leads back into an update) returns at once. Per thread, so that updates on different threads never skip
// each other. Initial-exec: the flag lives in the static TLS block the loader keeps for modules opened later, so it
// costs no dynamic TLS block; the address sanitizer of our toolchain misreads such blocks (by where malloc puts
// them) and then crashes its leak check at exit.
[[gnu::tls_model("initial-exec")]] thread_local bool tUpdating = false;

}  // namespace

Kvo3MtlShaderToon Kvo3MtlShaderToon::FromMaterial(float diffraction, float diffractionRange, float squash,
                                                  float sharpness, const Kvo3MtlExCache& ex) {
  Kvo3MtlShaderToon toon;
  toon.diffraction = 1.0f - (1.0f - diffraction) * (1.0f - diffraction);
  toon.diffractionRange = diffractionRange;
  toon.designAmount = ex.hiDesignEnable ? ex.hiDesignAmount : 0.0f;
  toon.designAngle = ex.hiDesignAngle;
  toon.sharpness = sharpness;
  toon.squash = 1.0f - (1.0f - squash) * (1.0f - squash);
  toon.designShape = ex.polygon;
  return toon;
}

Kvo3MtlShader::Kvo3MtlShader() {
  theHold.Suspend();
  theKvo3MtlShaderDesc->MakeAutoParamBlocks(this);
  theHold.Resume();
}

Kvo3MtlShader::~Kvo3MtlShader() = default;

IParamBlock2* Kvo3MtlShader::Block() {
  return GetParamBlock(0);
}

BaseInterface* Kvo3MtlShader::GetInterface(Interface_ID id) {
  if (id == IRESHADING_INTERFACE_ID) return static_cast<IReshading*>(this);
  return Kvo3ClassBase::GetInterface(id);
}

RefResult Kvo3MtlShader::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) {
  if (message == REFMSG_CHANGE) validity_.SetEmpty();
  return REF_SUCCEED;
}

template <class T>
void Kvo3MtlShader::WriteBlock(ParamID id, TimeValue t, const T& v) {
  IParamBlock2* pb = Block();
  if (!pb) return;
  theHold.Suspend();
  pb->SetValue(id, t, v);
  theHold.Resume();
}

// ---- update ----

void Kvo3MtlShader::Update(TimeValue t, Interval& valid) {
  if (tUpdating) return;
  tUpdating = true;
  if (!validity_.InInterval(t)) {
    IParamBlock2* pb = Block();
    if (pb) {
      ReadCache(t, pb);
    } else {
      validity_ = FOREVER;  // nothing to read: the cache stays as the setters left it
    }
  }
  valid &= validity_;
  tUpdating = false;
}

void Kvo3MtlShader::ReadCache(TimeValue t, IParamBlock2* pb) {
  Interval iv = FOREVER;
  // The locks first: they decide how the colours are read.
  pb->GetValue(kDsLock, t, cache_.dsLock, iv);
  pb->GetValue(kAdLock, t, cache_.adLock, iv);
  pb->GetValue(kAdTextureLock, t, cache_.adTextureLock, iv);
  pb->GetValue(kUseSelfIllumColor, t, cache_.useSelfIllumColor, iv);

  Color diffuse;
  pb->GetValue(kDiffuse, t, diffuse, iv);
  cache_.diffuse = Clamped(diffuse);

  // A locked colour follows the diffuse colour in the block too, so that what the block shows is what shades.
  // It is compared with the value it would get, so that an out-of-range diffuse colour is written only once.
  auto readLocked = [&](ParamID id, int locked, Color& cached) {
    Color c;
    pb->GetValue(id, t, c, iv);
    if (locked && c != cache_.diffuse) {
      WriteBlock(id, t, cache_.diffuse);
      cached = cache_.diffuse;
    } else {
      cached = Clamped(c);
    }
  };
  readLocked(kAmbient, cache_.adLock, cache_.ambient);
  readLocked(kSpecular, cache_.dsLock, cache_.specular);

  float v = 0.0f;
  pb->GetValue(kGlossiness, t, v, iv);
  cache_.glossiness = Clamp(v, 0.0001f, 1.0f);
  pb->GetValue(kAnisotropy, t, v, iv);
  cache_.anisotropy = Clamp(v, 0.0f, 1.0f);
  pb->GetValue(kOrientation, t, v, iv);
  cache_.orientation = Clamp(v, -999.99f, 999.99f);
  pb->GetValue(kSpecularLevel, t, v, iv);
  cache_.specularLevel = Clamp(v, 0.0f, 9.99f);
  pb->GetValue(kDiffuseLevel, t, v, iv);
  cache_.diffuseLevel = Clamp(v, 0.0f, 4.0f);
  pb->GetValue(kSelfIllumAmount, t, v, iv);
  cache_.selfIllumAmount = Clamp(v, 0.0f, 1.0f);
  Color selfIllum;
  pb->GetValue(kSelfIllumColor, t, selfIllum, iv);
  cache_.selfIllumColor = Clamped(selfIllum);

  // The lock writes above sent change messages that emptied validity_; the cache now matches the block.
  validity_ = iv;
}

void Kvo3MtlShader::SetReference(int i, RefTargetHandle target) {
  if (GetReference(i) != target) validity_.SetEmpty();
  Kvo3ClassBase::SetReference(i, target);
}

void Kvo3MtlShader::Reset() {
  if (!Block()) theKvo3MtlShaderDesc->MakeAutoParamBlocks(this);
  SetAmbientClr(Color(0.1f, 0.1f, 0.1f), 0);
  SetDiffuseClr(Color(0.5f, 0.5f, 0.5f), 0);
  SetSpecularClr(Color(0.9f, 0.9f, 0.9f), 0);
  SetSelfIllumClr(Color(0.0f, 0.0f, 0.0f), 0);
  SetSelfIllum(0.0f, 0);
  SetGlossiness(0.25f, 0);
  cache_.anisotropy = 0.5f;
  if (IParamBlock2* pb = Block()) pb->SetValue(kAnisotropy, 0, 0.5f);
  cache_.orientation = 0.0f;
  if (IParamBlock2* pb = Block()) pb->SetValue(kOrientation, 0, 0.0f);
  SetSpecularLevel(0.05f, 0);
  cache_.diffuseLevel = 1.0f;
  if (IParamBlock2* pb = Block()) pb->SetValue(kDiffuseLevel, 0, 1.0f);
  SetLockADTex(TRUE);
  SetLockAD(TRUE);
  SetLockDS(FALSE);
  SetSelfIllumClrOn(FALSE);
  validity_.SetEmpty();
}

void Kvo3MtlShader::SetUpFromMaterial(const Kvo3MtlShaderSetup& setup, TimeValue t, Interval& valid) {
  theHold.SuspendAll(TRUE, TRUE);
  IParamBlock2* pb = Block();
  // Written only when they change, so that a steady material sends no change messages on every update.
  auto set = [&](ParamID id, float v) {
    if (pb && pb->GetFloat(id, 0) != v) pb->SetValue(id, 0, v);
  };
  cache_.specularLevel = setup.specularLevel;
  set(kSpecularLevel, setup.specularLevel);
  cache_.glossiness = setup.glossiness;
  set(kGlossiness, setup.glossiness);
  set(kAnisotropy, setup.anisotropy);
  set(kOrientation, setup.orientation);
  toon_ = setup.toon;
  Update(t, valid);
  theHold.ResumeAll(TRUE, TRUE);
}

// ---- host answers ----

ULONG Kvo3MtlShader::GetRequirements(int) {
  return kRequirements;
}
ULONG Kvo3MtlShader::SupportStdParams() {
  return kStdParams;
}

void Kvo3MtlShader::GetIllumParams(ShadeContext&, IllumParams& ip) {
  auto mono = [](float v) { return Color(v, v, v); };
  ip.stdParams = kStdParams;
  ip.channels[kChAmbient] = cache_.adLock ? cache_.diffuse : cache_.ambient;
  ip.channels[kChDiffuse] = cache_.diffuse;
  ip.channels[kChSpecular] = cache_.dsLock ? cache_.diffuse : cache_.specular;
  ip.channels[kChDiffuseLevel] = mono(cache_.diffuseLevel);
  ip.channels[kChSpecularLevel] = mono(cache_.specularLevel);
  ip.channels[kChGlossiness] = mono(cache_.glossiness);
  ip.channels[kChAnisotropy] = mono(cache_.anisotropy);
  ip.channels[kChOrientation] = mono(cache_.orientation * kOrientationToChannel);
  ip.channels[kChSelfIllum] = cache_.useSelfIllumColor ? cache_.selfIllumColor : mono(cache_.selfIllumAmount);
}

void Kvo3MtlShader::Illum(ShadeContext&, IllumParams&) {}
void Kvo3MtlShader::CombineComponents(ShadeContext&, IllumParams&) {}

void Kvo3MtlShader::AffectReflection(ShadeContext&, IllumParams& ip, Color& rClr) {
  rClr *= ip.channels[kChSpecular];
}

int Kvo3MtlShader::NTexChannels() {
  return kNumChannels;
}
CStr Kvo3MtlShader::GetTexChannelName(int) {
  return CStr();
}
CStr Kvo3MtlShader::GetTexChannelInternalName(int i) {
  return CStr(i >= 0 && i < kNumChannels ? kChannels[i].internalName : "");
}
int Kvo3MtlShader::ChannelType(int i) {
  return i >= 0 && i < kNumChannels ? kChannels[i].kind : UNSUPPORTED_CHANNEL;
}
int Kvo3MtlShader::StdIDToChannel(int stdID) {
  return stdID >= 0 && stdID < NTEXMAPS ? gStdIDToChannel[stdID] : -1;
}
int* Kvo3MtlShader::StdIDToChannelTable() {
  return gStdIDToChannel;
}

float Kvo3MtlShader::EvalHiliteCurve(float) {
  return 0.0f;
}

float Kvo3MtlShader::EvalHiliteCurve2(float x, float y, int) {
  const float rho = std::sqrt(x * x + y * y);
  if (rho == 0.0f) return static_cast<float>(kLobeScaleD * cache_.specularLevel * 0.5);
  const Kvo3HighlightWidths w = HighlightWidths(cache_.glossiness, cache_.anisotropy);
  const float t = std::tan(rho * 1.57079632675f);
  const float ux = x / rho;
  const float uy = y / rho;
  const float h = uy * uy / (w.binormal * w.binormal) + ux * ux / (w.tangent * w.tangent);
  const double lobe = std::exp(-static_cast<double>(t) * t * h) * kLobeScaleD;
  return static_cast<float>(lobe) * cache_.specularLevel * 0.5f;
}

// ---- setters and getters ----

void Kvo3MtlShader::SetLockDS(BOOL lock) {
  cache_.dsLock = lock ? 1 : 0;
  if (IParamBlock2* pb = Block()) pb->SetValue(kDsLock, 0, cache_.dsLock);
}
BOOL Kvo3MtlShader::GetLockDS() {
  return cache_.dsLock;
}
void Kvo3MtlShader::SetLockAD(BOOL lock) {
  cache_.adLock = lock ? 1 : 0;
  if (IParamBlock2* pb = Block()) pb->SetValue(kAdLock, 0, cache_.adLock);
}
BOOL Kvo3MtlShader::GetLockAD() {
  return cache_.adLock;
}
void Kvo3MtlShader::SetLockADTex(BOOL lock) {
  cache_.adTextureLock = lock ? 1 : 0;
  if (IParamBlock2* pb = Block()) pb->SetValue(kAdTextureLock, 0, cache_.adTextureLock);
}
BOOL Kvo3MtlShader::GetLockADTex() {
  return cache_.adTextureLock;
}
void Kvo3MtlShader::SetSelfIllumClrOn(BOOL on) {
  cache_.useSelfIllumColor = on ? 1 : 0;
  if (IParamBlock2* pb = Block()) pb->SetValue(kUseSelfIllumColor, 0, cache_.useSelfIllumColor);
}
BOOL Kvo3MtlShader::IsSelfIllumClrOn() {
  return cache_.useSelfIllumColor;
}

void Kvo3MtlShader::SetAmbientClr(Color c, TimeValue t) {
  cache_.ambient = c;
  if (IParamBlock2* pb = Block()) pb->SetValue(kAmbient, t, c);
}
void Kvo3MtlShader::SetDiffuseClr(Color c, TimeValue t) {
  cache_.diffuse = c;
  if (IParamBlock2* pb = Block()) pb->SetValue(kDiffuse, t, c);
}
void Kvo3MtlShader::SetSpecularClr(Color c, TimeValue t) {
  cache_.specular = c;
  if (IParamBlock2* pb = Block()) pb->SetValue(kSpecular, t, c);
}
void Kvo3MtlShader::SetSelfIllumClr(Color c, TimeValue t) {
  cache_.selfIllumColor = c;
  if (IParamBlock2* pb = Block()) pb->SetValue(kSelfIllumColor, t, c);
}
void Kvo3MtlShader::SetSelfIllum(float v, TimeValue t) {
  cache_.selfIllumAmount = v;
  if (IParamBlock2* pb = Block()) pb->SetValue(kSelfIllumAmount, t, v);
}
void Kvo3MtlShader::SetGlossiness(float v, TimeValue t) {
  cache_.glossiness = v;
  if (IParamBlock2* pb = Block()) pb->SetValue(kGlossiness, t, v);
}
void Kvo3MtlShader::SetSpecularLevel(float v, TimeValue t) {
  cache_.specularLevel = v;
  if (IParamBlock2* pb = Block()) pb->SetValue(kSpecularLevel, t, v);
}
void Kvo3MtlShader::SetSoftenLevel(float, TimeValue) {}

Color Kvo3MtlShader::GetAmbientClr(int, BOOL) {
  return cache_.ambient;
}
Color Kvo3MtlShader::GetDiffuseClr(int, BOOL) {
  return cache_.diffuse;
}
Color Kvo3MtlShader::GetSpecularClr(int, BOOL) {
  return cache_.specular;
}
Color Kvo3MtlShader::GetSelfIllumClr(int, BOOL) {
  return cache_.selfIllumColor;
}
float Kvo3MtlShader::GetSelfIllum(int, BOOL) {
  return cache_.selfIllumAmount;
}
float Kvo3MtlShader::GetGlossiness(int, BOOL) {
  return cache_.glossiness;
}
float Kvo3MtlShader::GetSpecularLevel(int, BOOL) {
  return cache_.specularLevel;
}
float Kvo3MtlShader::GetSoftenLevel(int, BOOL) {
  return kSoftenLevel;
}

Color Kvo3MtlShader::GetAmbientClr(TimeValue t) {
  IParamBlock2* pb = Block();
  return pb ? pb->GetColor(kAmbient, t) : Color();
}
Color Kvo3MtlShader::GetDiffuseClr(TimeValue t) {
  IParamBlock2* pb = Block();
  return pb ? pb->GetColor(kDiffuse, t) : Color();
}
Color Kvo3MtlShader::GetSpecularClr(TimeValue t) {
  IParamBlock2* pb = Block();
  return pb ? pb->GetColor(kSpecular, t) : Color();
}
Color Kvo3MtlShader::GetSelfIllumClr(TimeValue t) {
  IParamBlock2* pb = Block();
  return pb ? pb->GetColor(kSelfIllumColor, t) : Color();
}
float Kvo3MtlShader::GetSelfIllum(TimeValue t) {
  IParamBlock2* pb = Block();
  return pb ? pb->GetFloat(kSelfIllumAmount, t) : 0.0f;
}
float Kvo3MtlShader::GetGlossiness(TimeValue t) {
  IParamBlock2* pb = Block();
  return pb ? pb->GetFloat(kGlossiness, t) : 0.0f;
}
float Kvo3MtlShader::GetSpecularLevel(TimeValue t) {
  IParamBlock2* pb = Block();
  return pb ? pb->GetFloat(kSpecularLevel, t) : 0.0f;
}
float Kvo3MtlShader::GetSoftenLevel(TimeValue) {
  return kSoftenLevel;
}

// ---- reshading ----

IReshading::ReshadeRequirements Kvo3MtlShader::GetReshadeRequirements() {
  return RR_NeedPreshade;
}

void Kvo3MtlShader::PreShade(ShadeContext& sc, IReshadeFragment* fragment) {
  if (fragment) fragment->AddUnitVecChannel(SurfaceTangent(sc));
}

void Kvo3MtlShader::PostShade(ShadeContext&, IReshadeFragment* fragment, int& nextTexIndex, IllumParams*) {
  // The tangent is recomputed when shading; the stored one is only stepped over.
  if (fragment) (void)fragment->GetUnitVecChannel(nextTexIndex++);
}

// ---- the toon illumination ----

Kvo3HighlightWidths Kvo3MtlShader::HighlightWidths(float gloss, float aniso) {
  const float a = (1.0f - gloss) * 0.485f;
  return {a + 0.015f, (1.0f - aniso) * a + 0.015f};
}

Point3 Kvo3MtlShader::SurfaceTangent(ShadeContext& sc) {
  // Below this length the projection has no direction worth the name (the normal lies along the axis).
  constexpr float kDegenerate = 1e-6f;
  const Point3 up(0.0f, 0.0f, 1.0f);
  Point3 v = sc.VectorFrom(Point3(0.01f, 0.0f, 1.0f), REF_OBJECT);
  v = Length(v) > 0.0f ? Normalize(v) : up;
  const Point3 n = sc.Normal();
  const Point3 t = v - n * DotProd(n, v);
  return Length(t) > kDegenerate ? Normalize(t) : up;
}

float Kvo3MtlShader::AnisotropicSpecular(float gloss, float aniso, float orient, const Point3& n, const Point3& v,
                                         Point3& l, const Point3& t, const float* nl) const {
  const Kvo3HighlightWidths w = HighlightWidths(gloss, aniso);
  Point3 h = Normalize(l - v);
  float nh = DotProd(n, h);

  // The squash bends the light toward the viewer where the highlight faces the camera obliquely.
  float k = 0.0f;
  if (toon_.squash != 0.0f) {
    const float nlNow = DotProd(n, l);
    const float facing = nh > 0.0f ? 1.0f - (1.0f - nh) * (1.0f - nh) : 0.0f;
    const float hz2 = h.z * h.z;
    const float hz4 = hz2 * hz2;
    const float hz10 = hz4 * hz4 * hz2;
    const float lit = nlNow > 0.0f ? 1.0f - (1.0f - nlNow) * (1.0f - nlNow) * (1.0f - nlNow) * (1.0f - nlNow) : 0.0f;
    k = facing * (1.0f - hz10) * lit * toon_.squash;
  }
  if (k > 0.0f) {
    l = Normalize(l * (1.0f - k) + (n + v) * k);
    h = Normalize(l - v);
    nh = DotProd(n, h);
  }
  if (!(nh > 0.0f)) return 0.0f;

  const float nv = std::max(-DotProd(n, v), 0.001f);
  const float nlUsed = nl ? *nl : DotProd(n, l);
  // A light at or behind the horizon takes the cap rather than an infinite or undefined gain.
  const float nlnv = nlUsed * nv;
  const float g = (nlnv > 0.0f ? std::min(1.0f / std::sqrt(nlnv), 3.0f) : 3.0f) * (1.0f - 0.75f * k);

  // The design polygon widens the lobe by its radius in the highlight's screen direction. The factor stays at
  // or above 0: a negative one would turn the lobe inside out and grow without bound away from its centre.
  float e = 1.0f;
  if (toon_.designAmount != 0.0f && toon_.designShape) {
    const Point3 p = CrossProd(h, n);
    const float angle = std::atan2(p.x, p.y) + toon_.designAngle;
    const float r = std::max(toon_.designShape->RadiusAtAngle(angle), 0.0001f);
    e = std::max(1.0f - (1.0f - 1.0f / r) * toon_.designAmount, 0.0f);
  }

  Point3 tr = t;
  const float degrees = orient * 180.0f;
  if (degrees != 0.0f) tr = RotateAboutAxis(t, n, degrees * kDegToRad);

  // A negative range pushes s up to 2, past the S-curve's flat top: the tangent then grows instead of shrinking
  // (by up to 18 at full diffraction), which narrows the lobe sharply where the surface faces the viewer. That is
  // finite, and the range's negative half exists for it.
  const float s = std::max(0.00001f, std::fabs(DotProd(n, v)) - toon_.diffractionRange);
  const float q = SCurve(SCurve(s));
  tr = tr * (q * toon_.diffraction + 1.0f - toon_.diffraction);

  const Point3 b = CrossProd(tr, n);
  const float u = DotProd(tr, h) / w.tangent;
  const float vv = DotProd(b, h) / w.binormal;
  const double lobe = std::exp(-2.0 * e * (static_cast<double>(u) * u + static_cast<double>(vv) * vv) /
                               (static_cast<double>(nh) + 1.0));
  return static_cast<float>(lobe) * g * kLobeScale * 0.5f;
}

void Kvo3MtlShader::IllumToon(ShadeContext& sc, IllumParams& ip, IllumToonResult& r) const {
  r.aaWidth = 0.0f;
  const float specLevel = ip.channels[kChSpecularLevel].r;
  const bool hasSpec = specLevel > 0.0f;
  const float gloss = ip.channels[kChGlossiness].r;
  const float aniso = ip.channels[kChAnisotropy].r;
  const float orient = ip.channels[kChOrientation].r;
  const Point3 n0 = sc.Normal();
  const bool sameNormal = r.hiNormal == n0;

  // The specular term of one light at the context's current normal.
  auto addSpecular = [&](const Color& c, Point3 l, float nl, float dc) {
    const float s = AnisotropicSpecular(gloss, aniso, orient, sc.Normal(), sc.V(), l, SurfaceTangent(sc), &nl);
    ip.specIllumOut += c * (s * specLevel * dc);
  };

  for (int i = 0; i < sc.nLights; ++i) {
    LightDesc* light = sc.Light(i);
    if (!light) continue;
    Color c;
    Point3 l;
    float nl = 0.0f;
    float dc = 0.0f;
    Point3 n = sc.Normal();
    if (light->Illuminate(sc, n, c, l, nl, dc)) {
      if (light->ambientOnly) {
        ip.ambIllumOut += c;
      } else if (nl > 0.0f) {
        if (sameNormal && hasSpec && light->affectSpecular) addSpecular(c, l, nl, dc);
        if (light->affectDiffuse) {
          ip.diffIllumOut += c * dc;
          r.aaWidth += std::fabs((c.r + c.g + c.b) * kThird);
        }
      }
    }
    // The highlight at its own normal: asked only when it can add anything.
    if (!sameNormal && hasSpec && !light->ambientOnly && light->affectSpecular) {
      sc.SetNormal(r.hiNormal);
      Point3 hn = r.hiNormal;
      if (light->Illuminate(sc, hn, c, l, nl, dc) && nl > 0.0f) addSpecular(c, l, nl, dc);
      sc.SetNormal(n0);
    }
  }

  ip.ambIllumOut *= ip.channels[kChAmbient];
  ip.diffIllumIntens = (ip.diffIllumOut.r + ip.diffIllumOut.g + ip.diffIllumOut.b) * kThird;
  ip.diffIllumOut *= ip.channels[kChDiffuse];
  ip.specIllumOut *= ip.channels[kChSpecular];

  // The shader has no reflection or refraction channel of its own: black is passed through, which changes the
  // record only for a share of refraction above 0 (the attenuation), a share of reflection that is not finite, or
  // an opacity that is not a number. Most samples have none of them and skip both calls.
  if (!(ip.refractAmt <= 0.0f) || std::isnan(ip.finalOpac))
    ShadeTransmission(sc, ip, Color(0.0f, 0.0f, 0.0f), ip.refractAmt);
  if (!std::isfinite(ip.reflectAmt)) ShadeReflection(sc, ip, Color(0.0f, 0.0f, 0.0f));

  const Color lit = ip.ambIllumOut + ip.diffIllumOut;
  r.intensity = (lit.r + lit.g + lit.b) * ip.finalAttenuation * kThird;
  if (r.aaWidth > 0.0f) r.aaWidth = std::fabs(sc.Curve()) * r.aaWidth;
}

Point3 RotateAboutAxis(const Point3& v, const Point3& axis, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return v * c + CrossProd(axis, v) * s + axis * (DotProd(axis, v) * (1.0f - c));
}
