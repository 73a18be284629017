// The toon material's shading road: the entry the renderer calls per sample, the illumination through the internal
// shader, the zone painting and the per-item finish. Everything here runs on render threads: it reads only what the
// material's update cached and writes only the caller's shade context and stack records.
#include "material/Kvo3Mtl.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/util/BlendColor.h"
#include "core/util/MotionCache.h"
#include "host/sdk/Atmospheric.h"
#include "host/sdk/INode.h"
#include "host/sdk/IllumParams.h"
#include "host/sdk/LightDesc.h"
#include "host/sdk/RenderElement.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/Texmap.h"
#include "material/Kvo3MtlEx.h"
#include "material/Kvo3MtlIllumParams.h"
#include "material/Kvo3MtlSC.h"
#include "material/Kvo3MtlShader.h"
#include "material/Kvo3Zone.h"
#include "material/Kvo3ZoneIllumParams.h"

namespace {

constexpr float kThird = 0.33333334f;
// The cached sharpness at 100 %: the one value that may give a hard highlight edge.
constexpr float kHardSharpness = 100.0f * 0.0099f;

float Mean(const Color& c) {
  return (c.r + c.g + c.b) * kThird;
}

Color Rgb(const AColor& a) {
  return Color(a.r, a.g, a.b);
}

Color Clamp01(Color c) {
  c.r = std::clamp(c.r, 0.0f, 1.0f);
  c.g = std::clamp(c.g, 0.0f, 1.0f);
  c.b = std::clamp(c.b, 0.0f, 1.0f);
  return c;
}

Color Mul(const Color& a, const Color& b) {
  return Color(a.r * b.r, a.g * b.g, a.b * b.b);
}

// The S-curve that sharpens the normalised zone weights: f(0) = 0, f(0.5) = 0.5, f(1) = 1.
float SCurve(float x) {
  return (0.375f - (x - 0.5f) * (x - 1.5f) * (x + 0.5f)) * 1.3333334f;
}

// The G-buffer object ID of the sample's node; -1 without one.
int ObjectIdOf(ShadeContext& sc) {
  INode* node = sc.Node();
  return node ? static_cast<int>(node->GetGBufID()) : -1;
}

// The render elements whose slots a sample may write: never beyond the output's value array.
int ElementCount(ShadeContext& sc) {
  if (!sc.globContext) return 0;
  return std::clamp(sc.out.nElements, 0, N_MAX_RENDER_ELEMENTS);
}

// c mixed toward a map's colour: c x (1 - alpha x k) + rgb x k.
Color MixMap(const Color& c, const AColor& a, float k) {
  return c * (1.0f - a.a * k) + Rgb(a) * k;
}

}  // namespace

// ---- the entry ----

void Kvo3Mtl::Shade(ShadeContext& sc) {
  Mtl* basic = subMtls[0];
  if (!basic) return;

  if (basic->IsMultiMtl()) {
    int index = sc.mtlNum;
    const int subs = basic->NumSubMtls();
    if (sc.InMtlEditor() && subs > 0) index %= subs;
    Mtl* sub = basic->GetSubMtl(index);
    // A toon sub-material shades the whole sample; the material itself in its own multi-material would recurse.
    if (sub && sub != this && sub->SuperClassID() == MATERIAL_CLASS_ID && sub->ClassID() == kKvo3MtlClassID) {
      sub->Shade(sc);
      return;
    }
  }

  if (sc.mode == SCMODE_SHADOW) {
    basic->Shade(sc);
    return;
  }

  sc.SetGBufferID(static_cast<int>(GetGBufID()));
  // With shadow blend the shadow shows only through the shadow colour, not in the basic material.
  const BOOL shadow = sc.shadow;
  if (exCache.sblendEnable && shadow) sc.shadow = FALSE;
  if (cache.shade == 1.0f)
    basic->Shade(sc);
  else
    ShadeScaledLights(basic, sc, cache.shade);
  sc.shadow = shadow;

  int count = 1;
  const int elements = ElementCount(sc);
  if (elements > 0) {
    const int objectId = ObjectIdOf(sc);
    const TimeValue t = sc.CurTime();
    for (int i = 0; i < elements; ++i)
      if (ShadeUserOfElement(sc.GetRenderElement(i), t, sc.out.gbufId, objectId)) ++count;
  }
  WithMtlIllumParams(count, [&](Kvo3MtlIllumParamsBase& ip) { ShadeOutputs(sc, ip); });
}

