#pragma once
// Kvo3Mtl: the toon material. It wraps a basic material (any host material), shades it, and paints gradation
// zones chosen by the light intensity, a shaped highlight, bump, reflection and hatching strokes over it.
//
// References (NumRefs = NumSubs = 11 + zone count; sub-anim k is reference k):
//   0 block "basic", 1 block "grad", 2 block "version",
//   3 the basic material (any material), 4 Advanced Settings (a Kvo3MtlEx), 5 Line Functions (a Kvo3MtlLine),
//   6 highlight colour map, 7 highlight level map, 8 highlight glossiness map, 9 bump map, 10 reflection map,
//   11 + i zone i (a Kvo3Zone or nothing).
// The block's `zone` table always has the zone count as its count.
//
// The zone table. Every replacement of the whole table goes through setZone (one ZoneRestore undo record when the
// hold is open; at most kMaxZones zones; the first zone then starts at 0 % and the last ends at 100 %). A zone the
// material takes gets the material as its owner, unless it already belongs to another toon material; it loses it
// when it leaves the table or the material is destroyed. Zone positions (`posMin`, `posMax`) are percent values
// read and written at time 0; zone colours are read at the host's current time.
//
// Sub-materials: slot 4 must hold a Kvo3MtlEx and slot 5 a Kvo3MtlLine. While either holds anything else (or
// nothing), Update leaves the cache as it is and asks for the sub-material check, which runs once the edits have
// settled (at least 50 ms after the last such Update): it puts the last right sub-material of a wrong slot back and
// warns the user (not in quiet mode). A wrong slot with no right one to go back to stays as it is until the user
// mends it. The timing runs on a worker thread, but the check itself, with its reference changes and its warning,
// runs as a deferred call on the user-interface thread; a material deleted before then is not touched.
//
// Everything here runs on the host's user-interface thread, except the reads of the shading (see Kvo3MtlCache).

#include <vector>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassDesc.h"
#include "core/LibStatic.h"
#include "core/util/DelayedCall.h"
#include "core/util/ReferenceHolder.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Tab.h"
#include "material/Kvo3MtlExCache.h"
#include "material/Kvo3MtlShadeUser.h"
#include "material/Kvo3ZoneOwner.h"

class GradCtrl;
class IParamMap2;
class Kvo3MtlIllumParamsBase;
class Kvo3MtlShader;
class Kvo3Zone;
struct Kvo3ZoneBand;
class Kvo3ZoneIllumParamsBase;

inline constexpr Interface_ID kKvo3MtlInterfaceID(0x6E686977, 0x6CA31003);

// The material's function-publishing interface "Kvo3Mtl", a mixin on the material itself. Function ids: 1 setZone,
// 2 getZoneNum, 3 getZone, 4 getZoneSelected, 5 setupGradCtrlWnd, 6 releaseGradCtrlWnd; any other id answers
// FPS_NO_SUCH_FUNCTION, and arguments of the wrong number or type FPS_FAIL.
class Kvo3MtlInterface : public FPMixinInterface {
 public:
  enum : FunctionID {
    kSetZone = 1,
    kGetZoneNum = 2,
    kGetZone = 3,
    kGetZoneSelected = 4,
    kSetupGradCtrlWnd = 5,
    kReleaseGradCtrlWnd = 6,
  };

  ~Kvo3MtlInterface() override;

  // Replaces the whole zone table by zones (entries may be empty; entries that are not zones stay empty). Opens no
  // undo step: the caller brackets it when the change is to be undoable.
  virtual void setZone(Tab<ReferenceTarget*>& zones) = 0;
  virtual int getZoneNum() = 0;
  // The zone at index (0-based); null for an index outside the table or an empty entry.
  virtual ReferenceTarget* getZone(int index) = 0;
  virtual int getZoneSelected() = 0;
  // A gradation control of the material placed on a script's window; callback and user data are handed to it
  // unchanged. 0 when no control could be made.
  virtual INT_PTR setupGradCtrlWnd(HWND hwnd, INT_PTR callback, INT_PTR callbackUserData) = 0;
  // Releases a control made by setupGradCtrlWnd; nothing for 0 or a value the material did not make.
  virtual void releaseGradCtrlWnd(INT_PTR instance) = 0;

