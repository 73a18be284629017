#pragma once
// Why a path cannot be opened as a file to read, in words for a message: empty for a regular file (a link is
// followed), else "no such file", "is a folder", "is a FIFO, not a file", "is a device, not a file", "is a socket,
// not a file", or the system's reason (a folder on the way that cannot be searched, ...). Readers ask before they
// open, so that a FIFO does not block them and a folder is not taken for a damaged file.

#include <string>

std::string WhyNotAFile(const std::string& path);

// Whether path is a FIFO (a pipe), which some readers accept in place of a file.
bool IsFifo(const std::string& path);
