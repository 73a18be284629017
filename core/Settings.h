#pragma once
// The settings folder that holds every ini and preset file of the plug-in, and the string table.
//
// The maker folder is the Common Documents folder plus "/VELTRA"; the settings folder is the maker folder plus
// "/Korvo3/", always with its closing separator. Each is computed and created (parent first) on its first use and
// then reused. The host's Common Documents stand-in is per user on Linux, so these settings are too. When the
// system cannot name that folder both paths stay empty, and every store built on an empty settings path reads
// nothing and writes nothing.
//
// Files are addressed as GetSettingsFolder() plus one of the literals below, each beginning with a separator; the
// doubled separator that results is read as one.
//
// User-interface thread only: the string buffer is shared and not safe for two threads.

#include "host/sdk/CStr.h"
#include "host/win/WinTypes.h"

constexpr const char* kFileGradationIni = "/korvo3_gradation.ini";
constexpr const char* kFileGradationPresets = "/korvo3_preset_gradation.txt";
constexpr const char* kFileHiDesignPresets = "/korvo3_preset_hidesign.txt";
constexpr const char* kFileStrokeIni = "/korvo3_stroke.ini";
constexpr const char* kFileStrokePresets = "/korvo3_preset_stroke.txt";
constexpr const char* kFileBrushIni = "/korvo3_brush.ini";
constexpr const char* kFileLineBrushPresets = "/korvo3_preset_line_brush.txt";
constexpr const char* kFileLineStrokePresets = "/korvo3_preset_line_stroke.txt";
constexpr const char* kFileRefMapIni = "/korvo3_refmap.ini";
constexpr const char* kFileMtlElemPresets = "/korvo3_preset_mtlelem.txt";
constexpr const char* kFileLineElemPresets = "/korvo3_preset_lineelem.txt";

const char* GetMakerFolder();
const char* GetSettingsFolder();

// The text of string `id` in the shared 256-character buffer (longer entries are cut at 255 characters), or null
// while the module handle is unset and for a missing or empty entry; a null result leaves the buffer as it was.
// The next load overwrites the text: copy it to keep it.
const char* LoadResString(UINT id);
// The same text as a string of its own (empty where LoadResString gives null).
CStr LoadResText(UINT id);
