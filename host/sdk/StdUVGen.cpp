/*
 * Turns a shading sample into 2-D texture coordinates and samples a map with them. Every setting
 * lives in one Settings value: each setter copies it, bounds the new field and hands it to Change.
 * Change records undo, stores the settings, rederives the rotation and scale, and notifies
 * dependents. Settings are not animated, so time arguments are ignored. Evaluation runs Source,
 * then MapCoords (offset, rotation, scale, noise, blur footprint), then SampleAt (tiling or
 * mirroring), while GetBumpDP gives the matching surface directions. Save and Load exchange one
 * versioned settings chunk.
 */
#include "host/sdk/StdUVGen.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Undo record of one change of a generator's settings.
class StdUVGenRestore : public RestoreObj {
 public:
  // Keeps the generator's handle rather than a pointer, so a record that outlives its generator
  // does nothing.
  StdUVGenRestore(StdUVGen* gen, const StdUVGen::Settings& before, const StdUVGen::Settings& after)
      : gen_(gen->GetHandle()), before_(before), after_(after) {}
  void Restore(int) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  CStr Description() override { return CStr("Coordinates change"); }

 private:
  // Goes through Change, which sees the hold restoring or redoing and so records no further undo
  // entry.
  void Apply(const StdUVGen::Settings& s) {
    // Handles are never reused: a handle that still resolves is this generator.
    if (auto* gen = static_cast<StdUVGen*>(Animatable::GetAnimByHandle(gen_))) gen->Change(s);
  }

  AnimHandle gen_;
  StdUVGen::Settings before_;
  StdUVGen::Settings after_;
};

namespace {

constexpr USHORT kSettingsChunk = 0x0100;
// Load accepts only this exact version, so changing the chunk layout means changing this number.
constexpr std::uint32_t kFormatVersion = 1;
// Only these tiling bits survive SetTextureTiling and Load.
constexpr int kTilingBits = kUVTileU | kUVTileV | kUVMirrorU | kUVMirrorV;
// Only the noise flags survive SetFlag and Load, and GetFlag answers only for them.
constexpr ULONG kFlagBits = kUVGenNoise | kUVGenNoiseAnimate;

}  // namespace

// Derives from the default settings so evaluation works before any setter runs. This relies on s_
// being constructed before d_.
StdUVGen::StdUVGen() : d_(Derive(s_)) {}
StdUVGen::~StdUVGen() = default;

Class_ID StdUVGen::ClassID() {
  return STDUV_GEN_CLASS_ID;
}
void StdUVGen::GetClassName(CStr& s) {
  s = "StdUVGen";
}
BOOL StdUVGen::IsStdUVGen() {
  return TRUE;
}

StdUVGen* GetNewDefaultUVGen() {
  return new StdUVGen;
}

void StdUVGen::Reset() {
  // Goes through Change, so a reset can be undone and notifies dependents like any edit.
  Change(Settings{});
}

