/*
 * One zone of a toon gradient: a parameter block holding ID, position range, colour, blend, alpha
 * and per-stroke flags, plus a colour map and a list of stroke texture maps held as references
 * kFirstStrokeRef + i. Scripts and the stroke-count spinner change the list through setStroke,
 * which keeps strokeRefs_, strokeList_, strokeEnabled_ and the block's two stroke tables the same
 * length and records undo through StrokeChangeRestore. Update copies block values into members for
 * a time. Band, Weight, WeighList, Area, ApplyColor and CompositeStrokes read those members, so
 * Update must run first for the time being shaded.
 */
#include "material/Kvo3Zone.h"

#include <algorithm>
#include <cstdint>

#include "core/util/CountedChunks.h"
#include "core/Settings.h"
#include "core/util/BlendColor.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/Texmap.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "material/Kvo3ZoneOwner.h"
#include "material/ZoneStrokeSource.h"
#include "material/stroke/Kvo3Stroke.h"
#include "resources/resource.h"

// Filled by ConstructKvo3ZoneStatics; the constructor, GetDesc and SetReference read them, so that
// function must run before any zone is made.
constinit LibStatic<CDescKvo3Zone> theKvo3ZoneDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3ZoneBlockDescs[1];
constinit LibStatic<FPInterfaceDesc> theKvo3ZoneInterfaceDesc;

void ConstructKvo3ZoneStatics() {
  // The mixin's function IDs are what _dispatch_fn switches on; a function added here needs a case
  // there too.
  FPInterfaceDesc& fp =
      theKvo3ZoneInterfaceDesc.Construct("Kvo3Zone interface", kKvo3ZoneInterfaceID, "Kvo3Zone", 0, nullptr, FP_MIXIN);
  fp.AddFunction(Kvo3ZoneInterface::kSetStroke, "setStroke", TYPE_VOID, {{"strokes", TYPE_REFTARG_TAB_BR}});
  fp.AddFunction(Kvo3ZoneInterface::kGetStrokeNum, "getStrokeNum", TYPE_INT);
  fp.AddFunction(Kvo3ZoneInterface::kGetStroke, "getStroke", TYPE_REFTARG, {{"index", TYPE_INT}});

  ParamBlockDesc2& basic =
      theKvo3ZoneBlockDescs[0].Construct("Kvo3Zone block basic", Kvo3Zone::kBasicBlock, "basic", IDS_ZONE_ROLLOUT_TITLE,
                                         nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, Kvo3Zone::kBlockRef);
  basic.SetRollout(IDD_KVO3ZONE, IDS_ZONE_ROLLOUT_TITLE);
  // Percentages are plain floats in percent, so that the ini serialisers store them.
  basic.AddParam(Kvo3Zone::kId, "ID", TYPE_INT, 0, IDS_ZONE_ID)
      .Default(1)
      .Range(1, 8)
      .Spinner(SpinnerKind::Int, 1039, 1040, 1.0f);
  // Stored in percent; Update divides both ends by 100, so 25 here becomes 0.25 on the shading
  // axis.
  basic.AddParam(Kvo3Zone::kPosMin, "posMin", TYPE_FLOAT, 0, IDS_ZONE_POS_MIN)
      .Default(0.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1011, 1014, 0.1f);
  basic.AddParam(Kvo3Zone::kPosMax, "posMax", TYPE_FLOAT, 0, IDS_ZONE_POS_MAX)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1012, 1015, 0.1f);
  basic.AddParam(Kvo3Zone::kEnable, "enable", TYPE_BOOL, P_ANIMATABLE, IDS_ZONE_ENABLE).Default(true).CheckBox(1002);
  basic.AddParam(Kvo3Zone::kColor, "color", TYPE_RGBA, P_ANIMATABLE, IDS_ZONE_COLOR)
      .Default(Color(0.5f, 0.5f, 0.5f))
      .ColorSwatch(1003);
  basic.AddParam(Kvo3Zone::kMapOpacity, "mapOpacity", TYPE_FLOAT, P_ANIMATABLE, IDS_ZONE_MAP_OPACITY)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1004, 1005, 0.1f);
  basic.AddParam(Kvo3Zone::kMapEnable, "mapEnable", TYPE_BOOL, P_ANIMATABLE, IDS_ZONE_MAP_ENABLE)
      .Default(true)
      .CheckBox(1006);
  // A blend-mode list position; the zone rollout drives its combo box itself.
  basic.AddParam(Kvo3Zone::kBlend, "blend", TYPE_INT, 0, IDS_ZONE_BLEND).Default(0).Range(0, 15);
  basic.AddParam(Kvo3Zone::kAlpha, "alpha", TYPE_FLOAT, P_ANIMATABLE, IDS_ZONE_ALPHA)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1008, 1013, 0.1f);
  // One flag per stroke, by stroke index; setStroke and SetStrokeCount keep its count equal to the
  // stroke count, and Update reads entries past its end as off.
  basic.AddParam(Kvo3Zone::kStrokeEnable, "strokeEnable", TYPE_BOOL_TAB, P_VARIABLE_SIZE, IDS_ZONE_STROKE_ENABLE)
      .Default(false);
  // Stores nothing itself: entry i is the zone's reference 2 + i, so scripts read and assign strokes through it.
  basic.AddParam(Kvo3Zone::kStroke, "stroke", TYPE_REFTARG_TAB, P_VARIABLE_SIZE, IDS_ZONE_STROKES)
      .OwnersRef(Kvo3Zone::kFirstStrokeRef);
}

