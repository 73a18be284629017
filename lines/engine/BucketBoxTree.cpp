/*
 * Builds a median-split bounding-box tree over non-empty boxes and lists which of them meet a
 * query box. Build gathers the items (box, centre, source index). BuildNode then partitions items_
 * in place, so each node covers one contiguous range and its two children sit side by side in
 * nodes_. Query walks down from the root with an explicit stack and tests the items of each leaf
 * it reaches.
 */
#include "lines/engine/BucketBoxTree.h"

#include <algorithm>

#include "lines/engine/LineSceneObject.h"

namespace {

constexpr std::uint32_t kLeafItems = 4;
// Deeper than any tree of 2^32 items split at their median can be.
constexpr int kMaxDepth = 64;

Box3 Union(const Box3& a, const Box3& b) {
  return Box3(Point3(std::min(a.pmin.x, b.pmin.x), std::min(a.pmin.y, b.pmin.y), std::min(a.pmin.z, b.pmin.z)),
              Point3(std::max(a.pmax.x, b.pmax.x), std::max(a.pmax.y, b.pmax.y), std::max(a.pmax.z, b.pmax.z)));
}

}  // namespace

void BucketBoxTree::Clear() {
  nodes_.clear();
  items_.clear();
}

void BucketBoxTree::Build(std::span<const FaceBucket> buckets) {
  Clear();
  // If gathering or building throws, the tree is cleared before the exception is rethrown, so a
  // caller never sees a half-built tree.
  try {
    for (std::size_t i = 0; i < buckets.size(); ++i) {
      const Box3& box = buckets[i].camBox;
      if ((buckets[i].andFlags & FF_NO_ISECT) || box.IsEmpty()) continue;
      items_.push_back(Item{box, box.Center(), static_cast<std::uint32_t>(i)});
    }
    BuildItems();
  } catch (...) {
    Clear();
    throw;
  }
}

void BucketBoxTree::Build(std::span<const Box3> boxes) {
  Clear();
  try {
    items_.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (!boxes[i].IsEmpty()) items_.push_back(Item{boxes[i], boxes[i].Center(), static_cast<std::uint32_t>(i)});
    BuildItems();
  } catch (...) {
    Clear();
    throw;
  }
}

void BucketBoxTree::BuildItems() {
  if (items_.empty()) return;
  // Halving stops below kLeafItems + 1 items, so leaves hold at least two and the tree has fewer than n nodes.
  nodes_.reserve(items_.size() + 1);
  nodes_.emplace_back();
  BuildNode(0, 0, static_cast<std::uint32_t>(items_.size()));
}

void BucketBoxTree::BuildNode(std::uint32_t at, std::uint32_t begin, std::uint32_t end) {
  Box3 box = items_[begin].box;
  Box3 centres(items_[begin].centre, items_[begin].centre);
  for (std::uint32_t i = begin + 1; i < end; ++i) {
    box = Union(box, items_[i].box);
    centres = Union(centres, Box3(items_[i].centre, items_[i].centre));
  }
  nodes_[at].box = box;
  if (end - begin <= kLeafItems) {
    nodes_[at].first = begin;
    nodes_[at].count = end - begin;
    return;
  }
  // Halves along the axis in which the centres spread most; equal centres keep index order.
  const Point3 spread = centres.Width();
  const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
  // With 10 items, mid is begin + 5, which gives halves of 5 and 5. Each 5 splits again into 2 and
  // 3, so here the leaves hold two to four items.
  const std::uint32_t mid = begin + (end - begin) / 2;
  std::nth_element(items_.begin() + begin, items_.begin() + mid, items_.begin() + end,
                   [axis](const Item& a, const Item& b) {
                     const float ca = a.centre[axis], cb = b.centre[axis];
                     // The index tie-break makes the comparison a strict order, so equal centres
                     // always split the same way.
                     return ca < cb || (ca == cb && a.index < b.index);
                   });
  const auto children = static_cast<std::uint32_t>(nodes_.size());
  nodes_.emplace_back();
  nodes_.emplace_back();
  nodes_[at].first = children;
  nodes_[at].count = 0;
  BuildNode(children, begin, mid);
  BuildNode(children + 1, mid, end);
}

void BucketBoxTree::Query(const Box3& query, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (nodes_.empty() || query.IsEmpty()) return;
  std::uint32_t stack[kMaxDepth + 1];
  int depth = 0;
  // Each step down pops one node and pushes two, which leaves at most one sibling waiting per
  // level. The stack therefore stays within depth + 1 entries.
  stack[depth++] = 0;
  while (depth > 0) {
    const Node& node = nodes_[stack[--depth]];
    if (!BoxesMeet(node.box, query)) continue;
    if (node.count == 0) {
      stack[depth++] = node.first;
      stack[depth++] = node.first + 1;
      continue;
    }
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
      if (BoxesMeet(items_[i].box, query)) out.push_back(items_[i].index);
  }
  // Each item lies in exactly one leaf, so no index repeats. Sorting removes the dependence on the
  // order of the walk.
  std::sort(out.begin(), out.end());
}
