/*
 * Default behaviour for scene objects and modifiers. Base objects draw and hit nothing and report
 * an empty local box, and the world box is built from that local box through the node. Object
 * keeps one validity interval per channel: each starts at FOREVER, Eval resets them, and
 * ObjectValidity intersects them. GeomObject narrows every channel to the single time t, and
 * converts by filling a new TriObject through EvalMesh, then reaching a PolyObject through that
 * TriObject's own conversion. Modifiers keep their on/off state in an animatable flag, tell
 * dependents when it changes, and save it in one chunk.
 */
#include "host/sdk/Object.h"

#include <cstdint>

#include "host/sdk/ChunkIO.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/TriObject.h"

// ---- objects ----

BaseObject::~BaseObject() = default;
int BaseObject::Display(TimeValue, INode*, ViewExp*, int) { return 0; }
int BaseObject::HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) { return 0; }
void BaseObject::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
void BaseObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
  Box3 local;
  GetLocalBoundBox(t, inode, vpt, local);
  box.Init();
  // An empty local box, or no node to place it, leaves the world box empty.
  if (local.IsEmpty() || !inode) return;
  const Matrix3 tm = inode->GetObjectTM(t);
  // All eight corners are transformed because a rotated box's extremes can lie at any corner, so
  // two opposite corners are not enough.
  for (int i = 0; i < 8; ++i) box += tm.PointTransform(local.Corner(i));
}
CreateMouseCallBack* BaseObject::GetCreateMouseCallBack() { return nullptr; }
const char* BaseObject::DefaultNodeName() { return nullptr; }
CreateMouseCallBack::~CreateMouseCallBack() = default;

Object::Object() { SetAllChannelsValidity(FOREVER); }
Object::~Object() = default;

ObjectState Object::Eval(TimeValue) {
  SetAllChannelsValidity(FOREVER);
  return ObjectState(this);
}

// Every Object counts as its own class and as defObjectClassID, so the base conversion can only
// hand back the object itself.
int Object::IsSubClassOf(Class_ID classID) { return classID == ClassID() || classID == defObjectClassID; }
int Object::CanConvertToType(Class_ID obtype) { return IsSubClassOf(obtype); }
Object* Object::ConvertToType(TimeValue, Class_ID obtype) { return IsSubClassOf(obtype) ? this : nullptr; }
Object* Object::CopyObject() { return nullptr; }

Interval Object::ChannelValidity(TimeValue, int nchan) {
  // A channel number outside 0..NUM_OBJ_CHANS-1 reads as NEVER; for example, 7 or -1 gives NEVER.
  return nchan >= 0 && nchan < NUM_OBJ_CHANS ? chanValid_[nchan] : NEVER;
}

void Object::SetChannelValidity(int nchan, const Interval& v) {
  if (nchan >= 0 && nchan < NUM_OBJ_CHANS) chanValid_[nchan] = v;
}

void Object::UpdateValidity(int nchan, const Interval& v) {
  // Intersects rather than replaces, so a channel only ever shrinks here: [0,100] narrowed by
  // [50,200] keeps [50,100].
  if (nchan >= 0 && nchan < NUM_OBJ_CHANS) chanValid_[nchan] &= v;
}

void Object::SetAllChannelsValidity(const Interval& v) {
  for (Interval& c : chanValid_) c = v;
}

Interval Object::ObjectValidity(TimeValue) {
  Interval v = FOREVER;
  // Starting from FOREVER means an object whose channels are all FOREVER stays valid forever, and
  // any narrower channel bounds the whole object.
  for (const Interval& c : chanValid_) v &= c;
  return v;
}

void Object::CopyValidity(Object* from) {
  if (!from) return;
  for (int i = 0; i < NUM_OBJ_CHANS; ++i) chanValid_[i] = from->chanValid_[i];
}

SClass_ID GeomObject::SuperClassID() { return GEOMOBJECT_CLASS_ID; }
GeomObject::~GeomObject() = default;

ObjectState GeomObject::Eval(TimeValue t) {
  // Procedural geometry is rebuilt per time, so every channel holds only at t itself.
  SetAllChannelsValidity(Interval(t, t));
  return ObjectState(this);
}

int GeomObject::IsSubClassOf(Class_ID classID) { return classID == mapObjectClassID || Object::IsSubClassOf(classID); }

