#pragma once
// The gradation files of the settings folder and the pair of routines that turn a toon material's zone table into
// one ini section and back.
//
// gradationIni ("korvo3_gradation.ini") holds the section "Default": the gradation a toon material receives when it
// is created or reset, and that "Make Default" rewrites. gradationPresetIni ("korvo3_preset_gradation.txt") holds
// one section per named preset. Both are read from their files when the library loads and are never written back
// at unload.
//
// A gradation section: "ZoneNum" (the zone count), then per zone i the keys "<i>_<name>" of the zone's parameters
// in block order (ID, posMin, posMax, enable, color, mapOpacity, mapEnable, blend, alpha), at the host's current
// time. Stroke flags, strokes and colour maps are not stored.
//
// User-interface thread only.

#include "core/LibStatic.h"
#include "core/ini/MemIniHandler.h"

class Kvo3Mtl;

extern constinit LibStatic<MemIniHandler> gradationIni;
extern constinit LibStatic<MemIniHandler> gradationPresetIni;

// Builds the two stores, each reading its file at once (one step of the library's start-up).
void ConstructGradationStores();

// Writes material's zone table into section of store: "ZoneNum" and the keys of every zone (an empty entry writes
// the values of a new zone). Keys already in the section are overwritten in place, new ones appended, and other
// keys of the section stay.
void WriteGradationSection(IniHandler* store, Kvo3Mtl* material, const char* section);

// Replaces material's zone table by new zones built from section (missing or unreadable keys leave a new zone's
// defaults) and makes zone 0 current; with withUndo this is one undo step "Param Change". 1 when the table was
// replaced; 0, with nothing changed and no undo step, when "ZoneNum" is missing or not above 0. A count above the
// zone-table limit builds only that many zones, with the table's warning.
int ReadGradationSection(IniHandler* store, Kvo3Mtl* material, const char* section, bool withUndo);
