/*
 * Implements the normal copy modifier: its parameter block, the copy done on each evaluation, the
 * rollout's status text, and the viewport drawing of copied normals and map vectors. ModifyObject
 * refreshes the source node's normals through sourceCache and builds every target normal. It
 * matches target to source into mapping_, writes blended normals into a map channel and/or the
 * specified normals, and records the outcome in the node's LocalDisplayData. UpdateStatusText,
 * Display and GetWorldBoundBox read that record, but only while the shared dialog procedure's
 * editMod is this modifier. BeginEditParams sets editMod; EndEditParams or the destructor clears
 * it.
 */
#include "modifiers/Kvo3NormcpyMod.h"

#include <cstdio>

#include "core/Settings.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/TriObject.h"
#include "host/win/Dialog.h"
#include "modifiers/Kvo3NormcpyModDlgProc.h"
#include "modifiers/NormalCopy.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3NormcpyMod> theKvo3NormcpyModDesc;
// Built in ConstructKvo3NormcpyModStatics; there is one descriptor because the modifier has the
// single block kBasicBlock.
constinit LibStatic<ParamBlockDesc2> theKvo3NormcpyModBlockDescs[1];

namespace {

using M = Kvo3NormcpyMod;

// The host's flag that has every new block start from the descriptor's defaults.
constexpr DWORD kResetToDefault = 0x20;
// Animatable parameters also start from the descriptor's defaults in each new block; the node and
// display parameters pass 0 and are not animatable.
constexpr DWORD kAnimated = P_ANIMATABLE | kResetToDefault;

// The rollout control that UpdateStatusText writes its text into.
constexpr int kStatusTextControl = 1006;
constexpr int kMapVectorColor = 36;  // the host's interface colour of the map-channel vectors

// The one dialog procedure shared by every instance of the modifier; each caller treats a null
// result as no rollout.
Kvo3NormcpyModDlgProc* Editing() {
  return theKvo3NormcpyModDlgProc.get();
}

// Visits one segment per face corner of the object's map channel: from the corner's vertex p to p + length * v, v
// being the channel's vertex at that corner. Only faces whose map face matches them are visited.
template <class Visit>
void ForEachMapVector(Object* obj, int channel, float length, Visit&& visit) {
  if (auto* tri = dynamic_cast<TriObject*>(obj)) {
    const Mesh& mesh = tri->GetMesh();
    // The whole triangle mesh is skipped when the channel lacks support or has a different face
    // count, because map face f must pair with face f.
    if (!mesh.mapSupport(channel) || mesh.getNumMapFaces(channel) != mesh.getNumFaces()) return;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
      const Face face = mesh.getFace(f);
      const TVFace tf = mesh.getMapFace(channel, f);
      for (int k = 0; k < 3; ++k) {
        const Point3 p = mesh.getVert(static_cast<int>(face.v[k]));
        // The map vertex serves as a direction: with length 10 and map vertex (0,0,1) at corner
        // point (1,2,3), the segment runs to (1,2,13).
        visit(p, p + mesh.getMapVert(channel, static_cast<int>(tf.t[k])) * length);
      }
    }
  } else if (auto* poly = dynamic_cast<PolyObject*>(obj)) {
    MNMesh& mm = poly->GetMesh();
    MNMap* map = mm.M(channel);
    // A missing channel, or a face count that differs, skips the whole poly mesh; below, single
    // faces whose map face has another degree are skipped.
    if (!map || map->numf() != mm.numf()) return;
    for (int f = 0; f < mm.numf(); ++f) {
      const MNFace* face = mm.F(f);
      const MNMapFace* mf = map->F(f);
      if (mf->deg != face->deg) continue;
      for (int k = 0; k < face->deg; ++k) {
        const Point3 p = mm.P(face->vtx[static_cast<size_t>(k)]);
        const Point3* v = map->V(mf->tv[static_cast<size_t>(k)]);
        // A missing map vertex becomes a zero-length segment at p.
        visit(p, p + (v ? *v : Point3()) * length);
      }
    }
  }
}

// Runs use(spec) with the specified-normal set drawn as the host draws specified normals: the mesh as its parent and
// without start handles, both restored afterwards.
template <class Spec, class MeshT, class Use>
void WithDrawableNormals(Spec* spec, MeshT& mesh, Use&& use) {
  // Without specified normals, use is never called.
  if (!spec) return;
  const bool handles = spec->GetFlag(MESH_NORMAL_DISPLAY_HANDLES);
  MeshT* parent = spec->GetParent();
  // The handles flag and the parent are saved first and restored after use, so the set is left as
  // it was found.
  spec->ClearFlag(MESH_NORMAL_DISPLAY_HANDLES);
  spec->SetParent(&mesh);
  use(*spec);
  spec->SetParent(parent);
  spec->SetFlag(MESH_NORMAL_DISPLAY_HANDLES, handles);
}

