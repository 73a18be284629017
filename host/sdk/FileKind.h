#pragma once
// Why a path cannot be opened as a file to read, in words for a message: empty for a regular file (a link is
// followed), else "no such file", "is a folder", "is a FIFO, not a file", "is a device, not a file", "is a socket,
// not a file", or the system's reason (a folder on the way that cannot be searched, ...). Readers ask before they
// open, so that a FIFO does not block them and a folder is not taken for a damaged file.

#include <string>

std::string WhyNotAFile(const std::string& path);

// Whether path is a FIFO (a pipe), which some readers accept in place of a file.
bool IsFifo(const std::string& path);

#include <cstdint>

enum class FileRead { kOk, kMissing, kFailed };

// Reads the whole of a regular file (a link is followed) into bytes. What is not one is refused before it is read,
// and so is a file of more than maxBytes, so that no device, pipe or giant can hang a reader or feed it for ever.
// kMissing when there is no such file; kFailed with why, in words for a message ("is a device, not a file", "is
// larger than 16 MiB, more than such a file may hold", ...), for every other failure. bytes is empty unless kOk.
FileRead ReadBoundedFile(const std::string& path, std::uint64_t maxBytes, std::string& bytes, std::string* why);
