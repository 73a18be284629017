#include "host/app/ConsoleText.h"

#include <cmath>
#include <cstdio>

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", u);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Duration(double seconds) {
  const long total = std::isfinite(seconds) && seconds > 0.0 ? std::lround(seconds) : 0;
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

std::string RenderProgress(int frame, int index, int count, double frameDone, double elapsed) {
  char text[160];
  std::snprintf(text, sizeof text, "frame %d (%d of %d) %3d%%, %s gone", frame, index, count,
                static_cast<int>(frameDone * 100.0), Duration(elapsed).c_str());
  std::string line = text;
  // The share of the whole render done so far; a guess from less than a second or a hundredth means nothing.
  const double done = (index - 1 + frameDone) / count;
  if (done >= 0.01 && elapsed >= 1.0) line += ", about " + Duration(elapsed * (1.0 - done) / done) + " left";
  return line;
}

std::string LoadProgressText(const std::string& file, std::uint64_t done, std::uint64_t total) {
  const double mib = 1024.0 * 1024.0;
  char text[96];
  if (total > 0)
    std::snprintf(text, sizeof text, " %3d%% of %.1f MiB", static_cast<int>(done * 100 / total), total / mib);
  else
    std::snprintf(text, sizeof text, " %.1f MiB", done / mib);
  return "reading " + Escaped(file) + text;
}
