/*
 * Implements a render effect that owns one parameter block and a growable list of line-set
 * references, and draws lines into the finished frame through its LineRenderer. The block
 * descriptor and the script interface are built in ConstructKvo3LineStatics, which the
 * constructor's MakeAutoParamBlocks call relies on. Each list slot is held twice: linesetRefs
 * stores whatever the reference system assigned, and linesets stores the same slot cast to a line
 * set, or null. Script and UI edits go through SetLinesets and ReplaceLinesets, which wrap each
 * change in a LinesetRestore record so it can be undone. Open rollouts are kept current through
 * LineUiLink.
 */
#include "lines/Kvo3Line.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ui/KorvoMessageBox.h"
#include "core/util/CountedChunks.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Interface.h"
#include "host/win/MessageBox.h"
#include "host/sdk/ParamDlg.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineUiLink.h"
#include "lines/LinesetRestore.h"
#include "lines/engine/LineRenderer.h"
#include "resources/resource.h"

// These are built in place by ConstructKvo3LineStatics rather than at static initialisation.
// SetReference compares a block's descriptor with theKvo3LineBlockDescs[0].get() to recognise the
// main block.
constinit LibStatic<CDescKvo3Line> theKvo3LineDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3LineBlockDescs[1];
constinit LibStatic<FPInterfaceDesc> theKvo3LineInterfaceDesc;

namespace {

void AddMainParams(ParamBlockDesc2& b) {
  using K = Kvo3Line;
  // Seed is the base value that GetLinesetSeed returns, or offsets by the step count when
  // automatic randomisation is on.
  b.AddParam(K::kSeed, "Seed", TYPE_INT, P_ANIMATABLE, IDS_LINE_SEED)
      .Default(0)
      .Range(0, 65535)
      .Spinner(SpinnerKind::Int, 1047, 1048, 1.0f);
  b.AddParam(K::kOutsideLength, "OutsideLength", TYPE_FLOAT, P_ANIMATABLE, IDS_LINE_OUTSIDE_LENGTH)
      .Default(150.0f)
      .Range(0.0f, 1000.0f)
      .Spinner(SpinnerKind::Float, 1049, 1050, 1.0f);
  b.AddParam(K::kRenderElementOnly, "RenderElementOnly", TYPE_BOOL, 0, IDS_LINE_RENDER_ELEMENT_ONLY)
      .Default(false)
      .CheckBox(1139);
  b.AddParam(K::kOverSampling, "overSampling", TYPE_INT, 0, IDS_LINE_OVER_SAMPLING)
      .Default(2)
      .Range(1, 4)
      .Spinner(SpinnerKind::Int, 1144, 1145, 0.1f);
  b.AddParam(K::kAntiAliasSize, "antiAliasSize", TYPE_FLOAT, 0, IDS_LINE_ANTI_ALIAS_SIZE)
      .Default(1.0f)
      .Range(0.0f, 2.0f)
      .Spinner(SpinnerKind::Float, 1146, 1147, 0.001f);
  b.AddParam(K::kRndAuto, "rndAuto", TYPE_BOOL, 0, IDS_LINE_RND_AUTO).Default(false).CheckBox(1023);
  // The interval is at least 1 here. GetLinesetSeed divides by it, and it still falls back to the
  // plain seed if it reads zero or less.
  b.AddParam(K::kRndInterval, "rndInterval", TYPE_INT, 0, IDS_LINE_RND_INTERVAL)
      .Default(1)
      .Range(1, 999)
      .Spinner(SpinnerKind::Int, 1024, 1027, 1.0f);
  b.AddParam(K::kRndMoveDetect, "rndMoveDetect", TYPE_BOOL, 0, IDS_LINE_RND_MOVE_DETECT).Default(false).CheckBox(1025);
  // lineSizeType is given no control in this list. NotifyRefChanged calls RefreshSizeType when it
  // changes.
  b.AddParam(K::kLineSizeType, "lineSizeType", TYPE_INT, 0, IDS_LINE_SIZE_TYPE).Default(1).Range(0, 1);
}

}  // namespace

