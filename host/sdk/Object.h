#pragma once
// Scene objects and modifiers. A node's object is evaluated per time: geometry gives its mesh, a camera its view,
// a light what it sends out. Helpers are objects that do not render. Modifiers deform what an object gives before
// it renders (object-space ones in the object's own space, world-space ones after its transform).

#include <string>

#include "host/sdk/Box3.h"
#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Reference.h"

class INode;
class Interface7;
class Mesh;
class ModContext;
class ViewExp;
using IObjParam = Interface7;

// Object class ids: what the pipeline converts between and what modifiers name as their input.
constexpr Class_ID triObjectClassID(0x4B480100, 0x1);   // TriObject: a triangle mesh
constexpr Class_ID polyObjectClassID(0x4B480100, 0x2);  // PolyObject: a polygon mesh
constexpr Class_ID patchObjectClassID(0x4B480100, 0x3);  // patches: this host has none, nothing converts to them
constexpr Class_ID mapObjectClassID(0x4B480100, 0x10);   // any object with texture coordinates: all geometry
constexpr Class_ID defObjectClassID(0x4B480100, 0x11);   // any object at all

// Channels of an object: masks, and the channel numbers their validities are kept under.
using ChannelMask = DWORD;
constexpr ChannelMask TOPO_CHANNEL = 1;
constexpr ChannelMask GEOM_CHANNEL = 2;
constexpr ChannelMask TEXMAP_CHANNEL = 4;
constexpr ChannelMask MTL_CHANNEL = 8;
constexpr ChannelMask SELECT_CHANNEL = 16;
constexpr ChannelMask SUBSEL_TYPE_CHANNEL = 32;
constexpr ChannelMask DISP_ATTRIB_CHANNEL = 64;
constexpr int TOPO_CHAN_NUM = 0;
constexpr int GEOM_CHAN_NUM = 1;
constexpr int TEXMAP_CHAN_NUM = 2;
constexpr int MTL_CHAN_NUM = 3;
constexpr int SELECT_CHAN_NUM = 4;
constexpr int SUBSEL_TYPE_CHAN_NUM = 5;
constexpr int DISP_ATTRIB_CHAN_NUM = 6;
constexpr int NUM_OBJ_CHANS = 7;

// The object flag of an object that belongs to someone else (a node's base object, a cached result): the pipeline
// copies it before a modifier may change it, and never deletes it.
constexpr DWORD OBJECT_LOCKED = 0x08000000;

class Object;

// What a node's pipeline has made of its object at one time. The object may be the base object itself or one the
// pipeline made (a conversion, a copy); a modifier that makes a new one puts it here.
class ObjectState {
 public:
  ObjectState() = default;
  explicit ObjectState(Object* o) : obj(o) {}
  Object* obj = nullptr;
};

// Mouse messages of creation.
constexpr int MOUSE_POINT = 1;  // a click
constexpr int MOUSE_MOVE = 2;   // the mouse moved (after the first click)
// Answers of a creation callback.
constexpr int CREATE_STOP = 0;
constexpr int CREATE_CONTINUE = 1;
constexpr int CREATE_ABORT = 2;

// How the user makes an object with the mouse: the host calls proc for every click and move in a viewport (point:
// the index of the click, from 0; m: the mouse in window pixels) and places the new object's node by mat, until proc
// answers CREATE_STOP (done) or CREATE_ABORT (the object is dropped).
class CreateMouseCallBack {
 public:
  virtual ~CreateMouseCallBack();
  virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
};

class BaseObject : public ReferenceTarget {
 public:
  ~BaseObject() override;
  // Draws the object (or what a modifier shows of it) into the viewport; returns 0.
  virtual int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags);
  // Whether a pick with the region of that type around p (HitRegion types, GraphicsWindow.h) hits what the object
  // draws on the node; nonzero when it does. Default: never.
  virtual int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt);
  // The box of what the object draws, in its own space; and in world space. Defaults: empty, and the local box's
  // corners through the node's object transform.
  virtual void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box);
  virtual void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box);
  // The creation callback (null: the object cannot be made with the mouse).
  virtual CreateMouseCallBack* GetCreateMouseCallBack();
  // The name the host gives a new node of the object when the user gives none (null: its class name).
  virtual const char* DefaultNodeName();
};