// ---- one sample for all items ----

void Kvo3Mtl::ShadeOutputs(ShadeContext& sc, Kvo3MtlIllumParamsBase& ip) {
  const int count = ip.count;
  Color* colors = ip.GetColors();
  float* coverages = ip.GetCoverages();
  float* alphas = ip.GetAlphas();
  Kvo3MtlShadeUser** users = ip.GetUsers();
  for (int k = 0; k < count; ++k) {
    colors[k] = Color(0.0f, 0.0f, 0.0f);
    coverages[k] = 0.0f;
    alphas[k] = 0.0f;
    users[k] = nullptr;
  }

  // Items: the material, then the render elements that want this sample, by the same rules as the count.
  Kvo3MtlShadeUser* own = static_cast<Kvo3MtlOwnShadeUser*>(this);
  users[0] = own;
  bool external = false;
  const int elements = ElementCount(sc);
  {
    const int objectId = ObjectIdOf(sc);
    const TimeValue t = sc.CurTime();
    int k = 1;
    for (int i = 0; i < elements && k < count; ++i) {
      Kvo3MtlShadeUser* user = ShadeUserOfElement(sc.GetRenderElement(i), t, sc.out.gbufId, objectId);
      if (!user) continue;
      if (user == &theKvo3MtlShadeUserForXuqStroke) external = true;
      users[k++] = user;
    }
    // An element that changed its mind between the count and the fill leaves the rest to the material's answers.
    for (; k < count; ++k) users[k] = own;
  }

  // Stroke animation step.
  ip.strokeFrame = 0;
  if (cache.rndAuto && cache.rndInterval > 0 && !sc.InMtlEditor()) {
    std::uint32_t still = 0;
    if (cache.rndMoveDetect && sc.NodeID() >= 0)
      if (MotionCache* motion = GetMotionCache()) still = motion->StillFrameCount(sc.NodeID());
    const float fps = static_cast<float>(GetFrameRate());
    const float step = (fps * static_cast<float>(sc.CurTime()) * 0.00020833334f + 0.5f - static_cast<float>(still)) /
                       static_cast<float>(cache.rndInterval);
    ip.strokeFrame = static_cast<int>(std::clamp(step, static_cast<float>(INT_MIN), 2147483520.0f));
  }

  // The basic material's colour, no longer multiplied by its opacity.
  ip.baseColor = sc.out.c;
  ip.baseTransparency = sc.out.t;
  const Color& tr = ip.baseTransparency;
  ip.baseOpacity = std::clamp(1.0f - (tr.r + tr.g + tr.b) * kThird, 0.0f, 1.0f);
  if (tr.r != 1.0f) ip.baseColor.r /= 1.0f - tr.r;
  if (tr.g != 1.0f) ip.baseColor.g /= 1.0f - tr.g;
  if (tr.b != 1.0f) ip.baseColor.b /= 1.0f - tr.b;

  const Point3 n0 = sc.Normal();

  Texmap* bumpMap = maps[kBumpMapRef - kHiMapRef];
  const bool bump = cache.bumpAmount != 0.0f && cache.bumpEnable && bumpMap;
  auto perturbation = [&]() {
    Point3 d = bumpMap->EvalNormalPerturb(sc) * cache.bumpAmount;
    return sc.backFace ? -d : d;
  };
  if (bump) sc.SetNormal(Normalize(n0 + perturbation()));

  Point3 hiNormal;
  if (!sc.InMtlEditor() && cache.hiMapchEnable) {
    hiNormal = Normalize(sc.VectorFrom(sc.UVW(cache.hiMapchChannel), REF_OBJECT));
    if (!cache.bumpHiDisable && bump) hiNormal = Normalize(hiNormal + perturbation());
  } else {
    hiNormal = cache.bumpHiDisable ? n0 : sc.Normal();
  }

  ip.reflection = Color(0.0f, 0.0f, 0.0f);
  ip.hasReflection = 0;
  Texmap* reflecMap = maps[kReflecMapRef - kHiMapRef];
  if (reflecMap && cache.reflecEnable && cache.reflecAmount > 0.0f) {
    AColor a;
    if (reflecMap->HandleOwnViewPerturb()) {
      sc.TossCache(reflecMap);
      a = reflecMap->EvalColor(sc);
    } else {
      a = sc.EvalEnvironMap(reflecMap, sc.ReflectVector());
    }
    ip.hasReflection = 1;
    ip.reflection = Rgb(a) * (a.a * cache.reflecAmount);
  }

  const Kvo3MtlIllum illum = ComputeIllum(sc, hiNormal, ip);
  const float shadowWeight = exCache.sblendEnable ? illum.shadow * exCache.sblendAlpha : 0.0f;

  Mtl* advanced = cache.advanced;
  if (exCache.gradOffsetEnable && advanced)
    if (Texmap* offsetMap = advanced->GetSubTexmap(0))
      ip.intensity += (offsetMap->EvalMono(sc) + exCache.gradOffsetMapOfs) * exCache.gradOffsetAmount;

  WithZoneIllumParams(zones.Count(), [&](Kvo3ZoneIllumParamsBase& zp) { ShadeZones(sc, ip, zp, external); });

  float g = ShapeHighlight(illum.highlight, cache.hiLevel, cache.hiSharp, exCache.zoneAnti);
  g *= cache.hiAlpha;

  Color hiColor = cache.hiColor;
  Texmap* hiMap = maps[kHiMapRef - kHiMapRef];
  if (g > 0.0f && cache.hiMapEnable && hiMap)
    hiColor = MixMap(hiColor, hiMap->EvalColor(sc), cache.hiMapOpacity * 0.01f);

  Color shadowColor = exCache.sblendColor;
  if (shadowWeight > 0.0f && exCache.sblendMapEnable && advanced)
    if (Texmap* sblendMap = advanced->GetSubTexmap(1))
      shadowColor = MixMap(shadowColor, sblendMap->EvalColor(sc), exCache.sblendMapOpacity);

  const std::int32_t hiMode = BlendModeIds[cache.hiBlend];
  const std::int32_t shadowMode = BlendModeIds[exCache.sblendBlend];
  // Highlight, shadow blend and write-back of one item. Item 0 is the material itself, whose answers are known
  // here (its type is final); the render elements answer through the consumer interface.
  auto finishItem = [&](auto* user, int k) __attribute__((always_inline)) {
    Color c = colors[k];
    float p = coverages[k];
    float a = alphas[k];

    if (user->WantsColorHighlight()) {
      if (g != 0.0f) BlendColorAmount(c, hiColor, g, hiMode);
      p += (1.0f - p) * g;
    }
    if (shadowWeight > 0.0f) {
      if (p == 1.0f) {
        BlendColorAmount(c, shadowColor, shadowWeight, shadowMode);
      } else if (p > 0.0f) {
        if (exCache.sblendBlend != 0) {
          c = c * (1.0f / p);
          BlendColorAmount(c, shadowColor, shadowWeight, shadowMode);
          c = c * p;
        } else {
          c = c + (shadowColor * p - c) * shadowWeight;
        }
      }
    }
    if (p < 1.0f && user->HasBackgroundColor()) c = c + user->GetBackgroundColor() * (1.0f - p);

    if (k == 0) {
      Color t = ip.baseTransparency;
      if (user->WantsAlphaHighlight()) t = t * (1.0f - g);
      if (a >= 1.0f) {
        sc.out.c = c;
      } else {
        t = Color(1.0f, 1.0f, 1.0f) - (Color(1.0f, 1.0f, 1.0f) - t) * a;
        sc.out.c = c * a;
      }
      sc.out.t = t;
      if (cache.strokeOnly && cache.strokeHiddenFace) ShowHiddenFace(sc);
      return;
    }

    if (user->WantsAlphaHighlight()) a = 1.0f - (1.0f - a) * (1.0f - g);
    const Kvo3MtlShadeUser* consumer = user;
    for (int j = 0; j < elements; ++j) {
      IRenderElement* element = sc.GetRenderElement(j);
      if (!element) continue;
      if (MtlRendElemShadeUser(element) == consumer)
        sc.out.elementVals[j] = AColor(c.r, c.g, c.b, a);
      else if (consumer == &theKvo3MtlShadeUserForXuqStroke && element->ClassID() == kXuqStrokeRendElemClassID)
        sc.out.elementVals[j] = AColor(c.r * a, c.g * a, c.b * a, a);
    }
  };
  finishItem(static_cast<Kvo3MtlOwnShadeUser*>(this), 0);
  for (int k = 1; k < count; ++k) finishItem(users[k], k);

  sc.SetNormal(n0);
}

