#pragma once
// Kvo3MtlShader: the toon material's internal highlight shader. The material owns one (outside the reference
// system), sets its highlight values in its own update (SetUpFromMaterial) and calls IllumToon once per sample:
// ambient and diffuse light sums, which give the gradation intensity, and an anisotropic highlight lobe shaped by
// glossiness, anisotropy, orientation, a view-dependent diffraction, a squash that bends the light toward the
// viewer and the highlight design polygon. It is never shown to users: its descriptor is not in the class list and
// it has no rollout.
//
// Values live in the block "shaderParameters" (reference 0, percentages stored as fractions). Update copies them,
// clamped, into a cache for a validity interval; the shading reads only the cache and the toon values, so any
// number of render threads may shade with one shader while nobody updates it. Update and the setters run on the
// user-interface thread.

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/IReshading.h"
#include "host/sdk/Point.h"
#include "host/sdk/Shader.h"

class ZqPolygonCtrl;
struct Kvo3MtlExCache;

// What IllumToon exchanges with the toon material for one sample.
struct IllumToonResult {
  float intensity = 0.0f;  // out: mean of ambient plus diffuse light, after transmission took its share
  float aaWidth = 0.0f;    // out: |curvature| x summed brightness of the lights that lit the sample diffusely
  Point3 hiNormal;         // in: the normal the highlight is computed at (often the shading normal)
};

// The toon values the toon material's update writes into its shader, ready to use.
struct Kvo3MtlShaderToon {
  float diffraction = 0.0f;              // 1 - (1 - diffraction fraction)^2
  float diffractionRange = 0.0f;         // fraction, -1..1
  float designAmount = 0.0f;             // fraction; 0 while the highlight design is off
  float designAngle = 0.0f;              // radians: the design angle plus a quarter turn
  float sharpness = 0.0f;                // kept for the material; the shader itself does not read it
  float squash = 0.0f;                   // 1 - (1 - squash fraction)^2
  ZqPolygonCtrl* designShape = nullptr;  // not owned; may be null

  // From the material's cached fractions (diffraction, range, squash 0..1 as percent / 100; sharpness as the
  // material caches it) and its copy of the Advanced Settings.
  static Kvo3MtlShaderToon FromMaterial(float diffraction, float diffractionRange, float squash, float sharpness,
                                        const Kvo3MtlExCache& ex);
};

// Everything the toon material's update hands its shader (fractions; orientation 1 is 100 degrees).
struct Kvo3MtlShaderSetup {
  float specularLevel = 0.0f;
  float glossiness = 0.0f;
  float anisotropy = 0.0f;
  float orientation = 0.0f;
  Kvo3MtlShaderToon toon;
};

// Highlight lobe widths across (tangent) and along (binormal) the surface direction.
struct Kvo3HighlightWidths {
  float tangent;
  float binormal;
};

