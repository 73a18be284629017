/*
 * Defines the Line Functions material's parameter block and the material object that owns it, plus
 * four target lists. ConstructKvo3MtlLineStatics fills the block descriptor. The constructor,
 * ResetLists and the class descriptor build the block from that descriptor into reference
 * kRefBlock and put a new list holder into each of references kRefObjects0 to kRefMaterials1. The
 * host stores every reference in refs_ through SetReference, and Block and List read them back
 * with a type check. The renderer-facing accessors read the block at the time they are given. List
 * reads go through CopyItems, list edits go through AddItems and RemoveItems, and NotifyRefChanged
 * passes each change on to the open rollout's procedure.
 */
#include "material/Kvo3MtlLine.h"

#include "core/Settings.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/ListHolder.h"
#include "host/sdk/MacroRecorder.h"
#include "host/sdk/ParamDlg.h"
#include "material/Kvo3MtlLineDlgProc.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3MtlLine> theKvo3MtlLineDesc;
// One descriptor per block: only kBasicBlock exists, held at reference kRefBlock, the last
// argument of Construct below.
constinit LibStatic<ParamBlockDesc2> theKvo3MtlLineBlockDescs[1];

void ConstructKvo3MtlLineStatics() {
  // P_AUTO_CONSTRUCT lets the class descriptor create the block into reference kRefBlock, and
  // P_AUTO_UI lets its map build the bound controls from the rollout template.
  ParamBlockDesc2& b =
      theKvo3MtlLineBlockDescs[0].Construct("Kvo3MtlLine block basic", Kvo3MtlLine::kBasicBlock, "basic", 0, nullptr,
                                            P_AUTO_CONSTRUCT | P_AUTO_UI, Kvo3MtlLine::kRefBlock);
  b.SetRollout(IDD_KVO3MTLLINE, IDS_MTLLINE_TITLE);
  // The last number of each switch is the dialog control ID of its check box. IDs 1063 and 1064
  // are also the boxes that the rollout procedure greys in UpdateEnables.
  b.AddParam(Kvo3MtlLine::kIsectDisable, "isectDisable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLLINE_ISECT_DISABLE)
      .Default(false)
      .CheckBox(1061);
  b.AddParam(Kvo3MtlLine::kMaskingDisable, "maskingDisable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLLINE_MASKING_DISABLE)
      .Default(false)
      .CheckBox(1062);
  b.AddParam(Kvo3MtlLine::kNoneMaskTargetEnable, "noneMaskTargetEnable", TYPE_BOOL, P_ANIMATABLE,
             IDS_MTLLINE_NONE_MASK_TARGET_ENABLE)
      .Default(false)
      .CheckBox(1063);
  b.AddParam(Kvo3MtlLine::kHiddenMaskTargetEnable, "hiddenMaskTargetEnable", TYPE_BOOL, P_ANIMATABLE,
             IDS_MTLLINE_HIDDEN_MASK_TARGET_ENABLE)
      .Default(false)
      .CheckBox(1064);

  // Per edge type, outline to normal angle. The intersection's colour and amount are spelled "ISect" where its
  // switch is spelled "Isect"; scripts and saved settings have always used these names.
  struct EdgeRow {
    const char* enableName;
    const char* colorName;
    const char* amountName;
    int checkBox, swatch, edit, spinner;
  };
  // Row order must follow the edge types 1 to 6, because row k gets ParamID base + k and string ID
  // base + k. For example, row 2 (intersection) gets enable 6, colour 12 and amount 18.
  static const EdgeRow kRows[] = {
      {"replaceEnableOutline", "replaceColorOutline", "replaceAmountOutline", 1115, 1107, 1113, 1114},
      {"replaceEnableObject", "replaceColorObject", "replaceAmountObject", 1049, 1108, 1118, 1119},
      {"replaceEnableIsect", "replaceColorISect", "replaceAmountISect", 1116, 1109, 1120, 1121},
      {"replaceEnableSmooth", "replaceColorSmooth", "replaceAmountSmooth", 1050, 1110, 1122, 1123},
      {"replaceEnableMatid", "replaceColorMatid", "replaceAmountMatid", 1117, 1111, 1124, 1125},
      {"replaceEnableNormal", "replaceColorNormal", "replaceAmountNormal", 1054, 1112, 1126, 1127},
  };
  // Must equal the number of rows in kRows and the span kEdgeOutline to kEdgeNormal; the enum gaps
  // of 6 between enable, colour and amount IDs rely on it.
  constexpr int kEdgeTypes = 6;
  for (int k = 0; k < kEdgeTypes; ++k) {
    const EdgeRow& r = kRows[k];
    // The three loops add the enables as IDs 4 to 9, then the colours as 10 to 15, then the
    // amounts as 16 to 21, each with its own consecutive resource string.
    b.AddParam(static_cast<ParamID>(Kvo3MtlLine::kReplaceEnableOutline + k), r.enableName, TYPE_BOOL, P_ANIMATABLE,
               IDS_MTLLINE_REPLACE_ENABLE_OUTLINE + k)
        .Default(false)
        .CheckBox(r.checkBox);
  }
  for (int k = 0; k < kEdgeTypes; ++k) {
    const EdgeRow& r = kRows[k];
    b.AddParam(static_cast<ParamID>(Kvo3MtlLine::kReplaceColorOutline + k), r.colorName, TYPE_RGBA, P_ANIMATABLE,
               IDS_MTLLINE_REPLACE_COLOR_OUTLINE + k)
        .Default(Color(0.0f, 0.0f, 0.0f))
        .ColorSwatch(r.swatch);
  }
  for (int k = 0; k < kEdgeTypes; ++k) {
    const EdgeRow& r = kRows[k];
    // The amount is a percentage clamped to 0 to 100 by the spinner, which steps by 0.1.
    b.AddParam(static_cast<ParamID>(Kvo3MtlLine::kReplaceAmountOutline + k), r.amountName, TYPE_FLOAT, P_ANIMATABLE,
               IDS_MTLLINE_REPLACE_AMOUNT_OUTLINE + k)
        .Default(100.0f)
        .Range(0.0f, 100.0f)
        .Spinner(SpinnerKind::Float, r.edit, r.spinner, 0.1f);
  }
}

namespace {

// Only 1 to 6 pass. A 0 or 7 makes every accessor return its fallback instead of reading a ParamID
// outside the replace groups.
bool IsEdgeType(int edgeType) {
  return edgeType >= Kvo3MtlLine::kEdgeOutline && edgeType <= Kvo3MtlLine::kEdgeNormal;
}

// List edits are made for the user, not recorded as script lines of their own.
class MacroRecorderOff {
 public:
  // The null test lets the guard work when the host has no recorder. The destructor re-enables it
  // on every return path of AddItems and RemoveItems.
  MacroRecorderOff() {
    if (macroRecorder) macroRecorder->Disable();
  }
  ~MacroRecorderOff() {
    if (macroRecorder) macroRecorder->Enable();
  }
  // Not copyable, so one Disable is matched by exactly one Enable.
  MacroRecorderOff(const MacroRecorderOff&) = delete;
  MacroRecorderOff& operator=(const MacroRecorderOff&) = delete;
};

// A new empty list holder from the host, or null when the host cannot make one.
ListHolder* NewList() {
  // Null when there is no core interface, when creation fails, or when the made object is not a
  // list holder. The void pointer is first cast to ReferenceTarget so that dynamic_cast has a
  // polymorphic type to check.
  Interface* core = GetCOREInterface();
  void* made = core ? core->CreateInstance(REF_TARGET_CLASS_ID, LIST_HOLDER_CLASS_ID) : nullptr;
  return made ? dynamic_cast<ListHolder*>(static_cast<ReferenceTarget*>(made)) : nullptr;
}

// Items of a list of one kind; anything else in it reads as null.
template <class T>
void CopyItems(ListHolder* list, SClass_ID kind, Tab<T*>& out) {
  // A null list gives a count of 0, so the loop never touches it. Entries of another superclass
  // become null rather than being dropped, which keeps table index i equal to list index i.
  out.SetCount(list ? list->Count() : 0);
  for (int i = 0; i < out.Count(); ++i) {
    ReferenceTarget* item = list->GetItem(i);
    out[i] = item && item->SuperClassID() == kind ? dynamic_cast<T*>(item) : nullptr;
  }
}

}  // namespace

Kvo3MtlLine::Kvo3MtlLine() {
  // Making the object is no edit of the scene: nothing of it goes into an open undo step.
  theHold.Suspend();
  // Creates the block into kRefBlock. ResetLists then sets its defaults and adds the four empty
  // lists, all while the hold is suspended.
  theKvo3MtlLineDesc->MakeAutoParamBlocks(this);
  ResetLists();
  theHold.Resume();
}

Kvo3MtlLine::~Kvo3MtlLine() = default;

void Kvo3MtlLine::GetClassName(CStr& s) {
  theKvo3MtlLineDesc->GetClassName(s);
}
SClass_ID Kvo3MtlLine::SuperClassID() {
  return MATERIAL_CLASS_ID;
}
Class_ID Kvo3MtlLine::ClassID() {
  return kKvo3MtlLineClassID;
}

int Kvo3MtlLine::NumRefs() {
  return kNumRefs;
}
// Indices outside 0 to 4 read as null, and SetReference ignores them.
RefTargetHandle Kvo3MtlLine::GetReference(int i) {
  return i >= 0 && i < kNumRefs ? refs_[i] : nullptr;
}

void Kvo3MtlLine::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < kNumRefs) refs_[i] = target;
}

