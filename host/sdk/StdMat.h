#pragma once
// StdMat: the host's standard material. A Blinn surface with ambient, diffuse and specular colours, a specular
// level and glossiness, opacity, self-illumination (an amount of the diffuse colour, or a colour of its own), and
// optional diffuse and opacity maps. It is one-sided unless `twoSided` is on: the renderer shows (and the line
// renderer finds edges on) the back of its faces only then. Ambient follows diffuse (maps included) while `adLock` is
// on, which it is by default, so a surface lit only by white ambient light shows exactly its diffuse colour.
//
// Its values live in one parameter block (reference 0, id 0, "parameters"), by the scripting names below. Update
// caches them for a time; Shade reads only that cache (and the maps), so it may run on many threads at once. A
// new material shades its defaults without an Update: mid-grey (0.5) diffuse and ambient, white specular at level
// 0 (no highlight), glossiness 0.1, opaque, no self-illumination.
//
// Shading of one sample:
//   - Shadow mode (a shadow ray met the surface): out.t = 1 - opacity in every channel, nothing else.
//   - Otherwise each light of the context is asked once: ambient-only lights add to the ambient light; others
//     reaching the point with N.L > 0 add their colour times the diffuse coefficient to the diffuse light (when
//     they affect diffuse) and, when they affect specular, colour x specularLevel x (N.H)^(2^(10 x glossiness))
//     to the specular light (H halfway between the light and the eye).
//   - lit = ambient colour x (context ambient + ambient lights) + diffuse colour x diffuse light. With the
//     self-illumination colour on, colour = lit + self-illumination colour; else, with amount s,
//     colour = lit x (1 - s) + diffuse colour x s. Then colour += specular colour x specular light.
//   - out.c = colour x opacity (premultiplied), out.t = 1 - opacity; the material's effects channel is written
//     only when it is not 0 (0 keeps what the context's output already holds).
//   - Then every enabled render element of the context hears PostIllum with the parts of the illumination.
// A diffuse map lies over the diffuse colour at its amount (premultiplied: map + colour x (1 - map alpha)); an
// opacity map replaces the opacity at its amount with its mono value. Maps count only while the context's doMaps
// is set.

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Mtl.h"

class IParamBlock2;

constexpr Class_ID STD_MAT_CLASS_ID(0x53544D54, 0x00000001);

class StdMat : public Mtl {
 public:
  enum : BlockID { kParamsBlock = 0 };
  enum : int { kParamsRef = 0 };
  // Parameter ids of the block (scripting names in quotes in StdMat.cpp's descriptor).
  enum : ParamID {
    kAmbient = 0,            // "ambient", colour
    kDiffuse = 1,            // "diffuse", colour
    kSpecular = 2,           // "specular", colour
    kSpecularLevel = 3,      // "specularLevel", fraction 0..9.99
    kGlossiness = 4,         // "glossiness", fraction 0..1
    kOpacity = 5,            // "opacity", fraction 0..1
    kSelfIllumAmount = 6,    // "selfIllumAmount", fraction 0..1
    kSelfIllumColor = 7,     // "selfIllumColor", colour
    kSelfIllumColorOn = 8,   // "selfIllumColorOn", bool
    kAdLock = 9,             // "adLock", bool: ambient follows diffuse
    kDiffuseMap = 10,        // "diffuseMap", map
    kDiffuseMapOn = 11,      // "diffuseMapOn", bool
    kDiffuseMapAmount = 12,  // "diffuseMapAmount", fraction 0..1
    kOpacityMap = 13,        // "opacityMap", map
    kOpacityMapOn = 14,      // "opacityMapOn", bool
    kOpacityMapAmount = 15,  // "opacityMapAmount", fraction 0..1
    kTwoSided = 16,          // "twoSided", bool: its faces are seen from both sides
  };
  // Sub-map slots.
  enum : int { kDiffuseMapSlot = 0, kOpacityMapSlot = 1, kNumMapSlots = 2 };

  // loading: the host fills the material from a file, block included, so none is made.
  explicit StdMat(BOOL loading = FALSE);
  ~StdMat() override;

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;

  // Setters write the block at time t (with undo while the hold is open); Update takes them over.
  void SetAmbient(const Color& c, TimeValue t = 0);
  void SetDiffuse(const Color& c, TimeValue t = 0);
  void SetSpecular(const Color& c, TimeValue t = 0);
  void SetSpecularLevel(float v, TimeValue t = 0);
  void SetGlossiness(float v, TimeValue t = 0);
  void SetOpacity(float v, TimeValue t = 0);
  void SetSelfIllum(float v, TimeValue t = 0);
  void SetSelfIllumColor(const Color& c, TimeValue t = 0);
  void SetSelfIllumColorOn(BOOL on);
  void SetAmbDiffLock(BOOL on);
  void SetTwoSided(BOOL on);

  void Shade(ShadeContext& sc) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  // MTLREQ_TRANSP while the cached opacity is below 1 or an opacity map is in use; MTLREQ_2SIDE while twoSided is
  // on.
  ULONG Requirements(int subMtlNum) override;

  // The cached values (ambient is the diffuse colour while adLock is on).
  Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
  Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;
  float GetShininess(int mtlNum = 0, BOOL backFace = FALSE) override;
  float GetShinStr(int mtlNum = 0, BOOL backFace = FALSE) override;
  float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) override;
  float GetSelfIllum(int mtlNum = 0, BOOL backFace = FALSE) override;
  BOOL GetSelfIllumColorOn(int mtlNum = 0, BOOL backFace = FALSE) override;
  Color GetSelfIllumColor(int mtlNum = 0, BOOL backFace = FALSE) override;

  int NumSubTexmaps() override;
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  int SubTexmapOn(int i) override;

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  // The base data; the block is saved by the scene as reference 0.
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  // What Shade reads besides the maps; filled by Update, starting at the block's defaults.
  struct Cache {
    Color ambient;
    Color diffuse;
    Color specular;
    Color selfIllumColor;
    float specularLevel = 0.0f;
    float glossiness = 0.0f;
    float opacity = 1.0f;
    float selfIllumAmount = 0.0f;
    bool selfIllumColorOn = false;
    bool adLock = true;
    bool diffuseMapOn = true;
    float diffuseMapAmount = 1.0f;
    bool opacityMapOn = true;
    float opacityMapAmount = 1.0f;
    bool twoSided = false;
    Interval valid;  // empty: Update must read the block
  };
  static Cache DefaultCache();  // the descriptor's defaults
  void Invalidate() { cache_.valid.SetEmpty(); }
  // The map of a slot while it is switched on (maps are read from the block, never cached: a map may be deleted
  // at any time outside a render).
  Texmap* ActiveMap(int slot);

  IParamBlock2* pblock_ = nullptr;
  Cache cache_;
};

// A new standard material with every value at its default.
StdMat* NewDefaultStdMat();
// The standard material's class descriptor (the host registers it in its class directory).
ClassDesc2* GetStdMatDesc();
