/*
 * Registers the "ObjMesh" geometry class, whose file-name and smoothing-angle parameters pick an
 * OBJ file that ReadObj turns into a mesh cached on the object. Load compares both values with
 * those of the last successful read and reads again only when one differs. EvalMesh calls Load and
 * copies the cache out.
 */
#include "host/app/ObjMeshObject.h"

#include <filesystem>
#include <fstream>

#include "host/app/ObjReader.h"
#include "host/sdk/FileKind.h"

namespace {

HostObjectDesc& Desc() {
  // Created once, on the first call; Register and the factory both go through here.
  static HostObjectDesc desc("ObjMesh", GEOMOBJECT_CLASS_ID, Class_ID(0x4B485047, 0x200),
                             [](HostObjectDesc* d, BOOL loading) -> ReferenceTarget* {
                               return new ObjMeshObject(d, loading);
                             });
  // The static flag makes the parameters get added to the block only once. The angle is in
  // radians, limited to 0..pi.
  static const bool built = [] {
    desc.Block().AddParam(ObjMeshObject::kFile, "file", TYPE_FILENAME, 0, 0).Default("");
    desc.Block()
        .AddParam(ObjMeshObject::kSmoothingAngle, "smoothingAngle", TYPE_ANGLE, 0, 0)
        .Default(kObjDefaultSmoothingAngle)
        .Range(0.0f, 3.14159265f);
    return true;
  }();
  (void)built;
  return desc;
}

}  // namespace

bool LoadObjMesh(const std::string& path, Mesh& mesh, std::string* error, float smoothingAngle,
                 const LoadProgress& progress) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "\"" + path + "\": " + why;
    return false;
  };
  if (const std::string why = WhyNotAFile(path); !why.empty()) return fail(why);
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot be opened");
  std::error_code ec;
  // When the size cannot be found, ec is set and progress is told a total of 0.
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  ObjReadOptions options;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, so "." is used; an empty mtlDir would make the parser
  // skip every mtllib.
  options.mtlDir = (folder.empty() ? std::filesystem::path(".") : folder).string();
  options.smoothingAngle = smoothingAngle;
  if (progress) {
    // These capture locals by reference, which is fine because ReadObj calls them only within this
    // function.
    options.progress = [&](std::uint64_t done) { progress("reading", path, done, ec ? 0 : size); };
    options.building = [&] { progress("building the mesh of", path, 0, 0); };
  }
  std::string why;
  if (!ReadObj(in, options, mesh, &why)) return fail(why);
  return true;
}

ObjMeshObject::ObjMeshObject(HostObjectDesc* desc, BOOL loading) : BlockObject<GeomObject>(desc, loading) {}

ObjMeshObject::~ObjMeshObject() = default;

bool ObjMeshObject::Load(TimeValue t, const LoadProgress& progress, std::string* error) {
  IParamBlock2* pb = Block();
  const char* file = pb ? pb->GetStr(kFile, t) : nullptr;
  const std::string path = file ? file : "";
  float angle = kObjDefaultSmoothingAngle;
  Interval ignored = FOREVER;
  if (pb) pb->GetValue(kSmoothingAngle, t, angle, ignored);
  // An empty path never counts as already read, so an unset file is tried again on each call.
  if (!path.empty() && path == loadedPath_ && angle == loadedAngle_) return true;
  // Cleared first, so that a failed read forces another attempt next time even though mesh_ keeps
  // its old contents.
  loadedPath_.clear();
  if (!LoadObjMesh(path, mesh_, error, angle, progress)) return false;
  loadedPath_ = path;
  loadedAngle_ = angle;
  return true;
}

bool ObjMeshObject::EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) {
  if (!Load(t, nullptr, error)) return false;
  (void)valid;  // neither the file name nor the angle is animated: the mesh holds for ever
  // A full copy for every evaluation; the cache stays with the object.
  mesh = mesh_;
  return true;
}

void RegisterObjMeshClass(ClassDirectory& directory) {
  directory.Register(&Desc());
}
