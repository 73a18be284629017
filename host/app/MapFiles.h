#pragma once
// Loading the files texture maps read (pictures), as a host does before it renders: a map whose file cannot be
// read stops the render with an error instead of rendering black.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk/Interval.h"

class ReferenceTarget;
class Scene;
class Texmap;

// A set of reference targets, kept as a bit per object handle (handles are never reused), in pages made as the
// first handle in them is added: a walk over a scene of millions of objects costs about a bit an object, where a
// hash set of pointers cost some forty bytes.
class TargetSet {
 public:
  // Adds target; false when it was in the set already.
  bool Insert(const ReferenceTarget* target);

 private:
  static constexpr std::uint64_t kPageBits = 1 << 15;
  std::vector<std::unique_ptr<std::uint64_t[]>> pages_;  // by handle / kPageBits
};

// LoadMapFiles(t) of every texture map reachable from root through references (root included), each map once
// across calls that share `seen`. False at the first map whose files cannot be read: *failed is that map and *why
// the reason.
bool LoadMapFilesUnder(ReferenceTarget* root, TimeValue t, TargetSet& seen,
                       Texmap** failed, std::string* why);

// The same for a whole scene (every node's material and object, and the scene's other objects); the error names
// the map and says why.
bool LoadSceneMapFiles(Scene& scene, TimeValue t, std::string* error);

// How messages name a map: map "Wall", or the class's name for a map without one.
std::string MapLabel(Texmap* map);
