#include "host/win/Profile.h"

#include "host/sdk/ChunkIO.h"
#include "host/sdk/FileKind.h"
#include "host/win/Path.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The largest profile read; settings files are a few kilobytes.
constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{16} << 20;

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

enum class LineKind { Blank, Comment, Section, Entry, Other };

// One line as the lookups see it. `name` is the section name, the key, or the trimmed text of an Other line;
// the views point into the line they were parsed from.
struct ParsedLine {
  LineKind kind = LineKind::Blank;
  std::string_view name;
  std::string_view value;
};

// A line parsed already (a snapshot's) is taken as it is.
const ParsedLine& Parse(const ParsedLine& line) {
  return line;
}

ParsedLine Parse(std::string_view line) {
  const std::string_view text = Trim(line);
  if (text.empty()) return {LineKind::Blank, {}, {}};
  if (text.front() == ';') return {LineKind::Comment, {}, {}};
  if (text.front() == '[') {
    const auto close = text.find(']');
    if (close != std::string_view::npos) return {LineKind::Section, Trim(text.substr(1, close - 1)), {}};
  }
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return {LineKind::Other, text, {}};
  return {LineKind::Entry, Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))};
}

bool IsSectionContent(LineKind kind) {
  return kind == LineKind::Entry || kind == LineKind::Other;
}

enum class ReadStatus { Ok, Missing, Failed };

}  // namespace

// The file's bytes and its lines without their line ends (LF, or CR LF), as views into the bytes: a lookup reads
// the whole file, so its lines are not copied one by one.
struct ProfileText {
  std::string bytes;
  std::vector<std::string_view> lines;
  std::vector<ParsedLine> parsed;  // the lines parsed, for a snapshot that answers many lookups
};

namespace {

// A file that exists but cannot be read is Failed, not Missing: a writer must not replace content it could not see.
// So is one that is not a regular file or is larger than any profile (a link to a device, a FIFO).
ReadStatus ReadLines(const std::string& path, ProfileText* text) {
  text->bytes.clear();
  text->lines.clear();
  if (path.empty()) return ReadStatus::Missing;
  std::string& bytes = text->bytes;
  const FileRead read = ReadBoundedFile(path, kMaxProfileBytes, bytes, nullptr);
  if (read == FileRead::kMissing) return ReadStatus::Missing;
  if (read != FileRead::kOk) return ReadStatus::Failed;

  text->lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\n', start);
    const bool lastWithoutEnd = end == std::string::npos;
    if (lastWithoutEnd) end = bytes.size();
    std::size_t textEnd = end;
    if (!lastWithoutEnd && textEnd > start && bytes[textEnd - 1] == '\r') --textEnd;
    text->lines.emplace_back(bytes.data() + start, textEnd - start);
    start = end + 1;
  }
  return ReadStatus::Ok;
}

// The same as lines that a writer changes.
ReadStatus ReadLines(const std::string& path, std::vector<std::string>* lines) {
  ProfileText text;
  const ReadStatus status = ReadLines(path, &text);
  lines->assign(text.lines.begin(), text.lines.end());
  return status;
}

// Lines [header, end) of a section: its header and everything up to the next header or the end of the file.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

template <typename Line>
std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine header = Parse(lines[i]);
    if (header.kind != LineKind::Section || !EqualsNoCase(header.name, name)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && Parse(lines[end]).kind != LineKind::Section) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

template <typename Line>
std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionRange section, std::string_view key) {
  for (std::size_t i = section.header + 1; i < section.end; ++i) {
    const ParsedLine line = Parse(lines[i]);
    if (line.kind == LineKind::Entry && EqualsNoCase(line.name, key)) return i;
  }
  return std::nullopt;
}

