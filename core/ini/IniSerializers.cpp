/*
 * Saves and loads parameter blocks, descriptor defaults, curves, the coordinates generator's
 * settings and the highlight polygon as keys of one section of an IniHandler store. Keys are built
 * from the prefix, a name and indices, either by the small appender Key or by FormatText128, and
 * both cut at 127 characters. Values go out through the store's typed writers and come back
 * through its typed readers. Block parameters are sorted by KindOf into five storage forms, and
 * all other parameters are skipped. The generator and the polygon are driven by tables,
 * kUVSettings and kPolygonKeys, which list each key in save order with the accessor it uses.
 */
#include "core/ini/IniSerializers.h"

#include "core/ui/ZqPolygonCtrl.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Interface.h"
#include "host/sdk/StdUVGen.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Time 0 when GetCOREInterface gives no interface, so saving and loading also work without a host.
TimeValue Now() {
  Interface* core = GetCOREInterface();
  return core ? core->GetTime() : 0;
}

// Lets a null prefix be appended, or passed to "%s", as no text at all.
const char* OrEmpty(const char* s) {
  return s ? s : "";
}

// Builds a key into a buffer of kIniTextSize characters from texts and numbers, cut at the buffer's end as
// FormatText128 cuts it, without printf's cost: blocks and curves build a key for every value they save or read.
class Key {
 public:
  // Terminates the buffer at once, so each new Key on the same buffer starts the key over; the
  // loops rely on this to rebuild k for every element.
  explicit Key(char (&buffer)[kIniTextSize]) : out_(buffer) { out_[0] = '\0'; }
  Key& operator<<(std::string_view s) {
    // n is what still fits before the terminator: with length_ 120 and a 20-character text, n =
    // 127 - 120 = 7. length_ never passes 127, so the subtraction cannot wrap.
    const std::size_t n = std::min(s.size(), static_cast<std::size_t>(kIniTextSize) - 1 - length_);
    std::memcpy(out_ + length_, s.data(), n);
    length_ += n;
    out_[length_] = '\0';
    return *this;
  }
  // The text must not be null; callers pass prefixes through OrEmpty first.
  Key& operator<<(const char* s) { return *this << std::string_view(s); }
  Key& operator<<(int v) {
    // Sixteen characters hold any int's decimal text (at most 11, for -2147483648), so to_chars
    // cannot run out of room and ptr marks the end of the digits.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

 private:
  char* out_;
  std::size_t length_ = 0;
};

// The storage forms a block parameter can take; Skip stands for every other parameter type.
enum class Kind { Skip, Float, Int, Color, Node, IntTab };

// Booleans share Int's "%d" form, and bool tables share the int-table form.
Kind KindOf(int type) {
  switch (type) {
    case TYPE_FLOAT:
      return Kind::Float;
    case TYPE_INT:
    case TYPE_BOOL:
      return Kind::Int;
    case TYPE_RGBA:
      return Kind::Color;
    case TYPE_INODE:
      return Kind::Node;
    case TYPE_INT_TAB:
    case TYPE_BOOL_TAB:
      return Kind::IntTab;
    default:
      return Kind::Skip;
  }
}

// Clamps only when the parameter has a range that is not inverted, since std::clamp needs low <=
// high; an inverted range lets the value through. With range 0..1, 1.5 becomes 1.
float ClampFloat(const ParamDef& d, float v) {
  return d.hasRange && d.rangeLow.f <= d.rangeHigh.f ? std::clamp(v, d.rangeLow.f, d.rangeHigh.f) : v;
}

int ClampInt(const ParamDef& d, int v) {
  // A boolean becomes 0 or 1 whatever its range says: 7 gives 1.
  if (BaseType(d.type) == TYPE_BOOL) return v != 0 ? 1 : 0;
  return d.hasRange && d.rangeLow.i <= d.rangeHigh.i ? std::clamp(v, d.rangeLow.i, d.rangeHigh.i) : v;
}

// A parameter is handled when its kind is not Skip and the filter, if one is given, accepts its
// id.
bool Selected(const ParamDef& d, ParamIdFilter filter) {
  return KindOf(d.type) != Kind::Skip && (!filter || filter(d.id));
}

void SaveParam(IniHandler* store, const char* section, IParamBlock2* block, const ParamDef& d, const char* key,
               TimeValue t) {
  // Only the validity interval GetValue asks for; it is not used afterwards.
  Interval iv = FOREVER;
  switch (KindOf(d.type)) {
    case Kind::Float: {
      float v = 0;
      // A value the block cannot give at time t writes no key at all.
      if (block->GetValue(d.id, t, v, iv)) store->WriteFloat(section, key, v);
      break;
    }
    case Kind::Int: {
      int v = 0;
      if (block->GetValue(d.id, t, v, iv)) store->WriteInt(section, key, v);
      break;
    }
    case Kind::Color: {
      Color c;
      if (block->GetValue(d.id, t, c, iv)) store->WriteColor(section, key, c);
      break;
    }
    case Kind::Node: {
      INode* node = nullptr;
      // A null node goes to WriteNodeName, which writes nothing for it, so that parameter gets no
      // key.
      if (block->GetValue(d.id, t, node, iv)) store->WriteNodeName(section, key, node);
      break;
    }
    case Kind::IntTab: {
      char k[kIniTextSize];
      const int n = block->Count(d.id);
      Key(k) << key << "_tabnum";
      // The count key is written even when n is 0; an element GetValue cannot give is skipped
      // below, and a later load reports that gap as missing.
      store->WriteInt(section, k, n);
      for (int i = 0; i < n; ++i) {
        int v = 0;
        Key(k) << key << "_tab" << i;
        if (block->GetValue(d.id, t, v, iv, i)) store->WriteInt(section, k, v);
      }
      break;
    }
    case Kind::Skip:
      break;
  }
}

// Notes a key whose value was not taken: missing when the store has no value for it, else unreadable.
bool NoteUnread(IniHandler* store, const char* section, const char* key, IniBlockReadReport* report) {
  // Always returns false, so callers can return it as their failure or assign it. The key is read
  // again as raw text to tell a value that is absent or empty (Read gives 0) from one that is
  // present but rejected.
  if (!report) return false;
  char text[kIniTextSize];
  if (store->Read(section, key, text, sizeof text)) {
    // For example "size = abc". A value that parsed but that SetValue refused also lands here,
    // with its stored text.
    report->unreadable.push_back(std::string(key) + " = " + text);
  } else {
    report->missing.push_back(key);
  }
  return false;
}

// Reads one parameter; false when its key (or one of its table keys) is missing or invalid, each such key noted in
// *report when given.
bool LoadParam(IniHandler* store, const char* section, IParamBlock2* block, const ParamDef& d, const char* key,
               TimeValue t, IniBlockReadReport* report) {
  switch (KindOf(d.type)) {
    case Kind::Float: {
      float v = 0;
      if (store->ReadFloat(section, key, v) && block->SetValue(d.id, t, ClampFloat(d, v))) return true;
      return NoteUnread(store, section, key, report);
    }
    case Kind::Int: {
      int v = 0;
      if (store->ReadInt(section, key, v) && block->SetValue(d.id, t, ClampInt(d, v))) return true;
      return NoteUnread(store, section, key, report);
    }
    case Kind::Color: {
      char text[kIniTextSize];
      Point3 p;
      if (store->Read(section, key, text, sizeof text) && ParsePoint3(text, p) &&
          block->SetValue(d.id, t, Color(p.x, p.y, p.z)))
        return true;
      return NoteUnread(store, section, key, report);
    }
    case Kind::Node: {
      std::string name;
      // An absent or empty name returns false without noting anything in the report, and the
      // parameter stays as it was.
      if (!store->ReadWhole(section, key, name)) return false;
      INode* node = nullptr;
      // node stays null when no scene node has that name, so the parameter is set to no node.
      FindNodeByName(name.c_str(), node);
      return block->SetValue(d.id, t, node);
    }
    case Kind::IntTab: {
      char k[kIniTextSize];
      int n = 0;
      Key(k) << key << "_tabnum";
      // The count must lie in 0..kMaxIniTableCount before SetCount resizes the table, so a count
      // of 5000 is refused with the table unchanged and is noted under the "_tabnum" key.
      if (!store->ReadInt(section, k, n) || n < 0 || n > kMaxIniTableCount || !block->SetCount(d.id, n))
        return NoteUnread(store, section, k, report);
      bool complete = true;
      for (int i = 0; i < n; ++i) {
        int v = 0;
        Key(k) << key << "_tab" << i;
        // A bad element keeps whatever SetCount left in its slot. The loop goes on, so every bad
        // element is noted, and complete stays false from the first one.
        if (!store->ReadInt(section, k, v) || !block->SetValue(d.id, t, ClampInt(d, v), i))
          complete = NoteUnread(store, section, k, report);
      }
      return complete;
    }
    case Kind::Skip:
      break;
  }
  // Skipped parameters count as success, so they never make a block load return 0.
  return true;
}

}  // namespace