void ConstructKvo3LineStatics() {
  FPInterfaceDesc& fp =
      theKvo3LineInterfaceDesc.Construct("Kvo3Line interface", kKvo3LineInterfaceID, "Kvo3Line", 0, nullptr, FP_MIXIN);
  fp.AddFunction(Kvo3LineInterface::kSetLineset, "setLineset", TYPE_VOID, {{"linesets", TYPE_REFTARG_TAB_BR}});
  fp.AddFunction(Kvo3LineInterface::kGetLinesetNum, "getLinesetNum", TYPE_INT);
  fp.AddFunction(Kvo3LineInterface::kGetLineset, "getLineset", TYPE_REFTARG, {{"index", TYPE_INT}});

  ParamBlockDesc2& main = theKvo3LineBlockDescs[0].Construct("Kvo3Line block main", Kvo3Line::kMainBlock, "main", 0,
                                                             nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI,
                                                             Kvo3Line::kMainBlockRef);
  main.SetRollout(IDD_KVO3LINE, IDS_LINE_BASIC_TITLE);
  AddMainParams(main);
}

// All three checks must pass: super class, class ID, and an actual Kvo3Lineset object. Script
// lists are filtered with this, and reference slots are typed with it.
bool IsLineset(ReferenceTarget* target) {
  return target && target->SuperClassID() == REF_TARGET_CLASS_ID && target->ClassID() == kKvo3LinesetClassID &&
         dynamic_cast<Kvo3Lineset*>(target);
}

void NotifyAllChanged(ReferenceTarget* target) {
  if (target) target->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// ---- function publishing ----

Kvo3LineInterface::~Kvo3LineInterface() = default;

FPInterfaceDesc* Kvo3LineInterface::GetDesc() {
  return theKvo3LineInterfaceDesc.get();
}

// A missing parameter list counts as zero arguments. The two functions that need an argument then
// fail rather than reading p.
FPStatus Kvo3LineInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  const int given = p ? p->params.Count() : 0;
  switch (fid) {
    case kSetLineset:
      if (given != 1 || p->params[0].type != TYPE_REFTARG_TAB_BR || !p->params[0].r_tab) return FPS_FAIL;
      setLineset(*p->params[0].r_tab);
      result.LoadVoid();
      return FPS_OK;
    case kGetLinesetNum:
      result.LoadInt(getLinesetNum());
      return FPS_OK;
    case kGetLineset:
      // A bool argument is accepted as an index and read through the same integer field as an int.
      if (given != 1 || (p->params[0].type != TYPE_INT && p->params[0].type != TYPE_BOOL)) return FPS_FAIL;
      result.LoadRefTarg(getLineset(p->params[0].i));
      return FPS_OK;
    default:
      return FPS_NO_SUCH_FUNCTION;
  }
}

// ---- construction ----

Kvo3Line::Kvo3Line() {
  // The same callback and this pointer are used to unregister in the destructor, so both
  // notifications must stay paired with it.
  theKvo3LineDesc->MakeAutoParamBlocks(this);
  renderer = new LineRenderer;
  RegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDER);
  RegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDERFRAME);
}

Kvo3Line::~Kvo3Line() {
  UnRegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDER);
  UnRegisterNotification(OnRenderNotify, this, NOTIFY_PRE_RENDERFRAME);
  delete renderer;
}

void Kvo3Line::GetClassName(CStr& s) {
  theKvo3LineDesc->GetClassName(s);
}

CStr Kvo3Line::GetName() {
  CStr s;
  GetClassName(s);
  return s;
}

BaseInterface* Kvo3Line::GetInterface(Interface_ID id) {
  if (id == kKvo3LineInterfaceID) return static_cast<Kvo3LineInterface*>(this);
  return Effect::GetInterface(id);
}