namespace {

}  // namespace

// ---- undo record of one stroke-list change ----

// Holds the list before and after the change, and the zone itself while the record sits in the undo buffer. The
// zone is found by handle, so a record that outlives it does nothing. The flags of `strokeEnable` are not kept
// here: the parameter block records its own changes in the same undo step.
class StrokeChangeRestore : public RestoreObj {
 public:
  // Keeps a handle rather than a pointer, so Zone() returns null once the zone is gone.
  explicit StrokeChangeRestore(Kvo3Zone* zone) : zone_(zone->GetHandle()) {}
  ~StrokeChangeRestore() override;

  // With recording, zoneHolder_ references the zone so it lives as long as the record; before_
  // comes from the current references, after_ from the requested list. setStroke calls this with
  // the hold suspended so taking these references is not itself recorded.
  void Capture(Kvo3Zone* zone, bool recording, const Tab<ReferenceTarget*>& newList) {
    if (recording) zoneHolder_.SetSingle(zone);
    after_.SetFromTab(newList);
    Tab<ReferenceTarget*> current;
    for (ReferenceTarget* s : zone->strokeRefs_) current.Append(1, &s);
    before_.SetFromTab(current);
  }
  ReferenceHolder& After() { return after_; }

  // ApplyStrokeList suspends the hold, so replaying the old list does not put new records into the
  // undo buffer.
  void Restore(int) override {
    if (Kvo3Zone* zone = Zone()) zone->ApplyStrokeList(before_);
  }
  void Redo() override {
    if (Kvo3Zone* zone = Zone()) zone->ApplyStrokeList(after_);
  }
  CStr Description() override { return CStr("StrokeChange"); }

 private:
  Kvo3Zone* Zone() const { return dynamic_cast<Kvo3Zone*>(Animatable::GetAnimByHandle(zone_)); }

  AnimHandle zone_;
  ReferenceHolder zoneHolder_;
  ReferenceHolder before_;
  ReferenceHolder after_;
};

StrokeChangeRestore::~StrokeChangeRestore() = default;

// ---- function publishing ----

Kvo3ZoneInterface::~Kvo3ZoneInterface() = default;

FPInterfaceDesc* Kvo3ZoneInterface::GetDesc() {
  return theKvo3ZoneInterfaceDesc.get();
}