int FormatText128(char (&buffer)[kIniTextSize], const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Passing sizeof buffer (128) makes vsnprintf cut and terminate. The return value is the length
  // of the full text, so 128 or more means the text was cut.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return n;
}

// ---- parameter blocks ----

void SaveParamBlockToIni(IniHandler* store, const char* section, IParamBlock2* block, ParamIdFilter filter,
                         const char* prefix) {
  ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
  if (!store || !desc) return;
  const TimeValue t = Now();
  // Keys are handled in the descriptor's index order.
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = *desc->GetParamDefByIndex(i);
    if (!Selected(d, filter)) continue;
    char key[kIniTextSize];
    // Prefix "X_" and scripting name "size" give "X_size".
    Key(key) << OrEmpty(prefix) << d.intName.data();
    SaveParam(store, section, block, d, key, t);
  }
}

int LoadParamBlockFromIni(IniHandler* store, const char* section, IParamBlock2* block, ParamIdFilter filter,
                          const char* prefix, IniBlockReadReport* report) {
  ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
  if (!store || !desc) return 0;
  const TimeValue t = Now();
  // Drops to 0 at the first failed parameter, but the loop still loads every good one.
  int result = 1;
  for (int i = 0; i < desc->Count(); ++i) {
    const ParamDef& d = *desc->GetParamDefByIndex(i);
    if (!Selected(d, filter)) continue;
    char key[kIniTextSize];
    Key(key) << OrEmpty(prefix) << d.intName.data();
    if (!LoadParam(store, section, block, d, key, t, report)) result = 0;
  }
  return result;
}

