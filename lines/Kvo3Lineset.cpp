/*
 * Builds the parameter-block descriptors of a line set and implements the line set itself. A line
 * set's references are laid out as its blocks, then four damping-curve controls, then its brushes,
 * side by side. Reference slot i of a block holds the block whose id is i. SetReference holds only
 * what fits a slot, and the constructor fills every slot. Changes of the basic block are passed on
 * to the line effects that list the set: name, objects and materials. The engine calls read the
 * edge and damp blocks into brush choices and depth-damping records. The side shown in the rollups
 * is one value shared by all line sets.
 */
#include "lines/Kvo3Lineset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Settings.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/ParamDlg.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Line.h"
#include "lines/LineSetAccessor.h"
#include "lines/LineUiLink.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3Lineset> theKvo3LinesetDesc;

namespace {

using L = Kvo3Lineset;

// Block descriptors, one per block id; Kvo3LinesetBlockDesc maps an id to them, and SetReference
// accepts a block only when its descriptor is the one of its slot.
constinit LibStatic<ParamBlockDesc2> theLinesetBasicDesc;
constinit LibStatic<ParamBlockDesc2> theLinesetDampRollDesc;
constinit LibStatic<LinesetEdgeVisibleParamBlockDesc2> theLinesetEdgeVisibleDesc;
constinit LibStatic<LinesetEdgeInvisibleParamBlockDesc2> theLinesetEdgeInvisibleDesc;
constinit LibStatic<LinesetDampBaseParamBlockDesc2> theLinesetDampVisibleDesc;
constinit LibStatic<LinesetDampBaseParamBlockDesc2> theLinesetDampInvisibleDesc;

constexpr float kDegToRad = 0.017453292f;
// The side the line-set rollups show, 0 visible and 1 invisible, shared by every line set so that
// opening another line set keeps it.
int gShownSide = 0;
// Curve-control flags and lookup-table size of the damping curves.
constexpr DWORD kDampCurveFlags = 0x5FB77;
constexpr int kCurveTableSize = 128;
// In curves_ order, index side * 2 plus 1 for alpha: FillDepthDamping and InitCurvePoints (odd
// index is alpha) both rely on it.
constexpr const char* kCurveNames[L::kNumCurves] = {"SizeDampCurve_Visible", "AlphaDampCurve_Visible",
                                                    "SizeDampCurve_Invisible", "AlphaDampCurve_Invisible"};

// Widened to reference targets so one remove and append routine serves both object and material
// tables.
std::vector<ReferenceTarget*> AsTargets(const Tab<INode*>& nodes) {
  return std::vector<ReferenceTarget*>(nodes.begin(), nodes.end());
}
std::vector<ReferenceTarget*> AsTargets(const Tab<Mtl*>& mtls) {
  return std::vector<ReferenceTarget*>(mtls.begin(), mtls.end());
}

// Deletes every entry of the table that holds one of targets, testing the same position again after a deletion.
void RemoveEntries(IParamBlock2* b, ParamID id, const std::vector<ReferenceTarget*>& targets) {
  if (!b) return;
  MacroRecorderOffScope macroOff;
  // The index moves on only when an entry stays, because a deletion shifts the next entry into
  // position i: with [a, x, x, b] and target x, i = 1 deletes twice, then b at 1 is kept. A target
  // of null removes emptied entries.
  for (int i = 0; i < b->Count(id);) {
    ReferenceTarget* entry = b->GetReferenceTarget(id, 0, i);
    bool listed = false;
    for (ReferenceTarget* t : targets) listed = listed || t == entry;
    if (listed) {
      b->Delete(id, i, 1);
    } else {
      ++i;
    }
  }
}

void AppendEntries(IParamBlock2* b, ParamID id, const std::vector<ReferenceTarget*>& targets) {
  if (!b || targets.empty()) return;
  MacroRecorderOffScope macroOff;
  // All targets go in with one Append, after the current entries.
  b->Append(id, static_cast<int>(targets.size()), targets.data());
}

// The line effects that hold target, each once.
std::vector<Kvo3Line*> DependentLines(ReferenceTarget* target) {
  std::vector<Kvo3Line*> lines;
  for (int i = 0; target && i < target->NumDependents(); ++i) {
    ReferenceMaker* d = target->GetDependent(i);
    // Only render effects of the line class are cast; a line effect that holds target through
    // several references is listed once.
    if (d->SuperClassID() != RENDER_EFFECT_CLASS_ID || d->ClassID() != kKvo3LineClassID) continue;
    auto* line = dynamic_cast<Kvo3Line*>(d);
    if (line && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  return lines;
}

float AngleCos(IParamBlock2* b, ParamID id, TimeValue t) {
  const float degrees = b ? b->GetFloat(id, t) : 0.0f;
  // The ends of the 0..180 range give exactly 1 and -1 without calling cos; a missing block reads
  // as 0 degrees, so cosine 1.
  if (degrees == 0.0f) return 1.0f;
  if (degrees == 180.0f) return -1.0f;
  return std::cos(degrees * kDegToRad);
}

// One kind of depth damping (size or alpha) of a side into the record's fields of that kind.
void FillDamping(IParamBlock2* damp, ICurveCtl* control, TimeValue t, ParamID enable, ParamID minId, ParamID maxId,
                 ParamID byObject, ParamID node, ICurve*& curve, float& min, float& max, float& invRange,
                 int& useObject, Point3& objectPos) {
  // A curve is used only when the kind is enabled and its range is not empty: with min == max the
  // range inverse would divide by zero, so the curve is dropped.
  curve = damp->GetInt(enable, t) ? control->GetControlCurve(0) : nullptr;
  min = damp->GetFloat(minId, t);
  max = damp->GetFloat(maxId, t);
  if (min == max) curve = nullptr;
  if (curve) {
    Interval valid = FOREVER;
    // The control is brought up to t before the engine reads its curve.
    control->Update(t, valid);
    // Written only while a curve is used, otherwise the record keeps its old value; min 100 and
    // max 1000 give 1/900.
    invRange = 1.0f / (max - min);
  }
  useObject = damp->GetInt(byObject, t);
  // Damping by object needs a node: without one it falls back to 0, otherwise objectPos is the
  // node's world position at t.
  if (useObject) {
    if (INode* n = damp->GetINode(node, t)) {
      objectPos = n->GetNodeTM(t).GetTrans();
    } else {
      useObject = 0;
    }
  }
}

}  // namespace

// ---- descriptors ----

void SuffixParamNames(ParamBlockDesc2* desc, const char* suffix) {
  if (!desc || !suffix) return;
  for (int i = 0; i < desc->Count(); ++i) {
    ParamDef* d = desc->GetParamDefByIndex(i);
    // Appends suffix to each internal name, so "edgeOutline" becomes "edgeOutlineVisible" and the
    // two sides' blocks never share a name.
    desc->SetParamName(d->id, (d->intName + CStr(suffix)).data());
  }
}

LinesetEdgeBaseParamBlockDesc2::LinesetEdgeBaseParamBlockDesc2(BlockID id, const char* name)
    : ParamBlockDesc2(id, name, 0, nullptr, P_AUTO_CONSTRUCT, id) {
  static const char* const kKinds[] = {"Outline", "Object", "Isect", "Smooth", "MatID", "Normal"};
  // The check boxes of the edge rollout: detection, then the kind's own brush.
  static const int kDetectionCheck[] = {1053, 1048, 1052, 1049, 1051, 1050};
  static const int kRespectiveCheck[] = {1124, 1119, 1123, 1122, 1121, 1120};
  // Detection flags take ids kEdgeOutline + k; GetEdgeBrush reads them as id kind - 1 and the
  // respective flags as kind + 8, so this id layout must be kept.
  for (int k = 0; k < 6; ++k) {
    const CStr edge = CStr("edge") + CStr(kKinds[k]);
    // On by default for every kind but the last, "Normal".
    AddParam(static_cast<ParamID>(L::kEdgeOutline + k), edge.data(), TYPE_BOOL, P_ANIMATABLE, 0)
        .Default(k < 5)
        .CheckBox(kDetectionCheck[k]);
  }
  // Degrees, as the rollout shows them.
  AddParam(L::kEdgeNormalMax, "edgeNormalMax", TYPE_FLOAT, P_ANIMATABLE, 0)
      .Default(180.0f)
      .Range(0.0f, 180.0f)
      .Spinner(SpinnerKind::Float, 1054, 1055, 0.1f);
  AddParam(L::kEdgeNormalMin, "edgeNormalMin", TYPE_FLOAT, P_ANIMATABLE, 0)
      .Default(45.0f)
      .Range(0.0f, 180.0f)
      .Spinner(SpinnerKind::Float, 1056, 1057, 0.1f);
  AddParam(L::kEdgeNormalWire, "edgeNormalWire", TYPE_BOOL, P_ANIMATABLE, 0).Default(false);
  // Per kind, whether its own brush slot replaces the shared slot 0.
  for (int k = 0; k < 6; ++k) {
    const CStr respective = CStr("respective") + CStr(kKinds[k]) + CStr("Enable");
    AddParam(static_cast<ParamID>(L::kRespectiveOutlineEnable + k), respective.data(), TYPE_BOOL, P_ANIMATABLE, 0)
        .Default(false)
        .CheckBox(kRespectiveCheck[k]);
  }
}
LinesetEdgeBaseParamBlockDesc2::~LinesetEdgeBaseParamBlockDesc2() = default;

LinesetEdgeVisibleParamBlockDesc2::LinesetEdgeVisibleParamBlockDesc2()
    : LinesetEdgeBaseParamBlockDesc2(L::kEdgeVisibleBlock, "edgeVisible") {
  SuffixParamNames(this, "Visible");
}
LinesetEdgeVisibleParamBlockDesc2::~LinesetEdgeVisibleParamBlockDesc2() = default;

LinesetEdgeInvisibleParamBlockDesc2::LinesetEdgeInvisibleParamBlockDesc2()
    : LinesetEdgeBaseParamBlockDesc2(L::kEdgeInvisibleBlock, "edgeInvisible") {
  SuffixParamNames(this, "Invisible");
  // A new hidden side draws nothing.
  for (ParamID id = L::kEdgeOutline; id <= L::kEdgeNormalWire; ++id) {
    ParamDef* d = GetParamDef(id);
    if (d && d->type == TYPE_BOOL) d->SetDefaults(PB2Value::Int(0));
  }
}
LinesetEdgeInvisibleParamBlockDesc2::~LinesetEdgeInvisibleParamBlockDesc2() = default;

LinesetDampBaseParamBlockDesc2::LinesetDampBaseParamBlockDesc2(BlockID id, const char* name, const char* suffix)
    : ParamBlockDesc2(id, name, 0, nullptr, P_AUTO_CONSTRUCT, id) {
  // In this order: it is the key order of the ini sections written from these blocks.
  // The controls are those of the reduction rollout of a side.
  auto range = [this](ParamID pid, const char* n, float def, int edit) {
    // Each range value runs from 1 to 1000000 with its spinner on edit and edit + 1.
    AddParam(pid, n, TYPE_FLOAT, P_ANIMATABLE, 0)
        .Default(def)
        .Range(1.0f, 1000000.0f)
        .Spinner(SpinnerKind::Universe, edit, edit + 1, 0.1f);
  };
  auto flag = [this](ParamID pid, const char* n, int check) {
    AddParam(pid, n, TYPE_BOOL, P_ANIMATABLE, 0).Default(false).CheckBox(check);
  };
  range(L::kZScaleMin, "zScaleMin", 100.0f, 1071);
  range(L::kZScaleMax, "zScaleMax", 1000.0f, 1073);
  flag(L::kZScaleEnable, "zScaleEnable", 1064);
  flag(L::kZScaleObjectEnable, "zScaleObjectEnable", 1149);
  AddParam(L::kZScaleObjectNode, "zScaleObjectNode", TYPE_INODE, 0, 0).Button(ParamControl::NodeButton, 1150);
  range(L::kZAlphaMin, "zAlphaMin", 100.0f, 1080);
  range(L::kZAlphaMax, "zAlphaMax", 1000.0f, 1082);
  flag(L::kZAlphaEnable, "zAlphaEnable", 1079);
  flag(L::kZAlphaObjectEnable, "zAlphaObjectEnable", 1151);
  AddParam(L::kZAlphaObjectNode, "zAlphaObjectNode", TYPE_INODE, 0, 0).Button(ParamControl::NodeButton, 1152);
  // Runs after every parameter exists, so all of them get the side's suffix.
  SuffixParamNames(this, suffix);
}
LinesetDampBaseParamBlockDesc2::~LinesetDampBaseParamBlockDesc2() = default;

void ConstructKvo3LinesetStatics() {
  // The accessor of the file-name parameters comes before the blocks that name it.
  LineSetAccessor& files = theLineSetAccessor.Construct("LineSetAccessor");
  ParamBlockDesc2& basic = theLinesetBasicDesc.Construct("Kvo3Lineset block basic", L::kBasicBlock, "basic", 0, nullptr,
                                                         P_AUTO_CONSTRUCT, static_cast<int>(L::kBasicBlock));
  // In this order: it is the key order of the ini sections written from this block.
  basic.AddParam(L::kName, "name", TYPE_STRING, 0, 0).Default("").EditBox(1044);
  // Variable-size node and material tables; the engine finds a render instance's line set through
  // the object table.
  basic.AddParam(L::kObjects, "objects", TYPE_INODE_TAB, P_VARIABLE_SIZE, 0);
  basic.AddParam(L::kMtls, "mtls", TYPE_MTL_TAB, P_VARIABLE_SIZE, 0);
  basic.AddParam(L::kEnable, "enable", TYPE_BOOL, P_ANIMATABLE, 0).Default(true).CheckBox(1002);
  // Spelled so in stored scenes and line-settings files.
  basic.AddParam(L::kCombineBetweemObjects, "combineBetweemObjects", TYPE_BOOL, P_ANIMATABLE, 0)
      .Default(false)
      .CheckBox(1003);
  basic.AddParam(L::kLoad, "load", TYPE_FILENAME, 0, 0).Accessor(&files);
  basic.AddParam(L::kSave, "save", TYPE_FILENAME, 0, 0).Accessor(&files);
  // Line-set ID from 1 to 8, default 1; GetLinesetID also answers 1 without a block.
  basic.AddParam(L::kID, "ID", TYPE_INT, 0, 0).Default(1).Range(1, 8).Spinner(SpinnerKind::Int, 1059, 1060, 1.0f);
  // The dampRoll block gets no parameters here.
  theLinesetDampRollDesc.Construct("Kvo3Lineset block dampRoll", L::kDampRollBlock, "dampRoll", 0, nullptr,
                                   P_AUTO_CONSTRUCT, static_cast<int>(L::kDampRollBlock));
  theLinesetEdgeVisibleDesc.Construct("Kvo3Lineset block edgeVisible");
  theLinesetEdgeInvisibleDesc.Construct("Kvo3Lineset block edgeInvisible");
  theLinesetDampVisibleDesc.Construct("Kvo3Lineset block dampVisible", L::kDampVisibleBlock, "dampVisible", "Visible");
  theLinesetDampInvisibleDesc.Construct("Kvo3Lineset block dampInvisible", L::kDampInvisibleBlock, "dampInvisible",
                                        "Invisible");
}

// Answers null for an id that is no block of a line set, which SetReference then holds as nothing.
ParamBlockDesc2* Kvo3LinesetBlockDesc(int i) {
  switch (i) {
    case L::kBasicBlock:
      return theLinesetBasicDesc.get();
    case L::kDampRollBlock:
      return theLinesetDampRollDesc.get();
    case L::kEdgeVisibleBlock:
      return theLinesetEdgeVisibleDesc.get();
    case L::kEdgeInvisibleBlock:
      return theLinesetEdgeInvisibleDesc.get();
    case L::kDampVisibleBlock:
      return theLinesetDampVisibleDesc.get();
    case L::kDampInvisibleBlock:
      return theLinesetDampInvisibleDesc.get();
    default:
      return nullptr;
  }
}

// ---- the object ----

Kvo3Lineset::Kvo3Lineset() {
  // The blocks, brushes and curves are parts of the new line set, not an edit.
  HoldSuspendedScope suspended;
  // Creates one block per descriptor through the references, then resets each to its defaults.
  theKvo3LinesetDesc->MakeAutoParamBlocks(this);
  for (IParamBlock2* b : blocks_) {
    if (b) b->ResetAll(TRUE, TRUE);
  }
  // kSlotsPerSide new brushes per side, named 1, 2, and so on by slot.
  for (int side = 0; side < 2; ++side) {
    for (int slot = 0; slot < kSlotsPerSide; ++slot) {
      auto* brush = new Kvo3Brush;
      ReplaceReference(BrushSlotIndex(side, slot), brush);
      Kvo3Brush::SetDefaultName(brush, slot + 1);
    }
  }
  for (int i = 0; i < kNumCurves; ++i) MakeCurve(i);
}

Kvo3Lineset::~Kvo3Lineset() {
  // The controls may outlive this line set (an undo record can hold them): they must not call back into it.
  for (ICurveCtl* c : curves_) {
    // A control is released only while it still answers to this line set; one that already answers
    // to another keeps that owner.
    if (c && c->GetResourceMaker() == this) c->RegisterResourceMaker(nullptr);
  }
}

void Kvo3Lineset::GetClassName(CStr& s) {
  s = LoadResText(IDS_KVO3LINESET_CLASS_NAME);
}

CStr Kvo3Lineset::SubAnimName(int i) {
  // A block's title is a resource id; a block without a title, or an empty slot, gets an empty
  // name.
  if (i >= 0 && i < kNumBlocks) {
    const int title = blocks_[i] ? blocks_[i]->GetDesc()->title : 0;
    return title ? LoadResText(static_cast<UINT>(title)) : CStr();
  }
  if (i >= kCurveRef && i < kCurveRef + kNumCurves) return CStr(kCurveNames[i - kCurveRef]);
  if (i >= kBrushRef && i < kNumRefs) {
    Kvo3Brush* b = brushes_[i - kBrushRef];
    return b ? b->GetName() : CStr();
  }
  return CStr();
}

IParamBlock2* Kvo3Lineset::GetParamBlock(int i) {
  return i >= 0 && i < kNumBlocks ? blocks_[i] : nullptr;
}

IParamBlock2* Kvo3Lineset::GetParamBlockByID(BlockID id) {
  for (IParamBlock2* b : blocks_) {
    if (b && b->ID() == id) return b;
  }
  return nullptr;
}

RefTargetHandle Kvo3Lineset::GetReference(int i) {
  // Slot ranges: blocks from 0, curves from kCurveRef, brushes from kBrushRef up to kNumRefs - 1;
  // anything else is null.
  if (i >= 0 && i < kNumBlocks) return blocks_[i];
  if (i >= kCurveRef && i < kCurveRef + kNumCurves) return curves_[i - kCurveRef];
  if (i >= kBrushRef && i < kNumRefs) return brushes_[i - kBrushRef];
  return nullptr;
}

void Kvo3Lineset::SetReference(int i, RefTargetHandle target) {
  // A scene or settings file may put anything into a slot: what does not fit the slot is held as nothing.
  if (i >= 0 && i < kNumBlocks) {
    auto* b = dynamic_cast<IParamBlock2*>(target);
    // A parameter block made for another slot or class is held as nothing.
    blocks_[i] = b && b->GetDesc() == Kvo3LinesetBlockDesc(i) ? b : nullptr;
  } else if (i >= kCurveRef && i < kCurveRef + kNumCurves) {
    // The control in the slot answers to this line set, however it got there (made, loaded, undone).
    ICurveCtl*& slot = curves_[i - kCurveRef];
    // The previous control stops calling back into this line set before the new one is registered;
    // registering again the same control is harmless.
    if (slot && slot != target && slot->GetResourceMaker() == this) slot->RegisterResourceMaker(nullptr);
    slot = dynamic_cast<ICurveCtl*>(target);
    if (slot) slot->RegisterResourceMaker(this);
  } else if (i >= kBrushRef && i < kNumRefs) {
    // The ids are checked before the cast, so any other target in a brush slot reads as an empty
    // slot.
    const bool isBrush = target && target->SuperClassID() == kKvo3BrushIdentity.superClassId &&
                         target->ClassID() == kKvo3BrushIdentity.classId;
    brushes_[i - kBrushRef] = isBrush ? dynamic_cast<Kvo3Brush*>(target) : nullptr;
  } else {
    // Out-of-range slots change nothing and skip the rollup rebind.
    return;
  }
  // Open rollouts show the new brush or damp block of their slot.
  if (i == kDampVisibleBlock || i == kDampInvisibleBlock || i >= kBrushRef)
    LineUiLink::Get().RebindLinesetRollups(this, i);
}

void Kvo3Lineset::RefDeleted() {
  BrushEditorLink::Get().CloseUnusedLinesetBrushEditors(this);
}

void Kvo3Lineset::RefDeletedUndoRedo() {
  BrushEditorLink::Get().CloseUnusedLinesetBrushEditors(this);
}

// ---- curves ----

void Kvo3Lineset::MakeCurve(int i) {
  // The control is made through the core interface when one exists, else directly;
  // ReplaceReference passes it through SetReference, which registers this line set.
  if (!curves_[i]) {
    Interface* ip = GetCOREInterface();
    auto* made = ip ? static_cast<ReferenceTarget*>(ip->CreateInstance(REF_MAKER_CLASS_ID, CURVE_CONTROL_CLASS_ID))
                    : new ICurveCtl;
    ReplaceReference(kCurveRef + i, made);
  }
  ICurveCtl* ctl = curves_[i];
  if (!ctl) return;
  ctl->RegisterResourceMaker(this);
  ctl->SetCCFlags(kDampCurveFlags);
  ctl->SetXRange(0.0f, 1.0f, TRUE);
  ctl->SetYRange(0.0f, 1.0f);
  // Only bit 0 is set, so the single curve is the one displayed.
  BitArray shown(32);
  shown.Set(0);
  shown.Clear(1);
  ctl->SetDisplayMode(shown);
  // One curve per control, so curve 0 is the only one engine and reset read.
  ctl->SetNumCurves(1, FALSE);
  InitCurvePoints(i);
}

void Kvo3Lineset::InitCurvePoints(int i) {
  ICurve* curve = curves_[i] ? curves_[i]->GetControlCurve(0) : nullptr;
  if (!curve) return;
  // Two points at the ends of the range: full size (or alpha) near the camera, falling off with depth to nothing
  // (alpha) or a tenth (size).
  curve->SetNumPts(2);
  const bool alpha = i % 2 == 1;
  CurvePoint p0 = curve->GetPoint(0, 0);
  p0.p.y = 1.0f;
  p0.out = Point2(0.05f, -1.0f);
  p0.flags |= kCurvePointBezier | kCurvePointCorner | kCurvePointLockedX;
  curve->SetPoint(0, 0, &p0, FALSE, TRUE);
  CurvePoint p1 = curve->GetPoint(0, 1);
  p1.p.y = alpha ? 0.0f : 0.1f;
  p1.in = Point2(-0.5f, 0.1f);
  p1.flags |= kCurvePointBezier | kCurvePointCorner | kCurvePointLockedX;
  curve->SetPoint(0, 1, &p1, FALSE, TRUE);
  // The engine reads the curve through a 128-entry lookup table.
  curve->SetLookupTableSize(kCurveTableSize);
}

void Kvo3Lineset::ResetCallback(int curvenum, ICurveCtl* control) {
  for (int i = 0; i < kNumCurves; ++i) {
    // Only curve 0 of one of this set's four controls is reset, back to its default two points.
    if (curvenum == 0 && control && curves_[i] == control) InitCurvePoints(i);
  }
}

// ---- change messages ----

RefResult Kvo3Lineset::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE:
      // Basic-block changes go to BasicChanged with the parameter that changed; the edge and damp
      // blocks just refresh their open rollups at the current time.
      if (hTarget && hTarget == blocks_[kBasicBlock]) {
        BasicChanged(blocks_[kBasicBlock]->LastNotifyParamID());
      } else {
        for (BlockID b : {kEdgeVisibleBlock, kEdgeInvisibleBlock, kDampVisibleBlock, kDampInvisibleBlock}) {
          if (hTarget && hTarget == blocks_[b]) LineUiLink::Get().RefreshLinesetRollup(this, b, GetCOREInterfaceTime());
        }
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A structure change below reaches dependents as a change of everything, over all time.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    case REFMSG_TAB_ELEMENT_EMPTIED:
      // A deleted object leaves no hole in the object list.
      if (hTarget && hTarget == blocks_[kBasicBlock]) CompactObjects();
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

void Kvo3Lineset::BasicChanged(ParamID id) {
  LineUiLink& ui = LineUiLink::Get();
  // The basic rollout redraws the changed parameter before the line effects are told.
  ui.InvalidateParam(blocks_[kBasicBlock], id);
  // The effects that list this line set show its name in their line-set list and its lists when it is current.
  for (Kvo3Line* line : DependentLines(this)) {
    // A name refill reads every line set's name, so it runs only while that effect's rollout is
    // open.
    if (id == kName && ui.EffectRolloutOpen(line)) ui.RefillLinesetList(line);
    if (id == kObjects) line->OnLinesetObjectsChanged(this);
    if (id == kMtls) line->OnLinesetMaterialsChanged(this);
  }
}

void Kvo3Lineset::CompactObjects() {
  // The null target removes exactly the entries the deletion emptied.
  RemoveEntries(blocks_[kBasicBlock], kObjects, {nullptr});
}

// ---- engine ----

int Kvo3Lineset::BrushSlotIndex(int side, int slot) {
  if (side < 0 || side > 1 || slot < 0 || slot >= kSlotsPerSide) return -1;
  // Side-major layout: side 1, slot 2 is reference kBrushRef + kSlotsPerSide + 2; an out-of-range
  // side or slot gives -1.
  return side * kSlotsPerSide + slot + kBrushRef;
}

Kvo3Brush* Kvo3Lineset::GetBrush(int side, int slot) {
  const int ref = BrushSlotIndex(side, slot);
  return ref < 0 ? nullptr : brushes_[ref - kBrushRef];
}

void Kvo3Lineset::SetBrush(int side, int slot, Kvo3Brush* brush) {
  const int ref = BrushSlotIndex(side, slot);
  if (ref >= 0) ReplaceReference(ref, brush);
}

Kvo3Brush* Kvo3Lineset::GetEdgeBrush(int side, int kind, TimeValue t) {
  // Kinds run from 1 to 6 in the order of the edge block's kinds.
  if (side < 0 || side > 1 || kind < 1 || kind > 6) return nullptr;
  IParamBlock2* edge = EdgeBlock(side);
  // A kind whose detection flag is off has no brush.
  if (!edge || !edge->GetInt(static_cast<ParamID>(kind - 1), t)) return nullptr;
  // Kind 3 reads detection id 2 and respective id 11: with the latter on, brush slot 3, otherwise
  // the shared slot 0.
  return GetBrush(side, edge->GetInt(static_cast<ParamID>(kind + 8), t) ? kind : 0);
}

float Kvo3Lineset::GetNormalMinCos(TimeValue t, int side) {
  return AngleCos(EdgeBlock(side), kEdgeNormalMin, t);
}

float Kvo3Lineset::GetNormalMaxCos(TimeValue t, int side) {
  return AngleCos(EdgeBlock(side), kEdgeNormalMax, t);
}

BOOL Kvo3Lineset::IsEnabled(TimeValue t) {
  IParamBlock2* basic = blocks_[kBasicBlock];
  // A missing basic block reads as disabled.
  return basic && basic->GetInt(kEnable, t) ? TRUE : FALSE;
}

int Kvo3Lineset::GetLinesetID(TimeValue t) {
  IParamBlock2* basic = blocks_[kBasicBlock];
  return basic ? basic->GetInt(kID, t) : 1;
}

BOOL Kvo3Lineset::GetNormalWire(TimeValue t, int side) {
  IParamBlock2* edge = EdgeBlock(side);
  return edge && edge->GetInt(kEdgeNormalWire, t) ? TRUE : FALSE;
}

void Kvo3Lineset::FillDepthDamping(TimeValue t, int side, Kvo3BrushDrawParams& p) {
  if (side < 0 || side > 1) return;
  // Side 0 is the visible block and curves 0 and 1, side 1 the invisible block and curves 2 and 3;
  // a missing piece leaves p as it was.
  IParamBlock2* damp = blocks_[side == 0 ? kDampVisibleBlock : kDampInvisibleBlock];
  ICurveCtl* size = curves_[side * 2];
  ICurveCtl* alpha = curves_[side * 2 + 1];
  if (!damp || !size || !alpha) return;
  // Size and alpha are filled independently, each with its own enable, range and object.
  FillDamping(damp, size, t, kZScaleEnable, kZScaleMin, kZScaleMax, kZScaleObjectEnable, kZScaleObjectNode,
              p.depthSizeCurve, p.depthSizeMin, p.depthSizeMax, p.depthSizeInvRange, p.depthSizeByObject,
              p.depthSizeObjectPos);
  FillDamping(damp, alpha, t, kZAlphaEnable, kZAlphaMin, kZAlphaMax, kZAlphaObjectEnable, kZAlphaObjectNode,
              p.depthAlphaCurve, p.depthAlphaMin, p.depthAlphaMax, p.depthAlphaInvRange, p.depthAlphaByObject,
              p.depthAlphaObjectPos);
}

// ---- lists ----

void Kvo3Lineset::AppendObjects(const Tab<INode*>& nodes) {
  AppendEntries(blocks_[kBasicBlock], kObjects, AsTargets(nodes));
}

void Kvo3Lineset::AppendMaterials(const Tab<Mtl*>& mtls) {
  AppendEntries(blocks_[kBasicBlock], kMtls, AsTargets(mtls));
}

void Kvo3Lineset::RemoveObjects(const Tab<INode*>& nodes) {
  RemoveEntries(blocks_[kBasicBlock], kObjects, AsTargets(nodes));
}

void Kvo3Lineset::RemoveMaterials(const Tab<Mtl*>& mtls) {
  RemoveEntries(blocks_[kBasicBlock], kMtls, AsTargets(mtls));
}

void Kvo3Lineset::CollectObjects(Tab<INode*>& nodes) {
  IParamBlock2* b = blocks_[kBasicBlock];
  const int n = b ? b->Count(kObjects) : 0;
  // Replaces the contents of nodes, while CollectMaterials appends to what the caller passes.
  nodes.SetCount(n);
  for (int i = 0; i < n; ++i) nodes[i] = b->GetINode(kObjects, 0, i);
}

void Kvo3Lineset::CollectMaterials(Tab<Mtl*>& mtls) {
  IParamBlock2* b = blocks_[kBasicBlock];
  for (int i = 0; b && i < b->Count(kMtls); ++i) {
    Mtl* m = b->GetMtl(kMtls, 0, i);
    mtls.Append(1, &m);
  }
}

INode* Kvo3Lineset::GetObject(int i) {
  IParamBlock2* b = blocks_[kBasicBlock];
  return b && i >= 0 && i < b->Count(kObjects) ? b->GetINode(kObjects, 0, i) : nullptr;
}

Mtl* Kvo3Lineset::GetMaterial(int i) {
  IParamBlock2* b = blocks_[kBasicBlock];
  return b && i >= 0 && i < b->Count(kMtls) ? b->GetMtl(kMtls, 0, i) : nullptr;
}

void Kvo3Lineset::SetDefaultName(int n) {
  IParamBlock2* b = blocks_[kBasicBlock];
  if (!b) return;
  char name[300];
  // Resource text followed by n, cut to 299 characters; the name is set at time 0.
  std::snprintf(name, sizeof name, "%s%d", LoadResText(IDS_LINESET_DEFAULT_NAME).data(), n);
  b->SetValue(kName, 0, name);
}

int ShownLinesetSide() {
  return gShownSide;
}

void Kvo3Lineset::OpenRollups(IRendParams* ip, IParamMap2** maps) {
  // Nothing opens without a rollup window to hold the rollups.
  if (!ip || !maps || !ip->GetRollupWindow()) return;
  LineUiLink::Get().OpenLinesetRollups(this, ip, maps);
  // A newly opened line set shows the side the previous one showed.
  SelectSide(gShownSide);
}

void Kvo3Lineset::SelectSide(int side) {
  LineUiLink& ui = LineUiLink::Get();
  // With the rollout closed, the shared side is left as it was.
  if (!ui.LinesetRolloutOpen(this)) return;
  // Any side of 1 or more shows the invisible side, anything else the visible one.
  gShownSide = side >= 1 ? 1 : 0;
  ui.ShowLinesetSide(this, gShownSide);
}

void CollectLinesetMaterials(ReferenceTarget* target, Tab<Mtl*>& materials) {
  // Appends the materials of every line set of every line effect that holds target; a material
  // listed by several line sets appears once per listing.
  for (Kvo3Line* line : DependentLines(target)) {
    for (int i = 0; i < line->getLinesetNum(); ++i) {
      if (Kvo3Lineset* s = line->GetLineset(i)) s->CollectMaterials(materials);
    }
  }
}
