#include "host/sdk/NormalSpec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/MNMesh.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/ParallelFor.h"

namespace {

std::size_t Index(int i) { return static_cast<std::size_t>(i); }

// Below these counts a loop stays on one thread: starting more would cost more than it saves.
constexpr std::size_t kFacesPerThread = 16384;
constexpr std::size_t kVertsPerThread = 16384;
// Up to this many smooth corners at a vertex are sorted into kinds by looking back; more are sorted.
constexpr std::size_t kFewKinds = 32;

}  // namespace

// ---- the store ----

int NormalSpec::Corner(int f, int corner) const {
  if (f < 0 || f >= GetNumFaces() || corner < 0) return -1;
  const int start = faceStart_[Index(f)];
  return corner < faceStart_[Index(f) + 1] - start ? start + corner : -1;
}

int NormalSpec::GetFaceDegree(int f) const {
  return f >= 0 && f < GetNumFaces() ? faceStart_[Index(f) + 1] - faceStart_[Index(f)] : 0;
}

void NormalSpec::SetNumNormals(int n) {
  normals_.resize(Index(n < 0 ? 0 : n));
  explicit_.resize(normals_.size(), 0);
}

int NormalSpec::GetNormalID(int f, int corner) const {
  const int c = Corner(f, corner);
  return c < 0 ? -1 : ids_[Index(c)];
}

void NormalSpec::SetNormalID(int f, int corner, int id) {
  const int c = Corner(f, corner);
  if (c >= 0) ids_[Index(c)] = id < 0 ? -1 : id;
}

bool NormalSpec::GetSpecified(int f, int corner) const {
  const int c = Corner(f, corner);
  return c >= 0 && specified_[Index(c)] != 0;
}

void NormalSpec::SetSpecified(int f, int corner, bool on) {
  const int c = Corner(f, corner);
  if (c >= 0) specified_[Index(c)] = on ? 1 : 0;
}

Point3 NormalSpec::GetNormal(int i) const { return i >= 0 && i < GetNumNormals() ? normals_[Index(i)] : Point3(); }

void NormalSpec::SetNormal(int i, const Point3& n) {
  if (i >= 0 && i < GetNumNormals()) normals_[Index(i)] = Normalize(n);
}

bool NormalSpec::GetNormalExplicit(int i) const { return i >= 0 && i < GetNumNormals() && explicit_[Index(i)] != 0; }

void NormalSpec::SetNormalExplicit(int i, bool on) {
  if (i >= 0 && i < GetNumNormals()) explicit_[Index(i)] = on ? 1 : 0;
}

int NormalSpec::NewNormal(const Point3& n, bool isExplicit) {
  normals_.push_back(Normalize(n));
  explicit_.push_back(isExplicit ? 1 : 0);
  return GetNumNormals() - 1;
}

void NormalSpec::Clear() {
  faceStart_.assign(1, 0);
  ids_.clear();
  specified_.clear();
  normals_.clear();
  explicit_.clear();
}

void NormalSpec::ClearAndFree() {
  Clear();
  faceStart_.shrink_to_fit();
  ids_.shrink_to_fit();
  specified_.shrink_to_fit();
  normals_.shrink_to_fit();
  explicit_.shrink_to_fit();
}

void NormalSpec::SetFaceDegrees(std::span<const int> degrees) {
  std::vector<int> start(degrees.size() + 1, 0);
  for (std::size_t f = 0; f < degrees.size(); ++f) start[f + 1] = start[f] + (degrees[f] < 0 ? 0 : degrees[f]);
  std::vector<int> ids(Index(start.back()), -1);
  std::vector<char> specified(ids.size(), 0);
  for (std::size_t f = 0; f < degrees.size() && static_cast<int>(f) < GetNumFaces(); ++f) {
    const int degree = start[f + 1] - start[f];
    if (degree != GetFaceDegree(static_cast<int>(f))) continue;
    for (int k = 0; k < degree; ++k) {
      ids[Index(start[f] + k)] = ids_[Index(faceStart_[f] + k)];
      specified[Index(start[f] + k)] = specified_[Index(faceStart_[f] + k)];
    }
  }
  faceStart_.swap(start);
  ids_.swap(ids);
  specified_.swap(specified);
}