template <class Use>
void WithObjectNormals(Object* obj, Use&& use) {
  // Objects that are neither triangle nor poly objects show no normals.
  if (auto* tri = dynamic_cast<TriObject*>(obj))
    WithDrawableNormals(tri->GetMesh().GetSpecifiedNormals(), tri->GetMesh(), use);
  else if (auto* poly = dynamic_cast<PolyObject*>(obj))
    WithDrawableNormals(poly->GetMesh().GetSpecifiedNormals(), poly->GetMesh(), use);
}

// Makes the specified-normal set hold every normal of its mesh (the host builds those not specified).
template <class Spec, class MeshT>
void CheckNormals(Spec& spec, MeshT& mesh) {
  // CheckNormals runs with the mesh as parent; the parent is then set to null rather than to its
  // earlier value.
  spec.SetParent(&mesh);
  spec.CheckNormals();
  spec.SetParent(nullptr);
}

// A linear scan of the current selection, run once per node checked.
bool IsSelected(Interface* ip, INode* node) {
  for (int i = 0; i < ip->GetSelNodeCount(); ++i)
    if (ip->GetSelNode(i) == node) return true;
  return false;
}

}  // namespace

void ConstructKvo3NormcpyModStatics() {
  // P_AUTO_CONSTRUCT and P_AUTO_UI let the descriptor make the block and its rollout by itself.
  ParamBlockDesc2& b = theKvo3NormcpyModBlockDescs[0].Construct("Kvo3NormcpyMod block basic", M::kBasicBlock,
                                                                "basic", 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
  b.SetRollout(IDD_KVO3NORMCPYMOD, IDS_NORMCPY_BASIC_TITLE);
  b.AddParam(M::kNode, "node", TYPE_INODE, 0, IDS_NORMCPY_NODE).Button(ParamControl::NodeButton, 1001);
  b.AddParam(M::kGeomEnable, "geomEnable", TYPE_BOOL, kAnimated, IDS_NORMCPY_GEOM_ENABLE).Default(true).CheckBox(1002);
  b.AddParam(M::kGeomBlend, "geomBlend", TYPE_FLOAT, kAnimated, IDS_NORMCPY_GEOM_BLEND)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1028, 1029, 1.0f);
  b.AddParam(M::kMapchEnable, "mapchEnable", TYPE_BOOL, kAnimated, IDS_NORMCPY_MAPCH_ENABLE)
      .Default(false)
      .CheckBox(1003);
  b.AddParam(M::kMapchBlend, "mapchBlend", TYPE_FLOAT, kAnimated, IDS_NORMCPY_MAPCH_BLEND)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1030, 1031, 1.0f);
  // The channel defaults to 99, the top of its 1..99 range, matching the fallback in ModifyObject.
  b.AddParam(M::kMapchChannel, "mapchChannel", TYPE_INT, kAnimated, IDS_NORMCPY_MAPCH_CHANNEL)
      .Default(99)
      .Range(1, 99)
      .Spinner(SpinnerKind::Int, 1032, 1033, 1.0f);
  b.AddParam(M::kDispGeomEnable, "dispGeomEnable", TYPE_BOOL, 0, IDS_NORMCPY_DISP_GEOM_ENABLE)
      .Default(false)
      .CheckBox(1004);
  b.AddParam(M::kDispMapchEnable, "dispMapchEnable", TYPE_BOOL, 0, IDS_NORMCPY_DISP_MAPCH_ENABLE)
      .Default(false)
      .CheckBox(1005);
  b.AddParam(M::kDispLength, "dispLength", TYPE_FLOAT, 0, IDS_NORMCPY_DISP_LENGTH)
      .Default(10.0f)
      .Range(0.0f, 9999999.0f)
      .Spinner(SpinnerKind::Float, 1034, 1035, 0.1f);

  // BeginEditParams attaches this one procedure to the rollout of whichever modifier is being
  // edited.
  theKvo3NormcpyModDlgProc.Construct("Kvo3NormcpyModDlgProc");
}

