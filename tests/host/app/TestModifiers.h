/*
 * Supplies two modifier classes and their descriptors so tests can build modifier stacks in the
 * host and watch how it evaluates them. PushX, an object-space modifier on tri meshes, shifts
 * vertices along x in ModifyObject and caches the input's bounding box there; Display and
 * GetWorldBoundBox read that cache, so they give nothing until one evaluation has run. Recorder, a
 * world-space modifier, changes no channel and copies the vertex list it is handed. Register must
 * run on a ClassDirectory before the host can create either class by id; its descriptors are
 * function-local statics, so repeated calls hand over the same objects.
 */
#pragma once
// Modifiers of the tests' own, to drive the host's stacks: PushX moves every vertex by +amount in x (1 unless set)
// and may depend on a node; Recorder, world-space, remembers the vertices it was given. Both count their
// evaluations, PushX per mod context too (its local data), and PushX draws the square of its input's box top.

#include <cstdint>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/TriObject.h"

namespace testmods {

constexpr Class_ID kPushXID(0x7E570001, 0x1);
constexpr Class_ID kRecorderID(0x7E570001, 0x2);

// Per-context counter kept in ModContext::localData; Clone copies the count, so a copied context
// carries its evaluations so far.
struct EvalCount : LocalModData {
  int evaluations = 0;
  LocalModData* Clone() override { return new EvalCount(*this); }
};

class PushX : public OSModifier {
 public:
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return kPushXID; }
  void GetClassName(CStr& s) override { s = "PushX"; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Class_ID InputType() override { return triObjectClassID; }
  int NumRefs() override { return 1; }
  // The single reference slot holds the node given to DependOn, or null before that; any other
  // index yields null.
  RefTargetHandle GetReference(int i) override { return i == 0 ? dependency_ : nullptr; }

  void ModifyObject(TimeValue, ModContext& mc, ObjectState* os, INode*) override {
    ++evaluations;
    // The EvalCount is made on the first evaluation through a context, so that context reads 1
    // after its first pass.
    if (!mc.localData) mc.localData = new EvalCount;
    ++static_cast<EvalCount*>(mc.localData)->evaluations;
    // The cast assumes os->obj is a TriObject, the type InputType asks for.
    Mesh& mesh = static_cast<TriObject*>(os->obj)->GetMesh();
    // Taken before the shift, so it describes the input, not the result: with amount 1 and input x
    // spanning 0..2, lastBox keeps 0..2 while the output spans 1..3.
    lastBox = mesh.getBoundingBox();
    for (int i = 0; i < mesh.getNumVerts(); ++i) mesh.setVert(i, mesh.getVert(i) + Point3(amount, 0, 0));
  }

  void BeginEditParams(IObjParam* ip, ULONG, Animatable*) override {
    ++begins;
    // The contexts and nodes are captured once, when editing begins; they are not refreshed until
    // the next BeginEditParams.
    ip->GetModContexts(editContexts, editNodes);
    SetAFlag(A_MOD_BEING_EDITED);
  }
  void EndEditParams(IObjParam*, ULONG, Animatable*) override {
    ++ends;
    // The begins and ends counters let a test check that every BeginEditParams was matched by an
    // EndEditParams.
    ClearAFlag(A_MOD_BEING_EDITED);
  }

  // The top face of the box it was given, in the node's object space.
  int Display(TimeValue t, INode* node, ViewExp* vpt, int, ModContext*) override {
    // Nothing is drawn before the first evaluation has filled lastBox.
    if (lastBox.IsEmpty()) return 0;
    GraphicsWindow* gw = vpt->getGW();
    // Square's corners are in object space, so the window's transform is the node's object TM.
    gw->setTransform(node->GetObjectTM(t));
    gw->setColor(LINE_COLOR, GetUIColor(90));
    const Point3 square[4] = {Square(0), Square(1), Square(2), Square(3)};
    gw->polyline(4, square, nullptr, 1, nullptr);
    return 0;
  }
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box, ModContext*) override {
    // Grows the caller's box by the same four corners Display draws, mapped to world space; an
    // empty lastBox leaves the box untouched.
    for (int k = 0; k < 4 && !lastBox.IsEmpty(); ++k) box += node->GetObjectTM(t).PointTransform(Square(k));
  }

