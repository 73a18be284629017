#include "host/app/ClassParams.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr float kRadToDeg = 57.295779513f;

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string TypeName(int type) {
  static const std::map<int, std::string> kNames = {
      {TYPE_FLOAT, "float"},     {TYPE_INT, "int"},         {TYPE_RGBA, "colour"},   {TYPE_POINT3, "point"},
      {TYPE_BOOL, "bool"},       {TYPE_ANGLE, "angle"},     {TYPE_PCNT_FRAC, "fraction"}, {TYPE_WORLD, "distance"},
      {TYPE_STRING, "text"},     {TYPE_FILENAME, "file"},   {TYPE_MTL, "material"},  {TYPE_TEXMAP, "map"},
      {TYPE_BITMAP, "picture"},  {TYPE_INODE, "node"},      {TYPE_REFTARG, "object"}};
  const auto it = kNames.find(BaseType(type));
  const std::string base = it == kNames.end() ? "type " + std::to_string(BaseType(type)) : it->second;
  return IsTabType(type) ? base + " list" : base;
}

// One value as a scene gives it.
std::string ValueText(int type, const PB2Value& v) {
  switch (BaseType(type)) {
    case TYPE_ANGLE:
      return Number(v.f * kRadToDeg);
    case TYPE_FLOAT:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
      return Number(v.f);
    case TYPE_INT:
      return std::to_string(v.i);
    case TYPE_BOOL:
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
  if (!d.hasRange) return "";
  const int base = BaseType(d.type);
  if (base == TYPE_INT) return std::to_string(d.rangeLow.i) + " to " + std::to_string(d.rangeHigh.i);
  if (!IsFloatType(d.type)) return "";
  const float scale = base == TYPE_ANGLE ? kRadToDeg : 1.0f;
  return Number(d.rangeLow.f * scale) + " to " + Number(d.rangeHigh.f * scale);
}

int Width(const std::string& s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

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
    default: return "object";
  }
}

std::string DescribeParameters(ClassDesc* cd, const std::string& origin) {
  std::string text = std::string(cd->InternalName() ? cd->InternalName() : "(none)") + ": " +
                     ClassKind(cd->SuperClassID()) + " class of " + origin + "\n";
  auto* cd2 = dynamic_cast<ClassDesc2*>(cd);
  std::vector<std::vector<std::string>> rows = {{"parameter", "block", "type", "default", "range", "keys"}};
  std::map<std::string, int> uses;  // how many blocks have each name
  for (int b = 0; cd2 && b < cd2->NumParamBlockDescs(); ++b) {
    ParamBlockDesc2* pbd = cd2->GetParamBlockDesc(b);
    for (int i = 0; i < pbd->Count(); ++i) ++uses[pbd->GetParamDefByIndex(i)->intName.data()];
  }
  for (int b = 0; cd2 && b < cd2->NumParamBlockDescs(); ++b) {
    ParamBlockDesc2* pbd = cd2->GetParamBlockDesc(b);
    const std::string block = pbd->intName.data();
    for (int i = 0; i < pbd->Count(); ++i) {
      const ParamDef& d = *pbd->GetParamDefByIndex(i);
      const std::string name = d.intName.data();
      std::string def = ValueText(d.type, d.def);
      if (IsTabType(d.type)) def = std::to_string(d.tabSize) + (d.tabSize ? " x " + def : "");
      rows.push_back({uses[name] > 1 ? block + "." + name : name, block, TypeName(d.type), def, RangeText(d),
                      (d.flags & P_ANIMATABLE) && IsKeyableType(d.type) ? "yes" : "no"});
    }
  }
  if (rows.size() == 1) return text + "(no parameters)\n";
  std::vector<int> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(static_cast<std::size_t>(widths[c] - Width(row[c]) + 2), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}
