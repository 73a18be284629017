/*
 * Finds which scene nodes a perspective camera modifier deforms and which camera node it is edited
 * on. CollectTargetNodes walks the hierarchy below a root: it uses FindObjMod to test a single
 * node and IsGroupBound to decide whether a closed group counts as one entry. CollectChildNodes
 * and ExpandGroupHeads flatten hierarchies and groups into plain lists. CurrentCameraNode reads
 * the modify panel's state. The functions share no state.
 */
#include "modifiers/PerspectiveNodeLists.h"

#include "host/sdk/DerivedObject.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveCamModDlgProc.h"
#include "modifiers/Kvo3PerspectiveObjMod.h"

// Recursion depth follows the depth of the hierarchy. A null child is skipped together with its
// subtree. For a root with children A (child A1) and B, the list gets A, A1, B.
void CollectChildNodes(std::vector<INode*>& list, INode* node) {
  if (!node) return;
  for (int i = 0; i < node->NumberOfChildren(); ++i) {
    INode* child = node->GetChildNode(i);
    if (!child) continue;
    list.push_back(child);
    CollectChildNodes(list, child);
  }
}

void ExpandGroupHeads(std::vector<INode*>& list) {
  // Indexed: the list grows while it is walked.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] && list[i]->IsGroupHead()) CollectChildNodes(list, list[i]);
}

// The super class and class ID are tested before the dynamic_cast, so only that modifier class is
// cast. Both the camera modifier reference and the camera node must match. A node can therefore
// carry modifiers for other cameras without them being returned.
Kvo3PerspectiveObjMod* FindObjMod(INode* node, Kvo3PerspectiveCamMod* camMod, INode* cameraNode) {
  IDerivedObject* stack = node ? node->GetWSMDerivedObject() : nullptr;
  if (!stack) return nullptr;
  for (int i = 0; i < stack->NumModifiers(); ++i) {
    Modifier* mod = stack->GetModifier(i);
    if (!mod || mod->SuperClassID() != WSM_CLASS_ID || mod->ClassID() != kKvo3PerspectiveObjModClassID) continue;
    auto* objMod = dynamic_cast<Kvo3PerspectiveObjMod*>(mod);
    if (objMod && objMod->GetReference(Kvo3PerspectiveObjMod::kCamModRef) == camMod &&
        objMod->GetCameraNode() == cameraNode)
      return objMod;
  }
  return nullptr;
}

// Recursion follows nested groups. With all false, only the first child decides, and a null first
// child gives false. A head with no children returns true because the loop never runs.
bool IsGroupBound(INode* node, Kvo3PerspectiveCamMod* camMod, INode* cameraNode, bool all) {
  if (!node) return false;
  if (!node->IsGroupHead()) return FindObjMod(node, camMod, cameraNode) != nullptr;
  for (int i = 0; i < node->NumberOfChildren(); ++i) {
    if (!IsGroupBound(node->GetChildNode(i), camMod, cameraNode, all)) return false;
    if (!all) break;
  }
  return true;
}

void CollectTargetNodes(std::vector<INode*>& list, INode* node, Kvo3PerspectiveCamMod* camMod, INode* cameraNode) {
  if (!node) return;
  for (int i = 0; i < node->NumberOfChildren(); ++i) {
    INode* child = node->GetChildNode(i);
    if (!child) continue;
    if (child->IsGroupHead()) {
      // The stand-in's group heads carry no object: they are told apart before the pass-through below.
      if (child->IsOpenGroupHead()) {
        CollectTargetNodes(list, child, camMod, cameraNode);
      } else if (child->NumberOfChildren() == 0 || IsGroupBound(child, camMod, cameraNode, true)) {
        list.push_back(child);
      } else {
        CollectTargetNodes(list, child, camMod, cameraNode);
      }
      continue;
    }
    // The children are walked even when this node is not listed, because a bound node can sit
    // under an unbound parent.
    if (child->GetObjectRef() && FindObjMod(child, camMod, cameraNode)) list.push_back(child);
    CollectTargetNodes(list, child, camMod, cameraNode);
  }
}

INode* CurrentCameraNode(Kvo3PerspectiveCamMod* camMod) {
  IObjParam* ip = Kvo3PerspectiveCamMod::EditInterface();
  Kvo3PerspectiveCamModDlgProc* proc = Kvo3PerspectiveCamModDlgProc::Open();
  if (!ip || !camMod || !proc || proc->mod != camMod) return nullptr;
  Tab<ModContext*> contexts;
  Tab<INode*> nodes;
  ip->GetModContexts(contexts, nodes);
  // A modifier shared by several selected nodes yields more than one context, so there is no
  // single camera node.
  return contexts.Count() == nodes.Count() && nodes.Count() == 1 ? nodes[0] : nullptr;
}
