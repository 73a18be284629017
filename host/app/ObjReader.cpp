#include "host/app/ObjReader.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/sdk/FileKind.h"

namespace {

struct Corner {
  int v = -1;
  int t = -1;  // -1: none
  int n = -1;
};

struct Polygon {
  std::size_t first = 0;  // into the corner list
  std::size_t count = 0;
  DWORD smGroup = 0;
  MtlID mtl = 0;
  int line = 0;
};

struct ObjError {
  int line;
  std::string why;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void SkipSpace(const char*& p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
}

std::string_view Token(const char*& p, const char* end) {
  SkipSpace(p, end);
  const char* start = p;
  while (p < end && !IsSpace(*p)) ++p;
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

// A finite number that ends at a space or the line's end; false when the line has no more numbers or the next
// token is not one.
bool Number(const char*& p, const char* end, float& out, bool& present) {
  SkipSpace(p, end);
  present = p < end;
  if (!present) return false;
  const char* start = p + (*p == '+' ? 1 : 0);
  const auto [stop, ec] = std::from_chars(start, end, out);
  if (ec != std::errc() || (stop < end && !IsSpace(*stop)) || !std::isfinite(out)) return false;
  p = stop;
  return true;
}

class Parser {
 public:
  explicit Parser(const ObjReadOptions& options) : options_(options) {}

  void Parse(std::istream& in);

  std::vector<Point3> verts, uvs, normals;
  std::vector<Corner> corners;
  std::vector<Polygon> polygons;
  bool statesShading = false;  // the file has normals on its faces or smoothing-group lines

 private:
  [[noreturn]] void Fail(const std::string& why) const { throw ObjError{line_, why}; }
  void Triple(const char* p, const char* end, std::vector<Point3>& out, int needed, const char* what);
  void Face(const char* p, const char* end);
  int Index(std::string_view text, std::size_t count, const char* what) const;
  void MaterialLibraries(const char* p, const char* end);

  const ObjReadOptions& options_;
  int line_ = 0;
  DWORD smGroup_ = 0;
  MtlID mtl_ = 0;
  std::map<std::string, int> materialIds_;
  std::vector<tinyobj::material_t> materials_;
  std::set<std::string> librariesRead_;
};

void Parser::Parse(std::istream& in) {
  constexpr std::uint64_t kProgressStep = 1u << 20;
  std::uint64_t bytes = 0, reported = 0;
  std::string text;
  while (std::getline(in, text)) {
    ++line_;
    bytes += text.size() + 1;
    if (options_.progress && bytes - reported >= kProgressStep) {
      options_.progress(bytes);
      reported = bytes;
    }
    const char* p = text.data();
    const char* end = p + text.size();
    const std::string_view key = Token(p, end);
    if (key.empty() || key[0] == '#') continue;
    if (key == "v") {
      Triple(p, end, verts, 3, "a vertex needs three coordinates");
    } else if (key == "vt") {
      Triple(p, end, uvs, 1, "a texture coordinate needs one or two numbers");
    } else if (key == "vn") {
      Triple(p, end, normals, 3, "a normal needs three numbers");
    } else if (key == "f" || key == "fo") {
      Face(p, end);
    } else if (key == "s") {
      statesShading = true;
      const std::string_view group = Token(p, end);
      unsigned long n = 0;
      const auto [stop, ec] = std::from_chars(group.data(), group.data() + group.size(), n);
      // "off", or anything that is no group number, leaves the faces flat.
      const bool isNumber = ec == std::errc() && stop == group.data() + group.size();
      smGroup_ = isNumber && n > 0 ? DWORD{1} << ((n - 1) % 32) : 0;
    } else if (key == "usemtl") {
      SkipSpace(p, end);
      std::string name(p, static_cast<std::size_t>(end - p));
      while (!name.empty() && IsSpace(name.back())) name.pop_back();
      const auto it = materialIds_.find(name);
      mtl_ = it == materialIds_.end() ? 0 : static_cast<MtlID>(std::clamp(it->second, 0, 65535));
    } else if (key == "mtllib") {
      MaterialLibraries(p, end);
    }
  }
  if (in.bad()) Fail("the file cannot be read to its end");
  if (options_.progress) options_.progress(bytes);
}

void Parser::Triple(const char* p, const char* end, std::vector<Point3>& out, int needed, const char* what) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 3; ++k) {
    bool present = false;
    if (Number(p, end, v[k], present)) continue;
    if (present) Fail("\"" + std::string(Token(p, end)) + "\" is not a finite number");
    if (k < needed) Fail(what);
    break;
  }
  if (out.size() >= static_cast<std::size_t>(INT_MAX)) Fail("the file holds too many values");
  out.emplace_back(v[0], v[1], v[2]);
}

// A 1-based index, or a negative one counted back from the last of `count` values read so far. Positive indices
// may point past what is read yet; they are checked once the file is read.
int Parser::Index(std::string_view text, std::size_t count, const char* what) const {
  long long i = 0;
  const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
  if (ec != std::errc() || stop != text.data() + text.size()) Fail("\"" + std::string(text) + "\" is not an index");
  if (i > 0 && i <= INT_MAX) return static_cast<int>(i - 1);
  if (i < 0 && static_cast<unsigned long long>(-i) <= count) return static_cast<int>(static_cast<long long>(count) + i);
  Fail(std::string("a face refers to a missing ") + what);
}

void Parser::Face(const char* p, const char* end) {
  Polygon poly;
  poly.first = corners.size();
  poly.smGroup = smGroup_;
  poly.mtl = mtl_;
  poly.line = line_;
  for (;;) {
    const std::string_view token = Token(p, end);
    if (token.empty()) break;
    Corner c;
    const std::size_t slash1 = token.find('/');
    c.v = Index(token.substr(0, slash1), verts.size(), "vertex");
    if (slash1 != std::string_view::npos) {
      const std::string_view rest = token.substr(slash1 + 1);
      const std::size_t slash2 = rest.find('/');
      const std::string_view t = rest.substr(0, slash2);
      if (!t.empty()) c.t = Index(t, uvs.size(), "texture coordinate");
      if (slash2 != std::string_view::npos) {
        c.n = Index(rest.substr(slash2 + 1), normals.size(), "normal");
        statesShading = true;
      }
    }
    corners.push_back(c);
  }
  poly.count = corners.size() - poly.first;
  if (poly.count < 3) {
    corners.resize(poly.first);  // a point or a line, not a surface
    return;
  }
  polygons.push_back(poly);
}

void Parser::MaterialLibraries(const char* p, const char* end) {
  if (options_.mtlDir.empty()) return;
  for (;;) {
    const std::string name(Token(p, end));
    if (name.empty()) break;
    if (!librariesRead_.insert(name).second) continue;
    // A library that cannot be read leaves its materials' faces at id 0, as a missing one always has.
    const std::string path = (std::filesystem::path(options_.mtlDir) / name).string();
    if (!WhyNotAFile(path).empty()) continue;
    std::ifstream file(path, std::ios::binary);
    std::string warn, err;
    tinyobj::LoadMtl(&materialIds_, &materials_, &file, &warn, &err);
  }
}

// ---- triangulation ----

using Tri = std::array<std::size_t, 3>;  // positions in the polygon

double Cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Ear clipping in the plane the polygon faces. Only reflex corners can lie inside an ear, so a convex polygon
// clips in linear time.
class EarClipper {
 public:
  EarClipper(const std::vector<Point3>& verts, const Corner* corners, std::size_t n) : n_(n) {
    // Newell's normal picks the plane; the axis it leans along most is dropped.
    double normal[3] = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
      const Point3& a = verts[static_cast<std::size_t>(corners[i].v)];
      const Point3& b = verts[static_cast<std::size_t>(corners[(i + 1) % n].v)];
      normal[0] += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
      normal[1] += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
      normal[2] += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
    }
    int axis = 2;
    if (std::fabs(normal[0]) > std::fabs(normal[axis])) axis = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[axis])) axis = 1;
    flat_ = normal[axis] == 0.0;
    sign_ = normal[axis] < 0.0 ? -1.0 : 1.0;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    x_.resize(n);
    y_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Point3& p = verts[static_cast<std::size_t>(corners[i].v)];
      x_[i] = p[u];
      y_[i] = p[v];
    }
  }

  void Run(std::vector<Tri>& out) {
    if (flat_) return Fan(0, n_, out);
    prev_.resize(n_);
    next_.resize(n_);
    reflex_.assign(n_, 0);
    removed_.assign(n_, 0);
    for (std::size_t i = 0; i < n_; ++i) {
      prev_[i] = (i + n_ - 1) % n_;
      next_[i] = (i + 1) % n_;
    }
    std::vector<std::size_t> reflexList;
    for (std::size_t i = 0; i < n_; ++i) {
      reflex_[i] = Turn(i) < 0.0;
      if (reflex_[i]) reflexList.push_back(i);
    }
    long long budget = 1000000 + 16 * static_cast<long long>(n_);
    std::size_t remaining = n_, anchor = 0;
    std::vector<std::size_t> queue;
    bool clipped = true;
    while (remaining > 3 && clipped) {
      // Each round offers every corner left; a corner blocked by a reflex one gets another chance next round.
      clipped = false;
      budget -= static_cast<long long>(remaining);
      queue.clear();
      for (std::size_t i = anchor, k = 0; k < remaining; i = next_[i], ++k) queue.push_back(i);
      for (std::size_t head = 0; head < queue.size() && remaining > 3; ++head) {
        const std::size_t i = queue[head];
        if (--budget < 0) return Rest(anchor, remaining, out);
        if (removed_[i] || !(Turn(i) > 0.0)) continue;
        const std::size_t a = prev_[i], c = next_[i];
        bool ear = true;
        for (std::size_t r : reflexList) {
          if (!reflex_[r] || removed_[r] || r == a || r == c) continue;
          if (--budget < 0) return Rest(anchor, remaining, out);
          if (Inside(r, a, i, c)) {
            ear = false;
            break;
          }
        }
        if (!ear) continue;
        out.push_back({a, i, c});
        removed_[i] = 1;
        next_[a] = c;
        prev_[c] = a;
        --remaining;
        anchor = a;
        clipped = true;
        for (std::size_t k : {a, c}) {
          const bool wasReflex = reflex_[k];
          reflex_[k] = Turn(k) < 0.0;
          if (reflex_[k] && !wasReflex) reflexList.push_back(k);
          queue.push_back(k);
        }
      }
    }
    Rest(anchor, remaining, out);
  }

 private:
  // Positive where the polygon turns the way it winds at corner i (convex), negative at a reflex corner.
  double Turn(std::size_t i) const {
    const std::size_t a = prev_[i], c = next_[i];
    return sign_ * Cross2(x_[i] - x_[a], y_[i] - y_[a], x_[c] - x_[i], y_[c] - y_[i]);
  }
  bool Inside(std::size_t p, std::size_t a, std::size_t b, std::size_t c) const {
    auto same = [&](std::size_t q) { return x_[p] == x_[q] && y_[p] == y_[q]; };
    if (same(a) || same(b) || same(c)) return false;  // a corner used twice (a bridge to a hole) blocks nothing
    auto side = [&](std::size_t s, std::size_t e) {
      return sign_ * Cross2(x_[e] - x_[s], y_[e] - y_[s], x_[p] - x_[s], y_[p] - y_[s]) >= 0.0;
    };
    return side(a, b) && side(b, c) && side(c, a);
  }
  // What clipping left (a polygon that is not simple, or a budget spent) as a fan.
  void Rest(std::size_t anchor, std::size_t remaining, std::vector<Tri>& out) const {
    std::size_t b = next_[anchor];
    for (std::size_t k = 2; k < remaining; ++k, b = next_[b]) out.push_back({anchor, b, next_[b]});
  }
  void Fan(std::size_t first, std::size_t n, std::vector<Tri>& out) const {
    for (std::size_t k = 1; k + 1 < n; ++k) out.push_back({first, first + k, first + k + 1});
  }

  std::size_t n_;
  bool flat_ = false;
  double sign_ = 1.0;
  std::vector<double> x_, y_;
  std::vector<std::size_t> prev_, next_;
  std::vector<char> reflex_, removed_;
};

