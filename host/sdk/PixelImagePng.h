#pragma once
// Pictures of the headless user interface (window captures, GDI bitmaps) as bitmaps and PNG files.

#include <string>

#include "host/sdk/Bitmap.h"
#include "host/win/Gdi.h"

// The pixels as a bitmap, alpha kept (a pixel nothing painted stays transparent).
Bitmap BitmapFromPixelImage(const PixelImage& image);
// Writes the pixels as an 8-bit RGBA PNG file (replaced in one step); false with the reason in error.
bool WritePixelImagePng(const PixelImage& image, const std::string& path, std::string* error = nullptr);