void StdUVGen::Change(const Settings& next) {
  // Equal settings return at once, so a no-op edit leaves no undo record and sends no
  // notification.
  if (next == s_) return;
  // Records only while a hold is open and not during undo or redo. Otherwise restoring a change
  // would record a new one.
  if (theHold.Holding() && !theHold.RestoreOrRedoing()) theHold.Put(new StdUVGenRestore(this, s_, next));
  s_ = next;
  // Rederived on every change so d_ never lags behind s_.
  d_ = Derive(s_);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void StdUVGen::SetFloat(float Settings::*field, float f, float min) {
  // Non-finite values are dropped, and the field is floored at min. For example, SetBlur(-0.3)
  // stores 0.
  if (!std::isfinite(f)) return;
  Settings next = s_;
  next.*field = std::max(f, min);
  Change(next);
}

void StdUVGen::SetInt(int Settings::*field, int v, int min, int max) {
  Settings next = s_;
  // Out-of-range values are clamped, not rejected. For example, SetNoiseLev above kMaxNoiseLevels
  // stores kMaxNoiseLevels.
  next.*field = std::clamp(v, min, max);
  Change(next);
}

int StdUVGen::GetCoordMapping() const {
  return s_.coordMapping;
}
void StdUVGen::SetCoordMapping(int mapping) {
  SetInt(&Settings::coordMapping, mapping, kUVMapExplicit, kUVMapScreenEnv);
}

// The time argument is ignored because the settings are not animated.
float StdUVGen::GetUOffs(TimeValue) const {
  return s_.uOffs;
}
void StdUVGen::SetUOffs(float f, TimeValue) {
  SetFloat(&Settings::uOffs, f);
}
float StdUVGen::GetVOffs(TimeValue) const {
  return s_.vOffs;
}
void StdUVGen::SetVOffs(float f, TimeValue) {
  SetFloat(&Settings::vOffs, f);
}
float StdUVGen::GetUScl(TimeValue) const {
  return s_.uScl;
}
void StdUVGen::SetUScl(float f, TimeValue) {
  SetFloat(&Settings::uScl, f);
}
float StdUVGen::GetVScl(TimeValue) const {
  return s_.vScl;
}
void StdUVGen::SetVScl(float f, TimeValue) {
  SetFloat(&Settings::vScl, f);
}
float StdUVGen::GetAng(TimeValue) const {
  return s_.ang;
}
void StdUVGen::SetAng(float f, TimeValue) {
  SetFloat(&Settings::ang, f);
}
float StdUVGen::GetUAng(TimeValue) const {
  return s_.uAng;
}
void StdUVGen::SetUAng(float f, TimeValue) {
  SetFloat(&Settings::uAng, f);
}
float StdUVGen::GetVAng(TimeValue) const {
  return s_.vAng;
}
void StdUVGen::SetVAng(float f, TimeValue) {
  SetFloat(&Settings::vAng, f);
}
float StdUVGen::GetWAng(TimeValue) const {
  return s_.wAng;
}
void StdUVGen::SetWAng(float f, TimeValue) {
  SetFloat(&Settings::wAng, f);
}
float StdUVGen::GetBlur(TimeValue) const {
  return s_.blur;
}
void StdUVGen::SetBlur(float f, TimeValue) {
  SetFloat(&Settings::blur, f, 0.0f);
}
float StdUVGen::GetBlurOffs(TimeValue) const {
  return s_.blurOffs;
}
void StdUVGen::SetBlurOffs(float f, TimeValue) {
  SetFloat(&Settings::blurOffs, f);
}
float StdUVGen::GetNoiseAmt(TimeValue) const {
  return s_.noiseAmt;
}
void StdUVGen::SetNoiseAmt(float f, TimeValue) {
  SetFloat(&Settings::noiseAmt, f);
}
float StdUVGen::GetNoiseSize(TimeValue) const {
  return s_.noiseSize;
}
void StdUVGen::SetNoiseSize(float f, TimeValue) {
  SetFloat(&Settings::noiseSize, f);
}
int StdUVGen::GetNoiseLev(TimeValue) const {
  return s_.noiseLev;
}
void StdUVGen::SetNoiseLev(int lev, TimeValue) {
  SetInt(&Settings::noiseLev, lev, kMinNoiseLevels, kMaxNoiseLevels);
}
float StdUVGen::GetNoisePhs(TimeValue) const {
  return s_.noisePhs;
}
void StdUVGen::SetNoisePhs(float f, TimeValue) {
  SetFloat(&Settings::noisePhs, f);
}

int StdUVGen::GetTextureTiling() const {
  return s_.textureTiling;
}
void StdUVGen::SetTextureTiling(int tiling) {
  Settings next = s_;
  // Bits outside the tile and mirror bits are dropped.
  next.textureTiling = tiling & kTilingBits;
  Change(next);
}
int StdUVGen::GetMapChannel() const {
  return s_.mapChannel;
}
void StdUVGen::SetMapChannel(int channel) {
  SetInt(&Settings::mapChannel, channel, kMinMapChannel, kMaxMapChannel);
}
int StdUVGen::GetSymFlags() const {
  return s_.symFlags;
}
void StdUVGen::SetSymFlags(int flags) {
  Settings next = s_;
  // Stored exactly as given, with no mask or range.
  next.symFlags = flags;
  Change(next);
}
int StdUVGen::GetHideMapBackFlag() const {
  return s_.hideMapBack;
}
void StdUVGen::SetHideMapBackFlag(int hide) {
  // Any nonzero value is stored as 1.
  SetInt(&Settings::hideMapBack, hide != 0, 0, 1);
}
int StdUVGen::GetUVWSource() const {
  return s_.uvwSource;
}
void StdUVGen::SetUVWSource(int source) {
  SetInt(&Settings::uvwSource, source, kUVWSourceChannel, kUVWSourceWorldXYZ);
}
int StdUVGen::GetSlotType() const {
  return s_.slotType;
}
void StdUVGen::InitSlotType(int slotType) {
  // Goes through Change like the setters, so it can be undone and notifies dependents.
  SetInt(&Settings::slotType, slotType, kMapSlotTexture, kMapSlotEnvironment);
}
int StdUVGen::GetAxis() const {
  return s_.axis;
}
void StdUVGen::SetAxis(int axis) {
  SetInt(&Settings::axis, axis, kUVAxisXY, kUVAxisZX);
}
int StdUVGen::GetClipFlag() const {
  return s_.clip;
}
void StdUVGen::SetClipFlag(BOOL clip) {
  SetInt(&Settings::clip, clip != 0, 0, 1);
}

int StdUVGen::GetFlag(ULONG mask) const {
  // A mask with no noise bits always answers 0.
  return (s_.flags & mask & kFlagBits) != 0 ? 1 : 0;
}
void StdUVGen::SetFlag(ULONG mask, int value) {
  Settings next = s_;
  // Bits outside the noise flags are ignored, so they can be neither set nor cleared.
  mask &= kFlagBits;
  next.flags = value ? (next.flags | mask) : (next.flags & ~mask);
  Change(next);
}

RefTargetHandle StdUVGen::Clone(RemapDir& remap) {
  auto* copy = new StdUVGen;
  // Settings and derived values are copied directly rather than through Change, so the new copy
  // records no undo and sends no notification.
  copy->s_ = s_;
  copy->d_ = d_;
  copy->SetName(GetName());
  BaseClone(this, copy, remap);
  return copy;
}

// ---- scene file ----

namespace {

template <typename T>
bool Put(ISave* isave, T v) {
  return WriteValue(isave, v) == IO_OK;
}

}  // namespace

IOResult StdUVGen::Save(ISave* isave) {
  const Settings& s = s_;
  isave->BeginChunk(kSettingsChunk);
  bool ok = Put(isave, kFormatVersion);
  // The layout is the version, then these 11 values as int32 in this order, then 13 floats. Load
  // reads the same order.
  for (int v : {s.coordMapping, s.noiseLev, s.textureTiling, s.mapChannel, s.symFlags, s.hideMapBack, s.uvwSource,
                s.slotType, s.axis, s.clip, static_cast<int>(s.flags)})
    ok = ok && Put(isave, static_cast<std::int32_t>(v));
  for (float f : {s.uOffs, s.vOffs, s.uScl, s.vScl, s.ang, s.uAng, s.vAng, s.wAng, s.blur, s.blurOffs, s.noiseAmt,
                  s.noiseSize, s.noisePhs})
    ok = ok && Put(isave, f);
  isave->EndChunk();
  return ok ? IO_OK : IO_ERROR;
}

IOResult StdUVGen::Load(ILoad* iload) {
  Settings s;
  bool saw = false;
  IOResult r;
  // Chunks with other ids are closed unread, so only the settings chunk is interpreted.
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kSettingsChunk) {
      std::uint32_t version = 0;
      // A second settings chunk, a failed version read or any other version fails the whole load.
      if (saw || ReadValue(iload, &version) != IO_OK || version != kFormatVersion) return IO_ERROR;
      std::int32_t ints[11];
      for (auto& v : ints) {
        if (ReadValue(iload, &v) != IO_OK) return IO_ERROR;
      }
      float floats[13];
      for (auto& f : floats) {
        // A non-finite float fails the load instead of being stored.
        if (ReadValue(iload, &f) != IO_OK || !std::isfinite(f)) return IO_ERROR;
      }
      // Values get the same bounds the setters apply, so a loaded generator holds nothing a setter
      // could not produce.
      s.coordMapping = std::clamp(ints[0], kUVMapExplicit, kUVMapScreenEnv);
      s.noiseLev = std::clamp(ints[1], kMinNoiseLevels, kMaxNoiseLevels);
      s.textureTiling = ints[2] & kTilingBits;
      s.mapChannel = std::clamp(ints[3], kMinMapChannel, kMaxMapChannel);
      s.symFlags = ints[4];
      s.hideMapBack = ints[5] != 0;
      s.uvwSource = std::clamp(ints[6], kUVWSourceChannel, kUVWSourceWorldXYZ);
      s.slotType = std::clamp(ints[7], kMapSlotTexture, kMapSlotEnvironment);
      s.axis = std::clamp(ints[8], kUVAxisXY, kUVAxisZX);
      s.clip = ints[9] != 0;
      s.flags = static_cast<ULONG>(ints[10]) & kFlagBits;
      float* fields[] = {&s.uOffs, &s.vOffs, &s.uScl,     &s.vScl,     &s.ang,       &s.uAng,    &s.vAng,
                         &s.wAng,  &s.blur,  &s.blurOffs, &s.noiseAmt, &s.noiseSize, &s.noisePhs};
      for (int i = 0; i < 13; ++i) *fields[i] = floats[i];
      // Blur gets the same floor of 0 as SetBlur.
      s.blur = std::max(s.blur, 0.0f);
      saw = true;
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  // The loop must end at the end of the data, not on an error, and exactly one settings chunk must
  // have been read.
  if (r != IO_END || !saw) return IO_ERROR;
  theHold.Suspend();  // a loaded object's settings are its starting state, not an edit
  // Change rederives d_ and notifies dependents. If the loaded settings equal the current ones, it
  // returns early and d_ already matches.
  Change(s);
  theHold.Resume();
  return IO_OK;
}

// ---- evaluation ----

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

using Mat3 = float[3][3];

// out must not alias a or b, because it is written while a and b are still being read. Derive
// therefore multiplies into a separate zy.
void Multiply(const Mat3 a, const Mat3 b, Mat3 out) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
}

