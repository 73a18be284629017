#pragma once
// Shaders: illumination models that a material runs over an IllumParams record. The material asks the shader
// which texture channels it has (GetIllumParams fills the record's channels from the shader's values), lets it
// light the sample (Illum) and combine the parts (CombineComponents). A material may also own an internal shader
// that it calls in its own way.
//
// Every virtual has a neutral default (no channels, nothing lit, values black or 0), so a shader overrides only
// what it has.

#include "host/sdk/Color.h"
#include "host/sdk/Effect.h"

class IllumParams;
class ShadeContext;

// Kinds of a shader's texture channel (ChannelType).
constexpr int UNSUPPORTED_CHANNEL = 0;
constexpr int CLR_CHANNEL = 1;   // a colour
constexpr int MONO_CHANNEL = 2;  // a level, read from the red component

// The standard map ids a material names its maps by; a shader maps each to one of its channels (StdIDToChannel).
enum StdMapId : int {
  ID_AM = 0,   // ambient
  ID_DI = 1,   // diffuse
  ID_SP = 2,   // specular
  ID_SH = 3,   // shininess (glossiness)
  ID_SS = 4,   // shininess strength (specular level)
  ID_SI = 5,   // self-illumination
  ID_OP = 6,   // opacity
  ID_FI = 7,   // filter colour
  ID_BU = 8,   // bump
  ID_RL = 9,   // reflection
  ID_RR = 10,  // refraction
  ID_DP = 11,  // displacement
  NTEXMAPS = 12,
};

class BaseShader : public SpecialFX {
 public:
  ~BaseShader() override;
  SClass_ID SuperClassID() override;

  // Prepares the shader for time t (see MtlBase::Update); narrows valid.
  virtual void Update(TimeValue t, Interval& valid);
  // Back to the shader's defaults.
  virtual void Reset();

  // What the renderer must do for materials using this shader (MTLREQ_* bits of Mtl.h and the shader's own).
  virtual ULONG GetRequirements(int subMtlNum);
  // The standard parameters (colours, levels, locks) the shader has, one bit each.
  virtual ULONG SupportStdParams();

  // Fills ip's channels (and stdParams) from the shader's values.
  virtual void GetIllumParams(ShadeContext& sc, IllumParams& ip);
  // Lights the sample: adds each light's share to ip's outputs.
  virtual void Illum(ShadeContext& sc, IllumParams& ip);
  // Combines ip's outputs into ip.finalC. The default adds the surface's own light, scaled by
  // finalAttenuation, to the specular, reflected and transmitted light.
  virtual void CombineComponents(ShadeContext& sc, IllumParams& ip);
  // Colours the reflection the surface shows (rClr) as the shader's highlight does; unchanged by default.
  virtual void AffectReflection(ShadeContext& sc, IllumParams& ip, Color& rClr);

  // Texture channels: their number, names shown to users and kept in files, kinds, and the channel serving a
  // standard map id (-1: none). Names outside the list are empty, the kind UNSUPPORTED_CHANNEL.
  virtual int NTexChannels();
  virtual CStr GetTexChannelName(int i);
  virtual CStr GetTexChannelInternalName(int i);
  virtual int ChannelType(int i);
  virtual int StdIDToChannel(int stdID);

  // The highlight's profile: at distance x from its centre, and at (x, y) for anisotropic highlights.
  virtual float EvalHiliteCurve(float x);
  virtual float EvalHiliteCurve2(float x, float y, int level = 0);
};

class Shader : public BaseShader {
 public:
  ~Shader() override;

  // Standard values. Setters store at time t (locks and switches are not animated); getters by time give the
  // value at t, getters by (mtlNum, backFace) what the shader last prepared. Defaults: nothing stored, colours
  // black, levels 0, locks and switches off.
  virtual void SetLockDS(BOOL lock);  // specular follows diffuse
  virtual BOOL GetLockDS();
  virtual void SetLockAD(BOOL lock);  // ambient follows diffuse
  virtual BOOL GetLockAD();
  virtual void SetLockADTex(BOOL lock);  // the ambient map follows the diffuse map
  virtual BOOL GetLockADTex();
  virtual void SetSelfIllumClrOn(BOOL on);
  virtual BOOL IsSelfIllumClrOn();

  virtual void SetAmbientClr(Color c, TimeValue t);
  virtual void SetDiffuseClr(Color c, TimeValue t);
  virtual void SetSpecularClr(Color c, TimeValue t);
  virtual void SetSelfIllumClr(Color c, TimeValue t);
  virtual void SetSelfIllum(float v, TimeValue t);
  virtual void SetGlossiness(float v, TimeValue t);
  virtual void SetSpecularLevel(float v, TimeValue t);
  virtual void SetSoftenLevel(float v, TimeValue t);

  virtual Color GetAmbientClr(int mtlNum, BOOL backFace);
  virtual Color GetDiffuseClr(int mtlNum, BOOL backFace);
  virtual Color GetSpecularClr(int mtlNum, BOOL backFace);
  virtual Color GetSelfIllumClr(int mtlNum, BOOL backFace);
  virtual float GetSelfIllum(int mtlNum, BOOL backFace);
  virtual float GetGlossiness(int mtlNum, BOOL backFace);
  virtual float GetSpecularLevel(int mtlNum, BOOL backFace);
  virtual float GetSoftenLevel(int mtlNum, BOOL backFace);

  virtual Color GetAmbientClr(TimeValue t);
  virtual Color GetDiffuseClr(TimeValue t);
  virtual Color GetSpecularClr(TimeValue t);
  virtual Color GetSelfIllumClr(TimeValue t);
  virtual float GetSelfIllum(TimeValue t);
  virtual float GetGlossiness(TimeValue t);
  virtual float GetSpecularLevel(TimeValue t);
  virtual float GetSoftenLevel(TimeValue t);
};
