#pragma once
// LineSegment and WeldedStroke: the records that flow from extraction through welding to drawing.
//
// A LineSegment is one straight run of an extracted edge in screen space (pixels, x right, y down), with the
// camera-space depth of its ends (a point in front of the camera has negative z). Its `kind` holds one bit per edge
// kind (1 << k: 0x0002 outline, 0x0004 object, 0x0008 intersection, 0x0010 smoothing, 0x0020 material ID,
// 0x0040 normal angle; bits 1..10 are what the draw-kind filters of LineRenderOptions test) and two continuation
// bits set at append time by the object-edge pass: 0x4000 when the segment starts where the segment appended just
// before it to the same draw brush ends, 0x8000 when the next segment of the same draw brush continues this one. A
// run of segments carrying 0x8000 closed by one that does not is one unbroken polyline.
//
// A WeldedStroke is a chain of segments made by welding. Bit 31 of its `first` and `last` indices says which end
// of that segment the stroke touches, and the two fields read it the opposite way round:
//   first: bit 31 set -> the stroke starts at that segment's `end` (the segment is walked from end to start);
//   last:  bit 31 set -> the stroke ends at that segment's `end` (the segment is walked from start to end).
// Read them through the helpers below rather than testing the bit by hand.

#include <cstdint>

#include "host/sdk/Point.h"

// Kind bits of LineSegment::kind.
constexpr std::uint16_t KindBit(int kind) {
  return static_cast<std::uint16_t>(1u << kind);
}
inline constexpr std::uint16_t kSegmentKindMask = 0x07FE;  // the bits of the edge kinds 1..10
inline constexpr std::uint16_t kContinuesPrevious = 0x4000;
inline constexpr std::uint16_t kContinuedByNext = 0x8000;
// No Line Functions record for the segment's face.
inline constexpr std::uint16_t kNoMtlLineIndex = 0xFFFF;

struct LineSegment {
  std::uint16_t kind = 0;
  std::uint16_t mtlLineIndex = kNoMtlLineIndex;
  Point2 start;
  Point2 end;
  float startDepth = 0.0f;
  float endDepth = 0.0f;
  std::int32_t uvwIndex = -1;  // the segment's map-coordinate record in its instance's UVW data; -1 none
  std::int32_t instance = -1;
  std::int32_t otherInstance = -1;  // the second instance of an intersection edge, else equal to instance

  bool ContinuedByNext() const { return (kind & kContinuedByNext) != 0; }
  bool ContinuesPrevious() const { return (kind & kContinuesPrevious) != 0; }
  // The lowest edge kind whose bit is set (1..10), 0 when none is.
  int LowestKind() const;
};
static_assert(sizeof(LineSegment) == 40, "segments are paged as 40-byte records");

inline constexpr std::uint32_t kStrokeEndBit = 0x80000000u;
inline constexpr std::uint32_t kStrokeIndexMask = 0x7FFFFFFFu;
// Marks the last segment of a stroke in Kvo3DrawBrush::nextSegment.
inline constexpr std::uint32_t kNoNextSegment = 0xFFFFFFFFu;

struct WeldedStroke {
  float length = 0.0f;  // sum of the screen lengths of its segments
  std::int32_t segmentCount = 0;
  std::int32_t closed = 0;  // 1 for a closed loop
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  std::uint32_t FirstSegment() const { return first & kStrokeIndexMask; }
  std::uint32_t LastSegment() const { return last & kStrokeIndexMask; }
  // The first segment is walked from its end to its start.
  bool FirstWalkedBackwards() const { return (first & kStrokeEndBit) != 0; }
  // The last segment is walked from its end to its start (its bit 31 is clear: the stroke ends at its start).
  bool LastWalkedBackwards() const { return (last & kStrokeEndBit) == 0; }

  static std::uint32_t MakeFirst(std::uint32_t segment, bool walkedBackwards) {
    return (segment & kStrokeIndexMask) | (walkedBackwards ? kStrokeEndBit : 0u);
  }
  static std::uint32_t MakeLast(std::uint32_t segment, bool walkedBackwards) {
    return (segment & kStrokeIndexMask) | (walkedBackwards ? 0u : kStrokeEndBit);
  }
};
static_assert(sizeof(WeldedStroke) == 20, "five 32-bit fields");

// An entry of Kvo3DrawBrush::nextSegment: the following segment and whether it is walked from end to start.
inline std::uint32_t MakeNextSegment(std::uint32_t segment, bool walkedBackwards) {
  return (segment & kStrokeIndexMask) | (walkedBackwards ? kStrokeEndBit : 0u);
}