void Triangulate(const std::vector<Point3>& verts, const Corner* c, std::size_t n, std::vector<Tri>& out) {
  if (n == 3) {
    out.push_back({0, 1, 2});
  } else if (n == 4) {
    // Along the shorter diagonal.
    const auto p = [&](std::size_t i) { return verts[static_cast<std::size_t>(c[i].v)]; };
    if (LengthSquared(p(2) - p(0)) < LengthSquared(p(3) - p(1))) {
      out.push_back({0, 1, 2});
      out.push_back({0, 2, 3});
    } else {
      out.push_back({0, 1, 3});
      out.push_back({1, 2, 3});
    }
  } else {
    EarClipper(verts, c, n).Run(out);
  }
}

// ---- smoothing by angle ----

std::size_t Root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// What lies across each edge of each face: the other face of an edge that exactly two faces share, and whether
// the two faces are shaded as one surface there (their normals differ by less than the smoothing angle; an edge to
// a face without a normal counts as smooth, so that a sliver makes no crease).
struct EdgeNeighbours {
  static constexpr int kNone = -1;
  std::vector<int> face;              // per face corner k, for edge (k, k + 1); kNone: open, or three faces or more
  std::vector<unsigned char> smooth;  // likewise
};

EdgeNeighbours FindEdgeNeighbours(const Mesh& mesh, const std::vector<Point3>& faceNormals, float minDot) {
  const std::size_t numFaces = faceNormals.size();
  const auto faces = mesh.faces();
  struct EdgeUse {
    int first;
    int second;
    int uses;
  };
  std::unordered_map<std::uint64_t, EdgeUse> uses;
  uses.reserve(numFaces * 3);
  auto key = [](DWORD a, DWORD b) { return (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b); };
  for (std::size_t f = 0; f < numFaces; ++f) {
    for (int k = 0; k < 3; ++k) {
      auto [it, added] = uses.try_emplace(key(faces[f].v[k], faces[f].v[(k + 1) % 3]),
                                          EdgeUse{static_cast<int>(f), EdgeNeighbours::kNone, 0});
      if (++it->second.uses == 2) it->second.second = static_cast<int>(f);
    }
  }
  EdgeNeighbours out;
  out.face.assign(numFaces * 3, EdgeNeighbours::kNone);
  out.smooth.assign(numFaces * 3, 0);
  for (std::size_t f = 0; f < numFaces; ++f) {
    for (int k = 0; k < 3; ++k) {
      const EdgeUse& use = uses.at(key(faces[f].v[k], faces[f].v[(k + 1) % 3]));
      const int g = use.first == static_cast<int>(f) ? use.second : use.first;
      if (use.uses != 2 || g == static_cast<int>(f) || g == EdgeNeighbours::kNone) continue;
      const std::size_t slot = f * 3 + static_cast<std::size_t>(k);
      out.face[slot] = g;
      const Point3& a = faceNormals[f];
      const Point3& b = faceNormals[static_cast<std::size_t>(g)];
      out.smooth[slot] = a == Point3() || b == Point3() || DotProd(a, b) >= minDot ? 1 : 0;
    }
  }
  return out;
}

