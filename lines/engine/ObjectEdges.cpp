#include "lines/engine/ObjectEdges.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <utility>

#include "core/util/CritSectLock.h"
#include "core/util/WorkerPool.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/InstanceLinesetInfo.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/LineVisibility.h"
#include "lines/engine/LinesetRecord.h"
#include "lines/engine/MortonOrder.h"
#include "lines/engine/PartialRenderParamInstance.h"
#include "lines/engine/UVWInstance.h"
#include "resources/resource.h"

namespace {

// Entries are classified and sampled in chunks of this many, small enough that the few chunks where edges crowd
// (folds seen edge-on) do not hold up the rest.
constexpr std::size_t kChunkEntries = 256;
// The abort callback is asked, and progress reported, before the runs of every this many entries are appended.
constexpr std::size_t kAbortEntries = 1024;
static_assert(kAbortEntries % kChunkEntries == 0);
// Chunks handed to the workers at once: the runs of a batch are held until they are appended.
constexpr std::size_t kBatchChunks = 512;

constexpr int kOutline = 1;
constexpr int kObject = 2;
constexpr int kSmoothing = 4;
constexpr int kMtlId = 5;
constexpr int kNormalAngle = 6;

// ---- edge table ----

constexpr std::int32_t kClosed = -3;  // a half-edge that closed an entry (or of a culled face): no entry
constexpr std::int32_t kOpen = -1;    // an entry with one face
// Faces per chunk of the edge table's loops over faces, and vertices per bin of its first sort: few enough chunks
// and bins that their counts (one per chunk and bin) stay small, a bin's counts per vertex fit on the stack.
constexpr std::size_t kEdgeFaceChunk = 16384;
constexpr std::size_t kEdgeBinVerts = 1024;

}  // namespace

namespace {

// Pairs the half-edges of one group (those whose lower vertex is the same) in creation order. key: the higher vertex
// times 2, plus 1 when the half-edge runs from the lower vertex to the higher. Each closes the earliest open
// half-edge of the same pair running the other way, or stays open.
void MatchGroup(const std::uint32_t* order, const std::uint32_t* key, std::size_t k, std::int32_t* partner) {
  constexpr std::size_t kSmall = 32;
  if (k <= kSmall) {
    bool open[kSmall];
    for (std::size_t i = 0; i < k; ++i) {
      open[i] = true;
      for (std::size_t j = 0; j < i; ++j) {
        if (open[j] && (key[j] ^ key[i]) == 1u) {
          partner[order[j]] = static_cast<std::int32_t>(order[i] / 3);
          open[i] = open[j] = false;
          break;
        }
      }
      // An entry closed later gets its second face then, over this kOpen.
      partner[order[i]] = open[i] ? kOpen : kClosed;
    }
    return;
  }
  // A vertex of many edges (a pole): sort by pair, then creation order, and match within each pair.
  std::vector<std::size_t> idx(k);
  for (std::size_t i = 0; i < k; ++i) idx[i] = i;
  std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    return (key[a] >> 1) != (key[b] >> 1) ? (key[a] >> 1) < (key[b] >> 1) : order[a] < order[b];
  });
  // The open half-edges of a pair all run one way (one running the other way would have closed the earliest of
  // them), so the earliest open one is the front of a queue: stacked copies of a face cost linear time.
  std::vector<std::size_t> waiting;
  for (std::size_t r = 0; r < k;) {
    std::size_t e = r;
    while (e < k && (key[idx[e]] >> 1) == (key[idx[r]] >> 1)) ++e;
    waiting.clear();
    std::size_t front = 0;
    for (std::size_t i = r; i < e; ++i) {
      const std::size_t h = idx[i];
      if (front < waiting.size() && key[waiting[front]] != key[h]) {
        partner[order[waiting[front]]] = static_cast<std::int32_t>(order[h] / 3);
        partner[order[h]] = kClosed;
        if (++front == waiting.size()) {
          waiting.clear();
          front = 0;
        }
      } else {
        partner[order[h]] = kOpen;
        waiting.push_back(h);
      }
    }
    r = e;
  }
}

}  // namespace

