/*
 * Builds parameter block descriptions. AddParam appends a ParamDef and returns it, so the chained
 * setters (defaults, ranges, controls) fill it in place. Numeric defaults and bounds keep both an
 * int and a float view, so the value reads the same whichever type asks for it. Lookup by id tries
 * the id as an index first and otherwise scans. A block registers itself with its class descriptor
 * once.
 */
#include "host/sdk/ParamBlockDesc2.h"

#include <climits>
#include <cstring>

#include "host/sdk/ClassDesc2.h"

namespace {

// The whole-number view of a float default or bound, saturated: 1e30 (a far clip) is no int.
int SaturatedInt(float v) {
  // NaN is the only value not equal to itself, and it maps to 0.
  if (!(v == v)) return 0;
  // 2147483647 is not exact in a float and rounds up to 2147483648, so this catches every value
  // that would overflow an int; 1e30 gives INT_MAX.
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  // Truncates toward zero: 2.7 gives 2, and -2.7 gives -2.
  return static_cast<int>(v);
}

}  // namespace

ParamDef& ParamDef::Default(float v) {
  // Starts from the current default so that the fields not set here keep their values.
  // Default(2.5f) gives f 2.5 and i 2.
  PB2Value d = def;
  d.f = v;
  d.i = SaturatedInt(v);
  SetDefaults(d);
  return *this;
}

ParamDef& ParamDef::Default(int v) {
  PB2Value d = def;
  d.i = v;
  // Default(7) also reads as 7.0 through the float view.
  d.f = static_cast<float>(v);
  SetDefaults(d);
  return *this;
}

// A colour is kept as a Point3 of r, g and b.
ParamDef& ParamDef::Default(const Color& v) { return Default(Point3(v.r, v.g, v.b)); }

ParamDef& ParamDef::Default(const Point3& v) {
  PB2Value d = def;
  d.p = v;
  SetDefaults(d);
  return *this;
}

ParamDef& ParamDef::Default(const char* v) {
  PB2Value d = def;
  d.s = v;
  SetDefaults(d);
  return *this;
}

ParamDef& ParamDef::Range(float low, float high) {
  hasRange = true;
  // Each bound gets both views; Range(0.0f, 1e30f) gives an int high of INT_MAX, where a plain
  // cast would overflow.
  rangeLow = PB2Value::Float(low);
  rangeLow.i = SaturatedInt(low);
  rangeHigh = PB2Value::Float(high);
  rangeHigh.i = SaturatedInt(high);
  return *this;
}

ParamDef& ParamDef::Range(int low, int high) {
  hasRange = true;
  rangeLow = PB2Value::Int(low);
  rangeLow.f = static_cast<float>(low);
  rangeHigh = PB2Value::Int(high);
  rangeHigh.f = static_cast<float>(high);
  return *this;
}

ParamDef& ParamDef::OwnersRef(int refNumber) {
  // Marks the parameter as a reference of the owner and records that reference's number.
  flags |= P_OWNERS_REF;
  refNo = refNumber;
  return *this;
}

ParamDef& ParamDef::TableSize(int n) {
  // A negative size is clamped to 0.
  tabSize = n < 0 ? 0 : n;
  return *this;
}

ParamDef& ParamDef::Flags(DWORD f) {
  // Adds to the flags given in AddParam and never clears any.
  flags |= f;
  return *this;
}

ParamDef& ParamDef::Accessor(PBAccessor* a) {
  accessor = a;
  return *this;
}

PBAccessor::~PBAccessor() = default;
void PBAccessor::Get(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue, Interval&) {}
void PBAccessor::Set(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue) {}

ParamDef& ParamDef::Spinner(SpinnerKind kind, int editId, int spinnerId, float scale) {
  control = ParamControl::Spinner;
  spinnerKind = kind;
  // Each control setter replaces controlIds, so the last one called wins. A spinner keeps the edit
  // id first and the spinner id second.
  controlIds = {editId, spinnerId};
  spinnerScale = scale;
  return *this;
}

ParamDef& ParamDef::CheckBox(int buttonId) {
  control = ParamControl::CheckBox;
  controlIds = {buttonId};
  return *this;
}

ParamDef& ParamDef::RadioButtons(std::vector<int> buttonIds) {
  control = ParamControl::RadioButtons;
  controlIds = std::move(buttonIds);
  return *this;
}

