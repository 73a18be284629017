#pragma once
// MapViewImages: the images a map renders from views of the scene, kept per node (by render ID) so that one map
// shared by several nodes shows each node its own views. BuildMaps (user-interface thread, before shading) makes
// and fills a node's images; evaluations (render threads, several at once) only read them. A node's images are
// made before any view is rendered into them, so the store never changes while a view of another node is shaded.

#include <map>
#include <vector>

#include "host/sdk/Bitmap.h"

class MapViewImages {
 public:
  // The images of node nodeId, count of them (those it had are kept, others added empty); null when the count is
  // below 1 or the memory cannot be had.
  std::vector<Bitmap>* Prepare(int nodeId, int count);
  // The images of node nodeId, or null when none were made.
  const std::vector<Bitmap>* Find(int nodeId) const;
  // Forgets node nodeId's images (a node that has no view any more shows none).
  void Drop(int nodeId);
  void Clear() { images_.clear(); }

 private:
  std::map<int, std::vector<Bitmap>> images_;
};

// The colour of bm at the continuous pixel position (x, y), pixel centres lying at half-integer positions,
// interpolated between the four nearest pixels; positions outside the image take the nearest edge pixel. Transparent
// black for an empty image.
AColor SampleBilinear(const Bitmap& bm, float x, float y);
