#pragma once
// Kvo3MtlExCache: the Advanced Settings as ready-to-use values. Kvo3MtlEx fills it in its update; the toon
// material copies it by value into itself in its own update, and shading reads only that copy.
//
// Percentages are fractions here, angles radians; an effect whose settings make it do nothing is switched off.

#include <cstdint>

#include "host/sdk/Color.h"

class ZqPolygonCtrl;

struct Kvo3MtlExCache {
  float gradOffsetAmount = 0.0f;      // fraction
  std::int32_t gradOffsetEnable = 0;  // 0 when the amount is 0 or there is no gradation offset map
  float gradOffsetMapOfs = 0.0f;      // added to the map's value before scaling by the amount
  std::int32_t sblendEnable = 0;
  Color sblendColor;
  float sblendMapOpacity = 0.0f;  // fraction
  std::int32_t sblendMapEnable = 0;
  std::int32_t sblendBlend = 0;  // blend-mode list position 0..15
  float sblendAlpha = 0.0f;      // fraction
  std::int32_t lightcolEnable = 0;
  std::int32_t lightcolBlend = 0;       // blend-mode list position 0..15
  float lightcolAlpha = 0.0f;           // fraction
  std::int32_t lightcolZoneID[8] = {};  // entry k: the light colour reaches zones of zone ID k+1
  std::int32_t lightcolRelpaceEnable = 0;
  Color lightcolRelpaceColor;
  float lightcolReplaceAmount = 0.0f;  // fraction
  std::int32_t hiDesignEnable = 0;     // 0 when the amount is 0
  float hiDesignAmount = 0.0f;         // fraction; 0 while the design is off
  float hiDesignAngle = 0.0f;          // radians; the design angle plus a quarter turn
  float zoneAnti = 0.0f;               // width factor of the soft zone borders; 0 for hard borders
  ZqPolygonCtrl* polygon = nullptr;    // the highlight shape; not owned, null when the material has none
};