  FPInterfaceDesc* GetDesc() override;

 protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

// The material's parameters as the shading reads them, filled from block "basic" for one time by
// Kvo3Mtl::CacheParameters. Percentages are fractions, except the highlight map opacity (in percent) and the
// sharpness (hiSharp x 0.0099, so 100 gives 0.99). Shading threads only read it; it changes only on the
// user-interface thread, never while a frame is shaded.
struct Kvo3MtlCache {
  float shade = 0.0f;
  Color hiColor{0.0f, 0.0f, 0.0f};
  int hiBlend = 0;
  float hiAlpha = 0.0f;
  float hiLevel = 0.0f;
  float hiGross = 0.0f;
  float hiAniso = 0.0f;
  float hiOrient = 0.0f;
  float hiDiff = 0.0f;
  float hiDiffRange = 0.0f;
  float hiSquash = 0.0f;
  float hiSharp = 0.0f;
  float hiMapOpacity = 0.0f;  // percent
  int hiMapEnable = 0;
  int hiMapchEnable = 0;
  int hiMapchChannel = 0;
  int bumpEnable = 0;
  int bumpHiDisable = 0;
  int reflecEnable = 0;
  int rndAuto = 0;
  int rndInterval = 0;
  int rndMoveDetect = 0;
  int strokeOnly = 0;
  int strokeHiddenFace = 0;
  float bumpAmount = 0.0f;
  float reflecAmount = 0.0f;
  float strokeScale = 1.0f;  // 1 / (strokeScale x 0.01)
  Mtl* advanced = nullptr;   // reference 4 when the cache was filled
};

// What the illumination of one sample gives besides the record's intensity, antialias scale and light chroma.
struct Kvo3MtlIllum {
  float highlight = 0.0f;  // mean of the highlight light
  float shadow = 0.0f;     // 0..1, the shadowed share of the direct light; 0 while shadow blend is off
};

// The share (0..1) of the direct diffuse light at sc's sample that its shadows let through; 1 where no light
// measurably reaches it. Leaves sc's shadow flag as it found it.
float ShadowRatio(ShadeContext& sc);

class Kvo3Mtl : public Mtl, public Kvo3MtlInterface, public Kvo3ZoneOwner, public Kvo3MtlOwnShadeUser {
 public:
  enum : BlockID { kBasicBlock = 0, kGradBlock = 1, kVersionBlock = 2 };
  enum : int {
    kBasicBlockRef = 0,
    kGradBlockRef = 1,
    kVersionBlockRef = 2,
    kBasicMtlRef = 3,
    kExtMtlRef = 4,
    kLineMtlRef = 5,
    kHiMapRef = 6,
    kHiLevelMapRef = 7,
    kHiGrossMapRef = 8,
    kBumpMapRef = 9,
    kReflecMapRef = 10,
    kFirstZoneRef = 11,
  };
  static constexpr int kNumFixedRefs = kFirstZoneRef;
  static constexpr int kNumOwnMaps = 5;  // sub-maps 0 to 4 are references 6 to 10
  // Parameters of block "basic".
  enum : ParamID {
    kBasicMaterial = 0,
    kShade = 1,
    kHiColor = 2,
    kHiBlend = 3,
    kHiLevel = 4,
    kHiGross = 5,
    kHiSharp = 6,
    kHiAniso = 7,
    kHiOrient = 8,
    kHiMapOpacity = 9,
    kHiMapEnable = 10,
    kHiMap = 11,
    kHiLevelMap = 12,
    kHiGrossMap = 13,
    kBumpEnable = 14,
    kBumpAmount = 15,
    kBumpMap = 16,
    kReflecEnable = 17,
    kReflecAmount = 18,
    kReflecMap = 19,
    kRndAuto = 20,
    kRndInterval = 21,
    kRndMoveDetect = 22,
    kStrokeScale = 23,
    kStrokeOnly = 24,
    kStrokeHiddenFace = 25,
    kExtMaterial = 26,
    kHiAlpha = 27,
    kHiDiff = 28,
    kHiDiffRange = 29,
    kHiMapchEnable = 30,
    kHiMapchChannel = 31,
    kBumpHiDisable = 32,
    kLineMaterial = 33,
    kZone = 34,
    kHiSquash = 35,
  };
  // The largest table the zone-table edits make; longer tables handed to setZone are cut, with a warning.
  static constexpr int kMaxZones = 200;
  // The largest zone count a scene file may give; a count beyond it is damage.
  static constexpr int kMaxLoadedZones = 0xFFFF;
  // Scene-file chunks.
  static constexpr USHORT kZoneCountChunk = 0x2000;
  static constexpr USHORT kMtlBaseChunk = 0x1000;
  // How long the sub-material check waits after the last update that found a wrong slot.
  static constexpr int kSubMaterialCheckDelayMs = 50;
  // The clock the sub-material check waits by: the machine's steady clock unless a test drives its own. It is read
  // when a material is made, so it is set before the materials it should drive; nullptr goes back to the steady
  // clock. The clock must outlive those materials.
  static void SetSubMaterialCheckClock(DelayClock* clock);
  // True while a sub-material check waits or its worker has not yet finished.
  bool SubMaterialCheckPending() { return delayedCall.Pending(); }

