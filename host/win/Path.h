#pragma once
// Windows-style paths on a POSIX file system. Callers build paths the Windows way (a folder followed by a
// "\name" literal), so every file entry point of this layer passes its path through NormalizeWinPath first.

#include <string>

// The path with every "\" turned into "/" and runs of separators collapsed into one, so a folder that already
// ends in a separator followed by a "\name" still names the same file. A null path gives the empty string.
std::string NormalizeWinPath(const char* path);
