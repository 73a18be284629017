/*
 * Works out which mapping channels an instance's line maps need, stores for each line segment
 * those channels' values at both of its ends, and points a line shade context at them. Create must
 * run first: it collects the channels from the instance's brushes, keeps those the mesh supports,
 * adds the normal channel when any map is present, and numbers the kept channels as slots.
 * AddSegmentUVW then appends one record per segment, which Record and SetupShadeContext read back
 * by index. A record holds channelCount_ values for the start, followed by channelCount_ for the
 * end, in slot order. Clear resets all of this, and the destructor calls it.
 */
#include "lines/engine/UVWInstance.h"

#include <algorithm>
#include <cmath>

#include "host/sdk/Mesh.h"
#include "host/sdk/RenderInstance.h"
#include "host/sdk/Texmap.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/InstanceLinesetInfo.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/SCLine3D.h"

namespace {

// The brushes of every line set of the instance that the renderer has a record of, each once, in line-set then
// slot order.
std::vector<Kvo3Brush*> GatherBrushes(LineRenderer* renderer, const InstanceLinesetInfos& infos, int index) {
  std::vector<Kvo3Brush*> brushes;
  const InstanceLinesetInfo* info = infos.Get(index);
  // With no renderer, or no info for this index, the list is empty and no channel is collected.
  if (!renderer || !info) return brushes;
  std::vector<int> linesets;
  info->AppendLinesets(linesets);
  for (int li : linesets) {
    LinesetRecord* record = renderer->GetRecord(li);
    Kvo3Lineset* lineset = record ? record->LiveLineset() : nullptr;
    if (!lineset) continue;
    for (int side = 0; side < 2; ++side) {
      for (int slot = 0; slot < Kvo3Lineset::kSlotsPerSide; ++slot) {
        Kvo3Brush* brush = lineset->GetBrush(side, slot);
        // The linear find keeps the first occurrence of a brush shared by several line sets or
        // slots.
        if (brush && std::find(brushes.begin(), brushes.end(), brush) == brushes.end()) brushes.push_back(brush);
      }
    }
  }
  return brushes;
}

// The maps of a brush that are evaluated along its lines: its colour and size maps and its detail's distortion
// map. Empty slots are null.
void LineMapsOf(Kvo3Brush* brush, Texmap* maps[3]) {
  maps[0] = brush->GetSubTexmap(1);
  maps[1] = brush->GetSubTexmap(2);
  Kvo3BrushDetail* detail = brush->GetBrushDetail();
  maps[2] = detail ? detail->GetSubTexmap(1) : nullptr;
}

}  // namespace

Point3 SnappedBarycentric(const Point3& p, const Point3& a, const Point3& b, const Point3& c) {
  // Projected onto the triangle's plane through the normal equations, in double: edge runs end on the face's own
  // edges, where single precision would lose the last digits that the snap looks at.
  const double e0[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const double e1[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
  const double ep[3] = {double(p.x) - a.x, double(p.y) - a.y, double(p.z) - a.z};
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  const double d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1);
  const double d20 = dot(ep, e0), d21 = dot(ep, e1);
  const double denom = d00 * d11 - d01 * d01;
  // A degenerate face (collinear or coincident corners) or an overflowing one gives no
  // barycentrics, so the first corner is used.
  if (!(denom > 0.0) || !std::isfinite(denom)) return Point3(1.0f, 0.0f, 0.0f);
  double v = (d11 * d20 - d01 * d21) / denom;
  double w = (d00 * d21 - d01 * d20) / denom;
  double u = 1.0 - v - w;
  if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(w)) return Point3(1.0f, 0.0f, 0.0f);
  // A point off the face clamps its negative weights and renormalises. For example, u=-0.1, v=0.6,
  // w=0.5 becomes 0, 0.545, 0.455. Because u+v+w was 1, clamping only raises the sum, so sum is at
  // least 1 and never zero.
  u = std::max(u, 0.0);
  v = std::max(v, 0.0);
  w = std::max(w, 0.0);
  const double sum = u + v + w;
  u /= sum;
  v /= sum;
  w /= sum;
  // Weights within 1e-6 of a corner snap to exactly that corner.
  if (u > 0.999999) return Point3(1.0f, 0.0f, 0.0f);
  if (v > 0.999999) return Point3(0.0f, 1.0f, 0.0f);
  if (w > 0.999999) return Point3(0.0f, 0.0f, 1.0f);
  return Point3(static_cast<float>(u), static_cast<float>(v), static_cast<float>(w));
}

UVWInstance::UVWInstance() = default;

UVWInstance::~UVWInstance() {
  Clear();
}

void UVWInstance::Clear() {
  store_.FreeAll();
  recordCount_ = 0;
  recordBytes_ = 0;
  channelSet_.SetSize(0);
  channelToSlot_.clear();
  slotToChannel_.clear();
  channelCount_ = 0;
  mapsPresent_ = 0;
  bound_ = false;
  index_ = -1;
}

