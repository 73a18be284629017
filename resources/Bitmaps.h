/*
 * Declares the resource bitmap table and its count of entries.
 */
#pragma once
// The plug-in's bitmaps.

#include <cstddef>

#include "host/win/Module.h"

extern const ResBitmap kBitmapTable[];
extern const std::size_t kBitmapTableSize;