// ---- building ----

bool NormalSpec::Build(const NormalSourceMesh& mesh, const std::function<bool()>& stop) {
  // Each step below is one pass over every face or corner: on a mesh of millions of faces a fraction of a second.
  // The stop is asked between the steps and, within the passes and while large arrays are filled, every kStopPiece
  // faces or corners (by each thread of a shared pass), so that a stop is quick at any size. Everything is built in
  // new arrays that take the place of the set's own only at the end: a build stopped anywhere leaves the faces, ids
  // and normals as they were, only marked unbuilt.
  auto cut = [&] {
    ClearFlag(MESH_NORMAL_NORMALS_BUILT | MESH_NORMAL_NORMALS_COMPUTED);
    return false;
  };
  auto stopped = [&] {
    if (!stop || !stop()) return false;
    cut();
    return true;
  };
  auto stoppedAt = [&](std::size_t i) { return i % kStopPiece == 0 && stopped(); };
  const std::size_t numVerts = mesh.verts.size();
  const int numFaces = std::max(0, static_cast<int>(mesh.faceStart.size()) - 1);
  auto degreeOf = [&](std::size_t f) { return std::max(0, mesh.faceStart[f + 1] - mesh.faceStart[f]); };

  // The faces laid out as the mesh's, as SetFaceDegrees lays them out: a face that keeps its degree keeps its
  // corners' ids and flags, the others start without normals, unspecified.
  std::vector<int> start;
  if (!ResizeStoppable(start, Index(numFaces) + 1, stop)) return cut();
  for (std::size_t f = 0; f < Index(numFaces); ++f) {
    if (stoppedAt(f)) return false;
    start[f + 1] = start[f] + degreeOf(f);
  }
  std::vector<int> ids;
  std::vector<char> specified;
  if (!ResizeStoppable(ids, Index(start.back()), stop) || !ResizeStoppable(specified, ids.size(), stop)) return cut();
  const int oldFaces = GetNumFaces();
  auto layout = [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) {
      const int degree = start[f + 1] - start[f];
      const bool keeps = static_cast<int>(f) < oldFaces && degree == GetFaceDegree(static_cast<int>(f));
      for (int k = 0; k < degree; ++k) {
        ids[Index(start[f] + k)] = keeps ? ids_[Index(faceStart_[f] + k)] : -1;
        specified[Index(start[f] + k)] = keeps ? specified_[Index(faceStart_[f] + k)] : char{0};
      }
    }
  };
  if (!ParallelFor(Index(numFaces), kFacesPerThread, layout, stop)) return cut();
  if (stopped()) return false;

  // Face normals (the fan from the first corner, which for a triangle is (B - A) x (C - A)) and corner angles.
  const std::size_t numCorners = mesh.corners.size();
  std::vector<Point3> faceNormals;
  std::vector<float> angles;
  std::vector<int> cornerFace;
  if (!ResizeStoppable(faceNormals, Index(numFaces), stop) || !ResizeStoppable(angles, numCorners, stop) ||
      !ResizeStoppable(cornerFace, numCorners, stop))
    return cut();
  auto faces = [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) {
      const int corner0 = mesh.faceStart[f];
      const int degree = degreeOf(f);
      for (int k = 0; k < degree; ++k) cornerFace[Index(corner0 + k)] = static_cast<int>(f);
      bool inRange = degree >= 3;
      for (int k = 0; k < degree; ++k) {
        const int v = mesh.corners[Index(corner0 + k)];
        inRange = inRange && v >= 0 && Index(v) < numVerts;
      }
      if (!inRange) continue;  // no normal: its corners get zero normals and take no part in averages
      const Point3& p0 = mesh.verts[Index(mesh.corners[Index(corner0)])];
      Point3 sum;
      for (int k = 1; k + 1 < degree; ++k) {
        sum += CrossProd(mesh.verts[Index(mesh.corners[Index(corner0 + k)])] - p0,
                         mesh.verts[Index(mesh.corners[Index(corner0 + k + 1)])] - p0);
      }
      faceNormals[f] = Normalize(sum);
      if (faceNormals[f] == Point3()) continue;
      for (int k = 0; k < degree; ++k) {
        const Point3& p = mesh.verts[Index(mesh.corners[Index(corner0 + k)])];
        const Point3 toNext = mesh.verts[Index(mesh.corners[Index(corner0 + (k + 1) % degree)])] - p;
        const Point3 toPrev = mesh.verts[Index(mesh.corners[Index(corner0 + (k + degree - 1) % degree)])] - p;
        angles[Index(corner0 + k)] = std::atan2(Length(CrossProd(toNext, toPrev)), DotProd(toNext, toPrev));
      }
    }
  };
  if (!ParallelFor(Index(numFaces), kFacesPerThread, faces, stop)) return cut();
  if (stopped()) return false;

  // The corners around each vertex (compressed rows, each in corner order, which the sums below add in), of faces
  // that have a normal to give.
  std::vector<std::size_t> first;
  if (!ResizeStoppable(first, numVerts + 1, stop)) return cut();
  for (int f = 0; f < numFaces; ++f) {
    if (stoppedAt(Index(f))) return false;
    if (faceNormals[Index(f)] == Point3()) continue;
    // In range: it has a normal.
    for (int c = mesh.faceStart[Index(f)]; c < mesh.faceStart[Index(f) + 1]; ++c) ++first[Index(mesh.corners[Index(c)]) + 1];
  }
  for (std::size_t v = 0; v < numVerts; ++v) {
    if (stoppedAt(v)) return false;
    first[v + 1] += first[v];
  }
  std::vector<int> around;
  if (!ResizeStoppable(around, first[numVerts], stop)) return cut();
  {
    std::vector<std::size_t> fill;
    if (!ResizeStoppable(fill, numVerts, stop)) return cut();
    std::copy(first.begin(), first.end() - 1, fill.begin());
    for (std::size_t c = 0; c < numCorners; ++c) {
      if (stoppedAt(c)) return false;
      if (faceNormals[Index(cornerFace[c])] != Point3()) around[fill[Index(mesh.corners[c])]++] = static_cast<int>(c);
    }
  }

  auto smoothNormal = [&](int corner) {
    const int f = cornerFace[Index(corner)];
    const DWORD groups = mesh.smGroup[Index(f)];
    const int v = mesh.corners[Index(corner)];
    Point3 sum;
    for (std::size_t i = first[Index(v)]; i < first[Index(v) + 1]; ++i) {
      const int other = around[i];
      if (mesh.smGroup[Index(cornerFace[Index(other)])] & groups)
        sum += faceNormals[Index(cornerFace[Index(other)])] * angles[Index(other)];
    }
    const Point3 n = Normalize(sum);
    return n == Point3() ? faceNormals[Index(f)] : n;
  };
  if (stopped()) return false;
  // A corner that keeps the normal it specifies; every other corner's normal is built.
  auto keepsNormal = [&](std::size_t c) { return specified[c] && ids[c] >= 0 && Index(ids[c]) < normals_.size(); };

  // Corners at one vertex whose faces have the same smoothing bits share a normal: each such corner (smooth, not
  // keeping its own) names the first corner of its kind, which opens the shared normal. Kept one above the corner,
  // so that the zero a new array starts with is "none".
  std::vector<int> leader;
  if (!ResizeStoppable(leader, numCorners, stop)) return cut();
  auto leaders = [&](std::size_t begin, std::size_t end) {
    std::vector<std::pair<DWORD, int>> kinds;  // smoothing bits and the first corner with them
    for (std::size_t v = begin; v < end; ++v) {
      kinds.clear();
      for (std::size_t i = first[v]; i < first[v + 1]; ++i) {
        const int c = around[i];
        const DWORD groups = mesh.smGroup[Index(cornerFace[Index(c)])];
        if (groups == 0 || keepsNormal(Index(c))) continue;
        kinds.emplace_back(groups, c);
      }
      if (kinds.size() > kFewKinds) {
        // Many corners: sorted, each run of equal bits starts with its first corner (the sort is by corner too).
        std::sort(kinds.begin(), kinds.end());
        for (std::size_t k = 0; k < kinds.size(); ++k) {
          const bool opens = k == 0 || kinds[k].first != kinds[k - 1].first;
          leader[Index(kinds[k].second)] = opens ? kinds[k].second + 1 : leader[Index(kinds[k - 1].second)];
        }
        continue;
      }
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        int found = kinds[k].second;
        for (std::size_t j = 0; j < k; ++j) {
          if (kinds[j].first == kinds[k].first) {
            found = kinds[j].second;
            break;
          }
        }
        leader[Index(kinds[k].second)] = found + 1;
      }
    }
  };
  if (!ParallelFor(numVerts, kVertsPerThread, leaders, stop)) return cut();
  if (stopped()) return false;

  // New ids in the order corners first use them: a specified corner keeps its normal, the others share one per
  // vertex and smoothing bits (per face without smoothing bits or without area). Each new normal remembers where
  // its vector comes from: a specified normal, a face, or the smooth normal of a corner.
  enum Source : char { kSpecifiedNormal, kFaceNormal, kSmoothNormal };
  std::vector<char> source;
  std::vector<int> from;
  std::vector<char> isExplicit;
  std::vector<char> rebuild;  // a specified normal whose vector is computed
  bool anyRebuild = false;
  // One above the new id of each old normal and of each face's flat normal, zero while it has none.
  std::vector<int> oldToNew;
  std::vector<int> faceKey;
  if (!ResizeStoppable(oldToNew, normals_.size(), stop) || !ResizeStoppable(faceKey, Index(numFaces), stop))
    return cut();
  auto open = [&](Source kind, int index, char expl, char rebuilt) {
    source.push_back(kind);
    from.push_back(index);
    isExplicit.push_back(expl);
    rebuild.push_back(rebuilt);
    anyRebuild = anyRebuild || rebuilt;
    return static_cast<int>(source.size());
  };
  for (std::size_t c = 0; c < numCorners; ++c) {
    if (stoppedAt(c)) return false;
    int& id = ids[c];
    if (keepsNormal(c)) {
      int& mapped = oldToNew[Index(id)];
      if (mapped == 0) mapped = open(kSpecifiedNormal, id, explicit_[Index(id)], !explicit_[Index(id)]);
      id = mapped - 1;
      continue;
    }
    specified[c] = 0;
    const int f = cornerFace[c];
    const int lead = leader[c] - 1;
    if (lead < 0) {  // flat: no smoothing bits, or no area
      int& slot = faceKey[Index(f)];
      if (slot == 0) slot = open(kFaceNormal, f, 0, 0);
      id = slot - 1;
    } else {
      id = Index(lead) == c ? open(kSmoothNormal, lead, 0, 0) - 1 : ids[Index(lead)];
    }
  }

  if (stopped()) return false;
  std::vector<Point3> normals;
  if (!ResizeStoppable(normals, source.size(), stop)) return cut();
  auto vectors = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      switch (source[i]) {
        case kSpecifiedNormal:
          normals[i] = normals_[Index(from[i])];
          break;
        case kFaceNormal:
          normals[i] = faceNormals[Index(from[i])];
          break;
        case kSmoothNormal:
          normals[i] = smoothNormal(from[i]);
          break;
      }
    }
  };
  if (!ParallelFor(normals.size(), kVertsPerThread, vectors, stop)) return cut();
  if (stopped()) return false;

  // Specified normals that are not explicit follow the faces that use them.
  if (anyRebuild) {
    std::vector<Point3> sums;
    if (!ResizeStoppable(sums, normals.size(), stop)) return cut();
    for (std::size_t c = 0; c < numCorners; ++c) {
      if (stoppedAt(c)) return false;
      if (rebuild[Index(ids[c])]) sums[Index(ids[c])] += faceNormals[Index(cornerFace[c])] * angles[c];
    }
    for (std::size_t i = 0; i < normals.size(); ++i) {
      if (rebuild[i]) normals[i] = Normalize(sums[i]);
    }
  }
  faceStart_.swap(start);
  ids_.swap(ids);
  specified_.swap(specified);
  normals_.swap(normals);
  explicit_.swap(isExplicit);
  SetFlag(MESH_NORMAL_NORMALS_BUILT | MESH_NORMAL_NORMALS_COMPUTED);
  return true;
}

