#include "host/sdk/MapViewImages.h"

#include <algorithm>
#include <cmath>
#include <new>

std::vector<Bitmap>* MapViewImages::Prepare(int nodeId, int count) {
  if (count < 1) return nullptr;
  try {
    std::vector<Bitmap>& images = images_[nodeId];
    images.resize(static_cast<std::size_t>(count));
    return &images;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const std::vector<Bitmap>* MapViewImages::Find(int nodeId) const {
  const auto it = images_.find(nodeId);
  return it == images_.end() ? nullptr : &it->second;
}

void MapViewImages::Drop(int nodeId) {
  images_.erase(nodeId);
}

AColor SampleBilinear(const Bitmap& bm, float x, float y) {
  const int w = bm.Width();
  const int h = bm.Height();
  if (w < 1 || h < 1 || !std::isfinite(x) || !std::isfinite(y)) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(w - 1));
  const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h - 1));
  const int x0 = static_cast<int>(fx);
  const int y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, w - 1);
  const int y1 = std::min(y0 + 1, h - 1);
  const float tx = fx - static_cast<float>(x0);
  const float ty = fy - static_cast<float>(y0);
  const AColor top = bm.GetColor(x0, y0) * (1.0f - tx) + bm.GetColor(x1, y0) * tx;
  const AColor bottom = bm.GetColor(x0, y1) * (1.0f - tx) + bm.GetColor(x1, y1) * tx;
  return top * (1.0f - ty) + bottom * ty;
}