float Kvo3Mtl::ShapeHighlight(float amount, float level, float sharpness, float zoneAnti) {
  float g = std::min(amount, 1.0f);
  const float ceiling = level > 1.0f ? 1.0f : 1.0f - (1.0f - level) * (1.0f - level);
  if (g >= ceiling) return g;
  const float half = ceiling * 0.5f;
  const float m = 1.0f - sharpness;
  float w = m * half;
  if (zoneAnti == 0.0f && sharpness == kHardSharpness) w = 0.0f;
  const float d = g - half;
  if (d > w) return ceiling;
  if (d > -w && w != 0.0f) {
    const float u = d / w;
    const float m3 = 1.0f - m * m * m;
    const float s = u > 0.0f ? 1.0f - (1.0f - u) * (1.0f - u) : (u + 1.0f) * (u + 1.0f) - 1.0f;
    return (s * m3 + (1.0f - m3) * u + 1.0f) * half;
  }
  return 0.0f;
}

void Kvo3Mtl::ShowHiddenFace(ShadeContext& sc) {
  Color bg = sc.out.c;
  Color tr(0.0f, 0.0f, 0.0f);
  RenderGlobalContext* global = sc.globContext;
  Texmap* env = global ? global->envMap : nullptr;
  Atmospheric* atmos = global ? global->atmos : nullptr;
  INode* node = sc.Node();
  bool atmosApplied = false;
  if (atmos && !(Requirements(-1) & MTLREQ_NOATMOS) && node && node->WantsAtmospherics()) {
    if (!env) sc.GetBGColor(bg, tr, FALSE);
    tr = sc.out.t;
    atmos->Shade(sc, sc.P(), sc.V() * 1e8f, bg, tr, TRUE);
    if (env) sc.out.c = Mul(Color(1.0f, 1.0f, 1.0f) - tr, sc.out.c) + Mul(bg, sc.out.t);
    atmosApplied = true;
  } else if (!env) {
    sc.GetBGColor(bg, tr, FALSE);
  }
  if (!env) sc.out.c += Mul(bg, sc.out.t);
  if (atmosApplied) sc.out.t = tr;
}

