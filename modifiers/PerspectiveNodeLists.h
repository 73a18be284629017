#pragma once
// The node lists of the perspective rollouts: which nodes a camera modifier deforms (its target objects), how group
// heads stand for their members, and which camera node the modify panel edits the camera modifier on.

#include <vector>

class INode;
class Kvo3PerspectiveCamMod;
class Kvo3PerspectiveObjMod;

// Appends every descendant of node to list, depth first, each child before its own descendants.
void CollectChildNodes(std::vector<INode*>& list, INode* node);
// Walks list in order (entries appended on the way included) and appends the descendants of every group head.
void ExpandGroupHeads(std::vector<INode*>& list);
// The first object modifier in node's world-space stack bound to camMod and cameraNode; null when none (or the node
// has no such stack).
Kvo3PerspectiveObjMod* FindObjMod(INode* node, Kvo3PerspectiveCamMod* camMod, INode* cameraNode);
// For a group head: whether its members (groups inside it too) are bound, all of them or (all false) the first;
// true for a group without members. For any other node: whether FindObjMod finds a modifier.
bool IsGroupBound(INode* node, Kvo3PerspectiveCamMod* camMod, INode* cameraNode, bool all);
// Appends the target objects below node: nodes bound to the camera modifier, and closed groups bound as a whole
// (or without members) in place of their members; an open group shows its members.
void CollectTargetNodes(std::vector<INode*>& list, INode* node, Kvo3PerspectiveCamMod* camMod, INode* cameraNode);
// The camera node the modify panel edits camMod on: only while camMod's rollout is open and it is edited on
// exactly one node; else null.
INode* CurrentCameraNode(Kvo3PerspectiveCamMod* camMod);