int GeomObject::CanConvertToType(Class_ID obtype) {
  return obtype == triObjectClassID || obtype == polyObjectClassID || IsSubClassOf(obtype);
}

Object* GeomObject::ConvertToType(TimeValue t, Class_ID obtype) {
  if (IsSubClassOf(obtype)) return this;
  // Only triangle and polygon meshes can be built from EvalMesh; every other class fails here.
  if (obtype != triObjectClassID && obtype != polyObjectClassID) return nullptr;
  auto* tri = new TriObject;
  Interval valid = FOREVER;
  // valid starts at FOREVER and EvalMesh narrows it. On failure the fresh TriObject is deleted, so
  // the caller gets null and nothing is left behind.
  if (!EvalMesh(t, tri->mesh, valid, nullptr)) {
    tri->DeleteThis();
    return nullptr;
  }
  tri->SetAllChannelsValidity(valid);
  if (obtype == triObjectClassID) return tri;
  // The TriObject is only the step towards the polygon object and is deleted once its conversion
  // has run.
  Object* poly = tri->ConvertToType(t, polyObjectClassID);
  tri->DeleteThis();
  return poly;
}

CameraObject::~CameraObject() = default;
SClass_ID CameraObject::SuperClassID() { return CAMERA_CLASS_ID; }
LightObject::~LightObject() = default;
SClass_ID LightObject::SuperClassID() { return LIGHT_CLASS_ID; }
HelperObject::~HelperObject() = default;
SClass_ID HelperObject::SuperClassID() { return HELPER_CLASS_ID; }

// ---- modifiers ----

LocalModData::~LocalModData() = default;

ModContext::ModContext(const ModContext& other)
    : tm(other.tm), box(other.box), localData(other.localData ? other.localData->Clone() : nullptr) {}

ModContext::~ModContext() { delete localData; }

Modifier::~Modifier() = default;
ChannelMask Modifier::ChannelsUsed() { return 0; }
ChannelMask Modifier::ChannelsChanged() { return 0; }
Class_ID Modifier::InputType() { return defObjectClassID; }
void Modifier::ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) {}
Interval Modifier::LocalValidity(TimeValue) { return FOREVER; }
void Modifier::BeginEditParams(IObjParam*, ULONG, Animatable*) {}
void Modifier::EndEditParams(IObjParam*, ULONG, Animatable*) {}
int Modifier::Display(TimeValue, INode*, ViewExp*, int, ModContext*) { return 0; }
void Modifier::GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3&, ModContext*) {}

void Modifier::EnableMod() {
  // Returns early so that enabling an enabled modifier sends dependents no change message;
  // DisableMod does the same.
  if (IsEnabled()) return;
  ClearAFlag(A_MOD_DISABLED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Modifier::DisableMod() {
  if (!IsEnabled()) return;
  SetAFlag(A_MOD_DISABLED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

IOResult Modifier::Save(ISave* isave) {
  isave->BeginChunk(MODIFIER_BASE_CHUNK);
  // Stored as a 32-bit disabled flag: 0 for on, 1 for off.
  const IOResult r = WriteValue(isave, static_cast<std::uint32_t>(IsEnabled() ? 0 : 1));
  isave->EndChunk();
  return r;
}

IOResult Modifier::Load(ILoad* iload) {
  IOResult r;
  // Reads chunks until OpenChunk stops answering IO_OK. Chunks with other ids are closed unread,
  // which skips them.
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == MODIFIER_BASE_CHUNK) {
      std::uint32_t disabled = 0;
      // A short value returns IO_ERROR before the flag is touched.
      if (ReadValue(iload, &disabled) != IO_OK) return IO_ERROR;
      if (disabled)
        SetAFlag(A_MOD_DISABLED);
      else
        ClearAFlag(A_MOD_DISABLED);
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  // IO_END is the normal end of the chunk list; any other stop is an error.
  return r == IO_END ? IO_OK : IO_ERROR;
}

OSModifier::~OSModifier() = default;
SClass_ID OSModifier::SuperClassID() { return OSM_CLASS_ID; }
WSModifier::~WSModifier() = default;
SClass_ID WSModifier::SuperClassID() { return WSM_CLASS_ID; }
