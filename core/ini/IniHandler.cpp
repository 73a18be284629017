#include "core/ini/IniHandler.h"

#include "core/Settings.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/win/Profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// Parses one number at p (after blanks, an optional "+" allowed); advances p past it. False when there is none.
template <typename T>
bool NextNumber(const char*& p, const char* end, T& out) {
  p = SkipBlanks(p, end);
  if (p < end && *p == '+') ++p;
  T v{};
  auto [next, ec] = std::from_chars(p, end, v);
  if (ec != std::errc() || next == p) return false;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(v)) return false;
  }
  p = next;
  out = v;
  return true;
}

// Parses exactly n (at most 4) numbers separated by blanks, with nothing but blanks around them; out is set only
// when all of them parse.
template <typename T>
bool ParseNumbers(const char* text, T* out, int n) {
  if (!text) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  T values[4];
  for (int i = 0; i < n; ++i) {
    const char* before = p;
    if (!NextNumber(p, end, values[i])) return false;
    if (i > 0 && before < end && !IsBlank(*before)) return false;  // "1 2-3" is not three numbers
  }
  if (SkipBlanks(p, end) != end) return false;
  std::copy(values, values + n, out);
  return true;
}

bool Empty(const char* s) {
  return !s || !*s;
}

}  // namespace

// ---- paths ----

IniHandler::IniHandler() {
  path_[0] = '\0';
}

IniHandler::IniHandler(const char* folder, const char* fileName) : IniHandler() {
  SetPath(folder, fileName);
}

IniHandler::~IniHandler() = default;

bool IniHandler::SetPath(const char* folder, const char* fileName) {
  path_[0] = '\0';
  if (Empty(folder) || Empty(fileName)) return false;
  const size_t a = std::strlen(folder), b = std::strlen(fileName);
  if (a + b >= sizeof path_) return false;
  std::memcpy(path_, folder, a);
  std::memcpy(path_ + a, fileName, b + 1);
  return true;
}

bool IniHandler::SetPath(const char* path) {
  path_[0] = '\0';
  if (Empty(path)) return false;
  const size_t n = std::strlen(path);
  if (n >= sizeof path_) return false;
  std::memcpy(path_, path, n + 1);
  return true;
}

// ---- the file ----

bool IniHandler::Storable(const char* section, const char* key, const char* value) {
  // Asked for every value written, so each text is walked once.
  auto name = [](const char* s, char refused) {
    if (!*s || IsBlank(*s)) return false;
    const char* p = s;
    for (; *p; ++p) {
      if (*p == '\r' || *p == '\n' || *p == refused) return false;
    }
    return !IsBlank(p[-1]);
  };
  if (!section || !key || !name(section, ']') || !name(key, '=') || *key == '[' || *key == ';') return false;
  if (value) {
    for (const char* p = value; *p; ++p) {
      if (*p == '\r' || *p == '\n') return false;
    }
  }
  return true;
}

int IniHandler::Write(const char* section, const char* key, const char* value) {
  // A null section or key would make the profile function delete a whole section or key; a line break would
  // write lines of its own into the file.
  if (!path_[0] || !Storable(section, key, value)) return 0;
  return WritePrivateProfileStringA(section, key, value ? value : "", path_) ? 1 : 0;
}

int IniHandler::Read(const char* section, const char* key, char* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  out[0] = '\0';
  if (!path_[0] || Empty(section) || Empty(key)) return 0;
  return GetPrivateProfileStringA(section, key, "", out, static_cast<DWORD>(outSize), path_) > 0 ? 1 : 0;
}

