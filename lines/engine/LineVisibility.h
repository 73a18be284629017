#pragma once
// Hidden-line visibility: whether the faces of the line scene hide the points of a screen segment that an
// extraction pass found, and, for silhouette and open edges, whether the other side of the edge shows the object
// itself (an object line) or something else (an outline).
//
// A segment is sampled at n = 1 + floor(1.5 L) points (L its screen length), at (i + 0.5) / n of its length. Each
// sample is looked at along its sight ray, from the eye (perspective) or from in front of the scene (parallel) to
// the sample pulled towards the viewer by a hundredth of a pixel, so that the surface it lies on does not hide it.
// A sample is hidden when a face of a candidate bucket strictly crosses that stretch of the ray, except:
//  - in a pass that asks for it (SightRaySetup::throughSample; the intersection lines), a face whose plane passes
//    through the sample's point, up to a bound on the rounding of the point and of the plane, relative to the
//    magnitudes of their camera coordinates (ThroughSampleMargin in LineVisibility.cpp): the faces of other objects
//    through an intersection line would otherwise hide some of its samples by rounding;
//  - the edge's own faces (an edge never hides itself);
//  - faces flagged FF_NO_MASKING (culled faces, and faces of a Line Functions material with masking off);
//  - faces outside a clip plane of the pass's options;
//  - faces whose Line Functions material names the edge's object (with the material ID of its face) in its
//    none-mask list.
// A hidden sample is dropped (drawn on neither side) when a face whose hidden-mask list names the edge lies in
// front of it; a sample outside a clip plane, or at the eye, is dropped too.
//
// Stacked copies of a face (LineSceneObject::StackOf) are looked at once, through the face that stands for them,
// which is exempt as an own face only when every copy is: the answers are those of looking at each copy.
//
// Edges that lie on one screen segment (the same ends, as the intersection lines of many faces crossing on one axis
// have) share their samples: FindSampleOccluders finds once, per sample, the faces that may hide it from any of
// them, and EdgeSampleVisibility gives each edge the answers SampleVisibility would give it.
//
// The candidate buckets of a sample are those a scan for the segment's box finds (LineBucketIndex.h says which)
// that hold the sample's point; the scene's bucket index gives them per point, with the faces that may lie under it.
//
// Everything reads the line scene's caches only; it runs under the scene's lock inside an extraction pass. The
// functions write only the caller's lists and bit sets, so any number of threads may sample at once once the
// scene's buckets and bucket index are built (LineScene::BuildBucketIndex from one thread first).

#include <cstdint>
#include <span>
#include <vector>

#include "host/sdk/BitArray.h"
#include "host/sdk/Box2.h"
#include "host/sdk/Point.h"

class CheckAbortCallback;
class LineBucketIndex;
class LineScene;
class LineSceneObject;
struct FaceBucket;
struct FaceStack;
struct GroupPlanes;

// The buckets the samples of one segment may look at.
struct SegmentCandidates {
  FBox2 query;  // the box of the segment's ends (and of the ends moved by the outline offset)
  const LineBucketIndex* index = nullptr;  // the scene's index; null when it cannot be built
  std::vector<const FaceBucket*> scanned;  // without an index: the scan's buckets for query, in scan order
};

// A sight ray: origin + direction * parameter.
struct SightRay {
  Point3 origin;
  Point3 direction;
  Point3 At(float h) const { return origin + direction * h; }
};

// Faces that an edge exempts as its own besides f1 and f2 (EdgeOwners::more): faces that hold the edge's line too,
// as those of the intersection lines that an intersection line stands for. Face numbers in ascending order, of o1
// in of1 and of o2 in of2 (of an edge's one object all in of1). A face that stands for a stack of several copies is
// exempt only through f1 and f2, as before (see OwnStack in LineVisibility.cpp).
struct MoreOwnFaces {
  std::span<const std::int32_t> of1;
  std::span<const std::int32_t> of2;
};

// The edge whose samples are tested: its own faces (f2 -1 for an edge with one face) and the objects they belong
// to (o1 owns f1, o2 owns f2; the same object for the edges of one object).
struct EdgeOwners {
  int f1 = -1;
  int f2 = -1;
  const LineSceneObject* o1 = nullptr;
  const LineSceneObject* o2 = nullptr;
  // More own faces, or null. EdgeSampleVisibility does not look at them: an edge with more own faces is tested with
  // SampleVisibility.
  const MoreOwnFaces* more = nullptr;

  bool IsOwnFace(const LineSceneObject* obj, int face) const {
    return (face == f1 && obj == o1) || (face == f2 && obj == o2) || (more && IsMoreOwnFace(obj, face));
  }
  bool IsMoreOwnFace(const LineSceneObject* obj, int face) const;
};

