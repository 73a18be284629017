/*
 * Implements the forwarding proxy shade context. Almost every virtual passes straight to the
 * wrapped context held in sc_. The G-buffer id and the index of refraction are kept on the proxy's
 * own out, which the base-class copy in the constructor filled from the wrapped context. A caller
 * builds the proxy from a live context, hands it to the shading code, then calls CopyOutputBack so
 * that the wrapped context receives the proxy's output. Without that last step, the ior and
 * G-buffer id set during the call stay on the proxy alone.
 */
#include "material/Kvo3ForwardShadeContext.h"

// A single assignment replaces the whole of to with from; CopyOutputBack hands the proxy's output
// home through this.
void CopyShadeOutput(const ShadeOutput& from, ShadeOutput& to) {
  to = from;
}

// The base copy takes the wrapped context's public fields and output in one pass.
Kvo3ForwardShadeContext::Kvo3ForwardShadeContext(ShadeContext& wrapped) : ShadeContext(wrapped), sc_(&wrapped) {}

// Nothing is owned: sc_ is only borrowed, so the default destructor leaves the wrapped context
// untouched.
Kvo3ForwardShadeContext::~Kvo3ForwardShadeContext() = default;

BOOL Kvo3ForwardShadeContext::InMtlEditor() {
  return sc_->InMtlEditor();
}
int Kvo3ForwardShadeContext::Antialias() {
  return sc_->Antialias();
}
int Kvo3ForwardShadeContext::ProjType() {
  return sc_->ProjType();
}
// Lights come from the wrapped context here; derived proxies override this to put their own lights
// in front.
LightDesc* Kvo3ForwardShadeContext::Light(int n) {
  return sc_->Light(n);
}
TimeValue Kvo3ForwardShadeContext::CurTime() {
  return sc_->CurTime();
}
int Kvo3ForwardShadeContext::NodeID() {
  return sc_->NodeID();
}
INode* Kvo3ForwardShadeContext::Node() {
  return sc_->Node();
}
int Kvo3ForwardShadeContext::FaceNumber() {
  return sc_->FaceNumber();
}
Point3 Kvo3ForwardShadeContext::BarycentricCoords() {
  return sc_->BarycentricCoords();
}

Point3 Kvo3ForwardShadeContext::Normal() {
  return sc_->Normal();
}
// Unlike the ior, the normal is changed on the wrapped context itself, so a normal set through the
// proxy is still in place after the call.
void Kvo3ForwardShadeContext::SetNormal(Point3 n) {
  sc_->SetNormal(n);
}
Point3 Kvo3ForwardShadeContext::OrigNormal() {
  return sc_->OrigNormal();
}
Point3 Kvo3ForwardShadeContext::GNormal() {
  return sc_->GNormal();
}
float Kvo3ForwardShadeContext::Curve() {
  return sc_->Curve();
}

Point3 Kvo3ForwardShadeContext::V() {
  return sc_->V();
}
// Like SetNormal, the view is written to the wrapped context and outlives the proxy; ReflectVector
// and RefractVector, also forwarded, then see the new view.
void Kvo3ForwardShadeContext::SetView(Point3 v) {
  sc_->SetView(v);
}
Point3 Kvo3ForwardShadeContext::OrigView() {
  return sc_->OrigView();
}
Point3 Kvo3ForwardShadeContext::ReflectVector() {
  return sc_->ReflectVector();
}
Point3 Kvo3ForwardShadeContext::RefractVector(float ior) {
  return sc_->RefractVector(ior);
}
// Written only to the proxy's out. CopyOutputBack is the one way this value reaches the wrapped
// context, and GetIOR reads it back so that a shader sees the value it set.
void Kvo3ForwardShadeContext::SetIOR(float ior) {
  out.ior = ior;
}
float Kvo3ForwardShadeContext::GetIOR() {
  return out.ior;
}

