/*
 * Copies specified normals between two normal sets that are paired corner by corner in flat face
 * order. MatchNormals builds the target-to-source mapping. The two ApplyNormals overloads share
 * Apply, which blends and writes each mapped normal once and uses up the mapping. The
 * PrepareNormalMapChannel overloads size a triangle or polygon mesh's map channel so that its
 * vertices line up with the target's normal ids, ready for the span overload.
 */
#include "modifiers/NormalCopy.h"

#include <algorithm>
#include <cstddef>

#include "host/sdk/MNMesh.h"
#include "host/sdk/Mesh.h"

namespace {

// Turns signed ids and counts into vector indices. Apply and MatchNormals check ids against the
// range before converting them.
std::size_t Index(int i) { return static_cast<std::size_t>(i); }

// Every corner of spec in flat order: visit(face, corner).
template <class Visit>
void ForEachCorner(const NormalSpec& spec, Visit&& visit) {
  for (int f = 0; f < spec.GetNumFaces(); ++f) {
    const int degree = spec.GetFaceDegree(f);
    for (int c = 0; c < degree; ++c) visit(f, c);
  }
}

// The walk both kinds of destination share; write(t, value) stores the blended normal of target normal t.
template <class Write>
void Apply(NormalSpec& target, const NormalSpec& source, float blend, std::vector<int>& mapping, Write&& write) {
  const int numNormals = target.GetNumNormals();
  ForEachCorner(target, [&](int f, int c) {
    target.SetSpecified(f, c);
    const int t = target.GetNormalID(f, c);
    // A corner whose id falls outside the normals or the mapping is still marked specified, but
    // its normal gets no value.
    if (t < 0 || t >= numNormals || t >= static_cast<int>(mapping.size())) return;
    int& entry = mapping[Index(t)];
    // A negative entry means the normal is unmatched or already written. Only the first corner of
    // each normal writes; later corners that share it are skipped.
    if (entry < 0) return;
    const Point3 n = target.GetNormal(t);
    const Point3 s = source.GetNormal(entry);
    // This is a linear blend, not renormalized here. Example: n = (0,0,1), s = (1,0,0) and blend
    // 0.5 write (0.5,0,0.5); blend 0 keeps n, and blend 1 gives s.
    write(t, n + (s - n) * blend);
    entry = -1;
  });
  // Includes normals that no corner reached.
  for (int i = 0; i < numNormals; ++i) target.SetNormalExplicit(i, true);
}

// Whether every corner of spec names one of its normals.
bool AllCornersHaveNormals(const NormalSpec& spec) {
  bool ok = true;
  const int numNormals = spec.GetNumNormals();
  ForEachCorner(spec, [&](int f, int c) {
    const int id = spec.GetNormalID(f, c);
    // ok stays false after the first bad corner, because ForEachCorner cannot stop early.
    ok = ok && id >= 0 && id < numNormals;
  });
  return ok;
}

}  // namespace

bool MatchNormals(const NormalSpec& target, const NormalSpec& source, std::vector<int>& mapping) {
  const int numNormals = target.GetNumNormals();
  if (numNormals != source.GetNumNormals()) return false;
  // Every entry starts unmatched.
  mapping.assign(Index(numNormals), -1);

  // The source's corners are walked in step with the target's, one for one.
  int sf = 0;
  int sc = 0;
  const int sourceFaces = source.GetNumFaces();
  bool ok = true;
  ForEachCorner(target, [&](int f, int c) {
    // Once the match has failed, the remaining corners are passed over, because the walk cannot
    // break.
    if (!ok) return;
    // Skips source faces whose corners are used up, zero-degree faces included. Example: against a
    // target quad, two source triangles pair target corner 3 with corner 0 of source face 1.
    while (sf < sourceFaces && sc >= source.GetFaceDegree(sf)) {
      ++sf;
      sc = 0;
    }
    if (sf >= sourceFaces) {
      ok = false;
      return;
    }
    const int s = source.GetNormalID(sf, sc++);
    const int t = target.GetNormalID(f, c);
    if (t < 0 || t >= numNormals) return;
    int& entry = mapping[Index(t)];
    // A -1 stored first leaves the entry unset, so a later corner of the same target normal can
    // still set it. Once the entry is set, any other source id, -1 included, fails the match.
    if (entry < 0)
      entry = s;
    else if (entry != s)
      ok = false;
  });
  return ok;
}

