/*
 * Registers and reads the ten output switches that a block keeps from a first parameter id on.
 * AddLineOutputSwitches declares them in the header's offset order as booleans that default to on.
 * ReadLineOutputSwitches turns their values at a time into the skip flags of LineRenderOptions: a
 * switch that is on gives 0 (drawn), and one that is off gives 1 (skipped).
 */
#include "lineui/LineOutputSwitches.h"

#include "host/sdk/IParamBlock2.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "lines/engine/LineRenderOptions.h"
#include "resources/resource.h"

namespace {

// The edge kinds of the line renderer's numbering (1 outline ... 6 normal angle), with the offset of each switch.
constexpr struct {
  int kind;
  int offset;
} kKindSwitches[] = {{1, kLineOutOutline}, {2, kLineOutObject}, {3, kLineOutIsect},
                     {4, kLineOutSmooth},  {5, kLineOutMatid},  {6, kLineOutNormal}};

}  // namespace

void AddLineOutputSwitches(ParamBlockDesc2& b, ParamID first) {
  auto flag = [&](int offset, const char* name, int nameId, int box) {
    b.AddParam(static_cast<ParamID>(first + offset), name, TYPE_BOOL, 0, nameId).Default(true).CheckBox(box);
  };
  flag(kLineOutVisible, "visibleLineEnable", IDS_LINEELEM_VISIBLE_ENABLE, IDC_LINEOUT_VISIBLE);
  flag(kLineOutHidden, "hiddenLineEnable", IDS_LINEELEM_HIDDEN_ENABLE, IDC_LINEOUT_HIDDEN);
  // Its control is in no dialog: the switch lives on in scenes, presets and scripts.
  flag(kLineOutEx, "exLineEnable", IDS_LINEELEM_EX_ENABLE, IDC_LINEOUT_EX_LINE);
  flag(kLineOutOutline, "outlineEnable", IDS_LINEELEM_OUTLINE_ENABLE, IDC_LINEOUT_OUTLINE);
  flag(kLineOutObject, "objectEnable", IDS_LINEELEM_OBJECT_ENABLE, IDC_LINEOUT_OBJECT);
  flag(kLineOutIsect, "isectEnable", IDS_LINEELEM_ISECT_ENABLE, IDC_LINEOUT_ISECT);
  flag(kLineOutSmooth, "smoothEnable", IDS_LINEELEM_SMOOTH_ENABLE, IDC_LINEOUT_SMOOTH);
  flag(kLineOutMatid, "matidEnable", IDS_LINEELEM_MATID_ENABLE, IDC_LINEOUT_MATID);
  flag(kLineOutNormal, "normalEnable", IDS_LINEELEM_NORMAL_ENABLE, IDC_LINEOUT_NORMAL);
  ParamDef& ids = b.AddParam(static_cast<ParamID>(first + kLineOutLinesetID), "linesetID", TYPE_BOOL_TAB, 0,
                             IDS_LINEELEM_LINESET_ID)
                      .TableSize(LineRenderOptions::kLinesetIdCount)
                      .Default(true)
                      .CheckBox(IDC_LINEOUT_LINESET_ID1);
  // CheckBox bound the whole table to one control; the list is rebuilt so entry i gets
  // IDC_LINEOUT_LINESET_ID1 + i, so the eight boxes need consecutive resource ids.
  ids.controlIds.clear();
  for (int i = 0; i < LineRenderOptions::kLinesetIdCount; ++i) ids.controlIds.push_back(IDC_LINEOUT_LINESET_ID1 + i);
}

void ReadLineOutputSwitches(IParamBlock2* b, ParamID first, TimeValue t, LineRenderOptions& options) {
  if (!b) return;
  // Inverts a switch, so a nonzero (on) value gives 0 and the option does not skip; tab picks the
  // entry of a table parameter.
  auto off = [&](int offset, int tab = 0) { return b->GetInt(static_cast<ParamID>(first + offset), t, tab) ? 0 : 1; };
  options.skipVisible = off(kLineOutVisible);
  options.skipHidden = off(kLineOutHidden);
  for (const auto& s : kKindSwitches) options.SetSkipDrawKind(s.kind, off(s.offset) != 0);
  // For example, if a script cut the table to 5 entries, ids is 5: entries 0 to 4 follow their
  // boxes, and entries 5 to 7 get 0, so line sets with IDs 6 to 8 still draw.
  const int ids = b->Count(static_cast<ParamID>(first + kLineOutLinesetID));
  for (int i = 0; i < LineRenderOptions::kLinesetIdCount; ++i)
    options.skipLinesetID[i] = i < ids ? off(kLineOutLinesetID, i) : 0;
}