Point3 Kvo3ForwardShadeContext::CamPos() {
  return sc_->CamPos();
}
Point3 Kvo3ForwardShadeContext::P() {
  return sc_->P();
}
Point3 Kvo3ForwardShadeContext::DP() {
  return sc_->DP();
}
Point3 Kvo3ForwardShadeContext::PObj() {
  return sc_->PObj();
}
Point3 Kvo3ForwardShadeContext::DPObj() {
  return sc_->DPObj();
}
Box3 Kvo3ForwardShadeContext::ObjectBox() {
  return sc_->ObjectBox();
}
Point3 Kvo3ForwardShadeContext::PObjRelBox() {
  return sc_->PObjRelBox();
}
Point3 Kvo3ForwardShadeContext::DPObjRelBox() {
  return sc_->DPObjRelBox();
}

Point3 Kvo3ForwardShadeContext::UVW(int channel) {
  return sc_->UVW(channel);
}
Point3 Kvo3ForwardShadeContext::DUVW(int channel) {
  return sc_->DUVW(channel);
}
void Kvo3ForwardShadeContext::DPdUVW(Point3 dP[3], int channel) {
  sc_->DPdUVW(dP, channel);
}

void Kvo3ForwardShadeContext::ScreenUV(Point2& uv, Point2& duv) {
  sc_->ScreenUV(uv, duv);
}
IPoint2 Kvo3ForwardShadeContext::ScreenCoord() {
  return sc_->ScreenCoord();
}

Point3 Kvo3ForwardShadeContext::PointTo(const Point3& p, RefFrame ito) {
  return sc_->PointTo(p, ito);
}
Point3 Kvo3ForwardShadeContext::PointFrom(const Point3& p, RefFrame ifrom) {
  return sc_->PointFrom(p, ifrom);
}
Point3 Kvo3ForwardShadeContext::VectorTo(const Point3& p, RefFrame ito) {
  return sc_->VectorTo(p, ito);
}
Point3 Kvo3ForwardShadeContext::VectorFrom(const Point3& p, RefFrame ifrom) {
  return sc_->VectorFrom(p, ifrom);
}

void Kvo3ForwardShadeContext::GetBGColor(Color& bgCol, Color& transp, BOOL fogBG) {
  sc_->GetBGColor(bgCol, transp, fogBG);
}

// The texture caches are the wrapped context's, so values cached through the proxy are shared with
// whoever shades through the wrapped context.
BOOL Kvo3ForwardShadeContext::GetCache(Texmap* map, AColor& c) {
  return sc_->GetCache(map, c);
}
BOOL Kvo3ForwardShadeContext::GetCache(Texmap* map, float& f) {
  return sc_->GetCache(map, f);
}
BOOL Kvo3ForwardShadeContext::GetCache(Texmap* map, Point3& p) {
  return sc_->GetCache(map, p);
}
void Kvo3ForwardShadeContext::PutCache(Texmap* map, const AColor& c) {
  sc_->PutCache(map, c);
}
void Kvo3ForwardShadeContext::PutCache(Texmap* map, float f) {
  sc_->PutCache(map, f);
}
void Kvo3ForwardShadeContext::PutCache(Texmap* map, const Point3& p) {
  sc_->PutCache(map, p);
}
void Kvo3ForwardShadeContext::TossCache(Texmap* map) {
  sc_->TossCache(map);
}

AColor Kvo3ForwardShadeContext::EvalEnvironMap(Texmap* map, Point3 dir) {
  return sc_->EvalEnvironMap(map, dir);
}

int Kvo3ForwardShadeContext::NumRenderElements() {
  return sc_->NumRenderElements();
}
IRenderElement* Kvo3ForwardShadeContext::GetRenderElement(int i) {
  return sc_->GetRenderElement(i);
}

// Like SetIOR, this sets only the proxy's out; the wrapped context gets the id through
// CopyOutputBack.
void Kvo3ForwardShadeContext::SetGBufferID(int id) {
  out.gbufId = id;
}
// Not the wrapped context's class, so code that tests a context's class to find a particular
// renderer's context does not take the proxy for one.
Class_ID Kvo3ForwardShadeContext::ClassID() {
  return Class_ID(0, 0);
}
// Interfaces are looked up on the wrapped context, so anything obtained here acts on the wrapped
// context, not on the proxy.
BaseInterface* Kvo3ForwardShadeContext::GetInterface(Interface_ID id) {
  return sc_->GetInterface(id);
}
