#pragma once
// StdUVGen: the standard coordinates generator's settings — mapping, offset, tiling, angles, blur, noise, tiling
// and mirror flags, map channel and the generator's slot (texture or environment).
//
// Every setter keeps the value inside its defined set: enumerations and counts are clamped to their range, the
// tiling and generator flag words keep only their defined bits, booleans become 0 or 1, and a value that is not a
// finite number is ignored. So no file or script can put an undefined value into the generator.
//
// Settings marked "per time" take a time, as the host's interface does. The stand-in keeps one value for all
// times (it has no animation keys): a set at any time changes the value everywhere, and a get at any time reads it.
//
// Each change that alters a value tells the dependents (REFMSG_CHANGE) and, while the hold is open, records an
// undo step. Reset, Clone, Save and Load cover every setting.

#include "host/sdk/Interval.h"
#include "host/sdk/UVGen.h"

constexpr Class_ID STDUV_GEN_CLASS_ID(0x53555647, 0x00000001);

// Slot types.
constexpr int kMapSlotTexture = 0;
constexpr int kMapSlotEnvironment = 1;

// Coordinate mappings: explicit coordinates (texture slot, see the UVW source), or one of the environment
// projections.
constexpr int kUVMapExplicit = 0;
constexpr int kUVMapSphereEnv = 1;
constexpr int kUVMapCylinderEnv = 2;
constexpr int kUVMapShrinkEnv = 3;
constexpr int kUVMapScreenEnv = 4;

// UVW sources of explicit coordinates.
constexpr int kUVWSourceChannel = 0;
constexpr int kUVWSourceVertexColor = 1;
constexpr int kUVWSourceObjectXYZ = 2;
constexpr int kUVWSourceWorldXYZ = 3;

// Mapping axes: the plane the U and V coordinates are taken from.
constexpr int kUVAxisXY = 0;
constexpr int kUVAxisYZ = 1;
constexpr int kUVAxisZX = 2;

// Texture tiling flags.
constexpr int kUVTileU = 0x01;
constexpr int kUVTileV = 0x02;
constexpr int kUVMirrorU = 0x04;
constexpr int kUVMirrorV = 0x08;

// Generator flags.
constexpr ULONG kUVGenNoise = 16;
constexpr ULONG kUVGenNoiseAnimate = 32;

class StdUVGen : public UVGen {
 public:
  static constexpr int kMinMapChannel = 1;
  static constexpr int kMaxMapChannel = 99;
  static constexpr int kMinNoiseLevels = 1;
  static constexpr int kMaxNoiseLevels = 10;

  StdUVGen();  // the default settings, see Reset
  ~StdUVGen() override;

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override;
  BOOL IsStdUVGen() override;

  // Back to the defaults: texture slot, explicit mapping from map channel 1, offsets 0, tiling 1 with U and V
  // tiled, angles 0, blur 1, blur offset 0, noise amount 1, size 1, 1 level, phase 0, noise off, clipping on.
  void Reset();

  int GetCoordMapping() const;
  void SetCoordMapping(int mapping);  // kUVMapExplicit..kUVMapScreenEnv

  // Per time.
  float GetUOffs(TimeValue t) const;
  void SetUOffs(float f, TimeValue t);
  float GetVOffs(TimeValue t) const;
  void SetVOffs(float f, TimeValue t);
  float GetUScl(TimeValue t) const;
  void SetUScl(float f, TimeValue t);
  float GetVScl(TimeValue t) const;
  void SetVScl(float f, TimeValue t);
  float GetAng(TimeValue t) const;  // radians, like the three angles below
  void SetAng(float f, TimeValue t);
  float GetUAng(TimeValue t) const;
  void SetUAng(float f, TimeValue t);
  float GetVAng(TimeValue t) const;
  void SetVAng(float f, TimeValue t);
  float GetWAng(TimeValue t) const;
  void SetWAng(float f, TimeValue t);
  float GetBlur(TimeValue t) const;
  void SetBlur(float f, TimeValue t);  // at least 0
  float GetBlurOffs(TimeValue t) const;
  void SetBlurOffs(float f, TimeValue t);
  float GetNoiseAmt(TimeValue t) const;
  void SetNoiseAmt(float f, TimeValue t);
  float GetNoiseSize(TimeValue t) const;
  void SetNoiseSize(float f, TimeValue t);
  int GetNoiseLev(TimeValue t) const;
  void SetNoiseLev(int lev, TimeValue t);  // kMinNoiseLevels..kMaxNoiseLevels
  float GetNoisePhs(TimeValue t) const;
  void SetNoisePhs(float f, TimeValue t);

  int GetTextureTiling() const;
  void SetTextureTiling(int tiling);  // kUVTile* and kUVMirror* bits
  int GetMapChannel() const;
  void SetMapChannel(int channel);  // kMinMapChannel..kMaxMapChannel
  int GetSymFlags() const;
  void SetSymFlags(int flags);  // kept as given: the stand-in gives these bits no meaning of its own
  int GetHideMapBackFlag() const;
  void SetHideMapBackFlag(int hide);
  int GetUVWSource() const;
  void SetUVWSource(int source);  // kUVWSourceChannel..kUVWSourceWorldXYZ
  int GetSlotType() const;
  void InitSlotType(int slotType);  // kMapSlotTexture or kMapSlotEnvironment
  int GetAxis() const;
  void SetAxis(int axis);  // kUVAxisXY..kUVAxisZX
  int GetClipFlag() const;
  void SetClipFlag(BOOL clip);
  // Generator flags: kUVGenNoise, kUVGenNoiseAnimate; other bits of the mask are ignored.
  int GetFlag(ULONG mask) const;
  void SetFlag(ULONG mask, int value);

  RefTargetHandle Clone(RemapDir& remap) override;
  // Load fails on a short or corrupt chunk and then changes nothing; loaded values pass the setters' limits.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  friend class StdUVGenRestore;

  struct Settings {
    int coordMapping = kUVMapExplicit;
    float uOffs = 0.0f, vOffs = 0.0f;
    float uScl = 1.0f, vScl = 1.0f;
    float ang = 0.0f, uAng = 0.0f, vAng = 0.0f, wAng = 0.0f;
    float blur = 1.0f, blurOffs = 0.0f;
    float noiseAmt = 1.0f, noiseSize = 1.0f;
    int noiseLev = 1;
    float noisePhs = 0.0f;
    int textureTiling = kUVTileU | kUVTileV;
    int mapChannel = 1;
    int symFlags = 0;
    int hideMapBack = 0;
    int uvwSource = kUVWSourceChannel;
    int slotType = kMapSlotTexture;
    int axis = kUVAxisXY;
    int clip = 1;
    ULONG flags = 0;

    bool operator==(const Settings&) const = default;
  };

  // Makes `next` the settings: a record and a notification when anything changed.
  void Change(const Settings& next);
  void SetFloat(float Settings::*field, float f, float min = -3.4e38f);
  void SetInt(int Settings::*field, int v, int min, int max);

  Settings s_;
};

// A new standard generator with the default settings; the caller owns it until something references it.
StdUVGen* GetNewDefaultUVGen();
