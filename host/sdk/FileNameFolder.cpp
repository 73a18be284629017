/*
 * Converts the file names that parameters hold between the stored form, relative to the stream's
 * folder, and the form the program uses. A stream with no folder passes names through unchanged in
 * both directions.
 */
#include "host/sdk/FileNameFolder.h"

#include <filesystem>

namespace fs = std::filesystem;

FileNameFolder::~FileNameFolder() = default;
FolderChunkWriter::~FolderChunkWriter() = default;
FolderChunkReader::~FolderChunkReader() = default;

std::string FileNameFolder::ToWrite(const std::string& name) const {
  if (name.empty() || folder_.empty()) return name;
  std::error_code ec;
  const fs::path file = fs::absolute(name, ec);
  if (ec) return name;
  const fs::path folder = fs::absolute(folder_, ec);
  if (ec) return name;
  fs::path base = folder.lexically_normal();
  if (!base.has_filename()) base = base.parent_path();  // "dir/" is "dir"
  // Example: folder /s/ and name /s/maps/a.png give maps/a.png; an empty result, as when the roots
  // differ, keeps the name as given.
  const fs::path relative = file.lexically_normal().lexically_relative(base);
  return relative.empty() ? name : relative.generic_string();
}

std::string FileNameFolder::FromRead(const std::string& stored) const {
  if (stored.empty() || folder_.empty() || fs::path(stored).is_absolute()) return stored;
  const fs::path beside = (fs::path(folder_) / stored).lexically_normal();
  std::error_code ec;
  // A failed existence check counts as absent and keeps the stored name.
  return fs::exists(beside, ec) ? beside.string() : stored;
}
