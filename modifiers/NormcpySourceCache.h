#pragma once
// NormcpySourceCache: the normals of the normal copy modifier's source object, as a full set: the normals the
// source specifies plus the ones the host builds for the rest from its smoothing. A triangle source is held as a
// triangle mesh's specified-normal set, a polygon source as a polygon mesh's; anything else that converts to a triangle
// mesh is converted first. The cache holds for as long as the source object stays valid and is refreshed lazily.

#include "host/sdk/Interval.h"
#include "host/sdk/NormalSpec.h"
#include "host/sdk/Object.h"

class NormcpySourceCache {
 public:
  enum Kind : int { kNone = 0, kTriMesh = 1, kPolyMesh = 2 };

  // Rebuilds the cache from the source's state at t unless t lies inside its validity. A state without an object,
  // or with one that gives no mesh, leaves the kind kNone.
  void Update(TimeValue t, const ObjectState& os);
  // Forgets the source: kind kNone, empty validity, so the next Update reads it again.
  void Reset();

  // The source normals for the kind, null for kNone.
  const NormalSpec* Normals() const;

  int kind = kNone;
  MeshNormalSpec meshNormals;
  MNNormalSpec polyNormals;
  Interval validity;  // empty until the first Update
};