DWORD LowestBit(DWORD bits) {
  return bits & (~bits + 1);
}

// Smoothing groups as a host's auto-smooth gives them. Faces are visited breadth first across smooth edges, so
// that most faces have a smooth neighbour with groups already; a face takes, for each such neighbour it does not
// yet share a group with, the lowest of that neighbour's groups that none of its crease neighbours with groups
// has. Where every group of the neighbour is taken so, one free group is added to both; a face left without any
// group takes the lowest free one. Every crease neighbour that gets its groups later avoids this face's, so
// creases never share a group and every face has one, and the masks stay small (a face usually holds one
// group, two or three where a crease ends inside a smooth surface), which keeps groups free: a face's crease
// neighbours are at most three. Only where they hold all 32 groups between them is an edge left unresolved: a
// smooth edge then gets no shared group (it shows as a crease), or a face keeps no group. Linear in the faces.
int AssignSmoothingGroupsByAngle(Mesh& mesh, const std::vector<int>& across, const std::vector<unsigned char>& smooth) {
  const std::size_t numFaces = static_cast<std::size_t>(mesh.getNumFaces());
  std::vector<DWORD> mask(numFaces, 0);
  std::vector<unsigned char> state(numFaces, 0);  // 0 new, 1 queued, 2 has its groups
  auto creaseGroups = [&](std::size_t f) {
    DWORD taken = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const int g = across[f * 3 + k];
      if (g >= 0 && !smooth[f * 3 + k] && state[static_cast<std::size_t>(g)] == 2)
        taken |= mask[static_cast<std::size_t>(g)];
    }
    return taken;
  };
  int unresolved = 0;
  std::vector<std::size_t> queue;
  queue.reserve(numFaces);
  for (std::size_t seed = 0; seed < numFaces; ++seed) {
    if (state[seed] != 0) continue;
    queue.clear();
    queue.push_back(seed);
    state[seed] = 1;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t f = queue[head];
      const DWORD taken = creaseGroups(f);
      DWORD m = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        const int gi = across[f * 3 + k];
        if (gi < 0 || !smooth[f * 3 + k]) continue;
        const std::size_t g = static_cast<std::size_t>(gi);
        if (state[g] == 0) {
          state[g] = 1;
          queue.push_back(g);
        }
        if (state[g] != 2 || (m & mask[g])) continue;
        if (const DWORD allowed = mask[g] & ~taken) {
          m |= LowestBit(allowed);
        } else if (const DWORD free = ~(taken | creaseGroups(g))) {
          m |= LowestBit(free);
          mask[g] |= LowestBit(free);
        } else {
          ++unresolved;
        }
      }
      if (m == 0) {
        if (const DWORD free = ~taken)
          m = LowestBit(free);
        else
          ++unresolved;
      }
      mask[f] = m;
      state[f] = 2;
    }
  }
  const auto faces = mesh.faces();
  for (std::size_t f = 0; f < numFaces; ++f) faces[f].smGroup = mask[f];
  return unresolved;
}