namespace {

// BuildEdgeTable into storage that room(n) gives for n entries, which it then fills; count gets n. False when the
// host's abort stopped it (count then says nothing).
template <class Room>
bool FillEdgeTable(std::span<const Face> faces, std::span<const std::uint8_t> flags, int numVerts, Room&& room,
                   std::size_t& count, EdgeTableScratch& s, WorkerPool* workers, const CheckAbortCallback* abort) {
  count = 0;
  // Each pass over millions of faces takes a fraction of a second: its chunks look at the host's abort too, and a
  // pass cut short is never read.
  auto aborted = [&] { return AbortRaised(abort); };
  const std::size_t faceCount = faces.size();
  const std::size_t halfEdges = faceCount * 3;
  const std::size_t verts = static_cast<std::size_t>(std::max(numVerts, 0));
  const std::size_t chunks = (faceCount + kEdgeFaceChunk - 1) / kEdgeFaceChunk;
  const std::size_t bins = verts / kEdgeBinVerts + 1;
  auto forEach = [workers](std::size_t count, std::size_t grain,
                           const std::function<void(std::size_t, std::size_t)>& body) {
    if (workers)
      workers->ForRange(count, grain, body);
    else
      body(0, count);
  };
  auto chunkFaces = [faceCount](std::size_t c) {
    return std::pair{c * kEdgeFaceChunk, std::min((c + 1) * kEdgeFaceChunk, faceCount)};
  };
  std::int32_t* partner = EdgeTableScratch::Room(s.partner, halfEdges);

  // Half-edges grouped by their lower vertex, each group in creation order, by two stable counting sorts: into bins
  // of kEdgeBinVerts vertices, chunk of faces by chunk of faces, then each bin by vertex. Each chunk counts its
  // half-edges per bin; a chunk's place in a bin follows the chunks before it.
  std::uint32_t* binSlot = EdgeTableScratch::Room(s.binSlot, chunks * bins);
  std::fill(binSlot, binSlot + chunks * bins, 0u);
  forEach(chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last && !AbortRaised(abort); ++c) {
      std::uint32_t* count = binSlot + c * bins;
      const auto [begin, end] = chunkFaces(c);
      for (std::size_t f = begin; f < end; ++f) {
        if (IsCulledFace(flags[f])) {
          // No entry; the pairing below sets every half-edge of a live face.
          partner[3 * f] = partner[3 * f + 1] = partner[3 * f + 2] = kClosed;
          continue;
        }
        const DWORD* v = faces[f].v;
        ++count[std::min(v[0], v[1]) / kEdgeBinVerts];
        ++count[std::min(v[1], v[2]) / kEdgeBinVerts];
        ++count[std::min(v[2], v[0]) / kEdgeBinVerts];
      }
    }
  });
  std::uint32_t* binStart = EdgeTableScratch::Room(s.binStart, bins + 1);
  std::uint32_t live = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    binStart[b] = live;
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::uint32_t n = binSlot[c * bins + b];
      binSlot[c * bins + b] = live;
      live += n;
    }
  }
  binStart[bins] = live;
  if (aborted()) return false;

  // Each half-edge goes to its bin with its lower vertex and its key (see MatchGroup), so that sorting a bin reads
  // no face: in a mesh without spatial order a bin's faces lie all over the mesh.
  std::uint32_t* byBin = EdgeTableScratch::Room(s.byBin, live);
  std::uint32_t* binLower = EdgeTableScratch::Room(s.binLower, live);
  std::uint32_t* binKey = EdgeTableScratch::Room(s.binKey, live);
  forEach(chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last && !AbortRaised(abort); ++c) {
      std::uint32_t* slot = binSlot + c * bins;
      const auto [begin, end] = chunkFaces(c);
      for (std::size_t f = begin; f < end; ++f) {
        if (IsCulledFace(flags[f])) continue;
        const DWORD* v = faces[f].v;
        for (std::size_t k = 0; k < 3; ++k) {
          const DWORD a = v[k], b = v[(k + 1) % 3];
          const std::uint32_t to = slot[std::min(a, b) / kEdgeBinVerts]++;
          byBin[to] = static_cast<std::uint32_t>(3 * f + k);
          binLower[to] = std::min(a, b);
          binKey[to] = (std::max(a, b) << 1) | (a < b ? 1u : 0u);
        }
      }
    }
  });

  // groupStart[v] is where group v starts, groupStart[v + 1] where it ends.
  std::uint32_t* groupStart = EdgeTableScratch::Room(s.groupStart, verts + 1);
  std::uint32_t* order = EdgeTableScratch::Room(s.order, live);
  std::uint32_t* key = EdgeTableScratch::Room(s.key, live);
  forEach(bins, 1, [&](std::size_t first, std::size_t last) {
    std::uint32_t count[kEdgeBinVerts];
    for (std::size_t b = first; b < last && !AbortRaised(abort); ++b) {
      const std::size_t v0 = b * kEdgeBinVerts, v1 = std::min(v0 + kEdgeBinVerts, verts);
      std::fill(count, count + (v1 - v0), 0u);
      for (std::uint32_t i = binStart[b]; i < binStart[b + 1]; ++i) ++count[binLower[i] - v0];
      std::uint32_t at = binStart[b];
      for (std::size_t v = 0; v < v1 - v0; ++v) {
        groupStart[v0 + v] = at;
        at += std::exchange(count[v], at);
      }
      for (std::uint32_t i = binStart[b]; i < binStart[b + 1]; ++i) {
        const std::uint32_t to = count[binLower[i] - v0]++;
        order[to] = byBin[i];
        key[to] = binKey[i];
      }
    }
  });
  groupStart[verts] = live;
  if (aborted()) return false;

  forEach(verts, 16384, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      if (g % kEdgeBinVerts == 0 && AbortRaised(abort)) return;
      const std::uint32_t first = groupStart[g], last = groupStart[g + 1];
      if (last > first) MatchGroup(order + first, key + first, last - first, partner);
    }
  });

  if (aborted()) return false;

  // The entries in half-edge order: each chunk counts its own, then writes them after those of the chunks before.
  std::uint32_t* chunkStart = EdgeTableScratch::Room(s.chunkStart, chunks + 1);
  forEach(chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last && !AbortRaised(abort); ++c) {
      const auto [begin, end] = chunkFaces(c);
      std::uint32_t n = 0;
      for (std::size_t h = 3 * begin; h < 3 * end; ++h) n += partner[h] != kClosed ? 1u : 0u;
      chunkStart[c + 1] = n;
    }
  });
  if (aborted()) return false;
  chunkStart[0] = 0;
  for (std::size_t c = 0; c < chunks; ++c) chunkStart[c + 1] += chunkStart[c];
  count = chunkStart[chunks];
  MeshEdge* out = room(count);
  forEach(chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last && !AbortRaised(abort); ++c) {
      const auto [begin, end] = chunkFaces(c);
      MeshEdge* e = out + chunkStart[c];
      for (std::size_t h = 3 * begin; h < 3 * end; ++h) {
        if (partner[h] == kClosed) continue;
        const DWORD* v = faces[h / 3].v;
        const std::size_t k = h % 3;
        *e++ = MeshEdge{static_cast<std::int32_t>(v[k]), static_cast<std::int32_t>(v[(k + 1) % 3]),
                        static_cast<std::int32_t>(h / 3), partner[h]};
      }
    }
  });
  return !aborted();
}

}  // namespace

