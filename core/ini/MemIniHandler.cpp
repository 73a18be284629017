#include "core/ini/MemIniHandler.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/FileKind.h"
#include "host/win/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool Same(const std::string& a, const char* b) {
  return a == (b ? b : "");
}

void CopyBounded(const std::string& text, char* out, int outSize) {
  const size_t n = std::min(text.size(), static_cast<size_t>(outSize - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

enum class ReadStatus { Ok, Missing, Failed };

// The largest ini or preset file a store reads: settings files are a few kilobytes.
constexpr unsigned long long kMaxIniFileBytes = 16ull << 20;

// A settings file that is not a regular file or is larger than any settings file fails (its defaults stay, and
// it is not written over) rather than hang or exhaust the reader.
ReadStatus ReadWholeFile(const std::string& path, std::string* bytes) {
  switch (ReadBoundedFile(path, kMaxIniFileBytes, *bytes, nullptr)) {
    case FileRead::kOk:
      return ReadStatus::Ok;
    case FileRead::kMissing:
      return ReadStatus::Missing;
    case FileRead::kFailed:
      break;
  }
  return ReadStatus::Failed;
}

}  // namespace

MemIniHandler::~MemIniHandler() {
  Clear();
}

int MemIniHandler::Read(const char* section, const char* key, char* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  out[0] = '\0';
  const IniEntry* e = FindKey(section, key, false);
  if (!e || e->value.empty()) return 0;
  CopyBounded(e->value, out, outSize);
  return 1;
}

int MemIniHandler::ReadWhole(const char* section, const char* key, std::string& out) {
  const IniEntry* e = FindKey(section, key, false);
  out.clear();
  if (!e || e->value.empty()) return 0;
  // Read copies up to a NUL the value may hold from a hostile file, and so does this.
  out.assign(e->value.c_str());
  return 1;
}

int MemIniHandler::Write(const char* section, const char* key, const char* value) {
  if (!Storable(section, key, value)) return 0;
  IniEntry* e = FindKey(section, key, true);
  e->value = value ? value : "";
  return 1;
}

IniSection* MemIniHandler::FindSection(const char* name, bool create) {
  const std::string_view wanted = name ? name : "";
  // The section found last is the first of its name until sections are removed or replaced, which forget it.
  if (lastFound_ && lastFound_->name == wanted) return lastFound_;
  if (IniSection* found = firstOfName_.Find(wanted)) return lastFound_ = found;
  if (!create) return nullptr;
  auto s = std::make_unique<IniSection>();
  s->name = wanted;
  sections_.push_back(std::move(s));
  firstOfName_.Add(sections_.back().get());
  return lastFound_ = sections_.back().get();
}

IniEntry* MemIniHandler::FindKey(const char* section, const char* key, bool create) {
  IniSection* s = FindSection(section, create);
  if (!s) return nullptr;
  const std::string_view wanted = key ? key : "";
  if (IniEntry* found = s->firstOfKey.Find(wanted)) return found;
  if (!create) return nullptr;
  auto e = std::make_unique<IniEntry>();
  e->key = wanted;
  s->entries.push_back(std::move(e));
  s->firstOfKey.Add(s->entries.back().get());
  return s->entries.back().get();
}

int MemIniHandler::RemoveSection(const char* name) {
  auto it = std::find_if(sections_.begin(), sections_.end(), [name](const auto& s) { return Same(s->name, name); });
  if (it == sections_.end()) return 0;
  sections_.erase(it);
  IndexSections();  // a later section of the same name, if any, answers now
  return 1;
}

void MemIniHandler::Clear() {
  sections_.clear();
  firstOfName_.Clear();
  lastFound_ = nullptr;
}

void MemIniHandler::IndexSections() {
  firstOfName_.Clear();
  lastFound_ = nullptr;
  for (const auto& s : sections_) firstOfName_.Add(s.get());  // the first of each name stays
}

const char* MemIniHandler::GetSectionName(int pos) const {
  const IniSection* s = GetSection(pos);
  return s ? s->name.c_str() : nullptr;
}

const IniSection* MemIniHandler::GetSection(int pos) const {
  return pos >= 0 && pos < GetSectionCount() ? sections_[static_cast<size_t>(pos)].get() : nullptr;
}

bool MemIniHandler::LoadFile(const char* path) {
  const std::string file = NormalizeWinPath(path);
  if (file.empty()) return false;
  std::string bytes;
  const ReadStatus status = ReadWholeFile(file, &bytes);
  if (status == ReadStatus::Failed) return false;
  LoadText(bytes);
  return true;
}

void MemIniHandler::LoadText(std::string_view text) {
  std::vector<std::unique_ptr<IniSection>> loaded;
  std::string_view rest = text;
  while (!rest.empty()) {
    // A line ends at CR LF, LF or a CR alone: a CR kept inside a value could not be written back (Write refuses
    // it), so what was read would be lost by the next save.
    size_t end = 0;
    while (end < rest.size() && rest[end] != '\r' && rest[end] != '\n') ++end;
    std::string_view line = rest.substr(0, end);
    size_t next = end;
    if (end < rest.size()) next += rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
    rest = rest.substr(next);
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos) {
        auto s = std::make_unique<IniSection>();
        s->name.assign(Trim(line.substr(1, close - 1)));
        loaded.push_back(std::move(s));
        continue;
      }
    }
    const size_t eq = line.find('=');
    if (loaded.empty() || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    auto e = std::make_unique<IniEntry>();
    e->key.assign(key);
    e->value.assign(Trim(line.substr(eq + 1)));
    loaded.back()->firstOfKey.Add(e.get());  // the first of each key stays
    loaded.back()->entries.push_back(std::move(e));
  }
  sections_ = std::move(loaded);
  IndexSections();
}

std::string MemIniHandler::SaveText() const {
  std::string text;
  for (const auto& s : sections_) {
    text.append("[").append(s->name).append("]\r\n");
    for (const auto& e : s->entries) text.append(e->key).append(" = ").append(e->value).append("\r\n");
  }
  return text;
}

bool MemIniHandler::SaveFile(const char* path, std::string* error) {
  const std::string file = NormalizeWinPath(path);
  if (file.empty()) {
    if (error) *error = "no file name";
    return false;
  }
  const std::string text = SaveText();
  FileSink sink(file);
  if (sink.Write(text.data(), text.size()) && sink.Commit()) return true;
  if (error) *error = sink.Error();
  return false;
}
