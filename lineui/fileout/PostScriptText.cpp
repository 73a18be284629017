/*
 * Formats numbers, integers and string literals for the PostScript writers, and checks records
 * before the writers use them. Every number goes through std::to_chars, so no locale setting can
 * change a file's bytes. WellFormed and Finite decide whether a record is written at all; the
 * Append functions then assume its data matches its count.
 */
#include "lineui/fileout/PostScriptText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pstext {

// to_chars with the general format and a precision gives exactly what printf's "%g" gives in the "C" locale,
// without reading the process's locale, so a decimal comma can never reach a file.
void AppendNumber(std::string& out, float value) {
  // "0" keeps a line readable by PostScript where "inf" or "nan" would not be.
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
  // A failed conversion falls back to "0", the same as a non-finite value.
  if (result.ec != std::errc()) {
    out += '0';
    return;
  }
  // Uppercasing the exponent turns "%g" output into "%G": 1e-05 becomes 1E-05.
  for (char* p = buffer; p != result.ptr; ++p) out += *p == 'e' ? 'E' : *p;
}

void AppendNumbers(std::string& out, std::initializer_list<float> values) {
  bool first = true;
  for (float v : values) {
    if (!first) out += ' ';
    first = false;
    AppendNumber(out, v);
  }
}

void AppendInt(std::string& out, int value) {
  char buffer[16];
  // Sixteen characters hold any 32-bit int, the longest being "-2147483648".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendString(std::string& out, std::string_view text) {
  out += '(';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += '\\';
      // Three octal digits, high bits first: a line feed (10) becomes "\012" and 0x7F becomes
      // "\177".
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    } else {
      out += c;
    }
  }
  out += ')';
}

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

void AppendDashLine(std::string& out, const VectorRecord& record) {
  out += '[';
  // Every value but the last is a dash length and the last is the offset. Count 3 with {4, 2, 0}
  // gives "[4 2 ] 0 d", and count 1 (solid) gives "[] 0 d".
  for (int i = 0; i + 1 < record.count; ++i) {
    AppendNumber(out, record.data[i]);
    out += ' ';
  }
  out += "] ";
  AppendNumber(out, record.data[record.count - 1]);
  Line(out, " d");
}

void AppendCommentLine(std::string& out, const VectorRecord& record) {
  out += '%';
  for (char c : record.text) out += (c == '\r' || c == '\n') ? ' ' : c;
  EndLine(out);
}

bool WellFormed(const VectorRecord& record) {
  const auto n = record.data.size();
  switch (record.type) {
    case kVrMoveTo:
    case kVrTranslate:
    case kVrScale:
      // For each type that holds floats, the vector's size must equal count, so the writers can
      // index data up to count without reading past it.
      return record.count == 2 && n == 2;
    case kVrLineTo:
      return (record.count == 2 || record.count == 4) && n == static_cast<std::size_t>(record.count);
    case kVrRGBColor:
      return record.count == 3 && n == 3;
    case kVrLineWidth:
      return record.count == 1 && n == 1;
    case kVrDash:
      return record.count >= 1 && n == static_cast<std::size_t>(record.count);
    case kVrClipRect:
      return record.count == 4 && n == 4;
    default:
      return true;
  }
}

bool Finite(const VectorRecord& record) {
  for (float v : record.data)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace pstext