  // Only amount is stored, inside chunk 0x10; counters, the cached box, edit lists and the
  // dependency are not saved.
  IOResult Save(ISave* s) override {
    s->BeginChunk(0x10);
    IOResult r = WriteValue(s, amount);
    s->EndChunk();
    return r;
  }
  IOResult Load(ILoad* l) override {
    IOResult r;
    // Reads chunks until OpenChunk stops returning IO_OK; chunks with other ids are closed unread.
    // Stopping with IO_END counts as success, any other result as an error.
    while ((r = l->OpenChunk()) == IO_OK) {
      if (l->CurChunkID() == 0x10 && ReadValue(l, &amount) != IO_OK) return IO_ERROR;
      l->CloseChunk();
    }
    return r == IO_END ? IO_OK : IO_ERROR;
  }
  // The copy carries amount only; its counters, lastBox and edit lists start empty.
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* copy = new PushX;
    copy->amount = amount;
    BaseClone(this, copy, remap);
    return copy;
  }

  // Makes the node reference 0, which GetReference then reports.
  void DependOn(INode* node) { ReplaceReference(0, node); }

  float amount = 1.0f;
  int evaluations = 0;
  int begins = 0;
  int ends = 0;
  // Input box of the latest evaluation; empty until ModifyObject has run.
  Box3 lastBox;
  Tab<ModContext*> editContexts;
  Tab<INode*> editNodes;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) dependency_ = t;
  }

 private:
  // Corners of the box's top face at pmax.z, in the order k = 0 (min x, min y), 1 (max x, min y),
  // 2 (max x, max y), 3 (min x, max y), so consecutive corners walk around the rectangle.
  Point3 Square(int k) const {
    return Point3(k == 1 || k == 2 ? lastBox.pmax.x : lastBox.pmin.x, k >= 2 ? lastBox.pmax.y : lastBox.pmin.y,
                  lastBox.pmax.z);
  }
  ReferenceTarget* dependency_ = nullptr;
};

class Recorder : public WSModifier {
 public:
  SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
  Class_ID ClassID() override { return kRecorderID; }
  Class_ID InputType() override { return triObjectClassID; }
  // Reports no changed channel because it only reads the mesh.
  ChannelMask ChannelsChanged() override { return 0; }
  void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
    ++evaluations;
    Mesh& mesh = static_cast<TriObject*>(os->obj)->GetMesh();
    // Replaces rather than appends: seen holds only the latest evaluation's vertices.
    seen.assign(mesh.verts().begin(), mesh.verts().end());
  }
  int evaluations = 0;
  std::vector<Point3> seen;
};

// One descriptor type serves both test modifiers: name, super-class and id come in through the
// constructor, and Create makes a new T.
template <class T>
class Desc : public ClassDesc2 {
 public:
  Desc(const char* name, SClass_ID sclass, Class_ID id) : name_(name), sclass_(sclass), id_(id) {}
  int IsPublic() override { return 1; }
  // Casting to ReferenceTarget* before the conversion to void* yields the ReferenceTarget base
  // address, which a caller casting the void* back to ReferenceTarget* needs.
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new T); }
  const char* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return sclass_; }
  Class_ID ClassID() override { return id_; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return name_; }

 private:
  const char* name_;
  SClass_ID sclass_;
  Class_ID id_;
};

inline void Register(ClassDirectory& directory) {
  // Function-local statics: built on the first call only and alive until program exit, so a
  // directory can keep their addresses.
  static Desc<PushX> push("TestPushX", OSM_CLASS_ID, kPushXID);
  static Desc<Recorder> recorder("TestRecorder", WSM_CLASS_ID, kRecorderID);
  directory.Register(&push);
  directory.Register(&recorder);
}

}  // namespace testmods
