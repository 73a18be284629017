#pragma once
// SubtreeItem: a node of an ordered tree that carries one value. A node owns its children: destroying it (or
// DeleteDescendants) destroys the nodes below it, deepest first. The values are not owned.

#include <utility>
#include <vector>

template <class T>
class SubtreeItem {
 public:
  explicit SubtreeItem(T value = T{}) : data(std::move(value)) {}
  virtual ~SubtreeItem() { DeleteDescendants(); }
  SubtreeItem(const SubtreeItem&) = delete;
  SubtreeItem& operator=(const SubtreeItem&) = delete;

  // Puts node (unlinked) right after this one among its siblings.
  void InsertAfter(SubtreeItem* node) {
    node->parent = parent;
    node->prevSibling = this;
    node->nextSibling = nextSibling;
    if (nextSibling) nextSibling->prevSibling = node;
    nextSibling = node;
  }
  // Takes this node (with its subtree) out of its parent and siblings.
  void Unlink() {
    if (parent && parent->firstChild == this) parent->firstChild = nextSibling;
    if (prevSibling) prevSibling->nextSibling = nextSibling;
    if (nextSibling) nextSibling->prevSibling = prevSibling;
    parent = prevSibling = nextSibling = nullptr;
  }
  // Puts node (unlinked) before the other children.
  void InsertFirstChild(SubtreeItem* node) {
    node->parent = this;
    node->prevSibling = nullptr;
    node->nextSibling = firstChild;
    if (firstChild) firstChild->prevSibling = node;
    firstChild = node;
  }
  void DeleteDescendants() {
    while (SubtreeItem* c = firstChild) {
      c->Unlink();
      delete c;
    }
  }
  // The next node in pre-order (first child, else the next sibling of this node or of its nearest ancestor that
  // has one); null at the end.
  SubtreeItem* Next() const {
    if (firstChild) return firstChild;
    for (const SubtreeItem* n = this; n; n = n->parent) {
      if (n->nextSibling) return n->nextSibling;
    }
    return nullptr;
  }
  // Sorts the children (an exchange sort: every later child that compares smaller moves into each place in turn),
  // then each child's children the same way.
  template <class Less>
  void SortChildren(const Less& less) {
    std::vector<SubtreeItem*> kids;
    for (SubtreeItem* c = firstChild; c; c = c->nextSibling) kids.push_back(c);
    for (std::size_t i = 0; i < kids.size(); ++i) {
      for (std::size_t j = i + 1; j < kids.size(); ++j) {
        if (less(kids[j]->data, kids[i]->data)) std::swap(kids[i], kids[j]);
      }
    }
    firstChild = nullptr;
    for (std::size_t k = kids.size(); k-- > 0;) {
      kids[k]->parent = nullptr;
      InsertFirstChild(kids[k]);
    }
    for (SubtreeItem* c : kids) c->SortChildren(less);
  }
  int NumChildren() const {
    int n = 0;
    for (const SubtreeItem* c = firstChild; c; c = c->nextSibling) ++n;
    return n;
  }
  // The number of ancestors: the root's children have depth 1.
  int Depth() const {
    int d = 0;
    for (const SubtreeItem* p = parent; p; p = p->parent) ++d;
    return d;
  }

  T data;
  SubtreeItem* parent = nullptr;
  SubtreeItem* firstChild = nullptr;
  SubtreeItem* nextSibling = nullptr;
  SubtreeItem* prevSibling = nullptr;
};