// Starts with an empty source cache, so the first evaluation reads the source afresh.
Kvo3NormcpyMod::Kvo3NormcpyMod(BOOL) {
  sourceCache.Reset();
  theKvo3NormcpyModDesc->MakeAutoParamBlocks(this);
}

Kvo3NormcpyMod::~Kvo3NormcpyMod() {
  // A modifier deleted while it is edited takes its rollout with it and stops being the one being edited.
  if (Kvo3NormcpyModDlgProc* dlg = Editing(); dlg && dlg->editMod == this) {
    theKvo3NormcpyModDesc->EndEditParams(dlg->ip, this, END_EDIT_REMOVEUI, nullptr);
    // editMod, ip and hWnd are cleared together, as in EndEditParams, because UpdateStatusText and
    // ShownOn check them before use.
    dlg->editMod = nullptr;
    dlg->ip = nullptr;
    dlg->hWnd = nullptr;
  }
}

// ---- the copy ----

void Kvo3NormcpyMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*) {
  // The node's record is reused when it already is a LocalDisplayData; anything else in localData
  // is deleted and replaced.
  auto* data = dynamic_cast<LocalDisplayData*>(mc.localData);
  if (!data) {
    delete mc.localData;
    mc.localData = data = new LocalDisplayData;
  }
  // Each evaluation starts with no display and state 0, so an object that neither is nor converts
  // to a mesh returns with state 0, which UpdateStatusText shows as empty text.
  data->geomDisplay = data->mapDisplay = 0;
  data->copyState = kNormcpyNotEvaluated;

  IParamBlock2* pb = GetParamBlock(0);
  INode* source = pb ? pb->GetINode(kNode, t) : nullptr;
  const NormalSpec* sourceNormals = nullptr;
  if (source) {
    // The cache is updated from the source's world state at t on every evaluation; its validity
    // bounds the result's validity below.
    sourceCache.Update(t, source->EvalWorldState(t));
    sourceNormals = sourceCache.Normals();
  }

  Object* obj = os ? os->obj : nullptr;
  TriObject* tri = nullptr;
  PolyObject* poly = nullptr;
  Object* converted = nullptr;
  // Poly objects are tried first and modified in place, then triangle objects; anything else that
  // converts becomes a triangle object, which replaces os->obj at the end.
  if (obj && obj->IsSubClassOf(polyObjectClassID)) {
    poly = dynamic_cast<PolyObject*>(obj);
  } else if (obj && obj->IsSubClassOf(triObjectClassID)) {
    tri = dynamic_cast<TriObject*>(obj);
  } else if (obj && obj->CanConvertToType(triObjectClassID)) {
    converted = obj->ConvertToType(t, triObjectClassID);
    tri = dynamic_cast<TriObject*>(converted);
    // A failed conversion result that is a new object is deleted here; a result equal to obj is
    // left alone.
    if (!tri && converted && converted != obj) converted->DeleteThis();
  }
  if (!tri && !poly) {
    UpdateStatusText();
    return;
  }
  if (converted) obj = converted;

  // Parameter validity is collected by LocalValidity instead, so these intervals are discarded.
  Interval ignored = FOREVER;
  float geomBlend = 100.0f, mapchBlend = 100.0f;
  // These values match the block's defaults and are used when there is no block.
  int geomEnable = 1, mapchEnable = 0, channel = 99;
  if (pb) {
    pb->GetValue(kGeomBlend, t, geomBlend, ignored);
    pb->GetValue(kGeomEnable, t, geomEnable, ignored);
    pb->GetValue(kMapchBlend, t, mapchBlend, ignored);
    pb->GetValue(kMapchEnable, t, mapchEnable, ignored);
    pb->GetValue(kMapchChannel, t, channel, ignored);
  }

  // The target's normals, every one of them built, so that they can be matched.
  NormalSpec* target = nullptr;
  MeshNormalSpec* meshNormals = nullptr;
  if (poly) {
    MNMesh& mm = poly->GetMesh();
    // SpecifyNormals followed by CheckNormals makes every normal exist, so matching sees a
    // complete set.
    mm.SpecifyNormals();
    if (MNNormalSpec* spec = mm.GetSpecifiedNormals()) {
      CheckNormals(*spec, mm);
      target = spec;
    }
  } else {
    // The host's triangle mesh answers its normal interface only once it specifies normals.
    Mesh& mesh = tri->GetMesh();
    mesh.SpecifyNormals();
    meshNormals = dynamic_cast<MeshNormalSpec*>(mesh.GetInterface(MESH_NORMAL_SPEC_INTERFACE));
    if (meshNormals) {
      CheckNormals(*meshNormals, mesh);
      target = meshNormals;
    }
  }

  bool copied = false;
  // MatchNormals fills mapping_ for the target; when it fails, copied stays false and the state
  // becomes kNormcpyNoMatch.
  if (target && sourceNormals && MatchNormals(*target, *sourceNormals, mapping_)) {
    bool matched = true;
    if (mapchEnable) {
      bool written = false;
      // A poly mesh's channel vertices are written in place through the channel's vertex array.
      if (poly && PrepareNormalMapChannel(poly->GetMesh(), channel, *static_cast<MNNormalSpec*>(target))) {
        ApplyNormals(*target, *sourceNormals, mapchBlend / 100.0f, poly->GetMesh().M(channel)->v, mapping_);
        written = true;
      } else if (tri && PrepareNormalMapChannel(tri->GetMesh(), channel, *meshNormals)) {
        // A triangle mesh's channel is filled through channelVerts_, sized to the target's normal
        // count and zero-filled, then copied in vertex by vertex.
        channelVerts_.assign(static_cast<size_t>(target->GetNumNormals()), Point3());
        ApplyNormals(*target, *sourceNormals, mapchBlend / 100.0f, channelVerts_, mapping_);
        for (int i = 0; i < static_cast<int>(channelVerts_.size()); ++i)
          tri->GetMesh().setMapVert(channel, i, channelVerts_[static_cast<size_t>(i)]);
        written = true;
      }
      // The channel used the mapping up; the geometry needs it again.
      if (written && geomEnable) matched = MatchNormals(*target, *sourceNormals, mapping_);
    }
    // Blend percentages become fractions: 100 gives 1.0 and 25 gives 0.25.
    if (geomEnable && matched) ApplyNormals(*target, *sourceNormals, geomBlend / 100.0f, mapping_);
    // If matching again fails, the geometry copy is skipped and the evaluation counts as no match,
    // even though the channel was already written.
    copied = matched;
  }
  // Set on every triangle target with a normal interface, whether or not the copy succeeded.
  if (meshNormals) meshNormals->SetFlag(MESH_NORMAL_MODIFIER_SUPPORT);

  // Without a source the result holds forever; with one, it lasts only as long as the cached
  // source state and, after a copy, the parameters in use.
  Interval valid = source ? sourceCache.validity : FOREVER;
  if (converted) {
    // The converted object replaces the input object and is unlocked.
    os->obj = converted;
    converted->UnlockObject();
  }
  if (copied) {
    valid &= LocalValidity(t);
    // Drawing needs both the output's switch and its display switch: geomEnable 1 with
    // dispGeomEnable 0 gives geomDisplay 0.
    data->geomDisplay = geomEnable && pb && pb->GetInt(kDispGeomEnable, t) ? 1 : 0;
    data->mapDisplay = mapchEnable && pb && pb->GetInt(kDispMapchEnable, t) ? 1 : 0;
    data->copyState = kNormcpyCopied;
  } else {
    data->copyState = source ? kNormcpyNoMatch : kNormcpyNoSourceNode;
  }
  // Geometry and texture-map channels get the same interval, since either output may change them.
  obj->UpdateValidity(GEOM_CHAN_NUM, valid);
  obj->UpdateValidity(TEXMAP_CHAN_NUM, valid);
  UpdateStatusText();
}

