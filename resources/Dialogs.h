#pragma once
// The plug-in's dialog templates.

#include <cstddef>

#include "host/win/Module.h"

extern const ResDialog kDialogTable[];
extern const std::size_t kDialogTableSize;