bool BuildEdgeTable(std::span<const Face> faces, std::span<const std::uint8_t> flags, int numVerts,
                    std::vector<MeshEdge>& table, EdgeTableScratch& s, WorkerPool* workers,
                    const CheckAbortCallback* abort) {
  table.clear();
  std::size_t count = 0;
  auto room = [&table](std::size_t n) {
    table.resize(n);
    return table.data();
  };
  if (FillEdgeTable(faces, flags, numVerts, room, count, s, workers, abort)) return true;
  table.clear();
  return false;
}

namespace {

// The brushes, availability and normal limits of one line-set record, for the edges that belong to it.
struct RecordTables {
  const LinesetRecord* record = nullptr;
  Kvo3DrawBrush* brush[2][LinesetRecord::kKindCount] = {};
  bool available[LinesetRecord::kKindCount] = {};
  bool wire[2] = {false, false};
  float lower[2] = {1.0f, 1.0f};
  float upper[2] = {-1.0f, -1.0f};
  float overallLower = 1.0f;
  float overallUpper = -1.0f;

  void Derive(LinesetRecord* r, const LineRenderOptions& options) {
    *this = RecordTables();
    record = r;
    for (int kind : {kOutline, kObject, kSmoothing, kMtlId, kNormalAngle}) {
      const bool skipped = options.skipExtractKind[kind] != 0;
      brush[0][kind] = skipped ? nullptr : r->visibleBrushes[kind];
      brush[1][kind] = skipped ? nullptr : r->hiddenBrushes[kind];
      available[kind] = brush[0][kind] || brush[1][kind];
    }
    if (!available[kNormalAngle]) return;
    for (int side = 0; side < 2; ++side) {
      if (!brush[side][kNormalAngle]) continue;
      if (r->normalWire[side]) {
        wire[side] = true;
      } else {
        lower[side] = r->cosNormalMax[side];
        upper[side] = r->cosNormalMin[side];
      }
    }
    overallLower = std::min(lower[0], lower[1]);
    overallUpper = std::max(upper[0], upper[1]);
  }
};

// A run ready to be appended: its segment without continuation bits or map coordinates.
struct PendingRun {
  Kvo3DrawBrush* brush;
  LineSegment segment;
  std::int32_t face;  // the chosen face, for the map coordinates
  std::uint32_t entry;
  bool followsRun;  // the run before it, of the same entry, was emitted too
};

// What an entry's classification reads of its two faces (those of the second zero when it has one face).
struct EntryFaces {
  DWORD smGroup[2];
  MtlID matID[2];
  std::uint8_t flags[2];
};

// What one chunk of entries works with and gives.
struct ChunkWork {
  std::vector<EntryFaces> faces;  // per entry of the chunk
  SegmentCandidates candidates;
  BitArray occluded;
  BitArray kept;
  BitArray outline;
  std::vector<PendingRun> runs;
  RecordTables tables;
  bool failed = false;
  bool cut = false;  // the host's abort stopped the chunk part way: its runs are not all there
};

// One object's pass: what every entry reads.
class ObjectEdgePass {
 public:
  ObjectEdgePass(LineScene& scene, LineSceneObject& obj, const LineExtractionPass& pass, const SightRaySetup& rays)
      : scene_(scene),
        obj_(obj),
        pass_(pass),
        rays_(rays),
        inst_(*obj.Instance()),
        faces_(inst_.mesh->faces()),
        flags_(obj.FaceFlags()),
        proj_(obj.ProjectedVerts()),
        normals_(obj.FaceNormals()),
        verts_(inst_.CamVerts()),
        index_(obj.Index()),
        overrides_(pass.overrides && index_ < pass.instanceCount ? &pass.overrides[index_] : nullptr),
        mirrored_(inst_.TestFlag(RenderInstance::kNegParity)),
        info_(pass.infos ? pass.infos->Get(index_) : nullptr),
        singleSet_(SingleLineset(info_)) {}

  // Processes n entries: entries[i] is entry ids[i] of the table (without ids, entry firstId + i).
  void ProcessEntries(const MeshEdge* entries, const std::uint32_t* ids, std::uint32_t firstId, std::size_t n,
                      ChunkWork& work);

 private:
  static constexpr int kPerFace = -2;
  // The line set of every face of an instance whose faces all go to one (without sub-material line sets, or with
  // the same one for every material ID), else kPerFace.
  static int SingleLineset(const InstanceLinesetInfo* info) {
    if (!info) return -1;
    if (info->subMtlLineset.empty()) return info->nodeLineset;
    const std::int32_t first = info->subMtlLineset.front();
    for (const std::int32_t set : info->subMtlLineset)
      if (set != first) return kPerFace;
    return first;
  }
  int LinesetOfMtlId(MtlID matID) const { return singleSet_ != kPerFace ? singleSet_ : info_->LinesetOfMtlId(matID); }
  bool VisibleEdgeOf(int face, int v0, int v1) const {
    const Face& f = faces_[static_cast<std::size_t>(face)];
    const int k = f.GetEdgeIndex(static_cast<DWORD>(v0), static_cast<DWORD>(v1));
    return k >= 0 && f.getEdgeVis(k);
  }
  void ProcessEntry(const MeshEdge& edge, const EntryFaces& ef, std::uint32_t entry, ChunkWork& work);
  // Asks for the data of an entry that is processed soon, beyond what ProcessEntries gathered: in a mesh without
  // spatial order every entry reads normals and vertices far apart in memory, and waiting for them one after
  // another would cost more than the work.
  void Prefetch(const MeshEdge& edge) const {
    __builtin_prefetch(&normals_[static_cast<std::size_t>(edge.f0)]);
    if (edge.f1 >= 0) __builtin_prefetch(&normals_[static_cast<std::size_t>(edge.f1)]);
    __builtin_prefetch(&verts_[static_cast<std::size_t>(edge.v0)]);
    __builtin_prefetch(&verts_[static_cast<std::size_t>(edge.v1)]);
    __builtin_prefetch(&proj_[static_cast<std::size_t>(edge.v0)]);
    __builtin_prefetch(&proj_[static_cast<std::size_t>(edge.v1)]);
  }