ParamDef& ParamDef::ColorSwatch(int swatchId) {
  control = ParamControl::ColorSwatch;
  controlIds = {swatchId};
  return *this;
}

ParamDef& ParamDef::Button(ParamControl kind, int buttonId) {
  control = kind;
  controlIds = {buttonId};
  return *this;
}

ParamDef& ParamDef::EditBox(int editId) {
  control = ParamControl::Edit;
  controlIds = {editId};
  return *this;
}

ParamDef& ParamDef::ComboBox(int comboId, std::vector<int> itemStringIds_) {
  control = ParamControl::ComboBox;
  controlIds = {comboId};
  // Replaces any earlier item list; ListBox does the same.
  itemStringIds = std::move(itemStringIds_);
  return *this;
}

ParamDef& ParamDef::ListBox(int listId, std::vector<int> itemStringIds_) {
  control = ParamControl::ListBox;
  controlIds = {listId};
  itemStringIds = std::move(itemStringIds_);
  return *this;
}

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const char* internalName, int localNameId, ClassDesc2* cd,
                                 DWORD flags, int refNo)
    : ID(id), intName(internalName), localNameId(localNameId), cd(nullptr), flags(flags), refNo(refNo) {
  // cd starts as null so that SetClassDesc does not see the descriptor as already set, and the
  // block is added to it.
  if (cd) SetClassDesc(cd);
}

ParamBlockDesc2::~ParamBlockDesc2() = default;

ParamDef& ParamBlockDesc2::AddParam(ParamID id, const char* scriptName, int type, DWORD flags, int localNameId) {
  // A repeated id gets the scratch def, reset each time and kept out of params_, so the chained
  // settings after it never reach the block.
  if (IDtoIndex(id) >= 0) {
    refused_ = ParamDef();
    return refused_;
  }
  ParamDef& d = params_.emplace_back();
  d.id = id;
  d.intName = scriptName;
  d.type = type;
  d.flags = flags;
  d.localNameId = localNameId;
  return d;
}

void ParamBlockDesc2::SetRollout(int dialogTemplateId, int titleStringId, DWORD flags) {
  dlgTemplate = dialogTemplateId;
  title = titleStringId;
  rollupFlags = flags;
}

void ParamBlockDesc2::SetClassDesc(ClassDesc2* classDesc) {
  // Setting the same descriptor again, or null, is ignored, so a block is never added twice to the
  // same descriptor.
  if (cd == classDesc || !classDesc) return;
  cd = classDesc;
  classDesc->AddParamBlockDesc(this);
}

ParamID ParamBlockDesc2::IndextoID(int i) const {
  // An index out of range gives the id -1.
  return i >= 0 && i < Count() ? params_[static_cast<size_t>(i)].id : static_cast<ParamID>(-1);
}

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
  // Every value read or set looks its parameter up, and most blocks number their parameters in definition order:
  // the id's own place is tried first. Ids are unique in a block (AddParam refuses a repeated one), so a match
  // there is the only one.
  if (id >= 0 && static_cast<size_t>(id) < params_.size() && params_[static_cast<size_t>(id)].id == id) return id;
  // Ids out of definition order fall back to a scan; -1 means no parameter has the id.
  for (size_t i = 0; i < params_.size(); ++i) {
    if (params_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

ParamDef* ParamBlockDesc2::GetParamDefByIndex(int i) {
  return i >= 0 && i < Count() ? &params_[static_cast<size_t>(i)] : nullptr;
}

ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) { return GetParamDefByIndex(IDtoIndex(id)); }

const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
  int i = IDtoIndex(id);
  return i >= 0 ? &params_[static_cast<size_t>(i)] : nullptr;
}

ParamDef* ParamBlockDesc2::FindParamByName(const char* scriptName) {
  // A null name finds nothing; otherwise the first match in definition order is returned.
  if (!scriptName) return nullptr;
  for (ParamDef& d : params_) {
    if (std::strcmp(d.intName, scriptName) == 0) return &d;
  }
  return nullptr;
}

bool ParamBlockDesc2::SetParamName(ParamID id, const char* scriptName) {
  ParamDef* d = GetParamDef(id);
  // An unknown id or a null name changes nothing and answers false.
  if (!d || !scriptName) return false;
  d->intName = scriptName;
  return true;
}