void NormalSpec::CornerSegments(const NormalSourceMesh& mesh, float length, std::vector<Point3>& ends) const {
  ends.clear();
  const int numFaces = std::min(GetNumFaces(), static_cast<int>(mesh.faceStart.size()) - 1);
  for (int f = 0; f < numFaces; ++f) {
    const int start = mesh.faceStart[Index(f)];
    const int degree = std::min(GetFaceDegree(f), mesh.faceStart[Index(f) + 1] - start);
    for (int k = 0; k < degree; ++k) {
      const int id = GetNormalID(f, k);
      const int v = mesh.corners[Index(start + k)];
      if (id < 0 || v < 0 || Index(v) >= mesh.verts.size()) continue;
      const Point3 p = mesh.verts[Index(v)];
      ends.push_back(p);
      ends.push_back(p + GetNormal(id) * length);
    }
  }
}

namespace {

void DrawSegments(GraphicsWindow* gw, const std::vector<Point3>& ends) {
  if (!gw) return;
  for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
    Point3 seg[2] = {ends[i], ends[i + 1]};
    gw->segment(seg, 1);
  }
}

Box3 SegmentsBox(const std::vector<Point3>& ends, const Matrix3* tm) {
  Box3 box;
  for (const Point3& p : ends) box += tm ? tm->PointTransform(p) : p;
  return box;
}

}  // namespace