// The value as a lookup returns it, a view into lines: one matching pair of enclosing quotes is removed.
template <typename Line>
std::optional<std::string_view> LookupValue(const std::vector<Line>& lines, LPCSTR section, LPCSTR key) {
  if (!section || !key) return std::nullopt;
  const auto range = FindSection(lines, Trim(section));
  if (!range) return std::nullopt;
  const auto at = FindKey(lines, *range, Trim(key));
  if (!at) return std::nullopt;
  std::string_view value = Parse(lines[*at]).value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

std::optional<std::string_view> LookupValue(const std::string& path, LPCSTR section, LPCSTR key, ProfileText& text) {
  if (!section || !key || ReadLines(path, &text) != ReadStatus::Ok) return std::nullopt;
  return LookupValue(text.lines, section, key);
}

DWORD CopyTruncated(std::string_view text, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  const std::size_t n = text.size() < size ? text.size() : size - 1;
  if (n) std::memcpy(out, text.data(), n);  // an empty value may be a view of nothing at all
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

DWORD CopyList(const std::vector<std::string>& items, LPSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::string content;
  for (const std::string& item : items) {
    content += item;
    content += '\0';
  }
  if (content.size() < size) {
    std::memcpy(buf, content.data(), content.size());
    buf[content.size()] = '\0';
    if (content.empty() && size >= 2) buf[1] = '\0';
    return static_cast<DWORD>(content.size());
  }
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, content.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

std::vector<std::string> SectionNames(const std::vector<std::string_view>& lines) {
  std::vector<std::string> names;
  for (const std::string_view text : lines) {
    const ParsedLine line = Parse(text);
    if (line.kind == LineKind::Section) names.emplace_back(line.name);
  }
  return names;
}

// The section's key names (keys only) or its lines in "key=value" form.
std::vector<std::string> SectionItems(const std::vector<std::string_view>& lines, std::string_view section,
                                      bool keysOnly) {
  std::vector<std::string> items;
  const auto range = FindSection(lines, section);
  if (!range) return items;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine line = Parse(lines[i]);
    if (line.kind == LineKind::Entry) {
      std::string item(line.name);
      if (!keysOnly) {
        item += '=';
        item += line.value;
      }
      items.push_back(std::move(item));
    } else if (line.kind == LineKind::Other && !keysOnly) {
      items.emplace_back(line.name);
    }
  }
  return items;
}

bool SaveLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  FileSink sink(path);
  return sink.Write(content.data(), content.size()) && sink.Commit();
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size, LPCSTR path) {
  const std::string file = NormalizeWinPath(path);
  ProfileText text;
  if (!section || !key) {
    if (ReadLines(file, &text) != ReadStatus::Ok) text.lines.clear();
    return CopyList(section ? SectionItems(text.lines, Trim(section), true) : SectionNames(text.lines), out, size);
  }
  const auto value = LookupValue(file, section, key, text);
  return CopyTruncated(value ? *value : std::string_view(defaultValue ? defaultValue : ""), out, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR path) {
  ProfileText text;
  const auto value = LookupValue(NormalizeWinPath(path), section, key, text);
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  std::string_view digits = *value;
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  // Accumulated as a magnitude and clamped at once, so no input can overflow.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) {
      magnitude = limit;
      break;
    }
  }
  return static_cast<UINT>(static_cast<int>(negative ? -magnitude : magnitude));
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path) {
  if (!section) return !key && !value ? TRUE : FALSE;
  const std::string file = NormalizeWinPath(path);
  if (file.empty()) return FALSE;
  std::vector<std::string> lines;
  if (ReadLines(file, &lines) == ReadStatus::Failed) return FALSE;

  const std::string_view sectionName = Trim(section);
  const auto range = FindSection(lines, sectionName);
  if (!key) {
    if (!range) return TRUE;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return SaveLines(file, lines) ? TRUE : FALSE;
  }

  const std::string_view keyName = Trim(key);
  const auto at = range ? FindKey(lines, *range, keyName) : std::nullopt;
  if (!value) {
    if (!at) return TRUE;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
    return SaveLines(file, lines) ? TRUE : FALSE;
  }

  if (at) {
    lines[*at] = std::string(Parse(lines[*at]).name) + "=" + value;
  } else if (range) {
    std::size_t insertAt = range->header + 1;
    for (std::size_t i = range->header + 1; i < range->end; ++i)
      if (IsSectionContent(Parse(lines[i]).kind)) insertAt = i + 1;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::string(keyName) + "=" + value);
  } else {
    std::string header(1, '[');  // built by appending: "[" + string trips a false -Wrestrict of GCC 12 at -O3
    header.append(sectionName).append(1, ']');
    lines.push_back(std::move(header));
    lines.push_back(std::string(keyName) + "=" + value);
  }
  return SaveLines(file, lines) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR path) {
  ProfileText text;
  if (ReadLines(NormalizeWinPath(path), &text) != ReadStatus::Ok) text.lines.clear();
  return CopyList(SectionNames(text.lines), buf, size);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD size, LPCSTR path) {
  ProfileText text;
  if (!section || ReadLines(NormalizeWinPath(path), &text) != ReadStatus::Ok) text.lines.clear();
  return CopyList(section ? SectionItems(text.lines, Trim(section), false) : std::vector<std::string>{}, buf, size);
}

// ---- snapshots ----

ProfileSnapshot::ProfileSnapshot(LPCSTR path) : text_(std::make_unique<ProfileText>()) {
  if (ReadLines(NormalizeWinPath(path), text_.get()) != ReadStatus::Ok) text_->lines.clear();
  text_->parsed.reserve(text_->lines.size());
  for (const std::string_view line : text_->lines) text_->parsed.push_back(Parse(line));
}

ProfileSnapshot::~ProfileSnapshot() = default;

DWORD ProfileSnapshot::GetString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size) const {
  const auto value = LookupValue(text_->parsed, section, key);
  return CopyTruncated(value ? *value : std::string_view(defaultValue ? defaultValue : ""), out, size);
}