// A right-handed rotation by angle about coordinate axis `axis` (0 u, 1 v, 2 w), for column vectors.
void Rotation(int axis, float angle, Mat3 out) {
  const float c = std::cos(angle), s = std::sin(angle);
  // a and b are the other two axes in cyclic order. For axis 2 they are 0 and 1, giving u' = c u -
  // s v and v' = s u + c v.
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = i == j ? 1.0f : 0.0f;
  }
  out[a][a] = c;
  out[a][b] = -s;
  out[b][a] = s;
  out[b][b] = c;
}

// Step 4 for one axis; tile is the whole tiles removed on a wrapped axis.
float TileAxis(float m, bool wrap, bool mirror, int& tile) {
  // Only the wrap branch reports a nonzero tile. Mirroring and clamping report 0.
  tile = 0;
  if (!std::isfinite(m)) return 0.0f;
  if (mirror) {
    // Mirroring has period 2 and wins over wrap when both bits are set. For example, 1.3 gives
    // t=1.3 and returns 0.7, and -0.4 gives t=1.6 and returns 0.4.
    const float t = m - 2.0f * std::floor(m * 0.5f);
    return std::clamp(t <= 1.0f ? t : 2.0f - t, 0.0f, 1.0f);
  }
  if (wrap) {
    // For example, 2.25 gives tile 2 and 0.25, and -0.25 gives tile -1 and 0.75.
    const float fl = std::floor(m);
    float t = m - fl;
    // Clamping before the cast keeps the tile inside int range for very large coordinates.
    tile = static_cast<int>(std::clamp(fl, -1.0e9f, 1.0e9f));
    if (t >= 1.0f) {  // a value just below a whole number can round up to it
      t = 0.0f;
      ++tile;
    }
    return t;
  }
  // With neither bit set, coordinates outside 0..1 stick to the edge.
  return std::clamp(m, 0.0f, 1.0f);
}

