/*
 * Turns a class descriptor's parameter block descriptors, and optionally a new object of the
 * class, into plain-text tables of what a scene can set. DescribeParameters counts parameter names
 * across blocks, then walks each parameter, taking its default from the descriptor or, given the
 * object, from its block through FreshValueText. Along the way it gathers the objects reference
 * parameters hold and their mixin functions through AddFunctions, then adds sub-objects no
 * parameter holds. Each list is rendered with Table, and values use the same scene text as
 * ValueText, RangeText and TypeName.
 */
#include "host/app/ClassParams.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "host/app/ClassDirectory.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Reference.h"

namespace {

// Angle values and ranges are multiplied by this factor so that they print in degrees.
constexpr float kRadToDeg = 57.295779513f;

std::string Number(double v) {
  char text[32];
  // %g prints at most six significant digits and drops trailing zeros, so 90.0 gives "90" and
  // 0.0000001 gives "1e-07".
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// One value as a scene gives it.
std::string ValueText(int type, const PB2Value& v) {
  switch (BaseType(type)) {
    case TYPE_ANGLE:
      // For example, a stored 3.14159265 becomes 179.99999..., which %g rounds to "180".
      return Number(v.f * kRadToDeg);
    case TYPE_FLOAT:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
      return Number(v.f);
    case TYPE_INT:
      return std::to_string(v.i);
    case TYPE_BOOL:
      // Any nonzero integer reads as true.
      return v.i ? "true" : "false";
    case TYPE_RGBA:
    case TYPE_POINT3:
      return std::string("[").append(Number(v.p.x)).append(", ").append(Number(v.p.y)).append(", ").append(Number(v.p.z)).append("]");
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_BITMAP:
      return std::string("\"").append(v.s.data()).append("\"");
    default:
      return "none";
  }
}

std::string RangeText(const ParamDef& d) {
  // Empty when the parameter has no range, or when its type is neither int nor a float type.
  if (!d.hasRange) return "";
  const int base = BaseType(d.type);
  if (base == TYPE_INT) return std::to_string(d.rangeLow.i) + " to " + std::to_string(d.rangeHigh.i);
  if (!IsFloatType(d.type)) return "";
  // Angle ranges are converted like angle values, so a range of 0 to 3.14159265 prints as "0 to
  // 180".
  const float scale = base == TYPE_ANGLE ? kRadToDeg : 1.0f;
  return Number(d.rangeLow.f * scale) + " to " + Number(d.rangeHigh.f * scale);
}

int Width(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", which is two bytes,
  // is one column, and columns line up by characters.
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A name for the kind of object: the class's name as scenes give it.
std::string ClassOf(ReferenceTarget* obj, const ClassDirectory* directory) {
  if (!obj) return "none";
  // Prefers the internal name from the directory, which is the name a scene uses, then the
  // object's own class name, then "object" when that name is empty.
  ClassDesc* cd = directory ? directory->Find(obj->SuperClassID(), obj->ClassID()) : nullptr;
  if (cd && cd->InternalName()) return cd->InternalName();
  CStr name;
  obj->GetClassName(name);
  return name.data() && *name.data() ? name.data() : "object";
}

// One entry of a new object's parameter as a scene gives it.
std::string FreshValueText(IParamBlock2* pb, const ParamDef& d, int index, const ClassDirectory* directory) {
  // Reads entry index at time 0 with the getter that matches the base type. Numbers go through
  // ValueText so that they print exactly as descriptor defaults do, while text and references are
  // formatted here.
  const int base = BaseType(d.type);
  PB2Value v;
  if (base == TYPE_ANGLE || base == TYPE_FLOAT || base == TYPE_PCNT_FRAC || base == TYPE_WORLD) {
    v.f = pb->GetFloat(d.id, 0, index);
  } else if (base == TYPE_INT || base == TYPE_BOOL) {
    v.i = pb->GetInt(d.id, 0, index);
  } else if (base == TYPE_RGBA || base == TYPE_POINT3) {
    v.p = pb->GetPoint3(d.id, 0, index);
  } else if (base == TYPE_STRING || base == TYPE_FILENAME || base == TYPE_BITMAP) {
    const char* text = pb->GetStr(d.id, 0, index);
    return std::string("\"").append(text ? text : "").append("\"");
  } else if (base == TYPE_MTL || base == TYPE_TEXMAP || base == TYPE_REFTARG) {
    ReferenceTarget* r = pb->GetReferenceTarget(d.id, 0, index);
    return r ? ClassOf(r, directory) : "none";
  } else {
    return "none";
  }
  return ValueText(d.type, v);
}

// A column table, each column as wide as its widest entry.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
  // The first row is the header and fixes the column count, so rows must be non-empty and no row
  // may be longer than the header.
  std::vector<int> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Every column but the last is padded to its widest entry plus two spaces; with a width of
      // 9, the entry "kd" gets 9 spaces.
      if (c + 1 < row.size()) line += std::string(static_cast<std::size_t>(widths[c] - Width(row[c]) + 2), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// The functions of the interfaces a class publishes: each interface's functions, with where a scene calls them.
void AddFunctions(ClassDesc* cd, const std::string& where, bool objectsOnly,
                  std::vector<std::vector<std::string>>& rows) {
  for (int i = 0; cd && i < cd->NumInterfaces(); ++i) {
    FPInterfaceDesc* desc = cd->GetInterfaceAt(i) ? cd->GetInterfaceAt(i)->GetDesc() : nullptr;
    if (!desc) continue;
    // Functions of FP_MIXIN interfaces are called on an object; others are called through the
    // scene's class-level calls. objectsOnly keeps just the former, for objects held inside the
    // described class.
    const bool onObjects = (desc->flags & FP_MIXIN) != 0;
    if (objectsOnly && !onObjects) continue;
    for (const FPFunctionDef& f : desc->functions) {
      rows.push_back({FunctionSignature(desc->internalName.data(), f),
                      onObjects ? where
                                : "the scene's own \"calls\" (\"class\": \"" +
                                      std::string(cd->InternalName() ? cd->InternalName() : "") + "\")"});
    }
  }
}

}  // namespace

std::string TypeName(int type) {
  static const std::map<int, std::string> kNames = {
      {TYPE_FLOAT, "float"},        {TYPE_INT, "int"},       {TYPE_RGBA, "colour"},        {TYPE_POINT3, "point"},
      {TYPE_BOOL, "bool"},          {TYPE_ANGLE, "angle"},   {TYPE_PCNT_FRAC, "fraction"}, {TYPE_WORLD, "distance"},
      {TYPE_STRING, "text"},        {TYPE_FILENAME, "file"}, {TYPE_MTL, "material"},       {TYPE_TEXMAP, "map"},
      {TYPE_BITMAP, "picture"},     {TYPE_INODE, "node"},    {TYPE_REFTARG, "object"},     {TYPE_VOID, "nothing"},
      {TYPE_HWND, "window (null)"}, {TYPE_INTPTR, "int"}};
  // The by-reference flag is cleared before lookup, and an unknown base type prints as "type N".
  const int base = BaseType(type & ~TYPE_BY_REF);
  const auto it = kNames.find(base);
  const std::string name = it == kNames.end() ? "type " + std::to_string(base) : it->second;
  // A table type gets " list", so a table of floats prints as "float list".
  return IsTabType(type & ~TYPE_BY_REF) ? name + " list" : name;
}

std::string FunctionSignature(const char* interfaceName, const FPFunctionDef& f) {
  std::string text = std::string(interfaceName ? interfaceName : "") + "." + f.internalName.data() + "(";
  for (std::size_t i = 0; i < f.params.size(); ++i) {
    if (i > 0) text += ", ";
    text += TypeName(f.params[i].type);
    // Arguments without an internal name show their type alone.
    if (f.params[i].internalName.data() && *f.params[i].internalName.data())
      text += std::string(" ") + f.params[i].internalName.data();
  }
  text += ")";
  // A void result gets no arrow.
  if (f.resultType != TYPE_VOID) text += " -> " + TypeName(f.resultType);
  return text;
}

std::string ClassKind(SClass_ID superID) {
  switch (superID) {
    case MATERIAL_CLASS_ID: return "material";
    case TEXMAP_CLASS_ID: return "map";
    case GEOMOBJECT_CLASS_ID: return "geometry";
    case CAMERA_CLASS_ID: return "camera";
    case LIGHT_CLASS_ID: return "light";
    case HELPER_CLASS_ID: return "helper";
    case SHAPE_CLASS_ID: return "shape";
    case OSM_CLASS_ID: return "modifier";
    case WSM_CLASS_ID: return "world-space modifier";
    case ATMOSPHERIC_CLASS_ID: return "atmosphere";
    case RENDER_EFFECT_CLASS_ID: return "render effect";
    case RENDER_ELEMENT_CLASS_ID: return "render element";
    case UVGEN_CLASS_ID: return "coordinate generator";
    case SHADER_CLASS_ID: return "shader";
    // Any super class id not listed here is called "object".
    default: return "object";
  }
}

std::string DescribeParameters(ClassDesc* cd, const std::string& origin, ReferenceTarget* fresh,
                               const ClassDirectory* directory) {
  std::string text = std::string(cd->InternalName() ? cd->InternalName() : "(none)") + ": " +
                     ClassKind(cd->SuperClassID()) + " class of " + origin + "\n";
  // Null for descriptors that are not ClassDesc2; such a class then has no blocks to walk and
  // prints "(no parameters)".
  auto* cd2 = dynamic_cast<ClassDesc2*>(cd);
  std::vector<std::vector<std::string>> rows = {{"parameter", "block", "type", "default", "range", "keys"}};
  std::vector<std::vector<std::string>> inside = {{"path", "class", "held by"}};
  std::vector<std::vector<std::string>> functions = {{"function", "called by"}};
  AddFunctions(cd, "an object's \"calls\"", false, functions);  // the class's own first, then those inside
  std::set<ReferenceTarget*> held;                              // the objects reference parameters hold
  // A first pass counts each name over all blocks so that the second can qualify shared names:
  // "color" in blocks "main" and "extra" becomes "main.color" and "extra.color".
  std::map<std::string, int> uses;  // how many blocks have each name
  for (int b = 0; cd2 && b < cd2->NumParamBlockDescs(); ++b) {
    ParamBlockDesc2* pbd = cd2->GetParamBlockDesc(b);
    for (int i = 0; i < pbd->Count(); ++i) ++uses[pbd->GetParamDefByIndex(i)->intName.data()];
  }
  for (int b = 0; cd2 && b < cd2->NumParamBlockDescs(); ++b) {
    ParamBlockDesc2* pbd = cd2->GetParamBlockDesc(b);
    // Without a fresh object pb stays null, and defaults come from the descriptor alone.
    IParamBlock2* pb = fresh ? ClassDesc2::FindBlock(fresh, pbd) : nullptr;
    const std::string block = pbd->intName.data();
    for (int i = 0; i < pbd->Count(); ++i) {
      const ParamDef& d = *pbd->GetParamDefByIndex(i);
      const std::string name = uses[d.intName.data()] > 1 ? block + "." + d.intName.data() : d.intName.data();
      std::string def = ValueText(d.type, d.def);
      // Table defaults read as count times value: tabSize 4 with default 0.5 gives "4 x 0.5", and
      // tabSize 0 gives "0".
      if (IsTabType(d.type)) def = std::to_string(d.tabSize) + (d.tabSize ? " x " + def : "");
      if (pb) {
        // With an object, the table's actual count is used. Entries that are all equal collapse to
        // "N x value", and otherwise the cell shows "N entries".
        const int count = IsTabType(d.type) ? pb->Count(d.id) : 1;
        std::vector<std::string> values;
        for (int k = 0; k < count; ++k) values.push_back(FreshValueText(pb, d, k, directory));
        if (!IsTabType(d.type)) {
          def = values[0];
        } else if (count == 0) {
          def = "0";
        } else {
          const bool same =
              std::all_of(values.begin(), values.end(), [&](const std::string& v) { return v == values[0]; });
          def = std::to_string(count) + (same ? " x " + values[0] : " entries");
        }
        // Only reference parameters other than nodes are listed as objects inside, and only these
        // enter held, the set the sub-object pass skips.
        if (IsRefType(d.type) && BaseType(d.type) != TYPE_INODE) {
          for (int k = 0; k < count; ++k) {
            if (ReferenceTarget* r = pb->GetReferenceTarget(d.id, 0, k)) held.insert(r);
          }
          ReferenceTarget* first = count > 0 ? pb->GetReferenceTarget(d.id, 0, 0) : nullptr;
          // A table of four gives "zone[0-3].*", and a table of one or none gives "zone[0].*".
          const std::string path = IsTabType(d.type)
                                       ? name + "[" + (count > 1 ? "0-" + std::to_string(count - 1) : "0") + "].*"
                                       : name + ".*";
          if (first || count > 0) {
            // A table with entries whose first entry is null is still listed, with class
            // "(empty)".
            inside.push_back({path, first ? ClassOf(first, directory) : "(empty)",
                              IsTabType(d.type) ? "parameter " + name + ", " + std::to_string(count) + " entries"
                                                : "parameter " + name});
          }
          // Functions are looked up from the class of the first entry only, and a table's entries
          // are called as "name[i]".
          if (first && directory) {
            const std::string on = IsTabType(d.type) ? name + "[i]" : name;
            AddFunctions(directory->Find(first->SuperClassID(), first->ClassID()),
                         "an object's \"calls\" with \"on\": \"" + on + "\"", true, functions);
          }
        }
      }
      rows.push_back({name, block, TypeName(d.type), def, RangeText(d),
                      (d.flags & P_ANIMATABLE) && IsKeyableType(d.type) ? "yes" : "no"});
    }
  }
  // Sub-objects that no parameter holds: a scene reaches them by their number.
  for (int i = 0; fresh && i < fresh->NumSubs(); ++i) {
    // Sub-objects that are parameter blocks, or that a parameter already listed, are skipped so
    // that no object appears twice.
    auto* sub = dynamic_cast<ReferenceTarget*>(fresh->SubAnim(i));
    if (!sub || dynamic_cast<IParamBlock2*>(sub) || held.count(sub)) continue;
    const CStr label = fresh->SubAnimName(i);
    inside.push_back({"sub[" + std::to_string(i) + "].*", ClassOf(sub, directory),
                      std::string("sub-object \"") + (label.data() ? label.data() : "") + "\""});
  }
  // A single row means only the header is there.
  text += rows.size() == 1 ? "(no parameters)\n" : Table(rows);
  if (inside.size() > 1)
    text += "\nobjects inside, whose parameters a scene sets by path (\"path.parameter\"):\n" + Table(inside);
  if (functions.size() > 1) text += "\npublished functions:\n" + Table(functions);
  return text;
}