class Object : public BaseObject {
 public:
  Object();
  ~Object() override;

  // The object at time t. The default gives the object itself with every channel valid forever; procedural
  // geometry is valid only at t (until converted into a mesh object).
  virtual ObjectState Eval(TimeValue t);

  // Whether the object is of class classID or counts as one (defObjectClassID: every object).
  virtual int IsSubClassOf(Class_ID classID);
  // Whether ConvertToType can give an object of that class, and the conversion: the object itself when it already
  // is one, else a new object (unlocked, the caller's) with the channel validities of the source; null when it
  // cannot convert.
  virtual int CanConvertToType(Class_ID obtype);
  virtual Object* ConvertToType(TimeValue t, Class_ID obtype);
  // Whether the renderer draws the object: geometry does; lights, cameras and helpers do not.
  virtual int IsRenderable() { return 0; }
  // A copy the pipeline may change, or null for an object it does not change (the default).
  virtual Object* CopyObject();

  // Channel validities (channel numbers 0..NUM_OBJ_CHANS-1; others give NEVER and change nothing).
  Interval ChannelValidity(TimeValue t, int nchan);
  void SetChannelValidity(int nchan, const Interval& v);
  void UpdateValidity(int nchan, const Interval& v);  // narrows
  void SetAllChannelsValidity(const Interval& v);
  // Every channel's validity intersected.
  Interval ObjectValidity(TimeValue t);
  void CopyValidity(Object* from);

  void LockObject() { objFlags_ |= OBJECT_LOCKED; }
  void UnlockObject() { objFlags_ &= ~OBJECT_LOCKED; }
  int IsObjectLocked() const { return (objFlags_ & OBJECT_LOCKED) ? 1 : 0; }

 private:
  Interval chanValid_[NUM_OBJ_CHANS];
  DWORD objFlags_ = 0;
};

// Geometry: an object that renders as a triangle mesh.
class GeomObject : public Object {
 public:
  ~GeomObject() override;
  SClass_ID SuperClassID() override;

  // Procedural geometry: itself, valid only at t. Converts to TriObject and PolyObject through EvalMesh.
  ObjectState Eval(TimeValue t) override;
  int IsSubClassOf(Class_ID classID) override;
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  int IsRenderable() override { return 1; }

  // Fills mesh (replacing what it held) with the object's mesh at time t, in object space, and narrows valid to
  // the span over which that mesh stays as built. False, with the reason in *error (when not null) and mesh
  // unspecified, when the object cannot give one (a file that cannot be read, a value out of range). Called on the
  // user-interface thread only.
  virtual bool EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) = 0;
};

// What a camera looks like at one time. Camera space looks down -Z; the node's transform places the camera.
struct CameraState {
  bool isOrtho = false;
  // Horizontal field of view, radians, in (0, pi). A parallel camera reports the angle under which its width is
  // seen from targetDist, so that targetDist * tan(fov / 2) is half its width for every kind of camera.
  float fov = 0.785398f;
  float width = 100.0f;      // parallel: the width the view spans, in camera units
  float nearClip = 0.0f;     // nothing nearer than this distance in front of the camera is seen
  float farClip = 1.0e30f;   // nor anything farther
  float targetDist = 160.0f;  // the distance to the point the camera looks at, along its view axis
};

class CameraObject : public Object {
 public:
  ~CameraObject() override;
  SClass_ID SuperClassID() override;

  // The camera at time t; narrows valid. REF_SUCCEED, or REF_FAIL when the camera cannot say (cs unspecified).
  virtual RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState& cs) = 0;
};