  // loading: the host creates the object to fill it from a scene file; it then stays empty until Load and the
  // restoration of its references. Otherwise the material starts with its defaults (InitDefaults).
  explicit Kvo3Mtl(BOOL loading);
  ~Kvo3Mtl() override;

  // ---- host object ----
  Class_ID ClassID() override { return kKvo3MtlClassID; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  void GetClassName(CStr& s) override;  // "Korvo 3"
  BaseInterface* GetInterface(Interface_ID id) override;

  int NumRefs() override { return kNumFixedRefs + getZoneNum(); }
  RefTargetHandle GetReference(int i) override;
  int NumSubs() override { return NumRefs(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  // The blocks' rollout titles ("Basic Parameters", "Gradations", and nothing for "version"), the slots' track
  // names, then "Zone1", "Zone2", ...
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 3; }
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // Chunk 0x2000 holds the zone count, 0x1000 the material base data. Load sizes the zone table with empty entries
  // that the host then fills; a count that cannot be read whole or lies outside 0..kMaxLoadedZones fails it, and a
  // stream without the count loads with no zones.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // A new material with clones of the blocks, sub-materials, maps and zones, and the same current zone. Recorded
  // for no undo.
  RefTargetHandle Clone(RemapDir& remap) override;
  // The blocks back to their defaults, then InitDefaults.
  void Reset() override;

  // ---- materials and maps ----
  int NumSubMtls() override { return 3; }
  Mtl* GetSubMtl(int i) override;
  void SetSubMtl(int i, Mtl* m) override;
  CStr GetSubMtlSlotName(int i) override;  // "BASE MTL", "Advanced", "Line Functions"

  // Sub-maps 0 to 4 are references 6 to 10; then, for every zone in order that is not empty, its colour map and
  // its strokes (1 + stroke count entries).
  int NumSubTexmaps() override;
  Texmap* GetSubTexmap(int i) override;
  // Sub-map 3 also sets `bumpEnable` and 4 `reflecEnable` (at time 0) to whether a map is given.
  void SetSubTexmap(int i, Texmap* m) override;
  // Own maps by their slot names; zone maps as "<zone number>-<zone slot name>", such as "2-COLOR MAP".
  CStr GetSubTexmapSlotName(int i);
  int SubTexmapOn(int) override { return 1; }
  // The material's sub-map index of sub-map k of zone (0 its colour map, 1 + j its stroke j); -1 when the zone is
  // not in the table or has no such sub-map.
  int FindZoneSubTexmap(Kvo3Zone* zone, int k);

  // The default requirements, then, while `strokeOnly` is on, transparency added (hidden faces off) or removed
  // (hidden faces on). Reads the cache.
  ULONG Requirements(int subMtlNum) override;
  // The highlight map channel while it is on, then the mappings of every enabled stroke of every zone.
  void LocalMappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) override;

  Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;  // black
  Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;  // viewportDiffuse
  Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;
  float GetShininess(int mtlNum = 0, BOOL backFace = FALSE) override;  // at least 0.01
  float GetShinStr(int mtlNum = 0, BOOL backFace = FALSE) override;
  float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) override;  // the basic material's; 0 without one
  float GetSelfIllum(int, BOOL) override { return 0.0f; }
  BOOL GetSelfIllumColorOn(int, BOOL) override { return TRUE; }
  // viewportSelfIllumDelta times the mean of the scene's ambient light at the host's current time: black without
  // a host.
  Color GetSelfIllumColor(int mtlNum = 0, BOOL backFace = FALSE) override;