  LineScene& scene_;
  LineSceneObject& obj_;
  const LineExtractionPass& pass_;
  const SightRaySetup& rays_;
  const RenderInstance& inst_;
  std::span<const Face> faces_;
  std::span<const std::uint8_t> flags_;
  std::span<const Point2> proj_;
  std::span<const Point3> normals_;
  std::span<const Point3> verts_;
  int index_;
  const PartialRenderParamInstance* overrides_;
  bool mirrored_;
  const InstanceLinesetInfo* info_;
  int singleSet_;
};

void ObjectEdgePass::ProcessEntries(const MeshEdge* entries, const std::uint32_t* ids, std::uint32_t firstId,
                                    std::size_t n, ChunkWork& work) {
  constexpr std::size_t kAhead = 8;
  constexpr std::size_t kGatherAhead = 16;
  work.runs.clear();
  work.failed = false;
  work.cut = false;
  work.tables = RecordTables();
  try {
    // The faces' data first, in a loop of independent reads: in a mesh without spatial order they lie far apart in
    // memory, and read by the classification, one entry after another, each would wait for the one before. Out of
    // table order (ids given: the mesh has no spatial order), each entry's faces are also asked for kGatherAhead
    // entries ahead, and so is what ProcessEntry reads of it (most entries end before their vertices are read, so
    // asked for only kAhead entries before its turn, an entry's vertices would come too late).
    work.faces.resize(n);
    const std::size_t ahead = ids ? n : 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kGatherAhead < ahead) {
        const MeshEdge& later = entries[i + kGatherAhead];
        __builtin_prefetch(&faces_[static_cast<std::size_t>(later.f0)].smGroup);
        if (later.f1 >= 0) __builtin_prefetch(&faces_[static_cast<std::size_t>(later.f1)].smGroup);
        Prefetch(later);
      }
      const MeshEdge& e = entries[i];
      EntryFaces& ef = work.faces[i];
      const Face& a = faces_[static_cast<std::size_t>(e.f0)];
      ef.smGroup[0] = a.smGroup;
      ef.matID[0] = a.matID;
      ef.flags[0] = flags_[static_cast<std::size_t>(e.f0)];
      if (e.f1 >= 0) {
        const Face& b = faces_[static_cast<std::size_t>(e.f1)];
        ef.smGroup[1] = b.smGroup;
        ef.matID[1] = b.matID;
        ef.flags[1] = flags_[static_cast<std::size_t>(e.f1)];
      } else {
        ef.smGroup[1] = 0;
        ef.matID[1] = 0;
        ef.flags[1] = 0;
      }
    }
    for (std::size_t i = 0; i < n && !work.cut; ++i) {
      if (AbortRaised(pass_.abort)) {
        work.cut = true;
        break;
      }
      if (i + kAhead < n) Prefetch(entries[i + kAhead]);
      ProcessEntry(entries[i], work.faces[i], ids ? ids[i] : firstId + static_cast<std::uint32_t>(i), work);
    }
  } catch (const std::bad_alloc&) {
    work.failed = true;
  }
}