// Each GetValue narrows valid to how long that parameter holds at t. A blend is read only while
// its switch is on, so an animated but unused blend never shortens the interval.
Interval Kvo3NormcpyMod::LocalValidity(TimeValue t) {
  Interval valid = FOREVER;
  IParamBlock2* pb = GetParamBlock(0);
  if (!pb) return valid;
  INode* source = nullptr;
  pb->GetValue(kNode, t, source, valid);
  if (!source) return valid;
  int on = 0;
  float blend = 0.0f;
  pb->GetValue(kGeomEnable, t, on, valid);
  if (on) pb->GetValue(kGeomBlend, t, blend, valid);
  pb->GetValue(kMapchEnable, t, on, valid);
  if (on) {
    int channel = 0;
    pb->GetValue(kMapchBlend, t, blend, valid);
    pb->GetValue(kMapchChannel, t, channel, valid);
  }
  return valid;
}

// ---- editing ----

void Kvo3NormcpyMod::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // Without the dialog procedure, no rollout is opened.
  Kvo3NormcpyModDlgProc* dlg = Editing();
  if (!dlg) return;
  // ip is recorded before the descriptor opens the rollout, and editMod right after, before the
  // procedure is attached to the parameter map.
  dlg->ip = ip;
  theKvo3NormcpyModDesc->BeginEditParams(ip, this, flags, prev);
  dlg->editMod = this;
  // The rollout's own behaviour (enabled states, the status text's window) comes with the shared procedure.
  if (IParamMap2* map = theKvo3NormcpyModDesc->GetCPParamMap(kBasicBlock)) map->SetUserDlgProc(dlg);
  const TimeValue t = ip ? ip->GetTime() : GetCOREInterfaceTime();
  // Both notifications cover only the instant t.
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
  // Shows nothing while the procedure has not yet recorded its window in hWnd.
  UpdateStatusText();
}