// When p is null, given is 0 and both functions taking an argument fail. getStroke also accepts a
// BOOL and reads its integer; an index outside the list gives a null result, not a failure.
FPStatus Kvo3ZoneInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  const int given = p ? p->params.Count() : 0;
  switch (fid) {
    case kSetStroke: {
      if (given != 1 || p->params[0].type != TYPE_REFTARG_TAB_BR || !p->params[0].r_tab) return FPS_FAIL;
      if (!setStroke(*p->params[0].r_tab)) return FPS_FAIL;
      result.LoadVoid();
      return FPS_OK;
    }
    case kGetStrokeNum:
      result.LoadInt(getStrokeNum());
      return FPS_OK;
    case kGetStroke: {
      if (given != 1 || (p->params[0].type != TYPE_INT && p->params[0].type != TYPE_BOOL)) return FPS_FAIL;
      result.LoadRefTarg(getStroke(p->params[0].i));
      return FPS_OK;
    }
    default:
      return FPS_NO_SUCH_FUNCTION;
  }
}

// ---- construction ----

Kvo3Zone::Kvo3Zone() {
  // NEVER makes the first Update read every value from the block.
  validity_ = NEVER;
  theKvo3ZoneDesc->MakeAutoParamBlocks(this);
  Init();
}

Kvo3Zone::~Kvo3Zone() = default;

// Runs with the hold suspended so a reset records no undo; it leaves no colour map, no strokes, an
// empty script table and the list scrolled to the top.
void Kvo3Zone::Init() {
  HoldSuspendedScope suspended;
  theKvo3ZoneDesc->Reset(this, TRUE, TRUE);
  ReplaceReference(kColorMapRef, nullptr);
  validity_ = NEVER;
  ResetStrokeList(0);
  SetStrokeTableCount(0);
  firstVisibleStroke_ = 0;
}

// ---- host object ----

void Kvo3Zone::GetClassName(CStr& s) {
  s = LoadResText(IDS_KVO3ZONE_CLASS_NAME);
}

BaseInterface* Kvo3Zone::GetInterface(Interface_ID id) {
  if (id == kKvo3ZoneInterfaceID) return static_cast<Kvo3ZoneInterface*>(this);
  return ReferenceTarget::GetInterface(id);
}

// Indices past the two fixed references name strokes; an index outside the list yields an empty
// name from GetStrokeName.
CStr Kvo3Zone::SubAnimName(int i) {
  if (i == kBlockRef) return LoadResText(IDS_ZONE_ROLLOUT_TITLE);
  if (i == kColorMapRef) return LoadResText(IDS_ZONE_COLOR_MAP);
  return GetStrokeName(i - kFirstStrokeRef);
}

IParamBlock2* Kvo3Zone::GetParamBlockByID(BlockID id) {
  return block_ && block_->ID() == id ? block_ : nullptr;
}

RefTargetHandle Kvo3Zone::GetReference(int i) {
  if (i == kBlockRef) return blockRef_;
  if (i == kColorMapRef) return colorMapRef_;
  const int s = i - kFirstStrokeRef;
  return s >= 0 && s < getStrokeNum() ? strokeRefs_[static_cast<size_t>(s)] : nullptr;
}

// A block from another descriptor leaves block_ null. A stroke slot is set only when it already
// exists, so callers size the vectors with ResetStrokeList before ReplaceReference on a stroke
// reference.
void Kvo3Zone::SetReference(int i, RefTargetHandle target) {
  if (i == kBlockRef) {
    blockRef_ = target;
    auto* block = dynamic_cast<IParamBlock2*>(target);
    block_ = block && block->GetDesc() == theKvo3ZoneBlockDescs[0].get() ? block : nullptr;
  } else if (i == kColorMapRef) {
    colorMapRef_ = target;
    colorMap_ = dynamic_cast<Texmap*>(target);
  } else if (const int s = i - kFirstStrokeRef; s >= 0 && s < getStrokeNum()) {
    strokeRefs_[static_cast<size_t>(s)] = target;
    strokeList_[static_cast<size_t>(s)] = dynamic_cast<Texmap*>(target);
  }
}

// ---- stroke list ----

ReferenceTarget* Kvo3Zone::getStroke(int index) {
  return index >= 0 && index < getStrokeNum() ? strokeRefs_[static_cast<size_t>(index)] : nullptr;
}

Texmap* Kvo3Zone::GetStrokeMap(int i) {
  return i >= 0 && i < getStrokeNum() ? strokeList_[static_cast<size_t>(i)] : nullptr;
}

