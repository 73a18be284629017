/*
 * Finds the last slash and the last dot after it, and cuts the name into three substrings at those
 * offsets.
 */
#include "host/sdk/BitmapFileName.h"

#include <string>

void BMMSplitFilename(const char* name, CStr* path, CStr* file, CStr* ext) {
  const std::string s = name ? name : "";
  const std::size_t slash = s.rfind('/');
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot inside the folder ("a.b/lines") is no extension.
  std::size_t dot = s.rfind('.');
  // Setting dot to the end gives the base name the rest of the string and leaves ext empty.
  if (dot == std::string::npos || dot < baseStart) dot = s.size();
  if (path) *path = CStr(s.substr(0, baseStart));
  if (file) *file = CStr(s.substr(baseStart, dot - baseStart));
  if (ext) *ext = CStr(s.substr(dot));
}