void Kvo3NormcpyMod::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // The descriptor handles the rollout according to flags before the procedure's fields are
  // cleared.
  theKvo3NormcpyModDesc->EndEditParams(ip, this, flags, next);
  if (Kvo3NormcpyModDlgProc* dlg = Editing()) {
    // The rollout may stay open for the next normal copy modifier, which records its window again.
    dlg->editMod = nullptr;
    dlg->ip = nullptr;
    dlg->hWnd = nullptr;
  }
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue t = ip ? ip->GetTime() : GetCOREInterfaceTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
}

void Kvo3NormcpyMod::UpdateStatusText() {
  Kvo3NormcpyModDlgProc* dlg = Editing();
  // Returns unless this is the edited modifier and the rollout's window and interface are both
  // recorded.
  if (!dlg || dlg->editMod != this || !dlg->hWnd || !dlg->ip) return;
  Tab<ModContext*> contexts;
  Tab<INode*> nodes;
  dlg->ip->GetModContexts(contexts, nodes);
  // Lists of different lengths cannot be paired, so nothing is shown.
  if (contexts.Count() != nodes.Count()) return;

  if (contexts.Count() == 1) {
    auto* data = dynamic_cast<LocalDisplayData*>((*contexts.Addr(0))->localData);
    // A context without a record, or an unselected node, leaves the text as it was.
    if (!data || !IsSelected(dlg->ip, *nodes.Addr(0))) return;
    static constexpr UINT kTexts[] = {0, IDS_NORMCPY_STATUS_NO_NODE, IDS_NORMCPY_STATUS_NO_MATCH,
                                      IDS_NORMCPY_STATUS_COPY};
    const int state = data->copyState;
    // States 1..3 index kTexts, and state 2 shows the no-match string; state 0 or any other value
    // gives empty text.
    const char* text = state > 0 && state < 4 ? LoadResString(kTexts[state]) : nullptr;
    SetDlgItemText(dlg->hWnd, kStatusTextControl, text ? text : "");
    return;
  }
  // With several nodes, counts the selected nodes whose last evaluation copied, against all nodes:
  // three nodes with one lacking a match give 2 of 3.
  int available = 0;
  for (int i = 0; i < contexts.Count(); ++i) {
    auto* data = dynamic_cast<LocalDisplayData*>((*contexts.Addr(i))->localData);
    if (data && data->copyState == kNormcpyCopied && IsSelected(dlg->ip, *nodes.Addr(i))) ++available;
  }
  const CStr format = LoadResText(IDS_NORMCPY_STATUS_COUNT);
  char text[256];
  // snprintf cuts the text to fit the 256-byte buffer.
  std::snprintf(text, sizeof text, format.data(), available, nodes.Count());
  SetDlgItemText(dlg->hWnd, kStatusTextControl, text);
}

// ---- viewport ----

LocalDisplayData* Kvo3NormcpyMod::ShownOn(INode* inode, ModContext* mc) {
  Kvo3NormcpyModDlgProc* dlg = Editing();
  // Results show only while this modifier is edited and the node is selected and has a mod
  // context.
  if (!dlg || dlg->editMod != this || !inode || !inode->Selected() || !mc) return nullptr;
  return dynamic_cast<LocalDisplayData*>(mc->localData);
}

