#include "modifiers/linemerge/LineMergeScene.h"

#include <cstring>

#include "core/util/MtlTreeWalk.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/Effect.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/MtlList.h"
#include "lines/Kvo3Line.h"
#include "modifiers/linemerge/Kvo3HelperLineMerge.h"

std::vector<Kvo3Line*> SceneLineEffects() {
  std::vector<Kvo3Line*> lines;
  Interface* ip = GetCOREInterface();
  for (int i = 0; ip && i < ip->NumEffects(); ++i) {
    if (Kvo3Line* line = AsKvo3Line(ip->GetEffect(i))) lines.push_back(line);
  }
  return lines;
}

namespace {

// The node that holds object, directly or through the modifier stacks built on it.
INode* NodeHolding(ReferenceTarget* object, int depth) {
  constexpr int kMaxStacks = 8;  // a stack on a stack on a stack: deeper is no pipeline this host builds
  if (!object || depth > kMaxStacks) return nullptr;
  for (int i = 0; i < object->NumDependents(); ++i) {
    ReferenceMaker* d = object->GetDependent(i);
    if (auto* node = dynamic_cast<INode*>(d)) {
      if (node->GetObjectRef() == object || node->GetObjOrWSMRef() == object) return node;
    } else if (auto* stack = dynamic_cast<IDerivedObject*>(d); stack && stack->GetObjRef() == object) {
      if (INode* node = NodeHolding(stack, depth + 1)) return node;
    }
  }
  return nullptr;
}

}  // namespace

INode* FindHelperNode(Kvo3HelperLineMerge* helper) {
  return NodeHolding(helper, 0);
}

bool IsInScene(INode* node) {
  Interface* ip = GetCOREInterface();
  INode* root = ip ? ip->GetRootNode() : nullptr;
  if (!node || !root) return false;
  while (node->GetParentNode()) node = node->GetParentNode();
  return node == root;
}

namespace {

void Walk(INode* node, SceneContents& out, MtlList& mtls) {
  ReferenceTarget* n = node;
  out.nodes.Append(1, &n);
  CollectMtlTree(node->GetMtl(), mtls);
  for (int i = 0; i < node->NumberOfChildren(); ++i) Walk(node->GetChildNode(i), out, mtls);
}

}  // namespace

SceneContents CollectSceneContents() {
  SceneContents contents;
  Interface* ip = GetCOREInterface();
  INode* root = ip ? ip->GetRootNode() : nullptr;
  if (!root) return contents;
  MtlList mtls;
  Walk(root, contents, mtls);
  for (int i = 0; i < mtls.Count(); ++i) {
    ReferenceTarget* m = mtls[i];
    contents.mtls.Append(1, &m);
  }
  return contents;
}

bool SameName(const char* a, const char* b) {
  // Byte equality is equality of whole characters in any multibyte encoding, so nothing is split.
  return a && b && std::strcmp(a, b) == 0;
}