// Corner normals of mesh for a smoothing angle: corners of one vertex join across every edge that exactly two
// faces share and whose faces' normals differ by less than the angle; each group of joined corners gets its
// faces' angle-weighted average. The faces get smoothing groups to match (AssignSmoothingGroupsByAngle), so
// that the creases are smoothing-group edges.
void SmoothByAngle(Mesh& mesh, float angle) {
  const std::size_t numFaces = static_cast<std::size_t>(mesh.getNumFaces());
  const auto faces = mesh.faces();
  const auto verts = mesh.verts();
  std::vector<Point3> faceNormals(numFaces);
  std::vector<float> weights(numFaces * 3, 0.0f);
  auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  for (std::size_t f = 0; f < numFaces; ++f) {
    faceNormals[f] = mesh.getFaceNormal(static_cast<int>(f));
    if (!finite(faceNormals[f])) faceNormals[f] = Point3();
    if (faceNormals[f] == Point3()) continue;
    for (int k = 0; k < 3; ++k) {
      const Point3& p = verts[faces[f].v[k]];
      const Point3 toNext = verts[faces[f].v[(k + 1) % 3]] - p;
      const Point3 toPrev = verts[faces[f].v[(k + 2) % 3]] - p;
      // Coordinates near the float limit overflow these products: such a corner weighs nothing.
      const float angle = std::atan2(Length(CrossProd(toNext, toPrev)), DotProd(toNext, toPrev));
      weights[f * 3 + static_cast<std::size_t>(k)] = std::isfinite(angle) ? angle : 0.0f;
    }
  }
  const EdgeNeighbours across = FindEdgeNeighbours(mesh, faceNormals, std::cos(angle));
  std::vector<std::size_t> parent(numFaces * 3);
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto cornerOf = [&](std::size_t f, DWORD v) {
    for (std::size_t k = 0; k < 3; ++k)
      if (faces[f].v[k] == v) return f * 3 + k;
    return f * 3;
  };
  for (std::size_t f = 0; f < numFaces; ++f) {
    if (faceNormals[f] == Point3()) continue;
    for (int k = 0; k < 3; ++k) {
      const std::size_t slot = f * 3 + static_cast<std::size_t>(k);
      const int gi = across.face[slot];
      // Each shared edge is joined once, from its later face; an edge of three or more faces stays sharp.
      if (gi < 0 || static_cast<std::size_t>(gi) > f || !across.smooth[slot]) continue;
      const std::size_t g = static_cast<std::size_t>(gi);
      if (faceNormals[g] == Point3()) continue;
      for (DWORD v : {faces[f].v[k], faces[f].v[(k + 1) % 3]}) {
        const std::size_t r1 = Root(parent, cornerOf(f, v)), r2 = Root(parent, cornerOf(g, v));
        if (r1 != r2) parent[r1] = r2;
      }
    }
  }
  std::vector<Point3> sums(numFaces * 3);
  for (std::size_t i = 0; i < sums.size(); ++i) sums[Root(parent, i)] += faceNormals[i / 3] * weights[i];
  mesh.setSpecifiedNormals(true);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const Point3 n = Normalize(sums[Root(parent, i)]);
    mesh.setSpecifiedNormal(static_cast<int>(i / 3), static_cast<int>(i % 3),
                            n == Point3() || !finite(n) ? faceNormals[i / 3] : n);
  }
  (void)AssignSmoothingGroupsByAngle(mesh, across.face, across.smooth);
}