EffectParamDlg* Kvo3Line::CreateParamDialog(IRendParams* ip) {
  IAutoEParamDlg* dlg = theKvo3LineDesc->CreateParamDialogs(ip, this);
  // Only the main block's map gets the custom dialog procedure. SelectLineset then runs again so
  // the line-set rollups match the selection now that the rollout exists.
  rendParams = ip;
  for (int i = 0; dlg && i < dlg->NumMaps(); ++i) {
    IParamMap2* map = dlg->GetMap(i);
    if (map->GetParamBlock() != mainBlock) continue;
    if (ParamMap2UserDlgProc* proc = LineUiLink::Get().NewEffectDlgProc(this)) map->SetUserDlgProc(proc);
  }
  SelectLineset(selectedLineset);
  theKvo3LineDesc->RestoreRolloutState();
  return dlg;
}

// ---- references ----

RefTargetHandle Kvo3Line::GetReference(int i) {
  if (i == kMainBlockRef) return mainBlock;
  const int k = i - kFirstLinesetRef;
  return k >= 0 && k < linesetRefs.Count() ? linesetRefs[k] : nullptr;
}

void Kvo3Line::SetReference(int i, RefTargetHandle target) {
  if (i == kMainBlockRef) {
    auto* block = dynamic_cast<IParamBlock2*>(target);
    // A parameter block from any other descriptor leaves mainBlock null. Every method that reads
    // parameters tests for that first.
    mainBlock = block && block->GetDesc() == theKvo3LineBlockDescs[0].get() ? block : nullptr;
    return;
  }
  const int k = i - kFirstLinesetRef;
  // Indices outside the current table are ignored. The table must already be sized, by
  // ResetLinesetTable on load or by SpliceLinesetList, before a reference can be stored.
  if (k < 0 || k >= linesetRefs.Count()) return;
  // The slot keeps what the reference system holds, so that releasing it later releases that target; a target
  // that is not a line set is simply never used as one.
  linesetRefs[k] = target;
  linesets[k] = IsLineset(target) ? dynamic_cast<Kvo3Lineset*>(target) : nullptr;
  // While applyingList_ is set, a splice is assigning many slots. The list is then not refilled
  // once per slot.
  if (linesets[k] && !applyingList_) {
    LineUiLink& ui = LineUiLink::Get();
    if (ui.EffectRolloutOpen(this)) ui.RefillLinesetList(this);
  }
}

Animatable* Kvo3Line::SubAnim(int i) {
  if (i == kMainBlockRef) return mainBlock;
  return GetLineset(i - kFirstLinesetRef);
}

CStr Kvo3Line::SubAnimName(int i) {
  if (i == kMainBlockRef) return CStr();
  const int k = i - kFirstLinesetRef;
  if (k < 0 || k >= linesets.Count()) return CStr();
  Kvo3Lineset* lineset = linesets[k];
  // A slot with no line set shows as "none". A line set whose name cannot be read shows an empty
  // name.
  if (!lineset) return CStr("none");
  // The line set's name is parameter 0 of its first block.
  IParamBlock2* basic = lineset->GetParamBlock(0);
  const char* name = basic ? basic->GetStr(0, 0) : nullptr;
  return CStr(name ? name : "");
}

IParamBlock2* Kvo3Line::GetParamBlockByID(BlockID id) {
  return mainBlock && mainBlock->ID() == id ? mainBlock : nullptr;
}

RefResult Kvo3Line::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  // Only a change of the main block reaches the UI. The parameter that changed is read from
  // LastNotifyParamID, so only the controls tied to it are refreshed.
  if (message == REFMSG_CHANGE && hTarget && hTarget == mainBlock) {
    const ParamID id = mainBlock->LastNotifyParamID();
    LineUiLink& ui = LineUiLink::Get();
    ui.InvalidateParam(mainBlock, id);
    if (ui.EffectRolloutOpen(this)) {
      if (id == kRndAuto)
        ui.RefreshRandomControls(this, GetCOREInterfaceTime());
      else if (id == kLineSizeType)
        ui.RefreshSizeType(this);
    }
  } else if (message == REFMSG_SUBANIM_STRUCTURE_CHANGED) {
    // A structure change from a sub-object is passed on to dependents as a plain change message.
    NotifyAllChanged(this);
  }
  return REF_SUCCEED;
}