void ObjectEdgePass::ProcessEntry(const MeshEdge& edge, const EntryFaces& ef, std::uint32_t entry, ChunkWork& work) {
  const int fa = edge.f0, fb = edge.f1;
  const std::uint8_t flA = ef.flags[0];
  const std::uint8_t flB = ef.flags[1];

  // Classification and the chosen face.
  bool outline = true;
  bool sameSetCrease = false;
  int chosen = fa;
  LinesetRecord* record = nullptr;
  if (fb < 0) {
    chosen = fa;
  } else if ((flA & FF_BACK) != (flB & FF_BACK)) {
    chosen = (flA & FF_BACK) ? fb : fa;
  } else if ((flA & FF_BACK) && (flA & FF_TWO_SIDED) != (flB & FF_TWO_SIDED)) {
    chosen = (flA & FF_TWO_SIDED) ? fa : fb;
  } else {
    outline = false;
    const int la = LinesetOfMtlId(ef.matID[0]), lb = LinesetOfMtlId(ef.matID[1]);
    LinesetRecord* ra = pass_.renderer->GetRecord(la);
    LinesetRecord* rb = pass_.renderer->GetRecord(lb);
    if (ra && rb) {
      chosen = la < lb ? fa : fb;
      sameSetCrease = la == lb;
    } else {
      chosen = ra ? fa : rb ? fb : fa;
    }
  }
  const int side = chosen == fa ? 0 : 1;
  record = pass_.renderer->GetRecord(LinesetOfMtlId(ef.matID[side]));
  if (!record) return;
  RecordTables& tb = work.tables;
  if (tb.record != record) tb.Derive(record, scene_.Options());

  const std::uint8_t chosenFlags = ef.flags[side];
  if ((chosenFlags & FF_BACK) && !(chosenFlags & FF_TWO_SIDED)) return;

  // Candidate kinds.
  bool candidate[LinesetRecord::kKindCount] = {};
  bool wirePassed = false;
  float dot = 0.0f;
  if (outline) {
    candidate[kOutline] = tb.available[kOutline];
    candidate[kObject] = tb.available[kObject];
  } else {
    const DWORD smA = ef.smGroup[0], smB = ef.smGroup[1];
    candidate[kSmoothing] = tb.available[kSmoothing] && (smA | smB) != 0 && (smA & smB) == 0;
    candidate[kMtlId] = tb.available[kMtlId] && ef.matID[0] != ef.matID[1];
    if (tb.available[kNormalAngle]) {
      if (tb.wire[0] || tb.wire[1])
        wirePassed = VisibleEdgeOf(fb, edge.v0, edge.v1) || VisibleEdgeOf(fa, edge.v0, edge.v1);
      dot = std::min(DotProd(inst_.GetFaceNormal(fa), inst_.GetFaceNormal(fb)), 1.0f);
      candidate[kNormalAngle] =
          wirePassed || (tb.overallLower < tb.overallUpper && dot >= tb.overallLower && dot <= tb.overallUpper);
    }
  }
  bool any = false;
  for (bool c : candidate) any = any || c;
  if (!any) return;

  // Depth limits.
  Point3 p0 = verts_[static_cast<std::size_t>(edge.v0)];
  Point3 p1 = verts_[static_cast<std::size_t>(edge.v1)];
  const float nearZ = scene_.NearZ(), farZ = scene_.FarZ();
  if ((p0.z > nearZ && p1.z > nearZ) || (p0.z < farZ && p1.z < farZ)) return;
  Point2 s0 = proj_[static_cast<std::size_t>(edge.v0)];
  Point2 s1 = proj_[static_cast<std::size_t>(edge.v1)];
  const Point3 q0 = p0, q1 = p1;
  scene_.CutAtDepthLimit(p0, q1, s0);
  scene_.CutAtDepthLimit(p1, q0, s1);

  // Direction: against the vertex order of the chosen face as the camera sees it.
  bool swap;
  if (sameSetCrease) {
    const Point3& na = normals_[static_cast<std::size_t>(fa)];
    const Point3& nb = normals_[static_cast<std::size_t>(fb)];
    if (scene_.IsParallel())
      chosen = nb.z > na.z ? fb : fa;
    else
      chosen = DotProd(p0, na) >= DotProd(p0, nb) ? fb : fa;
    swap = false;
  } else {
    swap = (chosenFlags & FF_BACK) != 0;
  }
  if (chosen == fa) swap = !swap;
  if (mirrored_) swap = !swap;
  if (swap) {
    std::swap(s0, s1);
    std::swap(p0, p1);
  }

  if (!scene_.ClipToWindow(s0, s1, p0, p1)) return;
  const Point2 along = s1 - s0;
  const float length = Length(along);
  if (length == 0.0f) return;

  bool drawable[2] = {false, false};
  for (int kind = 0; kind < LinesetRecord::kKindCount; ++kind) {
    if (!candidate[kind]) continue;
    drawable[0] = drawable[0] || tb.brush[0][kind];
    drawable[1] = drawable[1] || tb.brush[1][kind];
  }

  // Visibility.
  const EdgeOwners owners{fa, fb, &obj_, &obj_};
  OutlineTest test;
  const bool testOutline = outline && (tb.available[kOutline] || tb.available[kObject]);
  if (testOutline) {
    test.offset = Point2(along.y, -along.x) * (0.01f / length);
    test.ownObject = &obj_;
    for (int side = 0; side < 2; ++side) test.sideFlags[side] = tb.brush[side][kOutline] || tb.brush[side][kObject];
    CollectCandidateBuckets(scene_, s0, s1, work.candidates, &test.offset);
  } else {
    CollectCandidateBuckets(scene_, s0, s1, work.candidates, nullptr);
  }
  const int n = SampleVisibility(scene_, rays_, s0, s1, p0, p1, work.candidates, work.occluded, work.kept, owners,
                                 testOutline ? &test : nullptr, testOutline ? &work.outline : nullptr);
  if (n == 0) {
    work.cut = true;
    return;
  }

  // Runs of equal state: (occluded, drawable, outline bit).
  auto stateOf = [&](int i) {
    const bool occ = work.occluded[i];
    const bool draw = work.kept[i] && drawable[occ ? 1 : 0];
    const bool out = testOutline && work.outline[i];
    return (occ ? 1 : 0) | (draw ? 2 : 0) | (out ? 4 : 0);
  };
  // Looked up for the first run emitted: most entries emit none.
  int mtlLine = -1;
  Point2 runStart = s0;
  float runDepth = p0.z;
  int state = stateOf(0);
  bool previousEmitted = false;
  for (int i = 1; i <= n; ++i) {
    int next = 0;
    if (i < n) {
      next = stateOf(i);
      if (next == state) continue;
    }
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const Point2 runEnd = i == n ? s1 : s0 + along * t;
    const float endDepth = i == n ? p1.z : scene_.DepthAt(p0.z, p1.z, t);

    bool emitted = false;
    if (state & 2) {
      const int side = state & 1;
      int kind = 0;
      if (outline) {
        if (state & 4)
          kind = tb.brush[side][kOutline] ? kOutline : 0;
        else
          kind = tb.brush[side][kObject] ? kObject : 0;
      } else if (candidate[kSmoothing] && tb.brush[side][kSmoothing]) {
        kind = kSmoothing;
      } else if (candidate[kMtlId] && tb.brush[side][kMtlId]) {
        kind = kMtlId;
      } else if (candidate[kNormalAngle] && tb.brush[side][kNormalAngle] &&
                 (tb.wire[side] ? wirePassed : dot >= tb.lower[side] && dot <= tb.upper[side])) {
        kind = kNormalAngle;
      }
      if (kind != 0) {
        PendingRun run;
        run.brush = tb.brush[side][kind];
        run.segment.kind = KindBit(kind);
        if (mtlLine < 0)
          mtlLine = overrides_ ? overrides_->GetMtlLineIndex(inst_.mesh->getFaceMtlIndex(chosen)) : kNoMtlLineIndex;
        run.segment.mtlLineIndex = static_cast<std::uint16_t>(mtlLine);
        run.segment.start = runStart;
        run.segment.end = runEnd;
        run.segment.startDepth = runDepth;
        run.segment.endDepth = endDepth;
        run.segment.uvwIndex = -1;
        run.segment.instance = run.segment.otherInstance = index_;
        run.face = chosen;
        run.entry = entry;
        run.followsRun = previousEmitted;
        work.runs.push_back(run);
        emitted = true;
      }
    }
    previousEmitted = emitted;
    runStart = runEnd;
    runDepth = endDepth;
    state = next;
  }
}

