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
//
// Evaluation (UVGen's interface) turns a shading point into map coordinates in four steps.
//  1. Source coordinates s = (su, sv, sw) and their change across one pixel, by the coordinate mapping:
//     - explicit: the UVW source — map channel k: sc.UVW(k); vertex colour: sc.UVW(0); object XYZ: sc.PObj();
//       world XYZ: sc.P() in world space — whose components the axis assigns to u, v, w (XY: x, y, z; YZ: y, z, x;
//       ZX: z, x, y);
//     - screen: sc.ScreenUV, (0, 0) at the bottom left of the frame and (1, 1) at its top right; sw = 0;
//     - the three environment projections, from the view direction d = sc.V() turned into world space (z up),
//       with longitude phi = atan2(d.y, d.x): spherical su = 0.5 - phi / 2pi, sv = 0.5 + asin(d.z) / pi;
//       cylindrical su as spherical, sv = 0.5 + 0.5 d.z / |(d.x, d.y)| (a cylinder of radius 1 from z = -1 to 1);
//       shrink-wrap su = 0.5 + r cos(-phi), sv = 0.5 + r sin(-phi) with r = acos(d.z) / 2pi (the zenith at the
//       centre of the map, the nadir on its inscribed circle). Environment projections have no pixel footprint.
//  2. Map coordinates m = S Rz(-w) Ry(-v) Rx(-u) (s - (0.5 + uOffs, 0.5 + vOffs, 0)) + (0.5, 0.5, 0), where Rx, Ry,
//     Rz turn the (u, v, w) space right-handedly about its axes, u and v are the U and V angles, w = ang + W angle,
//     and S scales u and v by their tilings. So the offsets move the map over the surface, the angles turn it
//     about the middle of its tile, and a tiling of n repeats it n times about that middle.
//     With noise on (kUVGenNoise), m.u and m.v are then shifted by up to a tenth of the noise amount: fractal
//     noise3 of s / size over the noise levels, the phase (plus the time in seconds when kUVGenNoiseAnimate is
//     on) as its third coordinate.
//  3. Footprint: du, dv = |the linear part applied to the pixel change| * blur + blur offset.
//  4. Tiling per axis: mirror repeats with every other tile mirrored (m = 1.2 samples at 0.8); tile wraps into
//     [0, 1); neither clamps to [0, 1].
// With hide-map-back on, a back face (sc.backFace) sees no map: transparent black, mono 0, no slope.

#include "host/sdk/Interval.h"
#include "host/sdk/MapSampler.h"
#include "host/sdk/ShadeContext.h"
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

  // ---- evaluation (see the top of this file) ----
  void GetUV(ShadeContext& sc, Point2& uv, Point2& duv) override;
  AColor EvalUVMap(ShadeContext& sc, MapSampler* sampler, BOOL filter = TRUE) override;
  float EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, BOOL filter = TRUE) override;
  // Central differences of the sampler's mono value over one pixel footprint: a step of half the footprint (at
  // least 1e-4, at most 0.125; 5e-4 without a footprint) to each side, each side tiled on its own.
  Point2 EvalDeriv(ShadeContext& sc, MapSampler* sampler, BOOL filter = TRUE) override;
  // From sc.DPdUVW of the channel (explicit channel and vertex colour sources), the object or world axes (those
  // sources), or the camera's x, y and z axes (screen and environment), carried through the angles and tilings
  // of step 2 and normalised; a tiling of 0 gives a zero vector.
  void GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) override;
  // Sets the channel's bit (0 for the vertex colour source) in both sets: the map's lookups read the channel and
  // its bump basis. Object, world, screen and environment mappings read no channel.
  void LocalMappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq) override;
  // The settings hold at every time, so valid is left as it is; the values evaluation derives from them are
  // kept current by every change.
  void Update(TimeValue t, Interval& valid) override;

  // The "Coordinates" rollout; null without an editor.
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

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

  // What evaluation derives from the settings: the linear part L = S R of step 2 and its pieces.
  struct Derived {
    float rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // R, row i gives map axis i
    float scale[3] = {1, 1, 1};
  };
  static Derived Derive(const Settings& s);

  // Source coordinates and their pixel change (step 1; zero change for the environment projections).
  void Source(ShadeContext& sc, Point3& s, Point3& ds) const;
  // Steps 1 to 3.
  void MapCoords(ShadeContext& sc, Point2& m, Point2& dm) const;
  // Step 4 and the sampler's answer; mono when color is null.
  float SampleAt(ShadeContext& sc, MapSampler* sampler, Point2 m, Point2 dm, bool filter, AColor* color) const;
  bool Hidden(ShadeContext& sc) const { return s_.hideMapBack && sc.backFace; }
  bool Filtering(ShadeContext& sc, BOOL filter) const { return filter && sc.filterMaps; }

  // Makes `next` the settings: a record and a notification when anything changed.
  void Change(const Settings& next);
  void SetFloat(float Settings::*field, float f, float min = -3.4e38f);
  void SetInt(int Settings::*field, int v, int min, int max);

  Settings s_;
  Derived d_;
};

// A new standard generator with the default settings; the caller owns it until something references it.
StdUVGen* GetNewDefaultUVGen();
