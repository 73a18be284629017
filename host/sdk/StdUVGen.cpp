#include "host/sdk/StdUVGen.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/Hold.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Undo record of one change of a generator's settings.
class StdUVGenRestore : public RestoreObj {
 public:
  StdUVGenRestore(StdUVGen* gen, const StdUVGen::Settings& before, const StdUVGen::Settings& after)
      : gen_(gen->GetHandle()), before_(before), after_(after) {}
  void Restore(int) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  CStr Description() override { return CStr("Coordinates change"); }

 private:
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
constexpr std::uint32_t kFormatVersion = 1;
constexpr int kTilingBits = kUVTileU | kUVTileV | kUVMirrorU | kUVMirrorV;
constexpr ULONG kFlagBits = kUVGenNoise | kUVGenNoiseAnimate;

}  // namespace

StdUVGen::StdUVGen() = default;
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
  Change(Settings{});
}

void StdUVGen::Change(const Settings& next) {
  if (next == s_) return;
  if (theHold.Holding() && !theHold.RestoreOrRedoing()) theHold.Put(new StdUVGenRestore(this, s_, next));
  s_ = next;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void StdUVGen::SetFloat(float Settings::*field, float f, float min) {
  if (!std::isfinite(f)) return;
  Settings next = s_;
  next.*field = std::max(f, min);
  Change(next);
}

void StdUVGen::SetInt(int Settings::*field, int v, int min, int max) {
  Settings next = s_;
  next.*field = std::clamp(v, min, max);
  Change(next);
}

int StdUVGen::GetCoordMapping() const {
  return s_.coordMapping;
}
void StdUVGen::SetCoordMapping(int mapping) {
  SetInt(&Settings::coordMapping, mapping, kUVMapExplicit, kUVMapScreenEnv);
}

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
  next.symFlags = flags;
  Change(next);
}
int StdUVGen::GetHideMapBackFlag() const {
  return s_.hideMapBack;
}
void StdUVGen::SetHideMapBackFlag(int hide) {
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
  return (s_.flags & mask & kFlagBits) != 0 ? 1 : 0;
}
void StdUVGen::SetFlag(ULONG mask, int value) {
  Settings next = s_;
  mask &= kFlagBits;
  next.flags = value ? (next.flags | mask) : (next.flags & ~mask);
  Change(next);
}

RefTargetHandle StdUVGen::Clone(RemapDir& remap) {
  auto* copy = new StdUVGen;
  copy->s_ = s_;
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
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kSettingsChunk) {
      std::uint32_t version = 0;
      if (saw || ReadValue(iload, &version) != IO_OK || version != kFormatVersion) return IO_ERROR;
      std::int32_t ints[11];
      for (auto& v : ints) {
        if (ReadValue(iload, &v) != IO_OK) return IO_ERROR;
      }
      float floats[13];
      for (auto& f : floats) {
        if (ReadValue(iload, &f) != IO_OK || !std::isfinite(f)) return IO_ERROR;
      }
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
      s.blur = std::max(s.blur, 0.0f);
      saw = true;
    }
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  if (r != IO_END || !saw) return IO_ERROR;
  theHold.Suspend();  // a loaded object's settings are its starting state, not an edit
  Change(s);
  theHold.Resume();
  return IO_OK;
}