// Releases the old references from the top down while the vectors still have their old size, since
// SetReference ignores slots outside the stroke count. Afterwards all n slots are empty;
// strokeEnabled_ keeps its existing entries and fills new ones with zero.
void Kvo3Zone::ResetStrokeList(int n) {
  for (int i = getStrokeNum() - 1; i >= 0; --i) {
    if (strokeRefs_[static_cast<size_t>(i)]) ReplaceReference(kFirstStrokeRef + i, nullptr);
  }
  strokeRefs_.assign(static_cast<size_t>(n), nullptr);
  strokeList_.assign(static_cast<size_t>(n), nullptr);
  strokeEnabled_.resize(static_cast<size_t>(n));
}

// Resizes the script-facing stroke table so that entry i lines up with reference kFirstStrokeRef +
// i.
void Kvo3Zone::SetStrokeTableCount(int n) {
  if (block_) block_->SetCount(kStroke, n);
}

// Example: a list of three with a null in the middle leaves slots 0 and 2 referenced and slot 1
// empty. The structure notice goes out after the hold resumes, and the scroll position is
// re-clamped to the new count.
void Kvo3Zone::ApplyStrokeList(ReferenceHolder& list) {
  {
    HoldSuspendedScope suspended;
    const int n = list.NumRefs();
    ResetStrokeList(n);
    for (int i = 0; i < n; ++i) {
      // A target that would close a reference loop is refused by the reference system and leaves the entry empty.
      if (ReferenceTarget* s = list.GetReference(i)) ReplaceReference(kFirstStrokeRef + i, s);
    }
    for (ReferenceTarget* s : strokeRefs_) {
      if (s) s->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    SetStrokeTableCount(n);
  }
  NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  SetFirstVisibleStroke(firstVisibleStroke_);
}

// Called during undo or redo as well; then nothing is recorded and the flag table is left to the
// block's own restore.
bool Kvo3Zone::setStroke(Tab<ReferenceTarget*>& strokes) {
  // Everything in the list is used as a texture map by the shading, so anything else is refused up front.
  if (strokes.Count() > kMaxStrokeListLength) return false;
  for (ReferenceTarget* s : strokes) {
    if (s && !dynamic_cast<Texmap*>(s)) return false;
  }
  const int old = getStrokeNum();
  const bool restoring = theHold.RestoreOrRedoing();
  const bool recording = theHold.Holding() && !restoring;
  // The record is always made because it carries both lists; it goes into the hold only when
  // recording, and otherwise is deleted after ApplyStrokeList has read its after-list.
  auto* record = new StrokeChangeRestore(this);
  {
    HoldSuspendedScope suspended;
    record->Capture(this, recording, strokes);
  }
  ApplyStrokeList(record->After());
  if (recording)
    theHold.Put(record);
  else
    delete record;

  const int n = getStrokeNum();
  // Example: growing from 2 to 4 strokes switches on indices 2 and 3; shrinking only cuts the
  // table, leaving the first n flags as they were.
  if (!restoring && block_) {
    // Strokes added at the end start enabled; the block records these edits in the caller's undo step.
    MacroRecorderOffScope off;
    block_->SetCount(kStrokeEnable, n);
    for (int i = old; i < n; ++i) block_->SetValue(kStrokeEnable, 0, 1, i);
  }
  // Only sizes the cache; Update fills it from the block.
  strokeEnabled_.resize(static_cast<size_t>(n));
  NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
  SetFirstVisibleStroke(firstVisibleStroke_);
  return true;
}

// Stroke numbers run count − index, so index 0 carries the highest number. A negative request or
// one equal to the current count does nothing.
void Kvo3Zone::SetStrokeCount(int n) {
  const int m = std::min(n, kMaxStrokeCount);
  const int c = getStrokeNum();
  if (m < 0 || m == c) return;

  // The new list is built from the entries that are texture maps; anything else in a slot is dropped.
  Tab<ReferenceTarget*> list;
  // Example: c = 5, m = 3 keeps indices 2, 3 and 4 as new indices 0, 1 and 2. Flags are moved down
  // first, and setStroke then cuts the table to m.
  if (m < c) {
    // Keep numbers 1 to m (the last m indices) with their flags; the top c - m strokes go.
    if (block_) {
      MacroRecorderOffScope off;
      for (int i = 0; i < m; ++i) block_->SetValue(kStrokeEnable, 0, GetStrokeEnable(i + (c - m), 0), i);
    }
    for (int i = c - m; i < c; ++i) {
      ReferenceTarget* s = strokeList_[static_cast<size_t>(i)];
      list.Append(1, &s);
    }
    setStroke(list);
    return;
  }

  // New strokes take the top numbers m down to c + 1 at indices 0 to m - c - 1; the others keep their numbers.
  const int added = m - c;
  for (int j = 0; j < added; ++j) {
    auto* created = static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE));
    auto* stroke = dynamic_cast<Texmap*>(created);
    // The new strokes are not yet referenced by anything, so deleting them here leaves no dangling
    // references.
    if (!stroke) {
      // No stroke texture could be made: nothing changes, and what was made so far belongs to nobody yet.
      if (created) created->DeleteThis();
      for (ReferenceTarget* s : list) s->DeleteThis();
      return;
    }
    CStr name;
    name.printf("#%d", m - j);
    stroke->SetName(name);
    list.Append(1, &created);
  }
  for (Texmap* s : strokeList_) {
    ReferenceTarget* r = s;
    list.Append(1, &r);
  }
  setStroke(list);
  if (block_) {
    MacroRecorderOffScope off;
    // setStroke switched on the flags at indices c to m − 1, which is where new strokes would be
    // if appended; this moves each old flag up by added, working downwards so no source is
    // overwritten before it is read, then switches on the new strokes at the front.
    for (int j = m - 1; j >= added; --j) block_->SetValue(kStrokeEnable, 0, GetStrokeEnable(j - added, 0), j);
    for (int j = 0; j < added; ++j) block_->SetValue(kStrokeEnable, 0, 1, j);
  }
}