// Reports all five references as sub-anims, but SubAnim answers only for the block and gives null
// for the four list slots.
int Kvo3MtlLine::NumSubs() {
  return kNumRefs;
}
Animatable* Kvo3MtlLine::SubAnim(int i) {
  return i == kRefBlock ? refs_[kRefBlock] : nullptr;
}

CStr Kvo3MtlLine::SubAnimName(int i) {
  IParamBlock2* pb = i == kRefBlock ? Block() : nullptr;
  // An empty name for the list slots, or when the block or its title string is missing.
  const char* title = pb && pb->GetDesc()->title != 0 ? LoadResString(pb->GetDesc()->title) : nullptr;
  return CStr(title ? title : "");
}

int Kvo3MtlLine::NumParamBlocks() {
  return 1;
}
IParamBlock2* Kvo3MtlLine::GetParamBlock(int i) {
  return i == 0 ? Block() : nullptr;
}

// Only ID kBasicBlock (0) matches; any other ID gives null.
IParamBlock2* Kvo3MtlLine::GetParamBlockByID(BlockID id) {
  IParamBlock2* pb = Block();
  return pb && pb->ID() == id ? pb : nullptr;
}

IParamBlock2* Kvo3MtlLine::Block() {
  ReferenceTarget* r = refs_[kRefBlock];
  // The superclass test guards the static_cast, so a slot holding anything but a block reads as
  // null.
  return r && r->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(r) : nullptr;
}

