#pragma once
// File names as the host's bitmap manager takes them apart, so that plug-ins that write numbered sequences build
// their names the way the host builds its own.

#include "host/sdk/CStr.h"

// Splits name into its folder (everything up to and including the last "/", empty when there is none), its base
// name, and its extension (from the last "." of the part after the folder, the dot included; empty when that part
// has no dot). The three put together give name back. Any output may be null.
void BMMSplitFilename(const char* name, CStr* path, CStr* file, CStr* ext);