// A missing block or an index outside the flag table reads as 0.
int Kvo3Zone::GetStrokeEnable(int i, TimeValue t) {
  if (!block_ || i < 0 || i >= block_->Count(kStrokeEnable)) return 0;
  int v = 0;
  Interval valid = FOREVER;
  block_->GetValue(kStrokeEnable, t, v, valid, i);
  return v;
}

// With fewer strokes than visible rows, the first row is 0.
void Kvo3Zone::SetFirstVisibleStroke(int v) {
  // The list shows kVisibleStrokeRows rows: the first row never leaves fewer rows than that below it.
  v = std::min(v, getStrokeNum() - kVisibleStrokeRows);
  firstVisibleStroke_ = std::max(v, 0);
}

// ---- sub-maps ----

Texmap* Kvo3Zone::GetSubTexmap(int i) {
  // Sub-map slot 0 is the colour map; slot i is stroke index i − 1.
  if (i == 0) return colorMap_;
  return GetStrokeMap(i - 1);
}

// An out-of-range slot replaces nothing, but the cache is still invalidated and the captions
// refreshed.
void Kvo3Zone::SetSubTexmap(int i, Texmap* map) {
  if (i == 0)
    ReplaceReference(kColorMapRef, map);
  else if (i >= 1 && i <= getStrokeNum())
    ReplaceReference(kFirstStrokeRef + i - 1, map);
  validity_ = NEVER;
  RefreshStrokeCaptions();
}

// Acts only while the block's rollup is open with the zone's own dialog procedure.
void Kvo3Zone::RefreshStrokeCaptions() {
  IParamMap2* map = block_ ? block_->GetMap(0) : nullptr;
  if (auto* proc = map ? dynamic_cast<Kvo3ZoneDlgProc*>(map->GetUserDlgProc()) : nullptr) proc->UpdateStrokeCaptions();
}

CStr Kvo3Zone::GetSubTexmapSlotName(int i) {
  if (i == 0) return LoadResText(IDS_ZONE_COLOR_MAP);
  return GetStrokeName(i - 1);
}

// Example: with 3 strokes, indices 0, 1 and 2 are named with 3, 2 and 1.
CStr Kvo3Zone::GetStrokeName(int i) {
  const int n = getStrokeNum();
  CStr name;
  if (i < 0 || i >= n) return name;
  const char* stroke = LoadResString(IDS_ZONE_STROKE);
  name.printf("%s%d", stroke ? stroke : "", n - i);
  return name;
}