ListHolder* Kvo3MtlLine::List(int i) {
  // Not range-checked: every shown caller passes one of the four list constants.
  return dynamic_cast<ListHolder*>(refs_[i]);
}

void Kvo3MtlLine::ResetLists() {
  // NEVER makes the next Update or Validity rebuild the interval.
  ivalid_ = NEVER;
  // Both TRUE flags ask the descriptor to reset the block's parameters to their defaults.
  theKvo3MtlLineDesc->Reset(this, TRUE, TRUE);
  // Relies on the four list slots being the contiguous indices 1 to 4.
  for (int i = kRefObjects0; i <= kRefMaterials1; ++i) {
    ListHolder* list = NewList();
    // Without a new list the old one still goes: a reset never leaves entries behind.
    if (ReplaceReference(i, list) != REF_SUCCEED && list) list->DeleteThis();
  }
}

void Kvo3MtlLine::Reset() {
  ResetLists();
}

// The new object already has its own block and empty lists from its constructor. Each non-null
// reference that the remap can clone replaces the copy's one, without undo records because the
// hold is suspended.
RefTargetHandle Kvo3MtlLine::Clone(RemapDir& remap) {
  auto* copy = new Kvo3MtlLine;
  copy->SetName(GetName());
  theHold.Suspend();
  for (int i = 0; i < kNumRefs; ++i) {
    if (!refs_[i]) continue;
    // The copy keeps its own block or list where one cannot be cloned.
    if (ReferenceTarget* c = remap.CloneRef(refs_[i])) copy->ReplaceReference(i, c);
  }
  theHold.Resume();
  // Base material data is copied only after the references are in place.
  BaseClone(this, copy, remap);
  return copy;
}

ParamDlg* Kvo3MtlLine::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  IAutoMParamDlg* dlg = theKvo3MtlLineDesc->CreateParamDlgs(hwMtlEdit, imp, this);
  // The procedure is attached only when the basic rollout's map exists. A null dialog is returned
  // unchanged.
  if (IParamBlock2* pb = Block(); pb && pb->GetMap(0)) pb->GetMap(0)->SetUserDlgProc(new Kvo3MtlLineDlgProc(this));
  theKvo3MtlLineDesc->RestoreRolloutState();
  return dlg;
}

// Every change empties the validity interval. The rollout is refreshed only when map 0 carries
// this class's procedure, that is, while the rollout is open. The pair index is 0 or 1 according
// to which list slot changed. All messages answer REF_SUCCEED.
RefResult Kvo3MtlLine::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE: {
      ivalid_ = NEVER;
      IParamBlock2* pb = Block();
      auto* proc = pb && pb->GetMap(0) ? dynamic_cast<Kvo3MtlLineDlgProc*>(pb->GetMap(0)->GetUserDlgProc()) : nullptr;
      if (!proc) break;
      if (hTarget == pb) {
        Interface* core = GetCOREInterface();
        proc->UpdateEnables(core ? core->GetTime() : 0);
      } else if (hTarget && (hTarget == refs_[kRefObjects0] || hTarget == refs_[kRefObjects1])) {
        proc->RefreshObjectList(hTarget == refs_[kRefObjects0] ? 0 : 1);
      } else if (hTarget && (hTarget == refs_[kRefMaterials0] || hTarget == refs_[kRefMaterials1])) {
        proc->RefreshMaterialList(hTarget == refs_[kRefMaterials0] ? 0 : 1);
      }
      break;
    }
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A structure change below is passed on to dependents as a plain change of this material.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