// The source vector (x, y, z) as (u, v, w) for an axis choice.
Point3 ByAxis(const Point3& p, int axis) {
  // For the YZ choice, u=y, v=z and w=x; for ZX, u=z, v=x and w=y.
  switch (axis) {
    case kUVAxisYZ:
      return Point3(p.y, p.z, p.x);
    case kUVAxisZX:
      return Point3(p.z, p.x, p.y);
    default:
      return p;
  }
}

Point3 Apply(const float m[3][3], const Point3& p) {
  return Point3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z);
}

// Half the footprint: the two samples of a central difference then lie one footprint apart.
float StepFor(float footprint) {
  // For example, a footprint of 0.01 gives 0.005 and a footprint of 1 is capped at 0.125. A zero
  // or negative footprint gives a fixed 5e-4.
  return footprint > 0.0f ? std::clamp(0.5f * footprint, 1.0e-4f, 0.125f) : 5.0e-4f;
}

}  // namespace

// The rotation is Rz(-(ang+wAng)) x Ry(-vAng) x Rx(-uAng). Applied to a column vector, the u-axis
// rotation acts first and the w-axis rotation last. The w scale is 1.
StdUVGen::Derived StdUVGen::Derive(const Settings& s) {
  Derived d;
  Mat3 rx, ry, rz, zy;
  Rotation(0, -s.uAng, rx);
  Rotation(1, -s.vAng, ry);
  Rotation(2, -(s.ang + s.wAng), rz);
  Multiply(rz, ry, zy);
  Multiply(zy, rx, d.rot);
  d.scale[0] = s.uScl;
  d.scale[1] = s.vScl;
  d.scale[2] = 1.0f;
  return d;
}