void LoadParamDefaultsFromIni(IniHandler* store, const char* section, ParamBlockDesc2* desc) {
  if (!store || !desc) return;
  for (int i = 0; i < desc->Count(); ++i) {
    ParamDef& d = *desc->GetParamDefByIndex(i);
    // Keys here take no prefix.
    const char* key = d.intName.data();
    switch (KindOf(d.type)) {
      case Kind::Float: {
        float v = 0;
        if (store->ReadFloat(section, key, v)) d.def.f = ClampFloat(d, v);
        break;
      }
      case Kind::Int: {
        int v = 0;
        if (store->ReadInt(section, key, v)) {
          d.def.i = ClampInt(d, v);
          // The float slot gets the same number, so 3 is also stored as 3.0f.
          d.def.f = static_cast<float>(d.def.i);
        }
        break;
      }
      case Kind::Color: {
        char text[kIniTextSize];
        Point3 p;
        if (store->Read(section, key, text, sizeof text) && ParsePoint3(text, p)) d.def.p = p;
        break;
      }
      default:
        break;
    }
    // This runs for every parameter, including skipped ones and those with no key, so the three
    // defaults agree after the call.
    d.msDefault = d.def;
    d.curDefault = d.def;
  }
}

void LoadParamDefaultsFromRef(IniHandler* store, const char* section, IParamBlock2* block) {
  if (!block) return;
  // A null store returns early inside the call, and ReleaseDesc still runs, balancing GetDesc.
  LoadParamDefaultsFromIni(store, section, block->GetDesc());
  block->ReleaseDesc();
}

// ---- curves ----

