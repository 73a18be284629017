#pragma once
// BucketBoxTree: a bounding-box tree over the camera boxes of one object's face buckets, so that the intersection
// pass finds the buckets of an object that a box meets without looking at every bucket: the work then grows with
// the number of overlapping buckets, not with the product of the two objects' bucket counts.
//
// What a query answers is fixed by the boxes alone (every bucket in the tree whose camera box meets the query box,
// as Box3::Intersects says, ascending by index); how the tree splits them only decides how fast it is found.
// Built, the tree is only read, so any number of threads may query it at once.

#include <cstdint>
#include <span>
#include <vector>

#include "host/sdk/Box3.h"

struct FaceBucket;

// Box3::Intersects for boxes known not to be empty: boxes that only touch meet.
inline bool BoxesMeet(const Box3& a, const Box3& b) {
  return a.pmin.x <= b.pmax.x && b.pmin.x <= a.pmax.x && a.pmin.y <= b.pmax.y && b.pmin.y <= a.pmax.y &&
         a.pmin.z <= b.pmax.z && b.pmin.z <= a.pmax.z;
}

class BucketBoxTree {
 public:
  // Builds the tree over the buckets that can take part in intersections: those with a face without FF_NO_ISECT
  // (so with a camera box). A failed allocation throws std::bad_alloc and leaves the tree empty.
  void Build(std::span<const FaceBucket> buckets);
  // Builds the tree over any boxes: box i, unless it is empty, is item i.
  void Build(std::span<const Box3> boxes);
  void Clear();
  // The boxes in the tree.
  std::size_t Count() const { return items_.size(); }

  // Replaces out with the indices of the kept boxes that meet query, ascending. An empty query meets nothing.
  void Query(const Box3& query, std::vector<std::uint32_t>& out) const;

 private:
  struct Node {
    Box3 box;
    // A leaf: the items [first, first + count); an inner node (count 0): its children first and first + 1.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  struct Item {
    Box3 box;
    Point3 centre;
    std::uint32_t index;
  };

  // Builds the nodes over the items gathered.
  void BuildItems();
  // Fills node `at` with the items [begin, end).
  void BuildNode(std::uint32_t at, std::uint32_t begin, std::uint32_t end);

  std::vector<Node> nodes_;
  std::vector<Item> items_;
};