void StdUVGen::Source(ShadeContext& sc, Point3& src, Point3& ds) const {
  // Zeroed first, so the environment mappings report no footprint.
  ds = Point3(0.0f, 0.0f, 0.0f);
  switch (s_.coordMapping) {
    case kUVMapScreenEnv: {
      Point2 uv, duv;
      sc.ScreenUV(uv, duv);
      src = Point3(uv.x, uv.y, 0.0f);
      ds = Point3(duv.x, duv.y, 0.0f);
      return;
    }
    case kUVMapSphereEnv:
    case kUVMapCylinderEnv:
    case kUVMapShrinkEnv: {
      // The environment mappings use the world-space view direction. phi is its azimuth in
      // -pi..pi.
      const Point3 d = Normalize(sc.VectorTo(sc.V(), REF_WORLD));
      const float phi = std::atan2(d.y, d.x);
      // Clamping guards acos and asin against rounding just beyond plus or minus 1.
      const float z = std::clamp(d.z, -1.0f, 1.0f);
      if (s_.coordMapping == kUVMapShrinkEnv) {
        // Shrink-wrap places directions in a disc. Straight up (z=1) lands at the centre
        // (0.5,0.5), and straight down lands on a circle of radius 0.5.
        const float r = std::acos(z) / kTwoPi;
        src = Point3(0.5f + r * std::cos(-phi), 0.5f + r * std::sin(-phi), 0.0f);
      } else if (s_.coordMapping == kUVMapCylinderEnv) {
        // The floor on radius avoids dividing by zero when looking straight up or down. A
        // horizontal direction gives v=0.5, and one at 45 degrees upward gives v=1.
        const float radius = std::max(std::sqrt(d.x * d.x + d.y * d.y), 1.0e-6f);
        src = Point3(0.5f - phi / kTwoPi, 0.5f + 0.5f * z / radius, 0.0f);
      } else {
        // Spherical mapping puts v=1 straight up and v=0 straight down; u runs once around the
        // azimuth.
        src = Point3(0.5f - phi / kTwoPi, 0.5f + std::asin(z) / kPi, 0.0f);
      }
      return;
    }
    default:
      break;
  }
  Point3 p, dp;
  switch (s_.uvwSource) {
    // Vertex colour reads channel 0. Any unlisted source falls through to the chosen map channel.
    case kUVWSourceVertexColor:
      p = sc.UVW(0);
      dp = sc.DUVW(0);
      break;
    case kUVWSourceObjectXYZ:
      p = sc.PObj();
      dp = sc.DPObj();
      break;
    case kUVWSourceWorldXYZ:
      p = sc.PointTo(sc.P(), REF_WORLD);
      dp = sc.VectorTo(sc.DP(), REF_WORLD);
      break;
    default:
      p = sc.UVW(s_.mapChannel);
      dp = sc.DUVW(s_.mapChannel);
      break;
  }
  // The same axis reordering goes to the point and to its derivative, so the footprint matches the
  // coordinates.
  src = ByAxis(p, s_.axis);
  ds = ByAxis(dp, s_.axis);
}

