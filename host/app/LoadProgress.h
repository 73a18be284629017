#pragma once
// How readers report progress through large files: the file, the bytes read so far and the file's size (0 when
// it is not known, as for a pipe). Called on the reading thread, now and then; an empty function hears nothing.

#include <cstdint>
#include <functional>
#include <string>

using LoadProgress = std::function<void(const std::string& file, std::uint64_t done, std::uint64_t total)>;
