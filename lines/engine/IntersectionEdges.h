#pragma once
// The intersection pass: the second extraction pass of a line effect. It draws the lines where the surfaces of two
// objects, or two parts of one object, pass through each other: for every pair of scene objects whose camera boxes
// meet it intersects their triangles, turns each crossing into a screen segment, splits it into visible and hidden
// runs (LineVisibility) and appends the runs as intersection segments (kind bit 0x08, never continued) to the draw
// brushes of the line set that owns the line.
//
// Which faces meet: object pairs (i <= j, i = j for an object crossing itself) where at least one object's line
// sets draw intersections, pruned by camera boxes; then bucket pairs, pruned by bucket camera boxes; then face
// pairs, pruned by face boxes. The face pairs whose boxes meet are found through clusters of each object's faces in
// spatial order with a box tree over them (buckets are runs of faces in mesh order, and span the whole object when
// the mesh has no spatial order), and each is then put through the bucket pair's tests. Faces marked FF_NO_ISECT
// (culled, or of a Line Functions material with intersections off) never take part; two faces of one object that share
// an edge (two vertex indices) are never tested, while two that share one vertex may cross.
//
// Whose line it is: the visible (and the hidden) brush is the intersection brush of the lower line-set index among
// the two faces' line sets that have one, so that when only one object's line set draws intersections, its brush
// draws the line. The owner, whose instance, material and map coordinates the segment carries, is the face of the
// only line set that exists, else of the lower line-set index, else (one line set) the face seen more edge-on.
//
// Direction: a line runs with the side of the face seen more edge-on that the camera sees to its left, as the
// picture shows it; around a crossing loop that face changes from one object to the other, and so may the way
// the loop's lines run.
//
// Order: every bucket pair is handled as if the pairs were walked one by one, bucket a of the first object
// ascending, then bucket b of the second ascending (from a itself for an object with itself), then face f of a and
// face g of b; the line scene's workers handle runs of clusters in any order and the calling thread sorts their
// segments into that walk's order and appends them. The abort callback is asked, and progress reported, at every
// 16384th bucket pair of that walk, skipped pairs counted: the segments are the same for any number of threads, also
// after an abort.
//
// Faces crossing on one axis make lines by the square of their number on a few screen segments. A crossing that
// copies another of the walk is not made twice: its screen ends (in the same direction) within 1/128 pixel of the
// other's, its camera ends within 2e-5 of their largest coordinate, and its runs carrying the same brushes,
// instances, material-line index, map coordinates (made from the same face) and, when a face of the scene has
// none-mask or hidden-mask targets, material IDs. Which copies are kept, and with what values, follows from the
// walk's set of lines alone (the copy rule in IntersectionEdges.cpp), not from the search's clusters and chunks, the
// workers or the order of the faces; each screen coordinate of a dropped copy lies within 1/64 pixel of a kept one's,
// and a walk in which no line copies another keeps every line. The kept one is looked at by the hidden-line test as
// any line, the faces of the copies it stands for exempt besides its own two. LineScene::SetDropCopiedLines(false)
// makes every copy. The crossings of a walk whose screen segment and camera ends are the same, bit for bit, have
// their samples looked at once (FindSampleOccluders), and each gets the runs it would get alone.

#include <cstdint>

#include "host/sdk/Point.h"

class LineScene;
struct LineExtractionPass;

// Whether segment a-b crosses triangle p (normal n, which points to the side from which p[0], p[1], p[2] turn
// counter-clockwise), and where: an end of the segment that equals a corner exactly gives that corner (the first in
// corner order); else the segment must cross the triangle's plane strictly and meet the triangle grown by 0.1
// percent about its centroid, so that crossings that fall on a shared edge of two neighbouring triangles are found
// in both.
bool SegmentCrossesTriangle(const Point3 p[3], const Point3& n, const Point3& a, const Point3& b, Point3& point);

// The points of a face pair, triangles t1 (normal nf) and t2 (normal ng): what SegmentCrossesTriangle gives for t1
// with the sides 0-1, 1-2 and 2-0 of t2, then for t2 with those of t1, in that order, and their count; 0 without
// making all six calls when they cannot give two different points (corners shared, and crossings of the other's
// plane by sides that end at no shared corner, are all that can give one; with one corner shared, the calls of the
// sides that end at no shared corner must give a point other than it).
int FacePairPoints(const Point3 t1[3], const Point3& nf, const Point3 t2[3], const Point3& ng, Point3 points[6]);

// Whether the pass makes each mesh's clusters in the spatial face order that the line scene keeps for it, where it
// keeps one (the default), or puts the faces in order every pass by their camera-space boxes: the segments are the
// same either way, bit for bit (the same face pairs are tested, the same lines found and appended in the same
// order, and the copies kept follow from the lines alone).
void SetIntersectionKeptFaceOrder(bool on);

// Whether a walk of an object with itself that drops copies pairs the faces of a pencil (many faces through one
// segment, whose every two give a copy of one line) only with two faces that stand for it (the default), or pairs
// every two of them. The lines kept for the pencil differ between the two only by which of their copies is kept.
void SetIntersectionPencils(bool on);

// What the last pass that ran to its end searched: the face pairs it took up after the tests on the clusters'
// copies (each reaching the crossing points' test), and the faces of the pencils it found.
struct IntersectionSearchCounts {
  std::uint64_t facePairs = 0;
  std::uint64_t pencilFaces = 0;
};
IntersectionSearchCounts LastIntersectionSearchCounts();

// The pass over every pair of objects of scene (the process's line scene unless given). False only when the pass
// has no UVW instances; true otherwise, also after an abort and when the options skip intersections. Appended
// segments stay when the pass is aborted. The scene's window, options and skip flags are restored before it
// returns.
//
// A pass keeps the face pairs that its search of each object pair found for the next pass on the same scene, with
// what the search read of each object; the next pass takes them instead of searching again where what it would read
// is the same bit for bit (an unchanged view of unchanged meshes), and gives the same segments either way.
bool ExtractIntersectionEdges(const LineExtractionPass& pass);
bool ExtractIntersectionEdges(const LineExtractionPass& pass, LineScene& scene);

// Frees what the last pass kept: the next pass searches every object pair.
void DropKeptIntersectionSearch();
