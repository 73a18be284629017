#pragma once
// UVWInstance: the map coordinates along the lines of one render instance, which a brush's colour and size maps
// and its detail's distortion map read while lines are drawn. The line renderer keeps one per render instance of
// the frame, made empty and then created for its instance before extraction, and frees them with the rest of the
// frame's line data.
//
// Channels: Create gathers the brushes of every line set the instance belongs to and asks each of their maps which
// mesh map channels (0..99) it reads; the channels the mesh has are provided. When any brush has a map, channel 100
// is provided too: the camera-space vertex normal. A brush's detail is not itself one of those maps (every brush
// has one), and its tip map is read in the tip's own square, never along an object, so neither counts.
//
// Records: the extraction passes add one record per edge run (AddSegmentUVW): for each provided channel in
// ascending order, its value at the run's start, then the same at the run's end. A record is 24 bytes per channel,
// kept on pages of 1024 records that never move. Drawing points the line scene's shade context at a record
// (SetupShadeContext), which then interpolates along the segment.
//
// Used by one thread at a time (the renderer's lock).

#include <cstdint>
#include <vector>

#include "core/util/ChunkPool.h"
#include "host/sdk/BitArray.h"
#include "host/sdk/Box3.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"

class LineRenderer;
class InstanceLinesetInfos;
class RenderInstance;
class SCLine3D;

class UVWInstance {
 public:
  // Channels 0..99 are the mesh's map channels; channel 100 carries the interpolated vertex normal.
  static constexpr int kNormalChannel = 100;
  static constexpr int kChannelCount = 101;
  static constexpr std::uint32_t kRecordsPerPage = 1024;
  static constexpr std::uint32_t kReservedPages = 64;

  UVWInstance();
  virtual ~UVWInstance();
  UVWInstance(const UVWInstance&) = delete;
  UVWInstance& operator=(const UVWInstance&) = delete;

  // Binds the record to render instance `index` of the frame and decides its channels from the brushes of the
  // instance's line sets in renderer's records (infos names them). An instance without a mesh stays without data.
  // False when there is no render instance or the store cannot be had (extraction then fails as a whole).
  bool Create(RenderInstance* inst, int index, LineRenderer* renderer, const InstanceLinesetInfos& infos);
  // Back to empty: no store, no channel, no maps.
  void Clear();

  // Records the map coordinates of an edge run from camStart to camEnd (camera space) on face `face` of inst's
  // mesh. The record's index, or -1 without a store, without a mesh, for a face outside the mesh, or when no
  // record can be had.
  int AddSegmentUVW(RenderInstance* inst, const Point3& camStart, const Point3& camEnd, int face);

  // Points sc at the segment: the instance's box and transforms (three-dimensional mode), and with a store and
  // record >= 0 the record's two ends, swapped when the segment is walked backwards. An instance that was never
  // bound to a mesh leaves sc in screen space.
  void SetupShadeContext(SCLine3D& sc, int record, bool reversed) const;

  int Index() const { return index_; }
  bool MapsPresent() const { return mapsPresent_ != 0; }
  // Whether the instance records map coordinates.
  bool HasStore() const { return channelCount_ > 0; }
  int ChannelCount() const { return channelCount_; }
  const BitArray& ChannelSet() const { return channelSet_; }
  // The record slot of channel c, -1 when it is not provided; the channel of slot s, -1 outside the slots.
  int SlotOfChannel(int c) const;
  int ChannelOfSlot(int s) const;
  std::uint32_t RecordCount() const { return recordCount_; }
  // The start values of record r (ChannelCount() of them, by slot), followed by its end values; null outside.
  const Point3* Record(int r) const;
  const Box3& ObjectBox() const { return objectBox_; }

 private:
  Point3* RecordAt(std::uint32_t r) const;

  int index_ = -1;
  bool bound_ = false;  // created for an instance with a mesh
  std::int32_t mapsPresent_ = 0;
  ChunkPool store_;
  std::uint32_t recordCount_ = 0;
  std::uint32_t recordBytes_ = 0;
  BitArray channelSet_;
  std::vector<std::int32_t> channelToSlot_;
  std::vector<std::int32_t> slotToChannel_;
  Box3 objectBox_;
  Matrix3 camToObj_;
  Matrix3 objToCam_;
  std::int32_t channelCount_ = 0;
};

// The barycentric coordinates of p in triangle (a, b, c), for a point in the triangle's plane. Each coordinate is
// kept within 0..1 and the three sum to 1, so a point a rounding error outside an edge stays on it; a degenerate
// triangle gives its first corner. A coordinate above 0.999999 snaps to that corner (first, second, third tested in
// that order).
Point3 SnappedBarycentric(const Point3& p, const Point3& a, const Point3& b, const Point3& c);