class Kvo3MtlShader : public Kvo3ClassBase<Shader, kKvo3MtlShaderIdentity, 1>, public IReshading {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kShaderParametersBlock = 0 };
  enum : ParamID {
    kAmbient = 0,
    kDiffuse = 1,
    kSpecular = 2,
    kSelfIllumColor = 3,
    kDiffuseLevel = 4,
    kSpecularLevel = 5,
    kSelfIllumAmount = 6,
    kGlossiness = 7,
    kAnisotropy = 8,
    kOrientation = 9,
    kUnused = 10,
    kAdTextureLock = 11,
    kAdLock = 12,
    kDsLock = 13,
    kUseSelfIllumColor = 14,
  };
  // Texture channels, in order.
  enum : int {
    kChAmbient = 0,
    kChDiffuse = 1,
    kChSpecular = 2,
    kChDiffuseLevel = 3,
    kChSpecularLevel = 4,
    kChGlossiness = 5,
    kChAnisotropy = 6,
    kChOrientation = 7,
    kChSelfIllum = 8,
    kChOpacity = 9,
    kChFilter = 10,
    kNumChannels = 11,
  };
  static constexpr ULONG kStdParams = 0x1E2CFFE;
  static constexpr ULONG kRequirements = 0x40400;
  // Channel 7 carries the orientation so that 180 x channel is orientation x 100 degrees.
  static constexpr float kOrientationToChannel = 0.5555556f;

  // Makes its block at once; the cache is marked invalid, its colours black, adLock and adTextureLock on, dsLock
  // and useSelfIllumColor off, the toon values 0 and no design shape.
  Kvo3MtlShader();
  ~Kvo3MtlShader() override;

  BaseInterface* GetInterface(Interface_ID id) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;

  // Refreshes the cache for t when it does not hold there (locks applied, values clamped), then narrows valid to
  // the span it holds for. A call made while an update runs on the same thread returns at once.
  void Update(TimeValue t, Interval& valid) override;
  // The block (made when missing) back to the shader defaults below; the cache is marked invalid. The toon
  // material does not call it: its shader keeps the block defaults with a white specular colour.
  //   ambient 0.1, diffuse 0.5, specular 0.9 (grey), no self-illumination, glossiness 0.25, anisotropy 0.5,
  //   orientation 0, specular level 0.05, diffuse level 1, adTextureLock and adLock on, dsLock and
  //   useSelfIllumColor off.
  void Reset() override;

  ULONG GetRequirements(int subMtlNum) override;
  ULONG SupportStdParams() override;
  // Fills ip's channels 0..8 and stdParams from the cache (channel 9, the opacity, is the caller's).
  void GetIllumParams(ShadeContext& sc, IllumParams& ip) override;
  // The toon material calls IllumToon instead; these do nothing.
  void Illum(ShadeContext& sc, IllumParams& ip) override;
  void CombineComponents(ShadeContext& sc, IllumParams& ip) override;
  // Tints the reflection by the record's specular channel.
  void AffectReflection(ShadeContext& sc, IllumParams& ip, Color& rClr) override;

  int NTexChannels() override;
  CStr GetTexChannelName(int i) override;  // always empty
  CStr GetTexChannelInternalName(int i) override;
  int ChannelType(int i) override;
  int StdIDToChannel(int stdID) override;
  // The standard-id to channel table as IllumParams::stdIDToChannel wants it (NTEXMAPS entries).
  static int* StdIDToChannelTable();

  // 0: the shader has no one-dimensional profile.
  float EvalHiliteCurve(float x) override;
  // The lobe at (x, y) for the cached glossiness, anisotropy and specular level (the material editor's curve).
  float EvalHiliteCurve2(float x, float y, int level = 0) override;

  // Setters store in the cache and write the block (colours and amounts at t, locks and the switch at time 0).
  // Getters by (mtlNum, backFace) answer the cache, getters by time the block.
  void SetLockDS(BOOL lock) override;
  BOOL GetLockDS() override;
  void SetLockAD(BOOL lock) override;
  BOOL GetLockAD() override;
  void SetLockADTex(BOOL lock) override;
  BOOL GetLockADTex() override;
  void SetSelfIllumClrOn(BOOL on) override;
  BOOL IsSelfIllumClrOn() override;
  void SetAmbientClr(Color c, TimeValue t) override;
  void SetDiffuseClr(Color c, TimeValue t) override;
  void SetSpecularClr(Color c, TimeValue t) override;
  void SetSelfIllumClr(Color c, TimeValue t) override;
  void SetSelfIllum(float v, TimeValue t) override;
  void SetGlossiness(float v, TimeValue t) override;
  void SetSpecularLevel(float v, TimeValue t) override;
  void SetSoftenLevel(float v, TimeValue t) override;  // the soften level is fixed at 0.1
  Color GetAmbientClr(int mtlNum, BOOL backFace) override;
  Color GetDiffuseClr(int mtlNum, BOOL backFace) override;
  Color GetSpecularClr(int mtlNum, BOOL backFace) override;
  Color GetSelfIllumClr(int mtlNum, BOOL backFace) override;
  float GetSelfIllum(int mtlNum, BOOL backFace) override;
  float GetGlossiness(int mtlNum, BOOL backFace) override;
  float GetSpecularLevel(int mtlNum, BOOL backFace) override;
  float GetSoftenLevel(int mtlNum, BOOL backFace) override;
  Color GetAmbientClr(TimeValue t) override;
  Color GetDiffuseClr(TimeValue t) override;
  Color GetSpecularClr(TimeValue t) override;
  Color GetSelfIllumClr(TimeValue t) override;
  float GetSelfIllum(TimeValue t) override;
  float GetGlossiness(TimeValue t) override;
  float GetSpecularLevel(TimeValue t) override;
  float GetSoftenLevel(TimeValue t) override;

  // Reshading: the surface tangent is stored before the first shading and skipped when the sample is shaded again.
  ReshadeRequirements GetReshadeRequirements() override;
  void PreShade(ShadeContext& sc, IReshadeFragment* fragment) override;
  void PostShade(ShadeContext& sc, IReshadeFragment* fragment, int& nextTexIndex, IllumParams* ip = nullptr) override;

  // The toon material's update step: with undo and macro recording suspended, the specular level and glossiness
  // (setters, time 0), the block's anisotropy and orientation (time 0, written only when they change), the toon
  // values, then Update(t, valid).
  void SetUpFromMaterial(const Kvo3MtlShaderSetup& setup, TimeValue t, Interval& valid);
  void SetToonValues(const Kvo3MtlShaderToon& toon) { toon_ = toon; }
  const Kvo3MtlShaderToon& GetToonValues() const { return toon_; }
  // Whether the cache holds for t.
  bool CacheValidAt(TimeValue t) const { return validity_.InInterval(t); }

  // Lights the sample for the toon material (ip as GetIllumParams filled it, its ambIllumOut holding the
  // context's ambient light). Every light is asked once at the shading normal; when r.hiNormal differs from it,
  // each light that affects specular is asked again at r.hiNormal for the highlight alone (not when the specular
  // level channel is 0). Adds to ip's ambient, diffuse and specular outputs, applies the colour channels and fills
  // r.intensity and r.aaWidth. The context's normal is the same afterwards.
  void IllumToon(ShadeContext& sc, IllumParams& ip, IllumToonResult& r) const;

  // The lobe value for one light: gloss, anisotropy and orientation as channels 5, 6 and 7 hold them; n, v, t unit
  // vectors (camera space); l the unit direction to the light, bent toward the viewer by the squash and written
  // back; nl the light's N.L when the caller has it. 0 when the surface faces away from the half vector.
  float AnisotropicSpecular(float gloss, float aniso, float orient, const Point3& n, const Point3& v, Point3& l,
                            const Point3& t, const float* nl = nullptr) const;
  // The object's local Z axis (tilted by 0.01 toward X, so that it is never parallel to a normal along Z)
  // projected into the tangent plane of the context's current normal; (0, 0, 1) where that is degenerate.
  static Point3 SurfaceTangent(ShadeContext& sc);
  static Kvo3HighlightWidths HighlightWidths(float gloss, float aniso);

 protected:
  // A block that is replaced (a scene load, an undo) makes the cache stale.
  void SetReference(int i, RefTargetHandle target) override;
  // The material owns its shader outside the reference system: losing a reference never deletes it.
  bool OwnedOutsideReferences() override { return true; }

 private:
  struct Cache {
    int useSelfIllumColor = 0;
    int dsLock = 0;
    int adLock = 1;
    int adTextureLock = 1;
    Color ambient;
    Color diffuse;
    Color specular;
    Color selfIllumColor;
    float glossiness = 0.0f;
    float orientation = 0.0f;
    float anisotropy = 0.0f;
    float specularLevel = 0.0f;
    float diffuseLevel = 0.0f;
    float selfIllumAmount = 0.0f;
  };

  IParamBlock2* Block();
  void ReadCache(TimeValue t, IParamBlock2* pb);
  // Writes one value into the block, outside the undo record.
  template <class T>
  void WriteBlock(ParamID id, TimeValue t, const T& v);

  Interval validity_;  // empty until the first update and after every change
  Cache cache_;
  Kvo3MtlShaderToon toon_;
};

// Rotates v about the unit axis by angle radians (Rodrigues' formula).
Point3 RotateAboutAxis(const Point3& v, const Point3& axis, float angle);

class Kvo3MtlShaderClassDesc final : public Kvo3ClassDescFor<Kvo3MtlShader, kKvo3MtlShaderIdentity> {};

extern constinit LibStatic<Kvo3MtlShaderClassDesc> theKvo3MtlShaderDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlShaderBlockDescs[1];

// Builds its class descriptor and its parameter-block descriptors (one step of the library's start-up).
void ConstructKvo3MtlShaderStatics();