// The sight-ray set-up of one pass: where parallel rays start and the lowest ray parameter that counts.
struct SightRaySetup {
  float originDepth = 0.0f;     // parallel views: the camera z the rays start from
  float lowerParameter = 0.0f;  // 0, or -1e30 for a view without depth limits
  // Whether a face whose plane passes through a sample's point, up to the rounding of the point and of the plane,
  // leaves the sample unhidden (intersection lines: see the header comment). Off, such a face may hide it, or not,
  // by rounding.
  bool throughSample = false;
  // The pass's abort callback, when sampling is to stop early once the host's abort is raised (AbortRaised).
  const CheckAbortCallback* abort = nullptr;
};

// Prepares candidates for the segment with screen ends s and e (and the ends moved by offset, when given): the
// buckets of every bound, unskipped object that overlap their box.
void CollectCandidateBuckets(LineScene& scene, const Point2& s, const Point2& e, SegmentCandidates& candidates,
                             const Point2* offset);

// The outline test of one segment: which sides run it, the edge's object, and the step across the segment at which
// the other side of the edge is looked at.
struct OutlineTest {
  int sideFlags[2] = {0, 0};  // visible side, hidden side
  const LineSceneObject* ownObject = nullptr;
  Point2 offset;
};

// The number of samples of a segment of screen length `length`.
int SampleCount(float length);

// Where the sight rays of scene start for the pass in progress (see the header comment; parallel rays never start
// behind a face of the scene).
SightRaySetup MakeSightRaySetup(LineScene& scene);

// Samples screen segment s-e (camera ends p-q) against its candidates. occluded, kept and outline (when given) get
// one bit per sample: occluded set = hidden; kept clear = dropped; outline set = outline, clear = object line (only
// where the outline test ran for the sample's side). Returns the sample count; 0 when rays.abort stopped it (the bits
// then say nothing).
int SampleVisibility(LineScene& scene, const SightRaySetup& rays, const Point2& s, const Point2& e, const Point3& p,
                     const Point3& q, const SegmentCandidates& candidates, BitArray& occluded, BitArray& kept,
                     const EdgeOwners& owners, const OutlineTest* outlineTest, BitArray* outline);

// A face that strictly crosses a sample's sight ray (inside the clip planes), whatever edge is looked at.
struct SampleOccluder {
  const LineSceneObject* obj = nullptr;
  int face = -1;
  int mtlId = 0;  // looked up only for faces with none-mask or hidden-mask targets
  std::uint8_t flags = 0;
  // The stack whose bucket it was found in (LineSceneObject::StackBucketOf), whose copies each edge asks about.
  const FaceStack* stack = nullptr;
};

// The faces that may hide the samples of one screen segment from an edge on it, found once for every edge on it.
// A sample keeps enough of them to answer for any edge: an edge exempts at most two faces as its own, and exempts
// the faces of none-mask targets by their object and material ID, so three faces without none-mask targets hide the
// sample from every edge, and three with the same object and material ID from every edge their lists do not name.
struct SampleOccluders {
  int samples = 0;
  std::vector<std::uint8_t> dropped;      // per sample: at the eye or outside a clip plane, so dropped from every edge
  std::vector<std::int32_t> first;        // per sample, and one past the last: where its faces start in faces
  std::vector<SampleOccluder> faces;      // the hiding faces of each sample
  std::vector<std::int32_t> firstMasked;  // the same for the hidden-mask faces in front of each sample
  std::vector<SampleOccluder> masked;     // one per object and material ID
  bool mayMeetHiddenMask = false;
  // What a stack's copies are asked about for an edge: the segment's query box, and per sample its screen point
  // and the camera depths its ray is tested between.
  FBox2 query;
  std::vector<Point2> points;
  std::vector<float> depths;  // two per sample
};

// The occluders of screen segment s-e (camera ends p-q) among candidates, for every edge on it. Returns the sample
// count; 0 when rays.abort stopped it.
int FindSampleOccluders(LineScene& scene, const SightRaySetup& rays, const Point2& s, const Point2& e, const Point3& p,
                        const Point3& q, const SegmentCandidates& candidates, SampleOccluders& occluders);

// Whether the bounds of g show that no face whose plane they hold strictly crosses the sight ray between pa and pb as
// the hidden-line test computes it (its rounding included), so that the index may pass over their group unlooked at.
bool PlanesMissRay(const GroupPlanes& g, const Point3& pa, const Point3& pb);

// Sets g.originSide (see GroupPlanes) for the bounds g holds: PlanesMissRay then answers for a pb at the origin (either
// zero) without its side test for pb.
void NoteOriginSide(GroupPlanes& g);

// The bits SampleVisibility gives the edge of owners (without an outline test) on the segment of occluders.
void EdgeSampleVisibility(const SampleOccluders& occluders, const EdgeOwners& owners, BitArray& occluded,
                          BitArray& kept);
