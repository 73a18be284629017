#pragma once
// ImageMap: a picture from a PNG file ("fileName") over the map's coordinates. With "filtering" on (the default)
// lookups are bilinear and, where the pixel footprint covers several texels, averaged through mip levels; off,
// each lookup takes the texel it falls in. The colour is premultiplied by the file's alpha.
//
// The file is read by Update or LoadMapFiles (on the host's thread, before a render) whenever the file name
// differs from the one last read; renders only look the picture up. Maps that read the same file share one
// decoded picture (MapImage::Shared). A file that cannot be read — missing, a folder or a FIFO, not a PNG,
// damaged, too large — makes LoadMapFiles answer 0 with the reason in LoadError(), for the host to report; the map
// then evaluates as opaque black. LoadMapFiles tries such a file again (it may have appeared since). An empty file
// name is no error: the map is black.

#include <memory>
#include <string>

#include "host/sdk/HostTexmap.h"
#include "host/sdk/MapImage.h"

constexpr Class_ID IMAGE_MAP_CLASS_ID(0x42544D50, 0x00000001);

class ImageMap : public HostTexmap {
 public:
  enum : ParamID { kFileName = 0, kFiltering = 1 };

  ImageMap();
  ~ImageMap() override;

  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  // Reads the named file unless it is the picture in use; 0 when it cannot be read.
  int LoadMapFiles(TimeValue t) override;
  RefTargetHandle Clone(RemapDir& remap) override;

  // The picture in use (null when there is none) and why the last read failed (empty after a success).
  const MapImage* GetImage() const { return image_.get(); }
  const std::string& LoadError() const { return error_; }

 protected:
  void ReadParams(TimeValue t, Interval& valid) override;

 private:
  friend class ImageSampler;
  // Reads fileName_ unless it is the name last tried (retry: unless it is the picture in use).
  bool Load(bool retry);

  std::string fileName_;
  bool filtering_ = true;
  std::shared_ptr<const MapImage> image_;  // clones share the read picture, which never changes
  std::string loadedName_;                 // the name image_ (or error_) belongs to
  bool attempted_ = false;
  std::string error_;
};

ClassDesc2* GetImageMapDesc();