void Kvo3Line::RefDeleted() {
  BrushEditorLink::Get().CloseUnusedLineBrushEditors(this);
}

void Kvo3Line::RefDeletedUndoRedo() {
  BrushEditorLink::Get().CloseUnusedLineBrushEditors(this);
}

// ---- scene file ----

IOResult Kvo3Line::Save(ISave* isave) {
  // The line-set count is written before the base effect data. On load, that count resizes the
  // table before the references are restored, with kMaxLoadedLinesets passed as the bound.
  return SaveCountThenBase(isave, kLinesetCountChunk, getLinesetNum(), kEffectBaseChunk,
                           [this](ISave* s) { return Effect::Save(s); });
}

IOResult Kvo3Line::Load(ILoad* iload) {
  return LoadCountAndBase(
      iload, kLinesetCountChunk, kMaxLoadedLinesets, kEffectBaseChunk, [this](ILoad* l) { return Effect::Load(l); },
      [this](int count) { ResetLinesetTable(count); });
}

// ---- rendering ----

void Kvo3Line::Apply(TimeValue t, Bitmap* bm, RenderGlobalContext*, CheckAbortCallback* checkAbort) {
  if (checkAbort && checkAbort->Check()) return;
  // With RenderElementOnly set, nothing is drawn into the main frame.
  if (!renderer || !mainBlock || mainBlock->GetInt(kRenderElementOnly, t)) return;
  renderer->Weld(t, checkAbort);
  // Lines were held for this frame but could not be drawn: a frame without them would pass for a finished render.
  const bool held = renderer->GetEffect() != nullptr;
  // The message appears only when drawing failed, lines had been held for this frame, a bitmap
  // exists, and the render was not aborted. An abort is never reported as a failure.
  if (!renderer->Draw(t, bm, checkAbort, nullptr) && held && bm && !(checkAbort && checkAbort->Check())) {
    const std::string text = "The lines of this frame were not drawn: a " + std::to_string(bm->Width()) + " x " +
                             std::to_string(bm->Height()) + " frame at over sampling " +
                             std::to_string(mainBlock->GetInt(kOverSampling, t)) +
                             " is too large for the line canvas, or memory ran out.";
    ShowKorvoMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
  }
}

// Example: frame rate 30 and t = 4800 give frame 30. With interval 4 and no still frames, steps =
// 30.5 / 4 = 7.625, which truncates to 7, so seed 10 yields 17. Negative steps truncate toward
// zero.
std::int32_t Kvo3Line::GetLinesetSeed(int index, TimeValue t) {
  if (!mainBlock) return 0;
  const std::int32_t seed = mainBlock->GetInt(kSeed, t);
  const int interval = mainBlock->GetInt(kRndInterval, t);
  // Without automatic randomisation, or for an index outside the list, every line set gets the
  // plain seed.
  if (index < 0 || index >= linesets.Count() || !mainBlock->GetInt(kRndAuto, t) || interval <= 0) return seed;
  std::int32_t still = 0;
  // Still frames are subtracted only when move detection is on and the stillFrames table matches
  // the list length.
  if (mainBlock->GetInt(kRndMoveDetect, t) && stillFrames.Count() == linesets.Count()) still = stillFrames[index];
  // Single precision throughout, so that a frame lands on the same step on every run; 0.00020833334 is 1 / 4800.
  const float frame = static_cast<float>(GetFrameRate()) * static_cast<float>(t) * 0.00020833334f;
  const float steps = (frame + 0.5f - static_cast<float>(still)) / static_cast<float>(interval);
  // Kept where the conversion is defined; a render of billions of frames would be needed to reach the bound.
  return seed + static_cast<std::int32_t>(std::clamp(steps, -1.0e9f, 1.0e9f));
}

// ---- line-set list ----

void Kvo3Line::setLineset(Tab<ReferenceTarget*>& list) {
  // Script calls select entry 0 and pass an empty selection.
  SetLinesets(list, 0, BitArray());
}