// ---- triangle meshes ----

void MeshNormalSpec::SetNumFaces(int n) { SetFaceDegrees(std::vector<int>(Index(n < 0 ? 0 : n), 3)); }

bool MeshNormalSpec::CheckNormals() {
  return CheckNormals({});
}

bool MeshNormalSpec::CheckNormals(const std::function<bool()>& stop) {
  if (!parent_) return false;
  NormalSourceMesh source;
  if (!parent_->NormalSource(source, stop)) {
    ClearFlag(MESH_NORMAL_NORMALS_BUILT | MESH_NORMAL_NORMALS_COMPUTED);
    return false;
  }
  return Build(source, stop);
}

void MeshNormalSpec::Display(GraphicsWindow* gw, float length) const {
  if (!parent_) return;
  std::vector<Point3> ends;
  CornerSegments(parent_->NormalSource(), length, ends);
  DrawSegments(gw, ends);
}

Box3 MeshNormalSpec::GetBoundingBox(float length, const Matrix3* tm) const {
  if (!parent_) return Box3();
  std::vector<Point3> ends;
  CornerSegments(parent_->NormalSource(), length, ends);
  return SegmentsBox(ends, tm);
}

// ---- polygon meshes ----

void MNNormalSpec::SetNumFaces(int n) {
  std::vector<int> degrees(Index(n < 0 ? 0 : n), 0);
  for (int f = 0; f < std::min(n, GetNumFaces()); ++f) degrees[Index(f)] = GetFaceDegree(f);
  SetFaceDegrees(degrees);
}

void MNNormalSpec::SetFaceDegree(int f, int degree) {
  if (f < 0 || f >= GetNumFaces()) return;
  std::vector<int> degrees(Index(GetNumFaces()));
  for (int g = 0; g < GetNumFaces(); ++g) degrees[Index(g)] = GetFaceDegree(g);
  // A changed degree resets the face; the same degree given again resets it too.
  degrees[Index(f)] = -1;
  SetFaceDegrees(degrees);
  degrees[Index(f)] = degree;
  SetFaceDegrees(degrees);
}

bool MNNormalSpec::CheckNormals() {
  if (!parent_) return false;
  Build(parent_->NormalSource());
  return true;
}

void MNNormalSpec::Display(GraphicsWindow* gw, float length) const {
  if (!parent_) return;
  std::vector<Point3> ends;
  CornerSegments(parent_->NormalSource(), length, ends);
  DrawSegments(gw, ends);
}

Box3 MNNormalSpec::GetBoundingBox(float length, const Matrix3* tm) const {
  if (!parent_) return Box3();
  std::vector<Point3> ends;
  CornerSegments(parent_->NormalSource(), length, ends);
  return SegmentsBox(ends, tm);
}
