#pragma once
// The English string table.

#include <cstddef>

#include "host/win/Module.h"

extern const ResString kStringTable[];
extern const std::size_t kStringTableSize;
