#pragma once
// Text serialisers of "Make Default", presets and the default gradation: parameter blocks, a descriptor's class
// defaults, curves and the standard coordinates generator, each as keys of one section of an ini store. Every
// function works on either store kind through IniHandler::Write and IniHandler::Read, and takes and sets values at
// the host's current time (time 0 without a host).
//
// Keys of a block are the prefix (none when null) followed by the parameter's scripting name, so "X_" and `size`
// give "X_size". Values: "%f" for floats, "%d" for integers and booleans, "%f %f %f" for colours, a node's name for
// a node, and for integer and boolean tables a count key "<key>_tabnum" with one key "<key>_tab<i>" per element.
// Only those types are handled: float, int, colour, bool, node, int table and bool table; every other parameter
// (angles, percentages, world units, points, strings, maps, materials, ...) is skipped by every function here.
//
// Reading never trusts the file. A value that does not parse as its type counts as missing and leaves the previous
// value; a number outside its parameter's range is clamped into it (a boolean becomes 0 or 1); table and curve
// counts beyond their limits are refused. Curve loads take effect only when the section holds the whole curve.

#include "core/ini/IniHandler.h"
#include "host/sdk/ParamType.h"

#include <string>
#include <vector>

class IParamBlock2;
class ParamBlockDesc2;
class ICurve;
class StdUVGen;
class ZqPolygonCtrl;

// Chooses the parameters a block serialiser handles; a null filter takes them all.
using ParamIdFilter = bool (*)(ParamID id);

// Largest table a file may give a table parameter; larger counts are refused.
constexpr int kMaxIniTableCount = 4096;

// Formats into a buffer of kIniTextSize characters, cutting what does not fit; returns what snprintf returns.
int FormatText128(char (&buffer)[kIniTextSize], const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the block's handled parameters that pass the filter; a parameter holding no node writes no key. Nothing
// for a null block. Write failures of the store are not reported.
void SaveParamBlockToIni(IniHandler* store, const char* section, IParamBlock2* block, ParamIdFilter filter = nullptr,
                         const char* prefix = nullptr);

// What a block read left out, for a reader that tells the user: keys that are there but whose value cannot be read
// as their parameter's type ("key = value"), and keys that a block save always writes but that are not there (node
// keys are never missing: a save writes none for a parameter that holds no node).
struct IniBlockReadReport {
  std::vector<std::string> unreadable;
  std::vector<std::string> missing;
};

// Reads the keys back into the block. 1 when every selected key of a handled type (and every table element) was
// present and valid; 0 otherwise, and for a null block. A missing or invalid key leaves its parameter as it was;
// the rest are still read, and each is noted in *report when given. A stored node name that names no scene node
// sets the parameter to no node.
int LoadParamBlockFromIni(IniHandler* store, const char* section, IParamBlock2* block, ParamIdFilter filter = nullptr,
                          const char* prefix = nullptr, IniBlockReadReport* report = nullptr);

// Replaces the descriptor's class defaults by the section's float, int, bool and colour keys (keys without a prefix,
// values clamped to the range), then makes every parameter's scripting and current defaults equal to its default.
// Blocks made afterwards, and later resets, start from the new defaults; existing blocks keep their values.
void LoadParamDefaultsFromIni(IniHandler* store, const char* section, ParamBlockDesc2* desc);
// The same for the block's descriptor; nothing for a null block.
void LoadParamDefaultsFromRef(IniHandler* store, const char* section, IParamBlock2* block);

// Keys "<n>num" (the point count), then per point i "<n><i>px", "py", "ix", "iy", "ox", "oy" ("%f": position,
// in-handle, out-handle) and "<n><i>f" (flags, "%d"), n being the name prefix (none when null).
void SaveCurveToIni(IniHandler* store, const char* section, ICurve* curve, const char* namePrefix);
// 1 when the section holds a valid count (within the curve's point limits) and every key of every point; the curve
// then takes the points as stored, unchecked, as one change. Otherwise 0 and the curve is unchanged.
int LoadCurveFromIni(IniHandler* store, const char* section, ICurve* curve, const char* namePrefix);

// The 25 keys of the generator's settings: "<p>CoordMapping", "UOffs", "VOffs", "UScl", "VScl", "Ang", "UAng",
// "VAng", "WAng", "Blur", "BlurOffs", "NoiseAmt", "NoiseSize", "NoiseLev", "NoisePhs", "TextureTiling",
// "MapChannel", "SymFlags", "HideMapBackFlag", "UVWSource", "SlotType", "Axis", "ClipFlag", "Noize" (the noise
// flag) and "NoizeAni" (the animated-noise flag), p being the prefix.
void SaveStdUVToIni(IniHandler* store, const char* section, StdUVGen* uvGen, const char* prefix);
// Sets every setting whose key is present and valid (the slot type first, then the mapping, then the rest in the
// order above), skipping the others; the generator's setters keep each value in its range.
void LoadStdUVFromIni(IniHandler* store, const char* section, StdUVGen* uvGen, const char* prefix);

// The highlight-shape polygon: "<p>num", then per node i "<p><i>a", "r", "t", "h0x", "h0y", "h1x", "h1y" (the node's
// angle, radius, type and effective handles).
void SaveHighlightPolygonToIni(IniHandler* store, const char* section, ZqPolygonCtrl* polygon, const char* prefix);
// 0 and the polygon unchanged without a count, or with one outside 3..kMaxIniPolygonNodes; else the polygon becomes
// a regular polygon of that many corners and takes each stored node in turn. A node with a missing key stops the
// load with 0: the nodes before it keep their stored values, the rest stay regular corners.
int LoadHighlightPolygonFromIni(IniHandler* store, const char* section, ZqPolygonCtrl* polygon, const char* prefix);
constexpr int kMaxIniPolygonNodes = 1000;
