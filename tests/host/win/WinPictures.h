#pragma once
// Where the user-interface tests leave their pictures for a person to look at, and small pixel helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/sdk/PixelImagePng.h"
#include "host/win/Gdi.h"

inline std::string SavePicture(const PixelImage& image, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(KORVO3_PICTURE_DIR);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::string error;
  EXPECT_TRUE(WritePixelImagePng(image, path, &error)) << error;
  return path;
}

// Opaque pixels of exactly this colour.
inline int CountColor(const PixelImage& image, COLORREF color) {
  int n = 0;
  for (std::uint32_t p : image.pixels) n += p == PixelFromColorRef(color);
  return n;
}