// ---- scene file ----

IOResult Kvo3Zone::Save(ISave* isave) {
  // The stroke count is written with the base data; on load its callback sizes the stroke slots
  // and script table, so SetReference has slots for the stroke references being restored.
  return SaveCountThenBase(isave, kStrokeCountChunk, getStrokeNum(), kRefMakerChunk,
                           [this](ISave* s) { return ReferenceTarget::Save(s); });
}

IOResult Kvo3Zone::Load(ILoad* iload) {
  return LoadCountAndBase(
      iload, kStrokeCountChunk, kMaxStrokeListLength, kRefMakerChunk,
      [this](ILoad* l) { return ReferenceTarget::Load(l); },
      [this](int count) {
        ResetStrokeList(count);
        SetStrokeTableCount(count);
      });
}

// ---- changes and copies ----

RefResult Kvo3Zone::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE:
      validity_ = NEVER;
      if (block_ && hTarget == block_ && owner_) {
        const ParamID p = block_->LastNotifyParamID();
        if (p == kPosMin || p == kPosMax) owner_->ClampZoneNeighbours(this);
        if (p == kPosMin || p == kPosMax || p == kColor) owner_->RefreshGradCtrls();
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A stroke or the colour map changed its own structure: the material must hear it as a change.
      if (hTarget != blockRef_) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

// The new zone comes with its own auto-made block, replaced by a clone of this one. Its setStroke
// switches every flag on because it starts with no strokes, so the loop then copies this zone's
// flags over them.
RefTargetHandle Kvo3Zone::Clone(RemapDir& remap) {
  auto* clone = new Kvo3Zone;
  {
    HoldSuspendedScope suspended;
    if (blockRef_) clone->ReplaceReference(kBlockRef, remap.CloneRef(blockRef_));
    if (colorMapRef_) clone->ReplaceReference(kColorMapRef, remap.CloneRef(colorMapRef_));
    Tab<ReferenceTarget*> strokes;
    for (Texmap* s : strokeList_) {
      ReferenceTarget* copy = remap.CloneRef(s);
      strokes.Append(1, &copy);
    }
    clone->setStroke(strokes);
    if (clone->block_) {
      for (int i = 0; i < getStrokeNum(); ++i) clone->block_->SetValue(kStrokeEnable, 0, GetStrokeEnable(i, 0), i);
    }
  }
  BaseClone(this, clone, remap);
  return clone;
}

// ---- shading ----

namespace {

// Positions this far beyond the axis stand for "no end": a zone reaching an end of the axis with nothing beyond it
// keeps its full weight for intensities far outside 0..1.
constexpr float kOpenEnd = 10000.0f;
// The zone IDs the light-colour settings and render elements know.
constexpr int kNumZoneIds = 8;

// Example: 0.5 maps to 0.75; both 0 and 1 map to themselves.
float EaseOut(float p) {
  return 1.0f - (1.0f - p) * (1.0f - p);
}

}  // namespace

// validity_ starts at FOREVER and is narrowed by each block read and each sub-map update. Only
// enabled strokes are updated, and valid is narrowed on every call, even when nothing is reread.
void Kvo3Zone::Update(TimeValue t, Interval& valid) {
  if (!validity_.InInterval(t)) {
    validity_ = FOREVER;
    strokeEnabled_.resize(strokeList_.size());
    if (block_) {
      int id = 1;
      block_->GetValue(kId, t, id, validity_);
      block_->GetValue(kPosMin, t, minPos_, validity_);
      block_->GetValue(kPosMax, t, maxPos_, validity_);
      block_->GetValue(kEnable, t, enabled_, validity_);
      block_->GetValue(kColor, t, zoneColor_, validity_);
      block_->GetValue(kMapOpacity, t, mapOpacityPct_, validity_);
      block_->GetValue(kMapEnable, t, mapEnabled_, validity_);
      block_->GetValue(kBlend, t, blendIndex_, validity_);
      block_->GetValue(kAlpha, t, alphaPct_, validity_);
      alpha_ = alphaPct_ / 100.0f;
      // A script may write an ID outside 1..8; the shading indexes per-ID tables with it.
      zoneIndex_ = std::clamp(id - 1, 0, kNumZoneIds - 1);
      minPos_ /= 100.0f;
      maxPos_ /= 100.0f;
      const int flags = block_->Count(kStrokeEnable);
      for (int i = 0; i < getStrokeNum(); ++i) {
        int on = 0;
        if (i < flags) block_->GetValue(kStrokeEnable, t, on, validity_, i);
        strokeEnabled_[static_cast<size_t>(i)] = on;
      }
    }
    if (colorMap_) colorMap_->Update(t, validity_);
    for (size_t i = 0; i < strokeList_.size(); ++i) {
      if (strokeList_[i] && strokeEnabled_[i]) strokeList_[i]->Update(t, validity_);
    }
  }
  valid &= validity_;
}

int Kvo3Zone::StrokeEnabled(int i) const {
  return i >= 0 && static_cast<size_t>(i) < strokeEnabled_.size() ? strokeEnabled_[static_cast<size_t>(i)] : 0;
}

// s and e are where the neighbours' plateaus end and begin; lo..hi is this zone's plateau. A band
// is closed when its neighbours meet. Example: a first zone with lo = 0, hi = 0.3 and next minimum
// 0.5 gets s = lo = −10000, full weight up to 0.3, then a ramp to zero at 0.5.
Kvo3ZoneBand Kvo3Zone::Band(const Kvo3Zone* previous, const Kvo3Zone* next) const {
  Kvo3ZoneBand b;
  b.zone = this;
  b.zoneIndex = zoneIndex_;
  b.s = previous ? previous->maxPos_ : 0.0f;
  b.e = next ? next->minPos_ : 1.0f;
  b.closed = b.s == b.e;
  b.lo = minPos_;
  b.hi = maxPos_;
  if (b.s == 0.0f && b.lo == 0.0f) b.s = b.lo = -kOpenEnd;
  if (b.e == 1.0f && b.hi == 1.0f) b.e = b.hi = kOpenEnd;
  return b;
}

namespace {

// The weight of x in band b; see Kvo3Zone::Weight.
inline float WeighBand(const Kvo3ZoneBand& b, float x, bool box, float h) {
  // Point mode: weight 1 on lo..hi and linear ramps to 0 at s and e, outside [s, e) zero. A ramp
  // is skipped when its ends meet, which avoids division by zero. Example: s = 0.2, lo = 0.4, x =
  // 0.3 gives 0.5.
  if (b.closed) return 0.0f;
  const float s = b.s, e = b.e, lo = b.lo, hi = b.hi;
  float w = 0.0f;
  if (!box) {
    if (s > x || x >= e) return 0.0f;
    if (x < lo && lo != s) w += (x - s) / (lo - s);
    if (lo <= x && x <= hi) w += 1.0f;
    if (x > hi && hi != e) w += (e - x) / (e - hi);
    return w;
  }

  // Box mode integrates the same trapezoid over x − h..x + h, so the result is an area, not an
  // average: a box lying wholly in the plateau gives 2h.
  const float l = x - h;
  const float g = x + h;
  if (s > g || l >= e) return 0.0f;
  if (l < lo && lo != s) {
    const float u = std::min(lo, g) - s;
    const float v = std::max(l, s) - s;
    w += (u * u - v * v) / (2.0f * (lo - s));
  }
  if (g >= lo && l <= hi) w += std::min(hi, g) - std::max(lo, l);
  if (g > hi && hi != e) {
    const float u = e - std::max(l, hi);
    const float v = e - std::min(e, g);
    w += (u * u - v * v) / (2.0f * (e - hi));
  }
  return w;
}

}  // namespace

float Kvo3Zone::Weight(float x, bool box, float h, const Kvo3Zone* previous, const Kvo3Zone* next) const {
  return WeighBand(Band(previous, next), x, box, h);
}

// A null entry gets weight 0 and zone index 0, and its neighbours treat it as an open end. The
// precomputed bands are used only when every entry names the same zone as the list; the return
// value is the sum of all weights.
float Kvo3Zone::WeighList(const Kvo3Zone* const* list, int n, float x, bool box, float h, float* weights,
                          int* zoneIds, const Kvo3ZoneBand* bands) {
  // The table serves only the list it was made for: a zone added, removed or moved since changes neighbours too.
  if (bands)
    for (int i = 0; i < n; ++i)
      if (bands[i].zone != list[i]) {
        bands = nullptr;
        break;
      }
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const Kvo3Zone* z = list[i];
    if (!z) {
      zoneIds[i] = 0;
      weights[i] = 0.0f;
      continue;
    }
    const Kvo3ZoneBand b =
        bands ? bands[i] : z->Band(i > 0 ? list[i - 1] : nullptr, i + 1 < n ? list[i + 1] : nullptr);
    zoneIds[i] = b.zoneIndex;
    weights[i] = WeighBand(b, x, box, h);
    sum += weights[i];
  }
  return sum;
}