// Appends runs in order. A run continues the segment appended just before it when it follows a run of the same
// entry that went into the same draw brush. With uvw (an instance whose brushes have maps), each run records the map
// coordinates of its two ends on its face.
class RunAppender {
 public:
  RunAppender(const LineScene& scene, RenderInstance& inst, UVWInstance* uvw) : scene_(scene), inst_(inst), uvw_(uvw) {}
  void Append(const PendingRun& run) {
    LineSegment seg = run.segment;
    const bool continues = previous_ && previousAppended_ && run.followsRun && previous_->entry == run.entry &&
                           previous_->brush == run.brush;
    if (continues) seg.kind |= kContinuesPrevious;
    if (uvw_)
      seg.uvwIndex = uvw_->AddSegmentUVW(&inst_, scene_.Unproject(seg.start, seg.startDepth),
                                         scene_.Unproject(seg.end, seg.endDepth), run.face);
    previousAppended_ = run.brush->segments.Append(seg);
    if (previousAppended_ && continues) {
      LineSegment* before = run.brush->segments.Get(run.brush->segments.Count() - 2);
      if (before) before->kind |= kContinuedByNext;
    }
    previous_ = &run;
  }

 private:
  const LineScene& scene_;
  RenderInstance& inst_;
  UVWInstance* uvw_;
  const PendingRun* previous_ = nullptr;
  bool previousAppended_ = false;
};

// The entries of table, whose first faces do not decrease (table order), in the order of their first faces in
// `faces` (every face of the mesh once), each face's in table order; first (room to work in) gets where each face's
// entries start. False, with order unspecified, when the table is not in face order (or faces misses a face).
bool ByFaceOrder(std::span<const MeshEdge> table, std::span<const std::uint32_t> faces,
                 std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& first) {
  const std::size_t count = table.size(), faceCount = faces.size();
  first.assign(faceCount + 1, 0);
  std::uint32_t previous = 0;
  for (const MeshEdge& e : table) {
    const std::uint32_t f = static_cast<std::uint32_t>(e.f0);
    if (f >= faceCount || f < previous) return false;
    previous = f;
    ++first[f + 1];
  }
  for (std::size_t f = 0; f < faceCount; ++f) first[f + 1] += first[f];
  // A face has at most three entries. Each face writes three places and moves on by the number it has, so the
  // loop takes no branch that depends on the data: in a mesh without spatial order first[f] lies anywhere, and
  // with a branch per entry every read would wait for the one before. The reads are asked for ahead.
  constexpr std::size_t kAhead = 32;
  order.resize(count + 3);
  std::uint32_t* out = order.data();
  std::size_t at = 0;
  const std::uint32_t* ends = first.data() + 1;
  for (std::size_t i = 0; i < faceCount; ++i) {
    if (i + kAhead < faceCount) __builtin_prefetch(first.data() + std::min<std::size_t>(faces[i + kAhead], faceCount));
    const std::uint32_t f = faces[i];
    if (f >= faceCount || at > count) return false;
    const std::uint32_t begin = first[f], n = ends[f] - begin;
    if (n > 3) return false;
    out[at] = begin;
    out[at + 1] = begin + 1;
    out[at + 2] = begin + 2;
    at += n;
  }
  order.resize(count);
  return at == count;
}

