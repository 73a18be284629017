/*
 * Implements the toon material Kvo3Mtl: its parameter-block descriptors, its published interface,
 * its references and its shading cache. The fixed references hold three blocks, three
 * sub-materials and the material's own maps, and are followed by a variable table of zones kept in
 * zoneRefs and zones. Update checks the classes of the advanced and line sub-materials, copies
 * block values into cache as fractions, updates the zones and derives each zone's band from its
 * neighbours, then updates the sub-materials and maps, sets up the internal shader and recomputes
 * the viewport colours. Zone-table edits go through setZone, which records a ZoneRestore for undo,
 * and ClampZoneNeighbours keeps neighbouring zone ranges in order. Everything tied to the user
 * interface is reached through the link set by SetKvo3MtlUiLink, and nothing is done when a link
 * or one of its members is missing.
 */
#include "material/Kvo3Mtl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "core/util/CountedChunks.h"
#include "core/Settings.h"
#include "core/ui/DelayCallback.h"
#include "core/ui/KorvoMessageBox.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Interface.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/Texmap.h"
#include "host/win/MessageBox.h"
#include "material/GradationFiles.h"
#include "material/Kvo3MtlDlgProc.h"
#include "material/Kvo3MtlEx.h"
#include "material/Kvo3MtlLine.h"
#include "material/Kvo3MtlShader.h"
#include "material/Kvo3MtlUiLink.h"
#include "material/Kvo3Zone.h"
#include "material/ZoneRestore.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3Mtl> theKvo3MtlDesc;
// One descriptor for each block, in the order basic, grad, version. SetFixedReference accepts a
// block at reference i only when its descriptor is entry i, so block reference indices must match
// these positions.
constinit LibStatic<ParamBlockDesc2> theKvo3MtlBlockDescs[3];
constinit LibStatic<FPInterfaceDesc> theKvo3MtlInterfaceDesc;

