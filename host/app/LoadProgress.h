#pragma once
// How readers report progress through large files: what they do with the file ("reading", then, for steps that
// take a while after it is read, such as "building the mesh of", done and total 0), the file, the bytes read so
// far and the file's size (0 when it is not known, as for a pipe). Called on the reading thread, now and then and
// as each step begins; an empty function hears nothing.

#include <cstdint>
#include <functional>
#include <string>

using LoadProgress =
    std::function<void(const std::string& what, const std::string& file, std::uint64_t done, std::uint64_t total)>;
