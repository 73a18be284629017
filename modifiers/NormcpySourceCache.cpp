/*
 * Caches the source object's full normal set for the normal copy modifier. Update turns the
 * evaluated source into a triangle or polygon mesh, copies its normals through TakeNormals and
 * narrows validity to the object's. Reset forces the next Update to rebuild, and Normals hands out
 * the set that matches kind.
 */
#include "modifiers/NormcpySourceCache.h"

#include "host/sdk/TriObject.h"

namespace {

// Copies the mesh's specified normals (when it has any) into cached and lets the host build the rest.
template <class Spec, class MeshT>
void TakeNormals(Spec& cached, MeshT& mesh) {
  // Cleared first so a mesh without specified normals starts from an empty set. The parent is
  // attached only while CheckNormals builds the missing normals from the mesh, then detached.
  cached.Clear();
  if (const Spec* specified = mesh.GetSpecifiedNormals()) cached = *specified;
  cached.SetParent(&mesh);
  cached.CheckNormals();
  cached.SetParent(nullptr);
}

}  // namespace

void NormcpySourceCache::Update(TimeValue t, const ObjectState& os) {
  if (validity.InInterval(t)) return;
  // When no mesh is found, validity stays FOREVER, so kNone holds until Reset.
  validity = FOREVER;
  Object* obj = os.obj;
  PolyObject* poly = nullptr;
  TriObject* tri = nullptr;
  Object* converted = nullptr;
  if (obj && obj->IsSubClassOf(polyObjectClassID)) {
    poly = dynamic_cast<PolyObject*>(obj);
  } else if (obj && obj->IsSubClassOf(triObjectClassID)) {
    tri = dynamic_cast<TriObject*>(obj);
  } else if (obj && obj->CanConvertToType(triObjectClassID)) {
    converted = obj->ConvertToType(t, triObjectClassID);
    tri = dynamic_cast<TriObject*>(converted);
  }
  kind = kNone;
  if (poly) {
    TakeNormals(polyNormals, poly->GetMesh());
    kind = kPolyMesh;
    validity &= obj->ObjectValidity(t);
  } else if (tri) {
    TakeNormals(meshNormals, tri->GetMesh());
    kind = kTriMesh;
    validity &= obj->ObjectValidity(t);
  }
  // ConvertToType may return the object itself, which must not be deleted.
  if (converted && converted != obj) converted->DeleteThis();
}

void NormcpySourceCache::Reset() {
  kind = kNone;
  validity = NEVER;
}

const NormalSpec* NormcpySourceCache::Normals() const {
  switch (kind) {
    case kTriMesh:
      return &meshNormals;
    case kPolyMesh:
      return &polyNormals;
    default:
      return nullptr;
  }
}
