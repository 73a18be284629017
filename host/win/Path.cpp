/*
 * Rewrites a Windows path for POSIX: each backslash becomes a slash and repeated separators
 * collapse into one.
 */
#include "host/win/Path.h"

std::string NormalizeWinPath(const char* path) {
  std::string result;
  if (!path) return result;
  for (const char* p = path; *p; ++p) {
    const char c = *p == '\\' ? '/' : *p;
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result += c;
  }
  return result;
}
