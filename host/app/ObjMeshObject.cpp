#include "host/app/ObjMeshObject.h"

#include <filesystem>

#include <tiny_obj_loader.h>

namespace {

HostObjectDesc& Desc() {
  static HostObjectDesc desc("ObjMesh", GEOMOBJECT_CLASS_ID, Class_ID(0x4B485047, 0x200),
                             [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* {
                               return new ObjMeshObject(d, loading);
                             });
  static const bool built = [] {
    desc.Block().AddParam(ObjMeshObject::kFile, "file", TYPE_FILENAME, 0, 0).Default("");
    return true;
  }();
  (void)built;
  return desc;
}

}  // namespace

bool LoadObjMesh(const std::string& path, Mesh& mesh, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "\"" + path + "\": " + why;
    return false;
  };
  std::error_code ec;
  if (path.empty()) return fail("no file given");
  if (!std::filesystem::is_regular_file(path, ec)) return fail("no such file");
  tinyobj::ObjReaderConfig config;
  config.triangulate = true;
  config.vertex_color = false;
  tinyobj::ObjReader reader;
  if (!reader.ParseFromFile(path, config)) {
    std::string why = reader.Error();
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    return fail(why.empty() ? "cannot be read" : why);
  }
  const tinyobj::attrib_t& attrib = reader.GetAttrib();
  const int numVerts = static_cast<int>(attrib.vertices.size() / 3);
  const int numUVs = static_cast<int>(attrib.texcoords.size() / 2);
  const int numNormals = static_cast<int>(attrib.normals.size() / 3);

  int numFaces = 0;
  bool hasUVs = false;
  bool hasNormals = false;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    for (unsigned char n : shape.mesh.num_face_vertices) {
      if (n != 3) return fail("a face could not be split into triangles");
    }
    numFaces += static_cast<int>(shape.mesh.num_face_vertices.size());
    for (const tinyobj::index_t& idx : shape.mesh.indices) {
      if (idx.vertex_index < 0 || idx.vertex_index >= numVerts) return fail("a face refers to a missing vertex");
      if (idx.texcoord_index >= numUVs) return fail("a face refers to a missing texture coordinate");
      if (idx.normal_index >= numNormals) return fail("a face refers to a missing normal");
      hasUVs = hasUVs || idx.texcoord_index >= 0;
      hasNormals = hasNormals || idx.normal_index >= 0;
    }
  }
  if (numFaces == 0) return fail("the file holds no faces");

  Mesh m;
  m.setNumVerts(numVerts);
  for (int i = 0; i < numVerts; ++i) {
    const std::size_t k = static_cast<std::size_t>(i) * 3;
    m.setVert(i, Point3(attrib.vertices[k], attrib.vertices[k + 1], attrib.vertices[k + 2]));
  }
  m.setNumFaces(numFaces);
  if (hasUVs) {
    m.setMapSupport(1);
    m.setNumMapVerts(1, numUVs);
    for (int i = 0; i < numUVs; ++i) {
      const std::size_t k = static_cast<std::size_t>(i) * 2;
      m.setMapVert(1, i, Point3(attrib.texcoords[k], attrib.texcoords[k + 1], 0.0f));
    }
  }
  if (hasNormals) m.setSpecifiedNormals(true);
  int f = 0;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    const std::size_t faces = shape.mesh.num_face_vertices.size();
    for (std::size_t i = 0; i < faces; ++i, ++f) {
      Face face;
      TVFace tface;
      for (int c = 0; c < 3; ++c) {
        const tinyobj::index_t& idx = shape.mesh.indices[3 * i + static_cast<std::size_t>(c)];
        face.v[c] = static_cast<DWORD>(idx.vertex_index);
        tface.t[c] = static_cast<DWORD>(idx.texcoord_index < 0 ? 0 : idx.texcoord_index);
        if (idx.normal_index >= 0) {
          const std::size_t k = static_cast<std::size_t>(idx.normal_index) * 3;
          m.setSpecifiedNormal(f, c, Point3(attrib.normals[k], attrib.normals[k + 1], attrib.normals[k + 2]));
        }
      }
      const unsigned group = i < shape.mesh.smoothing_group_ids.size() ? shape.mesh.smoothing_group_ids[i] : 0;
      face.smGroup = group == 0 ? 0 : 1u << ((group - 1) % 32);
      const int material = i < shape.mesh.material_ids.size() ? shape.mesh.material_ids[i] : 0;
      face.matID = static_cast<MtlID>(material < 0 ? 0 : material > 65535 ? 65535 : material);
      m.setFace(f, face);
      if (hasUVs) m.setMapFace(1, f, tface);
    }
  }
  mesh = std::move(m);
  return true;
}

ObjMeshObject::ObjMeshObject(HostObjectDesc* desc, BOOL loading) : BlockObject<GeomObject>(desc, loading) {}

ObjMeshObject::~ObjMeshObject() = default;

bool ObjMeshObject::EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) {
  const char* file = Block() ? Block()->GetStr(kFile, t) : nullptr;
  const std::string path = file ? file : "";
  if (path.empty() || path != loadedPath_) {
    loadedPath_.clear();
    if (!LoadObjMesh(path, mesh_, error)) return false;
    loadedPath_ = path;
  }
  (void)valid;  // the file name is not animated: the mesh holds for ever
  mesh = mesh_;
  return true;
}

void RegisterObjMeshClass(ClassDirectory& directory) {
  directory.Register(&Desc());
}
