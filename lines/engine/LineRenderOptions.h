#pragma once
// LineRenderOptions: how one call of the line pipeline narrows or alters its extraction and drawing. The line render
// element, the file output and the reflection map each fill one for a call; the frame itself is drawn with none,
// which means the defaults. A plain value: every stage works on its own copy, and the pointers are borrowed from
// the caller, never owned.
//
// Flags are 0 or 1. The kind arrays are indexed by edge kind 0..10 (1 outline, 2 object, 3 intersection,
// 4 smoothing, 5 material ID, 6 normal angle), the numbering of a line segment's kind bits (bit 1 << k).

#include <cstdint>

#include "host/sdk/Point.h"

class LineVectorSink;

struct LineRenderOptions {
  static constexpr int kKindCount = 11;
  static constexpr int kLinesetIdCount = 8;

  // Lines go into a reflection or refraction map. Carried for the callers; no stage acts on it.
  std::int32_t mapRender = 0;
  // Render instance whose faces give no edges (the object carrying the map); -1 none.
  std::int32_t excludedInstance = -1;
  // The map view's clip planes, borrowed from the caller for the call.
  std::int32_t clipPlaneCount = 0;
  const Point4* clipPlanes = nullptr;
  // The map is a mirror: the brush tip's angle and its horizontal stroke offset change sign.
  std::int32_t mirror = 0;
  // Factor on the brushes' length-like settings.
  float sizeScale = 1.0f;
  // Draw multiplies sizeScale by the resolution factor when the effect's sizes are relative.
  std::int32_t applyResolutionFactor = 0;
  // Replaces the brushes' blend alpha (0..1) and blend mode (0..15, the brush's numbering).
  std::int32_t blendOverride = 0;
  float blendAlpha = 1.0f;
  std::int32_t blendMode = 0;
  // Blends the brush colour toward replaceColor by replaceAmount (0..1).
  std::int32_t colorReplace = 0;
  float replaceColor[3] = {0.0f, 0.0f, 0.0f};
  float replaceAmount = 0.0f;
  // Replaces the brushes' colour-range type (0 RGB, 1 HSV) and channel ranges (fractions).
  std::int32_t colorRange = 0;
  std::int32_t colorRangeType = 0;
  float colorRangeRGB[3] = {0.0f, 0.0f, 0.0f};
  // [k] = 1: edges of kind k are not extracted, on either side.
  std::int32_t skipExtractKind[kKindCount] = {};
  std::int32_t skipVisible = 0;
  std::int32_t skipHidden = 0;
  // Extended lines off. Carried for the callers; no stage acts on it.
  std::int32_t skipExtended = 0;
  // [k] = 1 (k = 1..10): a segment with kind bit k is not drawn. [0] gates the test and must be the OR of the
  // others (SetSkipDrawKind keeps it so); with [0] clear nothing is filtered.
  std::int32_t skipDrawKind[kKindCount] = {};
  // [id - 1] = 1: line sets whose "ID" is id are not drawn.
  std::int32_t skipLinesetID[kLinesetIdCount] = {};
  // Draw brushes are collected at the head of each side's list, so each side is drawn in reverse order.
  std::int32_t reverseOrder = 0;
  // Paths go to this sink instead of raster buffers; no bitmap is needed then.
  LineVectorSink* vectorSink = nullptr;

  // Sets [kind] (1..10) and keeps [0] the OR of [1..10]. Other kinds are ignored.
  void SetSkipDrawKind(int kind, bool skip);
  // Whether a segment with these kind bits is left undrawn.
  bool SkipsDrawKinds(unsigned kindBits) const;
  // Whether line sets with this "ID" are left undrawn; ids outside 1..8 count as the nearest of them.
  bool SkipsLinesetID(int id) const;
};