int IniHandler::ReadWhole(const char* section, const char* key, std::string& out) {
  // Read cuts to its buffer, so a value that fills the buffer may have been cut: read again with twice the room.
  // A store file is at most a few megabytes, so this ends after a few rounds.
  std::string buffer(kIniNameSize, '\0');
  for (;;) {
    const int size = static_cast<int>(buffer.size());
    if (!Read(section, key, buffer.data(), size)) {
      out.clear();
      return 0;
    }
    const std::size_t length = std::strlen(buffer.c_str());
    if (length + 1 < buffer.size() || buffer.size() > (1u << 30)) {
      out.assign(buffer.data(), length);
      return 1;
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

// ---- typed operations ----

int IniHandler::WriteInt(const char* section, const char* key, int v) {
  char text[kIniTextSize];
  *std::to_chars(text, text + sizeof text - 1, v).ptr = '\0';  // an int always fits
  return Write(section, key, text);
}

int IniHandler::WriteFloat(const char* section, const char* key, float v) {
  char text[kIniTextSize];
  FormatFixed6(text, v);
  return Write(section, key, text);
}

int IniHandler::WriteColor(const char* section, const char* key, const Color& c) {
  char text[kIniTextSize];
  std::snprintf(text, sizeof text, "%f %f %f", static_cast<double>(c.r), static_cast<double>(c.g),
                static_cast<double>(c.b));
  return Write(section, key, text);
}

int IniHandler::WriteNodeName(const char* section, const char* key, INode* node) {
  if (!node) return 1;
  return Write(section, key, node->GetName());
}

int IniHandler::WriteSuperClassID(const char* section, SClass_ID sclass) {
  char text[kIniTextSize];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(sclass));
  return Write(section, "SClass_ID", text);
}

int IniHandler::WriteClassID(const char* section, const Class_ID& id) {
  char text[kIniTextSize];
  std::snprintf(text, sizeof text, "%u %u", static_cast<unsigned>(id.PartA()), static_cast<unsigned>(id.PartB()));
  return Write(section, "Class_ID", text);
}

int IniHandler::ReadInt(const char* section, const char* key, int& out) {
  char text[kIniTextSize];
  return Read(section, key, text, sizeof text) && ParseInt(text, out);
}

int IniHandler::ReadFloat(const char* section, const char* key, float& out) {
  char text[kIniTextSize];
  return Read(section, key, text, sizeof text) && ParseFloat(text, out);
}

int IniHandler::ReadSuperClassID(const char* section, SClass_ID& out) {
  char text[kIniTextSize];
  std::uint32_t v = 0;
  if (!Read(section, "SClass_ID", text, sizeof text) || !ParseNumbers(text, &v, 1)) return 0;
  out = v;
  return 1;
}

int IniHandler::ReadName(const char* section, char* out, int outSize) {
  return Read(section, "Name", out, outSize);
}

// ---- the default files ----

StrokeIniHandler::StrokeIniHandler() : IniHandler(GetSettingsFolder(), kFileStrokeIni) {}
StrokeIniHandler::~StrokeIniHandler() = default;
BrushDetailIniHandler::BrushDetailIniHandler() : IniHandler(GetSettingsFolder(), kFileBrushIni) {}
BrushDetailIniHandler::~BrushDetailIniHandler() = default;
RefMapIniHandler::RefMapIniHandler() : IniHandler(GetSettingsFolder(), kFileRefMapIni) {}
RefMapIniHandler::~RefMapIniHandler() = default;

// ---- snapshots ----

IniFileSnapshot::IniFileSnapshot(const IniHandler& store) {
  if (SetPath(store.GetPath())) file_ = std::make_unique<ProfileSnapshot>(GetPath());
}

IniFileSnapshot::~IniFileSnapshot() = default;

int IniFileSnapshot::Write(const char*, const char*, const char*) {
  return 0;
}

int IniFileSnapshot::Read(const char* section, const char* key, char* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  out[0] = '\0';
  if (!file_ || Empty(section) || Empty(key)) return 0;
  return file_->GetString(section, key, "", out, static_cast<DWORD>(outSize)) > 0 ? 1 : 0;
}

// ---- formatting ----

int FormatFixed6(char (&out)[kIniTextSize], float v) {
  // A settings file writes thousands of values; printf's "%f" costs several times what to_chars does for the same
  // text (both give the exactly rounded digits). Infinities and NaN are left to printf, which spells them.
  const double d = static_cast<double>(v);
  if (std::isfinite(d)) {
    const auto [end, ec] = std::to_chars(out, out + sizeof out - 1, d, std::chars_format::fixed, 6);
    if (ec == std::errc()) {
      *end = '\0';
      return static_cast<int>(end - out);
    }
  }
  return std::snprintf(out, sizeof out, "%f", d);
}

// ---- parsers ----

int ParseInt(const char* text, int& out) {
  return ParseNumbers(text, &out, 1) ? 1 : 0;
}

int ParseFloat(const char* text, float& out) {
  return ParseNumbers(text, &out, 1) ? 1 : 0;
}

int ParseClassID(const char* text, Class_ID& out) {
  std::uint32_t v[2];
  if (!ParseNumbers(text, v, 2)) return 0;
  out = Class_ID(v[0], v[1]);
  return 1;
}

int ParsePoint3(const char* text, Point3& out) {
  float v[3];
  if (!ParseNumbers(text, v, 3)) return 0;
  out = Point3(v[0], v[1], v[2]);
  return 1;
}

int FindNodeByName(const char* name, INode*& out) {
  Interface* core = GetCOREInterface();
  out = core && !Empty(name) ? core->GetINodeByName(name) : nullptr;
  return 1;
}