// ---- illumination ----

Kvo3MtlIllum Kvo3Mtl::ComputeIllum(ShadeContext& sc, const Point3& hiNormal, Kvo3MtlIllumParamsBase& ip) const {
  Kvo3MtlIllum result;
  ip.intensity = 0.0f;
  ip.aaWidth = 0.0f;
  ip.lightChroma = Color(0.0f, 0.0f, 0.0f);
  if (!shader) return result;

  // A new record's outputs are clear, and the shader's channels carry its standard-parameter bits.
  IllumParams rec;
  shader->GetIllumParams(sc, rec);
  rec.pShader = shader;
  rec.pMtl = nullptr;
  rec.channels[Kvo3MtlShader::kChOpacity].r = 1.0f;
  rec.finalOpac = 1.0f;
  rec.hasComponents = 0;
  rec.stdIDToChannel = Kvo3MtlShader::StdIDToChannelTable();
  sc.SetIOR(1.5f);
  if (sc.doMaps) {
    if (Texmap* levelMap = maps[kHiLevelMapRef - kHiMapRef])
      rec.channels[Kvo3MtlShader::kChSpecularLevel].r = levelMap->EvalMono(sc);
    if (Texmap* glossMap = maps[kHiGrossMapRef - kHiMapRef])
      rec.channels[Kvo3MtlShader::kChGlossiness].r = glossMap->EvalMono(sc);
  }
  rec.ambIllumOut = sc.ambientLight;

  const BOOL shadow = sc.shadow;
  if (exCache.sblendEnable) sc.shadow = FALSE;
  IllumToonResult r;
  r.hiNormal = hiNormal;
  shader->IllumToon(sc, rec, r);
  ip.intensity = r.intensity;
  ip.aaWidth = r.aaWidth;
  result.highlight = (rec.specIllumOut.r + rec.specIllumOut.g + rec.specIllumOut.b) * kThird;

  if (exCache.sblendEnable && shadow) {
    sc.shadow = TRUE;
    const float ratio = ShadowRatio(sc);
    sc.shadow = FALSE;
    result.shadow = std::max(0.0f, 1.0f - ratio);
  }

  if (exCache.lightcolEnable && exCache.lightcolAlpha > 0.0f) {
    Color c = (rec.ambIllumOut + rec.diffIllumOut) * rec.finalAttenuation;
    if (exCache.lightcolRelpaceEnable) {
      const float m = Mean(c);
      c = c + (exCache.lightcolRelpaceColor * m - c) * exCache.lightcolReplaceAmount;
    }
    const float mean = Mean(c);
    ip.lightChroma = Color(c.r - mean, c.g - mean, c.b - mean);
  }

  sc.shadow = shadow;
  return result;
}

