#pragma once
// The switches with which the file output and the line render element choose the lines they receive: the visible
// and the hidden side, extended lines, the six edge kinds and a table of eight line-set IDs. Both keep them as ten
// consecutive parameters of one block, in the order below, from a first id on.

#include "host/sdk/Interval.h"
#include "host/sdk/ParamType.h"

class IParamBlock2;
class ParamBlockDesc2;
struct LineRenderOptions;

// Offsets from the first id.
inline constexpr int kLineOutVisible = 0;
inline constexpr int kLineOutHidden = 1;
inline constexpr int kLineOutEx = 2;  // kept, saved and scriptable; no stage acts on it
inline constexpr int kLineOutOutline = 3;
inline constexpr int kLineOutObject = 4;
inline constexpr int kLineOutIsect = 5;
inline constexpr int kLineOutSmooth = 6;
inline constexpr int kLineOutMatid = 7;
inline constexpr int kLineOutNormal = 8;
inline constexpr int kLineOutLinesetID = 9;  // a table of 8: entry i lets line sets with "ID" i + 1 through

// Adds the ten parameters from id `first` on, all on, with their names and check boxes.
void AddLineOutputSwitches(ParamBlockDesc2& b, ParamID first);
// Block b's switches at t as the draw filters of options: sides, edge kinds and line-set IDs (IDs past the end of a
// table that a script cut short stay on). Extended lines are the caller's to set.
void ReadLineOutputSwitches(IParamBlock2* b, ParamID first, TimeValue t, LineRenderOptions& options);