void StdUVGen::MapCoords(ShadeContext& sc, Point2& m, Point2& dm) const {
  Point3 src, ds;
  Source(sc, src, ds);
  // Rotation is about the centre of the offset tile. For example, with no rotation, uOffs 0 and
  // uScl 2, a source u of 0.75 gives (0.25 x 2) + 0.5 = 1.0.
  Point3 lin = Apply(d_.rot, src - Point3(0.5f + s_.uOffs, 0.5f + s_.vOffs, 0.0f));
  m = Point2(lin.x * d_.scale[0] + 0.5f, lin.y * d_.scale[1] + 0.5f);

  if (s_.flags & kUVGenNoise) {
    // The size is floored to avoid dividing by zero; its sign is ignored.
    const float size = std::max(std::fabs(s_.noiseSize), 1.0e-4f);
    float phase = s_.noisePhs;
    // Animated noise adds the current time in seconds to the phase.
    if (s_.flags & kUVGenNoiseAnimate) phase += static_cast<float>(sc.CurTime()) / static_cast<float>(TIME_TICKSPERSEC);
    // Noise is sampled at the unoffset, unrotated source point, so offset and rotation edits do
    // not change the noise pattern on the surface.
    const Point3 q = src / size;
    float nu = 0.0f, nv = 0.0f, weight = 0.0f, f = 1.0f;
    // Each octave doubles the frequency and halves the weight. The sum is divided by the total
    // weight, so adding levels adds detail without scaling up the displacement.
    for (int level = 0; level < s_.noiseLev; ++level, f *= 2.0f) {
      nu += noise3(Point3(q.x * f, q.y * f, q.z * f + phase)) / f;
      // The fixed shifts sample another region of the same noise, so the v displacement differs
      // from the u displacement.
      nv += noise3(Point3(q.x * f + 31.7f, q.y * f + 17.3f, q.z * f + phase)) / f;
      weight += 1.0f / f;
    }
    m.x += 0.1f * s_.noiseAmt * nu / weight;
    m.y += 0.1f * s_.noiseAmt * nv / weight;
  }

  const Point3 dl = Apply(d_.rot, ds);
  // The footprint is the rotated, scaled source derivative times blur, plus blurOffs, floored at
  // 0. For example, a derivative of 0.01 with uScl 2, blur 1 and blurOffs 0 gives 0.02. Noise does
  // not widen it.
  dm = Point2(std::fabs(dl.x * d_.scale[0]) * s_.blur + s_.blurOffs,
              std::fabs(dl.y * d_.scale[1]) * s_.blur + s_.blurOffs);
  dm.x = std::max(dm.x, 0.0f);
  dm.y = std::max(dm.y, 0.0f);
}

float StdUVGen::SampleAt(ShadeContext& sc, MapSampler* sampler, Point2 m, Point2 dm, bool filter, AColor* color) const {
  int iu = 0, iv = 0;
  const float u = TileAxis(m.x, s_.textureTiling & kUVTileU, s_.textureTiling & kUVMirrorU, iu);
  const float v = TileAxis(m.y, s_.textureTiling & kUVTileV, s_.textureTiling & kUVMirrorV, iv);
  // The sampler receives the whole tiles removed on wrapped axes before sampling.
  sampler->SetTileNumbers(iu, iv);
  // The colour path writes through color and returns 0. The mono path returns the value itself.
  if (color) {
    *color = filter ? sampler->SampleFilter(sc, u, v, dm.x, dm.y) : sampler->Sample(sc, u, v);
    return 0.0f;
  }
  return filter ? sampler->SampleMonoFilter(sc, u, v, dm.x, dm.y) : sampler->SampleMono(sc, u, v);
}

void StdUVGen::GetUV(ShadeContext& sc, Point2& uv, Point2& duv) {
  // Returns coordinates before tiling or mirroring.
  MapCoords(sc, uv, duv);
}

AColor StdUVGen::EvalUVMap(ShadeContext& sc, MapSampler* sampler, BOOL filter) {
  // A null sampler or a hidden sample gives transparent black.
  if (!sampler || Hidden(sc)) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  Point2 m, dm;
  MapCoords(sc, m, dm);
  AColor c;
  SampleAt(sc, sampler, m, dm, Filtering(sc, filter), &c);
  return c;
}

