#pragma once
// The shading of one sample. The renderer fills a ShadeContext for each ray hit (on the rendering thread's stack)
// and hands it to the hit's material, which writes its answer into `out`. Materials may also wrap a context in
// one of their own that forwards every virtual (to scale lights, to shade as another consumer), so the set of
// virtuals is deliberately small and explicit.
//
// Spaces: camera space looks down -Z (a visible point has negative z); screen x grows to the right and y
// downward from the top-left pixel. Normals and view vectors are unit vectors in camera space.

#include "host/sdk/Box3.h"
#include "host/sdk/ClassId.h"
#include "host/sdk/Color.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

class BaseInterface;
class INode;
class IRenderElement;
class LightDesc;
class RenderGlobalContext;
class Texmap;

// Values per render element that one sample can carry.
constexpr int N_MAX_RENDER_ELEMENTS = 32;

// What a material answers for one sample.
class ShadeOutput {
 public:
  // No element values: a frame has a few render elements at most, while a sample builds and copies outputs for
  // every proxy context it passes through, so only the slots below nElements are ever cleared or copied.
  ShadeOutput() {}  // NOLINT: the element slots are left as they are on purpose
  ShadeOutput(const ShadeOutput& from) { *this = from; }
  ShadeOutput& operator=(const ShadeOutput& from);

  ULONG flags = 0;
  Color c;          // colour, premultiplied by opacity
  Color t;          // transparency per channel (0 opaque, 1 clear)
  float ior = 1.0f;
  int gbufId = 0;   // the effects channel (material id) written to the G-buffer
  int nElements = 0;
  // Entry j < nElements belongs to render element j of the frame; entries from nElements on hold nothing and
  // must not be read.
  union {
    AColor elementVals[N_MAX_RENDER_ELEMENTS];
  };

  // Clears colour, transparency, ior and G-buffer id; n >= 0 also sets nElements (held to 0..the slot count).
  // The element values below nElements become transparent black.
  void Reset(int n = -1);
};

// The shading modes of a context.
constexpr ULONG SCMODE_NORMAL = 0;
constexpr ULONG SCMODE_SHADOW = 1;  // shade only for the transparency that filters a shadow ray

// The coordinate systems of the space conversions.
enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

class ShadeContext {
 public:
  ShadeContext() = default;
  ShadeContext(const ShadeContext&) = default;
  ShadeContext& operator=(const ShadeContext&) = default;
  virtual ~ShadeContext();

  ULONG mode = SCMODE_NORMAL;
  BOOL doMaps = TRUE;
  BOOL filterMaps = TRUE;
  BOOL shadow = TRUE;     // the renderer casts shadows
  BOOL backFace = FALSE;  // the ray hit the back of the face (normals are already turned towards the viewer)
  int mtlNum = 0;         // the face's material id
  Color ambientLight;
  int nLights = 0;
  int rayLevel = 0;
  int xshadeID = 0;
  LightDesc* atmosSkipLight = nullptr;
  RenderGlobalContext* globContext = nullptr;
  ShadeOutput out;

  // True only while the host renders a material-editor preview.
  virtual BOOL InMtlEditor() = 0;
  virtual int Antialias() { return 0; }
  virtual int ProjType() = 0;  // 0 perspective, 1 parallel
  virtual LightDesc* Light(int n) = 0;  // 0 <= n < nLights
  virtual TimeValue CurTime() = 0;
  // The render instance's index in globContext, and its node; -1 and null when there is none.
  virtual int NodeID() { return -1; }
  virtual INode* Node() { return nullptr; }
  virtual int FaceNumber() = 0;
  virtual Point3 BarycentricCoords() { return Point3(0.0f, 0.0f, 0.0f); }

  // The shading normal (which a material may replace for the rest of the sample), the interpolated normal before
  // any replacement, and the face's geometric normal.
  virtual Point3 Normal() = 0;
  virtual void SetNormal(Point3 n) = 0;
  virtual Point3 OrigNormal() { return Normal(); }
  virtual Point3 GNormal() = 0;
  // How fast the shading normal turns from one pixel to the next.
  virtual float Curve() { return 0.0f; }

  // The unit view direction, from the eye to the point, and the directions derived from it.
  virtual Point3 V() = 0;
  virtual void SetView(Point3 v) = 0;
  virtual Point3 OrigView() { return V(); }
  virtual Point3 ReflectVector();
  virtual Point3 RefractVector(float ior);
  virtual void SetIOR(float ior) { out.ior = ior; }
  virtual float GetIOR() { return out.ior; }

  virtual Point3 CamPos() { return Point3(0.0f, 0.0f, 0.0f); }
  virtual Point3 P() = 0;   // the point, camera space
  virtual Point3 DP() = 0;  // its change across one pixel
  virtual Point3 PObj() = 0;
  virtual Point3 DPObj() = 0;
  // The object's bounding box in object space (the unit box when the context knows no object), the object point
  // relative to it (-1..1 per axis; 0 on an axis where the box is flat) and that point's change across one pixel.
  virtual Box3 ObjectBox() { return Box3(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f)); }
  virtual Point3 PObjRelBox();
  virtual Point3 DPObjRelBox() { return Point3(0.0f, 0.0f, 0.0f); }

  // Texture coordinates of a map channel (0 is the vertex colour), their change across one pixel, and the
  // change of the point along each coordinate (the bump basis).
  virtual Point3 UVW(int channel = 1) = 0;
  virtual Point3 DUVW(int channel = 1) = 0;
  virtual void DPdUVW(Point3 dP[3], int channel = 1) = 0;

  // uv: the point on the screen, (0, 0) bottom left to (1, 1) top right; duv: one pixel in those units.
  virtual void ScreenUV(Point2& uv, Point2& duv) = 0;
  virtual IPoint2 ScreenCoord() = 0;

  virtual Point3 PointTo(const Point3& p, RefFrame ito) = 0;
  virtual Point3 PointFrom(const Point3& p, RefFrame ifrom) = 0;
  virtual Point3 VectorTo(const Point3& p, RefFrame ito) = 0;
  virtual Point3 VectorFrom(const Point3& p, RefFrame ifrom) = 0;

  // The background behind this sample; transp is what shows through it (black: nothing).
  virtual void GetBGColor(Color& bgCol, Color& transp, BOOL fogBG = TRUE) = 0;

  // The per-sample cache of map values: a map evaluated once per sample however many times it is asked.
  virtual BOOL GetCache(Texmap* map, AColor& c);
  virtual BOOL GetCache(Texmap* map, float& f);
  virtual BOOL GetCache(Texmap* map, Point3& p);
  virtual void PutCache(Texmap* map, const AColor& c);
  virtual void PutCache(Texmap* map, float f);
  virtual void PutCache(Texmap* map, const Point3& p);
  virtual void TossCache(Texmap* map);

  // The map as an environment seen in direction dir (camera space, any length): the map is evaluated at this
  // sample with the view turned to dir, and the view is restored afterwards. Transparent black for no map.
  virtual AColor EvalEnvironMap(Texmap* map, Point3 dir);

  // The render elements of the frame, in the order whose slots out.elementVals follow; none by default (a
  // renderer's context answers from globContext). Null outside 0..NumRenderElements()-1.
  virtual int NumRenderElements() { return 0; }
  virtual IRenderElement* GetRenderElement(int i);

  virtual void SetGBufferID(int id) { out.gbufId = id; }
  virtual Class_ID ClassID() { return Class_ID(0, 0); }
  virtual BaseInterface* GetInterface(Interface_ID id);

  void ResetOutput(int n = -1) { out.Reset(n); }
};