void SaveCurveToIni(IniHandler* store, const char* section, ICurve* curve, const char* namePrefix) {
  if (!store || !curve) return;
  const char* n = OrEmpty(namePrefix);
  const TimeValue t = Now();
  char key[kIniTextSize];
  Key(key) << n << "num";
  // GetNumPts is read again as the loop bound, and each point is taken at the current time.
  store->WriteInt(section, key, curve->GetNumPts());
  for (int i = 0; i < curve->GetNumPts(); ++i) {
    const CurvePoint p = curve->GetPoint(t, i);
    const struct {
      const char* suffix;
      float value;
    } values[] = {{"px", p.p.x}, {"py", p.p.y}, {"ix", p.in.x}, {"iy", p.in.y}, {"ox", p.out.x}, {"oy", p.out.y}};
    for (const auto& v : values) {
      // Prefix "c" and point 2 give "c2px", "c2py" and so on, then "c2f".
      Key(key) << n << i << v.suffix;
      store->WriteFloat(section, key, v.value);
    }
    Key(key) << n << i << "f";
    store->WriteInt(section, key, p.flags);
  }
}

int LoadCurveFromIni(IniHandler* store, const char* section, ICurve* curve, const char* namePrefix) {
  if (!store || !curve) return 0;
  const char* n = OrEmpty(namePrefix);
  char key[kIniTextSize];
  int count = 0;
  Key(key) << n << "num";
  // The count is checked against the curve's point limits before it sizes the vector, so a huge
  // hand-edited count allocates nothing.
  if (!store->ReadInt(section, key, count) || count < ICurve::kMinPoints || count > ICurve::kMaxPoints) return 0;
  // The whole curve is read before any of it is applied, so a damaged section leaves the curve as it was.
  std::vector<CurvePoint> points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    CurvePoint& p = points[static_cast<size_t>(i)];
    const struct {
      const char* suffix;
      float* value;
    } values[] = {{"px", &p.p.x}, {"py", &p.p.y}, {"ix", &p.in.x}, {"iy", &p.in.y}, {"ox", &p.out.x}, {"oy", &p.out.y}};
    for (const auto& v : values) {
      Key(key) << n << i << v.suffix;
      // The first absent or unparsable value returns 0, and points is dropped unapplied.
      if (!store->ReadFloat(section, key, *v.value)) return 0;
    }
    Key(key) << n << i << "f";
    if (!store->ReadInt(section, key, p.flags)) return 0;
  }
  // Every point is handed over in one SetPoints call at the current time; its result decides
  // between 1 and 0.
  return curve->SetPoints(Now(), points) ? 1 : 0;
}

// ---- the standard coordinates generator ----

