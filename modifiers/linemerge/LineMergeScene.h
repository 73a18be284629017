#pragma once
// What the line merge reads of the host's scene, shared by its notification handlers and the merge itself.

#include <vector>

#include "host/sdk/Tab.h"
#include "modifiers/linemerge/LineMerge.h"

class INode;
class Kvo3HelperLineMerge;
class Kvo3Line;
class ReferenceTarget;

// The scene's line effects, in the order of its render-effect list.
std::vector<Kvo3Line*> SceneLineEffects();

// The node whose object (at the bottom of its modifier stack) is the helper; null when none is.
INode* FindHelperNode(Kvo3HelperLineMerge* helper);
// Whether node lies under the scene's root node (the root included).
bool IsInScene(INode* node);

// The scene's root node and then, depth first in child order, every node below it; and the materials of those
// nodes in the same walk, each with its sub-materials, each material once.
struct SceneContents {
  Tab<ReferenceTarget*> nodes;
  Tab<ReferenceTarget*> mtls;
};
SceneContents CollectSceneContents();

// The handler that answers the merge's questions (empty when no one does).
const LineMergeChoiceHandler& LineMergeHandler();

// Names compared as the merge compares them: case-sensitively, and never equal when either is missing.
bool SameName(const char* a, const char* b);
