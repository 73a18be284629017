/*
 * Defines five primitive geometry classes driven by one table of per-kind size and count
 * parameters. Each kind's descriptor adds that kind's parameters to the block from the table.
 * EvalMesh reads the same parameters back at time t, checks them, and passes them to the matching
 * mesh builder. An object learns its kind from the descriptor it was made with.
 */
#include "host/app/PrimitiveObject.h"

#include <cmath>
#include <string>

#include "host/app/MeshGenerators.h"
#include "host/sdk/Mesh.h"

namespace {

struct SizeParam {
  ParamID id;
  const char* name;
  float def;
};
struct CountParam {
  ParamID id;
  const char* name;
  int def;
  int min;
};
// Entries past numSizes or numCounts are zero-filled and never read.
struct KindSpec {
  const char* name;
  SizeParam sizes[3];
  int numSizes;
  CountParam counts[2];
  int numCounts;
};

using P = PrimitiveObject;
// Indexed by Kind, so the rows must stay in the enum's order.
constexpr KindSpec kSpecs[P::kNumKinds] = {
    {"Plane", {{P::kWidth, "width", 100}, {P::kLength, "length", 100}}, 2,
     {{P::kWidthSegs, "widthSegs", 1, 1}, {P::kLengthSegs, "lengthSegs", 1, 1}}, 2},
    {"Box", {{P::kWidth, "width", 50}, {P::kLength, "length", 50}, {P::kHeight, "height", 50}}, 3, {}, 0},
    {"Sphere", {{P::kRadius, "radius", 25}}, 1, {{P::kSegments, "segments", 32, 3}}, 1},
    {"Torus", {{P::kRadius1, "radius1", 25}, {P::kRadius2, "radius2", 10}}, 2,
     {{P::kSegments, "segments", 24, 3}, {P::kSides, "sides", 12, 3}}, 2},
    {"Cylinder", {{P::kRadius, "radius", 15}, {P::kHeight, "height", 50}}, 2,
     {{P::kSides, "sides", 18, 3}, {P::kHeightSegs, "heightSegs", 1, 1}}, 2},
};

class PrimitiveDesc : public HostObjectDesc {
 public:
  // The second Class_ID part, 0x100 + kind, gives each kind a distinct id. Sizes are animatable
  // world values; counts are integers limited to min..kMaxSegments.
  explicit PrimitiveDesc(P::Kind kind)
      : HostObjectDesc(kSpecs[kind].name, GEOMOBJECT_CLASS_ID, Class_ID(0x4B485047, 0x100 + kind), &Make),
        kind_(kind) {
    const KindSpec& spec = kSpecs[kind];
    for (int i = 0; i < spec.numSizes; ++i) {
      Block().AddParam(spec.sizes[i].id, spec.sizes[i].name, TYPE_WORLD, P_ANIMATABLE, 0).Default(spec.sizes[i].def);
    }
    for (int i = 0; i < spec.numCounts; ++i) {
      Block()
          .AddParam(spec.counts[i].id, spec.counts[i].name, TYPE_INT, 0, 0)
          .Default(spec.counts[i].def)
          .Range(spec.counts[i].min, kMaxSegments);
    }
  }

 private:
  static ReferenceTarget* Make(HostObjectDesc* desc, BOOL loading) {
    return new PrimitiveObject(desc, loading);
  }
  P::Kind kind_;

 public:
  P::Kind TheKind() const { return kind_; }
};

// A function-local static: the descriptors are made once, on first call, and live to program end,
// so pointers handed to the directory stay valid.
PrimitiveDesc& Desc(P::Kind kind) {
  static PrimitiveDesc descs[P::kNumKinds] = {PrimitiveDesc(P::kPlane), PrimitiveDesc(P::kBox),
                                              PrimitiveDesc(P::kSphere), PrimitiveDesc(P::kTorus),
                                              PrimitiveDesc(P::kCylinder)};
  return descs[kind];
}

}  // namespace

PrimitiveObject::PrimitiveObject(HostObjectDesc* desc, BOOL loading) : BlockObject<GeomObject>(desc, loading) {}

// The cast holds only for objects made through PrimitiveDesc::Make.
PrimitiveObject::Kind PrimitiveObject::GetKind() const { return static_cast<const PrimitiveDesc*>(Desc())->TheKind(); }

PrimitiveObject::~PrimitiveObject() = default;

bool PrimitiveObject::EvalMesh(TimeValue t, Mesh& mesh, Interval& valid, std::string* error) {
  IParamBlock2* pb = Block();
  if (!pb) {
    if (error) *error = "the object has no parameters";
    return false;
  }
  const KindSpec& spec = kSpecs[GetKind()];
  // Indexed by ParamID; kHeightSegs is the last id, so kHeightSegs + 1 entries cover every id, and
  // ids the kind lacks stay zero.
  float size[kHeightSegs + 1] = {};
  int count[kHeightSegs + 1] = {};
  for (int i = 0; i < spec.numSizes; ++i) {
    float v = 0.0f;
    // Each read narrows valid to that parameter's validity at t.
    pb->GetValue(spec.sizes[i].id, t, v, valid);
    // The negated comparison also rejects NaN and infinities; 0 passes.
    if (!std::isfinite(v) || v < 0.0f) {
      if (error) *error = std::string("\"") + spec.sizes[i].name + "\" must not be negative";
      return false;
    }
    size[spec.sizes[i].id] = v;
  }
  for (int i = 0; i < spec.numCounts; ++i) {
    int v = 0;
    pb->GetValue(spec.counts[i].id, t, v, valid);
    // Checked again despite the block's Range. For example, a sphere with 2 segments fails with
    // "\"segments\" must be 3 to " followed by kMaxSegments.
    if (v < spec.counts[i].min || v > kMaxSegments) {
      if (error) {
        *error = std::string("\"") + spec.counts[i].name + "\" must be " + std::to_string(spec.counts[i].min) +
                 " to " + std::to_string(kMaxSegments);
      }
      return false;
    }
    count[spec.counts[i].id] = v;
  }
  switch (GetKind()) {
    case kPlane:
      BuildPlaneMesh(mesh, size[kWidth], size[kLength], count[kWidthSegs], count[kLengthSegs]);
      break;
    case kBox:
      BuildBoxMesh(mesh, size[kWidth], size[kLength], size[kHeight]);
      break;
    case kSphere:
      BuildSphereMesh(mesh, size[kRadius], count[kSegments]);
      break;
    case kTorus:
      BuildTorusMesh(mesh, size[kRadius1], size[kRadius2], count[kSegments], count[kSides]);
      break;
    case kCylinder:
      BuildCylinderMesh(mesh, size[kRadius], size[kHeight], count[kSides], count[kHeightSegs]);
      break;
    // Returns false without setting error.
    case kNumKinds:
      return false;
  }
  return true;
}

void RegisterPrimitiveClasses(ClassDirectory& directory) {
  // Registers one descriptor per kind, in Kind order.
  for (int k = 0; k < P::kNumKinds; ++k) directory.Register(&Desc(static_cast<P::Kind>(k)));
}