// The order in which the entries are sampled: the table's when it is local on screen already (a mesh in spatial
// order: on average over a sample of them, consecutive entries lie no farther apart than kLocalJump times their
// length), else that of their faces in the spatial order of mesh's faces (LineScene::SpatialFaceOrder; a face's
// entries in table order), or, when that cannot be had, the Morton order of their screen midpoints over the pass's
// window (table order among equals). Entries near each other look at the same index cells and the same faces, so in
// this order those stay in the cache whatever order the mesh's faces come in. Only the order of the work changes:
// the runs are appended in table order. `entries` gets the table's entries in that order.
// Answers false, leaving order and entries alone, for the table's order.
bool SamplingOrder(std::span<const MeshEdge> table, std::span<const Point2> proj, const Mesh& mesh, LineScene& scene,
                   bool shareWork, std::vector<std::uint32_t>& order, CacheArray<MeshEdge>& entries,
                   std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& scratch) {
  constexpr double kLocalJump = 4.0;
  constexpr std::size_t kRange = 16384;
  constexpr std::size_t kStride = 16;
  const std::size_t count = table.size();
  auto run = [shareWork, &scene](std::size_t n, std::size_t grain,
                                 const std::function<void(std::size_t, std::size_t)>& body) {
    if (shareWork)
      scene.Workers().ForRange(n, grain, body);
    else
      body(0, n);
  };
  // Per range: the lengths of its entries and the jumps between them, summed in range order below so that the
  // choice is the same for any number of threads.
  const std::size_t ranges = (count + kRange - 1) / kRange;
  std::vector<double> lengths(ranges, 0.0), jumps(ranges, 0.0);
  run(ranges, 1, [&](std::size_t firstRange, std::size_t lastRange) {
    for (std::size_t r = firstRange; r < lastRange; ++r) {
      // Summed in locals and written once (the ranges' sums share cache lines between the threads).
      double rangeLength = 0.0, rangeJump = 0.0;
      // Every kStride-th entry and the one before it.
      for (std::size_t e = r * kRange + 1; e < std::min(count, (r + 1) * kRange); e += kStride) {
        const Point2& a = proj[static_cast<std::size_t>(table[e].v0)];
        const Point2& b = proj[static_cast<std::size_t>(table[e].v1)];
        const Point2& c = proj[static_cast<std::size_t>(table[e - 1].v0)];
        const Point2& d = proj[static_cast<std::size_t>(table[e - 1].v1)];
        const double length = std::fabs(double(b.x) - a.x) + std::fabs(double(b.y) - a.y);
        const double jump = 0.5 * (std::fabs(double(a.x) + b.x - c.x - d.x) + std::fabs(double(a.y) + b.y - c.y - d.y));
        if (std::isfinite(length) && std::isfinite(jump)) {
          rangeLength += length;
          rangeJump += jump;
        }
      }
      lengths[r] = rangeLength;
      jumps[r] = rangeJump;
    }
  });
  double length = 0.0, jump = 0.0;
  for (std::size_t r = 0; r < ranges; ++r) {
    length += lengths[r];
    jump += jumps[r];
  }
  if (jump <= kLocalJump * length) return false;

  // The table is in half-edge order, so each face's entries are a run of it.
  if (const std::span<const std::uint32_t> faces = scene.SpatialFaceOrder(mesh).order;
      !faces.empty() && ByFaceOrder(table, faces, order, keys)) {
    // A face's entries are next to each other in the table: the first entry of a face a few places ahead is
    // asked for.
    constexpr std::size_t kAhead = 24;
    MeshEdge* sorted = EdgeTableScratch::Room(entries, count);
    run(count, kRange, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end) __builtin_prefetch(&table[order[i + kAhead]]);
        sorted[i] = table[order[i]];
      }
    });
    return true;
  }
  const float* window = scene.Window();
  const float x0 = window[0], y0 = window[1];
  const float sx = window[2] > x0 ? 1023.0f / (window[2] - x0) : 0.0f;
  const float sy = window[3] > y0 ? 1023.0f / (window[3] - y0) : 0.0f;
  keys.resize(count);
  run(count, kRange, [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      const Point2& a = proj[static_cast<std::size_t>(table[e].v0)];
      const Point2& b = proj[static_cast<std::size_t>(table[e].v1)];
      // Clamped to the cells; a coordinate that is not a number goes to 0.
      const float cx = (0.5f * (a.x + b.x) - x0) * sx, cy = (0.5f * (a.y + b.y) - y0) * sy;
      const float x = cx > 0.0f ? std::min(cx, 1023.0f) : 0.0f;
      const float y = cy > 0.0f ? std::min(cy, 1023.0f) : 0.0f;
      keys[e] =
          SpreadBits2D(static_cast<std::uint32_t>(x), 10) | (SpreadBits2D(static_cast<std::uint32_t>(y), 10) << 1);
    }
  });
  SortByMortonKey(keys, 10, order, scratch, shareWork ? &scene.Workers() : nullptr);
  MeshEdge* sorted = EdgeTableScratch::Room(entries, count);
  run(count, kRange, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) sorted[i] = table[order[i]];
  });
  return true;
}

bool Aborted(CheckAbortCallback* abort) {
  return abort && abort->Check();
}

// What sampling an object's entries out of table order reuses from object to object.
struct SamplingScratch {
  std::vector<std::uint32_t> order;
  CacheArray<MeshEdge> table;    // the object's edge table (see BuildEdgeTable), in storage that is not filled first
  CacheArray<MeshEdge> entries;  // the table's entries in sampling order
  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> sortScratch;
  std::vector<PendingRun> runs;              // in sampling order
  std::vector<std::uint32_t> chunkFirstRun;  // per chunk, where its runs start in runs
  // Out of table order, per entry: how many runs it has (zero for every entry before sampling), and for an entry
  // with runs, written by the worker that sampled it, the chunk of the sampling order it was sampled in and where
  // its runs start among that chunk's. Most entries have no run: they are written only once, by the fill.
  CacheArray<std::uint32_t> runCount;
  CacheArray<std::uint32_t> chunkOf;
  CacheArray<std::uint32_t> firstRun;
};

