#pragma once
// Loading the files texture maps read (pictures), as a host does before it renders: a map whose file cannot be
// read stops the render with an error instead of rendering black.

#include <string>
#include <unordered_set>

#include "host/sdk/Interval.h"

class ReferenceTarget;
class Scene;
class Texmap;

// LoadMapFiles(t) of every texture map reachable from root through references (root included), each map once
// across calls that share `seen`. False at the first map whose files cannot be read: *failed is that map and *why
// the reason.
bool LoadMapFilesUnder(ReferenceTarget* root, TimeValue t, std::unordered_set<ReferenceTarget*>& seen,
                       Texmap** failed, std::string* why);

// The same for a whole scene (every node's material and object, and the scene's other objects); the error names
// the map and says why.
bool LoadSceneMapFiles(Scene& scene, TimeValue t, std::string* error);

// How messages name a map: map "Wall", or the class's name for a map without one.
std::string MapLabel(Texmap* map);