bool UVWInstance::Create(RenderInstance* inst, int index, LineRenderer* renderer, const InstanceLinesetInfos& infos) {
  Clear();
  if (!inst) return false;
  index_ = index;
  Mesh* mesh = inst->mesh;
  if (!mesh) return true;

  // The instance counts as bound even if no channel is kept later, so its shade context still gets
  // object space.
  bound_ = true;
  objectBox_ = inst->obBox;
  camToObj_ = inst->camToObj;
  objToCam_ = inst->objToCam;
  channelSet_.SetSize(kChannelCount);

  BitArray required(kChannelCount), bump(kChannelCount);
  for (Kvo3Brush* brush : GatherBrushes(renderer, infos, index)) {
    Texmap* maps[3];
    LineMapsOf(brush, maps);
    for (Texmap* map : maps) {
      if (!map) continue;
      mapsPresent_ = 1;
      // The mask is cleared for each map, so that only this map's needs are merged into
      // channelSet_.
      required.ClearAll();
      map->MappingsRequired(0, required, bump);
      for (int c = 0; c < kNumMapChannels; ++c)
        if (required[c]) channelSet_.Set(c);
    }
  }
  // Channels the mesh has no map data for are dropped here, so AddSegmentUVW never reads a missing
  // map.
  for (int c = 0; c < kNumMapChannels; ++c) {
    if (!channelSet_[c]) continue;
    if (mesh->mapSupport(c))
      ++channelCount_;
    else
      channelSet_.Clear(c);
  }
  // The normal channel is added whenever any map exists, even if no mapping channel survived, and
  // it takes a slot of its own.
  if (mapsPresent_) {
    channelSet_.Set(kNormalChannel);
    ++channelCount_;
  }
  if (channelCount_ == 0) return true;

  // Two Point3 per kept channel, one for each end: with three slots, a record holds six.
  recordBytes_ = static_cast<std::uint32_t>(channelCount_) * 2u * sizeof(Point3);
  const std::uint32_t pageBytes = recordBytes_ * kRecordsPerPage;
  // On failure channelCount_ is reset to zero, so that AddSegmentUVW refuses every segment.
  if (!store_.Init(pageBytes, 1, pageBytes, kReservedPages)) {
    channelCount_ = 0;
    return false;
  }
  channelToSlot_.assign(kChannelCount, -1);
  slotToChannel_.reserve(static_cast<std::size_t>(channelCount_));
  // Slots follow ascending channel order, and channelToSlot_ is -1 for each channel that was not
  // kept.
  for (int c = 0; c < kChannelCount; ++c) {
    if (!channelSet_[c]) continue;
    channelToSlot_[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(slotToChannel_.size());
    slotToChannel_.push_back(c);
  }
  return true;
}

int UVWInstance::AddSegmentUVW(RenderInstance* inst, const Point3& camStart, const Point3& camEnd, int face) {
  if (!inst || !inst->mesh || channelCount_ == 0) return -1;
  const Mesh& mesh = *inst->mesh;
  if (face < 0 || face >= mesh.getNumFaces()) return -1;
  // RecordAt finds record r by its page and its position in the page, so records are taken to be
  // handed out in that order.
  auto* record = static_cast<Point3*>(store_.Alloc(recordBytes_));
  if (!record) return -1;

  const Face& f = mesh.faces()[static_cast<std::size_t>(face)];
  const Point3 a = mesh.getVert(static_cast<int>(f.v[0]));
  const Point3 b = mesh.getVert(static_cast<int>(f.v[1]));
  const Point3 c = mesh.getVert(static_cast<int>(f.v[2]));
  const Point3 ends[2] = {camStart, camEnd};
  for (int e = 0; e < 2; ++e) {
    // The ends are given in camera space, while the face corners are in object space.
    const Point3 bary = SnappedBarycentric(inst->camToObj.PointTransform(ends[e]), a, b, c);
    Point3* out = record + e * channelCount_;
    for (int s = 0; s < channelCount_; ++s) {
      const int channel = slotToChannel_[static_cast<std::size_t>(s)];
      Point3 corner[3];
      if (channel == kNormalChannel) {
        for (int k = 0; k < 3; ++k) corner[k] = inst->GetFaceVertNormal(face, k);
      } else {
        const TVFace tf = mesh.getMapFace(channel, face);
        for (int k = 0; k < 3; ++k) corner[k] = mesh.getMapVert(channel, static_cast<int>(tf.t[k]));
      }
      // Each slot blends the three corner values with the same snapped weights.
      out[s] = corner[0] * bary.x + corner[1] * bary.y + corner[2] * bary.z;
    }
  }
  // The index returned is the count before this record.
  return static_cast<int>(recordCount_++);
}

Point3* UVWInstance::RecordAt(std::uint32_t r) const {
  // If kRecordsPerPage were 256, record 600 would be on page 2 at offset 88 records.
  const ChunkPool::Block page = store_.GetBlock(r / kRecordsPerPage);
  return reinterpret_cast<Point3*>(page.memory + (r % kRecordsPerPage) * recordBytes_);
}

const Point3* UVWInstance::Record(int r) const {
  if (r < 0 || static_cast<std::uint32_t>(r) >= recordCount_) return nullptr;
  return RecordAt(static_cast<std::uint32_t>(r));
}

int UVWInstance::SlotOfChannel(int c) const {
  if (c < 0 || c >= static_cast<int>(channelToSlot_.size())) return -1;
  return channelToSlot_[static_cast<std::size_t>(c)];
}

int UVWInstance::ChannelOfSlot(int s) const {
  if (s < 0 || s >= static_cast<int>(slotToChannel_.size())) return -1;
  return slotToChannel_[static_cast<std::size_t>(s)];
}

void UVWInstance::SetupShadeContext(SCLine3D& sc, int record, bool reversed) const {
  // This happens when Create has not bound the instance (no mesh, or not called), and then lines
  // shade in screen space.
  if (!bound_) {
    sc.SetScreenSpace();
    return;
  }
  sc.SetObject(&objectBox_, &camToObj_, &objToCam_);
  const Point3* start = Record(record);
  // An out-of-range record still leaves the object transforms set, but with no channel data.
  if (!start) {
    sc.SetChannels(nullptr, nullptr, nullptr, nullptr);
    return;
  }
  const Point3* end = start + channelCount_;
  // A reversed segment reads its end values as its start.
  if (reversed) std::swap(start, end);
  sc.SetChannels(start, end, &channelSet_, channelToSlot_.data());
}