void Kvo3MtlLine::Update(TimeValue t, Interval& valid) {
  // After a change ivalid_ is NEVER, so any t falls outside it and the interval becomes FOREVER.
  // The caller's interval is then narrowed by it, which leaves it unchanged.
  if (!ivalid_.InInterval(t)) ivalid_ = FOREVER;
  valid &= ivalid_;
}

Interval Kvo3MtlLine::Validity(TimeValue t) {
  Interval scratch = FOREVER;
  // The scratch interval lets Update run without narrowing anything of the caller's; only ivalid_
  // is returned.
  Update(t, scratch);
  return ivalid_;
}

int Kvo3MtlLine::GetReplaceEnable(TimeValue t, int edgeType) {
  IParamBlock2* pb = Block();
  // The ParamID is base − 1 + edgeType: edge type 1 reads 4 and edge type 6 reads 9. The value is
  // 0 when there is no block.
  return pb && IsEdgeType(edgeType) ? pb->GetInt(static_cast<ParamID>(kReplaceEnableOutline - 1 + edgeType), t) : 0;
}

float Kvo3MtlLine::GetReplaceAmount(TimeValue t, int edgeType) {
  IParamBlock2* pb = Block();
  // Edge type 3 (intersection) reads ParamID 16 − 1 + 3 = 18.
  return pb && IsEdgeType(edgeType) ? pb->GetFloat(static_cast<ParamID>(kReplaceAmountOutline - 1 + edgeType), t)
                                    : 0.0f;
}

Color Kvo3MtlLine::GetReplaceColor(TimeValue t, int edgeType) {
  IParamBlock2* pb = Block();
  // Edge type 6 reads ParamID 15. Without a block or a valid type, the result is a default Color.
  return pb && IsEdgeType(edgeType) ? pb->GetColor(static_cast<ParamID>(kReplaceColorOutline - 1 + edgeType), t)
                                    : Color();
}

void Kvo3MtlLine::GetObjectList(Tab<INode*>& nodes, int which) {
  // which 0 selects pair 0, and every other value selects pair 1.
  CopyItems(List(which == 0 ? kRefObjects0 : kRefObjects1), BASENODE_CLASS_ID, nodes);
}

void Kvo3MtlLine::GetMaterialList(Tab<Mtl*>& mtls, int which) {
  CopyItems(List(which == 0 ? kRefMaterials0 : kRefMaterials1), MATERIAL_CLASS_ID, mtls);
}

template <class T>
int Kvo3MtlLine::AddItems(const Tab<T*>& items, int ref) {
  ListHolder* list = List(ref);
  if (!list) return 0;
  MacroRecorderOff recorderOff;
  int added = 0;
  for (int i = 0; i < items.Count(); ++i) {
    // Null items are skipped. A negative Append result counts as not added. Duplicates are
    // appended again.
    if (items[i] && list->Append(items[i]) >= 0) ++added;
  }
  return added;
}

template <class T>
int Kvo3MtlLine::RemoveItems(const Tab<T*>& items, int ref) {
  ListHolder* list = List(ref);
  if (!list) return 0;
  MacroRecorderOff recorderOff;
  int removed = 0;
  for (int i = 0; i < items.Count(); ++i) {
    // Each item removes at most one entry. An item given twice removes a second entry only if the
    // list holds it twice.
    const int at = list->FindItem(items[i]);
    if (at >= 0 && list->Delete(at)) ++removed;
  }
  return removed;
}

int Kvo3MtlLine::AddObjects(const Tab<INode*>& nodes, int which) {
  return AddItems(nodes, which == 0 ? kRefObjects0 : kRefObjects1);
}
int Kvo3MtlLine::RemoveObjects(const Tab<INode*>& nodes, int which) {
  return RemoveItems(nodes, which == 0 ? kRefObjects0 : kRefObjects1);
}
int Kvo3MtlLine::AddMaterials(const Tab<Mtl*>& mtls, int which) {
  return AddItems(mtls, which == 0 ? kRefMaterials0 : kRefMaterials1);
}
int Kvo3MtlLine::RemoveMaterials(const Tab<Mtl*>& mtls, int which) {
  return RemoveItems(mtls, which == 0 ? kRefMaterials0 : kRefMaterials1);
}

// The same default Color for any sub-material number and either face.
Color Kvo3MtlLine::GetDiffuse(int, BOOL) {
  return Color();
}