float ShadowRatio(ShadeContext& sc) {
  Color lit(0.0f, 0.0f, 0.0f);
  Color unshadowed(0.0f, 0.0f, 0.0f);
  Point3 n = sc.Normal();
  for (int i = 0; i < sc.nLights; ++i) {
    LightDesc* light = sc.Light(i);
    if (!light) continue;
    if (auto* components =
            dynamic_cast<IIlluminationComponents*>(light->GetInterface(ILLUMINATION_COMPONENTS_INTERFACE_ID))) {
      // Direct diffuse light only, as for any other light: a light behind the surface adds nothing, or the
      // object's own body would count as the shadow on its far side. The direct colours already carry the
      // light's attenuation.
      IlluminateComponents rec;
      if (components->Illuminate(sc, n, rec) && rec.dc > 0.0f) {
        lit += rec.shadowedDirect * rec.dc;
        unshadowed += rec.unshadowedDirect * rec.dc;
      }
      continue;
    }
    Color color;
    Point3 l;
    float nl = 0.0f, coef = 0.0f;
    if (sc.shadow) {
      sc.shadow = FALSE;
      const BOOL ok = light->Illuminate(sc, n, color, l, nl, coef);
      sc.shadow = TRUE;
      if (ok && coef > 0.0f) unshadowed += color * coef;
    }
    if (light->Illuminate(sc, n, color, l, nl, coef) && coef > 0.0f) {
      lit += color * coef;
      if (!sc.shadow) unshadowed += color * coef;
    }
  }
  const float u = std::max(0.0f, Mean(unshadowed));
  const float s = std::max(0.0f, Mean(lit));
  if (u <= 0.005f) return 1.0f;
  float r = s / u;
  if (r > 1.0f) r = 1.0f / r;
  return r;
}

// ---- zones ----

void Kvo3Mtl::ZoneWeights(float intensity, float aaWidth, float* weights, int* zoneIds) const {
  const int n = zones.Count();
  const bool antialias = exCache.zoneAnti != 0.0f;
  const float halfWidth = std::max(exCache.zoneAnti * aaWidth, 0.0001f);
  const Kvo3ZoneBand* bands = zoneBands.size() == static_cast<size_t>(n) ? zoneBands.data() : nullptr;
  const float sum = Kvo3Zone::WeighList(zones.Addr(0), n, intensity, antialias, halfWidth, weights, zoneIds, bands);
  if (!(sum > 0.0f)) {
    for (int i = 0; i < n; ++i) weights[i] = 0.0f;
    return;
  }
  // Most samples lie inside one zone: its normalised weight is exactly 1, which the S-curve keeps (f(1) = 1 in
  // float too), and the others stay 0. The same numbers as the general case, without its divisions.
  int only = -1;
  for (int i = 0; i < n; ++i) {
    if (weights[i] == 0.0f) continue;
    only = only == -1 && weights[i] == sum ? i : -2;
  }
  if (only >= 0) {
    weights[only] = 1.0f;
    return;
  }
  float curved = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (weights[i] > 0.0f) weights[i] /= sum;
    if (weights[i] != 0.0f) {
      weights[i] = SCurve(SCurve(weights[i]));
      curved += weights[i];
    }
  }
  if (curved > 0.0f)
    for (int i = 0; i < n; ++i)
      if (weights[i] > 0.0f) weights[i] /= curved;
}