  // ---- shading ----
  // Shades one sample for the material's own output and every render element that wants toon values. Runs on
  // several render threads at once; reads only what Update cached and writes only sc (and the stack). Without a
  // basic material sc is left as it is; a multi-material basic material whose selected sub-material is a toon
  // material hands the sample to it; a shadow-mode call shades only the basic material.
  void Shade(ShadeContext& sc) override;
  // One sample for all items of ip (item count set by the caller, the basic material already shaded into sc.out):
  // bump, highlight normal, reflection, illumination, zones, highlight, shadow blend and the write-back.
  void ShadeOutputs(ShadeContext& sc, Kvo3MtlIllumParamsBase& ip);
  // The illumination at sc for highlight normal hiNormal: fills ip's intensity, aaWidth and lightChroma. Leaves the
  // context's index of refraction at 1.5 and its shadow flag as it was.
  Kvo3MtlIllum ComputeIllum(ShadeContext& sc, const Point3& hiNormal, Kvo3MtlIllumParamsBase& ip) const;
  // Zone weights for ip's intensity into zp, then every item's colour, coverage and alpha accumulated over the
  // zones; item 0 is the material's own. external: an external stroke element takes the strokes, so the material's
  // own item gets none.
  void ShadeZones(ShadeContext& sc, Kvo3MtlIllumParamsBase& ip, Kvo3ZoneIllumParamsBase& zp, bool external);
  // The zone weights alone (soft borders, normalised, S-curve twice, normalised again) for intensity with the
  // record's antialias scale; weights and zoneIds hold one entry per zone.
  void ZoneWeights(float intensity, float aaWidth, float* weights, int* zoneIds) const;

  // The highlight amount shaped by the level (its ceiling 1 - (1 - level)^2) and the sharpness (the width of the
  // edge around half the ceiling; hard at the cached 100 % while zone antialiasing is off). An amount at or above
  // the ceiling passes unchanged, at most 1. Before the highlight alpha.
  static float ShapeHighlight(float amount, float level, float sharpness, float zoneAnti);

  // ---- update ----
  // Prepares the shading of time t: the parameters into the cache, the zones, sub-materials and maps updated, the
  // Advanced Settings cache copied, the internal shader set up and the viewport colours computed, all once per
  // validity interval; narrows valid to it. While slot 4 or 5 holds the wrong class nothing changes (valid
  // neither) and the sub-material check is asked for.
  void Update(TimeValue t, Interval& valid) override;
  // Runs Update and gives the span the cache holds for (never while it was not filled).
  Interval Validity(TimeValue t) override;
  // Whether slot 4 holds a Kvo3MtlEx and slot 5 a Kvo3MtlLine.
  bool SubMaterialsValid();
  // Puts the backup of each wrong slot back, tells the dependents, and warns once per slot put back (not in quiet
  // mode). User-interface thread; the deferred call of the check lands here.
  void CheckSubMaterials();

