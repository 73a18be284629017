#pragma once
// Materials and maps: MtlBase is what both share (a name, an effects channel, sub-map slots, what the renderer
// must provide for them); Mtl is a material, Texmap a texture map.
//
// Sub-materials and sub-maps are slots numbered from 0. The base classes have none: a class with slots overrides
// the count, the getter and the setter together (its slots are usually references, so the setter goes through
// ReplaceReference). Every getter gives null for an empty slot and for an index outside 0..count-1; every setter
// ignores an index outside.
//
// Rendering contract: before a frame is shaded the renderer calls Update(t, valid) on the user-interface thread for
// every material it renders (a material updates its own sub-materials and maps); while the frame is shaded, Shade
// and the map evaluations run on several threads at once and read only what Update prepared. No Update runs while
// shading threads are active.

#include "host/sdk/BitArray.h"
#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Reference.h"

class IMtlParams;
class Mtl;
class ParamDlg;
class Texmap;
class ShadeContext;

// Requirement bits of a material (MtlBase::Requirements): what the renderer must do for it.
constexpr ULONG MTLREQ_2SIDE = 0x0001;    // two sided: its faces are seen from the back too; without it a ray that
                                          // meets a face from behind passes through (unless the render forces two
                                          // sides)
constexpr ULONG MTLREQ_TRANSP = 0x0008;   // it may be transparent: the renderer continues rays behind it
constexpr ULONG MTLREQ_NOATMOS = 0x2000;  // the atmosphere is not applied to it
// A map that builds images of its own from views of the scene before the frame is shaded (Texmap::BuildMaps): a cube
// of views around the object, or a mirror's view.
constexpr ULONG MTLREQ_AUTOREFLECT = 0x0100;
constexpr ULONG MTLREQ_AUTOMIRROR = 0x0200;

class MtlBase : public ReferenceTarget {
 public:
  MtlBase() = default;
  ~MtlBase() override;

  virtual CStr& GetName() { return name_; }
  // A new name is told to the dependents (REFMSG_NAME_CHANGED) once it is set; the same name again tells nobody.
  virtual void SetName(const char* name);
  // The name with the class name after it, as lists and buttons show an object: "Stripes (Stroke)".
  virtual CStr GetFullName();

  // The effects channel (G-buffer material id) of the material or map; 0 is "none". Saved with the base data.
  ULONG gbufID = 0;
  ULONG GetGBufID() const { return gbufID; }
  void SetGBufID(ULONG id) { gbufID = id; }

  virtual int NumSubTexmaps();
  virtual Texmap* GetSubTexmap(int i);
  virtual void SetSubTexmap(int i, Texmap* m);
  // Whether sub-map slot i is switched on (a slot may hold a map that is not used). On unless a class says
  // otherwise.
  virtual int SubTexmapOn(int i);
  // The slot's name as the material editor lists it; empty by default.
  virtual CStr GetSubTexmapSlotName(int i);

  // The MTLREQ_* bits the renderer must honour for faces of material id subMtlNum (-1: for any face). None by
  // default.
  virtual ULONG Requirements(int subMtlNum);
  // The map channels (mapReq) and the bump-basis channels (bumpReq) this object itself reads; bit c is map channel
  // c. Callers size the arrays; an object sets only bits inside them. Nothing by default.
  virtual void LocalMappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq);
  // The same for the object and everything below it: its own, then its switched-on sub-maps' (a material adds its
  // sub-materials').
  virtual void MappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq);

  // Prepares the object for rendering at time t and narrows valid to the span over which what it prepared holds.
  virtual void Update(TimeValue t, Interval& valid);
  // Back to the class's defaults.
  virtual void Reset();
  // The rollouts of the object in the material editor (ParamDlg.h); null when the class has none of its own.
  virtual ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp);
  // When the editor shows another object in the rollouts of this one's class, each dialog the object added to its
  // automatic dialog is offered here first: TRUE when the object re-targeted it itself (a sub-object's dialog),
  // FALSE to let the dialog show the object.
  virtual BOOL SetDlgThing(ParamDlg* dlg);
  // The span around t over which the object stays as prepared for t (runs Update).
  virtual Interval Validity(TimeValue t);

  // The base data (name and effects channel) as one chunk of id MTLBASE_CHUNK. The default Save and Load of a
  // material or map are exactly these; classes with data of their own write this chunk beside theirs and hand it
  // to LoadMtlBase when they meet it. A short chunk is damage (IO_ERROR) and changes nothing.
  static constexpr USHORT MTLBASE_CHUNK = 0x4000;
  IOResult SaveMtlBase(ISave* isave);
  IOResult LoadMtlBase(ILoad* iload);  // reads the payload of the open MTLBASE_CHUNK
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  CStr name_;
};

class Mtl : public MtlBase {
 public:
  Mtl() = default;
  ~Mtl() override;
  SClass_ID SuperClassID() override;

  virtual int NumSubMtls();
  virtual Mtl* GetSubMtl(int i);
  virtual void SetSubMtl(int i, Mtl* m);
  virtual CStr GetSubMtlSlotName(int i);  // empty unless the class names its slots
  // A multi-material chooses one of its sub-materials per face by the face's material id.
  virtual BOOL IsMultiMtl();

  // A material's own requirements are none; what its sub-materials require it requires too (all slots, for the
  // same subMtlNum), so a material that shades through a two-sided or transparent sub-material is so itself.
  ULONG Requirements(int subMtlNum) override;
  void MappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) override;

  // Shades one sample: writes sc.out (colour premultiplied by opacity, transparency, and whatever else the class
  // provides). The base class shades nothing: the sample keeps what the renderer put there.
  virtual void Shade(ShadeContext& sc);

  // The material's colours and values as interactive displays and other materials see them, for faces of
  // material id mtlNum, seen from the back when backFace is set. Defaults: black ambient and specular, mid-grey
  // diffuse, no shininess, opaque, no self-illumination, wire width 1.
  virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE);
  virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE);
  virtual Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE);
  virtual float GetShininess(int mtlNum = 0, BOOL backFace = FALSE);  // glossiness, 0..1
  virtual float GetShinStr(int mtlNum = 0, BOOL backFace = FALSE);    // specular level
  virtual float GetXParency(int mtlNum = 0, BOOL backFace = FALSE);   // transparency, 0 opaque .. 1 clear
  virtual float GetSelfIllum(int mtlNum = 0, BOOL backFace = FALSE);
  // Whether the self-illumination is a colour of its own (GetSelfIllumColor) rather than an amount of diffuse.
  virtual BOOL GetSelfIllumColorOn(int mtlNum = 0, BOOL backFace = FALSE);
  virtual Color GetSelfIllumColor(int mtlNum = 0, BOOL backFace = FALSE);
  virtual float WireSize(int mtlNum = 0, BOOL backFace = FALSE);
};
