#pragma once
// The plug-in's menus.

#include <cstddef>

#include "host/win/Module.h"

extern const ResMenu kMenuTable[];
extern const std::size_t kMenuTableSize;