// What a light sends out at one time. The node's transform places it; directional and spot lights shine along the
// node's -Z axis.
struct LightState {
  enum Type { kOmni = 0, kDirectional = 1, kSpot = 2, kAmbient = 3 };
  Type type = kOmni;
  bool on = true;
  Color color{1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;  // multiplies the colour
  bool affectDiffuse = true;
  bool affectSpecular = true;
  bool castShadows = false;
  // A spot light's cones, full angles in radians (0 < hotspot <= falloff < pi): full light inside the hotspot,
  // none outside the falloff, a smooth fade between.
  float hotspot = 0.7853982f;
  float falloff = 0.8726646f;
  // The radius of the light's body for soft shadows (omni and spot lights); 0: a point, hard shadows.
  float shadowRadius = 0.0f;
};

class LightObject : public Object {
 public:
  ~LightObject() override;
  SClass_ID SuperClassID() override;

  // The light at time t; narrows valid.
  virtual void EvalLightState(TimeValue t, Interval& valid, LightState& ls) = 0;
};

class HelperObject : public Object {
 public:
  ~HelperObject() override;
  SClass_ID SuperClassID() override;
};

// The data a modifier keeps per node it modifies, in that node's mod context. The host clones it with the
// context and deletes it with the context.
class LocalModData {
 public:
  virtual ~LocalModData();
  virtual LocalModData* Clone() = 0;
};

// Where a modifier sits on one node: its local data, and the space and box of the object it was applied to (tm
// takes the object into the modifier's space; box is the object's bounds there when the modifier was added).
class ModContext {
 public:
  ModContext() = default;
  ModContext(const Matrix3& m, const Box3& b) : tm(m), box(b) {}
  ModContext(const ModContext& other);  // the local data is cloned
  ModContext& operator=(const ModContext&) = delete;
  ~ModContext();

  Matrix3 tm;
  Box3 box;
  LocalModData* localData = nullptr;  // owned
};

// Animatable flags of modifiers.
constexpr DWORD A_MOD_DISABLED = 0x20;       // switched off in its stack: the pipeline passes it by
constexpr DWORD A_MOD_BEING_EDITED = 0x40;   // its parameters are open in the modify panel

// Flags of BeginEditParams and EndEditParams.
constexpr ULONG BEGIN_EDIT_CREATE = 0x1;
constexpr ULONG END_EDIT_REMOVEUI = 0x1;

class Modifier : public BaseObject {
 public:
  ~Modifier() override;

  // The channels the modifier reads and the ones it changes (masks); the pipeline narrows the changed channels'
  // validities by LocalValidity after it ran.
  virtual ChannelMask ChannelsUsed();
  virtual ChannelMask ChannelsChanged();
  // The class of object it works on; the pipeline converts the object to it first, and passes the modifier by when
  // the object cannot convert. Default: any object.
  virtual Class_ID InputType();
  // Changes the object of os at time t (or replaces it with a new one). node is the node being evaluated.
  virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node);
  // How long the modifier's own parameters hold at t. Default: forever.
  virtual Interval LocalValidity(TimeValue t);

  // The modify panel opens and closes the modifier's parameters (prev / next: the object edited before / after).
  virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev);
  virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next);

  // Viewport drawing of what the modifier shows on a node, and the box of it. Defaults draw nothing and leave the
  // box.
  using BaseObject::Display;
  using BaseObject::GetWorldBoundBox;
  virtual int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc);
  virtual void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc);

  BOOL IsEnabled() const { return TestAFlag(A_MOD_DISABLED) ? FALSE : TRUE; }
  // Switching a modifier on or off in its stack changes what the nodes carrying it evaluate to.
  void EnableMod();
  void DisableMod();

  // The modifier's base data: whether it is switched off in its stack (one chunk, MODIFIER_BASE_CHUNK). Load
  // skips chunks it does not know; a short chunk is damage (IO_ERROR) and changes nothing.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
};

constexpr USHORT MODIFIER_BASE_CHUNK = 0x2600;

// Object-space modifiers deform an object in its own space; world-space modifiers after its transform, with the
// object's vertices in world space.
class OSModifier : public Modifier {
 public:
  ~OSModifier() override;
  SClass_ID SuperClassID() override;
};

class WSModifier : public Modifier {
 public:
  ~WSModifier() override;
  SClass_ID SuperClassID() override;
};
