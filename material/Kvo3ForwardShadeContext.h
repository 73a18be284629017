#pragma once
// Kvo3ForwardShadeContext: a shade context that stands in for another one for the length of one call. It starts
// as a copy of the wrapped context's public fields and shade output and passes every virtual on to the wrapped
// context, except what concerns its own output: SetGBufferID, SetIOR and GetIOR act on the proxy's output, and
// CopyOutputBack hands that output to the wrapped context when the call is done. ClassID is the base answer.
// Derived proxies change what they need (the lights of Kvo3MtlSC, the stroke values of the stroke context).
//
// A proxy lives on the rendering thread's stack and owns nothing of the wrapped context.

#include "host/sdk/ShadeContext.h"

// Copies an output's flags, colour, transparency, ior, G-buffer id, element count and the first nElements element
// values (nElements held to 0..N_MAX_RENDER_ELEMENTS).
void CopyShadeOutput(const ShadeOutput& from, ShadeOutput& to);

class Kvo3ForwardShadeContext : public ShadeContext {
 public:
  explicit Kvo3ForwardShadeContext(ShadeContext& wrapped);
  ~Kvo3ForwardShadeContext() override;

  ShadeContext& Wrapped() const { return *sc_; }
  // The proxy's output into the wrapped context's output.
  void CopyOutputBack() { CopyShadeOutput(out, sc_->out); }

  BOOL InMtlEditor() override;
  int Antialias() override;
  int ProjType() override;
  LightDesc* Light(int n) override;
  TimeValue CurTime() override;
  int NodeID() override;
  INode* Node() override;
  int FaceNumber() override;
  Point3 BarycentricCoords() override;

  Point3 Normal() override;
  void SetNormal(Point3 n) override;
  Point3 OrigNormal() override;
  Point3 GNormal() override;
  float Curve() override;

  Point3 V() override;
  void SetView(Point3 v) override;
  Point3 OrigView() override;
  Point3 ReflectVector() override;
  Point3 RefractVector(float ior) override;
  // On the proxy's own output, which CopyOutputBack carries home: the wrapped output would be overwritten.
  void SetIOR(float ior) override;
  float GetIOR() override;

  Point3 CamPos() override;
  Point3 P() override;
  Point3 DP() override;
  Point3 PObj() override;
  Point3 DPObj() override;
  Box3 ObjectBox() override;
  Point3 PObjRelBox() override;
  Point3 DPObjRelBox() override;

  Point3 UVW(int channel = 1) override;
  Point3 DUVW(int channel = 1) override;
  void DPdUVW(Point3 dP[3], int channel = 1) override;

  void ScreenUV(Point2& uv, Point2& duv) override;
  IPoint2 ScreenCoord() override;

  Point3 PointTo(const Point3& p, RefFrame ito) override;
  Point3 PointFrom(const Point3& p, RefFrame ifrom) override;
  Point3 VectorTo(const Point3& p, RefFrame ito) override;
  Point3 VectorFrom(const Point3& p, RefFrame ifrom) override;

  void GetBGColor(Color& bgCol, Color& transp, BOOL fogBG = TRUE) override;

  BOOL GetCache(Texmap* map, AColor& c) override;
  BOOL GetCache(Texmap* map, float& f) override;
  BOOL GetCache(Texmap* map, Point3& p) override;
  void PutCache(Texmap* map, const AColor& c) override;
  void PutCache(Texmap* map, float f) override;
  void PutCache(Texmap* map, const Point3& p) override;
  void TossCache(Texmap* map) override;

  AColor EvalEnvironMap(Texmap* map, Point3 dir) override;

  int NumRenderElements() override;
  IRenderElement* GetRenderElement(int i) override;

  // On the proxy's own output.
  void SetGBufferID(int id) override;
  // The base answer (0, 0): the proxy is no renderer's context.
  Class_ID ClassID() override;
  BaseInterface* GetInterface(Interface_ID id) override;

 private:
  ShadeContext* sc_;
};