bool EdgesOfObject(LineScene& scene, LineSceneObject& obj, const LineExtractionPass& pass, const SightRaySetup& rays,
                   bool shareWork, EdgeTableScratch& tableScratch, std::vector<ChunkWork>& works, SamplingScratch& s) {
  if (!obj.ClassifyFaces(pass.abort) || !obj.ProjectVertices(pass.abort) || !obj.ComputeFaceNormals(pass.abort))
    return false;
  // Each step over a large mesh takes a while: the host's abort is looked at between them.
  if (AbortRaised(pass.abort)) return true;
  RenderInstance& inst = *obj.Instance();
  // The instance's map-coordinate records: none when its line sets' brushes have no maps.
  UVWInstance* uvw = obj.Index() < pass.instanceCount ? &pass.uvwInstances[obj.Index()] : nullptr;
  if (uvw && !uvw->HasStore()) uvw = nullptr;
  // The table is written by the workers: a vector's fill would be one more pass over it on this thread alone.
  std::size_t count = 0;
  auto room = [&s](std::size_t n) { return EdgeTableScratch::Room(s.table, n); };
  if (!FillEdgeTable(inst.mesh->faces(), obj.FaceFlags(), inst.NumVerts(), room, count, tableScratch,
                     shareWork ? &scene.Workers() : nullptr, pass.abort) ||
      AbortRaised(pass.abort))
    return true;
  const std::span<const MeshEdge> table(s.table.data(), count);
  const bool reordered =
      SamplingOrder(table, obj.ProjectedVerts(), *inst.mesh, scene, shareWork, s.order, s.entries, s.keys,
                    s.sortScratch);
  if (AbortRaised(pass.abort)) return true;

  ObjectEdgePass edges(scene, obj, pass, rays);
  const std::size_t chunks = (count + kChunkEntries - 1) / kChunkEntries;
  const int progressTotal = static_cast<int>(count / kAbortEntries * kAbortEntries);
  // Where each entry's runs lie, for the append in table order of runs sampled out of it.
  std::uint32_t* runCount = reordered ? EdgeTableScratch::Room(s.runCount, count) : nullptr;
  std::uint32_t* chunkOf = reordered ? EdgeTableScratch::Room(s.chunkOf, count) : nullptr;
  std::uint32_t* firstRun = reordered ? EdgeTableScratch::Room(s.firstRun, count) : nullptr;
  s.runs.clear();
  s.chunkFirstRun.resize(chunks);
  const std::uint32_t* order = reordered ? s.order.data() : nullptr;
  const MeshEdge* entries = reordered ? s.entries.data() : table.data();
  if (runCount) {
    auto none = [&](std::size_t begin, std::size_t end) { std::fill(runCount + begin, runCount + end, 0u); };
    if (shareWork)
      scene.Workers().ForRange(count, 16384, none);
    else
      none(0, count);
  }
  // The entries sampled so far: a prefix of the sampling order.
  std::size_t sampled = 0;
  bool stopped = false;
  for (std::size_t batch = 0; batch < chunks && !stopped; batch += kBatchChunks) {
    const std::size_t batchChunks = std::min(kBatchChunks, chunks - batch);
    auto body = [&](std::size_t begin, std::size_t end) {
      for (std::size_t c = begin; c < end; ++c) {
        const std::size_t first = (batch + c) * kChunkEntries;
        const std::size_t n = std::min(kChunkEntries, count - first);
        ChunkWork& work = works[c];
        edges.ProcessEntries(entries + first, order ? order + first : nullptr, static_cast<std::uint32_t>(first), n,
                             work);
        if (work.cut || work.failed || !order) continue;
        // Each entry's runs follow those of the entries sampled before it in the chunk: the runs come in entry
        // runs of the sampling order.
        for (std::size_t r = 0; r < work.runs.size();) {
          const std::uint32_t e = work.runs[r].entry;
          const std::size_t from = r;
          while (r < work.runs.size() && work.runs[r].entry == e) ++r;
          runCount[e] = static_cast<std::uint32_t>(r - from);
          chunkOf[e] = static_cast<std::uint32_t>(batch + c);
          firstRun[e] = static_cast<std::uint32_t>(from);
        }
      }
    };
    if (shareWork)
      scene.Workers().ForRange(batchChunks, 1, body);
    else
      body(0, batchChunks);
    for (std::size_t c = 0; c < batchChunks; ++c) {
      const std::size_t first = (batch + c) * kChunkEntries;
      if (first % kAbortEntries == 0) {
        if (Aborted(pass.abort)) {
          stopped = true;
          break;
        }
        if (pass.abort) pass.abort->Progress(static_cast<int>(first), progressTotal);
      }
      if (works[c].failed) FailLineStage();
      // A chunk that the host's abort cut part way counts as not sampled, and so do the chunks after it.
      if (works[c].cut) {
        stopped = true;
        break;
      }
      s.chunkFirstRun[batch + c] = static_cast<std::uint32_t>(s.runs.size());
      s.runs.insert(s.runs.end(), works[c].runs.begin(), works[c].runs.end());
      sampled = std::min(first + kChunkEntries, count);
    }
  }

  // The runs in table order. After an abort, the entries from the first that was not sampled on are left out.
  // Sampled in table order, the runs are in it already, and are all of sampled entries: most entries have none,
  // and this thread alone appends.
  RunAppender appender(scene, inst, uvw);
  if (!runCount) {
    for (const PendingRun& run : s.runs) appender.Append(run);
    return true;
  }
  // Sampled out of table order, the runs are appended up to the first entry in table order that was not sampled.
  std::size_t end = count;
  for (std::size_t i = sampled; i < count; ++i) end = std::min<std::size_t>(end, order[i]);
  for (std::size_t e = 0; e < end; ++e) {
    if (runCount[e] == 0) continue;
    const std::size_t first = s.chunkFirstRun[chunkOf[e]] + firstRun[e];
    for (std::size_t k = first; k < first + runCount[e]; ++k) appender.Append(s.runs[k]);
  }
  return true;
}

}  // namespace

bool ExtractObjectEdges(const LineExtractionPass& pass) {
  return ExtractObjectEdges(pass, TheLineScene());
}

bool ExtractObjectEdges(const LineExtractionPass& pass, LineScene& scene) {
  CritSectLock guard(scene.Lock());
  if (!pass.uvwInstances) return false;
  if (scene.NumObjects() == 0 || !pass.renderer) return true;

  const LineScenePass scenePass(scene, pass.outsideLength, pass.options);

  std::vector<int> todo;
  for (LineSceneObject& obj : scene.Objects())
    if (obj.IsBound() && !obj.skip && pass.infos && pass.infos->AnyNonIsect(obj.Index())) todo.push_back(obj.Index());
  if (todo.empty()) return true;

  // Every object's buckets and the screen index are built here, on this thread; then the workers only read.
  const bool shareWork = scene.BuildBucketIndex(pass.abort) && scene.Workers().Threads() > 1;
  if (AbortRaised(pass.abort)) return true;
  for (LineSceneObject& obj : scene.Objects())
    if (obj.IsBound() && !obj.skip && !AbortRaised(pass.abort)) obj.ComputeFaceNormals(pass.abort);
  SightRaySetup rays = MakeSightRaySetup(scene);
  rays.abort = pass.abort;

  EdgeTableScratch tableScratch;
  std::vector<ChunkWork> works(kBatchChunks);
  SamplingScratch sampling;
  const int total = static_cast<int>(todo.size());
  for (int c = 0; c < total; ++c) {
    if (Aborted(pass.abort) || AbortRaised(pass.abort)) break;
    SetPassProgressTitle(pass.abort, IDS_LINE_DETECT_OBJECT_EDGES, c + 1, total);
    EdgesOfObject(scene, *scene.GetObject(todo[static_cast<std::size_t>(c)]), pass, rays, shareWork, tableScratch,
                  works, sampling);
  }
  return true;
}