ReferenceTarget* Kvo3Line::getLineset(int index) {
  return GetLineset(index);
}

int Kvo3Line::IndexOfLineset(Kvo3Lineset* lineset) {
  if (!lineset) return -1;
  for (int i = 0; i < linesets.Count(); ++i) {
    if (linesets[i] == lineset) return i;
  }
  return -1;
}

// Example: old [A,B,C,D] and new [A,X,D] give front 1 and back 1. That becomes ReplaceLinesets(1,
// 2, [X]): B and C are replaced by X. An entry that is not a line set compares and is stored as
// null.
void Kvo3Line::SetLinesets(const Tab<ReferenceTarget*>& list, int selected, const BitArray& selection) {
  // Only the run between what both lists share at their front and at their back changes.
  const int count = linesets.Count();
  std::vector<ReferenceTarget*> taken(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) taken[static_cast<std::size_t>(i)] = IsLineset(list[i]) ? list[i] : nullptr;
  const int shorter = std::min(list.Count(), count);
  int front = 0;
  while (front < shorter && taken[static_cast<std::size_t>(front)] == linesets[front]) ++front;
  int back = 0;
  // The back match is limited to what the front match left over, so the two never overlap when one
  // list contains the other.
  while (back < shorter - front &&
         taken[static_cast<std::size_t>(list.Count() - 1 - back)] == linesets[count - 1 - back])
    ++back;
  Tab<ReferenceTarget*> middle;
  if (list.Count() - front - back > 0)
    middle.Append(list.Count() - front - back, &taken[static_cast<std::size_t>(front)]);
  ReplaceLinesets(front, count - front - back, middle, selected, selection);
}