namespace {

// One setting of the generator: a float kept per time (get and set are members) or an integer (through the two
// small functions, as the integer accessors differ in whether they take a time).
struct UVSetting {
  // Exactly one pair of accessors is set. A non-null getFloat marks a float setting, which is the
  // test the load and save code use.
  const char* name;
  float (StdUVGen::*getFloat)(TimeValue) const;
  void (StdUVGen::*setFloat)(float, TimeValue);
  // The lambdas in kUVSettings capture nothing, so they convert to these plain function pointers.
  int (*getInt)(const StdUVGen&, TimeValue);
  void (*setInt)(StdUVGen&, int, TimeValue);
};

constexpr UVSetting Float(const char* name, float (StdUVGen::*get)(TimeValue) const,
                          void (StdUVGen::*set)(float, TimeValue)) {
  // The integer pair stays null, which marks this setting as a float.
  return {name, get, set, nullptr, nullptr};
}
constexpr UVSetting Int(const char* name, int (*get)(const StdUVGen&, TimeValue),
                        void (*set)(StdUVGen&, int, TimeValue)) {
  // The float pair stays null, which sends this setting down the integer path.
  return {name, nullptr, nullptr, get, set};
}

// In the order of the keys in a section.
const UVSetting kUVSettings[] = {
    Int(
        "CoordMapping", [](const StdUVGen& g, TimeValue) { return g.GetCoordMapping(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetCoordMapping(v); }),
    Float("UOffs", &StdUVGen::GetUOffs, &StdUVGen::SetUOffs),
    Float("VOffs", &StdUVGen::GetVOffs, &StdUVGen::SetVOffs),
    Float("UScl", &StdUVGen::GetUScl, &StdUVGen::SetUScl),
    Float("VScl", &StdUVGen::GetVScl, &StdUVGen::SetVScl),
    Float("Ang", &StdUVGen::GetAng, &StdUVGen::SetAng),
    Float("UAng", &StdUVGen::GetUAng, &StdUVGen::SetUAng),
    Float("VAng", &StdUVGen::GetVAng, &StdUVGen::SetVAng),
    Float("WAng", &StdUVGen::GetWAng, &StdUVGen::SetWAng),
    Float("Blur", &StdUVGen::GetBlur, &StdUVGen::SetBlur),
    Float("BlurOffs", &StdUVGen::GetBlurOffs, &StdUVGen::SetBlurOffs),
    Float("NoiseAmt", &StdUVGen::GetNoiseAmt, &StdUVGen::SetNoiseAmt),
    Float("NoiseSize", &StdUVGen::GetNoiseSize, &StdUVGen::SetNoiseSize),
    Int(
        "NoiseLev", [](const StdUVGen& g, TimeValue t) { return g.GetNoiseLev(t); },
        [](StdUVGen& g, int v, TimeValue t) { g.SetNoiseLev(v, t); }),
    Float("NoisePhs", &StdUVGen::GetNoisePhs, &StdUVGen::SetNoisePhs),
    Int(
        "TextureTiling", [](const StdUVGen& g, TimeValue) { return g.GetTextureTiling(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetTextureTiling(v); }),
    Int(
        "MapChannel", [](const StdUVGen& g, TimeValue) { return g.GetMapChannel(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetMapChannel(v); }),
    Int(
        "SymFlags", [](const StdUVGen& g, TimeValue) { return g.GetSymFlags(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetSymFlags(v); }),
    Int(
        "HideMapBackFlag", [](const StdUVGen& g, TimeValue) { return g.GetHideMapBackFlag(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetHideMapBackFlag(v); }),
    Int(
        "UVWSource", [](const StdUVGen& g, TimeValue) { return g.GetUVWSource(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetUVWSource(v); }),
    Int(
        "SlotType", [](const StdUVGen& g, TimeValue) { return g.GetSlotType(); },
        [](StdUVGen& g, int v, TimeValue) { g.InitSlotType(v); }),
    Int(
        "Axis", [](const StdUVGen& g, TimeValue) { return g.GetAxis(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetAxis(v); }),
    Int(
        "ClipFlag", [](const StdUVGen& g, TimeValue) { return g.GetClipFlag(); },
        [](StdUVGen& g, int v, TimeValue) { g.SetClipFlag(v); }),
    Int(
        "Noize", [](const StdUVGen& g, TimeValue) { return g.GetFlag(kUVGenNoise); },
        [](StdUVGen& g, int v, TimeValue) { g.SetFlag(kUVGenNoise, v); }),
    Int(
        "NoizeAni", [](const StdUVGen& g, TimeValue) { return g.GetFlag(kUVGenNoiseAnimate); },
        [](StdUVGen& g, int v, TimeValue) { g.SetFlag(kUVGenNoiseAnimate, v); }),
};

void LoadUVSetting(IniHandler* store, const char* section, StdUVGen* uvGen, const char* prefix, const UVSetting& s,
                   TimeValue t) {
  char key[kIniTextSize];
  // prefix goes to "%s" and must not be null; LoadStdUVFromIni passes it through OrEmpty.
  FormatText128(key, "%s%s", prefix, s.name);
  if (s.getFloat) {
    float v = 0;
    // An absent or unparsable value leaves the generator's setting as it was.
    if (store->ReadFloat(section, key, v)) (uvGen->*s.setFloat)(v, t);
  } else {
    int v = 0;
    if (store->ReadInt(section, key, v)) s.setInt(*uvGen, v, t);
  }
}

}  // namespace

void SaveStdUVToIni(IniHandler* store, const char* section, StdUVGen* uvGen, const char* prefix) {
  if (!store || !uvGen) return;
  const TimeValue t = Now();
  for (const UVSetting& s : kUVSettings) {
    char key[kIniTextSize];
    FormatText128(key, "%s%s", OrEmpty(prefix), s.name);
    if (s.getFloat)
      store->WriteFloat(section, key, (uvGen->*s.getFloat)(t));
    else
      store->WriteInt(section, key, s.getInt(*uvGen, t));
  }
}

void LoadStdUVFromIni(IniHandler* store, const char* section, StdUVGen* uvGen, const char* prefix) {
  if (!store || !uvGen) return;
  const TimeValue t = Now();
  prefix = OrEmpty(prefix);
  // The slot type decides which mappings apply, so it goes first.
  const UVSetting* slotType = nullptr;
  for (const UVSetting& s : kUVSettings) {
    // The table holds a "SlotType" entry, so slotType is never null at the load below.
    if (std::string_view(s.name) == "SlotType") slotType = &s;
  }
  LoadUVSetting(store, section, uvGen, prefix, *slotType, t);
  // The rest load in table order, so CoordMapping follows the slot type; the pointer comparison
  // keeps the slot type from being set twice.
  for (const UVSetting& s : kUVSettings) {
    if (&s != slotType) LoadUVSetting(store, section, uvGen, prefix, s, t);
  }
}

// ---- the highlight-shape polygon ----

namespace {

// The keys of one node in save order, with where each lands in a PolygonNode (the type is the one integer).
struct PolygonKey {
  const char* format;
  // A null member marks the node's type, which is read and written as an integer into node.type.
  float PolygonNode::*value;
};
// Prefix "H" and node 0 give "H0a", "H0r", "H0t", "H0h0x", "H0h0y", "H0h1x" and "H0h1y".
constexpr PolygonKey kPolygonKeys[] = {
    {"%s%da", &PolygonNode::angle},  {"%s%dr", &PolygonNode::radius}, {"%s%dt", nullptr},
    {"%s%dh0x", &PolygonNode::inX},  {"%s%dh0y", &PolygonNode::inY},  {"%s%dh1x", &PolygonNode::outX},
    {"%s%dh1y", &PolygonNode::outY},
};

}  // namespace

void SaveHighlightPolygonToIni(IniHandler* store, const char* section, ZqPolygonCtrl* polygon, const char* prefix) {
  if (!store || !polygon) return;
  const char* p = OrEmpty(prefix);
  char key[kIniTextSize];
  const int n = polygon->NumNodes();
  FormatText128(key, "%snum", p);
  // The count key comes first; the load refuses the section without it.
  store->WriteInt(section, key, n);
  for (int i = 0; i < n; ++i) {
    PolygonNode node = polygon->GetNode(i);
    for (const PolygonKey& k : kPolygonKeys) {
      FormatText128(key, k.format, p, i);
      if (k.value)
        store->WriteFloat(section, key, node.*k.value);
      else
        store->WriteInt(section, key, node.type);
    }
  }
}

int LoadHighlightPolygonFromIni(IniHandler* store, const char* section, ZqPolygonCtrl* polygon, const char* prefix) {
  if (!store || !polygon) return 0;
  const char* p = OrEmpty(prefix);
  char key[kIniTextSize];
  int n = 0;
  FormatText128(key, "%snum", p);
  // A hand-edited count outside what an outline can be is refused before anything changes.
  if (!store->ReadInt(section, key, n) || n < 3 || n > kMaxIniPolygonNodes) return 0;
  // After this the polygon has n nodes, so SetNode can replace each index 0..n-1 in turn.
  polygon->InitRegularPolygon(n);
  for (int i = 0; i < n; ++i) {
    // Value-initialised, so any member no key covers starts at zero.
    PolygonNode node{};
    for (const PolygonKey& k : kPolygonKeys) {
      FormatText128(key, k.format, p, i);
      const int found =
          k.value ? store->ReadFloat(section, key, node.*k.value) : store->ReadInt(section, key, node.type);
      if (!found) return 0;
    }
    // A hand-edited type is forced into kCorner..kBezierCorner; a value past either end becomes
    // that end.
    node.type =
        std::clamp(node.type, static_cast<int>(ZqPolygonCtrl::kCorner), static_cast<int>(ZqPolygonCtrl::kBezierCorner));
    polygon->SetNode(i, node);
  }
  // Reached only when every key of every node was read.
  return 1;
}