void Kvo3Mtl::ShadeZones(ShadeContext& sc, Kvo3MtlIllumParamsBase& ip, Kvo3ZoneIllumParamsBase& zp, bool external) {
  const int n = zones.Count();
  float* weights = zp.GetWeights();
  int* zoneIds = zp.GetZoneIds();
  ZoneWeights(ip.intensity, ip.aaWidth, weights, zoneIds);

  const int count = ip.count;
  Color* colors = ip.GetColors();
  float* coverages = ip.GetCoverages();
  float* alphas = ip.GetAlphas();
  Kvo3MtlShadeUser** users = ip.GetUsers();
  Kvo3MtlOwnShadeUser* own = this;
  const int effects = sc.out.gbufId;
  const int objectId = ObjectIdOf(sc);
  const Color opaque = Color(1.0f, 1.0f, 1.0f) - ip.baseTransparency;
  const std::int32_t lightMode = BlendModeIds[exCache.lightcolBlend];

  for (int i = 0; i < n; ++i) {
    const Kvo3Zone* z = zones[i];
    if (!z) continue;
    // The material alone takes a zone by its weight: a zone of weight 0 adds nothing to it.
    if (count == 1 && weights[i] == 0.0f) continue;
    ZoneColorAndMap zc;
    bool loaded = false;
    auto load = [&]() __attribute__((always_inline)) {
      if (!loaded) zc = z->EvalColorAndMap(sc);
      loaded = true;
    };

    // One item's share of zone i. Item 0 is the material itself, whose answers are known here (its type is
    // final); the render elements answer through the consumer interface.
    auto shadeItem = [&](auto* user, int k) __attribute__((always_inline)) {
      Color acc(0.0f, 0.0f, 0.0f);
      float u = 0.0f;
      const float w = user->ZoneColorWeight(effects, objectId, i, n, weights, zoneIds);
      if (w > 0.0f) {
        load();
        if (user->HasColorZoneIds()) {
          acc = ip.baseColor;
          u = 1.0f;
          if (zc.alpha > 0.0f) {
            Color zoneColor = zc.color;
            if (user->WantsColorZoneMap() && zc.mapWeight > 0.0f)
              zoneColor = zoneColor * (1.0f - zc.mapWeight) + zc.mapColor * zc.mapWeight;
            BlendColorAmount(acc, zoneColor, zc.alpha, BlendModeIds[zc.blend]);
          }
          if (exCache.lightcolEnable && exCache.lightcolZoneID[zoneIds[i]]) {
            const Color lc = Clamp01(acc + ip.lightChroma);
            if (exCache.lightcolAlpha != 0.0f) BlendColorAmount(acc, lc, exCache.lightcolAlpha, lightMode);
          }
        } else if (user->WantsColorZoneMap()) {
          acc = zc.mapColor * zc.mapWeight;
          u = zc.mapWeight;
        }
        u *= ip.baseOpacity;
        acc = Mul(acc, opaque);
        if (user->WantsColorReflection() && ip.hasReflection && cache.reflecAmount != 0.0f)
          BlendColorAmount(acc, ip.reflection, cache.reflecAmount, kBlendAdditive);
      }

      const float alphaWeight = user->ZoneAlphaWeight(effects, objectId, i, n, weights, zoneIds);
      float b = 0.0f;
      if (alphaWeight > 0.0f) {
        load();
        b = user->HasAlphaZoneIds() ? 1.0f : (user->WantsAlphaZoneMap() ? zc.mapWeight : 0.0f);
      }

      const bool over = w > 0.0f && user->WantsColorStroke();
      const bool intoAlpha = alphaWeight > 0.0f && user->WantsAlphaStroke() && b < 1.0f;
      const bool isOwn = static_cast<Kvo3MtlShadeUser*>(user) == static_cast<Kvo3MtlShadeUser*>(own);
      if (!(external && isOwn) && (over || intoAlpha)) {
        // A zone without strokes composites none: black, coverage 0.
        const AColor strokes = z->HasStrokeList()
                                   ? z->CompositeStrokes(acc, ip.baseOpacity, ip.strokeFrame, cache.strokeScale, sc)
                                   : AColor(0.0f, 0.0f, 0.0f, 0.0f);
        const float cover = strokes.a;
        if (isOwn && cache.strokeOnly) {
          if (cover > 0.0f) {
            acc = Rgb(strokes) * (1.0f / cover);
            b = cover;
          } else {
            acc = Color(0.0f, 0.0f, 0.0f);
            b = 0.0f;
          }
        } else {
          if (over) {
            acc = acc * (1.0f - cover) + Rgb(strokes);
            u += (1.0f - u) * cover;
          }
          if (intoAlpha) b += (1.0f - b) * cover;
        }
      }

      colors[k] += acc * w;
      coverages[k] += w * u;
      alphas[k] += alphaWeight * b;
    };

    shadeItem(own, 0);
    for (int k = 1; k < count; ++k) shadeItem(users[k], k);
  }

  for (int i = 0; i < n; ++i)
    if (const Kvo3Zone* z = zones[i]; z && z->HasStrokeList()) z->ReleaseStrokeCache(sc);
}