namespace {

// Stays null until SetKvo3MtlUiLink. Every caller checks it and the member it needs, so without a
// link the material still shades, but it has no rollout binding and no controls.
constinit const Kvo3MtlUiLink* gUiLink = nullptr;

// Percentages are plain floats in percent, so that the ini serialisers store them.
void AddBasicParams(ParamBlockDesc2& b) {
  using K = Kvo3Mtl;
  // OwnersRef ties the parameter to the material's reference slot: the block reads and writes that
  // slot instead of holding its own pointer.
  b.AddParam(K::kBasicMaterial, "basicMaterial", TYPE_MTL, 0, IDS_MTL_BASIC_MTL)
      .OwnersRef(K::kBasicMtlRef)
      .Button(ParamControl::MtlButton, 1000);
  // Stored in percent; CacheParameters turns it into a fraction, so 40 becomes 0.4.
  b.AddParam(K::kShade, "shade", TYPE_FLOAT, P_ANIMATABLE, IDS_MTL_SHADE)
      .Default(0.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1043, 1045, 0.1f);
  b.AddParam(K::kHiColor, "hiColor", TYPE_RGBA, P_ANIMATABLE, IDS_MTL_HI_COLOR)
      .Default(Color(1.0f, 1.0f, 1.0f))
      .ColorSwatch(1017);
  // A blend-mode list position; the rollout drives its combo box (1018) itself.
  b.AddParam(K::kHiBlend, "hiBlend", TYPE_INT, 0, IDS_MTL_HI_BLEND).Default(0).Range(0, 15);
  b.AddParam(K::kHiAlpha, "hiAlpha", TYPE_FLOAT, P_ANIMATABLE, IDS_MTL_HI_ALPHA)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1135, 1136, 0.1f);
  // Percent without an upper cap of 100: the range 0..999 is cached as 0..9.99.
  b.AddParam(K::kHiLevel, "hiLevel", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_LEVEL)
      .Default(0)
      .Range(0, 999)
      .Spinner(SpinnerKind::Int, 1019, 1020, 1.0f);
  b.AddParam(K::kHiGross, "hiGross", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_GROSS)
      .Default(10)
      .Range(0, 100)
      .Spinner(SpinnerKind::Int, 1021, 1002, 1.0f);
  b.AddParam(K::kHiSquash, "hiSquash", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_SQUASH)
      .Default(0)
      .Range(0, 100)
      .Spinner(SpinnerKind::Int, 1054, 1011, 1.0f);
  b.AddParam(K::kHiAniso, "hiAniso", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_ANISO)
      .Default(0)
      .Range(0, 100)
      .Spinner(SpinnerKind::Int, 1028, 1029, 1.0f);
  // Hundredths: the cache divides by 100, so the range ±36000 gives ±360.
  b.AddParam(K::kHiOrient, "hiOrient", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_ORIENT)
      .Default(0)
      .Range(-36000, 36000)
      .Spinner(SpinnerKind::Int, 1030, 1004, 1.0f);
  // The cache scales this by 0.0099, so the top value of 100 gives 0.99 and never 1.
  b.AddParam(K::kHiSharp, "hiSharp", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_SHARP)
      .Default(0)
      .Range(0, 100)
      .Spinner(SpinnerKind::Int, 1044, 1008, 1.0f);
  b.AddParam(K::kHiDiff, "hiDiff", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_DIFF)
      .Default(0)
      .Range(0, 100)
      .Spinner(SpinnerKind::Int, 1046, 1047, 1.0f);
  b.AddParam(K::kHiDiffRange, "hiDiffRange", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_DIFF_RANGE)
      .Default(0)
      .Range(-100, 100)
      .Spinner(SpinnerKind::Int, 1048, 1009, 1.0f);
  b.AddParam(K::kHiMapOpacity, "hiMapOpacity", TYPE_FLOAT, P_ANIMATABLE, IDS_MTL_HI_MAP_OPACITY)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1032, 1033, 0.1f);
  b.AddParam(K::kHiMapEnable, "hiMapEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTL_HI_MAP_ENABLE)
      .Default(true)
      .CheckBox(1034);
  b.AddParam(K::kHiMap, "hiMap", TYPE_TEXMAP, 0, IDS_MTL_HI_MAP)
      .OwnersRef(K::kHiMapRef)
      .Button(ParamControl::MapButton, 1035);
  b.AddParam(K::kHiLevelMap, "hiLevelMap", TYPE_TEXMAP, P_NO_AUTO_LABELS, IDS_MTL_HI_LEVEL_MAP)
      .OwnersRef(K::kHiLevelMapRef)
      .Button(ParamControl::MapButton, 1038);
  b.AddParam(K::kHiGrossMap, "hiGrossMap", TYPE_TEXMAP, P_NO_AUTO_LABELS, IDS_MTL_HI_GROSS_MAP)
      .OwnersRef(K::kHiGrossMapRef)
      .Button(ParamControl::MapButton, 1039);
  b.AddParam(K::kHiMapchEnable, "hiMapchEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTL_HI_MAPCH_ENABLE)
      .Default(false)
      .CheckBox(1049);
  // LocalMappingsRequired asks for this channel only while hiMapchEnable is on.
  b.AddParam(K::kHiMapchChannel, "hiMapchChannel", TYPE_INT, P_ANIMATABLE, IDS_MTL_HI_MAPCH_CHANNEL)
      .Default(99)
      .Range(1, 99)
      .Spinner(SpinnerKind::Int, 1050, 1010, 1.0f);
  b.AddParam(K::kBumpEnable, "bumpEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTL_BUMP_ENABLE).Default(false).CheckBox(1037);
  b.AddParam(K::kBumpAmount, "bumpAmount", TYPE_INT, P_ANIMATABLE, IDS_MTL_BUMP_AMOUNT)
      .Default(30)
      .Range(-999, 999)
      .Spinner(SpinnerKind::Int, 1031, 1006, 1.0f);
  b.AddParam(K::kBumpMap, "bumpMap", TYPE_TEXMAP, 0, IDS_MTL_BUMP_MAP)
      .OwnersRef(K::kBumpMapRef)
      .Button(ParamControl::MapButton, 1036);
  b.AddParam(K::kBumpHiDisable, "bumpHiDisable", TYPE_BOOL, P_ANIMATABLE, IDS_MTL_BUMP_HI_DISABLE)
      .Default(false)
      .CheckBox(1051);
  b.AddParam(K::kReflecEnable, "reflecEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTL_REFLEC_ENABLE)
      .Default(false)
      .CheckBox(1042);
  b.AddParam(K::kReflecAmount, "reflecAmount", TYPE_INT, P_ANIMATABLE, IDS_MTL_REFLEC_AMOUNT)
      .Default(100)
      .Range(0, 100)
      .Spinner(SpinnerKind::Int, 1041, 1007, 1.0f);
  b.AddParam(K::kReflecMap, "reflecMap", TYPE_TEXMAP, 0, IDS_MTL_REFLEC_MAP)
      .OwnersRef(K::kReflecMapRef)
      .Button(ParamControl::MapButton, 1040);
  b.AddParam(K::kRndAuto, "rndAuto", TYPE_BOOL, 0, IDS_MTL_RND_AUTO).Default(false).CheckBox(1023);
  b.AddParam(K::kRndInterval, "rndInterval", TYPE_INT, 0, IDS_MTL_RND_INTERVAL)
      .Default(1)
      .Range(1, 999)
      .Spinner(SpinnerKind::Int, 1024, 1003, 1.0f);
  b.AddParam(K::kRndMoveDetect, "rndMoveDetect", TYPE_BOOL, 0, IDS_MTL_RND_MOVE_DETECT).Default(false).CheckBox(1025);
  b.AddParam(K::kStrokeOnly, "strokeOnly", TYPE_BOOL, P_ANIMATABLE, IDS_MTL_STROKE_ONLY).Default(false).CheckBox(1022);
  // The cache keeps the reciprocal of the fraction: 200 % becomes 1 / 2 = 0.5.
  b.AddParam(K::kStrokeScale, "strokeScale", TYPE_FLOAT, P_ANIMATABLE, IDS_MTL_STROKE_SCALE)
      .Default(100.0f)
      .Range(1.0f, 999.0f)
      .Spinner(SpinnerKind::Float, 1027, 1005, 1.0f);
  b.AddParam(K::kStrokeHiddenFace, "strokeHiddenFace", TYPE_BOOL, P_ANIMATABLE, IDS_MTL_STROKE_HFACE)
      .Default(false)
      .CheckBox(1026);
  b.AddParam(K::kExtMaterial, "extMaterial", TYPE_MTL, P_NO_AUTO_LABELS, IDS_MTL_EXT_MTL)
      .OwnersRef(K::kExtMtlRef)
      .Button(ParamControl::MtlButton, 1052);
  b.AddParam(K::kLineMaterial, "lineMaterial", TYPE_MTL, P_NO_AUTO_LABELS, IDS_MTL_LINE_MTL)
      .OwnersRef(K::kLineMtlRef)
      .Button(ParamControl::MtlButton, 1053);
  // Stores nothing itself: entry i is the material's reference 11 + i.
  b.AddParam(K::kZone, "zone", TYPE_REFTARG_TAB, P_VARIABLE_SIZE, IDS_MTL_ZONES)
      .OwnersRef(K::kFirstZoneRef)
      .TableSize(0);
}

// A null target never matches, and both the super class and the class ID must agree.
bool IsClass(ReferenceTarget* t, SClass_ID sclass, const Class_ID& id) {
  return t && t->SuperClassID() == sclass && t->ClassID() == id;
}

// A slot's name in track lists: the slot, and what it holds when it holds something.
CStr SlotTrackName(const CStr& slot, MtlBase* held) {
  // With nothing held, or a holder without a name, the bare slot name is used.
  if (!held || held->GetName().isNull()) return slot;
  return slot + CStr(": ") + held->GetName();
}

// Reads the zone's colour at time t; a zone without a block gives black.
Color ZoneColor(Kvo3Zone* zone, TimeValue t) {
  IParamBlock2* b = zone->GetParamBlock(0);
  return b ? b->GetColor(Kvo3Zone::kColor, t) : Color(0.0f, 0.0f, 0.0f);
}

// The sub-material check on its way to the user-interface thread. It knows the material only by handle: a
// material deleted while the call waits is simply not found.
class SubMaterialCheckCall : public DelayCallback {
 public:
  explicit SubMaterialCheckCall(AnimHandle material) : material_(material) {}
  void Execute() override {
    // The cast also turns away anything else that now answers to the handle, so the check runs
    // only on a Kvo3Mtl.
    if (auto* m = dynamic_cast<Kvo3Mtl*>(Animatable::GetAnimByHandle(material_))) m->CheckSubMaterials();
  }

 private:
  AnimHandle material_;
};

// The easing function that UpdateViewportColors hands to AreaOnAxis to weight the zones toward the
// bright end.
float Square(float p) {
  return p * p;
}

}  // namespace

void SetKvo3MtlUiLink(const Kvo3MtlUiLink* link) {
  gUiLink = link;
}

const Kvo3MtlUiLink* GetKvo3MtlUiLink() {
  return gUiLink;
}

// Builds the published interface and the three block descriptors. SetFixedReference accepts a
// block only when its descriptor is one built here.
void ConstructKvo3MtlStatics() {
  FPInterfaceDesc& fp =
      theKvo3MtlInterfaceDesc.Construct("Kvo3Mtl interface", kKvo3MtlInterfaceID, "Kvo3Mtl", 0, nullptr, FP_MIXIN);
  // Each function ID named here must have a case in _dispatch_fn; an ID without one answers
  // FPS_NO_SUCH_FUNCTION.
  fp.AddFunction(Kvo3MtlInterface::kSetZone, "setZone", TYPE_VOID, {{"zones", TYPE_REFTARG_TAB_BR}});
  fp.AddFunction(Kvo3MtlInterface::kGetZoneNum, "getZoneNum", TYPE_INT);
  fp.AddFunction(Kvo3MtlInterface::kGetZone, "getZone", TYPE_REFTARG, {{"index", TYPE_INT}});
  fp.AddFunction(Kvo3MtlInterface::kGetZoneSelected, "getZoneSelected", TYPE_INT);
  fp.AddFunction(Kvo3MtlInterface::kSetupGradCtrlWnd, "setupGradCtrlWnd", TYPE_INTPTR,
                 {{"hwnd", TYPE_HWND}, {"callback", TYPE_INTPTR}, {"callbackUserData", TYPE_INTPTR}});
  fp.AddFunction(Kvo3MtlInterface::kReleaseGradCtrlWnd, "releaseGradCtrlWnd", TYPE_VOID, {{"instance", TYPE_INTPTR}});

  // P_AUTO_CONSTRUCT with the block's reference index: MakeAutoParamBlocks creates the block and
  // puts it in that reference.
  ParamBlockDesc2& basic =
      theKvo3MtlBlockDescs[0].Construct("Kvo3Mtl block basic", Kvo3Mtl::kBasicBlock, "basic", IDS_MTL_BASIC_TITLE,
                                        nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, Kvo3Mtl::kBasicBlockRef);
  basic.SetRollout(IDD_KVO3MTL_BASIC, IDS_MTL_BASIC_TITLE);
  AddBasicParams(basic);

  ParamBlockDesc2& grad =
      theKvo3MtlBlockDescs[1].Construct("Kvo3Mtl block grad", Kvo3Mtl::kGradBlock, "grad", IDS_MTL_GRAD_TITLE, nullptr,
                                        P_AUTO_CONSTRUCT | P_AUTO_UI, Kvo3Mtl::kGradBlockRef);
  grad.SetRollout(IDD_KVO3MTL_GRAD, IDS_MTL_GRAD_TITLE);
  // The version rollout is built by the material itself.
  theKvo3MtlBlockDescs[2].Construct("Kvo3Mtl block version", Kvo3Mtl::kVersionBlock, "version", 0, nullptr,
                                    P_AUTO_CONSTRUCT, Kvo3Mtl::kVersionBlockRef);
}

// ---- function publishing ----

Kvo3MtlInterface::~Kvo3MtlInterface() = default;

FPInterfaceDesc* Kvo3MtlInterface::GetDesc() {
  return theKvo3MtlInterfaceDesc.get();
}

FPStatus Kvo3MtlInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  // A call without parameters counts as zero given, so any function that needs arguments fails
  // before it touches p.
  const int given = p ? p->params.Count() : 0;
  auto arg = [&](int i, int type) { return given > i && p->params[i].type == type; };
  switch (fid) {
    case kSetZone:
      // Exactly one table argument is required, and a null table is refused too.
      if (given != 1 || !arg(0, TYPE_REFTARG_TAB_BR) || !p->params[0].r_tab) return FPS_FAIL;
      setZone(*p->params[0].r_tab);
      result.LoadVoid();
      return FPS_OK;
    case kGetZoneNum:
      result.LoadInt(getZoneNum());
      return FPS_OK;
    case kGetZone:
      // A BOOL is accepted as an index as well; both are read through the same integer member.
      if (given != 1 || !(arg(0, TYPE_INT) || arg(0, TYPE_BOOL))) return FPS_FAIL;
      result.LoadRefTarg(getZone(p->params[0].i));
      return FPS_OK;
    case kGetZoneSelected:
      result.LoadInt(getZoneSelected());
      return FPS_OK;
    case kSetupGradCtrlWnd:
      if (given != 3 || !arg(0, TYPE_HWND) || !arg(1, TYPE_INTPTR) || !arg(2, TYPE_INTPTR)) return FPS_FAIL;
      // The control's pointer goes back as an integer; it is 0 when no control was made.
      result.LoadIntPtr(setupGradCtrlWnd(p->params[0].hwnd, p->params[1].intptr, p->params[2].intptr));
      return FPS_OK;
    case kReleaseGradCtrlWnd:
      if (given != 1 || !arg(0, TYPE_INTPTR)) return FPS_FAIL;
      releaseGradCtrlWnd(p->params[0].intptr);
      result.LoadVoid();
      return FPS_OK;
    default:
      return FPS_NO_SUCH_FUNCTION;
  }
}

// ---- construction ----

Kvo3Mtl::Kvo3Mtl(BOOL loading) {
  // NEVER forces the first Update to compute everything.
  validity = NEVER;
  theKvo3MtlDesc->MakeAutoParamBlocks(this);
  {
    // The internal shader is part of the new material, not an edit.
    HoldSuspendedScope suspended;
    // The shader belongs to the material and is deleted in its destructor.
    shader = new Kvo3MtlShader;
    shader->SetSpecularClr(Color(1.0f, 1.0f, 1.0f), 0);
  }
  // A material being loaded keeps empty slots: Load sizes the zone table, and the loader restores
  // the references.
  if (!loading) InitDefaults();
}

Kvo3Mtl::~Kvo3Mtl() {
  // First, so that no check is posted once the material has started to go (one posted before finds nothing).
  delayedCall.Stop();
  destroying = true;
  // Zones that outlive the material (in undo records, clipboards or other materials) must not call back into it.
  for (Kvo3Zone* z : zones) {
    // Only zones that still name this material as owner are released; a zone taken over by another
    // owner keeps it.
    if (z && z->GetOwner() == this) z->SetOwner(nullptr);
  }
  delete shader;
  // The controls belong to the scripts that made them, and the open rollout to the editor: they stay, but must
  // never reach the material again.
  if (const Kvo3MtlUiLink* link = GetKvo3MtlUiLink(); link && link->materialDeleted)
    link->materialDeleted(this, gradCtrls.Addr(0), gradCtrls.Count());
  // The controls themselves are left to their makers, and the backups drop their references to the
  // old sub-materials.
  gradCtrls.ZeroCount();
  lineBackup.SetNumRefs(0);
  extBackup.SetNumRefs(0);
}

void Kvo3Mtl::InitDefaults() {
  // Defaults are part of making or resetting the material, so none of these changes enter the undo
  // history.
  HoldSuspendedScope suspended;
  validity = NEVER;

  // Made objects that the reference system refuses belong to nobody: they go at once.
  auto take = [this](int ref, ReferenceTarget* made) {
    if (made && ReplaceReference(ref, made) != REF_SUCCEED) made->DeleteThis();
  };
  StdMat* basicMtl = NewDefaultStdMat();
  // Naming happens before the reference takes the material, so the slot shows a named material at
  // once.
  if (Interface* core = GetCOREInterface(); core && basicMtl) core->AssignNewName(basicMtl);
  take(kBasicMtlRef, basicMtl);
  take(kExtMtlRef, static_cast<ReferenceTarget*>(theKvo3MtlExDesc->Create(FALSE)));
  take(kLineMtlRef, static_cast<ReferenceTarget*>(theKvo3MtlLineDesc->Create(FALSE)));

  for (IParamBlock2* b : blocks) {
    // Every block goes back to its parameters' defaults, including any animation.
    if (b) b->ResetAll(TRUE, TRUE);
  }

  // The table is emptied first. A missing or unusable "Default" section changes nothing, so the
  // table is still empty when the built-in gradation replaces it.
  ResetZoneTable(0);
  if (!gradationIni.IsConstructed() || !ReadGradationSection(gradationIni.get(), this, "Default", false))
    BuildBuiltInZones();
  // The kZone parameter mirrors the zone references, so its count must follow the zone count.
  SetZoneTableCount(getZoneNum());
  gbufID = 1;
}

// Four equal bands: zone i spans i·25 % to (i+1)·25 %, has ID i+1 and grey level i/4, so zone 2
// covers 50..75 % in grey 0.5.
void Kvo3Mtl::BuildBuiltInZones() {
  constexpr int kBuiltIn = 4;
  ResetZoneTable(kBuiltIn);
  for (int i = 0; i < kBuiltIn; ++i) {
    auto* zone = dynamic_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
    if (!zone) continue;
    if (IParamBlock2* b = zone->GetParamBlock(0)) {
      const float grey = static_cast<float>(i) / kBuiltIn;
      b->SetValue(Kvo3Zone::kPosMin, 0, i * 100.0f / kBuiltIn);
      b->SetValue(Kvo3Zone::kPosMax, 0, (i + 1) * 100.0f / kBuiltIn);
      b->SetValue(Kvo3Zone::kId, 0, i + 1);
      b->SetValue(Kvo3Zone::kColor, 0, Color(grey, grey, grey));
    }
    // A zone that the reference system refuses belongs to nobody and is deleted.
    if (ReplaceReference(kFirstZoneRef + i, zone) != REF_SUCCEED) zone->DeleteThis();
  }
  selectedZone = 0;
}

void Kvo3Mtl::Reset() {
  // The descriptor resets the blocks first; InitDefaults then rebuilds sub-materials and zones.
  theKvo3MtlDesc->Reset(this, TRUE, TRUE);
  InitDefaults();
}

// ---- host object ----

void Kvo3Mtl::GetClassName(CStr& s) {
  s = "Korvo 3";
}

BaseInterface* Kvo3Mtl::GetInterface(Interface_ID id) {
  // The mixin interface is the material itself, seen through its Kvo3MtlInterface base.
  if (id == kKvo3MtlInterfaceID) return static_cast<Kvo3MtlInterface*>(this);
  return Mtl::GetInterface(id);
}

RefTargetHandle Kvo3Mtl::GetReference(int i) {
  // Zone indices return the raw target, which may be something other than a zone. Indices past the
  // table give null.
  if (i >= 0 && i < kNumFixedRefs) return refs[i];
  const int k = i - kFirstZoneRef;
  return k >= 0 && k < zoneRefs.Count() ? zoneRefs[k] : nullptr;
}

void Kvo3Mtl::SetReference(int i, RefTargetHandle target) {
  // A zone index outside the current table is dropped, so the table must be sized (ResetZoneTable,
  // SetZoneTableCount) before zone references are set.
  if (i >= 0 && i < kNumFixedRefs)
    SetFixedReference(i, target);
  else if (const int k = i - kFirstZoneRef; k >= 0 && k < zones.Count())
    SetZoneReference(k, target);
}

void Kvo3Mtl::SetFixedReference(int i, RefTargetHandle target) {
  // The last valid sub-material of slots 4 and 5 is kept, so that the sub-material check can put it back.
  if ((i == kExtMtlRef || i == kLineMtlRef) && !destroying) {
    const Class_ID& id = i == kExtMtlRef ? kKvo3MtlExClassID : kKvo3MtlLineClassID;
    ReferenceHolder& backup = i == kExtMtlRef ? extBackup : lineBackup;
    if (IsClass(target, MATERIAL_CLASS_ID, id))
      backup.SetNumRefs(0);
    else if (IsClass(refs[i], MATERIAL_CLASS_ID, id))
      backup.SetSingle(refs[i]);
  }
  refs[i] = target;
  // A block whose descriptor is not this slot's stays in refs but is not used as a block.
  if (i <= kVersionBlockRef) {
    auto* block = dynamic_cast<IParamBlock2*>(target);
    blocks[i] = block && block->GetDesc() == theKvo3MtlBlockDescs[i].get() ? block : nullptr;
  } else if (i <= kLineMtlRef) {
    // A target that is not a material is kept in refs but leaves its sub-material entry null.
    subMtls[i - kBasicMtlRef] = dynamic_cast<Mtl*>(target);
  } else {
    maps[i - kHiMapRef] = dynamic_cast<Texmap*>(target);
    // The labels of these two map buttons depend on what the slots hold, so they are redrawn
    // whenever either slot changes.
    if ((i == kHiLevelMapRef || i == kHiGrossMapRef) && !destroying) UpdateMapButtonLabels();
  }
}

void Kvo3Mtl::SetZoneReference(int k, RefTargetHandle target) {
  // A zone being destroyed no longer casts to a zone, and is then left alone.
  Kvo3Zone* old = dynamic_cast<Kvo3Zone*>(zoneRefs[k]);
  // Only a true zone becomes a zone entry; any other target stays in zoneRefs with a null zone
  // entry.
  auto* zone = IsClass(target, REF_TARGET_CLASS_ID, kKvo3ZoneClassID) ? dynamic_cast<Kvo3Zone*>(target) : nullptr;
  zoneRefs[k] = target;
  zones[k] = zone;
  // The old zone loses its owner only when it appears nowhere else in the table, so a zone that
  // moves within the table stays owned.
  if (old && old != zone && old->GetOwner() == this && zones.Find(old) < 0) old->SetOwner(nullptr);
  if (!zone) return;
  Kvo3ZoneOwner* owner = zone->GetOwner();
  // A zone that already belongs to another material stays in the table, but is neither taken over
  // nor clamped.
  if (owner && owner != this) {
    ShowKorvoMessageBox("Kvo3Mtl::SetReference() failed", MB_OK);
    return;
  }
  zone->SetOwner(this);
  // Clamping comes after the owner is set, since each write it makes comes back to this material
  // for the zone written.
  ClampZoneNeighbours(zone);
}

CStr Kvo3Mtl::SubAnimName(int i) {
  switch (i) {
    case kBasicBlockRef:
      return LoadResText(IDS_MTL_BASIC_TITLE);
    case kGradBlockRef:
      return LoadResText(IDS_MTL_GRAD_TITLE);
    case kVersionBlockRef:
      return CStr();
    default:
      break;
  }
  if (i >= kBasicMtlRef && i <= kLineMtlRef) return SlotTrackName(GetSubMtlSlotName(i - kBasicMtlRef), subMtls[i - 3]);
  if (i >= kHiMapRef && i <= kReflecMapRef) return SlotTrackName(GetSubTexmapSlotName(i - kHiMapRef), maps[i - 6]);
  // Every other index is taken as a zone; past the table this is an empty name.
  return GetZoneName(i - kFirstZoneRef);
}

IParamBlock2* Kvo3Mtl::GetParamBlock(int i) {
  return i >= 0 && i < 3 ? blocks[i] : nullptr;
}

IParamBlock2* Kvo3Mtl::GetParamBlockByID(BlockID id) {
  for (IParamBlock2* b : blocks) {
    if (b && b->ID() == id) return b;
  }
  return nullptr;
}

RefResult Kvo3Mtl::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE:
      // Any change in any referenced target invalidates the cache, so the next Update recomputes
      // everything.
      validity = NEVER;
      // Undo, redo and scripts change the blend mode behind the rollout's back: its combo follows.
      if (IParamBlock2* pb = blocks[kBasicBlockRef]; pb && hTarget == pb && pb->GetMap(0) &&
                                                     pb->LastNotifyParamID() == kHiBlend) {
        if (auto* proc = dynamic_cast<Kvo3MtlDlgProc*>(pb->GetMap(0)->GetUserDlgProc())) proc->UpdateBlendCombo();
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A zone's stroke list changed behind the Zone rollout's back (a script, undo): the rollout brings its list up
      // to date on the update this posts.
      if (zoneRollupMap) {
        // Only a message from one of this material's own zones makes the rollout rebuild its list.
        for (int i = 0; i < zoneRefs.Count(); ++i) {
          if (zoneRefs[i] && zoneRefs[i] == hTarget) {
            zoneRollupMap->Invalidate();
            break;
          }
        }
      }
      // Passed on as a plain change, so dependents redraw with the new structure.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

// ---- scene file ----

IOResult Kvo3Mtl::Save(ISave* isave) {
  // The zone count goes in its own chunk ahead of the base data. On load it sizes the table, since
  // SetReference ignores zone indices outside it.
  return SaveCountThenBase(isave, kZoneCountChunk, getZoneNum(), kMtlBaseChunk,
                           [this](ISave* s) { return MtlBase::Save(s); });
}

IOResult Kvo3Mtl::Load(ILoad* iload) {
  return LoadCountAndBase(
      iload, kZoneCountChunk, kMaxLoadedZones, kMtlBaseChunk, [this](ILoad* l) { return MtlBase::Load(l); },
      [this](int count) {
        // Sizes both zone arrays and the kZone table to the loaded count, which LoadCountAndBase
        // caps at kMaxLoadedZones.
        ResetZoneTable(count);
        SetZoneTableCount(count);
      });
}

// ---- copies ----

RefTargetHandle Kvo3Mtl::Clone(RemapDir& remap) {
  // The copy first receives the full defaults (sub-materials and gradation); what follows
  // overwrites them slot by slot.
  auto* copy = new Kvo3Mtl(FALSE);
  copy->SetName(GetName());
  copy->gbufID = gbufID;
  {
    HoldSuspendedScope suspended;
    // A slot whose content cannot be copied keeps what the new material started with.
    for (int i = 0; i < kNumFixedRefs; ++i) {
      // CloneRef may give null; such a slot keeps the default that the copy was made with.
      if (ReferenceTarget* c = refs[i] ? remap.CloneRef(refs[i]) : nullptr) copy->ReplaceReference(i, c);
    }
    Tab<ReferenceTarget*> table;
    for (Kvo3Zone* z : zones) {
      // Null zones and zones that cannot be copied become null entries, so the copy's indices
      // still match the source's.
      ReferenceTarget* c = z ? remap.CloneRef(z) : nullptr;
      table.Append(1, &c);
    }
    copy->setZone(table);
    // A new table starts at 0 % and ends at 100 %; a copy keeps the outer bounds of its source, or it would
    // shade intensities that its source leaves uncovered.
    const int n = zones.Count();
    if (n > 0) {
      float v = 0.0f;
      if (ReadZonePos(zones[0], Kvo3Zone::kPosMin, v)) WriteZonePos(copy->GetZone(0), Kvo3Zone::kPosMin, v);
      if (ReadZonePos(zones[n - 1], Kvo3Zone::kPosMax, v)) WriteZonePos(copy->GetZone(n - 1), Kvo3Zone::kPosMax, v);
    }
    // SelectZone clamps the index into the copy's table.
    copy->SelectZone(selectedZone);
  }
  BaseClone(this, copy, remap);
  return copy;
}

// ---- sub-materials and maps ----

Mtl* Kvo3Mtl::GetSubMtl(int i) {
  return i >= 0 && i < 3 ? subMtls[i] : nullptr;
}

void Kvo3Mtl::SetSubMtl(int i, Mtl* m) {
  if (i < 0 || i >= 3) return;
  // Indices 0..2 map onto the sub-material references that start at kBasicMtlRef.
  ReplaceReference(kBasicMtlRef + i, m);
  validity = NEVER;
}

CStr Kvo3Mtl::GetSubMtlSlotName(int i) {
  static constexpr UINT kNames[] = {IDS_MTL_SLOT_BASE, IDS_MTL_SLOT_ADVANCED, IDS_MTL_SLOT_LINE};
  return i >= 0 && i < 3 ? LoadResText(kNames[i]) : CStr();
}

int Kvo3Mtl::NumSubTexmaps() {
  // The material's own maps come first, then each zone's maps in table order, and null zones add
  // nothing: with zones holding 2 and 3 maps, the count is kNumOwnMaps + 5.
  int n = kNumOwnMaps;
  for (Kvo3Zone* z : zones) {
    if (z) n += z->NumSubTexmaps();
  }
  return n;
}

Kvo3Zone* Kvo3Mtl::FindSubTexmapZone(int i, int& k) {
  // k starts as an index into the zone maps and drops by each zone's size until it falls inside
  // one. With sizes 2 and 3, index kNumOwnMaps + 3 gives the second zone with k = 1; past the end
  // the result is null.
  k = i - kNumOwnMaps;
  for (Kvo3Zone* z : zones) {
    if (!z) continue;
    const int size = z->NumSubTexmaps();
    if (k < size) return z;
    k -= size;
  }
  return nullptr;
}

Texmap* Kvo3Mtl::GetSubTexmap(int i) {
  if (i < 0) return nullptr;
  if (i < kNumOwnMaps) return maps[i];
  int k = 0;
  Kvo3Zone* z = FindSubTexmapZone(i, k);
  return z ? z->GetSubTexmap(k) : nullptr;
}

void Kvo3Mtl::SetSubTexmap(int i, Texmap* m) {
  if (i < 0) return;
  if (i < kNumOwnMaps) {
    ReplaceReference(kHiMapRef + i, m);
    // Assigning a bump or reflection map switches its enable flag on, and clearing the slot
    // switches it off. The other maps have no flag.
    const ParamID flag = i == kBumpMapRef - kHiMapRef     ? kBumpEnable
                         : i == kReflecMapRef - kHiMapRef ? kReflecEnable
                                                          : -1;
    if (flag >= 0 && blocks[0]) blocks[0]->SetValue(flag, 0, m ? 1 : 0);
    validity = NEVER;
    return;
  }
  int k = 0;
  Kvo3Zone* z = FindSubTexmapZone(i, k);
  if (!z) return;
  z->SetSubTexmap(k, m);
  // The zone's new map (or stroke) is updated only by this material's next update, which must not be skipped.
  validity = NEVER;
}

CStr Kvo3Mtl::GetSubTexmapSlotName(int i) {
  static constexpr UINT kNames[] = {IDS_MTL_MAP_HI_COLOR, IDS_MTL_MAP_HI_LEVEL, IDS_MTL_MAP_HI_GROSS, IDS_MTL_MAP_BUMP,
                                    IDS_MTL_MAP_REFLEC};
  if (i < 0) return CStr();
  if (i < kNumOwnMaps) return LoadResText(kNames[i]);
  int k = 0;
  Kvo3Zone* z = FindSubTexmapZone(i, k);
  CStr name;
  // Named "<zone number>-<zone slot>", counting zones from 1, so a slot of the second zone reads
  // "2-…".
  if (z) name.printf("%d-%s", zones.Find(z) + 1, z->GetSubTexmapSlotName(k).data());
  return name;
}

// The inverse of FindSubTexmapZone. It gives -1 for a zone not in the table or a k outside that
// zone's maps.
int Kvo3Mtl::FindZoneSubTexmap(Kvo3Zone* zone, int k) {
  int base = kNumOwnMaps;
  for (Kvo3Zone* z : zones) {
    if (!z) continue;
    const int size = z->NumSubTexmaps();
    if (z == zone) return k >= 0 && k < size ? base + k : -1;
    base += size;
  }
  return -1;
}

ULONG Kvo3Mtl::Requirements(int subMtlNum) {
  ULONG r = Mtl::Requirements(subMtlNum);
  // Reads the cache, so the answer follows the stroke flags as of the last Update.
  if (cache.strokeOnly) {
    // Strokes alone: the surface lets what lies behind it show, unless the hidden faces carry strokes too.
    if (cache.strokeHiddenFace)
      r &= ~MTLREQ_TRANSP;
    else
      r |= MTLREQ_TRANSP;
  }
  return r;
}

void Kvo3Mtl::LocalMappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) {
  // The channel is marked only when it lies inside mapReq, and only while the channel option is
  // on.
  if (cache.hiMapchEnable && cache.hiMapchChannel >= 0 && cache.hiMapchChannel < mapReq.GetSize())
    mapReq.Set(cache.hiMapchChannel);
  for (Kvo3Zone* z : zones) {
    if (!z) continue;
    for (int j = 0; j < z->getStrokeNum(); ++j) {
      Texmap* stroke = z->GetStrokeMap(j);
      // Only strokes that have a map and are enabled at time 0 add their mapping needs.
      if (stroke && z->GetStrokeEnable(j, 0)) stroke->MappingsRequired(subMtlNum, mapReq, bumpReq);
    }
  }
}

Color Kvo3Mtl::GetAmbient(int, BOOL) {
  return Color(0.0f, 0.0f, 0.0f);
}

Color Kvo3Mtl::GetDiffuse(int, BOOL) {
  // The colour that UpdateViewportColors worked out, not a block value.
  return viewportDiffuse;
}

Color Kvo3Mtl::GetSpecular(int, BOOL) {
  return cache.hiColor;
}

float Kvo3Mtl::GetShininess(int, BOOL) {
  // Held above 0, so a gross of 0 still gives a positive shininess.
  return std::max(cache.hiGross, 0.01f);
}

float Kvo3Mtl::GetShinStr(int, BOOL) {
  return cache.hiLevel;
}

float Kvo3Mtl::GetXParency(int mtlNum, BOOL backFace) {
  // Transparency is the basic material's; without one the surface is opaque.
  return subMtls[0] ? subMtls[0]->GetXParency(mtlNum, backFace) : 0.0f;
}

// ---- cache ----

void Kvo3Mtl::CacheParameters(TimeValue t, Interval& valid) {
  IParamBlock2* b = blocks[0];
  if (!b) return;
  // Each read also narrows valid, so the cache is valid only as long as every animated value it
  // holds.
  auto f = [&](ParamID id) {
    float v = 0.0f;
    b->GetValue(id, t, v, valid);
    return v;
  };
  auto n = [&](ParamID id) {
    int v = 0;
    b->GetValue(id, t, v, valid);
    return v;
  };
  Kvo3MtlCache& c = cache;
  // Percent to fraction: a shade of 40 gives 0.4.
  c.shade = f(kShade) * 0.01f;
  b->GetValue(kHiColor, t, c.hiColor, valid);
  c.hiBlend = n(kHiBlend);
  c.hiAlpha = f(kHiAlpha) * 0.01f;
  c.hiLevel = n(kHiLevel) * 0.01f;
  c.hiGross = n(kHiGross) * 0.01f;
  c.hiAniso = n(kHiAniso) * 0.01f;
  c.hiOrient = n(kHiOrient) * 0.01f;
  // With 0.0099, the maximum sharpness of 100 caches as 0.99.
  c.hiSharp = n(kHiSharp) * 0.0099f;
  c.hiSquash = n(kHiSquash) * 0.01f;
  c.hiDiff = n(kHiDiff) * 0.01f;
  c.hiDiffRange = n(kHiDiffRange) * 0.01f;
  // Kept in percent, unlike its neighbours.
  c.hiMapOpacity = f(kHiMapOpacity);
  c.hiMapEnable = n(kHiMapEnable);
  c.hiMapchEnable = n(kHiMapchEnable);
  c.hiMapchChannel = n(kHiMapchChannel);
  c.bumpEnable = n(kBumpEnable);
  c.bumpAmount = n(kBumpAmount) * 0.01f;
  c.bumpHiDisable = n(kBumpHiDisable);
  c.reflecEnable = n(kReflecEnable);
  c.reflecAmount = n(kReflecAmount) * 0.01f;
  c.rndAuto = n(kRndAuto);
  c.rndInterval = n(kRndInterval);
  c.rndMoveDetect = n(kRndMoveDetect);
  c.strokeOnly = n(kStrokeOnly);
  c.strokeHiddenFace = n(kStrokeHiddenFace);
  // The range keeps the scale above 0; a script may still write 0, which must not divide by zero.
  const float scale = f(kStrokeScale);
  // A scale of 50 gives 1 / 0.5 = 2; 0 or less falls back to 1.
  c.strokeScale = scale > 0.0f ? 1.0f / (scale * 0.01f) : 1.0f;
  c.advanced = subMtls[kExtMtlRef - kBasicMtlRef];
}

// ---- update ----

bool Kvo3Mtl::SubMaterialsValid() {
  return IsClass(refs[kExtMtlRef], MATERIAL_CLASS_ID, kKvo3MtlExClassID) &&
         IsClass(refs[kLineMtlRef], MATERIAL_CLASS_ID, kKvo3MtlLineClassID);
}

void Kvo3Mtl::Update(TimeValue t, Interval& valid) {
  // While either sub-material has the wrong class, nothing is recomputed and valid is left as it
  // is. The cache keeps its old values until the check puts the material back and clears validity.
  if (!SubMaterialsValid()) {
    // Each update during a burst of edits postpones the check, so it runs once after they have settled.
    delayedCall.Start(kSubMaterialCheckDelayMs, &Kvo3Mtl::PostSubMaterialCheck, this);
    return;
  }
  // The cache still holds for t, so only the caller's interval needs narrowing.
  if (validity.InInterval(t)) {
    valid &= validity;
    return;
  }

  // Starts at FOREVER and is narrowed by every read and sub-update below.
  validity = FOREVER;
  CacheParameters(t, validity);
  SetOwnStrokeOnly(cache.strokeOnly);
  for (Kvo3Zone* z : zones) {
    if (z) z->Update(t, validity);
  }
  // The bands are rebuilt on every recompute, one per entry; a null zone keeps the default band.
  zoneBands.assign(static_cast<size_t>(zones.Count()), Kvo3ZoneBand());
  for (int i = 0; i < zones.Count(); ++i)
    if (const Kvo3Zone* z = zones[i]) zoneBands[static_cast<size_t>(i)] = z->Band(GetZone(i - 1), GetZone(i + 1));
  for (Mtl* sub : subMtls) {
    if (sub) sub->Update(t, validity);
  }
  // Copied only when the advanced slot holds a Kvo3MtlEx; otherwise the previous copy remains.
  if (auto* ex = dynamic_cast<Kvo3MtlEx*>(subMtls[kExtMtlRef - kBasicMtlRef])) exCache = ex->GetCache();
  for (Texmap* map : maps) {
    if (map) map->Update(t, validity);
  }
  // Comes after exCache is taken, since the shader's toon setup reads it.
  UpdateInternalShader(t, validity);
  UpdateViewportColors();
  valid &= validity;
}

Interval Kvo3Mtl::Validity(TimeValue t) {
  Interval valid = FOREVER;
  // Update narrows validity itself. When the sub-materials are not valid, this returns the
  // interval left from the last full update.
  Update(t, valid);
  return validity;
}

void Kvo3Mtl::UpdateInternalShader(TimeValue t, Interval& valid) {
  if (!shader) return;
  const Kvo3MtlShaderSetup setup{
      cache.hiLevel, cache.hiGross, cache.hiAniso, cache.hiOrient,
      Kvo3MtlShaderToon::FromMaterial(cache.hiDiff, cache.hiDiffRange, cache.hiSquash, cache.hiSharp, exCache)};
  shader->SetUpFromMaterial(setup, t, valid);
}

void Kvo3Mtl::UpdateViewportColors() {
  Color base(0.0f, 0.0f, 0.0f);
  // The base colour is the basic material's diffuse plus its self-illumination when that is on,
  // clamped. Without a basic material it is black.
  if (Mtl* basic = subMtls[0]) {
    base = basic->GetDiffuse(0, FALSE);
    if (basic->GetSelfIllumColorOn(0, FALSE)) base += basic->GetSelfIllumColor(0, FALSE);
    base.ClampMinMax();
  }

  // Two means of the zones' colours over base: one weighted toward the dark end of the gradation (the axis eased
  // out), one toward the bright end (eased in). The bright mean, pushed further from the dark one, is what the
  // viewport draws; their difference is its self-illumination.
  Color sumA(0.0f, 0.0f, 0.0f), sumB(0.0f, 0.0f, 0.0f);
  float weightA = 0.0f, weightB = 0.0f;
  for (int i = 0; i < zones.Count(); ++i) {
    const Kvo3Zone* z = zones[i];
    if (!z) continue;
    const Kvo3Zone* previous = GetZone(i - 1);
    const Kvo3Zone* next = GetZone(i + 1);
    Color c = z->ApplyColor(base);
    c.ClampMinMax();
    // Area weights each zone evenly along the gradation; AreaOnAxis with Square favours zones
    // toward the bright end.
    const float wA = z->Area(previous, next);
    const float wB = z->AreaOnAxis(previous, next, Square);
    sumA += c * wA;
    weightA += wA;
    sumB += c * wB;
    weightB += wB;
  }
  // With no zones, or all weights zero, both means stay black instead of dividing by zero.
  if (weightA == 0.0f) weightA = 1.0f;
  if (weightB == 0.0f) weightB = 1.0f;
  const Color meanA(sumA.r / weightA, sumA.g / weightA, sumA.b / weightA);
  const Color meanB(sumB.r / weightB, sumB.g / weightB, sumB.b / weightB);

  Color hsv = RGBtoHSV(meanB);
  const float darkValue = RGBtoHSV(meanA).b;
  // The bright value moves away from the dark one by three quarters of their gap: dark 0.4 and
  // bright 0.6 give 0.6 + 0.2 · 0.75 = 0.75.
  if (hsv.b > darkValue) hsv.b += (hsv.b - darkValue) * 0.75f;
  hsv.ClampMinMax();
  viewportDiffuse = HSVtoRGB(hsv);
  viewportSelfIllumDelta = meanB - meanA;
}

Color Kvo3Mtl::GetSelfIllumColor(int, BOOL) {
  Interface* core = GetCOREInterface();
  if (!core) return Color(0.0f, 0.0f, 0.0f);
  Interval valid = FOREVER;
  // The difference of the two means scaled by the intensity of the scene's ambient light at the
  // current time.
  return viewportSelfIllumDelta * core->GetAmbient(core->GetTime(), valid).Intens();
}

namespace {
// Stays null until SetSubMaterialCheckClock sets it.
DelayClock* subMaterialCheckClock = nullptr;
}  // namespace

void Kvo3Mtl::SetSubMaterialCheckClock(DelayClock* clock) { subMaterialCheckClock = clock; }

DelayClock& Kvo3Mtl::SubMaterialCheckClock() {
  // Without a clock set, the steady clock is used.
  return subMaterialCheckClock ? *subMaterialCheckClock : DelayClock::Steady();
}

void Kvo3Mtl::PostSubMaterialCheck(void* material) {
  // The worker only posts: the check changes references and may show a message box, which belong on the
  // user-interface thread. The material is alive here (its destructor waits for this callback), but nothing of it
  // is read except its handle, which never changes.
  auto* call = new (std::nothrow) SubMaterialCheckCall(static_cast<Kvo3Mtl*>(material)->GetHandle());
  // If the posting fails, the call object is freed here; once posted, the call is left to the
  // delayed-callback queue.
  if (call && !PostDelayCallback(call)) call->DeleteThis();
}

void Kvo3Mtl::CheckSubMaterials() {
  // Both backups are read first, since putting a backup back empties it.
  ReferenceTarget* ext = extBackup.GetReference(0);
  ReferenceTarget* line = lineBackup.GetReference(0);
  const bool putBackExt = PutBackSubMaterial(kExtMtlRef, ext, IDS_MTL_EXT_ONLY);
  const bool putBackLine = PutBackSubMaterial(kLineMtlRef, line, IDS_MTL_LINE_ONLY);
  // The sub-material that came back may have changed while it was away.
  if (putBackExt || putBackLine) validity = NEVER;
}

bool Kvo3Mtl::PutBackSubMaterial(int i, ReferenceTarget* backup, UINT warning) {
  const Class_ID& id = i == kExtMtlRef ? kKvo3MtlExClassID : kKvo3MtlLineClassID;
  // Nothing is done when the slot already holds the right class or there is no backup.
  if (IsClass(refs[i], MATERIAL_CLASS_ID, id) || !backup) return false;
  // Taking the backup back empties it.
  if (ReplaceReference(i, backup) != REF_SUCCEED) return false;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  // The warning comes after the material is back, so the user sees the restored state.
  ShowKorvoMessageBox(LoadResString(warning), MB_OK | MB_ICONWARNING);
  return true;
}

// ---- zone table ----

ReferenceTarget* Kvo3Mtl::getZone(int index) {
  // The published form: the same lookup, returned as a plain reference target.
  return GetZone(index);
}

Kvo3Zone* Kvo3Mtl::GetZone(int index) {
  // Out of range gives null, so GetZone(i - 1) and GetZone(i + 1) give no neighbour at either end.
  return index >= 0 && index < zones.Count() ? zones[index] : nullptr;
}

CStr Kvo3Mtl::GetZoneName(int k) {
  CStr name;
  if (k >= 0 && k < zones.Count()) {
    const char* zone = LoadResString(IDS_KVO3ZONE_CLASS_NAME);
    // "<zone class name><k+1>", so zone 0 is shown with the number 1.
    name.printf("%s%d", zone ? zone : "", k + 1);
  }
  return name;
}

void Kvo3Mtl::WarnZoneLimit() {
  ShowKorvoMessageBox(LoadResString(IDS_MTL_ZONE_LIMIT), MB_OK | MB_ICONWARNING);
}

bool Kvo3Mtl::ReadZonePos(Kvo3Zone* zone, ParamID id, float& v) {
  IParamBlock2* b = zone ? zone->GetParamBlock(0) : nullptr;
  float value = 0.0f;
  Interval valid = FOREVER;
  // Read at time 0. A missing block, a failed read or a value that is not finite gives false and
  // leaves v as it was.
  if (!b || !b->GetValue(id, 0, value, valid) || !std::isfinite(value)) return false;
  v = value;
  return true;
}

void Kvo3Mtl::WriteZonePos(Kvo3Zone* zone, ParamID id, float v) {
  IParamBlock2* b = zone ? zone->GetParamBlock(0) : nullptr;
  if (!b) return;
  // Written at time 0, with the macro recorder off so internal adjustments are not recorded as
  // user script.
  MacroRecorderOffScope off;
  b->SetValue(id, 0, v);
}

void Kvo3Mtl::ResetZoneTable(int n) {
  // Each reference is cleared through ReplaceReference, so SetZoneReference releases ownership of
  // the old zones before the arrays are resized.
  for (int i = zoneRefs.Count() - 1; i >= 0; --i) {
    if (zoneRefs[i]) ReplaceReference(kFirstZoneRef + i, nullptr);
  }
  zoneRefs.ZeroCount();
  zoneRefs.SetCount(n);
  zones.ZeroCount();
  zones.SetCount(n);
}

void Kvo3Mtl::SetZoneTableCount(int n) {
  // Keeps the kZone parameter's size in step with the zone table; without a basic block nothing is
  // done.
  if (blocks[0]) blocks[0]->SetCount(kZone, n);
}

void Kvo3Mtl::setZone(Tab<ReferenceTarget*>& list) {
  // A record is kept only while undo is recording and not while a restore or redo is replaying.
  const bool holding = theHold.Holding() && !theHold.RestoreOrRedoing();
  auto* record = new ZoneRestore;
  record->Capture(holding, this, list);
  // The change is applied through the record's own Redo, so the first application and each later
  // redo take the same path.
  record->Redo();
  // While holding, the hold owns the record; otherwise it is deleted at once.
  if (holding)
    theHold.Put(record);
  else
    delete record;
  NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

bool Kvo3Mtl::SelectZone(int index, const int* flags, int flagCount) {
  // The index is clamped to the table: -3 gives 0, and 10 with four zones gives 3. In an empty
  // table it becomes -1, GetZone gives null and the call returns false.
  int i = std::max(index, 0);
  if (i >= zones.Count() - 1) i = zones.Count() - 1;
  Kvo3Zone* zone = GetZone(i);
  if (!zone) return false;
  selectedZone = i;
  // The selection and the control refresh happen even when the rollout cannot be bound, in which
  // case the result is false.
  RefreshGradCtrls(flags, flagCount);
  const Kvo3MtlUiLink* link = GetKvo3MtlUiLink();
  if (!zoneRollupMap || !link || !link->bindZoneRollup || !link->bindZoneRollup(zone, zoneRollupMap)) return false;
  if (link->setZoneRollupRanges) link->setZoneRollupRanges(zoneRollupMap, GetZone(i - 1), GetZone(i + 1));
  return true;
}

void Kvo3Mtl::RefreshGradCtrls(const int* flags, int flagCount) {
  const Kvo3MtlUiLink* link = GetKvo3MtlUiLink();
  if (!link || !link->refreshGradCtrl) return;
  if (link->rollupGradCtrl) {
    if (GradCtrl* c = link->rollupGradCtrl(this)) link->refreshGradCtrl(c, flags, flagCount);
  }
  // A refresh may call a script back, which may release its control: walk a copy.
  const Tab<GradCtrl*> controls = gradCtrls;
  for (GradCtrl* c : controls) {
    // The Find check skips controls released by an earlier refresh in this same pass.
    if (c && gradCtrls.Find(c) >= 0) link->refreshGradCtrl(c, flags, flagCount);
  }
}

INT_PTR Kvo3Mtl::setupGradCtrlWnd(HWND hwnd, INT_PTR callback, INT_PTR callbackUserData) {
  const Kvo3MtlUiLink* link = GetKvo3MtlUiLink();
  if (!link || !link->createGradCtrl) return 0;
  GradCtrl* control = link->createGradCtrl(this, hwnd, callback, callbackUserData);
  // Registered so that refreshes reach it and the destructor can report it.
  if (control) gradCtrls.Append(1, &control);
  return reinterpret_cast<INT_PTR>(control);
}

void Kvo3Mtl::releaseGradCtrlWnd(INT_PTR instance) {
  if (!instance) return;
  auto* control = reinterpret_cast<GradCtrl*>(instance);
  const int at = gradCtrls.Find(control);
  // Only controls this material made are released: any other value may be anything.
  if (at < 0) return;
  // Removed before the release callback, so no refresh that happens during the release can reach
  // it.
  gradCtrls.Delete(at, 1);
  gradCtrls.Shrink();
  const Kvo3MtlUiLink* link = GetKvo3MtlUiLink();
  if (link && link->releaseGradCtrl) link->releaseGradCtrl(control);
}

void Kvo3Mtl::ClampZoneNeighbours(Kvo3Zone* zone) {
  // Skipped during undo and redo, so restored positions are not moved again.
  if (!zone || theHold.RestoreOrRedoing() || zones.Count() == 0) return;
  const int i = zones.Find(zone);
  if (i < 0) return;
  Kvo3Zone* previous = GetZone(i - 1);
  Kvo3Zone* next = GetZone(i + 1);
  Kvo3Zone* current = zoneRollupMap ? GetZone(selectedZone) : nullptr;

  // Every write re-enters here for the zone written, until no condition holds. A position that is not a finite
  // number takes part in no comparison, so it can never start such a chain, let alone keep it going.
  MacroRecorderOffScope off;
  float a = 0.0f, b = 0.0f;
  if (previous) {
    // Four rules, one after another: the zone's min is not below the previous min; the previous
    // max is not above the zone's min; the zone's max is not above the next max; the next min is
    // not below the zone's max. With a previous zone at 0..40 and this zone's min set to 30, the
    // previous max becomes 30.
    if (ReadZonePos(previous, Kvo3Zone::kPosMin, a) && ReadZonePos(zone, Kvo3Zone::kPosMin, b) && a > b)
      WriteZonePos(zone, Kvo3Zone::kPosMin, a);
    if (ReadZonePos(previous, Kvo3Zone::kPosMax, a) && ReadZonePos(zone, Kvo3Zone::kPosMin, b) && a > b)
      WriteZonePos(previous, Kvo3Zone::kPosMax, b);
  }
  if (next) {
    if (ReadZonePos(next, Kvo3Zone::kPosMax, a) && ReadZonePos(zone, Kvo3Zone::kPosMax, b) && a < b)
      WriteZonePos(zone, Kvo3Zone::kPosMax, a);
    if (ReadZonePos(next, Kvo3Zone::kPosMin, a) && ReadZonePos(zone, Kvo3Zone::kPosMax, b) && a < b)
      WriteZonePos(next, Kvo3Zone::kPosMin, b);
  }
  const Kvo3MtlUiLink* link = GetKvo3MtlUiLink();
  // The rollup's spinner limits are refreshed only when the zone it shows is this one.
  if (zone == current && link && link->setZoneRollupRanges) link->setZoneRollupRanges(zoneRollupMap, previous, next);
}

int Kvo3Mtl::InsertZoneAt(float p) {
  // Written as a negated range test so that NaN is refused as well.
  if (!(p >= 0.0f && p <= 100.0f)) return -1;
  const int count = getZoneNum();
  // A table loaded with more zones than the edits make is refused too: the insertion would cut it down.
  if (count >= kMaxZones) {
    WarnZoneLimit();
    return -1;
  }

  int k = count;
  float lo = p, hi = 100.0f;
  int id = 1;
  Kvo3Zone* split = nullptr;
  bool splitBefore = false;  // the new zone goes before the split zone (its start moves) or after it (its end)
  // In an empty table the new zone covers 0..100.
  if (count == 0) {
    k = 0;
    lo = 0.0f;
  }
  for (int i = 0; i < count; ++i) {
    Kvo3Zone* z = zones[i];
    float mn = 0.0f, mx = 0.0f;
    // Any zone whose positions cannot be read stops the insertion, and nothing is changed.
    if (!z || !ReadZonePos(z, Kvo3Zone::kPosMin, mn) || !ReadZonePos(z, Kvo3Zone::kPosMax, mx)) return -1;
    if (p <= mn) {
      k = i;
      float s = 0.0f;
      if (i > 0 && !ReadZonePos(zones[i - 1], Kvo3Zone::kPosMax, s)) return -1;
      // p lies in the gap before zone i, which ends at the previous max s (0 for the first zone);
      // the new zone takes the side of the gap nearer p. With s = 40, mn = 60: p = 55 gives
      // 55..60, and p = 45 gives 40..45.
      if (p >= (mn + s) * 0.5f) {
        lo = p;
        hi = mn;
      } else {
        lo = s;
        hi = p;
      }
      break;
    }
    if (p <= mx) {
      split = z;
      IParamBlock2* b = z->GetParamBlock(0);
      id = b ? b->GetInt(Kvo3Zone::kId, 0) : 1;
      // p lies inside zone i; the half it falls in picks the side. For a zone of 20..60 and p =
      // 50, the new zone is 50..60 after it and the zone shrinks to 20..50; for p = 30, the new
      // zone is 20..30 before it and the zone starts at 30. The new zone takes the split zone's
      // ID.
      if (p >= (mn + mx) * 0.5f) {
        k = i + 1;
        lo = p;
        hi = mx;
      } else {
        k = i;
        lo = mn;
        hi = p;
        splitBefore = true;
      }
      break;
    }
  }

  auto* zone = dynamic_cast<Kvo3Zone*>(static_cast<ReferenceTarget*>(theKvo3ZoneDesc->Create(FALSE)));
  if (!zone) return -1;

  // The colour comes from the zones around the new one; with none there (an empty table, or an empty entry after
  // a split zone) it comes from the one that is there, and the new zone keeps its default colour without either.
  const TimeValue now = GetCOREInterfaceTime();
  // If no zone contains p or lies after it, the loop leaves k = count and the new zone runs from p
  // to 100: after a last zone ending at 80, p = 90 gives 90..100.
  Kvo3Zone* before = GetZone(k - 1);
  Kvo3Zone* after = GetZone(k);
  bool colored = true;
  Color c(0.0f, 0.0f, 0.0f);
  // At the front, the new zone takes half the following colour. At the end it goes halfway to
  // white: a last colour of 0.6 grey gives 0.8. In between it takes the mean of its neighbours.
  if (k == 0 && after) {
    c = ZoneColor(after, now) * 0.5f;
  } else if (k == count && before) {
    const Color last = ZoneColor(before, now);
    c = Color(1.0f - (1.0f - last.r) * 0.5f, 1.0f - (1.0f - last.g) * 0.5f, 1.0f - (1.0f - last.b) * 0.5f);
  } else if (before && after) {
    c = (ZoneColor(before, now) + ZoneColor(after, now)) * 0.5f;
  } else if (before || after) {
    c = ZoneColor(before ? before : after, now);
  } else {
    colored = false;
  }

  {
    MacroRecorderOffScope off;
    // The split zone is shortened before the table is rebuilt, so clamping during setZone sees the
    // new bounds.
    if (split) WriteZonePos(split, splitBefore ? Kvo3Zone::kPosMin : Kvo3Zone::kPosMax, p);
    if (IParamBlock2* b = zone->GetParamBlock(0)) {
      b->SetValue(Kvo3Zone::kPosMin, 0, lo);
      b->SetValue(Kvo3Zone::kPosMax, 0, hi);
      b->SetValue(Kvo3Zone::kId, 0, id);
      if (colored) b->SetValue(Kvo3Zone::kColor, 0, c);
    }
  }

  Tab<ReferenceTarget*> table;
  for (Kvo3Zone* z : zones) {
    ReferenceTarget* r = z;
    table.Append(1, &r);
  }
  ReferenceTarget* added = zone;
  // The new zone joins a copy of the table at k. setZone installs that copy with its undo record,
  // and the new zone is then selected.
  table.Insert(k, 1, &added);
  setZone(table);
  SelectZone(k);
  return k;
}
