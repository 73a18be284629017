#pragma once
// The host's viewport pass. It has no screen: what objects and modifiers draw goes into the viewport's display
// list (GraphicsWindow.h), which tests and tools read.
//
// DrawViewport walks the node tree depth first; for each node it lets the base object draw itself, then every
// enabled modifier of its stacks, the object-space ones from the bottom of the stack up and then the world-space
// ones, each with its mod context on that node. Modifiers decide themselves what they show (some only while they
// are edited, or while their node is selected). Each call starts with the identity transform and the render limits
// the pass began with.
//
// ViewportBounds is the box zooming to everything shows: each geometry node's mesh in world space, or what any
// other object draws (its GetWorldBoundBox), grown by what every modifier adds in GetWorldBoundBox.

#include "host/sdk/Box3.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/Interval.h"

class INode;

void DrawViewport(INode* root, TimeValue t, ViewExp& vpt);
Box3 ViewportBounds(INode* root, TimeValue t, ViewExp& vpt);