// Measured on an EaseOut-warped axis. AreaOnAxis counts half of each ramp plus the plateau; with
// no warp, s = 0, lo = 0.2, hi = 0.6 and e = 0.8 give 0.2 + 0.2 halved plus 0.4, which is 0.6.
// Unlike Band, it does not open the ends of the axis.
float Kvo3Zone::Area(const Kvo3Zone* previous, const Kvo3Zone* next) const {
  return AreaOnAxis(previous, next, EaseOut);
}

float Kvo3Zone::AreaOnAxis(const Kvo3Zone* previous, const Kvo3Zone* next, float (*warp)(float)) const {
  const float s = previous ? previous->maxPos_ : 0.0f;
  const float e = next ? next->minPos_ : 1.0f;
  if (s == e) return 0.0f;
  const float ws = warp(s);
  const float we = warp(e);
  const float wl = warp(minPos_);
  const float wh = warp(maxPos_);
  return ((wl - ws) + (we - wh)) * 0.5f + (wh - wl);
}

// A disabled zone or zero alpha returns q as it came.
Color Kvo3Zone::ApplyColor(const Color& q) const {
  Color r = q;
  const float a = alpha_;
  if (enabled_ && a != 0.0f) BlendColorAmount(r, zoneColor_, a, BlendModeIds[blendIndex_]);
  return r;
}