  // ---- Kvo3MtlInterface ----
  void setZone(Tab<ReferenceTarget*>& zones) override;
  int getZoneNum() override { return zones.Count(); }
  ReferenceTarget* getZone(int index) override;
  int getZoneSelected() override { return selectedZone; }
  INT_PTR setupGradCtrlWnd(HWND hwnd, INT_PTR callback, INT_PTR callbackUserData) override;
  void releaseGradCtrlWnd(INT_PTR instance) override;

  // ---- Kvo3ZoneOwner ----
  // Keeps zone from starting before its predecessor starts or ending after its successor ends, and moves the
  // neighbours' facing ends to meet it. Nothing while undo or redo runs, for a zone not in the table, and for
  // positions that are not finite numbers.
  void ClampZoneNeighbours(Kvo3Zone* zone) override;
  void RefreshGradCtrls() override { RefreshGradCtrls(nullptr, 0); }

  // ---- zone table ----
  Kvo3Zone* GetZone(int index);  // getZone as a zone
  // Makes zone index (clamped to the table) current and refreshes the gradation controls (with marker flags, one
  // per zone, when given). False when that entry is empty (nothing changes) or no zone rollout took it over.
  bool SelectZone(int index, const int* flags = nullptr, int flagCount = 0);
  // Inserts one new zone at position p (percent), splitting the zone that holds p, and makes it current; its index,
  // or -1 (nothing changed) for p outside 0..100, a full table (with a warning) or an empty entry met on the way.
  // Opens no undo step.
  int InsertZoneAt(float p);
  // Refreshes the gradation rollup's control and every control made by setupGradCtrlWnd.
  void RefreshGradCtrls(const int* flags, int flagCount);
  // "Zone<k + 1>" for a zone index, empty outside the table.
  CStr GetZoneName(int k);
  // Tells the user that a zone table was cut to kMaxZones (not in quiet mode).
  static void WarnZoneLimit();
  // A zone position parameter (kPosMin or kPosMax) at time 0; false, leaving v, when the zone has no block or the
  // value is not a finite number.
  static bool ReadZonePos(Kvo3Zone* zone, ParamID id, float& v);
  // Writes it at time 0 with the macro recorder off.
  static void WriteZonePos(Kvo3Zone* zone, ParamID id, float v);

  // ---- defaults and cache ----
  // The new material's state: a default standard material, new Advanced Settings and Line Functions, the blocks at
  // their defaults, the "Default" gradation of the store (four grey zones without one), effects channel 1.
  void InitDefaults();
  // Reads block "basic" at t into the cache, narrowing valid (a step of the material's update).
  void CacheParameters(TimeValue t, Interval& valid);
  const Kvo3MtlCache& Cache() const { return cache; }
  // The Advanced Settings cache as of the last Update.
  const Kvo3MtlExCache& ExCache() const { return exCache; }

  // ---- rollouts (Kvo3MtlRollups.cpp) ----
  // The material editor's rollouts: the blocks' automatic rollouts, "Gradations" with its control, presets and
  // zone-position clipboard; the open or closed states their user last gave them.
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
  // The small map buttons of the specular level and the glossiness show "M" while they hold a map, and the map's
  // name as their tooltip; nothing while the rollout is closed.
  void UpdateMapButtonLabels();
  // The editor shows material where it showed previous: material's current zone takes over the zone rollout that
  // previous had open. Nothing without a previous material, a current zone or an open zone rollout.
  static void HandOverZoneRollup(Kvo3Mtl* material, Kvo3Mtl* previous);
  // Opens the colour picker of the open zone rollout's colour swatch (the rollout shows the current zone, so the
  // index is not needed); nothing while no zone rollout is open.
  void EditZoneColor(int zoneIndex);

