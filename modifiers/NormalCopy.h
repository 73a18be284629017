#pragma once
// Copying the normals of one specified-normal set onto another of the same structure, face corner by face corner,
// and preparing a map channel to hold one vector per normal. The same rules serve triangle and polygon meshes in
// any pairing: a specified-normal set is read through what both kinds share (faces with a degree, a normal id per corner).
//
// The mapping is one entry per target normal: the source normal it takes, or -1. MatchNormals fills it;
// ApplyNormals uses it up (each entry is reset once written), so a second application needs a new match.

#include <span>
#include <vector>

#include "host/sdk/NormalSpec.h"
#include "host/sdk/Point.h"

class Mesh;
class MNMesh;

// Pairs the target's face corners with the source's in flat order (face by face, corners in face order) and
// records for each target normal the source normal of its corners. Fails when the normal counts differ, when the
// source runs out of corners before the target (extra source corners are ignored), or when one target normal meets
// two different source normals. A target corner without a normal id takes no part; a source corner without one
// stands for "no normal" (-1).
bool MatchNormals(const NormalSpec& target, const NormalSpec& source, std::vector<int>& mapping);

// Walks the target's corners in order, marking each specified, and for the first corner of each mapped normal t
// writes n + (s - n) * blend, n being the target's normal and s the source normal mapped to it; then marks every
// target normal explicit. This one writes the target's own normals (stored unit length, as a specified-normal set keeps
// them).
void ApplyNormals(NormalSpec& target, const NormalSpec& source, float blend, std::vector<int>& mapping);
// The same, writing into dest[t] instead (a map channel's vertices, indexed by the target's normal ids); the
// target's normals keep their values but are marked as above. Ids past dest's end are not written.
void ApplyNormals(NormalSpec& target, const NormalSpec& source, float blend, std::span<Point3> dest,
                  std::vector<int>& mapping);

// Makes map channel `channel` of the mesh hold one vertex per normal of spec, all zero, with each map face's
// corners at the normal ids of the same face of spec. Fails, changing nothing, when spec's face count differs from
// the mesh's, when a corner has no normal id or one outside the normals, when the channel lies outside the mesh's
// possible channels, or when the channel would have no faces or no vertices.
bool PrepareNormalMapChannel(Mesh& mesh, int channel, const MeshNormalSpec& spec);
// The polygon mesh's map `channel` the same way: the map count grows to take it, and the map starts as the mesh's
// own (one map face per face, of the face's degree). Fails as above, changing nothing, and also when a face's
// degree differs from spec's face of the same index.
bool PrepareNormalMapChannel(MNMesh& mesh, int channel, const MNNormalSpec& spec);