// Walks from the last index to index 0, so the highest-numbered stroke is laid last, on top. Each
// stroke's alpha is scaled by opacity; a non-positive or NaN alpha skips it. premultiplied and
// coverage build the usual "over" result: two strokes of alpha 0.5 give coverage 0.5, then 0.75.
AColor Kvo3Zone::CompositeStrokes(const Color& base, float opacity, int frameStep, float strokeScale,
                                  ShadeContext& sc) const {
  Color running = base;
  Color premultiplied(0.0f, 0.0f, 0.0f);
  float coverage = 0.0f;
  for (int i = static_cast<int>(strokeList_.size()) - 1; i >= 0; --i) {
    Texmap* stroke = strokeList_[static_cast<size_t>(i)];
    if (!stroke || !StrokeEnabled(i)) continue;
    ZoneStrokeSample sample;
    if (auto* source = dynamic_cast<ZoneStrokeSource*>(stroke)) {
      sample = source->EvalForZone(sc, frameStep, strokeScale);
    } else {
      const AColor m = stroke->EvalColor(sc);
      sample.color = Color(m);
      sample.alpha = m.a;
    }
    const float a = sample.alpha * opacity;
    if (!(a > 0.0f)) continue;
    // A blend index outside the list blends nothing: the stroke then lays the running colour itself.
    Color blended = running;
    BlendColor(blended, sample.color, BlendModeIds[sample.blend]);
    premultiplied += (blended - premultiplied) * a;
    running = blended + (running - blended) * (1.0f - a);
    coverage += (1.0f - coverage) * a;
  }
  return AColor(premultiplied, coverage);
}

// Releases exactly the strokes CompositeStrokes evaluates: those that are present and enabled.
void Kvo3Zone::ReleaseStrokeCache(ShadeContext& sc) const {
  for (int i = 0; i < static_cast<int>(strokeList_.size()); ++i) {
    Texmap* stroke = strokeList_[static_cast<size_t>(i)];
    if (stroke && StrokeEnabled(i)) sc.TossCache(stroke);
  }
}