  // The parameter map of the open zone rollout (set and cleared by that rollout), or null.
  void SetZoneRollupMap(IParamMap2* map) { zoneRollupMap = map; }
  IParamMap2* GetZoneRollupMap() const { return zoneRollupMap; }
  Kvo3MtlShader* GetShader() const { return shader; }
  // The last Kvo3MtlEx / Kvo3MtlLine slots 4 and 5 held before they received something else; null otherwise.
  ReferenceTarget* GetExtBackup() { return extBackup.GetReference(0); }
  ReferenceTarget* GetLineBackup() { return lineBackup.GetReference(0); }
  int NumGradCtrls() const { return gradCtrls.Count(); }

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  friend class ZoneRestore;

  void SetFixedReference(int i, RefTargetHandle target);
  void SetZoneReference(int k, RefTargetHandle target);
  // Drops every zone reference and sizes the table to n empty entries; the `zone` table count follows.
  void ResetZoneTable(int n);
  void SetZoneTableCount(int n);
  void BuildBuiltInZones();
  // Finds the zone holding sub-map i (i >= kNumOwnMaps): the zone and the index k within it.
  Kvo3Zone* FindSubTexmapZone(int i, int& k);

  // With strokes only and hidden faces shown: what lies behind the sample (background, atmosphere) shows through
  // the material's transparency.
  void ShowHiddenFace(ShadeContext& sc);
  // The internal shader set up from the caches for t, narrowing valid.
  void UpdateInternalShader(TimeValue t, Interval& valid);
  // The one diffuse colour (and the self-illumination change) that summarise the gradation in the viewport.
  void UpdateViewportColors();
  // The delayed call's callback, on its worker thread: posts the check to the user-interface thread, by handle.
  static void PostSubMaterialCheck(void* material);
  // Slot i back to its backup when it is wrong and there is one; true when it was put back.
  bool PutBackSubMaterial(int i, ReferenceTarget* backup, UINT warning);

  // Slots 0 to 10 as the reference system set them, and as the types the material uses them as.
  ReferenceTarget* refs[kNumFixedRefs] = {};
  IParamBlock2* blocks[3] = {};
  Mtl* subMtls[3] = {};
  Texmap* maps[kNumOwnMaps] = {};
  // Zone i is reference 11 + i; zoneRefs keeps what was set (a target that is not a zone reads as an empty zone).
  Tab<ReferenceTarget*> zoneRefs;
  Tab<Kvo3Zone*> zones;
  // Each zone's trapezoid between its neighbours, made at update for the samples (see Kvo3ZoneBand).
  std::vector<Kvo3ZoneBand> zoneBands;

  static DelayClock& SubMaterialCheckClock();
  DelayedCall delayedCall{SubMaterialCheckClock()};
  ReferenceHolder extBackup;
  ReferenceHolder lineBackup;
  Interval validity;
  int selectedZone = 0;
  IParamMap2* zoneRollupMap = nullptr;
  Kvo3MtlCache cache;
  Kvo3MtlExCache exCache;
  Color viewportDiffuse{0.0f, 0.0f, 0.0f};
  Color viewportSelfIllumDelta{0.0f, 0.0f, 0.0f};
  Kvo3MtlShader* shader = nullptr;
  Tab<GradCtrl*> gradCtrls;  // made through setupGradCtrlWnd; not owned
  bool destroying = false;
};

class CDescKvo3Mtl final : public Kvo3ClassDescFor<Kvo3Mtl, kKvo3MtlIdentity, true> {};

extern constinit LibStatic<CDescKvo3Mtl> theKvo3MtlDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3MtlBlockDescs[3];
extern constinit LibStatic<FPInterfaceDesc> theKvo3MtlInterfaceDesc;

// Builds the function-publishing descriptor "Kvo3Mtl" and its parameter-block descriptors (one step of the library's
// start-up).
void ConstructKvo3MtlStatics();
