/*
 * Loads the files of every texture map reachable from a scene's nodes and objects, stopping at the
 * first failure. TargetSet records visited targets as bits by handle. One set is shared by every
 * root, so a map reached from several roots is loaded once.
 */
#include "host/app/MapFiles.h"

#include <vector>

#include "host/app/Scene.h"
#include "host/sdk/ImageMap.h"
#include "host/sdk/INode.h"
#include "host/sdk/Texmap.h"

bool TargetSet::Insert(const ReferenceTarget* target) {
  const AnimHandle handle = target->GetHandle();
  // With 32768 handles a page, handle 70000 falls in page 2, word 4464 / 64 = 69, bit 70000 % 64 =
  // 48.
  const std::size_t page = static_cast<std::size_t>(handle / kPageBits);
  if (page >= pages_.size()) pages_.resize(page + 1);
  // make_unique of an array value-initialises it, so every bit starts clear.
  if (!pages_[page]) pages_[page] = std::make_unique<std::uint64_t[]>(kPageBits / 64);  // zeroed
  std::uint64_t& word = pages_[page][handle % kPageBits / 64];
  const std::uint64_t bit = std::uint64_t{1} << (handle % 64);
  if (word & bit) return false;
  word |= bit;
  return true;
}

bool LoadMapFilesUnder(ReferenceTarget* root, TimeValue t, TargetSet& seen,
                       Texmap** failed, std::string* why) {
  std::vector<ReferenceTarget*> stack{root};
  while (!stack.empty()) {
    ReferenceTarget* target = stack.back();
    stack.pop_back();
    // A target is marked when it is visited, even if its load then fails.
    if (!target || !seen.Insert(target)) continue;
    if (auto* map = dynamic_cast<Texmap*>(target); map && !map->LoadMapFiles(t)) {
      if (failed) *failed = map;
      if (why) {
        auto* image = dynamic_cast<ImageMap*>(map);
        *why = image && !image->LoadError().empty() ? image->LoadError() : "its files cannot be read";
      }
      return false;
    }
    // Pushed in reverse so that reference 0 is taken next, keeping a depth-first walk in reference
    // order.
    for (int i = target->NumRefs() - 1; i >= 0; --i) stack.push_back(target->GetReference(i));
  }
  return true;
}

bool LoadSceneMapFiles(Scene& scene, TimeValue t, std::string* error) {
  TargetSet seen;
  std::vector<ReferenceTarget*> roots;
  std::vector<INode*> nodes{scene.RootNode()};
  while (!nodes.empty()) {
    INode* node = nodes.back();
    nodes.pop_back();
    if (!node) continue;
    roots.push_back(node);
    // Children are pushed in reverse so that they are visited in child order.
    for (int i = node->NumberOfChildren() - 1; i >= 0; --i) nodes.push_back(node->GetChildNode(i));
  }
  for (int i = 0; i < scene.NumObjects(); ++i) roots.push_back(scene.GetObject(i));
  for (ReferenceTarget* root : roots) {
    Texmap* failed = nullptr;
    std::string why;
    if (!LoadMapFilesUnder(root, t, seen, &failed, &why)) {
      if (error) *error = MapLabel(failed) + ": " + why;
      return false;
    }
  }
  return true;
}

std::string MapLabel(Texmap* map) {
  const CStr& name = map->GetName();
  if (!name.isNull() && name.Length() > 0) return "map \"" + std::string(name.data()) + "\"";
  CStr cls;
  map->GetClassName(cls);
  return "a map of class " + std::string(cls.isNull() ? "?" : cls.data());
}
