#include "host/sdk/Mesh.h"

#include <cmath>
#include <cstdio>

namespace {

std::size_t Count(int n) {
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

}  // namespace

// ---- Face ----

void Face::setEdgeVisFlags(int a, int b, int c) {
  flags = (flags & ~kEdgeAll) | (a ? kEdgeA : 0u) | (b ? kEdgeB : 0u) | (c ? kEdgeC : 0u);
}

void Face::setEdgeVis(int k, bool visible) {
  if (k < 0 || k > 2) return;
  const DWORD bit = 1u << k;
  flags = visible ? (flags | bit) : (flags & ~bit);
}

int Face::GetEdgeIndex(DWORD va, DWORD vb) const {
  for (int k = 0; k < 3; ++k) {
    const DWORD a = v[k];
    const DWORD b = v[(k + 1) % 3];
    if ((a == va && b == vb) || (a == vb && b == va)) return k;
  }
  return -1;
}

// ---- Mesh: vertices and faces ----

void Mesh::setNumVerts(int n) {
  verts_.resize(Count(n));
}

void Mesh::setNumFaces(int n) {
  faces_.resize(Count(n));
  for (MapChannel& channel : maps_) {
    if (channel.on) channel.faces.resize(faces_.size());
  }
  if (specified_) specNormals_.resize(faces_.size() * 3);
}

// ---- map channels ----

const Mesh::MapChannel* Mesh::Channel(int mp) const {
  if (mp < 0 || mp >= kNumMapChannels) return nullptr;
  const MapChannel& channel = maps_[static_cast<std::size_t>(mp)];
  return channel.on ? &channel : nullptr;
}

Mesh::MapChannel* Mesh::Channel(int mp) {
  return const_cast<MapChannel*>(static_cast<const Mesh*>(this)->Channel(mp));
}

void Mesh::setMapSupport(int mp, bool on) {
  if (mp < 0 || mp >= kNumMapChannels) return;
  MapChannel& channel = maps_[static_cast<std::size_t>(mp)];
  if (on) {
    channel.on = true;
    channel.faces.resize(faces_.size());
  } else {
    channel = MapChannel();
  }
}

int Mesh::getNumMapVerts(int mp) const {
  const MapChannel* channel = Channel(mp);
  return channel ? static_cast<int>(channel->verts.size()) : 0;
}

void Mesh::setNumMapVerts(int mp, int n) {
  if (MapChannel* channel = Channel(mp)) channel->verts.resize(Count(n));
}

Point3 Mesh::getMapVert(int mp, int i) const {
  const MapChannel* channel = Channel(mp);
  if (!channel || i < 0 || i >= static_cast<int>(channel->verts.size())) return Point3();
  return channel->verts[static_cast<std::size_t>(i)];
}

void Mesh::setMapVert(int mp, int i, const Point3& p) {
  MapChannel* channel = Channel(mp);
  if (channel && i >= 0 && i < static_cast<int>(channel->verts.size())) channel->verts[static_cast<std::size_t>(i)] = p;
}

TVFace Mesh::getMapFace(int mp, int f) const {
  const MapChannel* channel = Channel(mp);
  if (!channel || f < 0 || f >= static_cast<int>(channel->faces.size())) return TVFace();
  return channel->faces[static_cast<std::size_t>(f)];
}

void Mesh::setMapFace(int mp, int f, const TVFace& tf) {
  MapChannel* channel = Channel(mp);
  if (channel && f >= 0 && f < static_cast<int>(channel->faces.size()))
    channel->faces[static_cast<std::size_t>(f)] = tf;
}

// ---- specified normals ----

void Mesh::setSpecifiedNormals(bool on) {
  specified_ = on;
  specNormals_.assign(on ? faces_.size() * 3 : 0, Point3());
}

void Mesh::setSpecifiedNormal(int f, int corner, const Point3& n) {
  if (!specified_ || f < 0 || f >= getNumFaces() || corner < 0 || corner > 2) return;
  specNormals_[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(corner)] = Normalize(n);
}

Point3 Mesh::getSpecifiedNormal(int f, int corner) const {
  if (!specified_ || f < 0 || f >= getNumFaces() || corner < 0 || corner > 2) return Point3();
  return specNormals_[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(corner)];
}

// ---- derived geometry ----

Box3 Mesh::getBoundingBox() const {
  Box3 box;
  for (const Point3& p : verts_) box += p;
  return box;
}

bool Mesh::FaceIndicesValid(const Face& face) const {
  const std::size_t n = verts_.size();
  return face.v[0] < n && face.v[1] < n && face.v[2] < n;
}

Point3 Mesh::getFaceNormal(int f) const {
  if (f < 0 || f >= getNumFaces()) return Point3();
  const Face& face = faces_[static_cast<std::size_t>(f)];
  if (!FaceIndicesValid(face)) return Point3();
  const Point3& a = verts_[face.v[0]];
  return Normalize(CrossProd(verts_[face.v[1]] - a, verts_[face.v[2]] - a));
}

void Mesh::computeCornerNormals(std::vector<Point3>& normals) const {
  const std::size_t numFaces = faces_.size();
  const std::size_t numVerts = verts_.size();
  normals.assign(numFaces * 3, Point3());

  // Face normals, and each corner's angle: its weight in the vertex averages.
  std::vector<Point3> faceNormals(numFaces);
  std::vector<float> angles(numFaces * 3, 0.0f);
  for (std::size_t f = 0; f < numFaces; ++f) {
    const Face& face = faces_[f];
    faceNormals[f] = getFaceNormal(static_cast<int>(f));
    if (faceNormals[f] == Point3()) continue;
    for (int k = 0; k < 3; ++k) {
      const Point3& p = verts_[face.v[k]];
      const Point3 toNext = verts_[face.v[(k + 1) % 3]] - p;
      const Point3 toPrev = verts_[face.v[(k + 2) % 3]] - p;
      angles[f * 3 + static_cast<std::size_t>(k)] =
          std::atan2(Length(CrossProd(toNext, toPrev)), DotProd(toNext, toPrev));
    }
  }

  // Faces around each vertex (compressed rows: the corners of vertex v are corners[first[v] .. first[v + 1])).
  // Degenerate faces have no normal to give and are left out.
  std::vector<std::size_t> first(numVerts + 1, 0);
  for (std::size_t f = 0; f < numFaces; ++f) {
    if (faceNormals[f] == Point3()) continue;
    for (int k = 0; k < 3; ++k) ++first[faces_[f].v[k] + 1];
  }
  for (std::size_t v = 0; v < numVerts; ++v) first[v + 1] += first[v];
  std::vector<std::size_t> corners(first[numVerts]);
  std::vector<std::size_t> fill(first.begin(), first.end() - 1);
  for (std::size_t f = 0; f < numFaces; ++f) {
    if (faceNormals[f] == Point3()) continue;
    for (int k = 0; k < 3; ++k) corners[fill[faces_[f].v[k]]++] = f * 3 + static_cast<std::size_t>(k);
  }

  for (std::size_t f = 0; f < numFaces; ++f) {
    const Face& face = faces_[f];
    for (int k = 0; k < 3; ++k) {
      const std::size_t corner = f * 3 + static_cast<std::size_t>(k);
      if (specified_ && specNormals_[corner] != Point3()) {
        normals[corner] = specNormals_[corner];
        continue;
      }
      if (faceNormals[f] == Point3()) continue;
      if (face.smGroup == 0) {
        normals[corner] = faceNormals[f];
        continue;
      }
      Point3 sum;
      const DWORD v = face.v[k];
      for (std::size_t i = first[v]; i < first[v + 1]; ++i) {
        const std::size_t g = corners[i] / 3;
        if (faces_[g].smGroup & face.smGroup) sum += faceNormals[g] * angles[corners[i]];
      }
      const Point3 n = Normalize(sum);
      normals[corner] = n == Point3() ? faceNormals[f] : n;
    }
  }
}

bool Mesh::Validate(std::string* why) const {
  char text[160];
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    if (!FaceIndicesValid(faces_[f])) {
      std::snprintf(text, sizeof text, "face %zu uses a vertex beyond the mesh's %zu vertices", f, verts_.size());
      if (why) *why = text;
      return false;
    }
  }
  for (int mp = 0; mp < kNumMapChannels; ++mp) {
    const MapChannel* channel = Channel(mp);
    if (!channel) continue;
    for (std::size_t f = 0; f < channel->faces.size(); ++f) {
      const TVFace& tf = channel->faces[f];
      const std::size_t n = channel->verts.size();
      if (tf.t[0] >= n || tf.t[1] >= n || tf.t[2] >= n) {
        std::snprintf(text, sizeof text, "map channel %d: face %zu uses a map vertex beyond its %zu vertices", mp, f,
                      n);
        if (why) *why = text;
        return false;
      }
    }
  }
  if (why) why->clear();
  return true;
}
