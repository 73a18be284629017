#pragma once
// The object-edge pass: the first extraction pass of a line effect. It walks every render instance in view, finds
// the edges of its mesh that the instance's line sets draw, splits each edge into visible and hidden runs
// (LineVisibility) and appends the runs as segments to the draw brushes of the line-set record the edge belongs to.
//
// Edge kinds (LineSegment's kind bits):
//   1 outline     an outline candidate whose other side shows the background or another object. Candidates: edges
//                 with one face (a neighbour that was culled counts as none), edges between a front and a back
//                 face, edges between two back faces of which exactly one is two sided;
//   2 object      an outline candidate whose other side shows the object itself;
//   4 smoothing   two faces of the same facing that share no smoothing group, one of them having a group;
//   5 material ID two faces of the same facing with different material IDs;
//   6 normal angle two faces of the same facing whose normals' angle lies in the line set's range, or (wire mode)
//                 an edge the mesh shows as visible.
// A crease belongs to the lower-numbered of its two faces' line sets; an edge whose face has no line set gives
// nothing. Where a crease qualifies for several kinds the first of smoothing, material ID, normal angle that the
// side draws wins.
//
// Segment direction: an edge runs against the vertex order of its front face (for a mirroring instance, with it),
// so that the object lies on the same side of every segment; creases within one line set take the face that
// faces the camera more.
//
// Work is shared by the line scene's workers: edges are classified and sampled in chunks in any order (for a mesh
// whose edge table is not local on screen, in the order of their places on screen), and their runs are appended in
// edge-table order on the calling thread, so the segments are the same for any number of threads and any sampling
// order.

#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "lines/engine/CacheArray.h"

class CheckAbortCallback;
class LineScene;
class WorkerPool;
class Face;
struct LineExtractionPass;

// An entry of an object's edge table: its two vertices as the first face has them, and its faces (f1 -1 when the
// edge has one face).
struct MeshEdge {
  std::int32_t v0 = 0;
  std::int32_t v1 = 0;
  std::int32_t f0 = -1;
  std::int32_t f1 = -1;
};

// What building an edge table reuses from object to object: storage that only grows, never filled (every value is
// written before it is read).
struct EdgeTableScratch {
  CacheArray<std::uint32_t> binSlot;
  CacheArray<std::uint32_t> binStart;
  CacheArray<std::uint32_t> byBin;
  CacheArray<std::uint32_t> binLower;
  CacheArray<std::uint32_t> binKey;
  CacheArray<std::uint32_t> groupStart;
  CacheArray<std::uint32_t> order;
  CacheArray<std::uint32_t> key;
  CacheArray<std::int32_t> partner;
  CacheArray<std::uint32_t> chunkStart;

  // Room for n values in a; throws std::bad_alloc when there is none.
  template <class T>
  static T* Room(CacheArray<T>& a, std::size_t n) {
    if (a.size() < n && !a.Allocate(n)) throw std::bad_alloc();
    return a.data();
  }
};

// Builds the edge table of the faces that are not culled (flags), in creation order: faces in index order, their
// edges (corner 0, 1), (1, 2), (2, 0); an edge whose reverse is still open (created earlier and not yet paired)
// closes the earliest such entry as its second face, any other edge opens a new entry. Faces of a consistently wound
// mesh thus pair up; an edge shared by more than two faces, or by two faces of opposite winding, leaves entries open;
// the neighbours of a culled face keep their edges open. Vertex indices are those of live faces (valid by the
// culling rules). Workers, when given, share the work; the table is the same for any number of threads. Given an
// abort callback, the host's abort is looked at every few thousand faces or vertices (see AbortRaised): once
// raised, the build stops with an empty table and answers false.
bool BuildEdgeTable(std::span<const Face> faces, std::span<const std::uint8_t> flags, int numVerts,
                    std::vector<MeshEdge>& table, EdgeTableScratch& scratch, WorkerPool* workers = nullptr,
                    const CheckAbortCallback* abort = nullptr);

// The pass over every object of scene (the process's line scene unless given). False only when the pass has no
// UVW instances; true otherwise, also after an abort. Appended segments stay when the pass is aborted. The scene's
// window, options and skip flags are restored before it returns.
bool ExtractObjectEdges(const LineExtractionPass& pass);
bool ExtractObjectEdges(const LineExtractionPass& pass, LineScene& scene);