float StdUVGen::EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, BOOL filter) {
  if (!sampler || Hidden(sc)) return 0.0f;
  Point2 m, dm;
  MapCoords(sc, m, dm);
  return SampleAt(sc, sampler, m, dm, Filtering(sc, filter), nullptr);
}

Point2 StdUVGen::EvalDeriv(ShadeContext& sc, MapSampler* sampler, BOOL filter) {
  if (!sampler || Hidden(sc)) return Point2(0.0f, 0.0f);
  Point2 m, dm;
  MapCoords(sc, m, dm);
  const bool f = Filtering(sc, filter);
  // Central differences one footprint wide. For example, hu=0.005 divides the difference of the
  // two samples by 0.01.
  const float hu = StepFor(dm.x), hv = StepFor(dm.y);
  const float du = SampleAt(sc, sampler, Point2(m.x + hu, m.y), dm, f, nullptr) -
                   SampleAt(sc, sampler, Point2(m.x - hu, m.y), dm, f, nullptr);
  const float dv = SampleAt(sc, sampler, Point2(m.x, m.y + hv), dm, f, nullptr) -
                   SampleAt(sc, sampler, Point2(m.x, m.y - hv), dm, f, nullptr);
  return Point2(du / (2.0f * hu), dv / (2.0f * hv));
}

void StdUVGen::GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) {
  // dP/ds for the three source coordinates (camera space).
  Point3 dPds[3];
  const bool explicitMapping = s_.coordMapping == kUVMapExplicit;
  // Channel and vertex-colour sources take the context's surface derivatives for that channel.
  // Object and world XYZ map their unit axes into camera space, and other mappings use the unit
  // axes as they are.
  if (explicitMapping && (s_.uvwSource == kUVWSourceChannel || s_.uvwSource == kUVWSourceVertexColor)) {
    Point3 dP[3];
    sc.DPdUVW(dP, s_.uvwSource == kUVWSourceVertexColor ? 0 : s_.mapChannel);
    for (int i = 0; i < 3; ++i) dPds[i] = dP[i];
  } else {
    const Point3 axes[3] = {Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f), Point3(0.0f, 0.0f, 1.0f)};
    for (int i = 0; i < 3; ++i) {
      if (explicitMapping && s_.uvwSource == kUVWSourceObjectXYZ)
        dPds[i] = sc.VectorFrom(axes[i], REF_OBJECT);
      else if (explicitMapping && s_.uvwSource == kUVWSourceWorldXYZ)
        dPds[i] = sc.VectorFrom(axes[i], REF_WORLD);
      else
        dPds[i] = axes[i];
    }
  }
  if (explicitMapping) {
    // The axis choice reorders the source components into (u, v, w).
    const int order[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    const int* o = order[std::clamp(s_.axis, 0, 2)];
    const Point3 copy[3] = {dPds[0], dPds[1], dPds[2]};
    for (int i = 0; i < 3; ++i) dPds[i] = copy[o[i]];
  }
  // m = S R s, so dP/dm_j = sum_i dP/ds_i R_ji / S_j.
  Point3 out[2];
  for (int j = 0; j < 2; ++j) {
    // A zero scale would divide by zero, so that axis is skipped.
    if (d_.scale[j] == 0.0f) continue;
    Point3 v = dPds[0] * d_.rot[j][0] + dPds[1] * d_.rot[j][1] + dPds[2] * d_.rot[j][2];
    v = v / d_.scale[j];
    // A zero-length direction cannot be normalized, so it is not written.
    if (LengthSquared(v) > 0.0f) out[j] = Normalize(v);
  }
  dPdu = out[0];
  dPdv = out[1];
}

void StdUVGen::LocalMappingsRequired(int, BitArray& mapreq, BitArray& bumpreq) {
  // Only explicit mapping from a map channel or vertex colours (channel 0) needs mesh data. XYZ
  // and environment sources need none.
  if (s_.coordMapping != kUVMapExplicit) return;
  int channel = -1;
  if (s_.uvwSource == kUVWSourceChannel) channel = s_.mapChannel;
  if (s_.uvwSource == kUVWSourceVertexColor) channel = 0;
  if (channel < 0) return;
  // The same channel is requested for mapping and for bump.
  mapreq.Set(channel);
  bumpreq.Set(channel);
}

// The settings do not vary with time, so the caller's interval is left unchanged.
void StdUVGen::Update(TimeValue, Interval&) {}
