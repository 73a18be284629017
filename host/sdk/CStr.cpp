/*
 * Formats in two passes, first measuring the output and then writing it into a buffer of exactly
 * that size.
 */
#include "host/sdk/CStr.h"

#include <cstdarg>
#include <cstdio>

void CStr::Resize(int n) { s_.resize(n < 0 ? 0 : static_cast<size_t>(n), '\0'); }

int CStr::printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The measuring pass consumes its va_list, so the second pass needs a copy.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    s_.clear();
    return 0;
  }
  // One extra byte holds the NUL that vsnprintf writes; the resize below drops it.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  va_end(args);
  out.resize(static_cast<size_t>(n));
  s_ = std::move(out);
  return n;
}