void ApplyNormals(NormalSpec& target, const NormalSpec& source, float blend, std::vector<int>& mapping) {
  Apply(target, source, blend, mapping, [&](int t, const Point3& v) { target.SetNormal(t, v); });
}

void ApplyNormals(NormalSpec& target, const NormalSpec& source, float blend, std::span<Point3> dest,
                  std::vector<int>& mapping) {
  Apply(target, source, blend, mapping, [&](int t, const Point3& v) {
    // A normal past dest's end is skipped, though Apply still uses up its entry.
    if (Index(t) < dest.size()) dest[Index(t)] = v;
  });
}

bool PrepareNormalMapChannel(Mesh& mesh, int channel, const MeshNormalSpec& spec) {
  const int numFaces = spec.GetNumFaces();
  const int numNormals = spec.GetNumNormals();
  // These checks come before any change to the mesh.
  if (numFaces != mesh.getNumFaces() || channel < 0 || channel >= kNumMapChannels) return false;
  if (numFaces == 0 || numNormals == 0 || !AllCornersHaveNormals(spec)) return false;
  // TVFace holds three corners, so only specs made entirely of triangles fit.
  for (int f = 0; f < numFaces; ++f)
    if (spec.GetFaceDegree(f) != 3) return false;

  if (!mesh.mapSupport(channel)) {
    // Grows the map count while keeping the existing maps, then turns the channel on.
    if (channel >= mesh.getNumMaps()) mesh.setNumMaps(channel + 1, true);
    mesh.setMapSupport(channel, true);
  }
  // Nothing of what the channel held stays: normals that no corner reaches read as zero.
  mesh.setNumMapVerts(channel, 0);
  mesh.setNumMapVerts(channel, numNormals);
  for (int f = 0; f < numFaces; ++f) {
    TVFace tf;
    tf.setTVerts(static_cast<DWORD>(spec.GetNormalID(f, 0)), static_cast<DWORD>(spec.GetNormalID(f, 1)),
                 static_cast<DWORD>(spec.GetNormalID(f, 2)));
    mesh.setMapFace(channel, f, tf);
  }
  // Confirms that the mesh took the sizes asked for.
  return mesh.getNumMapFaces(channel) == numFaces && mesh.getNumMapVerts(channel) == numNormals;
}

bool PrepareNormalMapChannel(MNMesh& mesh, int channel, const MNNormalSpec& spec) {
  const int numFaces = spec.GetNumFaces();
  const int numNormals = spec.GetNumNormals();
  if (numFaces != mesh.numf() || channel < 0 || channel >= kNumMapChannels) return false;
  if (numFaces == 0 || numNormals == 0 || !AllCornersHaveNormals(spec)) return false;
  // The map starts as the mesh's own faces, so their degrees are the mesh's.
  for (int f = 0; f < numFaces; ++f)
    if (mesh.F(f)->deg != spec.GetFaceDegree(f)) return false;

  // Grows the map count until it reaches the channel.
  if (channel >= mesh.MNum()) mesh.SetMapNum(channel + 1);
  MNMap* map = mesh.M(channel);
  if (!map) return false;
  mesh.InitMap(channel);
  // One zero vertex per normal, replacing whatever InitMap left.
  map->v.assign(Index(numNormals), Point3());
  for (int f = 0; f < numFaces; ++f) {
    MNMapFace* mf = map->F(f);
    const int degree = spec.GetFaceDegree(f);
    // Checked again against the map faces that InitMap built from the mesh.
    if (!mf || mf->deg != degree) return false;
    for (int c = 0; c < degree; ++c) mf->tv[Index(c)] = spec.GetNormalID(f, c);
  }
  return true;
}