void Build(const Parser& obj, float smoothingAngle, Mesh& m) {
  const std::size_t numVerts = obj.verts.size();
  bool hasUVs = false, hasNormals = false;
  for (const Polygon& poly : obj.polygons) {
    for (std::size_t i = poly.first; i < poly.first + poly.count; ++i) {
      const Corner& c = obj.corners[i];
      auto missing = [&](const char* what) { throw ObjError{poly.line, std::string("a face refers to a missing ") + what}; };
      if (static_cast<std::size_t>(c.v) >= numVerts) missing("vertex");
      if (c.t >= 0 && static_cast<std::size_t>(c.t) >= obj.uvs.size()) missing("texture coordinate");
      if (c.n >= 0 && static_cast<std::size_t>(c.n) >= obj.normals.size()) missing("normal");
      hasUVs = hasUVs || c.t >= 0;
      hasNormals = hasNormals || c.n >= 0;
    }
  }
  std::vector<Tri> tris;
  std::vector<std::size_t> triPolygon;
  for (std::size_t p = 0; p < obj.polygons.size(); ++p) {
    const Polygon& poly = obj.polygons[p];
    Triangulate(obj.verts, &obj.corners[poly.first], poly.count, tris);
    triPolygon.resize(tris.size(), p);
    if (tris.size() > static_cast<std::size_t>(INT_MAX / 4)) throw ObjError{poly.line, "the file holds too many faces"};
  }
  if (tris.empty()) throw ObjError{0, "the file holds no faces"};

  m.setNumVerts(static_cast<int>(numVerts));
  for (std::size_t i = 0; i < numVerts; ++i) m.setVert(static_cast<int>(i), obj.verts[i]);
  m.setNumFaces(static_cast<int>(tris.size()));
  if (hasUVs) {
    m.setMapSupport(1);
    m.setNumMapVerts(1, static_cast<int>(obj.uvs.size()));
    for (std::size_t i = 0; i < obj.uvs.size(); ++i) m.setMapVert(1, static_cast<int>(i), obj.uvs[i]);
  }
  if (hasNormals) m.setSpecifiedNormals(true);
  for (std::size_t f = 0; f < tris.size(); ++f) {
    const Polygon& poly = obj.polygons[triPolygon[f]];
    ::Face face;
    TVFace tface;
    for (int k = 0; k < 3; ++k) {
      const Corner& c = obj.corners[poly.first + tris[f][static_cast<std::size_t>(k)]];
      face.v[k] = static_cast<DWORD>(c.v);
      tface.t[k] = static_cast<DWORD>(c.t < 0 ? 0 : c.t);
      if (c.n >= 0) m.setSpecifiedNormal(static_cast<int>(f), k, obj.normals[static_cast<std::size_t>(c.n)]);
    }
    face.smGroup = poly.smGroup;
    face.matID = poly.mtl;
    m.setFace(static_cast<int>(f), face);
    if (hasUVs) m.setMapFace(1, static_cast<int>(f), tface);
  }
  if (!obj.statesShading && smoothingAngle > 0.0f) SmoothByAngle(m, smoothingAngle);
}

}  // namespace

bool ReadObj(std::istream& in, const ObjReadOptions& options, Mesh& mesh, std::string* error) {
  try {
    Parser obj(options);
    obj.Parse(in);
    if (options.building) options.building();
    Mesh m;
    Build(obj, options.smoothingAngle, m);
    mesh = std::move(m);
    return true;
  } catch (const ObjError& e) {
    if (error) *error = (e.line > 0 ? "line " + std::to_string(e.line) + ": " : std::string()) + e.why;
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
  } catch (const std::length_error&) {
    if (error) *error = "out of memory";
  }
  return false;
}
