#include "host/app/MapBuilding.h"

#include <algorithm>
#include <set>
#include <vector>

#include "host/app/Renderer.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/RenderMapsContext.h"
#include "host/sdk/Texmap.h"

namespace {

// Far more planes than any map uses; a larger count is taken as this many.
constexpr int kMaxClipPlanes = 64;

constexpr ULONG kBuildsMaps = MTLREQ_AUTOREFLECT | MTLREQ_AUTOMIRROR;

// The maps of a material tree that build maps, in depth-first order, each once.
class MapSearch {
 public:
  void Material(Mtl* m) {
    if (!m || !seen_.insert(m).second) return;
    for (int i = 0; i < m->NumSubMtls(); ++i) Material(m->GetSubMtl(i));
    SubMaps(m);
  }
  const std::vector<Texmap*>& Found() const { return found_; }

 private:
  void SubMaps(MtlBase* owner) {
    for (int i = 0; i < owner->NumSubTexmaps(); ++i) {
      if (owner->SubTexmapOn(i)) Map(owner->GetSubTexmap(i));
    }
  }
  void Map(Texmap* map) {
    if (!map || !seen_.insert(map).second) return;
    if (map->Requirements(-1) & kBuildsMaps) {
      found_.push_back(map);
      return;
    }
    SubMaps(map);
  }

  std::set<MtlBase*> seen_;
  std::vector<Texmap*> found_;
};

// The host's context for one BuildMaps call: one node of one frame.
class HostMapsContext : public RenderMapsContext {
 public:
  HostMapsContext(RenderFrame& frame, int instance, const MapBuildOptions& options)
      : frame_(frame), instance_(instance), options_(options), saved_(frame.Context()) {
    for (int i = 0; i < frame_.NumInstances(); ++i) flags_.push_back(frame_.Instance(i)->flags);
  }
  ~HostMapsContext() override { Restore(); }
  HostMapsContext(const HostMapsContext&) = delete;
  HostMapsContext& operator=(const HostMapsContext&) = delete;

  INode* GetNode() override {
    RenderInstance* inst = frame_.Instance(instance_);
    return inst ? inst->node : nullptr;
  }
  int NodeRenderID() override { return instance_; }
  RenderGlobalContext* GetGlobContext() override { return &frame_.Context(); }
  void GetCurrentViewParams(ViewParams& vp) override {
    const ViewParams* frameView = saved_.GetViewParams();
    vp = frameView ? *frameView : ViewParams();
  }
  void GetSubRendParams(SubRendParams& srp) override {
    srp = SubRendParams();
    srp.devWidth = saved_.devWidth;
    srp.devHeight = saved_.devHeight;
    srp.devAspect = saved_.devAspect;
  }

  int Render(Bitmap* bm, ViewParams& vp, SubRendParams& srp, Point4* clipPlanes, int nClipPlanes) override {
    if (!bm || Aborted()) return 0;
    // The renderer shades in the frame's camera space: whatever the last view or the plug-in left is undone first.
    Restore();
    RenderView view;
    view.context = saved_;
    if (!view.context.SetView(srp.devWidth, srp.devHeight, vp, srp.devAspect)) return 0;
    view.context.xc -= static_cast<float>(srp.xorg);
    view.context.yc -= static_cast<float>(srp.yorg);
    view.nearClip = vp.nearClip;
    view.farClip = vp.farClip;
    view.excluded.push_back(instance_);
    view.secondary = true;
    if (clipPlanes) view.clipPlanes.assign(clipPlanes, clipPlanes + std::clamp(nClipPlanes, 0, kMaxClipPlanes));
    RenderOptions ro;
    ro.samples = options_.samples;
    ro.threads = options_.threads;
    ro.checkAbort = options_.checkAbort;
    if (!Renderer::Render(frame_, view, *bm, ro) || Aborted()) return 0;
    Carry(*view.context.GetViewParams());
    return 1;
  }

  // The frame's context as it was before BuildMaps, and the instances back in the frame's camera.
  void Restore() {
    frame_.Context() = saved_;
    if (!carried_) return;
    for (int i = 0; i < frame_.NumInstances(); ++i) {
      RenderInstance* inst = frame_.Instance(i);
      inst->flags = flags_[static_cast<std::size_t>(i)];
      inst->Update(saved_.worldToCam);
    }
    carried_ = false;
  }

 private:
  bool Aborted() const { return options_.checkAbort && options_.checkAbort(); }
  // The context and the instances take the camera of a view just rendered; an instance is hidden from that view
  // when its node does not show in reflections, whether the frame's camera sees it or not.
  void Carry(const ViewParams& vp) {
    RenderGlobalContext& rgc = frame_.Context();
    rgc.SetViewCamera(vp);
    for (int i = 0; i < frame_.NumInstances(); ++i) {
      RenderInstance* inst = frame_.Instance(i);
      inst->SetFlag(RenderInstance::kHidden, inst->node && !inst->node->GetSecondaryVisibility());
      inst->Update(rgc.worldToCam);
    }
    carried_ = true;
  }

  RenderFrame& frame_;
  int instance_;
  const MapBuildOptions& options_;
  const RenderGlobalContext saved_;
  std::vector<ULONG> flags_;  // the instances' flags in the frame
  bool carried_ = false;
};

std::string Named(MtlBase* m) {
  CStr name = m->GetFullName();
  return std::string("\"") + name.str() + "\"";
}

}  // namespace

bool BuildFrameMaps(RenderFrame& frame, const MapBuildOptions& options, std::string* error) {
  const TimeValue t = frame.Time();
  for (int i = 0; i < frame.NumInstances(); ++i) {
    RenderInstance* inst = frame.Instance(i);
    if (!inst || !inst->IsRenderable() || !inst->mtl) continue;
    MapSearch search;
    search.Material(inst->mtl);
    for (Texmap* map : search.Found()) {
      if (options.checkAbort && options.checkAbort()) return true;
      int built = 0;
      {
        HostMapsContext context(frame, i, options);
        built = map->BuildMaps(t, context);
      }
      if (!built && !(options.checkAbort && options.checkAbort())) {
        const char* node = inst->node ? inst->node->GetName() : nullptr;
        if (error)
          *error = std::string("node \"") + (node ? node : "") + "\": the map " + Named(map) +
                   " could not build its views";
        return false;
      }
    }
  }
  return true;
}
