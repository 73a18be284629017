#pragma once
// The host's own modifiers and its modifier stacks, registered so that scenes name them and scene files keep them.
//
//   Twist (object space): turns the object about its local z axis, by 0 at the bottom of the box it had when the
//   twist was added and by `angle` (degrees in scenes, animatable) at the top, in proportion to the height between.
//   It works on a triangle mesh (the host converts other geometry first) and honours a soft selection (a vertex
//   turns by its weight times its angle) when the mesh has one; otherwise every vertex turns.

#include "host/app/ClassDirectory.h"
#include "host/sdk/Interval.h"

class INode;
class Modifier;

void RegisterModifierClasses(ClassDirectory& directory);

// Puts mod into the node's object-space or world-space stack (by its super class) at modIndex (0: the top), making
// the stack when the node has none. The mod context's box is what the node's pipeline gives at time t, in object
// space (world space for a world-space modifier), before mod is added. False for a node without an object, or a
// modifier that is neither kind or would make a reference loop.
bool AddNodeModifier(INode& node, Modifier& mod, int modIndex, TimeValue t);