int Kvo3NormcpyMod::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext* mc) {
  IParamBlock2* pb = GetParamBlock(0);
  if (!vpt || !pb || !ShownOn(inode, mc)) return 0;
  GraphicsWindow* gw = vpt->getGW();
  // Drawing happens in the node's object space after world-space modifiers.
  gw->setTransform(inode->GetObjTMAfterWSM(t));
  const DWORD limits = gw->getRndLimits();
  // Wireframe is switched off while drawing; the saved limits are restored at the end.
  gw->setRndLimits(limits & ~GW_WIREFRAME);
  const float length = pb->GetFloat(kDispLength, t);
  Object* obj = inode->EvalWorldState(t).obj;
  // The evaluation may have run the copy again: the flags are read after it.
  LocalDisplayData* data = ShownOn(inode, mc);
  // Specified normals are drawn with the mesh as parent and without handles, by way of
  // WithObjectNormals.
  if (data && data->geomDisplay) WithObjectNormals(obj, [&](auto& spec) { spec.Display(gw, length); });
  if (data && data->mapDisplay) {
    // Map vectors are drawn in the host's map-vector colour, one segment per face corner.
    gw->setColor(LINE_COLOR, GetUIColor(kMapVectorColor));
    ForEachMapVector(obj, pb->GetInt(kMapchChannel, t), length, [&](const Point3& from, const Point3& to) {
      const Point3 ends[2] = {from, to};
      gw->segment(ends, 1);
    });
  }
  gw->setRndLimits(limits);
  return 0;
}

void Kvo3NormcpyMod::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box, ModContext* mc) {
  IParamBlock2* pb = GetParamBlock(0);
  // Bounds only what Display would draw, so nothing is added when the node is not shown.
  if (!pb || !ShownOn(inode, mc)) return;
  const Matrix3 tm = inode->GetObjTMAfterWSM(t);
  const float length = pb->GetFloat(kDispLength, t);
  Object* obj = inode->EvalWorldState(t).obj;
  LocalDisplayData* data = ShownOn(inode, mc);
  // The normals' box comes out in world space through tm; map-vector ends are transformed point by
  // point to match.
  if (data && data->geomDisplay) WithObjectNormals(obj, [&](auto& spec) { box += spec.GetBoundingBox(length, &tm); });
  if (data && data->mapDisplay) {
    ForEachMapVector(obj, pb->GetInt(kMapchChannel, t), length, [&](const Point3& from, const Point3& to) {
      box += tm.PointTransform(from);
      box += tm.PointTransform(to);
    });
  }
}

// ---- references, cloning, scene file ----

RefResult Kvo3NormcpyMod::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                           BOOL) {
  IParamBlock2* pb = GetParamBlock(0);
  // Only change messages from the modifier's own block are handled; every message returns success.
  if (message != REFMSG_CHANGE || !pb || hTarget != pb) return REF_SUCCEED;
  const ParamID id = pb->LastNotifyParamID();
  // A new source, or the source itself changed: its normals are read again.
  if (id == kNode) sourceCache.Reset();
  // Turning an output or its display on or off changes which rollout controls are enabled; blends,
  // channel and length do not.
  Kvo3NormcpyModDlgProc* dlg = Editing();
  if (dlg && dlg->editMod == this &&
      (id == kGeomEnable || id == kMapchEnable || id == kDispGeomEnable || id == kDispMapchEnable))
    dlg->UpdateEnables(GetCOREInterfaceTime());
  return REF_SUCCEED;
}

RefTargetHandle Kvo3NormcpyMod::Clone(RemapDir& remap) {
  // The copy builds its own block, and the cloned block then replaces it while the hold is
  // suspended.
  auto* copy = new Kvo3NormcpyMod(FALSE);
  {
    HoldSuspendedScope suspended;
    if (ReferenceTarget* block = GetReference(kBasicBlock)) copy->ReplaceReference(kBasicBlock, remap.CloneRef(block));
  }
  // BaseClone runs only once the cloned block is in place.
  BaseClone(this, copy, remap);
  return copy;
}

IOResult Kvo3NormcpyMod::Save(ISave* isave) {
  // The base modifier data goes in its own chunk, so Load can recognise it by id.
  isave->BeginChunk(kModifierBaseChunk);
  const IOResult r = OSModifier::Save(isave);
  isave->EndChunk();
  return r;
}

IOResult Kvo3NormcpyMod::Load(ILoad* iload) {
  IOResult r;
  // Unknown chunks are skipped by closing them; the loop ends when no chunk opens, and only IO_END
  // counts as success.
  while ((r = iload->OpenChunk()) == IO_OK) {
    // A base chunk that fails to load aborts loading at once.
    if (iload->CurChunkID() == kModifierBaseChunk && OSModifier::Load(iload) != IO_OK) return IO_ERROR;
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}