void Kvo3Line::ReplaceLinesets(int at, int count, const Tab<ReferenceTarget*>& with, int selected,
                               const BitArray& selection) {
  // The range is clamped into the current list, so an out-of-range call edits the nearest valid
  // run.
  at = std::clamp(at, 0, linesets.Count());
  count = std::clamp(count, 0, linesets.Count() - at);
  // No undo record is kept while an undo or redo is being played back.
  const bool holding = theHold.Holding() && !theHold.RestoreOrRedoing();
  auto* record = new LinesetRestore;
  record->Capture(holding, this, at, count, with, selected, selection);
  // The record is applied immediately through Redo. It is kept on the hold only when an undo is
  // being recorded, and deleted otherwise.
  record->Redo();
  if (holding)
    theHold.Put(record);
  else
    delete record;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

// References are released from the back, then both tables are given n slots. SetReference can fill
// those slots by index as the loaded references arrive.
void Kvo3Line::ResetLinesetTable(int n) {
  for (int i = linesetRefs.Count() - 1; i >= 0; --i) {
    if (linesetRefs[i]) ReplaceReference(kFirstLinesetRef + i, nullptr);
  }
  linesetRefs.ZeroCount();
  linesetRefs.SetCount(n);
  linesets.ZeroCount();
  linesets.SetCount(n);
}

void Kvo3Line::SpliceLinesetList(int at, int removed, const Tab<Kvo3Lineset*>& inserted) {
  const int added = inserted.Count();
  // The run's old targets stay alive while the slots change; one that ends up in no slot and is held by nothing
  // else goes when its lock does.
  std::vector<ReferenceTarget*> old;
  // Locking stops an old target from being deleted when its last reference here is released
  // mid-splice, even if it is reinserted further on.
  for (int i = at; i < at + removed; ++i) {
    if (!linesetRefs[i]) continue;
    linesetRefs[i]->LockAutoDelete();
    old.push_back(linesetRefs[i]);
  }

  // An old entry of the run is kept when the new run still has an unmatched place for it, the first such: its
  // reference moves there as it is. Every other old entry lets its reference go. The places of each entry are
  // looked up once, so a run of thousands (a whole new list) is matched in one pass.
  std::vector<bool> kept(static_cast<std::size_t>(added), false);
  // Example: old run [A,B,A] and inserted [B,A,C]. A takes place 1 and B takes place 0. The second
  // A finds no place left and is released, and C gets a new reference.
  if (!old.empty() && added > 0) {
    std::unordered_map<ReferenceTarget*, std::vector<int>> places;
    for (int j = added - 1; j >= 0; --j) {
      if (inserted[j]) places[inserted[j]].push_back(j);  // last place first, so the first is taken from the back
    }
    for (int i = at; i < at + removed; ++i) {
      auto it = linesetRefs[i] ? places.find(linesetRefs[i]) : places.end();
      if (it != places.end() && !it->second.empty()) {
        kept[static_cast<std::size_t>(it->second.back())] = true;
        it->second.pop_back();
      } else if (linesetRefs[i]) {
        ReplaceReference(kFirstLinesetRef + i, nullptr);
      }
    }
  } else {
    for (int i = at; i < at + removed; ++i) {
      if (linesetRefs[i]) ReplaceReference(kFirstLinesetRef + i, nullptr);
    }
  }

  // The slots after the run move as they are: their references stay with their targets.
  if (added > removed) {
    // Slots after the run are moved, not re-referenced, so their reference indices shift with
    // them.
    linesetRefs.Insert(at + removed, added - removed, nullptr);  // empty slots, filled below
    linesets.Insert(at + removed, added - removed, nullptr);
  } else if (added < removed) {
    linesetRefs.Delete(at + added, removed - added);
    linesets.Delete(at + added, removed - added);
  }
  for (int j = 0; j < added; ++j) {
    const bool keep = kept[static_cast<std::size_t>(j)];
    // Kept slots are written directly, because their reference is already held. Only unkept
    // entries go through ReplaceReference below.
    linesetRefs[at + j] = keep ? inserted[j] : nullptr;
    linesets[at + j] = keep ? inserted[j] : nullptr;
  }
  // This flag suppresses the per-slot list refill in SetReference for the whole batch.
  applyingList_ = true;
  for (int j = 0; j < added; ++j) {
    if (!kept[static_cast<std::size_t>(j)] && inserted[j]) ReplaceReference(kFirstLinesetRef + at + j, inserted[j]);
  }
  applyingList_ = false;

  // Unlocking lets any old target that ended up in no slot, and is held by nothing else, be
  // deleted.
  for (ReferenceTarget* t : old) t->UnlockAutoDelete();
}

void Kvo3Line::SelectLineset(int index) {
  // An index without a line set clears the selection to -1. The UI work below runs only while the
  // rollout is open.
  selectedLineset = GetLineset(index) ? index : -1;
  LineUiLink& ui = LineUiLink::Get();
  if (!ui.EffectRolloutOpen(this)) return;
  {
    // Rollups are swapped inside this scope. The buttons and lists are refreshed after it closes.
    HoldSuspendedScope suspended;
    ui.ShowLinesetRollups(this, GetLineset(selectedLineset));
  }
  ui.RefreshButtons(this, GetCOREInterfaceTime());
  ui.RefreshObjectList(this);
  ui.RefreshMaterialList(this);
}

void Kvo3Line::OnLinesetObjectsChanged(Kvo3Lineset* lineset) {
  RefreshCurrentLinesetList(lineset, true);
}

void Kvo3Line::OnLinesetMaterialsChanged(Kvo3Lineset* lineset) {
  RefreshCurrentLinesetList(lineset, false);
}

void Kvo3Line::RefreshCurrentLinesetList(Kvo3Lineset* lineset, bool objects) {
  LineUiLink& ui = LineUiLink::Get();
  // Only a change to the selected line set, with the rollout open, touches the UI. Which list is
  // refreshed depends on objects.
  if (!lineset || lineset != GetLineset(selectedLineset) || !ui.EffectRolloutOpen(this)) return;
  if (objects)
    ui.RefreshObjectList(this);
  else
    ui.RefreshMaterialList(this);
  ui.RefreshButtons(this, GetCOREInterfaceTime());
}
