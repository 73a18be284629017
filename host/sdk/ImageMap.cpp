/*
 * Implements the bitmap texture: a class descriptor with its two-parameter block, a sampler that
 * looks up the shared decoded picture, and the map that reads its parameters, loads the file and
 * evaluates through the sampler. ReadParams reads the parameters and then calls Load without
 * retry, while LoadMapFiles updates the map and then calls Load with retry. Evaluation only reads
 * image_ and gives opaque black, 0 or no perturbation when there is none.
 */
#include "host/sdk/ImageMap.h"

namespace {

struct Statics {
  HostTexmapClassDesc desc{"Bitmap", "ImageMap", IMAGE_MAP_CLASS_ID, []() -> HostTexmap* { return new ImageMap; }};
  ParamBlockDesc2 block{0, "parameters", 0, &desc, P_AUTO_CONSTRUCT, HostTexmap::kPBlockRef};
  Statics() {
    block.AddParam(ImageMap::kFileName, "fileName", TYPE_FILENAME, 0, 0).Default("");
    block.AddParam(ImageMap::kFiltering, "filtering", TYPE_BOOL, 0, 0).Default(true);
  }
};

// The function-local static builds the descriptor and block on first use, so their construction
// order against other statics does not matter.
Statics& TheStatics() {
  static Statics s;
  return s;
}

}  // namespace

ClassDesc2* GetImageMapDesc() {
  return &TheStatics().desc;
}

class ImageSampler : public MapSampler {
 public:
  // The sampler borrows a raw pointer from the map's shared_ptr, so it must not outlive the map's
  // current picture; each Eval makes one on the stack.
  explicit ImageSampler(const ImageMap& map) : image_(map.image_.get()), filtering_(map.filtering_) {}
  AColor Sample(ShadeContext&, float u, float v) override {
    if (!image_) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
    return filtering_ ? image_->Bilinear(u, v) : image_->Nearest(u, v);
  }
  AColor SampleFilter(ShadeContext&, float u, float v, float du, float dv) override {
    if (!image_) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
    return filtering_ ? image_->Filtered(u, v, du, dv) : image_->Nearest(u, v);
  }

 private:
  const MapImage* image_;
  bool filtering_;
};

ImageMap::ImageMap() : HostTexmap(GetImageMapDesc(), true) {
  CacheDefaults();
}

ImageMap::~ImageMap() = default;

void ImageMap::ReadParams(TimeValue t, Interval& valid) {
  if (IParamBlock2* pb = GetParamBlock()) {
    const char* name = nullptr;
    // A failed lookup and a null name both give an empty file name, which Load treats as no
    // picture, not as an error.
    fileName_ = pb->GetValue(kFileName, t, name, valid) && name ? name : "";
    int filtering = 1;
    pb->GetValue(kFiltering, t, filtering, valid);
    filtering_ = filtering != 0;
  }
  Load(false);
}

bool ImageMap::Load(bool retry) {
  const bool same = attempted_ && fileName_ == loadedName_;
  // With the same name already tried, Load returns at once if a picture is loaded, the name is
  // empty, or retry is off. Only a retry after a failed read goes on to read the file again.
  if (same && (image_ || fileName_.empty() || !retry)) return image_ != nullptr || fileName_.empty();
  attempted_ = true;
  loadedName_ = fileName_;
  error_.clear();
  image_.reset();
  if (fileName_.empty()) return true;
  std::string why;
  image_ = MapImage::Shared(fileName_, &why);
  if (!image_) {
    error_ = "cannot read \"" + fileName_ + "\": " + why;
    return false;
  }
  return true;
}

int ImageMap::LoadMapFiles(TimeValue t) {
  Interval iv = FOREVER;
  Update(t, iv);
  return Load(true) ? 1 : 0;
}

AColor ImageMap::EvalColor(ShadeContext& sc) {
  if (!image_) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
  ImageSampler sampler(*this);
  return ColorThrough(sc, sampler);
}

float ImageMap::EvalMono(ShadeContext& sc) {
  if (!image_) return 0.0f;
  ImageSampler sampler(*this);
  return MonoThrough(sc, sampler);
}

Point3 ImageMap::EvalNormalPerturb(ShadeContext& sc) {
  if (!image_) return Point3(0.0f, 0.0f, 0.0f);
  ImageSampler sampler(*this);
  return BumpThrough(sc, sampler);
}

RefTargetHandle ImageMap::Clone(RemapDir& remap) {
  auto* copy = static_cast<ImageMap*>(HostTexmap::Clone(remap));
  if (!copy) return nullptr;
  // The copy names the same file: share the picture instead of reading it again.
  copy->image_ = image_;
  copy->loadedName_ = loadedName_;
  copy->attempted_ = attempted_;
  copy->error_ = error_;
  return copy;
}
